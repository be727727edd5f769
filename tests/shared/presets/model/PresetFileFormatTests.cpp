/*
 * Checks the text form of a preset in both directions. The writer tests compare exact characters,
 * since the layout, number forms and escapes are fixed down to the line ends. The reader tests
 * follow a file through its stages: readFileText limits the size and yields text, decodeText turns
 * bytes into characters, and parseText returns a preset or an empty optional. Reading is lenient
 * about members and value types but strict about the root, the nesting depth and the length of
 * numbers.
 */
#include "PresetFileFormat.h"
#include "PresetModelTestSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>

using namespace nui;

namespace
{
// Comparing as UTF-8 bytes makes equality exact, whatever the characters are.
std::string utf8 (const juce::String& s) { return s.toStdString(); }
} // namespace

// The two values cover both common number forms: 26 gains a decimal as 26.0, and 0.35f shows the
// digits of the float that is really stored.
TEST (PresetFileWriter, ReproducesThePwmDriftFileByteForByte)
{
    const auto text = presetfile::writeText ("Ravik", "PWM Drift", "User", { { "aPos", 26 }, { "lfo1Rate", 0.35f } });

    EXPECT_EQ (utf8 (text), presettest::pwmDriftFileBytes);
}

// With no values the opening brace still ends its line and the closing one keeps its indent.
// endsWith also proves that no line break follows the last brace.
TEST (PresetFileWriter, EmptyValuesObjectIsABraceLineEndAndIndentedBrace)
{
    const auto text = presetfile::writeText ("Ravik", "Init", "User", {});
    EXPECT_TRUE (text.endsWith ("  \"values\": {\r\n  }\r\n}")) << text;
}

// Follows the rule of an ordered map: "a" is set to 1, then "b" to 2, then "a" again to 3, so "a"
// stays in front and the 1 is gone.
TEST (PresetFileWriter, RepeatedIdKeepsFirstPositionWithLastValue)
{
    const auto text = presetfile::writeText ("P", "N", "T", { { "a", 1 }, { "b", 2 }, { "a", 3 } });
    EXPECT_TRUE (text.contains ("    \"a\": 3.0,\r\n    \"b\": 2.0\r\n  }")) << text;
}

TEST (PresetFileWriter, NumbersFollowTheFormatRules)
{
    // JSON has no notation for infinity or NaN, so the writer has to put null in their place.
    const float inf = std::numeric_limits<float>::infinity();

    // The rows sit right at the edges of the fixed range. Floats just below a million are 0.0625
    // apart, so 999999.9375 is the last one in fixed form and 1000000 the first with an exponent.
    // At the low end 1.0e-5f is stored as slightly less than 1e-5 and takes the exponent, while
    // 2.0e-5f does not.
    const struct { float value; const char* expected; } cases[] = {
        { 0.35f, "0.349999994039536" },           // float widened, 15 decimals
        { 0.5f, "0.5" },                          // trailing zeros dropped
        { -0.25f, "-0.25" },
        { 123.456f, "123.456001281738281" },
        { 2.0e-5f, "0.000019999999495" },         // just inside the fixed range
        { 999999.9375f, "999999.9375" },
        { 50.0f, "50.0" },                        // whole numbers get one decimal
        { -40.0f, "-40.0" },
        { 100.0f, "100.0" },
        { 0.0f, "0.0" },                          // zero: exponent of zero dropped
        { 2500000.0f, "2.5e6" },                  // exponent form from 1e6 up
        { 1000000.0f, "1.0e6" },
        { -2500000.0f, "-2.5e6" },
        { 1.0e20f, "1.000000020040877e20" },
        { 1.0e-5f, "9.999999747378752e-6" },      // and at 1e-5 or below
        { 1.0e-7f, "1.000000011686097e-7" },
        { inf, "null" },
        { -inf, "null" },
        { std::numeric_limits<float>::quiet_NaN(), "null" },
    };

    for (auto& c : cases)
        EXPECT_EQ (presetfile::formatNumber (c.value), juce::String (c.expected)) << "value " << c.value;
}

TEST (PresetFileWriter, StringsEscapeOnlyQuotesBackslashAndControlCharacters)
{
    // Five control characters have short escapes; others below 0x20 take the four-digit form, such
    // as 0x1f. JSON does not require an escape for 0x7f or for a slash, so both pass unchanged.
    const struct { const char* input; const char* expected; } cases[] = {
        { "say \"hi\"", "say \\\"hi\\\"" },
        { "a\\b", "a\\\\b" },
        { "a/b", "a/b" },
        { "\b\t\n\f\r", "\\b\\t\\n\\f\\r" },
        { "\x1f", "\\u001f" },
        { "\x01\x07", "\\u0001\\u0007" },
        { "\x7f", "\x7f" },
        { "caf\xc3\xa9 \xe2\x98\x85", "caf\xc3\xa9 \xe2\x98\x85" },     // raw UTF-8, not \u escapes
        { "\xf0\x9f\x8e\xb9 keys", "\xf0\x9f\x8e\xb9 keys" },             // beyond 16 bits: no surrogates
    };

    for (auto& c : cases)
        EXPECT_EQ (utf8 (presetfile::escapeString (juce::String::fromUTF8 (c.input))), std::string (c.expected))
            << "input " << c.input;
}

