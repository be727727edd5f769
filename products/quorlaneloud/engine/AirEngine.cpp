/*
 * Processes vocal audio in place, and publishes meter readings through atomics that the editor can
 * read from another thread. prepare() must run first; process() then cuts each buffer into slices
 * no longer than the prepared size and sends them through processSlice(). There an equalised copy
 * of the signal is excited at a higher rate and blended back under control of the dry vocal's
 * level, followed by saturation, bus compression, de-harshing, de-essing, the dry/wet mix and the
 * limiter. A delayed dry path runs alongside for bypass, so quality and latency are settled before
 * either path is used.
 */
#include "AirEngine.h"

#include "BufferViews.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace loud
{

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

float fraction (const RawParamTable& params, ParamIndex index) noexcept
{
    // Turns a percentage into 0..1: 50 gives 0.5 and 150 is held at 1. Non-finite values become
    // zero first, because a NaN would pass through the clamp unchanged. The table entry is
    // dereferenced unchecked, so every pointer in it must be set.
    return std::clamp (ndsp::finiteOrZero (params[static_cast<size_t> (index)]->load (std::memory_order_relaxed)) / 100.0f, 0.0f, 1.0f);
}

float rawValue (const RawParamTable& params, ParamIndex index) noexcept
{
    return ndsp::finiteOrZero (params[static_cast<size_t> (index)]->load (std::memory_order_relaxed));
}

bool isOn (const RawParamTable& params, ParamIndex index) noexcept
{
    return rawValue (params, index) > 0.5f;
}

float dbToGain (float db) noexcept
{
    // -100 dB and anything lower count as silence and return exactly zero, as does a NaN, which
    // fails the comparison. 4.5 dB gives about 1.68.
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

void runFilter (ndsp::StereoBiquad& filter, juce::AudioBuffer<float>& block) noexcept
{
    // A mono block passes null for the right channel. At least one channel must be present.
    filter.process (block.getWritePointer (0), block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr,
                    block.getNumSamples());
}

// Settings up to 0.1% count as off for the bus glue and the de-harsh.
constexpr float gateAmount = 0.001f;
}

AirEngine::AirEngine() = default;

void AirEngine::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    // Unusable arguments are replaced here, so the rest of the class can rely on a positive rate,
    // one or two channels and a block size of at least one.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    preparedBlockSize = std::max (1, maximumBlockSize);

    // Existing storage is reused where it is large enough, and the contents are not kept. The
    // reset() at the end of prepare() clears all three buffers.
    dryBuffer.setSize (numChannels, preparedBlockSize, false, false, true);
    airBuffer.setSize (numChannels, preparedBlockSize, false, false, true);
    bypassBuffer.setSize (numChannels, preparedBlockSize, false, false, true);

    // A first assignment reserves the coefficient storage, so later refills never allocate.
    presenceEq.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 3500.0f, 0.9f, 1.0f));
    gasEq.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 7000.0f, 0.8f, 1.0f));
    airShelf.setCoefficients (ArrayCoefficients::makeHighShelf (sampleRate, 12000.0f, 0.5f, 1.0f));
    smoothCut.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 2200.0f, 1.0f, 1.0f));

    // The channel count is set as a field because prepare() does not take it, so it has to come
    // first.
    oversampler.numChannels = numChannels;
    oversampler.prepare (sampleRate, preparedBlockSize);

    const bool highQuality = oversampler.useHq.load();
    // The exciter works inside the oversampler, so it is prepared for the raised rate and not for
    // the host's.
    exciter.prepare (sampleRate * (highQuality ? oversampler.hqRatio : oversampler.ecoRatio), numChannels, exciterCornerHz);
    vocalFollower.prepare (sampleRate);
    vocalFollower.setTimes (12.0f, 280.0f);

    saturator.setSampleRate (sampleRate);
    saturator.setModel (ndsp::Saturator::tubeCurve);
    saturator.setDrive (0.0f, 4.0f);

    levelMatch.prepare (sampleRate, preparedBlockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    deHarsh.band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    deHarsh.band.setCutoffFrequency (3200.0f);
    deHarsh.band.setResonance (1.4f);
    deHarsh.follower.setTimes (1.0f, 45.0f);
    deHarsh.prepare (sampleRate, numChannels);
    deEsser.prepare (sampleRate, numChannels);

    limiter.prepare (sampleRate, numChannels);
    // processSlice() updates the limiter only when the ceiling differs from ceilingDb, so the
    // limiter has to start out in agreement with that value.
    limiter.setCeiling (dbToGain (ceilingDb.load()));

    busGlue.setTimes (8.0f, 140.0f);
    busGlue.prepare (sampleRate);

    const int alignRing = 4096;   // far beyond any oversampler's delay
    // The dry line has to cover the latency of the whole chain, so its length follows the rate:
    // 12000 samples at 48 kHz.
    dryDelay.prepare (numChannels, static_cast<int> (std::ceil (0.25 * sampleRate)));
    mainAlign.prepare (numChannels, alignRing);
    dryAlign.prepare (numChannels, alignRing);

    monitorSim.prepare (sampleRate, numChannels);

    bypassFade.prepare (sampleRate);
    mixer.prepare (sampleRate);
    // -1 lies outside the 0..1 range of the amounts, so the first updateMacroEq() computes all
    // four filters for the new rate. Without this they would stay flat until a knob moved.
    lastLoud = lastGas = lastAir = lastSmooth = -1.0f;
    reset();
}

