/*
 * Declares the plug-in's parameters and the two choice lists behind its microphone pickers. The
 * processor's constructor passes the finished layout to its base class, and the factory rows and
 * the editor's controls refer to the parameters by the ids given here. The lists are functions so
 * that a parameter and its picker on screen are filled from one source.
 */
#include "DovetoneFixChoices.h"
#include "DovetoneFixProcessor.h"
#include "EffectParameters.h"

juce::StringArray micSourceChoices()
{
    // Factory rows store the position, not the text: 4 means "Car Recording". An entry inserted
    // before the end would shift the later ones, and stored positions would then select another
    // microphone.
    return { "iPhone Voice Memo", "AirPods Mic", "Cheap USB Mic", "Laptop Mic", "Car Recording",
             "Closet Vocal", "Echo Room", "Bathroom Vocal", "Discord Mic", "Sent From Notes App" };
}

juce::StringArray targetMicChoices()
{
    // Position 0 must remain the off state, since it is the parameter's default and what rows such
    // as Tone Only store.
    return { "Off", "U87-style", "SM7B-style" };
}

namespace
{
// The view and quality switches are not for automation.
std::unique_ptr<juce::AudioParameterBool> fixedSwitch (const char* id, const char* name, bool defaultValue,
                                                       bool automatable)
{
    // The switch remains an ordinary parameter of the tree, so it is saved with the state and can
    // drive controls; the host is only told not to automate it.
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue,
                                                       juce::AudioParameterBoolAttributes().withAutomatable (automatable));
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout DovetoneFixProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // These defaults hold only until the processor's constructor applies its start-up preset: fix
    // begins at 50 here and the preset asks for 65.
    layout.add (fx::choiceParameter ("mode", "Mic", micSourceChoices(), 0),
                fx::choiceParameter ("target", "Target Mic", targetMicChoices(), 0),
                fx::percentParameter ("fix", "Fix", 50.0f),
                fx::percentParameter ("room", "Room", 25.0f),
                fx::percentParameter ("nr", "Denoise", 0.0f),
                fx::percentParameter ("declick", "De-click", 0.0f),
                fx::percentParameter ("declip", "De-clip", 0.0f),
                fx::percentParameter ("hum", "De-hum", 0.0f),
                fx::percentParameter ("boxy", "Boxy", 30.0f),
                fx::percentParameter ("harsh", "Harsh", 30.0f),
                fx::percentParameter ("level", "Leveler", 35.0f),
                fx::percentParameter ("body", "Body", 35.0f),
                fx::percentParameter ("air", "Air", 40.0f),
                fx::percentParameter ("width", "Width", 15.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "output", 1 }, "Output",
                                                             juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB")),
                fx::switchParameter ("bypass", "Bypass (A/B)", false),
                fx::switchParameter ("match", "Loudness Match", false),
                fx::choiceParameter ("monitor", "Monitor", fx::monitorModeNames(), 0),
                fixedSwitch ("simple", "Simple View", true, false),
                fixedSwitch ("hq", "HQ", true, false),
                fx::switchParameter ("cell", "Cell Phone FX", false));
    return layout;
}
