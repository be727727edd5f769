/*
 * Tests the whole effects chain: the order packed into a 32-bit word, the settings that switch and
 * scale the effects, the oversampler with its latency, and the behaviour when effects are switched
 * while audio runs. Most tests render a signal through a newly prepared chain and compare the
 * collected samples with a reference render, so both must start from the same state. A chain is
 * prepared before its first block, and its quality setting is chosen before its latency is read.
 * The distortion is also tested by itself, against its formula and against a separate saturator.
 */
#include "EffectsChain.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace ravik;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A stereo test signal: a 220 Hz tone on the left, 330 Hz on the right, in bursts. */
void fillSignal (juce::AudioBuffer<float>& block, int blockIndex, float level = 0.5f)
{
    // Time is counted from blockIndex, so consecutive blocks of equal size join without a phase
    // jump.
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const double t = (blockIndex * block.getNumSamples() + i) / rate;
        // Eight blocks sound and eight are silent: 0 to 7 are on, 8 to 15 off. At 512 samples that
        // is about 85 ms each, and the gaps let echoes and reverb tails stand alone.
        const float gate = (blockIndex / 8) % 2 == 0 ? 1.0f : 0.0f;
        block.setSample (0, i, gate * level * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)));
        block.setSample (1, i, gate * level * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 330.0 * t)));
    }
}

// Builds a new chain for each call, so two renders differ only through their arguments. The result
// holds 512 left samples and then 512 right samples for each block in turn, so it is suited to
// comparing renders but is not one continuous signal.
std::vector<float> runChain (const EffectSettings& settings, std::uint32_t order, int blocks, bool hq = true,
                             float level = 0.5f)
{
    EffectsChain chain;
    chain.prepare (rate, blockSize);
    chain.setHighQuality (hq);

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> out;

    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (block, b, level);
        chain.process (block, settings, order);

        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }

    return out;
}

template <typename Fn>
void fillWith (juce::AudioBuffer<float>& block, Fn&& valueAt)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, valueAt (i));
}

// The length comes from a, so b must be at least as long, and a must not be empty because the sum
// is divided by its size.
double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / static_cast<double> (a.size()));
}

// The first id goes into the lowest four bits: { 0, 3, 1, 2, 4, 5, 6, 7 } becomes 0x76542130.
// Eight ids fill the word; a ninth would shift by 32 bits, which is undefined.
std::uint32_t packOrder (std::initializer_list<int> ids)
{
    std::uint32_t order = 0;
    int position = 0;
    for (int id : ids)
        order |= static_cast<std::uint32_t> (id & 15) << (4 * position++);
    return order;
}

EffectSettings everythingOn (bool atMaximum)
{
    EffectSettings s;
    // The low setting is 0.1 percent and not 0, so the amounts stay above zero at that end.
    const float top = atMaximum ? 100.0f : 0.1f;
    s.dstOn = s.choOn = s.phsOn = s.dlyOn = s.rvbOn = s.cmpOn = s.widOn = 1.0f;
    s.dstDrive = s.dstMix = s.choDepth = s.choMix = s.phsDepth = s.phsMix = top;
    s.dlyFb = s.dlyMix = s.rvbSize = s.rvbShim = s.rvbMix = s.cmpAmt = s.widAmt = top;
    s.choRate = atMaximum ? 8.0f : 0.05f;
    s.phsRate = atMaximum ? 6.0f : 0.02f;
    s.dlySync = atMaximum ? 8.0f : 0.0f;
    s.eqLow = s.eqHigh = atMaximum ? 12.0f : -12.0f;
    s.fxDriveModulation = s.delayMixModulation = s.verbMixModulation = atMaximum ? 1.0f : -1.0f;
    // The low end also covers a tempo of 0, which must not lead to a division that gives infinity
    // or NaN.
    s.bpm = atMaximum ? 999.0 : 0.0;
    return s;
}

TEST (EffectsChain, PackedOrderIsReadFromTheLowestNibble)
{
    EXPECT_EQ (EffectsChain::effectAt (EffectsChain::defaultOrder, 0), EffectsChain::distortion);
    EXPECT_EQ (EffectsChain::effectAt (EffectsChain::defaultOrder, 7), EffectsChain::width);
    // The lowest digit of the hexadecimal word is position 0, so the trailing 4 makes the reverb
    // run first.
    EXPECT_EQ (EffectsChain::effectAt (0x76543214u, 0), EffectsChain::reverb);
    EXPECT_EQ (packOrder ({ 0, 1, 2, 3, 4, 5, 6, 7 }), EffectsChain::defaultOrder);
}

