/*
 * Runs the whole vocal repair on each block and keeps a delayed dry copy for bypass. process
 * cleans the input and cuts it to the prepared size; processSlice then meters it, feeds the dry
 * delay, runs the chain in place and crossfades. The chain goes from clicks, hum, noise and room
 * through equaliser, leveler, harshness and sibilance to exciter, voicing, width, phone effect,
 * gain and limiter. Parameters are read afresh for each slice. prepare must come before process,
 * which otherwise returns with the buffer untouched.
 */
#include "RepairEngine.h"

#include "ControlValues.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

namespace
{
using Index = RepairEngineParams::Index;

// A null parameter pointer gives whenMissing, while a stored value that is not finite gives 0,
// whatever whenMissing says.
float raw (const RepairEngineParams& params, Index index, float whenMissing) noexcept
{
    const auto* value = params[index];
    return value != nullptr ? ndsp::finiteOrZero (value->load (std::memory_order_relaxed)) : whenMissing;
}

float fraction (const RepairEngineParams& params, Index index) noexcept
{
    return percentToFraction (raw (params, index, 0.0f));
}

// Because raw turns a non-finite value into 0, such a switch reads as off even where a missing one
// counts as on.
bool isOn (const RepairEngineParams& params, Index index, bool whenMissing) noexcept
{
    return raw (params, index, whenMissing ? 1.0f : 0.0f) > 0.5f;
}

float peakOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return ndsp::finiteOrZero (peak);
}

// At -100 dB or below the result is exact silence; 6 dB gives about 1.995.
float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Amounts up to this count as off for the room reducer, the leveler and the de-harsher.
constexpr float offAmount = 0.001f;
} // namespace

RepairEngine::RepairEngine() = default;

void RepairEngine::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    preparedBlockSize = std::max (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (numChannels) };

    eq.prepare (sampleRate, preparedBlockSize, numChannels);

    // The phone band; its top corner stays below Nyquist at low device rates.
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const float lowPassHz = std::min (3400.0f, static_cast<float> (0.45 * sampleRate));
    *cellFilters[0].state = *Coefficients::makeHighPass (sampleRate, 310.0f, 0.71f);
    *cellFilters[1].state = *Coefficients::makeHighPass (sampleRate, 310.0f, 1.3f);
    *cellFilters[2].state = *Coefficients::makeLowPass (sampleRate, lowPassHz, 0.71f);
    *cellFilters[3].state = *Coefficients::makeLowPass (sampleRate, lowPassHz, 1.3f);
    // Each edge of the phone band is two second-order sections in series, so it falls by 24 dB per
    // octave.
    for (auto& filter : cellFilters)
        filter.prepare (spec);

    cellCompressor.prepare (spec);
    cellCompressor.reset();
    cellCompressor.setRatio (6.0f);
    cellCompressor.setAttack (3.0f);
    cellCompressor.setRelease (70.0f);
    cellCompressor.setThreshold (-18.0f);

    voicing.prepare (sampleRate, numChannels);
    // -1 means that no target has been chosen since this prepare; runVoicing then starts on its
    // target without a fade.
    currentTarget = -1;

    analyser.prepare (sampleRate, preparedBlockSize);

    denoiser.prepare (numChannels);
    clickRepair.prepare (sampleRate, numChannels);
    humRemover.prepare (sampleRate, numChannels);

    // Only the x4 oversampler: without HQ the exciter runs at the base rate, unfiltered.
    oversampler.numChannels = numChannels;
    oversampler.sampleRate = sampleRate;
    oversampler.maximumBlockSize = preparedBlockSize;
    oversampler.hqRatio = 4;
    oversampler.ecoRatio = 1;
    oversampler.hq = oversampler.makeOversampler (2);
    oversampler.eco = oversampler.makeOversampler (0);
    // Has to be stored before exciterBypass and the dry delay are prepared below, since both are
    // sized from it.
    oversampler.hqLatency.store (oversampler.hq->getLatencyInSamples());
    oversampler.ecoLatency.store (0);

    // With HQ on at 48 kHz the exciter is prepared for 192 kHz.
    exciter.prepare (sampleRate * (oversampler.useHq.load() ? 4.0 : 1.0), numChannels, 9000.0f);
    exciterBypass.prepare (numChannels, preparedBlockSize, oversampler.hqLatency.load(),
                           std::max (1, static_cast<int> (std::lround (0.005 * sampleRate))));

    saturator.setSampleRate (sampleRate);

    deHarsh.band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    deHarsh.band.setCutoffFrequency (3600.0f);
    deHarsh.band.setResonance (1.3f);
    deHarsh.follower.setTimes (1.0f, 45.0f);
    deHarsh.prepare (sampleRate, numChannels);
    deEsser.prepare (sampleRate, numChannels);
    roomReducer.prepare (sampleRate, numChannels);

    widener.prepare (sampleRate, numChannels);

    leveler.setTimes (6.0f, 160.0f);
    leveler.prepare (sampleRate);

    // The second argument is -0.3 dB written as a gain, about 0.966.
    limiter.prepare (sampleRate, std::pow (10.0f, -0.015f), 80.0f);

    // The ring holds the whole chain's delay at any rate, HQ included.
    const int longestDelay = fixedLatencySamples + oversampler.hqLatency.load() + 1;
    // At 48 kHz a quarter second is 12000 samples; longestDelay decides only when it is larger
    // than that.
    dryDelay.prepare (numChannels, std::max (static_cast<int> (std::ceil (0.25 * sampleRate)), longestDelay));

    monitorSim.prepare (sampleRate, numChannels);
    // processSlice lays its dry copy over this memory, so a slice must not be longer than
    // preparedBlockSize. process sees to that.
    bypassBuffer.setSize (numChannels, preparedBlockSize, false, true, false);
    bypassFade.prepare (sampleRate);

    outputGain.reset (static_cast<int> (std::floor (0.02 * sampleRate)));
    // The gain starts settled on its last target, so preparing again causes no ramp by itself.
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    levelMatch.prepare (sampleRate, preparedBlockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    prepared = true;
    reset();
}

