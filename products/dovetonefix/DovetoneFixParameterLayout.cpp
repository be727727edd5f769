#include "DovetoneFixChoices.h"
#include "DovetoneFixProcessor.h"

juce::StringArray micSourceChoices()
{
    return { "iPhone Voice Memo", "AirPods Mic", "Cheap USB Mic", "Laptop Mic", "Car Recording",
             "Closet Vocal", "Echo Room", "Bathroom Vocal", "Discord Mic", "Sent From Notes App" };
}

juce::StringArray targetMicChoices()
{
    return { "Off", "U87-style", "SM7B-style" };
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> percent (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                        defaultValue, juce::AudioParameterFloatAttributes().withLabel ("%"));
}

std::unique_ptr<juce::AudioParameterBool> toggle (const char* id, const char* name, bool defaultValue,
                                                  bool automatable = true)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue,
                                                       juce::AudioParameterBoolAttributes().withAutomatable (automatable));
}

std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const char* name, const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout DovetoneFixProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (choice ("mode", "Mic", micSourceChoices()),
                choice ("target", "Target Mic", targetMicChoices()),
                percent ("fix", "Fix", 50.0f),
                percent ("room", "Room", 25.0f),
                percent ("nr", "Denoise", 0.0f),
                percent ("declick", "De-click", 0.0f),
                percent ("declip", "De-clip", 0.0f),
                percent ("hum", "De-hum", 0.0f),
                percent ("boxy", "Boxy", 30.0f),
                percent ("harsh", "Harsh", 30.0f),
                percent ("level", "Leveler", 35.0f),
                percent ("body", "Body", 35.0f),
                percent ("air", "Air", 40.0f),
                percent ("width", "Width", 15.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "output", 1 }, "Output",
                                                             juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB")),
                toggle ("bypass", "Bypass (A/B)", false),
                toggle ("match", "Loudness Match", false),
                choice ("monitor", "Monitor", juce::StringArray { "OFF", "PHONE", "LAPTOP", "CLUB" }),
                toggle ("simple", "Simple View", true, false),
                toggle ("hq", "HQ", true, false),
                toggle ("cell", "Cell Phone FX", false));
    return layout;
}
