#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace fx
{

/** The effect products' parameter kinds, each with version hint 1: a percent amount (0..100 in
    steps of 0.1, linear, label "%"), a switch, and a choice. */
inline std::unique_ptr<juce::AudioParameterFloat> percentParameter (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                        defaultValue, juce::AudioParameterFloatAttributes().withLabel ("%"));
}

inline std::unique_ptr<juce::AudioParameterBool> switchParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

inline std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const char* id, const char* name,
                                                                    const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

/** The monitor simulation's choices, shared by every effect product. */
inline juce::StringArray monitorModeNames() { return { "OFF", "PHONE", "LAPTOP", "CLUB" }; }

} // namespace fx
