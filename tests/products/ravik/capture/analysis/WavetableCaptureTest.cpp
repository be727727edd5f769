/*
 * Checks the sizing rules of wavetable capture as plain numbers, then runs captures on synthetic
 * signals whose answer is known in advance. Tones from the shared helpers go through
 * captureWavetableFrames or captureWavetable, and the frames are judged by their count, mean and
 * spectrum. The last test feeds input that must give a null table.
 */
#include "WavetableCapture.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace ravik::capture;
using namespace analysistest;

constexpr double rate = 48000.0;

/** Magnitude of harmonic h of one 2048-point cycle, by a direct DFT. */
double harmonicMagnitude (const float* frame, int h)
{
    // The sum is not normalised: a full-scale sine on harmonic h gives 2048 / 2 = 1024. The tests
    // therefore compare ratios between harmonics.
    double re = 0.0, im = 0.0;
    for (int k = 0; k < ravik::Wavetable::frameLength; ++k)
    {
        re += frame[k] * std::cos (twoPi * h * k / ravik::Wavetable::frameLength);
        im -= frame[k] * std::sin (twoPi * h * k / ravik::Wavetable::frameLength);
    }
    return std::hypot (re, im);
}

TEST (RavikWavetableCapture, LayoutAndFrameCounts)
{
    const auto full = wavetableCaptureLayout (4800, rate);
    EXPECT_EQ (full.minLag, 24);
    EXPECT_EQ (full.maxLag, 1600);
    EXPECT_EQ (full.window, 4800);
    EXPECT_EQ (full.step, 256);

    // The longest lag is a third of the note in both cases: 3000 / 3 = 1000, and 4800 / 3 = 1600
    // above.
    const auto shortNote = wavetableCaptureLayout (3000, rate);
    EXPECT_EQ (shortNote.maxLag, 1000);
    EXPECT_EQ (shortNote.window, 3000);

    // 96000 / 64 = 1500, while 4800 / 64 would be 75 and 256 is expected above.
    EXPECT_EQ (wavetableCaptureLayout (96000, rate).step, 1500);
    EXPECT_EQ (wavetableCaptureFrameCount (48000, 218.18f), 64); // 109 possible, capped
    EXPECT_EQ (wavetableCaptureFrameCount (2400, 218.18f), 4);
    EXPECT_EQ (wavetableCaptureFrameCount (500, 218.18f), 1);
}

TEST (RavikWavetableCapture, HarmonicToneGivesOnePeriodFrames)
{
    std::vector<float> x ((size_t) rate, 0.0f);
    addHarmonicTone (x, rate, 220.0, 0, (int) x.size(), 0.2f, 16);

    // Anything a frame read past N - P - 2 would touch is poisoned.
    const int n = (int) x.size();
    // At 220 Hz the period P is 48000 / 220 = 218.18, so N - P - 2 = 47779.82 and the first
    // poisoned sample is 47780.
    for (int i = n - 220; i < n; ++i)
        x[(size_t) i] = std::numeric_limits<float>::quiet_NaN();

    const auto buffer = stereo (x);
    const auto frames = captureWavetableFrames (buffer, rate);
    ASSERT_EQ (frames.size(), 64u);

    for (const auto& frame : frames)
    {
        double sum = 0.0;
        for (const float v : frame)
        {
            ASSERT_TRUE (std::isfinite (v));
            sum += v;
        }
        EXPECT_NEAR (sum / frame.size(), 0.0, 1e-6);
    }

    // One period per frame: the energy sits on harmonic 1 of the frame, in the source's ratios.
    const double first = harmonicMagnitude (frames[0].data(), 1);
    // Level falls as 1/h: -6.02 dB at harmonic 2, -24.08 dB at 16. A frame holding two periods
    // would leave harmonic 1 nearly empty and fail here.
    for (int h = 2; h <= 16; ++h)
    {
        const double db = 20.0 * std::log10 (harmonicMagnitude (frames[0].data(), h) / first);
        EXPECT_NEAR (db, -20.0 * std::log10 ((double) h), 0.5) << "harmonic " << h;
    }

    const auto table = captureWavetable (buffer, rate, "TONE");
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->name, "TONE");
    EXPECT_EQ (table->numFrames, 64);
    const double builtFirst = harmonicMagnitude (table->levelData (0, 0), 1);
    EXPECT_NEAR (20.0 * std::log10 (harmonicMagnitude (table->levelData (0, 0), 5) / builtFirst),
                 -20.0 * std::log10 (5.0), 0.5);
}

TEST (RavikWavetableCapture, ShortNoteFrameCount)
{
    std::vector<float> x (2400, 0.0f);
    addHarmonicTone (x, rate, 220.0, 0, (int) x.size(), 0.3f, 4);
    EXPECT_EQ (captureWavetableFrames (mono (x), rate).size(), 4u);
}

TEST (RavikWavetableCapture, NoStablePitch)
{
    // The tone has a clear pitch, and 1023 samples hold about nine of its periods, so it is
    // refused for its length.
    std::vector<float> noise ((size_t) rate, 0.0f), silence ((size_t) rate, 0.0f), tone (1023, 0.0f);
    addNoise (noise, 0, (int) noise.size(), 0.5f, 3);
    addHarmonicTone (tone, rate, 440.0, 0, (int) tone.size(), 0.3f);

    EXPECT_EQ (captureWavetable (stereo (noise), rate, "N"), nullptr);
    EXPECT_EQ (captureWavetable (stereo (silence), rate, "S"), nullptr);
    EXPECT_EQ (captureWavetable (stereo (tone), rate, "T"), nullptr);
    EXPECT_EQ (captureWavetable (juce::AudioBuffer<float>(), rate, "E"), nullptr);
}

} // namespace
