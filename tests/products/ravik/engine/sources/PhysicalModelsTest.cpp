#include "HammerStrings.h"
#include "PluckString.h"
#include "SamplerPlayer.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using ravik::HammerStrings;
using ravik::PluckString;
using ravik::SamplerPlayer;

constexpr double fs = 48000.0;

template <typename Model>
std::vector<float> renderModel (Model& model, int numSamples)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    for (int start = 0; start < numSamples; start += 32)
        model.render (out.data() + start, std::min (32, numSamples - start));
    return out;
}

/** Where a string's pitch is read: after the excitation, and short for high notes, whose loss
    filter takes most of their energy within a few hundred periods. */
std::vector<float> analysisWindow (const std::vector<float>& x, double hz);

std::vector<float> tailOf (const std::vector<float>& x, double fromSeconds, double seconds)
{
    seconds = std::min (seconds, (double) x.size() / fs - fromSeconds);
    const auto from = (size_t) (fromSeconds * fs);
    return { x.begin() + (long) from, x.begin() + (long) std::min (x.size(), from + (size_t) (seconds * fs)) };
}

std::vector<float> analysisWindow (const std::vector<float>& x, double hz)
{
    return tailOf (x, 0.01, std::clamp (80.0 / hz, 0.03, 0.45));
}

