/*
 * Drives a set of audio effect units with ordinary and extreme blocks and checks three things:
 * processing allocates no memory, output stays finite and recovers after bad input, and decaying
 * tails hold no subnormal floats. One table lists the units as callables and another lists the
 * input signals as per-sample functions, and the tests loop over them. Each callable overwrites
 * its block in place and uses the block index to vary settings between calls. Units keep state
 * from block to block, so whether a test shares one set or builds a new one decides what history a
 * case starts with.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "DeEsser.h"
#include "DeHarsh.h"
#include "DryDelay.h"
#include "EffectUnitSignals.h"
#include "EnvelopeFollower.h"
#include "FeelWobble.h"
#include "LoudnessMatch.h"
#include "ModulatedDelay.h"
#include "PeakLimiter.h"
#include "PitchShifter.h"
#include "RingModulator.h"
#include "SoftKneeCompressor.h"
#include "SpaceUnit.h"
#include "TranslationMonitor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace effect_signals;

// The pitch, space, dynamics, dry-path and monitor units, prepared as an engine prepares them and
// set to work hard, each behind one per-block call.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct EffectUnits
{
    ndsp::PitchShifter shifter;
    ndsp::SpaceUnit space;
    ndsp::DeHarsh deHarsh;
    ndsp::DeEsser deEsser;
    ndsp::PeakLimiter limiter;
    ndsp::SoftKneeCompressor compressor;
    ndsp::DryDelay dryDelay;
    ndsp::LoudnessMatch match;
    ndsp::TranslationMonitor monitor;
    ndsp::EnvelopeFollower follower;
    ndsp::ModulatedDelay doubler;
    ndsp::FeelWobble wobble;
    ndsp::RingModulator ring;
    // Scratch for the loudness match case, sized here so that copying into it during a counted run
    // needs no memory. It bounds that case to two channels and blockSize samples.
    juce::AudioBuffer<float> processed { 2, blockSize };

    // All preparation happens at construction, so a test must build the units before it starts
    // counting allocations.
    EffectUnits()
    {
        shifter.prepare (rate, 2);
        shifter.ratio = 1.5f;
        space.prepare (rate, blockSize);
        space.setParameters (1.0f, 1.0f, 0.1f, 20.0f, 0.8f, 1.0f);
        deHarsh.band.setCutoffFrequency (3500.0f);
        deHarsh.prepare (rate, 2);
        deHarsh.follower.setTimes (1.0f, 60.0f);
        deHarsh.threshold = 0.01f;
        deHarsh.slope = 4.0f;
        deHarsh.maxDepth = 0.8f;
        deHarsh.floor = 0.1f;
        deEsser.prepare (rate, 2);
        deEsser.amount = 1.0f;
        deEsser.threshold = 0.01f;
        deEsser.slope = 8.0f;
        deEsser.maxDepth = 0.9f;
        // The ceiling is a linear gain: 10 to the power -0.015 is about 0.966, or -0.3 dB.
        limiter.prepare (rate, std::pow (10.0f, -0.015f), 50.0f);
        compressor.sampleRate = rate;
        compressor.setTimes (1.0f, 80.0f);
        compressor.reset();
        compressor.thresholdDb = -30.0f;
        compressor.slope = -0.8f;
        compressor.kneeDb = 6.0f;
        compressor.makeupDb = 6.0f;
        dryDelay.prepare (2, 12000);
        match.prepare (rate);
        monitor.prepare (rate, 2);
        follower.prepare (rate);
        follower.setTimes (5.0f, 200.0f);
        doubler.prepare (rate, 2);
        doubler.baseDelay = 900.0f;
        doubler.depth = 400.0f;
        doubler.feedback = 0.95f;
        doubler.mix = 0.5f;
        doubler.lfos[0].setFrequency (3.0);
        doubler.lfos[1].setFrequency (3.0);
        wobble.prepare (rate, 2);
        wobble.amount = 1.0f;
        // A fixed seed repeats the same random sequence on every run, so a failure can be
        // reproduced.
        wobble.random.setSeed (17);
        ring.prepare (rate, 2);
        ring.carrier.setFrequency (110.0);
        ring.depth = 1.0f;
    }
};

struct UnitCase
{
    const char* name;
    // Processes the buffer in place. The index lets a case change its settings from block to block
    // without keeping a counter of its own.
    std::function<void (EffectUnits&, juce::AudioBuffer<float>&, int blockIndex)> process;
};

const std::vector<UnitCase>& unitCases()
{
    // Built on the first call and then kept, so the loops can hold references to its entries.
    static const std::vector<UnitCase> cases {
        { "pitch shifter", [] (EffectUnits& u, auto& b, int) { u.shifter.process (b, 1.0f); } },
        { "pitch shifter, wild ratios", [] (EffectUnits& u, auto& b, int n) {
              // Blocks 0 to 3 get a huge, a NaN, a negative and an ordinary ratio, then the cycle
              // repeats.
              const float ratios[] = { 1.0e9f, std::numeric_limits<float>::quiet_NaN(), -1.0e9f, 0.5f };
              u.shifter.ratio = ratios[n % 4];
              u.shifter.process (b, 0.7f); } },
        { "space unit", [] (EffectUnits& u, auto& b, int) { u.space.process (b); } },
        { "space unit, freezing", [] (EffectUnits& u, auto& b, int n) {
              // Toggles every three blocks: 0 to 2 run free, 3 to 5 are frozen, 6 to 8 run free
              // again.
              u.space.freeze = (n / 3) % 2 == 1;
              u.space.process (b); } },
        { "de-harsh", [] (EffectUnits& u, auto& b, int) { u.deHarsh.process (b); } },
        { "de-esser", [] (EffectUnits& u, auto& b, int) { u.deEsser.process (b); } },
        { "peak limiter", [] (EffectUnits& u, auto& b, int) { u.limiter.process (b); } },
        { "compressor", [] (EffectUnits& u, auto& b, int) { u.compressor.process (b); } },
        // Always replacing: passing through, the unit leaves the input as it is by design.
        { "dry delay", [] (EffectUnits& u, auto& b, int n) { u.dryDelay.process (b, n % 3 == 0 ? 0 : 700, true); } },
        { "loudness match", [] (EffectUnits& u, auto& b, int n) {
              // The engine's processed block, 6 dB down, is measured from a scratch copy.
              const float in = u.match.measureInput (b);
              // The copy leaves b as the dry input, which the matching gain is applied to below.
              for (int ch = 0; ch < 2; ++ch)
                  u.processed.copyFrom (ch, 0, b, ch, 0, b.getNumSamples());
              u.processed.applyGain (0.5f);
              // The ratio follows output over input, so a copy at half level pulls it towards 0.5.
              u.match.updateRatio (in, u.match.measureOutput (u.processed), b.getNumSamples());
              // Matching is off on every fourth block, so the gain has to glide in both
              // directions.
              u.match.applyGain (b, n % 4 != 0); } },
        { "monitor, switching modes", [] (EffectUnits& u, auto& b, int n) {
              // Cycles through modes 1, 2 and 3; mode 0 is set only in the allocation test.
              u.monitor.setMode (1 + n % 3);
              u.monitor.process (b); } },
        { "modulated delay", [] (EffectUnits& u, auto& b, int) { u.doubler.process (b); } },
        { "feel wobble", [] (EffectUnits& u, auto& b, int) { u.wobble.process (b); } },
        { "ring modulator", [] (EffectUnits& u, auto& b, int) { u.ring.process (b); } },
        { "envelope follower", [] (EffectUnits& u, auto& b, int) {
              for (int i = 0; i < b.getNumSamples(); ++i)
              {
                  // One follower serves both channels and takes the louder one. Its level replaces
                  // the audio, so the checks on the buffer test the follower's own value.
                  const float level = u.follower.process (std::max (std::abs (b.getSample (0, i)), std::abs (b.getSample (1, i))));
                  b.setSample (0, i, level);
                  b.setSample (1, i, level);
              } } },
    };
    return cases;
}

struct Hostile
{
    const char* name;
    std::function<float (int ch, int i)> sample;
};

const std::vector<Hostile>& hostileSignals()
{
    // Static because the lambdas below use it without a capture and outlive this call. Scaled by
    // 1e-39 it falls under the smallest normal float, about 1.18e-38.
    static const auto hot = noise (2, blockSize, 1.0f, 77);
    static const std::vector<Hostile> signals {
        { "silence", [] (int, int) { return 0.0f; } },
        { "full-scale noise", [] (int ch, int i) { return hot.getSample (ch, i); } },
        { "impulse", [] (int, int i) { return i == 0 ? 1.0f : 0.0f; } },
        { "DC", [] (int, int) { return 1.0f; } },
        { "+-1e6", [] (int, int i) { return i % 2 == 0 ? 1.0e6f : -1.0e6f; } },
        { "largest floats", [] (int, int i) { return i % 2 == 0 ? 3.0e38f : -3.0e38f; } },
        { "NaN", [] (int, int) { return std::numeric_limits<float>::quiet_NaN(); } },
        { "infinity", [] (int, int i) { return i % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity(); } },
        { "subnormal noise", [] (int ch, int i) { return hot.getSample (ch, i) * 1.0e-39f; } },
    };
    return signals;
}

juce::AudioBuffer<float> blockOf (const Hostile& h)
{
    return makeBuffer (2, blockSize, h.sample);
}

// Exact zeros do not count, so a unit that flushes its tail to zero passes.
bool hasSubnormals (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL)
                return true;
    return false;
}
} // namespace

TEST (EffectUnitsRealTime, NoProcessPathAllocates)
{
    auto units = std::make_unique<EffectUnits>();
    std::vector<juce::AudioBuffer<float>> blocks;
    for (const auto& h : hostileSignals())
        blocks.push_back (blockOf (h));
    // Joins the nine hostile blocks to make ten, all built before counting starts. The 24 calls
    // below wrap round them, so call 23 uses block 3.
    blocks.push_back (noise (2, blockSize, 0.5f, 78));

    for (const auto& unit : unitCases())
    {
        // A new counter for each unit ties an allocation to the unit named in the failure.
        qrltest::AllocationCounter counter;
        for (int n = 0; n < 24; ++n)
        {
            auto& block = blocks[static_cast<size_t> (n) % blocks.size()];
            unit.process (*units, block, n);
        }
        // Settings that owners change between blocks run on the audio thread too.
        units->space.setParameters (0.5f, 0.5f, 0.5f, 100.0f, 0.2f, 0.5f);
        units->shifter.reset();
        units->space.reset();
        units->monitor.setMode (0);
        units->monitor.setMode (3);
        units->limiter.reset();
        units->compressor.reset();
        EXPECT_EQ (counter.count(), 0u) << unit.name;
    }
}

TEST (EffectUnitsRealTime, HostileInputNeverLeavesNonFiniteOrPoisonsLaterBlocks)
{
    const auto programme = noise (2, blockSize, 0.5f, 79);

    for (const auto& unit : unitCases())
        for (const auto& h : hostileSignals())
        {
            // New units for each pairing, so damage from one signal cannot show up under another.
            auto units = std::make_unique<EffectUnits>();
            int n = 0;
            // Takes the block by value, so the programme stays intact for reuse. The index runs on
            // across the phases: programme gets 0 to 3, the hostile blocks 4 to 6, which hands the
            // wild-ratio case its three extreme ratios.
            auto run = [&] (juce::AudioBuffer<float> b) {
                unit.process (*units, b, n++);
                return b;
            };

            // Some programme first, so that every unit holds state the bad input could spoil.
            for (int i = 0; i < 4; ++i)
                run (programme);

            SCOPED_TRACE (testing::Message() << unit.name << " fed " << h.name);
            // A failed ASSERT leaves the whole test, so the remaining pairings do not run.
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE (allFinite (run (blockOf (h))));

            // Back to programme: finite, and alive again once the detectors have let go (a
            // compressor that saw +700 dB takes a couple of seconds to release).
            double level = 0.0;
            // 300 blocks of 512 samples at 48 kHz last 3.2 seconds, which covers the slow release.
            for (int i = 0; i < 300; ++i)
            {
                const auto out = run (programme);
                ASSERT_TRUE (allFinite (out)) << "block " << i << " after";
                // Overwritten each time, so only the last block's left channel is judged. This
                // catches a unit stuck at silence, which would still count as finite.
                level = rms (out, 0);
            }
            EXPECT_GT (level, 1.0e-4);
        }
}

TEST (EffectUnitsRealTime, TailsDoNotSinkIntoSubnormals)
{
    auto units = std::make_unique<EffectUnits>();
    const auto burst = noise (2, blockSize, 0.8f, 80);
    juce::AudioBuffer<float> silence (2, blockSize);

    for (const auto& unit : unitCases())
    {
        auto b = burst;
        unit.process (*units, b, 1);
        // The search stops at the first subnormal; otherwise it covers 600 blocks, or 6.4 seconds
        // of tail.
        bool found = false;
        // Long enough for every follower, filter and line to decay past the smallest normal float.
        for (int n = 0; n < 600 && ! found; ++n)
        {
            // The unit wrote its tail into this buffer, so without clearing it the tail would be
            // fed back in as input.
            silence.clear();
            // Odd indices keep the loudness match switched on, since n % 4 is never 0, while the
            // dry delay still moves between 0 and 700.
            unit.process (*units, silence, 2 * n + 1);
            found = hasSubnormals (silence);
        }
        EXPECT_FALSE (found) << unit.name;
    }
}