TEST (EffectsChain, ReorderingTheEffectsChangesTheOutput)
{
    EffectSettings s;
    s.dstOn = 1.0f;
    s.dstDrive = 80.0f;
    s.dstChar = DistortionEffect::fold;
    s.dlyOn = 1.0f;
    s.dlyFb = 60.0f;
    s.dlyMix = 60.0f;
    s.dlySync = 6.0f;

    // Folding is not linear, so folding the dry signal and then echoing it differs from folding
    // the sum of signal and echoes. The third render repeats the first to show that the difference
    // comes from the order alone.
    const auto distortionFirst = runChain (s, packOrder ({ 0, 3, 1, 2, 4, 5, 6, 7 }), 40);
    const auto delayFirst = runChain (s, packOrder ({ 3, 0, 1, 2, 4, 5, 6, 7 }), 40);
    const auto again = runChain (s, packOrder ({ 0, 3, 1, 2, 4, 5, 6, 7 }), 40);

    EXPECT_EQ (rmsDifference (distortionFirst, again), 0.0) << "the chain is deterministic";
    EXPECT_GT (rmsDifference (distortionFirst, delayFirst), 0.02);
}

TEST (EffectsChain, UnknownIdsRunNothingNotEvenTheOversampler)
{
    EffectSettings s = everythingOn (true);
    // Every slot holds id 15, which names no effect. All switches are on, so only the order can
    // keep the effects from running.
    const auto out = runChain (s, 0xFFFFFFFFu, 4);

    EffectsChain none; // the reference: the raw signal
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> raw;
    for (int b = 0; b < 4; ++b)
    {
        fillSignal (block, b);
        for (int ch = 0; ch < 2; ++ch)
            raw.insert (raw.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }

    // Exact equality also rules out the oversampler, whose latency would shift the signal.
    EXPECT_EQ (rmsDifference (out, raw), 0.0);
}

TEST (EffectsChain, AllSwitchesOffStillPassesTheOversamplerWithItsLatency)
{
    for (const bool hq : { true, false })
    {
        EffectsChain chain;
        chain.prepare (rate, blockSize);
        chain.setHighQuality (hq);
        const int latency = chain.latencySamples();
        EXPECT_GT (latency, 0);

        const EffectSettings off;
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<float> in, out;

        for (int b = 0; b < 6; ++b)
        {
            fillSignal (block, b);
            in.insert (in.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            chain.process (block, off, EffectsChain::defaultOrder);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        double changed = 0.0, afterLatency = 0.0;
        // Starting at 2000 skips the start-up and keeps i - latency from going below zero for
        // latencies up to 2000 samples. The six blocks all lie in the first burst, so a tone is
        // present throughout.
        for (size_t i = 2000; i < in.size(); ++i)
        {
            changed = std::max (changed, static_cast<double> (std::abs (out[i] - in[i])));
            // The output is compared with the input from latency samples earlier. A small error
            // here, next to a clear one without the shift, shows that the chain delays the signal
            // and otherwise nearly preserves it.
            afterLatency = std::max (afterLatency, static_cast<double> (std::abs (out[i] - in[i - static_cast<size_t> (latency)])));
        }

        EXPECT_GT (changed, 0.01) << "hq " << hq;
        EXPECT_LT (afterLatency, 0.02) << "hq " << hq;
    }

    EffectsChain chain;
    chain.prepare (rate, blockSize);
    chain.setHighQuality (true);
    const int hqLatency = chain.latencySamples();
    chain.setHighQuality (false);
    // The latency depends on the quality setting, so a value read before setHighQuality no longer
    // holds after a change.
    EXPECT_NE (chain.latencySamples(), hqLatency);
}

TEST (EffectsChain, DistortionSettingsFollowDriveModulationAndThresholds)
{
    struct Case { float on, drive, character, mix, modulation; bool expectOn; float expectDrive; float expectMix; };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 100.0f, 0.0f, false, 0.0f, 1.0f },    // drive 0 does nothing even when on
        { 1.0f, 35.0f, 0.0f, 100.0f, 0.5f, true, 0.85f, 1.0f },   // FX DRIVE adds to the fraction
        { 1.0f, 90.0f, 3.0f, 100.0f, 0.5f, true, 1.0f, 1.0f },    // held at 1
        { 1.0f, 50.0f, 0.0f, 0.05f, 0.0f, false, 0.5f, 0.0005f }, // no mix, no distortion
        { 0.4f, 50.0f, 0.0f, 100.0f, 0.0f, false, 0.5f, 1.0f },   // switch below 0.5 is off
    };

    for (const auto& c : cases)
    {
        // Drive is percent / 100 plus modulation, held at 1: 35 gives 0.35 + 0.5 = 0.85, and 90
        // gives 1.4, which becomes 1. Drive and mix are filled in even when the result is off, so
        // a caller has to look at the on flag.
        const auto s = DistortionEffect::settingsFor (c.on, c.drive, c.character, c.mix, c.modulation);
        EXPECT_EQ (s.on, c.expectOn) << c.drive << " " << c.mix;
        EXPECT_NEAR (s.drive, c.expectDrive, 1.0e-6f);
        EXPECT_NEAR (s.mix, c.expectMix, 1.0e-6f);
    }
}

TEST (EffectsChain, FoldAndTubeShapeBeforeTheOuterMix)
{
    // An input of 0.3 is driven by 10 to an angle of 3.0, past the sine's crest at about 1.57. The
    // result is 0.1411 / 3.162 x 1.6, about 0.071, so a large input comes back folded to a small
    // output.
    EXPECT_NEAR (DistortionEffect::foldSample (0.3f, 1.0f), std::sin (3.0f) / std::sqrt (10.0f) * 1.6f, 1.0e-6f);

    // FOLD at half mix is the average of dry and fully folded.
    const auto ramp = [] (int i) { return 0.01f * static_cast<float> (i - 32); };
    juce::AudioBuffer<float> full (2, 64), half (2, 64);
    fillWith (full, ramp);
    fillWith (half, ramp);

    DistortionEffect fold;
    fold.prepare (64);
    fold.process (full, 4 * rate, { true, DistortionEffect::fold, 1.0f, 1.0f });
    // The same unit handles both buffers, so this comparison also needs the fold to carry nothing
    // over from the first call to the second.
    fold.process (half, 4 * rate, { true, DistortionEffect::fold, 1.0f, 0.5f });

    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (half.getSample (0, i), 0.5f * (ramp (i) + full.getSample (0, i)), 1.0e-6f);

    // TUBE at full mix is the saturator alone, whose own mix follows the drive.
    const auto tone = [] (int i) { return 0.8f * std::sin (0.2f * static_cast<float> (i)); };
    juce::AudioBuffer<float> viaEffect (2, 64), viaSaturator (2, 64);
    fillWith (viaEffect, tone);
    fillWith (viaSaturator, tone);

    DistortionEffect tube;
    tube.prepare (64);
    tube.process (viaEffect, 4 * rate, { true, DistortionEffect::tube, 0.5f, 1.0f });

    // The reference gets the same rate, drive and input as the effect, and both start fresh. Any
    // state inside the saturator therefore develops alike, and the samples can be compared one by
    // one.
    ndsp::Saturator reference;
    reference.setSampleRate (4 * rate);
    reference.setModel (1);
    reference.setDrive (0.5f, 8.0f);
    reference.process (viaSaturator);

    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (viaEffect.getSample (1, i), viaSaturator.getSample (1, i));
}

TEST (EffectsChain, ModulationAddsToDelayAndReverbMixes)
{
    // The other slots hold the unknown id 15, which leaves the reverb, id 4, as the one effect in
    // the order.
    const std::uint32_t reverbOnly = packOrder ({ 4, 15, 15, 15, 15, 15, 15, 15 });
    EffectSettings modulated;
    modulated.rvbOn = 1.0f;
    modulated.rvbMix = 0.0f;
    modulated.verbMixModulation = 0.3f;

    // A mix of 30 percent without modulation must match a mix of 0 with 0.3 of modulation, since
    // both come to 0.3.
    EffectSettings plain = modulated;
    plain.rvbMix = 30.0f;
    plain.verbMixModulation = 0.0f;

    EffectSettings silent = modulated;
    silent.verbMixModulation = 0.0f;

    const auto dry = runChain (silent, reverbOnly, 12);
    // Without this check the next one would also pass if modulation did nothing and both renders
    // stayed dry.
    EXPECT_GT (rmsDifference (runChain (modulated, reverbOnly, 12), dry), 1.0e-3);
    EXPECT_LT (rmsDifference (runChain (modulated, reverbOnly, 12), runChain (plain, reverbOnly, 12)), 1.0e-6);

    const std::uint32_t delayOnly = packOrder ({ 3, 15, 15, 15, 15, 15, 15, 15 });
    EffectSettings delayModulated;
    delayModulated.dlyOn = 1.0f;
    delayModulated.dlyFb = 0.0f;
    delayModulated.dlyMix = 0.0f;
    delayModulated.delayMixModulation = 0.4f;
    EffectSettings delayPlain = delayModulated;
    delayPlain.dlyMix = 40.0f;
    delayPlain.delayMixModulation = 0.0f;
    EXPECT_LT (rmsDifference (runChain (delayModulated, delayOnly, 20), runChain (delayPlain, delayOnly, 20)), 1.0e-6);
}

TEST (EffectsChain, CompressorAddsItsMakeUpGainBelowThreshold)
{
    // A tone 40 dB down never reaches the threshold (-28 dB at full amount): only the 8 dB make-up.
    const std::uint32_t compressorOnly = packOrder ({ 6, 15, 15, 15, 15, 15, 15, 15 });
    EffectSettings s;
    s.cmpOn = 1.0f;
    s.cmpAmt = 100.0f;

    const auto out = runChain (s, compressorOnly, 4, true, 0.01f);
    EffectSettings off;
    // The reference runs through the chain with the compressor switched off, not straight from the
    // source, so that both renders carry the same latency and line up sample by sample.
    const auto in = runChain (off, compressorOnly, 4, true, 0.01f);

    // 8 dB is a factor of about 2.512, so the peak of 0.01 becomes about 0.025.
    const float makeUp = juce::Decibels::decibelsToGain (8.0f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i] * makeUp, 1.0e-5f);
}

