#include <gtest/gtest.h>

#include "BusLayoutRule.h"

#include <juce_audio_processors/juce_audio_processors.h>

TEST (BusLayoutRule, MatchedMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; const char* what; };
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
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (ndsp::isBusesLayoutSupported (layout), c.supported) << c.what;
        EXPECT_EQ (ndsp::isBusesLayoutSupported (c.in, c.out), c.supported) << c.what;
    }

    juce::AudioProcessor::BusesLayout noInput;   // an instrument-shaped layout
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (ndsp::isBusesLayoutSupported (noInput));
}