float RepairEngine::getCellPhaseStep() const noexcept
{
    // The share of one 8 kHz period that passes per sample: 1/6 at 48 kHz. Below a rate of 8 kHz
    // it is held at 1, which takes every sample.
    return std::min (static_cast<float> (8000.0 / sampleRate), 1.0f);
}

// Clears audio history, while currentTarget and the output gain stay, so the next block goes on
// with the same voicing and no new selection.
void RepairEngine::reset() noexcept
{
    eq.reset();
    for (auto& filter : cellFilters)
        filter.reset();
    cellCompressor.reset();
    cellHeld[0] = cellHeld[1] = 0.0f;
    cellPhase = 0.0f;
    voicing.reset();
    analyser.reset();
    denoiser.reset();
    clickRepair.reset();
    humRemover.reset();
    leveler.reset();
    // A starting guess for the leveler's tracker, which holds until a block peaks above -60 dB.
    levelTrackDb = -30.0f;
    saturator.reset();
    exciter.reset();
    oversampler.reset();
    exciterBypass.reset();
    deHarsh.reset();
    deEsser.reset();
    roomReducer.reset();
    widener.reset();
    limiter.reset();
    dryDelay.reset();
    bypassFade.reset();
    monitorSim.reset();
    levelMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();
}

void RepairEngine::chooseQuality (const RepairEngineParams& params) noexcept
{
    oversampler.useHq.store (isOn (params, RepairEngineParams::hq, true));
}

// processSlice delays the dry path by this same number, which keeps bypassed and processed audio
// lined up.
int RepairEngine::getLatencySamples() const noexcept
{
    return fixedLatencySamples + oversampler.getLatencySamples();
}

// The readings stay current during bypass, because processSlice still feeds the analyser and runs
// the chain then.
AutoSuggestion RepairEngine::autoSuggest() const noexcept
{
    StageMeasurements measured;
    measured.noiseFloorDb = denoiser.getNoiseFloorDb();
    measured.clickRate = clickRepair.getClickRate();
    measured.clipFraction = clickRepair.getClipFraction();
    measured.humLevel = humRemover.getHumLevel();
    return suggestAuto (analyser.getLevels(), measured);
}

void RepairEngine::process (juce::AudioBuffer<float>& buffer, const RepairEngineParams& params) noexcept
{
    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (! prepared || total <= 0 || channels <= 0)
        return;

    // A host sample that is not a number would stay in every recursive filter and in the noise
    // estimate for good: it enters as silence.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < total; ++i)
            x[i] = ndsp::finiteOrZero (x[i]);
    }

    if (total <= preparedBlockSize)
    {
        processSlice (buffer, params);
        return;
    }

    // With 512 prepared, a block of 1200 samples runs as 512, 512 and 176. Each slice points into
    // the caller's memory, so nothing is copied back.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), channels, start,
                                        std::min (preparedBlockSize, total - start));
        processSlice (slice, params);
    }
}

