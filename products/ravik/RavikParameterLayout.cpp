/*
 * Builds the complete list of parameters that the processor shows to its host and returns it as
 * one layout. createParameterLayout calls small makers that fix the range, step, skew and unit for
 * each kind of control, and all of them give the parameter its identity through parameterId. The
 * ids are the keys of saved state and host automation, so a changed id cuts older projects off
 * from their stored value. Parameters reach the processor in the order of the add calls. The
 * functions hold no state between calls; ownership passes from maker to layout to parameter tree.
 */
#include "RavikProcessor.h"

#include "ParameterIds.h"
#include "RavikParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace ravik
{

namespace
{
    // Every parameter carries version hint 1, so hosts that order by it keep the layout's order.
    juce::ParameterID parameterId (const juce::String& id)
    {
        return { id, 1 };
    }

    // The range and default are in real units such as Hz or ms, not normalised 0 to 1; the
    // parameter converts them itself. The default has to lie within the range.
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          const juce::String& label)
    {
        return std::make_unique<juce::AudioParameterFloat> (parameterId (id), name, range, defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (label));
    }

    std::unique_ptr<juce::AudioParameterFloat> makeLinear (const juce::String& id, const juce::String& name,
                                                           float start, float end, float interval,
                                                           float defaultValue, const juce::String& label)
    {
        // The fourth value is the skew; 1 leaves the mapping straight, so equal travel gives equal
        // change.
        return makeFloat (id, name, { start, end, interval, 1.0f }, defaultValue, label);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeCentred (const juce::String& id, const juce::String& name,
                                                            float start, float end, float interval, float centre,
                                                            float defaultValue, const juce::String& label)
    {
        // Only the mapping between knob travel and value changes here: centre lands on normalised
        // 0.5, while the default may sit anywhere in the range.
        return makeFloat (id, name, { start, end, interval, skewForCentre (start, end, centre) }, defaultValue, label);
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const juce::String& id, const juce::String& name, bool defaultOn)
    {
        return std::make_unique<juce::AudioParameterBool> (parameterId (id), name, defaultOn);
    }

    std::unique_ptr<juce::AudioParameterInt> makeInt (const juce::String& id, const juce::String& name,
                                                      int minimum, int maximum, int defaultValue)
    {
        // Both limits are inclusive, so -3 to 3 gives seven steps.
        return std::make_unique<juce::AudioParameterInt> (parameterId (id), name, minimum, maximum, defaultValue);
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                            const juce::StringArray& choices, int defaultIndex = 0)
    {
        // The parameter's value is an index into choices. Saved states therefore hold a position
        // and not a name, so new entries belong at the end of a list; inserting one earlier shifts
        // the meaning of stored values.
        return std::make_unique<juce::AudioParameterChoice> (parameterId (id), name, choices, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeHzParameter (const juce::String& id, const juce::String& name,
                                                                float start, float end, float centre, float defaultValue)
    {
        return makeCentred (id, name, start, end, 0.001f, centre, defaultValue, "Hz");
    }

    struct EnvelopeDefaults
    {
        // Attack, decay and release are in milliseconds and sustain is in percent, matching the
        // makers that receive them.
        float attack, decay, sustain, release;
    };

    // One row per envelope, Env 1 first. If numEnvelopes grows, add a row: entries left out are
    // filled with zeros, and an attack of 0 lies below that parameter's minimum of 0.1 ms.
    constexpr EnvelopeDefaults envelopeDefaults[numEnvelopes] = {
        { 2.0f, 200.0f, 80.0f, 120.0f },
        { 2.0f, 300.0f, 0.0f, 200.0f },
        { 5.0f, 250.0f, 50.0f, 150.0f },
        { 5.0f, 250.0f, 50.0f, 150.0f },
    };
}

float skewForCentre (float start, float end, float centre)
{
    // The range raises the proportion of the way from start to end to the power of the skew, so
    // this solves p ^ skew = 0.5. For the cutoff, p = (900 - 20) / (20000 - 20) = 0.044 and the
    // skew is about 0.222. The centre must lie strictly between start and end: at start the
    // logarithm is of 0, and at end the divisor is 0.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

float timeParameterCentre (float minimum, float maximum)
{
    // The floor of one hundredth of the maximum keeps the centre above a minimum of 0, where the
    // plain geometric mean would be 0 and give no usable skew. Glide, 0 to 500 ms: sqrt (5 * 500)
    // = 50 ms. It also wins for small minimums: 0.1 to 5000 ms gives sqrt (50 * 5000) = 500 ms.
    return std::sqrt (std::max (minimum, 0.01f * maximum) * maximum);
}

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name,
                                                                 float defaultValue)
{
    return makeLinear (id, name, 0.0f, 100.0f, 0.1f, defaultValue, "%");
}

std::unique_ptr<juce::AudioParameterFloat> makeBipolarParameter (const juce::String& id, const juce::String& name,
                                                                 float defaultValue)
{
    // The symmetric range puts zero at exactly half travel: (0 + 100) / 200 = 0.5.
    return makeLinear (id, name, -100.0f, 100.0f, 0.1f, defaultValue, "%");
}

std::unique_ptr<juce::AudioParameterFloat> makeTimeParameter (const juce::String& id, const juce::String& name,
                                                              float minimum, float maximum, float defaultValue)
{
    return makeCentred (id, name, minimum, maximum, 0.01f, timeParameterCentre (minimum, maximum), defaultValue, "ms");
}

void addOscillatorParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                              const juce::String& idPrefix, const juce::String& namePrefix,
                              bool onByDefault, float defaultLevel)
{
    // The lambdas hold references to the prefixes, which is fine because both are used only before
    // this function returns.
    auto id = [&idPrefix] (const char* suffix) { return idPrefix + suffix; };
    auto name = [&namePrefix] (const char* suffix) { return namePrefix + suffix; };

    // Name suffixes start with a space and id suffixes don't: "Osc A" + " On" reads "Osc A On".
    // Each oscillator needs its own idPrefix, since an id may occur only once in the whole layout.
    layout.add (makeSwitch (id ("On"), name (" On"), onByDefault),
                makeChoice (id ("Table"), name (" Table"), tableBankNames()),
                makePercentParameter (id ("Pos"), name (" Position"), 0.0f),
                makeChoice (id ("Warp"), name (" Warp"), warpModeNames()),
                makePercentParameter (id ("WarpAmt"), name (" Warp Amt"), 0.0f),
                makeInt (id ("Oct"), name (" Octave"), -3, 3, 0),
                makeInt (id ("Semi"), name (" Semi"), -12, 12, 0),
                makeLinear (id ("Fine"), name (" Fine"), -100.0f, 100.0f, 1.0f, 0.0f, "ct"),
                makePercentParameter (id ("Level"), name (" Level"), defaultLevel),
                makeBipolarParameter (id ("Pan"), name (" Pan"), 0.0f),
                makeInt (id ("Uni"), name (" Unison"), 1, 8, 1),
                makePercentParameter (id ("Detune"), name (" Detune"), 20.0f),
                makePercentParameter (id ("Width"), name (" Uni Width"), 60.0f));
}

} // namespace ravik

juce::AudioProcessorValueTreeState::ParameterLayout RavikProcessor::createParameterLayout()
{
    using namespace ravik;

    // This runs while the processor's members are still being initialised, as the result feeds the
    // constructor of apvts, so it must not rely on any of them.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeLinear ("outGain", "Output", -24.0f, 24.0f, 0.1f, 0.0f, "dB"),
                makeSwitch ("bypass", "Bypass", false),
                makeSwitch ("match", "Match", false),
                makeSwitch ("hq", "HQ", true),
                makeSwitch ("simple", "Simple", true),
                makeChoice ("engine", "Engine", engineNames()),
                makeChoice ("poly", "Voice Mode", voiceModeNames()),
                makeTimeParameter ("glide", "Glide", 0.0f, 500.0f, 40.0f),
                makePercentParameter ("macro1", "Macro 1", 0.0f),
                makePercentParameter ("macro2", "Macro 2", 0.0f));

    // The two calls differ in prefixes, switch and level alone: A starts on at 80 %, B off at 60
    // %. A parameter added to the shared function appears for both.
    addOscillatorParameters (layout, oscillatorIdPrefix (0), "Osc A", true, 80.0f);
    addOscillatorParameters (layout, oscillatorIdPrefix (1), "Osc B", false, 60.0f);

    // The cutoff has its own centre of 900 Hz, so half the travel covers 20 to 900 Hz. Its default
    // is the top of the range, 20000 Hz.
    layout.add (makePercentParameter ("subLevel", "Sub Level", 0.0f),
                makeChoice ("subOct", "Sub Octave", subOctaveNames()),
                makeChoice ("subShape", "Sub Shape", subShapeNames()),
                makePercentParameter ("noiseLevel", "Noise Level", 0.0f),
                makeBipolarParameter ("noiseColor", "Noise Color", 0.0f),
                makeChoice ("fltMode", "Filter", filterModeNames()),
                makeCentred ("cutoff", "Cutoff", 20.0f, 20000.0f, 0.1f, 900.0f, 20000.0f, "Hz"),
                makePercentParameter ("res", "Resonance", 10.0f),
                makePercentParameter ("fltDrive", "Flt Drive", 0.0f),
                makeBipolarParameter ("fltEnv", "Flt Env", 0.0f),
                makePercentParameter ("fltKey", "Flt Keytrk", 0.0f));

    for (int n = 1; n <= numEnvelopes; ++n)
    {
        // Envelopes count from 1 in ids and names but from 0 in the table, so Env 1 reads row 0:
        // attack 2 ms, decay 200 ms, sustain 80 %, release 120 ms.
        const auto& d = envelopeDefaults[n - 1];
        const auto name = "Env " + juce::String (n);
        // The skew matters most here: Env 1's attack of 2 ms sits about 9 % along the 0.1 to 5000
        // ms travel, where a linear range would put it at 0.04 %.
        layout.add (makeTimeParameter (envAttackId (n), name + " Attack", 0.1f, 5000.0f, d.attack),
                    makeTimeParameter (envDecayId (n), name + " Decay", 1.0f, 8000.0f, d.decay),
                    makePercentParameter (envSustainId (n), name + " Sustain", d.sustain),
                    makeTimeParameter (envReleaseId (n), name + " Release", 1.0f, 8000.0f, d.release));
    }

    for (int n = 1; n <= numLfos; ++n)
    {
        const auto name = "LFO " + juce::String (n);
        // Half travel is 1.5 Hz, slightly above the default of 1 Hz.
        layout.add (makeHzParameter (lfoRateId (n), name + " Rate", 0.01f, 20.0f, 1.5f, 1.0f),
                    makeChoice (lfoSyncId (n), name + " Sync", lfoSyncNames()),
                    makeChoice (lfoShapeId (n), name + " Shape", lfoShapeNames()));
    }

    for (int n = 1; n <= numModSlots; ++n)
    {
        const auto name = "Mod " + juce::String (n);
        // Source and destination start on the first entry of their lists, and the amount starts at
        // 0, the middle of its signed range.
        layout.add (makeChoice (modSourceId (n), name + " Source", modSourceNames()),
                    makeChoice (modDestId (n), name + " Dest", modDestNames()),
                    makeBipolarParameter (modAmountId (n), name + " Amount", 0.0f));
    }

    // The strum time follows the same time rule with a minimum of 0: its centre is sqrt (0.6 * 60)
    // = 6 ms, so the default of 12 ms sits at about 0.62 of the travel.
    layout.add (makePercentParameter ("pkPos", "Pick Position", 25.0f),
                makePercentParameter ("pkHard", "Pick Hardness", 60.0f),
                makePercentParameter ("pkDamp", "String Damping", 40.0f),
                makePercentParameter ("pkBody", "Body Size", 50.0f),
                makeChoice ("pkWood", "Body Wood", bodyWoodNames()),
                makePercentParameter ("pkMute", "Palm Mute", 0.0f),
                makeTimeParameter ("pkStrum", "Strum Spread", 0.0f, 60.0f, 12.0f));

    layout.add (makePercentParameter ("hmHard", "Hammer Hardness", 55.0f),
                makePercentParameter ("hmDetune", "String Detune", 30.0f),
                makePercentParameter ("hmInharm", "Inharmonicity", 35.0f),
                makePercentParameter ("hmBoard", "Soundboard", 60.0f),
                makePercentParameter ("hmSym", "Sympathetic", 30.0f),
                makeSwitch ("hmPedal", "Sustain Pedal", false),
                makeSwitch ("hmUna", "Una Corda", false));

    layout.add (makeSwitch ("dstOn", "Dist On", false),
                makePercentParameter ("dstDrive", "Dist Drive", 35.0f),
                makeChoice ("dstChar", "Dist Character", distortionCharacterNames()),
                makePercentParameter ("dstMix", "Dist Mix", 100.0f));

    layout.add (makeSwitch ("choOn", "Chorus On", false),
                makeHzParameter ("choRate", "Chorus Rate", 0.05f, 8.0f, 0.8f, 0.4f),
                makePercentParameter ("choDepth", "Chorus Depth", 40.0f),
                makePercentParameter ("choMix", "Chorus Mix", 50.0f));

    layout.add (makeSwitch ("phsOn", "Phaser On", false),
                makeHzParameter ("phsRate", "Phaser Rate", 0.02f, 6.0f, 0.5f, 0.25f),
                makePercentParameter ("phsDepth", "Phaser Depth", 50.0f),
                makePercentParameter ("phsMix", "Phaser Mix", 40.0f));

    layout.add (makeSwitch ("dlyOn", "Delay On", false),
                makeChoice ("dlySync", "Delay Time", delayTimeNames()),
                makePercentParameter ("dlyFb", "Delay Feedback", 35.0f),
                makePercentParameter ("dlyMix", "Delay Mix", 25.0f));

    layout.add (makeSwitch ("rvbOn", "Reverb On", false),
                makePercentParameter ("rvbSize", "Reverb Size", 55.0f),
                makePercentParameter ("rvbShim", "Reverb Shimmer", 0.0f),
                makePercentParameter ("rvbMix", "Reverb Mix", 25.0f));

    // These two gains have no switch of their own, unlike the effect groups before and after them,
    // and start at 0 dB.
    layout.add (makeLinear ("eqLow", "EQ Low", -12.0f, 12.0f, 0.1f, 0.0f, "dB"),
                makeLinear ("eqHigh", "EQ High", -12.0f, 12.0f, 0.1f, 0.0f, "dB"));

    layout.add (makeSwitch ("cmpOn", "Comp On", false),
                makePercentParameter ("cmpAmt", "Comp Amount", 30.0f));

    layout.add (makeSwitch ("widOn", "Width On", false),
                makePercentParameter ("widAmt", "Width Amount", 30.0f));

    return layout;
}