TEST (EffectsChain, EveryEffectAtItsExtremesStaysFiniteWithoutAllocating)
{
    for (const bool atMaximum : { true, false })
    {
        for (const bool hq : { true, false })
        {
            EffectsChain chain;
            chain.prepare (rate, blockSize);
            chain.setHighQuality (hq);
            const auto settings = everythingOn (atMaximum);

            // Sized through setSize: a buffer built by its constructor keeps a few bytes less and
            // would reallocate when it grows back from a short block.
            juce::AudioBuffer<float> block;
            block.setSize (2, blockSize);
            juce::Random noise (11);
            // Created after the chain, the settings and the buffer, so their allocations stay out
            // of the count. Anything added inside the loop below is counted too, including the
            // test's own work.
            qrltest::AllocationCounter allocations;

            for (int b = 0; b < 300; ++b)
            {
                const int n = b % 5 == 0 ? 17 : blockSize; // short blocks too
                // The last argument tells JUCE to keep the memory it has when the buffer shrinks
                // to 17 samples, so that growing back to 512 needs no allocation.
                block.setSize (2, n, false, false, true);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, 3.0f * (noise.nextFloat() * 2.0f - 1.0f));

                // The order flips on every block between the default and its exact reverse, so
                // reordering during playback must not allocate either.
                chain.process (block, settings, b % 2 == 0 ? EffectsChain::defaultOrder : 0x01234567u);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << b << " max " << atMaximum;
            }

            EXPECT_EQ (allocations.count(), 0u) << "max " << atMaximum << " hq " << hq;
        }
    }
}

