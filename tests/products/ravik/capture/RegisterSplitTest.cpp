/*
 * Checks the split of a song into four stems: bass, mid and high registers, and drums. Some tests
 * take the parts alone, namely the weights and gains per bin and the 17-point running median.
 * Others run whole splits through the RavikRegisterSplit fixture, which loads a song into the
 * engine, splits it and returns copies of the stems. The last two compare RegisterSpectra, which
 * transforms in slices, with a reference made in one pass. Stems are looked up by register
 * constant, so their order matters.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "RegisterSplit.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;

constexpr double rate = 48000.0;

juce::AudioBuffer<float> tone (double hz, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

// Single-sample clicks on both channels, the first at 0.25 s. With 0.5 s spacing and 3 s of audio
// they fall on samples 12000, 36000 and so on up to 132000, six in all. The spacing must come to
// at least one sample, or the loop would not advance.
juce::AudioBuffer<float> clicks (double spacingSeconds, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    b.clear();
    for (int i = (int) (0.25 * rate); i < samples; i += (int) (spacingSeconds * rate))
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.9f);
    return b;
}

class RavikRegisterSplit : public ::testing::Test
{
protected:
    /** Loads the song into the engine and splits it; returns the stems appended. */
    std::vector<rc::CaptureStem> split (const juce::AudioBuffer<float>& audio, double songRate = rate)
    {
        {
            // Clearing the stems means the returned list holds this song's stems alone, whatever
            // an earlier call in the same test left behind.
            const juce::ScopedLock sl (engine.lock);
            engine.song.makeCopyOf (audio);
            engine.songRate = songRate;
            engine.stems.clear();
        }
        engine.splitRegisters();
        const juce::ScopedLock sl (engine.lock);
        return engine.stems;
    }

    ModelManager manager;
    CaptureEngine engine { manager };
};

// The three register weights must add up to 1 at each frequency. For each pair of harmonic (h) and
// percussive (p) estimates the four gains must total at most 1, so the stems together take no more
// of a bin than the song has. The pair 0 and 0 stands for a silent bin, where a plain ratio would
// divide by zero. The limit has no tolerance, so even a rounding error above 1 fails.
TEST_F (RavikRegisterSplit, WeightsShareEveryBinAndGainsNeverAmplify)
{
    for (double hz : { 0.0, 5.0, 60.0, 150.0, 220.0, 400.0, 593.0, 1000.0, 1600.0, 3000.0, 12000.0, 24000.0 })
    {
        const auto w = rc::registerWeightsAt (hz);
        EXPECT_NEAR (w.low + w.mid + w.high, 1.0, 1e-6) << hz;
        EXPECT_GE (w.mid, 0.0);

        for (double h : { 0.0, 1e-6, 0.3, 5.0, 4000.0 })
            for (double p : { 0.0, 1e-6, 0.3, 5.0, 4000.0 })
            {
                double total = 0.0;
                for (int kind = 0; kind < 4; ++kind)
                {
                    const double g = rc::registerGain (kind, h, p, w);
                    EXPECT_GE (g, 0.0);
                    total += g;
                }
                EXPECT_LE (total, 1.0) << hz << " " << h << " " << p;
            }
    }

    EXPECT_GT (rc::registerWeightsAt (100.0).low, 0.99);
    EXPECT_GT (rc::registerWeightsAt (5000.0).high, 0.99);
    EXPECT_GT (rc::registerWeightsAt (600.0).mid, 0.99);
}

// Result k is the median of padded[k] to padded[k + 16], which is why the input holds 16 values
// more than there are results. The reference partitions each window afresh and takes index 8, the
// ninth smallest of 17.
TEST (RavikRegisterMedian, MatchesTheNinthSmallestOfEveryWindow)
{
    juce::Random random (17);
    for (int count : { 1, 2, 16, 17, 300 })
    {
        std::vector<float> padded ((size_t) count + 16);
        // Few distinct values, so equal values enter and leave the window often.
        for (auto& v : padded)
            v = (float) random.nextInt (6) * 0.5f;

        // With a stride of 3 the results go to slots 0, 3, 6 and so on. Input values run from 0 to
        // 2.5, so a slot that still holds -1 was not written.
        std::vector<float> out ((size_t) count * 3, -1.0f);
        rc::median17 (padded.data(), count, out.data(), 3);

        for (int k = 0; k < count; ++k)
        {
            std::vector<float> window (padded.begin() + k, padded.begin() + k + 17);
            std::nth_element (window.begin(), window.begin() + 8, window.end());
            ASSERT_EQ (out[(size_t) k * 3], window[8]) << count << " " << k;
            ASSERT_EQ (out[(size_t) k * 3 + 1], -1.0f);
        }
    }
}