void AirEngine::resetSignalState() noexcept
{
    // Clears the processed path only. processSlice() also calls this in mid-stream when the chain
    // restarts after a bypass, so dryDelay, the bypass fade and the meters are left alone: the
    // delayed dry signal must go on sounding while the chain fills up again.
    for (auto* filter : { &presenceEq, &gasEq, &airShelf, &smoothCut })
        filter->reset();
    exciter.reset();
    oversampler.reset();
    deHarsh.reset();
    deEsser.reset();
    vocalFollower.value = 0.0f;
    busGlue.reset();
    saturator.reset();
    limiter.reset();
    mainAlign.reset();
    dryAlign.reset();
    dryBuffer.clear();
    airBuffer.clear();
}

void AirEngine::reset() noexcept
{
    resetSignalState();
    dryDelay.reset();
    monitorSim.reset();
    levelMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();
    bypassBuffer.clear();
    bypassFade.reset();
    // The 1.0 is only a placeholder. With mixPrimed false, the first processed slice jumps to the
    // real MIX value and does not glide there from fully wet.
    mixer.reset (1.0f);
    mixPrimed = false;
}

void AirEngine::chooseQuality (const RawParamTable& params) noexcept
{
    oversampler.useHq.store (isOn (params, hqIndex));
}

int AirEngine::latencySamples() const noexcept
{
    // The two stages whose delay the dry path has to match. The value can change with the quality
    // choice, so it should be read after chooseQuality().
    return oversampler.getLatencySamples() + limiter.getLatencySamples();
}

void AirEngine::updateMacroEq (const RawParamTable& params) noexcept
{
    const float loudAmount = fraction (params, loudIndex);
    const float gasAmount = fraction (params, gasIndex);
    const float airAmount = fraction (params, airIndex);
    const float smoothAmount = fraction (params, smoothIndex);

    // Coefficients are computed only when an amount has moved, since each set costs trigonometry
    // and a power on the audio thread. PRESENCE at 50 gives 2.25 dB, a gain of about 1.30.
    if (! ndsp::approximatelyEqual (loudAmount, lastLoud))
    {
        presenceEq.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 3500.0f, 0.9f, dbToGain (4.5f * loudAmount)));
        lastLoud = loudAmount;
    }
    if (! ndsp::approximatelyEqual (gasAmount, lastGas))
    {
        gasEq.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 7000.0f, 0.8f, dbToGain (3.5f * gasAmount)));
        lastGas = gasAmount;
    }
    if (! ndsp::approximatelyEqual (airAmount, lastAir))
    {
        // A 12 kHz shelf has no meaning at or past Nyquist of a low base rate.
        const float shelfHz = std::min (12000.0f, static_cast<float> (0.45 * sampleRate));
        // At 22050 Hz the shelf sits at 9922.5 Hz; from about 26.7 kHz upwards the full 12 kHz
        // applies.
        airShelf.setCoefficients (ArrayCoefficients::makeHighShelf (sampleRate, shelfHz, 0.5f, dbToGain (8.0f * airAmount)));
        lastAir = airAmount;
    }
    if (! ndsp::approximatelyEqual (smoothAmount, lastSmooth))
    {
        // The only one of the four that cuts: SMOOTH at 100 takes 3 dB out around 2.2 kHz.
        smoothCut.setCoefficients (ArrayCoefficients::makePeakFilter (sampleRate, 2200.0f, 1.0f, dbToGain (-3.0f * smoothAmount)));
        lastSmooth = smoothAmount;
    }
}