/** One switchable effect, with a setting that makes it clearly audible; holdsAudio when it keeps
    past input (delay lines, feedback, envelopes) that could come back. */
struct Switched
{
    const char* name;
    // A pointer to the switch's member lets one loop flip any effect with settings.*effect.on. The
    // audible function sets the amounts and leaves the switch to the test.
    float EffectSettings::*on;
    void (*audible) (EffectSettings&);
    bool holdsAudio;
};

const Switched switchedEffects[] = {
    { "distortion", &EffectSettings::dstOn, [] (EffectSettings& s) { s.dstDrive = 100.0f; s.dstMix = 100.0f; }, false },
    { "chorus", &EffectSettings::choOn, [] (EffectSettings& s) { s.choMix = 100.0f; s.choDepth = 80.0f; }, true },
    { "phaser", &EffectSettings::phsOn, [] (EffectSettings& s) { s.phsMix = 100.0f; s.phsDepth = 90.0f; }, true },
    { "delay", &EffectSettings::dlyOn, [] (EffectSettings& s) { s.dlyMix = 100.0f; s.dlyFb = 90.0f; }, true },
    { "reverb", &EffectSettings::rvbOn, [] (EffectSettings& s) { s.rvbMix = 100.0f; s.rvbSize = 100.0f; }, true },
    { "compressor", &EffectSettings::cmpOn, [] (EffectSettings& s) { s.cmpAmt = 100.0f; }, true },
    { "width", &EffectSettings::widOn, [] (EffectSettings& s) { s.widAmt = 100.0f; }, true },
};

