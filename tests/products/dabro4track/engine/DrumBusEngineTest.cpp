#include "DabroTestSignals.h"
#include "DrumBusEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using dabrotest::EngineParams;

constexpr double rate = 48000.0;

std::unique_ptr<dabro::DrumBusEngine> makeEngine (int blockSize, int channels)
{
    auto engine = std::make_unique<dabro::DrumBusEngine>();
    engine->prepare (rate, blockSize, channels);
    engine->crackle.rng.setSeed (11);
    engine->feel.random.setSeed (12);
    return engine;
}

// Runs the whole buffer through the engine in blocks, calling `afterBlock (start, length)`.
template <typename AfterBlock>
void run (dabro::DrumBusEngine& engine, juce::AudioBuffer<float>& audio, int blockSize, const EngineParams& params,
          AfterBlock&& afterBlock)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        engine.captureSidechain ({}, false);
        engine.process (view, params.table);
        afterBlock (start, length);
    }
}

void run (dabro::DrumBusEngine& engine, juce::AudioBuffer<float>& audio, int blockSize, const EngineParams& params)
{
    run (engine, audio, blockSize, params, [] (int, int) {});
}

// Magnitude of one frequency over a stretch of a channel (Goertzel).
double toneLevel (const juce::AudioBuffer<float>& audio, int channel, int start, int length, double hz)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    const double k = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double s0 = audio.getSample (channel, start + i) + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2.0 * std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / length;
}

// The kick/snare detector and the knock shaper on a rendered loop: every hit is seen within 5 ms,
// the snare reading tells snares from kicks, and the levels fall back between hits.
TEST (DrumBusEngineHits, DetectorAndKnockFollowEveryHitOfALoop)
{
    constexpr int blockSize = 64;
    constexpr int lead = 4800;     // the input gain fades in over the first 20 ms
    auto loop = dabrotest::renderDrumLoop (rate, 96.0, 10.0, lead);
    ASSERT_EQ (loop.onsets.size(), 16u);
    auto engine = makeEngine (blockSize, 2);
    EngineParams params;
    params.set (dabro::knockIndex, 70.0f);

    const int numBlocks = (loop.audio.getNumSamples() + blockSize - 1) / blockSize;
    std::vector<float> kick (static_cast<size_t> (numBlocks)), snare (kick.size()), boost (kick.size()), punch (kick.size());
    run (*engine, loop.audio, blockSize, params, [&] (int start, int) {
        const auto b = static_cast<size_t> (start / blockSize);
        kick[b] = engine->kickLevel.load();
        snare[b] = engine->snareLevel.load();
        boost[b] = engine->knockShaper.knockBoostDb.load();
        punch[b] = engine->knockShaper.punchMs.load();
    });

    const int window = static_cast<int> (0.005 * rate);
    const auto maxOver = [&] (const std::vector<float>& v, int from, int to) {
        float m = -1.0e9f;
        for (int s = from; s < to; s += blockSize)
            m = std::max (m, v[static_cast<size_t> (std::clamp (s / blockSize, 0, numBlocks - 1))]);
        return m;
    };

    for (const auto& onset : loop.onsets)
    {
        SCOPED_TRACE (testing::Message() << (onset.kick ? "kick" : "snare") << " at " << onset.sample);
        EXPECT_GT (maxOver (kick, onset.sample, onset.sample + window), 0.3f);
        EXPECT_GT (maxOver (boost, onset.sample, onset.sample + window), 1.0f);
        const float snareNear = maxOver (snare, onset.sample, onset.sample + window);
        if (onset.kick)
            EXPECT_LT (snareNear, 0.1f);
        else
            EXPECT_GT (snareNear, 0.15f);

        // The boost of this hit has ended 200 ms on, before the next hat.
        const float punchMs = punch[static_cast<size_t> ((onset.sample + static_cast<int> (0.2 * rate)) / blockSize)];
        if (onset.sample + static_cast<int> (0.2 * rate) < loop.audio.getNumSamples())
        {
            EXPECT_GT (punchMs, 10.0f);
            EXPECT_LT (punchMs, 150.0f);
        }

        // Late between this hit and the next the hats alone play: neither reading lifts.
        const int quietFrom = onset.sample + static_cast<int> (0.4 * rate);
        const int quietTo = onset.sample + static_cast<int> (0.62 * rate);
        if (quietTo < loop.audio.getNumSamples())
        {
            EXPECT_LT (maxOver (kick, quietFrom, quietTo), 0.08f);
            EXPECT_LT (maxOver (snare, quietFrom, quietTo), 0.08f);
        }
    }
}