TEST (PresetFileWriter, WrittenTextReadsBackToTheSamePreset)
{
    // One value for each number form: whole, fixed decimals and exponent. 0.35f is written as
    // 0.349999994039536, which is close enough to read back as the very same float.
    const std::vector<PresetValue> values { { "a", 26 }, { "b", 0.35f }, { "c", -2500000.0f } };
    // Mixes a non-ASCII letter, quotes, a control character and a slash, so that escaping and
    // unescaping must undo each other.
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 \"Night\"\x1f/2");
    const auto parsed = presetfile::parseText (presetfile::writeText ("Ravik", name, "Pads", values), "User");

    ASSERT_TRUE (parsed.has_value());
    // writeText was given no format, so this is the one the writer adds by itself.
    EXPECT_EQ (parsed->format, "quorlane-preset-1");
    EXPECT_EQ (parsed->preset.name, name);
    EXPECT_EQ (parsed->preset.tag, "Pads");
    EXPECT_FALSE (parsed->preset.factory);
    ASSERT_EQ (parsed->preset.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ (parsed->preset.values[i].id, values[i].id);
        EXPECT_EQ (parsed->preset.values[i].value, values[i].value);
    }
}

//==============================================================================
TEST (PresetFileReader, IsLenientAboutMembersTagsAndValueTypes)
{
    // Members may come in any order and unknown ones are skipped. Without a tag, the second
    // argument of parseText is used instead; without a format, the field stays empty and it is
    // left to the caller to object.
    const auto parsed = presetfile::parseText (R"({
        "values": { "z": 1, "s": "0.5", "t": true, "f": false, "word": "abc", "arr": [1], "nul": null, "huge": 1e40 },
        "extra": [1, 2, 3],
        "name": "Mixed" })", "Default");

    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->preset.name, "Mixed");
    EXPECT_EQ (parsed->preset.tag, "Default");
    EXPECT_EQ (parsed->format, "");

    // Values that are not numbers still keep their place and id. A numeric string is converted,
    // true counts as 1, and a word, an array or null becomes 0.
    const struct { const char* id; float value; } expected[] = {
        { "z", 1.0f }, { "s", 0.5f }, { "t", 1.0f }, { "f", 0.0f }, { "word", 0.0f }, { "arr", 0.0f }, { "nul", 0.0f },
    };
    // Stops the test here if an entry was dropped, because the loop and the check after it index
    // into the list.
    ASSERT_EQ (parsed->preset.values.size(), 8u);
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (parsed->preset.values[i].id, expected[i].id);
        EXPECT_EQ (parsed->preset.values[i].value, expected[i].value) << expected[i].id;
    }
    // 1e40 fits a double but exceeds the largest float, about 3.4e38, so it turns into infinity.
    // Written out again it would become null, which reads back as 0.
    EXPECT_TRUE (std::isinf (parsed->preset.values[7].value));
}

TEST (PresetFileReader, TagAndValuesMembers)
{
    // The fallback tag stands in for an absent tag, not for an odd one: null gives an empty tag
    // and 5 gives "5". A "values" member that is absent or no object yields an empty list rather
    // than a failure.
    const struct { const char* json; const char* tag; size_t numValues; } cases[] = {
        { R"({"name":"n","tag":null,"values":{"a":1}})", "", 1 },
        { R"({"name":"n","tag":5,"values":{"a":1}})", "5", 1 },
        { R"({"name":"n","tag":"Bass"})", "Bass", 0 },
        { R"({"name":"n","values":[1,2]})", "Fallback", 0 },
        { R"({"name":"n","values":7})", "Fallback", 0 },
    };

    for (auto& c : cases)
    {
        const auto parsed = presetfile::parseText (c.json, "Fallback");
        ASSERT_TRUE (parsed.has_value()) << c.json;
        EXPECT_EQ (parsed->preset.tag, juce::String (c.tag)) << c.json;
        EXPECT_EQ (parsed->preset.values.size(), c.numValues) << c.json;
    }
}

