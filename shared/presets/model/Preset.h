#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A single preset value: the parameter's id and the value as that parameter counts it, e.g.
    percent from 0 to 100, Hz, ms, the index of a choice, or 0/1 for a switch. */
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
