/*
 * Runs a table of input and output channel sets through ndsp::isBusesLayoutSupported, expecting
 * true for just the stereo pair and the mono pair. Each row goes through both overloads, once as a
 * layout object and once as two sets, so the two cannot come to disagree unnoticed.
 */
#include <gtest/gtest.h>

#include "BusLayoutRule.h"

namespace
{
/** The shape of a processor's bus layout (a missing bus reads as disabled), so that the DSP tests
    need none of the plug-in framework. */
struct TestLayout
{
    juce::Array<juce::AudioChannelSet> inputBuses, outputBuses;

    static juce::AudioChannelSet first (const juce::Array<juce::AudioChannelSet>& buses)
    {
        // The empty test has to come first, as getReference needs an index that exists.
        return buses.isEmpty() ? juce::AudioChannelSet::disabled() : buses.getReference (0);
    }
    juce::AudioChannelSet getMainInputChannelSet() const { return first (inputBuses); }
    juce::AudioChannelSet getMainOutputChannelSet() const { return first (outputBuses); }
};
} // namespace

TEST (BusLayoutRule, MatchedMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; const char* what; };
    // Two discrete channels are as many as stereo but a different set, so that row shows the rule
    // compares sets and not channel counts.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, "stereo in, stereo out" },
        { Set::mono(), Set::mono(), true, "mono in, mono out" },
        { Set::mono(), Set::stereo(), false, "mono in, stereo out" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out" },
        { Set::create5point1(), Set::create5point1(), false, "surround" },
        { Set::stereo(), Set::disabled(), false, "output disabled" },
        { Set::disabled(), Set::stereo(), false, "input disabled" },
        { Set::discreteChannels (2), Set::discreteChannels (2), false, "two discrete channels" },
    };

    for (const auto& c : cases)
    {
        TestLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (ndsp::isBusesLayoutSupported (layout), c.supported) << c.what;
        EXPECT_EQ (ndsp::isBusesLayoutSupported (c.in, c.out), c.supported) << c.what;
    }

    // Its empty inputBuses reads as disabled, which reaches the "input disabled" result by way of
    // a missing bus.
    TestLayout noInput;   // an instrument-shaped layout
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (ndsp::isBusesLayoutSupported (noInput));
}
