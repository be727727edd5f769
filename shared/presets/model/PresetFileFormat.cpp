#include "PresetFileFormat.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <iomanip>
#include <locale>
#include <sstream>

namespace nui::presetfile
{
namespace
{
/** Drops the zeros the fixed-width forms leave: trailing mantissa zeros (one digit is kept after
    the point), the exponent's plus sign and leading zeros, and an exponent of zero altogether. */
std::string trimFloatText (std::string text)
{
    std::string exponent;

    if (const auto e = text.find ('e'); e != std::string::npos)
    {
        auto digits = text.substr (e + 1);
        text.erase (e);

        std::string sign;
        if (! digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        {
            if (digits[0] == '-')
                sign = "-";
            digits.erase (0, 1);
        }

        const auto firstNonZero = digits.find_first_not_of ('0');
        if (firstNonZero != std::string::npos)
            exponent = "e" + sign + digits.substr (firstNonZero);
    }

    if (const auto point = text.find ('.'); point != std::string::npos)
    {
        const auto lastKept = std::max (text.find_last_not_of ('0'), point + 1);
        text.erase (lastKept + 1);
    }

    return text + exponent;
}

/** The value with 15 decimals, in the classic locale so that a host's locale never turns the
    point into a comma. */
std::string printed (double value, int decimals, bool scientific)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << (scientific ? std::scientific : std::fixed) << std::setprecision (decimals) << value;
    return out.str();
}

/** What the framework's parser would have to build, counted in one pass before it runs: how deep
    the brackets nest and how many object members there are. Its parser recurses once per level
    and looks for an earlier member of the same name at each one, so both are bounded first. */
struct Shape
{
    int deepest = 0;
    int members = 0;
    int longestInteger = 0;  // digits in a row before any point or exponent
    int longestExponent = 0; // an exponent's digits, leading zeros not counted
    bool strayMinus = false; // a minus sign without a digit after it
};

Shape shapeOf (const juce::String& text)
{
    Shape shape;
    int depth = 0, digits = 0, exponentDigits = 0;
    bool inString = false, escaped = false, countDigits = true, inExponent = false;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); previous = *p, ++p)
    {
        const auto c = *p;

        if (! inString)
        {
            // The framework's parser reads whatever follows a minus sign as digits, past the end
            // of the text when nothing does.
            if (c == '-')
            {
                auto next = p + 1;
                while (! next.isEmpty() && next.isWhitespace())
                    ++next;
                if (! next.isDigit())
                    shape.strayMinus = true;
            }

            if (c >= '0' && c <= '9')
            {
                if (countDigits)
                    shape.longestInteger = std::max (shape.longestInteger, ++digits);
                if (inExponent && (c != '0' || exponentDigits > 0))
                    shape.longestExponent = std::max (shape.longestExponent, ++exponentDigits);
            }
            else
            {
                // A fraction is read as a double; an exponent's digits are gathered in an int.
                const bool exponentSign = (c == '+' || c == '-') && (previous == 'e' || previous == 'E');
                countDigits = ! (c == '.' || c == 'e' || c == 'E' || exponentSign);
                inExponent = c == 'e' || c == 'E' || exponentSign;
                if (! exponentSign)
                    exponentDigits = 0;
                digits = 0;
            }
        }

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == ':')
            ++shape.members;
        else if (c == '{' || c == '[')
            shape.deepest = std::max (shape.deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }

    return shape;
}

/** A preset needs two levels. */
constexpr int maximumNesting = 32;

/** Appends a string's characters to a UTF-8 stream, escaped as the preset format writes them. */
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b";  break;
            case '\t': out << "\\t";  break;
            case '\n': out << "\\n";  break;
            case '\f': out << "\\f";  break;
            case '\r': out << "\\r";  break;
            default:
                if (c < 32)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out.appendUTF8Char (c);
                break;
        }
    }
}

void writeQuoted (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << "\"";
    writeEscaped (out, text);
    out << "\"";
}

constexpr const char* lineEnd = "\r\n";
} // namespace

juce::String formatNumber (float value)
{
    const auto d = (double) value;

    if (! std::isfinite (d))
        return "null";

    const auto magnitude = std::abs (d);

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return trimFloatText (printed (d, 15, true));

    if (std::floor (d) == d)
        return printed (d, 1, false);

    return trimFloatText (printed (d, 15, false));
}

juce::String escapeString (const juce::String& text)
{
    // Built as bytes and turned into a string once: appending to a string character by character
    // measures it every time, which a long name turns into minutes.
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 8);
    writeEscaped (out, text);
    return out.toUTF8();
}

