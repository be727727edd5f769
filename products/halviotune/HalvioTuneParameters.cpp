/*
 * Declares the host parameters and gives the engine direct access to their live values.
 * createParameterLayout builds the list from small factories that share one id wrapper, and
 * scaleStepNames supplies the text for the twelve note switches. TuneEngineParams::bind then looks
 * the ids up in a tree built from that layout, so an id has to be spelled the same in both
 * functions.
 */
#include "HalvioTuneParameters.h"

#include "TuneEngineParams.h"

namespace htune
{

namespace
{
    juce::ParameterID parameterId (const juce::String& id)
    {
        return { id, 1 };
    }

    std::unique_ptr<juce::AudioParameterFloat> makePercent (const juce::String& id, const juce::String& name, float defaultValue)
    {
        // Raw values are percent, not fractions: a default of 30 is stored as 30.0 and reaches the
        // host as 0.3.
        return std::make_unique<juce::AudioParameterFloat> (parameterId (id), name,
                                                            juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f),
                                                            defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel ("%"));
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const juce::String& id, const juce::String& name, bool defaultOn)
    {
        return std::make_unique<juce::AudioParameterBool> (parameterId (id), name, defaultOn);
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                            const juce::StringArray& choices)
    {
        // Index 0 is the default, so a new instance starts with the first entry of the list, such
        // as OFF for the monitor.
        return std::make_unique<juce::AudioParameterChoice> (parameterId (id), name, choices, 0);
    }
}

const juce::StringArray& scaleStepNames()
{
    // Built on the first call and kept, so the returned reference stays valid. The position is the
    // number of semitones above the root: names[3] is b3.
    static const juce::StringArray names { "Root", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makePercent ("flavor", "Tune Flavor", 30.0f),
                makePercent ("formant", "Formant", 50.0f),
                makePercent ("robot", "Robot", 5.0f),
                makePercent ("double", "Double", 25.0f),
                makePercent ("width", "Width", 30.0f),
                makePercent ("smooth", "Smooth", 45.0f),
                makePercent ("mix", "Mix", 100.0f),
                makePercent ("feel", "Feel", 0.0f),
                makePercent ("correct", "Correct", 50.0f),
                makePercent ("rspeed", "Retune", 80.0f),
                makePercent ("humanize", "Humanize", 0.0f));

    // Sharps-only pitch-class names, C first.
    juce::StringArray keyNames;
    // No octave is added, so 1 gives C#. The choice index equals the pitch class.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        keyNames.add (juce::MidiMessage::getMidiNoteName (pitchClass, true, false, 0));

    layout.add (makeChoice ("key", "Key", keyNames),
                makeChoice ("scale", "Scale", { "Chromatic", "Major", "Minor", "Custom" }));

    // The id counts semitones while the name shows the interval, so note4 is called Note 3.
    for (int n = 0; n < 12; ++n)
        layout.add (makeSwitch ("note" + juce::String (n), "Note " + scaleStepNames()[n], true));

    layout.add (makeSwitch ("bypass", "Bypass (A/B)", false),
                makeSwitch ("match", "Loudness Match", false),
                makeChoice ("monitor", "Monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" }),
                makeSwitch ("simple", "Simple View", true),
                makeSwitch ("hq", "HQ", true),
                makeSwitch ("noir", "Midnight Marble", false),
                makeSwitch ("live", "Live Tracking", false),
                makeSwitch ("midi", "MIDI Target Notes", true),
                makeSwitch ("graph", "Graph Mode", false));

    // The 10 ms step leaves five values, -20, -10, 0, 10 and 20, the same ones the editor's SNAP
    // button cycles through.
    layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId ("snapOff"), "Snap Offset",
                                                             juce::NormalisableRange<float> (-20.0f, 20.0f, 10.0f),
                                                             0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("ms")));
    return layout;
}

void TuneEngineParams::bind (juce::AudioProcessorValueTreeState& tree)
{
    // JUCE returns a pointer to the parameter's atomic value, or null for an unknown id. The tree
    // owns that value, so it must outlive these fields. The view settings simple, noir and graph
    // are not bound.
    auto find = [&tree] (const juce::String& id) -> Value { return tree.getRawParameterValue (id); };

    flavor = find ("flavor");
    formant = find ("formant");
    robot = find ("robot");
    doubleAmount = find ("double");
    width = find ("width");
    smooth = find ("smooth");
    mix = find ("mix");
    bypass = find ("bypass");
    match = find ("match");
    monitor = find ("monitor");
    feel = find ("feel");
    correct = find ("correct");
    rspeed = find ("rspeed");
    humanize = find ("humanize");
    key = find ("key");
    scale = find ("scale");
    hq = find ("hq");
    live = find ("live");
    midi = find ("midi");
    snapOff = find ("snapOff");
    for (int n = 0; n < 12; ++n)
        notes[n] = find ("note" + juce::String (n));
}

} // namespace htune
