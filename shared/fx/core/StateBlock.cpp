#include "StateBlock.h"

#include <cmath>
#include <cstring>

namespace fx
{

namespace stateBlock
{
    namespace
    {
        constexpr uint32_t magicXmlNumber = 0x21324356; // "VC2!" read little-endian

        bool isNameStart (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
        }

        bool startsWithIgnoringCase (const char* text, size_t length, const char* word) noexcept
        {
            const auto wordLength = std::strlen (word);
            if (length < wordLength)
                return false;

            for (size_t k = 0; k < wordLength; ++k)
                if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[k]) != (juce::juce_wchar) word[k])
                    return false;

            return true;
        }

        /** Counts tags and attributes without parsing. Every '<' that opens an element deepens by
            one, "</" and "/>" close one; text inside comments or quoted values can only make the
            counts larger, never hide an element. */
        bool isWithinLimits (const char* text, size_t length)
        {
            int depth = 0, elements = 0, attributes = 0;

            for (size_t i = 0; i < length; ++i)
            {
                const char c = text[i];
                const char next = i + 1 < length ? text[i + 1] : 0;

                if (c == '<')
                {
                    if (next == '!' && startsWithIgnoringCase (text + i + 2, length - i - 2, "DOCTYPE"))
                        return false;

                    if (next == '/')
                        --depth;
                    else if (isNameStart (next))
                    {
                        if (++depth > maxDepth || ++elements > maxElements)
                            return false;
                    }
                }
                else if (c == '/' && next == '>')
                {
                    --depth;
                }
                else if (c == '=' && ++attributes > maxAttributes)
                {
                    return false;
                }
            }

            return true;
        }

        /** Whether the text's last character, NULs and white space aside, closes a tag. The
            framework's reader accepts a document cut inside its root's opening tag (it returns
            an empty root, which would reset every parameter) or inside the closing tag; a cut
            anywhere else it reports as unmatched tags. */
        bool endsWithTagClose (const char* text, size_t length) noexcept
        {
            while (length > 0 && (text[length - 1] == 0 || juce::CharacterFunctions::isWhitespace (text[length - 1])))
                --length;

            return length > 0 && text[length - 1] == '>';
        }

        void dropImplausibleBinaryAttributes (juce::XmlElement& element, int depth)
        {
            juce::StringArray badNames;

            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (element.getAttributeName (i).startsWith ("base64:")
                    && ! isPlausibleBinaryAttribute (element.getAttributeValue (i)))
                    badNames.add (element.getAttributeName (i));

            for (auto& name : badNames)
                element.removeAttribute (name);

            if (depth < maxDepth)
                for (auto* child : element.getChildIterator())
                    dropImplausibleBinaryAttributes (*child, depth + 1);
        }
    } // namespace

    bool isPlausibleBinaryAttribute (const juce::String& value)
    {
        const int dot = value.indexOfChar ('.');

        if (dot <= 0 || dot > 10 || ! value.substring (0, dot).containsOnly ("0123456789"))
            return false;

        // Each text character carries 6 bits.
        const int64_t declared = value.substring (0, dot).getLargeIntValue();
        const int64_t available = ((int64_t) (value.length() - dot - 1) * 6) / 8 + 1;
        return declared <= available;
    }

    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto declaredLength = (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
        if (declaredLength <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto textLength = (size_t) juce::jmin (declaredLength, sizeInBytes - 8);

        if (! isWithinLimits (text, textLength) || ! endsWithTagClose (text, textLength))
            return {};

        // The framework's XML reader steps through text by code points and can run past the end
        // of a string whose multi-byte sequences are broken (a lead byte followed by ASCII); a
        // saved state is always valid UTF-8.
        if (! juce::CharPointer_UTF8::isValidString (text, (int) textLength))
            return {};

        const auto document = juce::String::fromUTF8 (text, (int) textLength);
        auto xml = juce::parseXML (document);
        if (xml == nullptr)
            return {};

        // The framework's reader closes whatever is still open when the text runs out, so a cut
        // state would parse as a smaller one and reset every parameter it lost. A written state
        // always ends with its root's closing tag (or a self-closed empty root).
        const auto tail = document.trimEnd();
        const bool complete = tail.endsWith ("</" + xml->getTagName() + ">")
                           || (xml->getFirstChildElement() == nullptr && tail.endsWith ("/>"));
        if (! complete)
            return {};

        dropImplausibleBinaryAttributes (*xml, 0);
        return xml;
    }

    void dropNonFiniteValues (juce::ValueTree& state)
    {
        static const juce::Identifier valueId ("value");

        for (auto child : state)
        {
            if (! child.hasProperty (valueId))
                continue;

            const auto& v = child.getProperty (valueId);
            const bool finite = v.isInt() || v.isInt64() || v.isBool()
                             || ((v.isDouble() || v.isString()) && std::isfinite ((double) v));

            if (! finite)
                child.removeProperty (valueId, nullptr);
        }
    }
} // namespace stateBlock

} // namespace fx