// Over ten minutes the pump's beats start on exact multiples of 60 x rate / bpm samples: at
// 120 BPM every 24000 samples, at 93 BPM on the first sample at or past each k x 30967.74.
TEST (DrumBusEngineTempo, PumpBeatsStayOnTheTempoGridForTenMinutes)
{
    for (const double bpm : { 120.0, 93.0 })
    {
        SCOPED_TRACE (bpm);
        dabro::TempoPump pump;
        pump.prepare (rate);
        pump.depth = 0.6f;
        pump.setTempo (bpm);
        const double beat = 60.0 * rate / bpm;

        juce::AudioBuffer<float> block (1, 4800);
        std::vector<long> minima;
        long position = 0;
        float previous = 1.0f;
        for (long done = 0; done < static_cast<long> (600.0 * rate); done += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (0, i, 1.0f);
            pump.process (block);
            for (int i = 0; i < block.getNumSamples(); ++i, ++position)
            {
                const float g = block.getSample (0, i);
                if (g < previous - 0.1f || position == 0)
                    minima.push_back (position);
                previous = g;
            }
        }
        ASSERT_GE (minima.size(), static_cast<size_t> (600.0 / 60.0 * bpm));
        for (size_t k = 0; k < minima.size(); ++k)
        {
            const long expected = static_cast<long> (std::ceil (static_cast<double> (k) * beat - 1.0e-6));
            ASSERT_EQ (minima[k], expected) << "beat " << k;
        }
    }
}

TEST (DrumBusEngineTempo, SlowHostTempiCountAs120)
{
    dabro::DrumBusEngine engine;
    for (const double bpm : { 0.0, 1.0, -5.0, std::nan ("") })
    {
        engine.setTempo (90.0);
        engine.setTempo (bpm);
        EXPECT_EQ (engine.bpm, 120.0) << bpm;
    }
    engine.setTempo (1.5);
    EXPECT_EQ (engine.bpm, 1.5);
}

// The SPACE echo: 1/8 at 120 BPM lands exactly 12000 samples after the direct sound; a dotted
// quarter at 40 BPM (2.25 s) is held to 0.79 s.
TEST (DrumBusEngineSpace, EchoLandsOnTheNoteValue)
{
    constexpr int blockSize = 512;
    auto engine = makeEngine (blockSize, 2);
    EngineParams params;
    params.set (dabro::spaceIndex, 5.0f);
    params.set (dabro::hqIndex, 0.0f);
    engine->setTempo (120.0);

    juce::AudioBuffer<float> audio (2, 24000 + 8192);
    audio.clear();
    run (*engine, audio, blockSize, params);   // past the fade-in
    audio.clear();
    audio.setSample (0, 1000, 0.5f);
    audio.setSample (1, 1000, 0.5f);
    run (*engine, audio, blockSize, params);

    const auto loudestIn = [&] (int from, int to) {
        int at = from;
        for (int i = from; i < to; ++i)
            if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, at)))
                at = i;
        return at;
    };
    const int direct = loudestIn (0, 6000);
    const int echo = loudestIn (direct + 6000, direct + 18000);
    EXPECT_EQ (echo - direct, 12000);

    engine->setTempo (40.0);
    EXPECT_FLOAT_EQ (engine->tempoDelaySamples (1), 37920.0f);
    EXPECT_FLOAT_EQ (engine->tempoDelaySamples (-3), engine->tempoDelaySamples (0));
    EXPECT_FLOAT_EQ (engine->tempoDelaySamples (42), engine->tempoDelaySamples (8));
}