void AirEngine::processAirLayer (juce::AudioBuffer<float>& block, double rate) noexcept
{
    // The stage runs at x4 or x2 as the block's quality flag says; the corner stays at 8 kHz.
    exciter.process (block, rate);
}

void AirEngine::runInputFilters (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& air) noexcept
{
    // Mono goes through the filters one after another. The copy is taken after presence and gas,
    // so the air layer carries both, while the shelf acts on the copy alone.
    if (block.getNumChannels() < 2)
    {
        runFilter (presenceEq, block);
        runFilter (gasEq, block);
        ndsp::copyChannels (air, block);
        runFilter (airShelf, air);
        return;
    }

    // Presence, gas and the air shelf in one pass: each sample goes through the three sections in
    // turn (the shelf on the copy for the air layer), so their serial chains overlap; each value
    // is the one the three block-long passes give.
    auto presence = presenceEq.lanes(), gas = gasEq.lanes(), shelf = airShelf.lanes();
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    float* airLeft = air.getWritePointer (0);
    float* airRight = air.getWritePointer (1);
    for (int i = 0, n = block.getNumSamples(); i < n; ++i)
    {
        // Left and right travel in the two lowest lanes and the upper two stay zero, so one step
        // filters both channels.
        const __m128 filtered = gas.step (presence.step (_mm_setr_ps (left[i], right[i], 0.0f, 0.0f)));
        left[i] = _mm_cvtss_f32 (filtered);
        // _mm_cvtss_f32 reads only the lowest lane, so the right channel is moved there first.
        right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (filtered, filtered, _MM_SHUFFLE (1, 1, 1, 1)));
        // The shelved value goes only to the air buffer; the block has already received the value
        // without the shelf.
        const __m128 shelved = shelf.step (filtered);
        airLeft[i] = _mm_cvtss_f32 (shelved);
        airRight[i] = _mm_cvtss_f32 (_mm_shuffle_ps (shelved, shelved, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    // The loop worked on local lane objects. Handing their final state back lets the next block
    // continue from it; otherwise each block would start from old filter memory and click.
    presenceEq.keep (presence);
    gasEq.keep (gas);
    airShelf.keep (shelf);
}

void AirEngine::crossFadeAirLayer (juce::AudioBuffer<float>& buffer, float air, float sprotect) noexcept
{
    const int channels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // How far a loud vocal pushes the air down: 0.55 with S-PROTECT at zero, 0.9 at full.
    const float depth = 0.55f + 0.35f * sprotect;
    const float channelScale = 1.0f / static_cast<float> (channels);
    // The smoothing carries on from the value stored by the previous block, so the atomic serves
    // as both the filter's memory and the published reading.
    float smoothedLevel = airLevel.load (std::memory_order_relaxed);

    // In chunks: the follower and the weights run sample by sample, then each channel blends over
    // the chunk in one straight loop, with the same arithmetic per sample.
    constexpr int chunk = 64;
    float weights[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        // The last chunk may be shorter: 100 samples run as 64 and 36.
        const int count = std::min (chunk, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            float level = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                level += std::abs (dryBuffer.getReadPointer (ch)[start + i]);

            // The follower listens to the dry signal, so neither the equalisers nor the exciter
            // influence the ducking.
            const float envelope = vocalFollower.process (level * channelScale);
            // The louder the vocal, the less air. The duck is complete once the envelope reaches
            // about 0.154 (1 / 6.5). With S-PROTECT at zero, duck is then 0.45 and the weight 0.35
            // + 0.65 * 0.45 = 0.64 of AIR; at full they are 0.1 and 0.415. In silence the weight
            // equals AIR.
            const float duck = 1.0f - std::clamp (6.5f * envelope, 0.0f, 1.0f) * depth;
            // Smoothed for the display only; the weight below uses the unsmoothed duck.
            smoothedLevel = 0.08f * duck + 0.92f * smoothedLevel;
            weights[i] = (0.35f + 0.65f * duck) * air;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch) + start;
            const float* layer = airBuffer.getReadPointer (ch) + start;
            for (int i = 0; i < count; ++i)
                x[i] += (layer[i] - x[i]) * weights[i];
        }
    }

    airLevel.store (smoothedLevel, std::memory_order_relaxed);
}

void AirEngine::runBusGlue (juce::AudioBuffer<float>& buffer, float bus) noexcept
{
    // Resetting while off means the compressor starts without old gain reduction when BUS is
    // turned up again.
    if (bus <= gateAmount)
    {
        busGlue.reset();
        return;
    }

    // More BUS lowers the threshold and raises the ratio together. At 50% the threshold is -17 dB,
    // the ratio 2.75 and the slope about -0.64; the make-up is 0.636 * 0.4 * 11 = 2.8 dB. At 100%
    // the values are -26 dB, 4 and 6 dB, which is also the limit for the make-up.
    const float threshold = -8.0f - 18.0f * bus;
    const float ratio = 1.5f + 2.5f * bus;
    busGlue.kneeDb = 8.0f;
    busGlue.thresholdDb = threshold;
    busGlue.slope = 1.0f / std::max (ratio, 1.0f) - 1.0f;
    busGlue.makeupDb = std::min ((1.0f - 1.0f / ratio) * 0.4f * (-threshold - 6.0f), 6.0f);
    busGlue.process (buffer);
}

void AirEngine::process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept
{
    const int total = buffer.getNumSamples();
    // With a slice length of zero the loop below would never advance.
    if (total <= 0 || preparedBlockSize == 0)
        return;

    // Channels beyond the prepared count are silenced, so they don't carry unprocessed sound past
    // the engine.
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    for (int ch = channels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, total);

    // Callers keep to the prepared size; a longer block is still processed whole, in slices.
    float* pointers[2] {};
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            pointers[ch] = buffer.getWritePointer (ch) + start;
        // The slice refers to the caller's memory, so the work is done in place with no copy. With
        // 512 prepared, a block of 1200 runs as 512, 512 and 176.
        juce::AudioBuffer<float> slice (pointers, channels, std::min (preparedBlockSize, total - start));
        processSlice (slice, params);
    }
}

