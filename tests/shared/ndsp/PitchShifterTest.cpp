/*
 * Checks a pitch shifter that records into a ring and reads it back with two heads half a window
 * apart, each weighted by a sine window. At ratio one it must act as a plain delay, at other
 * ratios it must move a sine by that ratio, and a mix of zero must still feed the ring. A
 * sample-by-sample model using the library sine then runs beside it as the reference. Several
 * tests read the shifter's own window and ring lengths, which are set by prepare.
 */
#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "PitchShifter.h"

using namespace effect_signals;

TEST (PitchShifter, RatioOneIsAPlainDelayOfHalfAGrain)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ndsp::PitchShifter shifter;
        shifter.prepare (rate, 2);
        // Truncated to whole samples first and halved afterwards: at 48000 Hz the window is 2880,
        // the half grain 1440 and the ring 2 * 2880 + 16 = 5776.
        const int halfGrain = static_cast<int> (0.06 * rate) / 2;
        ASSERT_EQ (shifter.windowLength, static_cast<int> (0.06 * rate));
        ASSERT_EQ (shifter.ringLength, 2 * shifter.windowLength + 16);

        // Three ring lengths of input make the write position wrap, so stale samples would be
        // noticed.
        const auto input = noise (2, 3 * shifter.ringLength, 0.8f);
        const auto output = processInBlocks (input, 256, [&] (auto& b) { shifter.process (b, 1.0f); });

        // The phase moves by 1 - ratio per sample, which is 0 here. One head stays at the window's
        // zero end and the other at its peak, half a grain back.
        EXPECT_EQ (shifter.readPhase, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Until half a grain has been written, the head still reads the zeros the ring
                // started with.
                const float expected = i >= halfGrain ? input.getSample (ch, i - halfGrain) : 0.0f;
                ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-6f) << rate << " Hz, ch " << ch << ", sample " << i;
            }
    }
}

TEST (PitchShifter, MixZeroLeavesTheAudioButStillRecords)
{
    ndsp::PitchShifter shifter;
    shifter.prepare (48000.0, 2);
    const int halfGrain = shifter.windowLength / 2;

    const auto first = noise (2, 4096, 0.5f, 11);
    auto block = first;
    shifter.process (block, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (ch, i), first.getSample (ch, i));

    // Fully wet now: the next block starts with what was recorded half a grain earlier.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    shifter.process (silence, 1.0f);
    // The head sits 1440 samples back, so output sample 0 is recorded sample 4096 - 1440 = 2656.
    // The silent block is only 256 long, so none of its own samples are reached yet.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (silence.getSample (ch, i), first.getSample (ch, 4096 - halfGrain + i), 1.0e-6f);
}

TEST (PitchShifter, ShiftsASineByTheRatio)
{
    constexpr double rate = 48000.0;
    for (const float semitones : { 12.0f, 7.0f, -5.0f, -12.0f })
    {
        ndsp::PitchShifter shifter;
        shifter.prepare (rate, 1);
        // Twelve semitones give a ratio of 2, minus twelve give 0.5.
        shifter.ratio = std::pow (2.0f, semitones / 12.0f);

        const auto output = processInBlocks (sine (1, 48000, 440.0, rate, 0.5f), 512,
                                             [&] (auto& b) { shifter.process (b, 1.0f); });

        // The crossfaded heads carry the shifted pitch; measured past the first grain.
        const double measured = zeroCrossingHz (output, 0, 6000, 42000, rate);
        // The tolerance is three percent of the ratio: an octave up must measure between 853.6 and
        // 906.4 Hz.
        EXPECT_NEAR (measured / 440.0, shifter.ratio, 0.03 * shifter.ratio) << semitones << " semitones";
    }
}

TEST (PitchShifter, MonoShifterLeavesTheSecondChannelAndUnpreparedPassesThrough)
{
    const auto input = noise (2, 1024, 0.5f, 3);

    ndsp::PitchShifter unprepared;
    auto block = input;
    unprepared.process (block, 1.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i));

    ndsp::PitchShifter mono;
    mono.prepare (48000.0, 5);   // clamped to two
    EXPECT_EQ (mono.numChannels, 2);
    // Preparing again with one channel must narrow the shifter, so the stereo block's second
    // channel stays untouched.
    mono.prepare (48000.0, 1);
    block = input;
    mono.process (block, 1.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (block.getSample (1, i), input.getSample (1, i));
    EXPECT_EQ (block.getSample (0, 0), 0.0f); // the first channel is delayed
}

