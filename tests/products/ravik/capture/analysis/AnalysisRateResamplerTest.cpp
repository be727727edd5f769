/*
 * Drives AnalysisRateResampler with synthetic stereo signals and checks level, alias rejection,
 * timing and exact pass-through. The signals go through one helper that prepares a fresh
 * resampler, pushes the song in blocks and collects the output from finish, so no state carries
 * over between runs. The tests then measure the returned buffer, either by the RMS of its middle
 * half or sample by sample.
 */
#include "AnalysisRateResampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using ravik::capture::AnalysisRateResampler;

std::vector<float> tone (double hz, double rate, int frames, float level = 0.5f)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

// The right channel must be at least as long as the left, because the left length alone sets the
// total given to prepare and the end of the loop.
juce::AudioBuffer<float> resample (const std::vector<float>& left, const std::vector<float>& right, double rate, int block)
{
    AnalysisRateResampler r;
    r.prepare (rate, 2, (juce::int64) left.size());
    for (size_t at = 0; at < left.size(); at += (size_t) block)
    {
        // The last block is cut to what is left: 48000 frames in blocks of 777 end with one of
        // 603.
        const int n = (int) std::min<size_t> ((size_t) block, left.size() - at);
        const float* channels[] = { left.data() + at, right.data() + at };
        r.push (channels, n);
    }
    return r.finish();
}

/** RMS over the middle of a channel, away from the song's edges. */
double middleRms (const juce::AudioBuffer<float>& b, int channel)
{
    // With 24000 samples the sum runs from 6000 up to 18000, which is the n / 2 values the mean
    // divides by.
    const int n = b.getNumSamples();
    double sum = 0.0;
    for (int i = n / 4; i < 3 * n / 4; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / (n / 2));
}

// The floor keeps silence finite: a ratio of 0 reads as -240 dB instead of minus infinity.
double db (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

} // namespace

TEST (AnalysisRateResampler, KeepsTheAudibleBandAndRemovesWhatWouldFoldBack)
{
    // Left: a tone the analysis keeps; right: one above 28 kHz that would alias into the band.
    struct Case { double rate; double keep; double fold; };
    const Case cases[] = {
        { 96000.0, 1000.0, 30000.0 },   // would fold to 18 kHz
        { 96000.0, 15000.0, 44000.0 },  // would fold to 4 kHz
        { 192000.0, 440.0, 40000.0 },   // would fold to 8 kHz
        { 192000.0, 19000.0, 90000.0 },
        { 88200.0, 5000.0, 36000.0 },
        { 176400.0, 12000.0, 70000.0 },
        { 96001.0, 2000.0, 41000.0 },   // no small ratio: the quantised-phase kernel
    };

    for (const auto& c : cases)
    {
        const int frames = (int) (c.rate * 0.5);
        const auto kept = tone (c.keep, c.rate, frames);
        const auto folded = tone (c.fold, c.rate, frames);
        const auto out = resample (kept, folded, c.rate, 777);

        // A partial last output sample counts as a whole one: at 96001 Hz, 48000 frames give
        // 23999.75, so 24000 are expected.
        EXPECT_EQ (out.getNumSamples(), (int) std::ceil (frames * 48000.0 / c.rate)) << c.rate;
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2) = 0.354, so 0 dB means the tone
        // kept its level.
        EXPECT_NEAR (db (middleRms (out, 0) / (0.5 / std::sqrt (2.0))), 0.0, 0.1) << c.rate << " Hz song, tone " << c.keep;
        EXPECT_LT (db (middleRms (out, 1) / (0.5 / std::sqrt (2.0))), -75.0) << c.rate << " Hz song, tone " << c.fold;
    }
}

TEST (AnalysisRateResampler, BlocksDoNotChangeTheResultAndTimingIsKept)
{
    const double rate = 192000.0;
    const int frames = 48000;
    std::vector<float> click ((size_t) frames, 0.0f), silence ((size_t) frames, 0.0f);
    // A short smooth burst centred on 0.1 s: it must come out centred on 0.1 s at 48 kHz.
    for (int i = -200; i <= 200; ++i)
        click[(size_t) (19200 + i)] = (float) (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * i / 200.0)));

    // The whole song in one push is the reference; the block sizes below must match it bit for
    // bit, not just closely.
    const auto whole = resample (click, silence, rate, frames);
    for (int block : { 1, 64, 1000, 8192 })
    {
        const auto pieces = resample (click, silence, rate, block);
        ASSERT_EQ (pieces.getNumSamples(), whole.getNumSamples());
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (pieces.getSample (0, i), whole.getSample (0, i)) << "block " << block << " at " << i;
    }

    int peak = 0;
    for (int i = 0; i < whole.getNumSamples(); ++i)
        if (whole.getSample (0, i) > whole.getSample (0, peak))
            peak = i;
    // Input frame 19200 at 192 kHz is 0.1 s, and 19200 / 4 = 4800 at 48 kHz, so any delay left in
    // the output would move the peak.
    EXPECT_EQ (peak, 4800);
    EXPECT_NEAR (whole.getSample (0, peak), 1.0f, 0.01f);
}

TEST (AnalysisRateResampler, SongsAtOrBelowTheAnalysisRatePassUnchanged)
{
    for (double rate : { 22050.0, 44100.0, 48000.0 })
    {
        const auto left = tone (3000.0, rate, 10001), right = tone (7000.0, rate, 10001);
        const auto out = resample (left, right, rate, 333);
        EXPECT_EQ (AnalysisRateResampler::rateFor (rate), rate);
        ASSERT_EQ (out.getNumSamples(), 10001);
        for (int i = 0; i < 10001; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), left[(size_t) i]);
            ASSERT_EQ (out.getSample (1, i), right[(size_t) i]);
        }
    }
    EXPECT_EQ (AnalysisRateResampler::rateFor (96000.0), 48000.0);
}
