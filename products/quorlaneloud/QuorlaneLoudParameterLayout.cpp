#include "QuorlaneLoudProcessor.h"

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

juce::AudioProcessorValueTreeState::ParameterLayout QuorlaneLoudProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (percent ("loud", "Presence", 35.0f),
                percent ("gas", "Gas", 18.0f),
                percent ("air", "Air", 40.0f),
                percent ("smooth", "Smooth", 44.0f),
                percent ("harsh", "Harshness", 35.0f),
                percent ("sprotect", "S-Protect", 70.0f),
                percent ("bus", "Bus Glue", 30.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "ceiling", 1 }, "Ceiling",
                                                             juce::NormalisableRange<float> (-3.0f, 0.0f, 0.1f, 1.0f), -1.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB")),
                percent ("mix", "Mix", 100.0f),
                toggle ("bypass", "Bypass (A/B)", false),
                toggle ("match", "Level Match", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "satchar", 1 }, "Analog Voicing",
                                                              juce::StringArray { "Tube", "Tape", "Transformer" }, 0),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "monitor", 1 }, "Monitor",
                                                              juce::StringArray { "OFF", "PHONE", "LAPTOP", "CLUB" }, 0),
                toggle ("simple", "Simple View", true),
                toggle ("hq", "HQ", true));
    return layout;
}