// Ducking from a full-scale sidechain burst: at the full depth within 5 ms, back up along the
// 140 ms release, and the tempo phase stands still meanwhile.
TEST (DrumBusEngineBounce, DuckFollowsTheSidechainAndHoldsThePhase)
{
    dabro::TempoPump pump;
    pump.prepare (rate);
    pump.depth = 0.6f;
    pump.setTempo (120.0);
    pump.phase = 0.3;

    const int burst = static_cast<int> (0.01 * rate);
    const int total = static_cast<int> (0.6 * rate);
    juce::AudioBuffer<float> main (1, total), sidechain (2, total);
    for (int i = 0; i < total; ++i)
    {
        main.setSample (0, i, 1.0f);
        sidechain.setSample (0, i, 0.0f);
        // The kick arrives on the second sidechain channel only.
        sidechain.setSample (1, i, i < burst ? (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f);
    }
    pump.duck (main, sidechain, 2, total);

    EXPECT_NEAR (main.getSample (0, static_cast<int> (0.005 * rate)), 0.4f, 1.0e-4f);
    const double vEnd = 1.0 - std::exp (-static_cast<double> (burst) / (0.002 * rate));
    for (const double after : { 0.1, 0.2, 0.4, 0.55 })
    {
        const int i = burst + static_cast<int> (after * rate);
        const double v = vEnd * std::exp (-(after * rate) / (0.14 * rate));
        const double expected = 1.0 - 0.6 * std::min (1.0, 4.0 * v);
        EXPECT_NEAR (main.getSample (0, i), expected, 2.0e-3) << after;
    }
    EXPECT_DOUBLE_EQ (pump.phase, 0.3);
}

// The engine ducks only from what the last capture brought: a stereo capture followed by a
// mono one must not read the stale second channel.
TEST (DrumBusEngineBounce, CaptureReadsOnlyTheChannelsItFilled)
{
    constexpr int blockSize = 256;
    auto engine = makeEngine (blockSize, 1);
    EngineParams params;
    params.set (dabro::bounceIndex, 100.0f);

    juce::AudioBuffer<float> loudRight (2, blockSize), silentMono (1, blockSize);
    loudRight.clear();
    silentMono.clear();
    for (int i = 0; i < blockSize; ++i)
        loudRight.setSample (1, i, 1.0f);
    silentMono.setSample (0, 0, 1.0e-6f);

    engine->captureSidechain (loudRight, true);
    EXPECT_TRUE (engine->sidechainActive);
    engine->captureSidechain (silentMono, true);
    EXPECT_FALSE (engine->sidechainActive);

    // A live mono capture after the stereo one: the ducking depth follows its quiet level.
    for (int i = 0; i < blockSize; ++i)
        silentMono.setSample (0, i, 0.01f);
    engine->captureSidechain (silentMono, true);
    ASSERT_TRUE (engine->sidechainActive);
    juce::AudioBuffer<float> main (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        main.setSample (0, i, 1.0f);
    engine->pump.depth = 0.6f;
    engine->pump.duck (main, engine->sidechainBuffer, engine->sidechainChannels, engine->sidechainSamples);
    EXPECT_GT (main.getSample (0, blockSize - 1), 0.97f);
}

// The 808 readout: a 55 Hz kick reads 55 Hz, silence reads 0.
TEST (DrumBusEngine808, ReadoutFollowsTheKickPitch)
{
    constexpr int blockSize = 512;
    auto engine = makeEngine (blockSize, 2);
    EngineParams params;
    juce::AudioBuffer<float> audio (2, static_cast<int> (rate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float v = 0.6f * std::sin (juce::MathConstants<float>::twoPi * 55.0f * static_cast<float> (i / rate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    run (*engine, audio, blockSize, params);
    EXPECT_NEAR (engine->subPitchHz.load(), 55.0f, 0.5f);
    EXPECT_GT (engine->subLevel.load(), 0.1f);

    audio.clear();
    run (*engine, audio, blockSize, params);
    EXPECT_EQ (engine->subPitchHz.load(), 0.0f);
}

// Weight with the tuning an octave up adds a sub an octave above a 55 Hz tone.
TEST (DrumBusEngine808, OctaveTuneAddsTheOctave)
{
    const auto levelAt110 = [] (float weight) {
        constexpr int blockSize = 512;
        auto engine = makeEngine (blockSize, 2);
        EngineParams params;
        params.set (dabro::weightIndex, weight);
        params.set (dabro::e808tuneIndex, 12.0f);
        juce::AudioBuffer<float> audio (2, static_cast<int> (2 * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = 0.3f * std::sin (juce::MathConstants<float>::twoPi * 55.0f * static_cast<float> (i / rate));
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }
        run (*engine, audio, blockSize, params);
        return toneLevel (audio, 0, static_cast<int> (rate), static_cast<int> (rate), 110.0);
    };
    const double without = levelAt110 (0.0f);
    const double with = levelAt110 (100.0f);
    EXPECT_GT (20.0 * std::log10 (with / std::max (without, 1.0e-9)), 12.0);
}

// CLIP at 100 %: the clipper stays within about 0.85, and the limiter keeps every output sample
// under -0.3 dBFS even with "hit" and +24 dB of input gain.
TEST (DrumBusEngineClip, ClipperAndLimiterBoundTheOutput)
{
    dabro::SoftClipper clipper;
    clipper.setAmount (1.0f);
    juce::AudioBuffer<float> probe (1, 2001);
    for (int i = 0; i < probe.getNumSamples(); ++i)
        probe.setSample (0, i, -20.0f + 0.02f * static_cast<float> (i));
    clipper.process (probe);
    EXPECT_LE (probe.getMagnitude (0, 0, probe.getNumSamples()), 0.86f);

    constexpr int blockSize = 512;
    auto engine = makeEngine (blockSize, 2);
    EngineParams params;
    params.set (dabro::clipIndex, 100.0f);
    params.set (dabro::hitIndex, 1.0f);
    params.set (dabro::inGainIndex, 24.0f);
    params.set (dabro::knockIndex, 100.0f);
    params.set (dabro::weightIndex, 100.0f);
    auto loop = dabrotest::renderDrumLoop (rate, 120.0, 2.0, 0);
    run (*engine, loop.audio, blockSize, params);
    const float ceiling = std::pow (10.0f, -0.015f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (loop.audio.getMagnitude (ch, 0, loop.audio.getNumSamples()), ceiling + 1.0e-6f);
}

// A block of no samples changes nothing, not even a readout.
TEST (DrumBusEngine, EmptyBlockChangesNothing)
{
    auto engine = makeEngine (512, 2);
    EngineParams params;
    engine->kickLevel.store (0.5f);
    engine->outputPeak.store (0.25f);
    juce::AudioBuffer<float> empty (2, 0);
    engine->process (empty, params.table);
    EXPECT_EQ (engine->kickLevel.load(), 0.5f);
    EXPECT_EQ (engine->outputPeak.load(), 0.25f);
}

} // namespace
