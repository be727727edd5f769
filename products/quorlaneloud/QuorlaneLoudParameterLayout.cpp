/*
 * Declares the parameters that the processor's constructor hands to its base class. Their ids are
 * the link to the rest of the product: the factory presets store values under the same strings, so
 * an id changed here must change there too.
 */
#include "QuorlaneLoudProcessor.h"

#include "EffectParameters.h"

using fx::percentParameter;
using fx::switchParameter;

juce::AudioProcessorValueTreeState::ParameterLayout QuorlaneLoudProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The defaults here last only until the constructor applies "Zaza Air", which moves loud from
    // 35 to 55, for example. The ceiling is linear (skew 1) in 0.1 dB steps, so its default of -1
    // dB sits at (-1 + 3) / 3, about 0.67 of the host's normalised range.
    layout.add (percentParameter ("loud", "Presence", 35.0f),
                percentParameter ("gas", "Gas", 18.0f),
                percentParameter ("air", "Air", 40.0f),
                percentParameter ("smooth", "Smooth", 44.0f),
                percentParameter ("harsh", "Harshness", 35.0f),
                percentParameter ("sprotect", "S-Protect", 70.0f),
                percentParameter ("bus", "Bus Glue", 30.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "ceiling", 1 }, "Ceiling",
                                                             juce::NormalisableRange<float> (-3.0f, 0.0f, 0.1f, 1.0f), -1.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB")),
                percentParameter ("mix", "Mix", 100.0f),
                switchParameter ("bypass", "Bypass (A/B)", false),
                switchParameter ("match", "Level Match", false),
                fx::choiceParameter ("satchar", "Analog Voicing", { "Tube", "Tape", "Transformer" }, 0),
                fx::choiceParameter ("monitor", "Monitor", fx::monitorModeNames(), 0),
                switchParameter ("simple", "Simple View", true),
                switchParameter ("hq", "HQ", true));
    return layout;
}