void RepairEngine::processSlice (juce::AudioBuffer<float>& block, const RepairEngineParams& params) noexcept
{
    const int numSamples = block.getNumSamples();

    inputPeak.store (peakOf (block), std::memory_order_relaxed);
    analyser.process (block);

    const bool bypass = isOn (params, RepairEngineParams::bypass, false);
    const bool match = isOn (params, RepairEngineParams::match, true);

    // The quality is taken in bypass as well, so the reported latency and the dry path's delay
    // follow "hq" at once.
    chooseQuality (params);

    // Must come before runChain, which overwrites the block and ends with the matching
    // measureAndUpdate on the result.
    levelMatch.holdInput (block);

    // While bypassed the chain keeps running on the input and only its output is set aside: a
    // chain frozen at the bypass would replay its held latency of old audio when bypass ends.
    // So the shared crossfade needs no restart here and fades either way at once.
    bypassFade.begin (bypass, 0, true);
    const bool needsDry = bypassFade.needsDry();
    const int dryChannels = std::min (block.getNumChannels(), numChannels);
    juce::AudioBuffer<float> dry (bypassBuffer.getArrayOfWritePointers(), dryChannels, numSamples);
    // The copy has to be taken before runChain changes the block in place.
    if (needsDry)
    {
        for (int ch = 0; ch < dryChannels; ++ch)
            dry.copyFrom (ch, 0, block, ch, 0, numSamples);
        dryDelay.process (dry, getLatencySamples(), true);
    }
    else
    {
        // The delay line is fed even when no dry copy is wanted, so that a bypass starting later
        // finds the preceding audio in it.
        dryDelay.process (block, getLatencySamples(), false);
    }

    runChain (block, params);

    if (needsDry)
    {
        // The matching gain goes on the dry side before the crossfade, so the blend already
        // contains it.
        levelMatch.applyGain (dry, match);
        bypassFade.apply (block, dry);
    }

    // Fully bypassed, the meters still read the output, but the scope gets no data and the monitor
    // simulation is skipped.
    if (bypassFade.isDry())
    {
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
        outputPeak.store (peakOf (block), std::memory_order_relaxed);
        return;
    }

    truePeak.process (block);
    loudness.process (block);
    correlation.process (block);
    scope.write (block);
    outputPeak.store (peakOf (block), std::memory_order_relaxed);

    // Comes after the meters and the scope, so they show the signal without the simulation. The
    // mode is cut to its integer part.
    if (const auto* monitor = params[RepairEngineParams::monitor])
    {
        monitorSim.setMode (static_cast<int> (ndsp::finiteOrZero (monitor->load (std::memory_order_relaxed))));
        monitorSim.process (block);
    }
}

