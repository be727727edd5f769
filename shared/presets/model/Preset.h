#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One entry of a preset: a parameter id and a value in the parameter's own units (a percent
    0 to 100, Hz, ms, a choice index, 0 or 1 for a switch). */
struct PresetValue
{
    juce::String id;
    float value = 0.0f;

    PresetValue() = default;
    PresetValue (juce::String parameterId, int v) : id (std::move (parameterId)), value ((float) v) {}
    PresetValue (juce::String parameterId, float v) : id (std::move (parameterId)), value (v) {}
    /** Lets factory tables write plain decimal literals; the value is narrowed to float. */
    PresetValue (juce::String parameterId, double v) : id (std::move (parameterId)), value ((float) v) {}
};

/** One preset of a product. Factory presets are built in code; user presets come from files. */
struct Preset
{
    juce::String name;
    juce::String tag { "General" };
    bool factory = true;
    std::vector<PresetValue> values;
};

/** False for the parameters that no preset stores, sets or randomises (bypass, monitoring, view
    and routing switches); exact, case-sensitive comparison. */
bool isPresetParameter (const juce::String& parameterId);

/** The nine tempo-sync divisions used by every choice parameter of that kind:
    "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T". */
juce::StringArray makeSyncDivisionNames();

/** The "sync" entry of a preset table: a division index 0..8 of makeSyncDivisionNames. */
PresetValue makeSyncPresetValue (int divisionIndex);

/** Property of the parameter tree's root holding the name of the preset last applied. */
extern const juce::Identifier presetName;