TEST (PitchShifter, WindowGainIsTheLibrarySineToWithinOneRounding)
{
    // Every angle the heads can take, densely, plus the ends of the window.
    double worst = 0.0;
    for (int k = 0; k <= 200000; ++k)
    {
        const float angle = static_cast<float> (k) * (3.14159265f / 200000.0f);
        // The exact sine is taken of the already rounded float angle, so the error belongs to
        // windowGain alone and not to the angle.
        const double exact = std::sin (static_cast<double> (angle));
        const double error = std::abs (static_cast<double> (ndsp::PitchShifter::windowGain (angle)) - exact);
        worst = std::max (worst, error);
    }
    EXPECT_LE (worst, 6.0e-8);   // half a float step near 1, the rounding of the result itself
}

namespace
{
// The shifter written the plain way, with the library sine for both heads' windows: the form the
// polynomial windows must match.
struct LibraryWindowShifter
{
    // The declaration order matters: members are initialised in this order, and ringLength is
    // computed from window and the ring's size from ringLength.
    int window = 0, ringLength = 0, writeIndex = 0;
    float readPhase = 0.0f, ratio = 1.0f;
    std::vector<float> ring;

    explicit LibraryWindowShifter (double rate)
        : window (static_cast<int> (0.06 * rate)), ringLength (2 * window + 16), ring (static_cast<size_t> (ringLength), 0.0f) {}

    float read (float position) const
    {
        int index = std::min (static_cast<int> (position), ringLength - 1);
        const float fraction = position - static_cast<float> (index);
        // The last sample interpolates towards index 0, as the ring is circular.
        const int next = index + 1 == ringLength ? 0 : index + 1;
        return ring[static_cast<size_t> (index)] + fraction * (ring[static_cast<size_t> (next)] - ring[static_cast<size_t> (index)]);
    }

    float wrap (float p) const
    {
        while (p < 0.0f)
            p += static_cast<float> (ringLength);
        // Needed even after the first loop: a tiny negative position plus the ring length can
        // round up to the ring length itself, which this brings back to 0.
        while (p >= static_cast<float> (ringLength))
            p -= static_cast<float> (ringLength);
        return p;
    }

    float process (float x, float mix)
    {
        const auto w = static_cast<float> (window);
        const float e = readPhase;
        float h = e + 0.5f * w;
        if (h >= w)
            h -= w;
        const float piOverWindow = juce::MathConstants<float>::pi / w;
        const auto write = static_cast<float> (writeIndex);
        // Written before the reads, because a head less than one sample back interpolates towards
        // the newest sample.
        ring[static_cast<size_t> (writeIndex)] = x;
        const float wet = read (wrap (write - e)) * std::sin (piOverWindow * e) + read (wrap (write - h)) * std::sin (piOverWindow * h);
        // The phase is the head's delay. At ratio 2 it shrinks by one per sample, so the head
        // advances two samples for each one written; at 0.5 it grows by a half.
        readPhase += 1.0f - ratio;
        if (readPhase < 0.0f || readPhase >= w)
        {
            // fmod keeps the sign of its first argument, so a negative phase needs one window
            // added: -1 in a window of 2880 becomes 2879.
            readPhase = std::fmod (readPhase, w);
            if (readPhase < 0.0f)
                readPhase += w;
        }
        writeIndex = writeIndex + 1 == ringLength ? 0 : writeIndex + 1;
        return x + (wet - x) * mix;
    }
};
} // namespace

TEST (PitchShifter, MatchesTheLibrarySineFormBelowMinus120Decibels)
{
    for (const double rate : { 44100.0, 48000.0, 192000.0 })
        for (const float semitones : { 12.0f, -12.0f, 5.0f })
        {
            ndsp::PitchShifter shifter;
            shifter.prepare (rate, 1);
            shifter.ratio = std::pow (2.0f, semitones / 12.0f);
            LibraryWindowShifter reference (rate);
            reference.ratio = shifter.ratio;

            const auto input = noise (1, 3 * shifter.ringLength, 1.0f, 21);
            const auto output = processInBlocks (input, 333, [&] (auto& b) { shifter.process (b, 0.9f); });
            float worst = 0.0f;
            // The reference carries state, so it must be called exactly once per sample and in
            // order.
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.getSample (0, i) - reference.process (input.getSample (0, i), 0.9f)));
            EXPECT_LT (worst, 1.0e-6f) << rate << " Hz, " << semitones << " semitones";   // -120 dB of full scale
        }
}