TEST_F (RavikRegisterSplit, EachSoundLandsInItsStem)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        int stem;
    };

    const int n = (int) (3.0 * rate);
    const Case cases[] = {
        { "100 Hz tone", tone (100.0, n), rc::bassRegister },
        { "600 Hz tone", tone (600.0, n), rc::midRegister },
        { "5000 Hz tone", tone (5000.0, n), rc::highRegister },
        { "clicks 0.5 s apart", clicks (0.5, n), rc::drumsRegister },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stems = split (c.audio);
        ASSERT_EQ (stems.size(), 4u);

        double total = 0.0;
        for (const auto& s : stems)
            total += capturetest::energy (s.audio);

        // The share is of the four stems' summed energy, not of the input's, so it tells where the
        // sound went and not how much of it was kept.
        const double share = capturetest::energy (stems[(size_t) c.stem].audio) / total;
        EXPECT_GE (share, 0.9);
        RecordProperty (c.what, juce::String (share, 4).toStdString());
    }
}

TEST_F (RavikRegisterSplit, NeedsTwoTransformsOfAudioAndKeepsTheSongsShape)
{
    EXPECT_TRUE (split (tone (440.0, 8191)).empty());
    EXPECT_EQ (engine.progress.load(), 0.0f);

    // A mono song of 8192 samples at 44.1 kHz: four stems, each as long as the song, at its rate.
    juce::AudioBuffer<float> mono (1, 8192);
    // tone returns two channels, so one is copied to get a mono song. Its pitch is computed for 48
    // kHz, which does not matter here, as only the number, names, sizes, rates and flags of the
    // stems are checked.
    mono.copyFrom (0, 0, tone (440.0, 8192), 0, 0, 8192);
    const auto stems = split (mono, 44100.0);
    ASSERT_EQ (stems.size(), 4u);

    const char* names[] = { "Bass register", "Mid register", "High register", "Drums" };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (stems[k].name, names[k]);
        EXPECT_EQ (stems[k].audio.getNumChannels(), 2);
        EXPECT_EQ (stems[k].audio.getNumSamples(), 8192);
        EXPECT_EQ (stems[k].sampleRate, 44100.0);
        EXPECT_FALSE (stems[k].neural);
    }

    // The last stored progress is the one after the third stem; no status text was set.
    EXPECT_FLOAT_EQ (engine.progress.load(), 0.92f);
    const juce::ScopedLock sl (engine.lock);
    EXPECT_TRUE (engine.status.isEmpty());
}

// Correlates each stem with the lane it should contain, sample against sample and without
// searching for a delay, so a stem shifted in time would score lower. Correlation ignores overall
// level, so a stem that is merely quieter than its source loses nothing.
TEST_F (RavikRegisterSplit, StemsOfSynthesisedMaterialFollowTheirSources)
{
    const auto song = capturetest::makeKnownSong (6.0);
    // The gains are in lane order, which fits because makeKnownSong ran with its full mask.
    const auto rendered = capturetest::renderLanes (*song, 6.0, capturetest::knownLaneGains());
    const auto stems = split (rendered.mix);
    ASSERT_EQ (stems.size(), 4u);

    struct Pair
    {
        int lane, stem;
        double atLeast;
    };

    const Pair pairs[] = {
        { capturetest::bassLane, rc::bassRegister, 0.8 },
        { capturetest::leadLane, rc::highRegister, 0.8 },
        { capturetest::keysLane, rc::midRegister, 0.0 },   // reported only
        { capturetest::drumsLane, rc::drumsRegister, 0.0 }, // reported only
    };

    for (const auto& p : pairs)
    {
        const double r = capturetest::correlation (stems[(size_t) p.stem].audio, rendered.lanes[(size_t) p.lane]);
        const auto name = stems[(size_t) p.stem].name.toStdString();
        RecordProperty (name, juce::String (r, 3).toStdString());
        std::printf ("%s vs its source: correlation %.3f\n", name.c_str(), r);
        EXPECT_GE (r, p.atLeast) << name;
    }
}

} // namespace

namespace
{

/** The harmonic estimate of bin b computed from one transform of the whole song. */
std::vector<float> harmonicOfBin (const juce::AudioBuffer<float>& song, int bin)
{
    // Magnitudes are added per channel, so parts in opposite phase do not cancel. Frame f sits at
    // slot 8 + f, which puts it in the middle of its window of 17.
    const rc::Stft stft (rc::RegisterSpectra::fftOrder, rc::RegisterSpectra::hop);
    const auto spectra = stft.forwardPair (song.getReadPointer (0), song.getReadPointer (1), song.getNumSamples());
    const int frames = (int) spectra.first.size();
    std::vector<float> line ((size_t) frames + 16), out ((size_t) frames);
    for (int f = 0; f < frames; ++f)
        line[(size_t) (8 + f)] = std::abs (spectra.first[(size_t) f][(size_t) bin]) + std::abs (spectra.second[(size_t) f][(size_t) bin]);
    // The eight spare slots at each end repeat the first and the last frame. With 3 frames, slots
    // 8 to 10 hold them, 0 to 7 copy slot 8 and 11 to 18 copy slot 10. The song must give at least
    // one frame.
    std::fill (line.begin(), line.begin() + 8, line[8]);
    std::fill (line.begin() + 8 + frames, line.end(), line[(size_t) (7 + frames)]);
    rc::median17 (line.data(), frames, out.data(), 1);
    return out;
}

} // namespace