/** Runs the chain block by block; settingsFor (b) gives block b's settings, signalFor fills it. */
template <typename Settings, typename Signal>
std::vector<float> runSwitching (int blocks, Settings&& settingsFor, Signal&& signalFor)
{
    EffectsChain chain;
    chain.prepare (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> left;

    for (int b = 0; b < blocks; ++b)
    {
        signalFor (block, b);
        // Settings are fetched once per block, so a switch changes at a block boundary: block 20
        // starts at sample 10240. Only the left channel is collected, which makes the result one
        // continuous signal.
        chain.process (block, settingsFor (b), EffectsChain::defaultOrder);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    return left;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    // Starting at 1 or later keeps x[i - 1] inside the vector, and the end is held to its size.
    // The samples 0, 0.5, -0.25 give 0.75, and an empty range gives 0.
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

// Played, switched off, four seconds of silence, switched on again in silence: what the effect
// held before it went off must not come back.
TEST (EffectsChain, AnEffectSwitchedOnAgainInSilenceStaysSilent)
{
    // 375 blocks of 512 samples are 192000 samples, the four seconds of silence. The effect is on
    // for blocks 0 to 39, off for 40 to 414 and on again for 415 to 474.
    constexpr int playBlocks = 40, offBlocks = 375, onBlocks = 60;

    for (const auto& effect : switchedEffects)
    {
        if (! effect.holdsAudio)
            continue;

        EffectSettings played;
        effect.audible (played);
        played.*effect.on = 1.0f;
        // The copy differs in the switch alone. The amounts stay at their audible values, so
        // silence after re-enabling cannot come from a lowered mix.
        EffectSettings off = played;
        off.*effect.on = 0.0f;

        const auto out = runSwitching (playBlocks + offBlocks + onBlocks,
                                       [&] (int b) { return b >= playBlocks && b < playBlocks + offBlocks ? off : played; },
                                       [&] (juce::AudioBuffer<float>& block, int b)
                                       {
                                           if (b < playBlocks)
                                               fillSignal (block, 0);
                                           else
                                               block.clear();
                                       });

        // The oversampler's own tail has long died away by the end of the silence.
        const auto reEnabled = (size_t) (playBlocks + offBlocks) * blockSize;
        float peak = 0.0f;
        for (size_t i = reEnabled; i < out.size(); ++i)
            peak = std::max (peak, std::abs (out[i]));

        EXPECT_LT (peak, 1.0e-6f) << effect.name;
    }
}

// A steady tone with the effect switched on at block 20 and off at block 60: no sample may step
// further than the tone itself does with the effect steadily on or steadily off.
TEST (EffectsChain, SwitchingAnEffectDoesNotClick)
{
    constexpr int blocks = 100, onAt = 20, offAt = 60;
    const auto tone = [] (juce::AudioBuffer<float>& block, int b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // The phase continues over block boundaries, because a jump there would look like
                // a click from the switching itself.
                const double t = (b * blockSize + i) / rate;
                block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 220.0 : 330.0) * t));
            }
    };

    for (const auto& effect : switchedEffects)
    {
        EffectSettings on;
        effect.audible (on);
        on.*effect.on = 1.0f;
        EffectSettings off = on;
        off.*effect.on = 0.0f;

        const auto steadyOn = runSwitching (blocks, [&] (int) { return on; }, tone);
        const auto steadyOff = runSwitching (blocks, [&] (int) { return off; }, tone);
        const auto toggled = runSwitching (blocks, [&] (int b) { return b >= onAt && b < offAt ? on : off; }, tone);

        const size_t from = (size_t) 10 * blockSize;
        // The larger of the two steady renders sets the limit, since an effect such as the
        // distortion makes steeper steps than the tone even when nothing is switched. The first 10
        // blocks are skipped to leave out the start-up.
        const float own = std::max (largestStep (steadyOn, from, steadyOn.size()), largestStep (steadyOff, from, steadyOff.size()));

        for (const int at : { onAt, offAt })
        {
            const size_t toggle = (size_t) at * blockSize;
            // The window runs from 64 samples before the switch to 2048 after it, for block 20
            // from 10176 to 12288, so it also covers a fade lasting up to about 43 ms. A quarter
            // more than the steady step is allowed.
            EXPECT_LE (largestStep (toggled, toggle - 64, toggle + 2048), own * 1.25f)
                << effect.name << " switched " << (at == onAt ? "on" : "off");
        }
    }
}

} // namespace
