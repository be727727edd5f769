/*
 * Checks the generated body responses: pluck and soundboard impulses, and the mode tables with
 * their frequencies, amplitudes and decay times. The tests call free functions and look at the
 * returned buffers or mode lists, so no state passes from one test to the next. Where a response
 * is measured, it is read as a direct spike at sample 0 with the ringing modes added on top, and
 * several checks depend on separating the two.
 */
#include "BodyImpulseResponses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace ravik;

// The sizes are compared first so that the loop cannot read past the end of the shorter buffer.
// Samples of channel 0 must then match exactly, with no tolerance.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (0, i) != b.getSample (0, i))
            return false;

    return true;
}

/** Energy of the response from a time on, as a measure of how long the body rings. */
double tailEnergy (const juce::AudioBuffer<float>& response, double sampleRate, double fromSeconds)
{
    double sum = 0.0;

    // The start time is cut down to a whole sample: 0.2 s at 48 kHz starts at sample 9600. A start
    // beyond the end of the response gives an energy of 0.
    for (int i = static_cast<int> (fromSeconds * sampleRate); i < response.getNumSamples(); ++i)
        sum += static_cast<double> (response.getSample (0, i)) * response.getSample (0, i);

    return sum;
}

TEST (BodyImpulseResponses, LengthsFollowTheRateWithA256SampleFloor)
{
    struct Case { double rate; int pluck; int board; };
    // The lengths are 0.5 s for the pluck and 0.8 s for the board, so 44100 Hz gives 22050 and
    // 35280. At 400 Hz the pluck would be 200 samples and is raised to 256, while the board keeps
    // its 320. At 100 Hz both are raised.
    const Case cases[] = { { 44100.0, 22050, 35280 }, { 48000.0, 24000, 38400 }, { 400.0, 256, 320 }, { 100.0, 256, 256 } };

    for (const auto& c : cases)
    {
        const auto pluck = makePluckBodyImpulse (c.rate, 0.5f, 0);
        const auto board = makeSoundboardImpulse (c.rate, 0.6f);
        EXPECT_EQ (pluck.getNumChannels(), 1);
        EXPECT_EQ (pluck.getNumSamples(), c.pluck) << c.rate;
        EXPECT_EQ (board.getNumSamples(), c.board) << c.rate;
    }
}

TEST (BodyImpulseResponses, EqualInputsGiveEqualResponses)
{
    EXPECT_TRUE (sameSamples (makeSoundboardImpulse (48000.0, 0.65f), makeSoundboardImpulse (48000.0, 0.65f)));
    EXPECT_TRUE (sameSamples (makePluckBodyImpulse (48000.0, 0.45f, 3), makePluckBodyImpulse (48000.0, 0.45f, 3)));
    EXPECT_FALSE (sameSamples (makeSoundboardImpulse (48000.0, 0.65f), makeSoundboardImpulse (48000.0, 0.66f)));
}

TEST (BodyImpulseResponses, ModalPartPeaksAtTheRequestedLevelUnderTheDirectSpike)
{
    struct Case { juce::AudioBuffer<float> response; float peak; };
    Case cases[] = { { makePluckBodyImpulse (48000.0, 0.5f, 0), 0.3f }, { makeSoundboardImpulse (48000.0, 0.6f), 0.22f } };

    for (auto& c : cases)
    {
        // The spike gives up half the modal peak: 1 - 0.3 / 2 = 0.85 for the pluck and 0.89 for
        // the board. Sample 0 holds spike plus modes, so the spike is subtracted there before the
        // peak search; otherwise it would hide the modal peak.
        const float spike = 1.0f - c.peak * 0.5f;
        float modalPeak = std::abs (c.response.getSample (0, 0) - spike);

        for (int i = 1; i < c.response.getNumSamples(); ++i)
            modalPeak = std::max (modalPeak, std::abs (c.response.getSample (0, i)));

        EXPECT_NEAR (modalPeak, c.peak, 1.0e-6f);
        EXPECT_GT (c.response.getSample (0, 0), spike - c.peak);
    }
}