void RepairEngine::runChain (juce::AudioBuffer<float>& block, const RepairEngineParams& params) noexcept
{
    const int numSamples = block.getNumSamples();

    // Source-mic equaliser settings and the row's bases for the other stages.
    SourceMicEq::Controls controls;
    // The equaliser takes the raw parameter values. The stages below use fractions of the same
    // controls, so fix, air and room are read in both forms.
    controls.mode = raw (params, RepairEngineParams::mode, 0.0f);
    controls.fix = raw (params, RepairEngineParams::fix, 0.0f);
    controls.boxy = raw (params, RepairEngineParams::boxy, 0.0f);
    controls.body = raw (params, RepairEngineParams::body, 0.0f);
    controls.air = raw (params, RepairEngineParams::air, 0.0f);
    controls.room = raw (params, RepairEngineParams::room, 0.0f);
    eq.update (controls);
    const auto& row = SourceMicEq::sourceRow (controls.mode);
    const float fix = fraction (params, RepairEngineParams::fix);
    const float harsh = fraction (params, RepairEngineParams::harsh);
    const float roomAmount = fraction (params, RepairEngineParams::room);
    const float air = fraction (params, RepairEngineParams::air);
    const float width = fraction (params, RepairEngineParams::width);

    // Clicks go first: the narrow hum cuts after this would ring on them and spread them in time.
    clickRepair.setDeclick (fraction (params, RepairEngineParams::declick));
    clickRepair.setDeclip (fraction (params, RepairEngineParams::declip));
    clickRepair.process (block);

    humRemover.setAmount (fraction (params, RepairEngineParams::hum));
    humRemover.process (block);

    denoiser.setReduction (fraction (params, RepairEngineParams::nr));
    denoiser.process (block);

    // At zero the reducer is off rather than at its gentlest setting: even its 6 dB floor would
    // dip the voice between words. Off, it opens fully, so it starts from an open gate again.
    const float roomReduction = clamp01 (fix * row[SourceMicEq::roomBase] * 0.8f + roomAmount * 0.6f);
    if (roomReduction > offAmount)
    {
        roomReducer.setReduction (roomReduction);
        roomReducer.process (block);
    }
    else
    {
        roomReducer.reset();
    }

    eq.process (block);

    runLeveler (block, fraction (params, RepairEngineParams::level));

    const float harshBase = row[SourceMicEq::harshnessBase];
    const float h = clamp01 (fix * harshBase * 0.7f + harsh * 0.8f);
    // With harsh at full and no fix, h is 0.8, the slope 9.8 and the depth limit 0.86.
    if (h > offAmount)
    {
        deHarsh.threshold = 0.1f;
        deHarsh.slope = 11.0f * h + 1.0f;
        deHarsh.maxDepth = 0.7f * h + 0.3f;
        deHarsh.floor = 0.0f;
    }
    // Called with h at zero too, so the stage can come to rest and the published reduction does
    // not stay at an old value.
    harshReductionDb.store (deHarsh.processOrRest (block, h > offAmount), std::memory_order_relaxed);

    const float s = clamp01 (fix * harshBase * 0.35f + harsh * 0.55f);
    // Driven by the same two controls as h with smaller weights. Full harsh alone gives s = 0.55,
    // hence slope 9.7, depth limit 0.6575 and threshold 0.056.
    deEsser.amount = s;
    deEsser.slope = 14.0f * s + 2.0f;
    deEsser.maxDepth = 0.65f * s + 0.3f;
    deEsser.threshold = 0.1f - 0.08f * s;
    deEsser.process (block);
    essReductionDb.store (deEsser.reductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);

    const float excite = clamp01 (fix * row[SourceMicEq::airBaseDb] * 0.04f + air * 0.55f);
    // Full air alone gives excite = 0.55, so the drive is 3.75 and the amount 0.275.
    exciter.setDrive (5.0f * excite + 1.0f);
    exciter.setAmount (0.5f * excite);
    // Called even when the exciter is idle, because getLatencySamples counts the oversampler's
    // delay whatever the amount is.
    exciterBypass.process (block, oversampler, exciter.getAmount() > 1.0e-4f,
                           [this] (juce::AudioBuffer<float>& up, double rate) { exciteAir (up, rate); });

    runVoicing (block, MicVoicing::targetIndex (raw (params, RepairEngineParams::target, 0.0f)));

    widener.amount = width;
    widener.process (block);

    if (isOn (params, RepairEngineParams::cell, false))
        runCellPhone (block);

    // The smoother is advanced by the whole block and the audio gets a straight ramp between its
    // two ends. At 48 kHz a change takes 960 samples, or two blocks of 480.
    const float before = outputGain.getCurrentValue();
    outputGain.setTargetValue (dbToGain (std::clamp (raw (params, RepairEngineParams::output, 0.0f), -24.0f, 24.0f)));
    outputGain.skip (numSamples);
    const float after = outputGain.getCurrentValue();
    if (juce::approximatelyEqual (before, after))
        block.applyGain (after);
    else
        block.applyGainRamp (0, numSamples, before, after);

    // Sits after the output gain, so a boost made there passes through the limiter as well.
    limiter.process (block);

    levelMatch.measureAndUpdate (block, numSamples);
}

