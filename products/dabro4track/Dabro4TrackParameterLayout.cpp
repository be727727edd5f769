/*
 * Builds the host-facing parameters: four small helpers each make one kind, and
 * createParameterLayout() adds the results to one layout in a fixed order. The id strings are how
 * the engine's table, the editor's controls and the presets find a parameter, so an id changed
 * here has to change there too. Choice parameters hold a zero-based index into their list of
 * names.
 */
#include "Dabro4TrackProcessor.h"

namespace
{
// A step of 0.1 and a skew of 1.0 make the range linear: 0 dB between -24 and 24 sits at (0 + 24)
// / 48 = 0.5 for the host.
std::unique_ptr<juce::AudioParameterFloat> ranged (const char* id, const char* name, float low, float high,
                                                   float defaultValue, const char* label)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (low, high, 0.1f, 1.0f),
                                                        defaultValue, juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterFloat> percent (const char* id, const char* name, float defaultValue)
{
    return ranged (id, name, 0.0f, 100.0f, defaultValue, "%");
}

std::unique_ptr<juce::AudioParameterBool> toggle (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const char* name, const juce::StringArray& names,
                                                    int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, names, defaultIndex);
}
}

juce::AudioProcessorValueTreeState::ParameterLayout Dabro4TrackProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Default 3 of "sync" picks the fourth name of makeSyncDivisionNames(). The editor repeats the
    // saturation and monitor names as literals, so a change to either list is needed in both
    // places.
    layout.add (ranged ("inGain", "Input", -24.0f, 24.0f, 0.0f, "dB"),
                ranged ("outGain", "Output", -24.0f, 24.0f, 0.0f, "dB"),
                percent ("knock", "Knock", 35.0f),
                percent ("bounce", "Bounce", 18.0f),
                percent ("dirt", "Dirt", 12.0f),
                percent ("space", "Space", 15.0f),
                percent ("weight", "808", 30.0f),
                percent ("width", "Width", 25.0f),
                percent ("clip", "Clip", 25.0f),
                percent ("sdrive", "Drive", 0.0f),
                ranged ("e808tune", "808 Tune", -12.0f, 12.0f, 0.0f, "st"),
                toggle ("hit", "Make It Hit", false),
                choice ("satchar", "Saturation", { "Tube", "Tape", "Transformer" }, 0),
                percent ("feel", "Feel", 0.0f),
                choice ("sync", "Delay Sync", makeSyncDivisionNames(), 3),
                toggle ("bypass", "Bypass (A/B)", false),
                toggle ("match", "Loudness Match", false),
                choice ("monitor", "Monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" }, 0),
                toggle ("simple", "Simple View", true),
                toggle ("hq", "HQ", true),
                toggle ("subsolo", "Sub Solo", false));
    return layout;
}
