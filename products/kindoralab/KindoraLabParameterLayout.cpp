#include "KindoraLabProcessor.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> percent (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                        defaultValue, juce::AudioParameterFloatAttributes().withLabel ("%"));
}

std::unique_ptr<juce::AudioParameterBool> toggle (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
}

juce::AudioProcessorValueTreeState::ParameterLayout KindoraLabProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (percent ("throw", "Throw", 18.0f),
                percent ("demon", "Demon", 0.0f),
                percent ("width", "Width", 30.0f),
                percent ("phone", "Phone", 0.0f),
                percent ("reverse", "Reverse", 12.0f),
                percent ("stutter", "Stutter", 0.0f),
                percent ("space", "Space", 25.0f),
                percent ("decay", "Decay", 78.0f),
                percent ("size", "Size", 85.0f),
                percent ("duck", "Duck", 0.0f),
                toggle ("freeze", "Freeze", false),
                percent ("mix", "Mix", 100.0f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "sync", 1 }, "Throw Sync", makeSyncDivisionNames(), 4),
                toggle ("bypass", "Bypass (A/B)", false),
                toggle ("match", "Loudness Match", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "monitor", 1 }, "Monitor",
                                                              juce::StringArray { "OFF", "PHONE", "LAPTOP", "CLUB" }, 0),
                toggle ("simple", "Simple View", true));
    return layout;
}