TEST (PluckString, StartSetsDecayPickAndLoopFromTheNote)
{
    PluckString s;
    s.prepare (fs);
    EXPECT_EQ (s.line.size(), 1928u);
    EXPECT_EQ (s.excitation.size(), 1928u);

    s.start (110.0f, 0.8f, 0.25f, 0.6f, 0.4f, 0.0f);
    // T60 = 3.74 s at damping 0.4: the loop loses 60 dB in that time.
    EXPECT_NEAR (s.loopGain, 0.98335f, 1e-5f);
    EXPECT_NEAR (s.lossCoef, 0.436f, 1e-6f);
    EXPECT_EQ (s.burstLeft, s.delay);
    EXPECT_NEAR (s.burstAmp, 0.56f, 1e-6f);
    EXPECT_NEAR (s.hardCoef, 0.558f, 1e-6f);
    // The loop is one period long: 436.36 samples less the loss filter's phase delay.
    EXPECT_EQ (s.delay, 435);

    struct PickCase { float position; int expectedTap; };
    for (const PickCase c : { PickCase { 0.0f, (int) (0.04f * 435) }, PickCase { 1.0f, (int) (0.5f * 435) } })
    {
        s.start (110.0f, 0.8f, c.position, 0.6f, 0.4f, 0.0f);
        EXPECT_EQ (s.pickTap, c.expectedTap) << c.position;
    }

    // Out-of-range notes play at the limits.
    s.start (10.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (s.freq, 25.0f);
    s.start (9000.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (s.freq, 2500.0f);
}

TEST (PluckString, FundamentalWithinOneCentAcrossItsRange)
{
    // Heavy damping makes high notes a click of a few periods with no pitch to speak of; those
    // settings are checked up to the highest note that still rings for tens of periods.
    struct Case { float damping, mute, position; int highestNote; };
    const Case settings[] = { { 0.4f, 0.0f, 0.25f, 99 }, { 0.0f, 0.0f, 0.1f, 99 }, { 0.35f, 0.6f, 0.2f, 88 },
                              { 1.0f, 0.0f, 0.5f, 76 } };

    for (const auto& c : settings)
        for (int note : { 24, 40, 52, 64, 76, 88, 99 })
        {
            if (note > c.highestNote)
                continue;

            PluckString s;
            s.prepare (fs);
            s.rng.setSeed (note);
            const double hz = voicetest::noteHz (note);
            s.start ((float) hz, 0.9f, c.position, 0.6f, c.damping, c.mute);

            const auto out = renderModel (s, (int) (0.5 * fs));
            const auto tail = analysisWindow (out, hz);
            // The loss filter makes the overtones slightly inharmonic, so the fundamental is
            // read from its own spectral peak.
            const double cents = voicetest::centsBetween (voicetest::peakFrequencyNear (tail, fs, hz, 20.0), hz);
            EXPECT_LT (std::abs (cents), 1.0) << "note " << note << " damping " << c.damping << " mute " << c.mute;
        }
}

TEST (PluckString, DecaysAtItsT60AndStopsByItself)
{
    PluckString s;
    s.prepare (fs);
    s.rng.setSeed (3);
    s.start (440.0f, 1.0f, 0.3f, 0.7f, 1.0f, 1.0f);   // full damping and mute: T60 = 0.021 s

    const auto out = renderModel (s, (int) (0.5 * fs));
    EXPECT_GT (voicetest::peakOf (out), 0.05f);
    EXPECT_FALSE (s.active);

    // Damping 0 and no mute rings for seconds.
    s.reset();
    s.start (440.0f, 1.0f, 0.3f, 0.7f, 0.0f, 0.0f);
    renderModel (s, (int) (0.5 * fs));
    EXPECT_TRUE (s.active);
}

TEST (PluckString, ReleaseShortensTheLoopByTheMute)
{
    struct Case { float mute; float expected; };
    for (const Case c : { Case { 0.0f, 0.999f }, Case { 1.0f, 0.994f }, Case { 0.5f, 0.9965f } })
    {
        PluckString s;
        s.prepare (fs);
        s.start (2500.0f, 1.0f, 0.3f, 0.5f, 0.0f, 0.0f);   // loop gain 0.9995 before the release
        s.release (c.mute);
        EXPECT_NEAR (s.loopGain, c.expected, 1e-6f) << c.mute;
    }

    PluckString low;
    low.prepare (fs);
    low.start (110.0f, 1.0f, 0.3f, 0.5f, 1.0f, 1.0f);
    const float before = low.loopGain;
    low.release (0.0f);
    EXPECT_EQ (low.loopGain, before);   // never raised
}

TEST (HammerStrings, StartFollowsTheNoteHardnessAndPedal)
{
    HammerStrings h;
    h.prepare (fs);
    EXPECT_EQ (h.strings[0].line.size(), 1854u);

    h.start ((float) voicetest::noteHz (60), 0.8f, 60, 0.55f, 0.3f, 0.35f, false);
    EXPECT_EQ (h.hammerLen, 60);
    EXPECT_EQ (h.hammerLeft, 60);
    EXPECT_EQ (h.numStrings, 3);
    EXPECT_NEAR (h.hammerAmp, 0.68f, 1e-6f);
    EXPECT_NEAR (h.strings[1].lossCoef, 0.4434f, 1e-4f);
    // T60 = 10.92 s at the centre string's frequency.
    EXPECT_NEAR (h.strings[1].loopGain, std::pow (10.0, -3.0 / (10.9195 * voicetest::noteHz (60))), 1e-6);

    h.start ((float) voicetest::noteHz (60), 0.8f, 60, 0.55f, 0.3f, 0.35f, true);
    EXPECT_EQ (h.hammerLen, (int) ((0.0032f - 0.0026f * (0.55f * 0.55f + 0.2f)) * 48000.0f));   // una corda: softer, longer
    EXPECT_NEAR (h.hammerAmp, 0.4f, 1e-6f);

    struct Case { int note; int strings; };
    for (const Case c : { Case { 21, 1 }, Case { 31, 1 }, Case { 32, 2 }, Case { 47, 2 }, Case { 48, 3 }, Case { 108, 3 } })
    {
        h.start ((float) voicetest::noteHz (c.note), 0.8f, c.note, 0.5f, 0.3f, 0.3f, false);
        EXPECT_EQ (h.numStrings, c.strings) << c.note;
    }
}

TEST (HammerStrings, FundamentalWithinOneCentAcrossTheKeyboard)
{
    // From the lowest key, whose strike is silent for a whole loop before it comes round, to
    // near the top, where the loss filter leaves a note only some tens of milliseconds.
    struct Case { float inharmonicity; };
    for (const Case c : { Case { 0.0f }, Case { 0.35f }, Case { 1.0f } })
        for (int note : { 21, 23, 36, 45, 57, 69, 81, 93, 103 })
        {
            HammerStrings h;
            h.prepare (fs);
            const double hz = voicetest::noteHz (note);
            h.start ((float) hz, 0.8f, note, 0.55f, 0.0f, c.inharmonicity, false);

            const auto out = renderModel (h, (int) (0.5 * fs));
            const auto tail = analysisWindow (out, hz);
            // The stiff string's overtones are sharp; the fundamental itself is read from its
            // own spectral peak.
            const double measured = voicetest::peakFrequencyNear (tail, fs, hz, 20.0);
            EXPECT_LT (std::abs (voicetest::centsBetween (measured, hz)), 1.0) << "note " << note << " inharmonicity " << c.inharmonicity;
        }
}

TEST (HammerStrings, DetunedStringsCentreOnTheNoteAndDampersShortenIt)
{
    HammerStrings h;
    h.prepare (fs);
    const double hz = voicetest::noteHz (64);
    h.start ((float) hz, 0.8f, 64, 0.55f, 1.0f, 0.0f, false);

    const auto ringing = renderModel (h, (int) (0.5 * fs));
    const auto tail = tailOf (ringing, 0.05, 0.45);
    EXPECT_LT (std::abs (voicetest::centsBetween (voicetest::estimateFrequency (tail, fs, hz), hz)), 1.0);

    const float before = voicetest::peakOf (tailOf (ringing, 0.4, 0.1));
    h.damp();
    EXPECT_TRUE (h.damped);
    const auto damped = renderModel (h, (int) (0.5 * fs));
    EXPECT_LT (voicetest::peakOf (tailOf (damped, 0.4, 0.1)), before * 0.1f);

    renderModel (h, (int) (2.0 * fs));
    EXPECT_FALSE (h.active);   // the energy test ends it
}

// ---------------------------------------------------------------------------------------------
// Sampler

/** A zone whose audio lives inside a larger block of NaNs: any read outside the zone's buffer
    shows up as a NaN in the output. */
struct GuardedZoneSet
{
    std::vector<float> storage;
    std::shared_ptr<ravik::SampleSet> set = std::make_shared<ravik::SampleSet>();

    void addZone (int length, double sampleRate, int rootNote, int channels = 1, float gain = 1.0f)
    {
        constexpr int guard = 64;
        storage.assign ((size_t) (channels * (length + 2 * guard)), std::numeric_limits<float>::quiet_NaN());
        float* channelData[2] {};
        for (int c = 0; c < channels; ++c)
        {
            channelData[c] = storage.data() + c * (length + 2 * guard) + guard;
            for (int i = 0; i < length; ++i)
                channelData[c][i] = (float) (c + 1) * std::sin (0.01f * (float) i);
        }

        ravik::SampleZone zone;
        zone.audio.setDataToReferTo (channelData, channels, length);
        zone.sampleRate = sampleRate;
        zone.rootNote = rootNote;
        zone.gain = gain;
        set->zones.push_back (std::move (zone));
    }
};

TEST (SamplerPlayer, PicksTheNearestZoneAndTransposesIt)
{
    auto set = std::make_shared<ravik::SampleSet>();
    for (int root : { 60, 72 })
    {
        ravik::SampleZone z;
        z.audio.setSize (1, 1000);
        z.audio.clear();
        z.rootNote = root;
        z.gain = root == 60 ? 0.5f : 0.25f;
        set->zones.push_back (std::move (z));
    }

    struct Case { int note; int expectedZone; double step; };
    const Case cases[] = { { 66, 0, std::exp2 (0.5) },    // equally near: the first zone
                           { 67, 1, std::exp2 (-5.0 / 12.0) },
                           { 30, 0, std::exp2 (-2.5) },
                           { 72, 1, 1.0 } };

    for (const auto& c : cases)
    {
        SamplerPlayer p;
        p.prepare (fs);
        p.start (set, c.note);
        ASSERT_EQ (p.zone, &set->zones[(size_t) c.expectedZone]) << c.note;
        EXPECT_NEAR (p.step, c.step, 1e-12) << c.note;
        EXPECT_EQ (p.gain, set->zones[(size_t) c.expectedZone].gain);
        EXPECT_TRUE (p.isPlaying());
    }

    // Sample recorded at 44.1 kHz, triggered on its root key with the engine running at 48 kHz.
    set->zones[0].sampleRate = 44100.0;
    SamplerPlayer p;
    p.prepare (fs);
    p.start (set, 60);
    EXPECT_NEAR (p.step, 0.91875, 1e-12);
}

TEST (SamplerPlayer, AtItsRootPlaysTheSamplesAndInterpolatesBetweenThem)
{
    auto set = std::make_shared<ravik::SampleSet>();
    ravik::SampleZone z;
    z.audio.setSize (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        z.audio.setSample (0, i, (float) i);          // a ramp: Catmull-Rom reproduces it exactly
        z.audio.setSample (1, i, (float) (i * i));
    }
    z.gain = 2.0f;
    set->zones.push_back (std::move (z));

    SamplerPlayer p;
    p.prepare (fs);
    p.start (set, 60);
    std::vector<float> l (100, 0.0f), r (100, 0.0f);
    p.render (l.data(), r.data(), 100);

    for (int i = 0; i < 60; ++i)
    {
        EXPECT_FLOAT_EQ (l[(size_t) i], 2.0f * (float) i);
        EXPECT_FLOAT_EQ (r[(size_t) i], 2.0f * (float) (i * i));
    }
    for (int i = 60; i < 100; ++i)
        EXPECT_EQ (l[(size_t) i], 0.0f);   // the zone plays once and stops 4 samples before its end
    EXPECT_FALSE (p.isPlaying());

    // An octave down reads half-way points.
    p.start (set, 48);
    std::fill (l.begin(), l.end(), 0.0f);
    p.render (l.data(), r.data(), 20);
    EXPECT_FLOAT_EQ (l[3], 2.0f * 1.5f);
}

TEST (SamplerPlayer, NeverReadsOutsideItsZone)
{
    struct Case { int length; double rate; int note; int root; };
    const Case cases[] = {
        { 8, 48000.0, 60, 60 },          // the shortest playable zone
        { 9, 48000.0, 127, 0 },          // a step of hundreds of samples
        { 2000, 1.0e9, 60, 60 },          // absurd zone rate: huge step
        { 2000, 1.0, 0, 127 },            // tiny step
        { 2000, 44100.0, 61, 60 },
        { 5000, 96000.0, 100, 10 },
        { 2000, 0.0, 60, 60 },            // unusable rates leave the voice silent
        { 2000, -44100.0, 60, 60 },
        { 2000, std::numeric_limits<double>::quiet_NaN(), 60, 60 },
        { 2000, std::numeric_limits<double>::infinity(), 60, 60 },
        { 7, 48000.0, 60, 60 },           // too short to play
    };

    for (const auto& c : cases)
        for (int channels : { 1, 2 })
        {
            GuardedZoneSet g;
            g.addZone (c.length, c.rate, c.root, channels);

            SamplerPlayer p;
            p.prepare (fs);
            p.start (g.set, c.note);

            std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
            for (int start = 0; start < 4096; start += 32)
                p.render (l.data() + start, r.data() + start, 32);

            EXPECT_TRUE (voicetest::allFinite (l) && voicetest::allFinite (r))
                << "length " << c.length << " rate " << c.rate << " note " << c.note << " channels " << channels;
        }
}

TEST (SamplerPlayer, WithoutASetOrZonesItIsSilent)
{
    SamplerPlayer p;
    p.prepare (fs);
    p.start (nullptr, 60);
    EXPECT_FALSE (p.isPlaying());

    p.start (std::make_shared<ravik::SampleSet>(), 60);
    EXPECT_FALSE (p.isPlaying());

    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    p.render (l.data(), r.data(), 64);
    EXPECT_EQ (voicetest::peakOf (l) + voicetest::peakOf (r), 0.0f);
}

} // namespace