void AirEngine::processSlice (juce::AudioBuffer<float>& block, const RawParamTable& params) noexcept
{
    const int channels = block.getNumChannels();
    const int numSamples = block.getNumSamples();

    // Taken before anything alters the block, as is the level match's copy of the input below.
    inputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    const bool bypass = isOn (params, bypassIndex);
    const bool match = isOn (params, matchIndex);

    levelMatch.holdInput (block);

    // The quality choice is taken in bypass too, so the reported latency and the dry path follow
    // "hq" at once and nothing moves in time when bypass is released.
    chooseQuality (params);

    // The dry path always records; its delayed copy is heard while bypassed and through the
    // shared crossfade into and out of the bypass.
    const auto plan = bypassFade.begin (bypass, latencySamples());
    // A view of the first numSamples of the bypass buffer. It fits because process() never passes
    // on more than the prepared size.
    auto aligned = ndsp::bufferView (bypassBuffer, channels, numSamples);
    if (bypassFade.needsDry())
    {
        // A copy is delayed here because the block itself may still have to go through the chain
        // undelayed.
        ndsp::copyChannels (aligned, block);
        dryDelay.process (aligned, latencySamples(), true);
        levelMatch.applyGain (aligned, match);
    }
    else
    {
        // Only records: the block goes on unchanged, and the history is ready when a bypass
        // begins.
        dryDelay.process (block, latencySamples(), false);
    }

    if (! plan.runChain)
    {
        // Fully bypassed, so the delayed dry signal becomes the output. The meters still run on
        // it, but the return comes before the scope and the monitor simulation, which see nothing
        // of a bypassed block.
        levelMatch.measureHeldInput();
        ndsp::copyChannels (block, aligned);
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
        outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);
        return;
    }

    // What the processed path held from before the bypass must not play again: it starts clean
    // while the crossfade covers its latency with the aligned dry signal.
    if (plan.restartChain)
        resetSignalState();

    // Both views share storage with dryBuffer and airBuffer. crossFadeAirLayer() reads those
    // members directly and so sees what is written and aligned through the views.
    auto dry = ndsp::bufferView (dryBuffer, channels, numSamples);
    auto air = ndsp::bufferView (airBuffer, channels, numSamples);
    ndsp::copyChannels (dry, block);

    updateMacroEq (params);
    runInputFilters (block, air);

    const float gasAmount = fraction (params, gasIndex);
    const float airAmount = fraction (params, airIndex);
    // GAS and AIR drive the exciter together. GAS 50 and AIR 60 give 0.3 + 0.3 = 0.6, so a drive
    // of 4 and an amount of 0.3. Both at full would make 1.1, which is held at 1. The result is
    // heard only through the cross-fade, so with AIR at zero it stays silent.
    const float excite = std::clamp (0.6f * gasAmount + 0.5f * airAmount, 0.0f, 1.0f);
    exciter.setDrive (1.0f + 5.0f * excite);
    exciter.setAmount (0.5f * excite);

    oversampler.process (air, [this] (juce::AudioBuffer<float>& up, double rate) { processAirLayer (up, rate); });

    // The air copy comes back late by the oversampler's delay; the main block and the dry copy
    // wait for it, so the cross-fade adds in phase instead of combing.
    const int oversamplerDelay = oversampler.getLatencySamples();
    mainAlign.process (block, oversamplerDelay, true);
    dryAlign.process (dry, oversamplerDelay, true);

    crossFadeAirLayer (block, airAmount, fraction (params, sprotectIndex));

    // Placed after the blend, so the cut acts on the air layer too.
    runFilter (smoothCut, block);

    const float smooth = fraction (params, smoothIndex);
    // The choice index is moved up by one, so 0, 1 and 2 select curves 1, 2 and 3. The clamp keeps
    // a stray value within the known curves.
    const int curve = std::clamp (static_cast<int> (rawValue (params, satcharIndex)) + 1, 0, 3);
    if (curve != saturator.curve)
        saturator.setModel (curve);
    saturator.setDrive (0.3f * smooth, 4.0f);
    saturator.process (block);

    runBusGlue (block, fraction (params, busIndex));

    // At zero the de-harsh is off, not at its gentlest: even then it would cut 3 dB of the band.
    const float harsh = fraction (params, harshIndex);
    if (harsh > gateAmount)
    {
        // The band threshold is fixed at about 0.126; the knob changes only slope and depth.
        // HARSHNESS at 50 gives a slope of 6.5 and a depth of 0.65.
        deHarsh.threshold = std::pow (10.0f, -0.9f);
        deHarsh.slope = 1.0f + 11.0f * harsh;
        deHarsh.maxDepth = 0.3f + 0.7f * harsh;
        deHarsh.floor = 0.0f;
    }
    harshReductionDb.store (deHarsh.processOrRest (block, harsh > gateAmount), std::memory_order_relaxed);

    const float sprotect = fraction (params, sprotectIndex);
    // S-PROTECT raises slope and depth while lowering the threshold: at 50 they are 9, 0.625 and
    // 0.06. The same knob has already deepened the ducking of the air layer.
    deEsser.amount = sprotect;
    deEsser.slope = 2.0f + 14.0f * sprotect;
    deEsser.maxDepth = 0.3f + 0.65f * sprotect;
    deEsser.threshold = 0.1f - 0.08f * sprotect;
    deEsser.process (block);
    // With the knob at zero the reading is forced to zero, whatever the de-esser still holds.
    essReductionDb.store (sprotect > 1.0e-4f ? deEsser.reductionDb.load (std::memory_order_relaxed) : 0.0f, std::memory_order_relaxed);

    const float mix = fraction (params, mixIndex);
    if (! mixPrimed)
    {
        mixer.reset (mix);
        mixPrimed = true;
    }
    // The dry copy is late by the oversampler's delay only, which is all the wet path has gathered
    // so far. The limiter comes afterwards and delays the mix as a whole, so both parts stay in
    // phase and the ceiling covers the dry part too.
    mixer.setTarget (mix);
    mixer.apply (block, dry);

    const float ceiling = std::clamp (rawValue (params, ceilingIndex), -3.0f, 0.0f);
    if (! ndsp::approximatelyEqual (ceiling, ceilingDb.load (std::memory_order_relaxed)))
    {
        // ceilingDb is both the value the editor compares true peaks with and the memory that
        // keeps the limiter from being set again on every block.
        ceilingDb.store (ceiling, std::memory_order_relaxed);
        limiter.setCeiling (dbToGain (ceiling));
    }
    limiter.process (block);

    // After the limiter the block is late by the full latency, the same as the aligned dry signal,
    // so the two can be cross-faded in time.
    bypassFade.apply (block, aligned);

    levelMatch.measureAndUpdate (block, numSamples);

    truePeak.process (block);
    loudness.process (block);
    correlation.process (block);
    scope.write (block);
    outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    // The monitor simulation comes last, after the meters and the scope, so choosing a speaker
    // changes what is heard but none of the readings.
    monitorSim.setMode (static_cast<int> (rawValue (params, monitorIndex)));
    monitorSim.process (block);
}

} // namespace loud
