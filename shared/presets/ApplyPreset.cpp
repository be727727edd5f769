/*
 * Moves values between presets and a processor's parameters. One walk picks the ranged parameters
 * that isPresetParameter accepts, and applying, checking and capturing all go through it, so they
 * cover the same set. Applying and checking also share presetTarget and one comparison, so they
 * agree on what is already in place.
 */
#include "ApplyPreset.h"

#include "ndsp_Math.h"

namespace
{
template <typename Visitor>
void forEachPresetParameter (juce::AudioProcessorValueTreeState& apvts, Visitor&& visit)
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (isPresetParameter (ranged->getParameterID()))
                visit (*ranged);
}

const PresetValue* findFirstEntry (const Preset& preset, const juce::String& id)
{
    // With duplicate ids the first entry wins. The returned pointer is valid only as long as the
    // preset's values are.
    for (auto& entry : preset.values)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

/** The normalised value the preset gives a parameter: its first entry, snapped, or the default. */
float presetTarget (const juce::RangedAudioParameter& parameter, const Preset& preset)
{
    if (auto* entry = findFirstEntry (preset, parameter.getParameterID()))
        return parameter.convertTo0to1 (entry->value);

    return parameter.getDefaultValue();
}
} // namespace

void applyPreset (juce::AudioProcessorValueTreeState& apvts, const Preset& preset)
{
    forEachPresetParameter (apvts, [&preset] (juce::RangedAudioParameter& parameter)
    {
        const auto target = presetTarget (parameter, preset);

        if (ndsp::approximatelyEqual (target, parameter.getValue()))
            return;

        // The gesture marks the change as one complete touch for the host, as automation recording
        // expects.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (target);
        parameter.endChangeGesture();
    });
}

bool isPresetApplied (juce::AudioProcessorValueTreeState& apvts, const Preset& preset)
{
    bool applied = true;
    forEachPresetParameter (apvts, [&] (juce::RangedAudioParameter& parameter)
    {
        // After the first mismatch the && skips further comparisons, though the walk itself runs
        // to its end.
        applied = applied && ndsp::approximatelyEqual (presetTarget (parameter, preset), parameter.getValue());
    });
    return applied;
}

std::vector<PresetValue> captureCurrentSound (juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<PresetValue> values;

    forEachPresetParameter (apvts, [&values] (juce::RangedAudioParameter& parameter)
    {
        // The conversion expects 0 to 1, so a stray reading is limited first.
        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getValue());
        values.emplace_back (parameter.getParameterID(), parameter.convertFrom0to1 (normalised));
    });

    return values;
}