TEST (PresetFileReader, RefusesTextThatIsNotAJsonObject)
{
    // Valid JSON is not enough: an array, a number, a string and null all parse but are refused
    // because the root must be an object. The last text is an object that is never closed.
    for (auto* text : { "", "not json", "[1, 2]", "42", "\"text\"", "null", "{\"name\": " })
        EXPECT_FALSE (presetfile::parseText (text, "User").has_value()) << text;

    // Deep nesting would overflow the parser's recursion; it is refused, not crashed on.
    EXPECT_FALSE (presetfile::parseText (juce::String::repeatedString ("[", 200000), "User").has_value());
    // Braces below a member must count towards the depth just as brackets at the root do.
    EXPECT_FALSE (presetfile::parseText ("{\"values\": " + juce::String::repeatedString ("{\"a\":", 100000), "User").has_value());

    // An integer too long for the parser's 64 bits is refused before it parses; long fractions,
    // exponents and digits inside strings are fine.
    for (const auto* number : { "4444444444444444444444", "1e8888888888", "2.5E-0000012345678", "-", "- x", "-}" })
        EXPECT_FALSE (presetfile::parseText (juce::String (R"({"name": "N", "values": {"a": )") + number + "}}", "User").has_value()) << number;
    // The name and the fraction each have 22 digits, as many as the refused integer, so the check
    // has to know where a digit stands. The exponent also passes with its leading zeros, since 300
    // is small, unlike the padded 12345678 above.
    const auto longButFine = presetfile::parseText (R"({"name": "1234567890123456789012", "values": {"a": 0.1234567890123456789012, "b": 1e+000300, "c": true}})", "User");
    ASSERT_TRUE (longButFine.has_value());
    EXPECT_EQ (longButFine->preset.values.size(), 3u);

    // Brackets inside strings do not count as nesting.
    const auto bracketName = presetfile::parseText ("{\"name\": \"" + juce::String::repeatedString ("[{", 100) + "\"}", "User");
    ASSERT_TRUE (bracketName.has_value());
    // 100 repeats of two characters, so the name came through whole.
    EXPECT_EQ (bracketName->preset.name.length(), 200);
}

TEST (PresetFileReader, ReadsUtf8AndUtf16WithOrWithoutByteOrderMark)
{
    presettest::TemporaryFolder temp;
    // The letter U+00FC takes two bytes in UTF-8 but a single unit in UTF-16, so a wrong choice of
    // encoding shows up in the name.
    const auto json = juce::String::fromUTF8 ("{\"name\": \"M\xc3\xbcll\", \"values\": {\"a\": 2}}");

    // Each character is cast to one 16-bit unit, which is enough because this text has none beyond
    // 0xFFFF and so needs no surrogate pairs. writeShort writes the low byte first on any machine.
    auto utf16 = [&json] (bool bigEndian, bool mark)
    {
        juce::MemoryOutputStream out;
        if (mark)
            out.write (bigEndian ? "\xfe\xff" : "\xff\xfe", 2);
        for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
            bigEndian ? out.writeShortBigEndian ((short) *p) : out.writeShort ((short) *p);
        return out.getMemoryBlock();
    };
    auto utf8Bytes = [&json] (bool mark)
    {
        juce::MemoryOutputStream out;
        if (mark)
            out.write ("\xef\xbb\xbf", 3);
        out << json;
        return out.getMemoryBlock();
    };

    // In the last two rows no mark tells the byte order. What differs is the side on which the
    // zero byte of an ASCII character falls: the opening brace is 7B 00 in one and 00 7B in the
    // other.
    const struct { const char* label; juce::MemoryBlock bytes; } cases[] = {
        { "utf-8", utf8Bytes (false) },
        { "utf-8 with mark", utf8Bytes (true) },
        { "utf-16le with mark", utf16 (false, true) },
        { "utf-16be with mark", utf16 (true, true) },
        { "utf-16le", utf16 (false, false) },
        { "utf-16be", utf16 (true, false) },
    };

    for (auto& c : cases)
    {
        const auto file = temp.folder.getChildFile ("p.qrlpreset");
        // Writes the raw bytes, so no text conversion alters the encoding under test.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto text = presetfile::readFileText (file);
        ASSERT_TRUE (text.has_value()) << c.label;
        const auto parsed = presetfile::parseText (*text, "User");
        ASSERT_TRUE (parsed.has_value()) << c.label;
        EXPECT_EQ (parsed->preset.name, juce::String::fromUTF8 ("M\xc3\xbcll")) << c.label;
        ASSERT_EQ (parsed->preset.values.size(), 1u) << c.label;
        EXPECT_EQ (parsed->preset.values[0].value, 2.0f) << c.label;
    }
}