// Holds the leveler's threshold at a set distance below a slowly tracked peak level, so the
// compression depends little on how loud the recording is. The tracker also runs while the stage
// is off, and is therefore up to date when it is switched on.
void RepairEngine::runLeveler (juce::AudioBuffer<float>& block, float amount) noexcept
{
    const float m = peakOf (block);
    if (m > 0.0f)
    {
        const float level = std::max (20.0f * std::log10 (m), -100.0f);
        // Quieter blocks leave the tracker alone; otherwise pauses would pull the threshold down.
        if (level > -60.0f)
        {
            const float seconds = level > levelTrackDb ? 0.3f : 1.5f;
            // Using the block length makes the speed independent of block size. For 480 samples at
            // 48 kHz and a rise from -30 to -20 dB, keep is 0.967 and the tracker moves to about
            // -29.7 dB.
            const float keep = std::exp (-static_cast<float> (block.getNumSamples()) / static_cast<float> (sampleRate * seconds));
            levelTrackDb = level + (levelTrackDb - level) * keep;
        }
    }

    if (amount <= offAmount)
    {
        // Cleared on each idle block, so that switching the stage on later starts without old gain
        // reduction.
        leveler.reset();
        return;
    }

    // At an amount of 0.5 the depth is 7.5 dB and the ratio 3. A tracked level of -20 dB then
    // gives a threshold of -27.5 dB, a slope of -0.667 and 2.5 dB of make-up.
    const float depth = 9.0f * amount + 3.0f;
    const float ratio = 2.0f * amount + 2.0f;
    leveler.thresholdDb = std::clamp (levelTrackDb - depth, -45.0f, -6.0f);
    leveler.slope = 1.0f / std::max (ratio, 1.0f) - 1.0f;
    leveler.kneeDb = 10.0f;
    leveler.makeupDb = std::min ((1.0f - 1.0f / ratio) * 0.5f * depth, 6.0f);
    leveler.process (block);
}

void RepairEngine::exciteAir (juce::AudioBuffer<float>& block, double rate) noexcept
{
    exciter.process (block, rate);
}

void RepairEngine::runVoicing (juce::AudioBuffer<float>& block, int target) noexcept
{
    // Selections are made only on a change. The saturator keeps its old drive when the target goes
    // to 0, where it is not run.
    if (target != currentTarget)
    {
        // The first block after a prepare starts on its target at once; later changes fade.
        if (currentTarget < 0)
            voicing.selectTargetAtOnce (target);
        else
            voicing.selectTarget (target);
        currentTarget = target;
        if (target > 0)
            saturator.setDrive (MicVoicing::targetTable[static_cast<size_t> (target)][MicVoicing::saturation], 3.0f);
    }

    // The convolver runs for target 0 as well, since a fade to Off still has to finish.
    voicing.process (block);
    if (currentTarget > 0)
        saturator.process (block);
}

// Imitates a phone line: band limiting, sample-and-hold at 8 kHz, coarse logarithmic steps and
// compression, in that order. Filtering first removes most of what would fold back when the rate
// drops.
void RepairEngine::runCellPhone (juce::AudioBuffer<float>& block) noexcept
{
    juce::dsp::AudioBlock<float> audio (block);
    juce::dsp::ProcessContextReplacing<float> context (audio);
    for (auto& filter : cellFilters)
        filter.process (context);

    const int numSamples = block.getNumSamples();
    const int channels = std::min (block.getNumChannels(), 2);
    const float step = getCellPhaseStep();
    static const float logScale = 1.0f / std::log (61.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        // One phase serves both channels, so they take new values together. Subtracting 1 keeps
        // the remainder: at 44.1 kHz a value lasts 5 or 6 samples and the average rate stays 8
        // kHz.
        cellPhase += step;
        const bool take = cellPhase >= 1.0f;
        if (take)
            cellPhase -= 1.0f;

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = block.getWritePointer (ch);
            if (take)
            {
                const float v = std::clamp (x[i], -1.0f, 1.0f);
                // logScale is 1 / ln 61, so full scale maps to 1. The curve is not undone later,
                // which lifts quiet sounds: 0.1 becomes 0.473, rounds to 60/127, and the blend
                // with the input holds 0.417.
                const float y = std::copysign (std::log (1.0f + 60.0f * std::abs (v)) * logScale, v);
                const float q = std::round (127.0f * y) / 127.0f;
                cellHeld[ch] = v + 0.85f * (q - v);
            }
            x[i] = cellHeld[ch];
        }
    }

    // The compressor was prepared for numChannels, so further channels of the block must not reach
    // it.
    const int compressed = std::min (block.getNumChannels(), numChannels);
    for (int ch = 0; ch < compressed; ++ch)
    {
        float* x = block.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] = cellCompressor.processSample (ch, x[i]);
    }

    // Adds 3 dB, a factor of about 1.41, after the compressor.
    block.applyGain (std::pow (10.0f, 0.15f));
}

} // namespace dovetone
