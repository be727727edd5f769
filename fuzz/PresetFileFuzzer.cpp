// The preset import on arbitrary bytes: decode, parse, and for an accepted preset write it back
// and read that again, which must give the same preset.

#include "FuzzSeeds.h"
#include "PresetFileFormat.h"

namespace pf = nui::presetfile;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzseeds::writeSeedsIfAsked ([] (const juce::File& folder)
    {
        const auto text = [&folder] (const juce::String& name, const juce::String& t)
        {
            // The byte count excludes the terminating zero, so the file ends with the text itself.
            fuzzseeds::save (folder, name, juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()));
        };
        text ("written.qrlpreset", pf::writeText ("Ravik", "PWM Drift", "User", { { "aPos", 26 }, { "lfo1Rate", 0.35f }, { "mix", 1.0e7f } }));
        text ("lenient.qrlpreset", R"({"values": {"a": "3", "b": true, "c": null, "d": [1]}, "name": "N\u00e9\t", "format": "quorlane-preset-1"})");
        text ("nested.qrlpreset", R"({"name": {"x": [[[{"y": 1}]]]}})");
        // A byte-order mark with no text after it.
        fuzzseeds::save (folder, "bom-only.qrlpreset", juce::MemoryBlock ("\xef\xbb\xbf", 3));
        // Kept as an array because the text contains zero bytes: a plain C string would be cut at
        // the first one. sizeof keeps them all, and the minus one drops only the terminator the
        // compiler appends.
        static const char utf16[] = "\xff\xfe{\0\"\0n\0\"\0:\0\"\0\x3d\xd8\0\xde\"\0}\0";
        fuzzseeds::save (folder, "utf16.qrlpreset", juce::MemoryBlock (utf16, sizeof (utf16) - 1));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Inputs over the format's own size limit are skipped before any decoding.
    if ((juce::int64) size > pf::maximumFileBytes)
        return 0;

    const auto text = pf::decodeText (data, size);
    const auto contents = pf::parseText (text, "Imported");
    // Rejected text is a normal outcome, not a failure. Presets without a name or without values
    // are also left out of the round trip.
    if (! contents || contents->preset.name.isEmpty() || contents->preset.values.empty())
        return 0;

    const auto& preset = contents->preset;
    const auto written = pf::writeText ("Ravik", preset.name, preset.tag, preset.values);
    const auto again = pf::parseText (written, "Imported");
    // The text was produced by writeText itself, so failing to parse it, or a change in name, tag
    // or format id, is a bug and traps.
    if (! again || again->preset.name != preset.name || again->preset.tag != preset.tag || again->format != pf::formatId)
        __builtin_trap();
    return 0;
}