TEST (BodyImpulseResponses, SoundboardModeCountsAndLowestModes)
{
    struct Case { float board; size_t modes; double lowestHz; };
    const Case cases[] = { { 0.0f, 23, 83.7 }, { 0.6f, 25, 61.38 }, { 1.0f, 27, 46.5 } };

    for (const auto& c : cases)
    {
        const auto modes = soundboardModes (c.board);
        // This has to stop the test on a wrong count, since front() on an empty list is undefined.
        ASSERT_EQ (modes.size(), c.modes) << c.board;
        // The jitter moves a mode by at most half a percent.
        EXPECT_NEAR (modes.front().frequency, c.lowestHz, c.lowestHz * 0.005) << c.board;
    }
}

TEST (BodyImpulseResponses, BodySizeShiftsEveryPluckMode)
{
    EXPECT_NEAR (pluckBodyModes (0.0f, 0).front().frequency, 122.0f, 1.0e-3f);
    EXPECT_NEAR (pluckBodyModes (1.0f, 0).front().frequency, 82.0f, 1.0e-3f);
    // The top mode must scale by the same 0.82 that puts the lowest at 82 Hz: 0.82 x 2260 = 1853.2
    // Hz.
    EXPECT_NEAR (pluckBodyModes (1.0f, 0).back().frequency, 0.82f * 2260.0f, 1.0e-2f);
}

TEST (BodyImpulseResponses, WoodsDifferInBrightnessAndLength)
{
    constexpr int spruce = 0, maple = 1, rosewood = 3;
    const auto spruceModes = pluckBodyModes (0.5f, spruce);
    const auto mapleModes = pluckBodyModes (0.5f, maple);

    // Maple: a shallower tilt leaves the top mode louder relative to the lowest, and it is shorter.
    EXPECT_GT (mapleModes.back().amplitude / mapleModes.front().amplitude,
               spruceModes.back().amplitude / spruceModes.front().amplitude);
    // With spruce at 0.55 s, the lowest maple mode decays in 0.75 x 0.55 = 0.4125 s.
    EXPECT_FLOAT_EQ (mapleModes.front().decaySeconds, 0.75f * spruceModes.front().decaySeconds);
    EXPECT_FLOAT_EQ (spruceModes.front().decaySeconds, 0.55f);
    EXPECT_NEAR (spruceModes.back().decaySeconds, 0.06f, 1.0e-6f);

    const double rate = 48000.0;
    const double spruceTail = tailEnergy (makePluckBodyImpulse (rate, 0.5f, spruce), rate, 0.2);
    EXPECT_GT (tailEnergy (makePluckBodyImpulse (rate, 0.5f, rosewood), rate, 0.2), spruceTail);
    EXPECT_LT (tailEnergy (makePluckBodyImpulse (rate, 0.5f, maple), rate, 0.2), spruceTail);

    // Any index outside the four woods sounds as spruce.
    EXPECT_TRUE (sameSamples (makePluckBodyImpulse (rate, 0.5f, 9), makePluckBodyImpulse (rate, 0.5f, spruce)));
    EXPECT_TRUE (sameSamples (makePluckBodyImpulse (rate, 0.5f, -1), makePluckBodyImpulse (rate, 0.5f, spruce)));
}

TEST (BodyImpulseResponses, ModesNearNyquistAreLeftOutAndSilenceStaysFinite)
{
    // At 1 kHz both modes sit at or above 0.45 x the rate: only the direct spike remains.
    const auto response = renderModalImpulse (1000.0, { { 450.0f, 0.5f, 1.0f }, { 600.0f, 0.5f, 1.0f } }, 0.5, 0.3f);

    // The spike is still lowered for the requested peak, 1 - 0.3 / 2 = 0.85, although no mode is
    // left to fill it. The exact zeros below also rule out a NaN from scaling an empty modal part.
    EXPECT_FLOAT_EQ (response.getSample (0, 0), 0.85f);

    for (int i = 1; i < response.getNumSamples(); ++i)
        ASSERT_EQ (response.getSample (0, i), 0.0f);
}

} // namespace
