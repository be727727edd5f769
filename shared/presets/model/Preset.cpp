/*
 * Decides which parameter ids belong in presets and supplies the sync division names, whose
 * positions serve as preset values.
 */
#include "Preset.h"

const juce::Identifier presetName { "presetName" };

bool isPresetParameter (const juce::String& parameterId)
{
    // An id not listed here counts as a preset parameter, even "Bypass", since case matters.
    static const char* const excluded[] = { "inGain", "outGain", "output", "bypass", "match", "monitor",
                                            "simple", "hq",     "noir",   "subsolo", "live",  "midi",
                                            "graph",  "freeze", "sync",   "snapOff" };

    for (auto* id : excluded)
        if (parameterId == id)
            return false;

    return true;
}

juce::StringArray makeSyncDivisionNames()
{
    // Presets store the position, so reordering changes their meaning: 4 selects "1/8.".
    return { "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T" };
}

PresetValue makeSyncPresetValue (int divisionIndex)
{
    return { "sync", divisionIndex };
}