TEST (PresetFileReader, DecodingNeverReadsPastTheBytes)
{
    // Each text ends right before a page that may not be read: a decoder that looks one byte too
    // far crashes here rather than reading a neighbour's memory.
    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    // Maps two adjacent pages and then takes all access from the second, which makes the end of
    // the first a hard stop that is exact to the byte.
    auto* pages = static_cast<char*> (mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (mprotect (pages + pageSize, pageSize, PROT_NONE), 0);

    // Sizes are given because some texts contain zero bytes. Text ends at the first zero. In the
    // cut sequence E2 82 each byte becomes a character of its own, U+00E2 and U+0082. A spare last
    // byte of UTF-16 is dropped, and half a surrogate pair becomes U+FFFD. The full pair D83D DE00
    // gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    const struct { const char* label; juce::MemoryBlock bytes; juce::String expected; } cases[] = {
        { "utf-8 mark alone", juce::MemoryBlock ("\xef\xbb\xbf", 3), {} },
        { "utf-16 mark alone", juce::MemoryBlock ("\xff\xfe", 2), {} },
        { "one byte", juce::MemoryBlock ("{", 1), "{" },
        { "text after a zero byte", juce::MemoryBlock ("{\"e\":-\0\xc0\xb1", 9), "{\"e\":-" },
        { "cut utf-8 sequence", juce::MemoryBlock ("{\"a\xe2\x82", 5), juce::String::fromUTF8 ("{\"a\xc3\xa2\xc2\x82") },
        { "odd utf-16", juce::MemoryBlock ("\xff\xfe{\0\"", 5), "{" },
        { "lone surrogate", juce::MemoryBlock ("\xff\xfe\x00\xd8", 4), juce::String::charToString (0xfffd) },
        { "pair", juce::MemoryBlock ("\xfe\xff\xd8\x3d\xde\x00", 6), juce::String::charToString (0x1f600) },
    };

    for (const auto& c : cases)
    {
        // Puts the last byte of the text on the last byte of the page. The five-byte texts
        // therefore start at an odd address, so 16-bit units cannot be assumed to be aligned.
        char* at = pages + pageSize - c.bytes.getSize();
        std::memcpy (at, c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (presetfile::decodeText (at, c.bytes.getSize()), c.expected) << c.label;
    }

    munmap (pages, 2 * pageSize);
}

TEST (PresetFileWriter, LongNamesAndManyValuesWriteInLinearTime)
{
    std::vector<PresetValue> values;
    for (int i = 0; i < 60000; ++i)
        values.emplace_back ("p" + juce::String (i), (float) i);
    // 333,333 repeats of three characters, two of which need an escape. Work that grew with the
    // square of this length would take far longer than the limit below.
    const auto name = juce::String::repeatedString ("\"\u00e9\t", 1000000 / 3);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto text = presetfile::writeText ("Ravik", name, "Tag", values);
    // The limit is in wall-clock milliseconds and deliberately coarse: it separates linear from
    // quadratic growth and does not measure speed.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_TRUE (text.contains ("    \"p59999\": 59999.0\r\n  }\r\n}"));
    EXPECT_TRUE (text.contains ("\"name\": \"\\\"\u00e9\\t\\\"\u00e9\\t"));
    // Each group of three characters becomes five, as the quote and the tab double and the
    // accented letter stays: 999,999 / 3 * 5 = 1,666,665.
    EXPECT_EQ (presetfile::escapeString (name).length(), name.length() / 3 * 5);
}

TEST (PresetFileReader, RefusesFilesOverOneMebibyteAndMissingFiles)
{
    presettest::TemporaryFolder temp;

    auto fileOfSize = [&temp] (juce::int64 size)
    {
        const juce::String head ("{\"name\": \"Big\", \"values\": {\"a\": 1}}");
        const auto file = temp.folder.getChildFile (juce::String (size) + ".qrlpreset");
        // Pads with spaces, which JSON allows after the object. The head is plain ASCII, so its
        // length in characters is also its length in bytes, and the null line ending turns off
        // conversion.
        file.replaceWithText (head + juce::String::repeatedString (" ", (int) (size - head.length())), false, false, nullptr);
        EXPECT_EQ (file.getSize(), size);
        return file;
    };

    // The limit is inclusive: a file of exactly maximumFileBytes is read, and one byte more is
    // refused.
    EXPECT_TRUE (presetfile::readFileText (fileOfSize (presetfile::maximumFileBytes)).has_value());
    EXPECT_FALSE (presetfile::readFileText (fileOfSize (presetfile::maximumFileBytes + 1)).has_value());
    EXPECT_FALSE (presetfile::readFileText (temp.folder.getChildFile ("missing.qrlpreset")).has_value());
}

TEST (PresetFileWriter, NumbersIgnoreTheProcessLocale)
{
    struct CommaDecimals : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };

    // The new locale takes ownership of the facet and deletes it, so there is no matching delete
    // here.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals));
    const auto fixed = presetfile::formatNumber (0.5f);
    const auto exponent = presetfile::formatNumber (2500000.0f);
    // The old locale returns before any check runs, so later tests do not inherit the decimal
    // comma.
    std::locale::global (previous);

    EXPECT_EQ (fixed, "0.5");
    EXPECT_EQ (exponent, "2.5e6");
}