juce::String writeText (const juce::String& productName, const juce::String& name, const juce::String& tag,
                        const std::vector<PresetValue>& values)
{
    // First position, last value: what an object keyed by id makes of repeated ids.
    std::vector<PresetValue> members;
    std::unordered_map<juce::String, size_t> positions;
    members.reserve (values.size());
    for (auto& entry : values)
    {
        const auto [at, isNew] = positions.emplace (entry.id, members.size());
        if (isNew)
            members.push_back (entry);
        else
            members[at->second].value = entry.value;
    }

    juce::MemoryOutputStream out;
    out << "{" << lineEnd;
    out << "  \"format\": ";
    writeQuoted (out, formatId);
    out << "," << lineEnd << "  \"plugin\": ";
    writeQuoted (out, productName);
    out << "," << lineEnd << "  \"name\": ";
    writeQuoted (out, name);
    out << "," << lineEnd << "  \"tag\": ";
    writeQuoted (out, tag);
    out << "," << lineEnd << "  \"values\": {" << lineEnd;

    for (size_t i = 0; i < members.size(); ++i)
    {
        out << "    ";
        writeQuoted (out, members[i].id);
        out << ": " << formatNumber (members[i].value) << (i + 1 < members.size() ? "," : "") << lineEnd;
    }

    out << "  }" << lineEnd << "}";
    return out.toUTF8();
}

std::optional<Contents> parseText (const juce::String& text, const juce::String& defaultTag, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const char* reason) -> std::optional<Contents>
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    };

    const auto shape = shapeOf (text);
    if (shape.deepest > maximumNesting)
        return refuse ("it is nested too deeply");
    if (shape.members > maximumValues + 16)
        return refuse ("it holds too many values");
    // The framework's parser gathers a number's integer digits in 64 bits and its exponent in 32
    // without a check; no preset value needs more than 18 and 6 of them.
    if (shape.longestInteger > 18 || shape.longestExponent > 6 || shape.strayMinus)
        return refuse ("it is not a preset file");

    juce::var root;
    if (juce::JSON::parse (text, root).failed())
        return refuse ("it is not a preset file");

    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return refuse ("it is not a preset file");

    Contents contents;
    contents.format = object->getProperty ("format").toString();

    auto& preset = contents.preset;
    preset.name = object->getProperty ("name").toString();
    preset.tag = object->hasProperty ("tag") ? object->getProperty ("tag").toString() : defaultTag;
    preset.factory = false;

    if (auto* values = object->getProperty ("values").getDynamicObject())
        for (auto& member : values->getProperties())
            preset.values.emplace_back (member.name.toString(), (float) static_cast<double> (member.value));

    return contents;
}

juce::String decodeText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size == 0)
        return {};

    // UTF-16: with a byte-order mark, or without one when exactly one of the first two bytes is
    // zero (JSON text starts with an ASCII character).
    const bool markBE = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    const bool markLE = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool bareUtf16 = size >= 2 && (bytes[0] == 0) != (bytes[1] == 0);

    if (markBE || markLE || bareUtf16)
    {
        const bool bigEndian = markBE || (bareUtf16 && bytes[0] == 0);
        const size_t first = (markBE || markLE) ? 2 : 0;
        const size_t units = (size - first) / 2;
        const auto unit = [&] (size_t i)
        {
            const auto* p = bytes + first + 2 * i;
            return (juce::uint32) (bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
        };

        std::vector<juce::juce_wchar> chars;
        chars.reserve (units + 1);
        for (size_t i = 0; i < units; ++i)
        {
            auto c = unit (i);
            if (c >= 0xd800 && c < 0xdc00 && i + 1 < units && unit (i + 1) >= 0xdc00 && unit (i + 1) < 0xe000)
                c = 0x10000 + ((c - 0xd800) << 10) + (unit (++i) - 0xdc00);
            else if (c >= 0xd800 && c < 0xe000)
                c = 0xfffd; // a lone surrogate
            if (c == 0)
                break;
            chars.push_back ((juce::juce_wchar) c);
        }
        chars.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (chars.data()));
    }

    const auto* text = reinterpret_cast<const char*> (bytes);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    // The text ends at its first zero byte, as the parser would read it.
    size = strnlen (text, size);
    if (size == 0)
        return {};

    // Valid UTF-8 is taken as it is, within its bounds; anything else byte by byte as Latin-1.
    if (juce::CharPointer_UTF8::isValidString (text, (int) size))
        return juce::String::fromUTF8 (text, (int) size);

    std::vector<juce::juce_wchar> chars;
    chars.reserve (size + 1);
    for (size_t i = 0; i < size && text[i] != 0; ++i)
        chars.push_back ((juce::juce_wchar) (juce::uint8) text[i]);
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

std::optional<juce::String> readFileText (const juce::File& file, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const char* reason) -> std::optional<juce::String>
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    };

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return refuse ("it cannot be read");

    // Read one byte past the limit rather than trusting the reported length, which special
    // files do not give.
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock (block, (ssize_t) maximumFileBytes + 1);
    if (stream.getStatus().failed())
        return refuse ("it cannot be read");
    if ((juce::int64) block.getSize() > maximumFileBytes)
        return refuse ("it is larger than 1 MB");

    return decodeText (block.getData(), block.getSize());
}

bool replaceFileContents (const juce::File& file, const juce::String& text)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        const auto* utf8 = text.toRawUTF8();
        if (! out.write (utf8, std::strlen (utf8)))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace nui::presetfile
