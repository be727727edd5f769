#include "PresetFileFormat.h"

#include <cmath>
#include <algorithm>
#include <cstring>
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

int nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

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
        else if (c == '{' || c == '[')
            deepest = std::max (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }

    return deepest;
}

/** The framework's JSON parser recurses once per nesting level; a hostile file of nested brackets
    would overflow the stack long before the size limit. A preset needs two levels. */
constexpr int maximumNesting = 32;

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
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 8);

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
                    out << juce::String::charToString (c);
                break;
        }
    }

    return out;
}

juce::String writeText (const juce::String& productName, const juce::String& name, const juce::String& tag,
                        const std::vector<PresetValue>& values)
{
    // First position, last value: what an object keyed by id makes of repeated ids.
    std::vector<PresetValue> members;
    for (auto& entry : values)
    {
        auto existing = std::find_if (members.begin(), members.end(), [&] (auto& m) { return m.id == entry.id; });
        if (existing != members.end())
            existing->value = entry.value;
        else
            members.push_back (entry);
    }

    auto quoted = [] (const juce::String& s) { return "\"" + escapeString (s) + "\""; };

    juce::String text;
    text << "{" << lineEnd
         << "  \"format\": " << quoted (formatId) << "," << lineEnd
         << "  \"plugin\": " << quoted (productName) << "," << lineEnd
         << "  \"name\": " << quoted (name) << "," << lineEnd
         << "  \"tag\": " << quoted (tag) << "," << lineEnd
         << "  \"values\": {" << lineEnd;

    for (size_t i = 0; i < members.size(); ++i)
        text << "    " << quoted (members[i].id) << ": " << formatNumber (members[i].value)
             << (i + 1 < members.size() ? "," : "") << lineEnd;

    text << "  }" << lineEnd << "}";
    return text;
}

std::optional<Contents> parseText (const juce::String& text, const juce::String& defaultTag)
{
    if (nestingDepth (text) > maximumNesting)
        return std::nullopt;

    juce::var root;
    if (juce::JSON::parse (text, root).failed())
        return std::nullopt;

    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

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

std::optional<juce::String> readFileText (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;

    // Read one byte past the limit rather than trusting the reported length, which special
    // files do not give.
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock (block, (ssize_t) maximumFileBytes + 1);
    if ((juce::int64) block.getSize() > maximumFileBytes || stream.getStatus().failed())
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // UTF-16 without a byte-order mark: JSON text starts with an ASCII character, so one of the
    // first two bytes is zero. Give the framework's decoder the mark it looks for.
    if (size >= 2 && (bytes[0] == 0) != (bytes[1] == 0)
        && ! juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
        && ! juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
    {
        const juce::uint8 mark[2] = { bytes[0] == 0 ? (juce::uint8) 0xfe : (juce::uint8) 0xff,
                                      bytes[0] == 0 ? (juce::uint8) 0xff : (juce::uint8) 0xfe };
        block.insert (mark, 2, 0);
    }

    return juce::String::createStringFromData (block.getData(), (int) block.getSize());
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