// The split's transform runs in slices so a cancel is seen promptly: the estimates are those of
// one pass over the song, at every slice boundary and at the song's ragged end, and a cancel
// gives no spectra.
TEST (RavikRegisterSpectra, SlicedTransformMatchesOnePassAndStopsOnCancel)
{
    // The fixed seed gives the same song on every run, and the phase offset c makes the channels
    // differ. The 1234 samples beyond a multiple of 2048 form the ragged end.
    juce::Random random (7);
    juce::AudioBuffer<float> song (2, 2048 * 700 + 1234);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < song.getNumSamples(); ++i)
            song.setSample (c, i, (float) (0.4 * std::sin (0.031 * i + c) + 0.1 * (random.nextFloat() - 0.5f)));

    std::atomic<float> progress { 0.0f };
    const auto spectra = rc::RegisterSpectra::analyse (song, rate, progress);
    ASSERT_NE (spectra, nullptr);
    ASSERT_EQ (spectra->numFrames(), rc::Stft (rc::RegisterSpectra::fftOrder, rc::RegisterSpectra::hop).numFrames (song.getNumSamples()));

    for (int bin : { 0, 41, 1000, 2048 })
    {
        // The tolerance grows with the value: 1e-4 near zero and about 0.01 for an estimate of
        // 100.
        const auto expected = harmonicOfBin (song, bin);
        for (int f = 0; f < spectra->numFrames(); ++f)
            ASSERT_NEAR (spectra->harmonic (f, bin), expected[(size_t) f], 1.0e-4f * (1.0f + expected[(size_t) f])) << "bin " << bin << " frame " << f;
    }

    const std::atomic<bool> cancel { true };
    EXPECT_EQ (rc::RegisterSpectra::analyse (song, rate, progress, &cancel), nullptr);
}

// The spectra are not kept: every stem transforms the song again in slices. Each stem must be
// the very one a single pass with stored spectra gives, sample for sample, across slice
// boundaries and the song's ragged end.
TEST (RavikRegisterSpectra, StemsFromARepeatedTransformEqualOnesFromStoredSpectra)
{
    // The song mixes a steady sine, noise and a 40-sample step every 9000 samples, so it has both
    // sustained and sudden parts. The sine of channel 1 runs at twice the frequency of channel 0,
    // so swapped channels would show.
    juce::Random random (11);
    juce::AudioBuffer<float> song (2, 2048 * 600 + 777);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < song.getNumSamples(); ++i)
            song.setSample (c, i, (float) (0.3 * std::sin (0.011 * i * (1 + c)) + 0.2 * (random.nextFloat() - 0.5f)
                                           + (i % 9000 < 40 ? 0.5 : 0.0)));

    std::atomic<float> progress { 0.0f };
    const auto spectra = rc::RegisterSpectra::analyse (song, rate, progress);
    ASSERT_NE (spectra, nullptr);

    const rc::Stft stft (rc::RegisterSpectra::fftOrder, rc::RegisterSpectra::hop);
    const auto stored = stft.forwardPair (song.getReadPointer (0), song.getReadPointer (1), song.getNumSamples());
    ASSERT_EQ ((int) stored.first.size(), spectra->numFrames());

    for (int kind = rc::bassRegister; kind <= rc::drumsRegister; ++kind)
    {
        juce::AudioBuffer<float> expected (2, song.getNumSamples());
        stft.inversePair (spectra->numFrames(),
                          [&] (int f, std::complex<float>* l, std::complex<float>* r)
                          {
                              for (int b = 0; b < spectra->numBins(); ++b)
                              {
                                  // Both channels share one gain, since the estimates are held per
                                  // frame and bin, not per channel. It is computed in double and
                                  // converted to float once. The comparison below is exact, so
                                  // changing the precision or the order of operations on one side
                                  // alone can make it fail.
                                  const auto weights = rc::registerWeightsAt (rate * (double) b / (double) rc::RegisterSpectra::fftSize);
                                  const auto gain = (float) rc::registerGain (kind, spectra->harmonic (f, b), spectra->percussive (f, b), weights);
                                  l[b] = stored.first[(size_t) f][(size_t) b] * gain;
                                  r[b] = stored.second[(size_t) f][(size_t) b] * gain;
                              }
                          },
                          expected.getWritePointer (0), expected.getWritePointer (1), song.getNumSamples());

        const auto stem = spectra->makeStem (kind);
        ASSERT_EQ (stem.getNumSamples(), song.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < song.getNumSamples(); ++i)
                ASSERT_EQ (stem.getSample (c, i), expected.getSample (c, i)) << "kind " << kind << " channel " << c << " sample " << i;
    }
}
