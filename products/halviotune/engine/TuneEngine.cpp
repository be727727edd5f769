/*
 * Runs the voice chain in place on a block: pitch correction, then formant colour, shelf and
 * octave layer, robot, doubler, smoothing and saturation, feel, widening, mix, snap delay and
 * limiter, with metering at both ends. process cuts a block into slices no longer than the
 * prepared size and processSlice does the work, reading its settings from atomics that may be
 * null. prepare must come first, as it sizes the buffers the slices are copied into. One latency
 * sum ties the stages together: the dry path is delayed by the same figure that is reported, so a
 * bypass crossfade stays in time.
 */
#include "TuneEngine.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace htune
{

namespace
{
    constexpr double formantHz[3] = { 700.0, 1200.0, 2600.0 };
    constexpr double snapCentreMs = 20.0;     // the snap stage's fixed share of the latency
    constexpr double snapMaxMs = 40.0;
    constexpr float outputCeiling = 4.0f;        // +12 dBFS: a safety net, never a sound

    // Turns a 0..100 parameter into 0..1, so 80 gives 0.8 and 130 is clamped to 1. A null pointer
    // or a non-finite value yields the fallback, which is returned as given, without the clamp.
    float readPercent (TuneEngineParams::Value p, float fallback) noexcept
    {
        if (p == nullptr)
            return fallback;
        const float v = p->load (std::memory_order_relaxed) / 100.0f;
        return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : fallback;
    }

    // A NaN compares false against 0.5 and so reads as off; the fallback applies to a null pointer
    // alone.
    bool readSwitch (TuneEngineParams::Value p, bool fallback) noexcept
    {
        return p == nullptr ? fallback : p->load (std::memory_order_relaxed) > 0.5f;
    }

    float readRaw (TuneEngineParams::Value p, float fallback) noexcept
    {
        if (p == nullptr)
            return fallback;
        const float v = p->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }

    float blockMagnitude (const juce::AudioBuffer<float>& buffer) noexcept
    {
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
        return peak;
    }

    // The last guard: nothing non-finite, and nothing beyond +12 dBFS, leaves the engine.
    void guardOutput (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* out = buffer.getWritePointer (ch);
            for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
                out[i] = std::clamp (ndsp::finiteOrZero (out[i]), -outputCeiling, outputCeiling);
        }
    }

    // A view of the first `channels` channels of `buffer`, `count` samples from `offset`; the
    // pointer table lives inside the view, so nothing is allocated.
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int offset, int count) noexcept
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, offset, count);
    }
}

TuneEngine::TuneEngine()
{
    for (auto& bin : pitchClassHistogram)
        bin.store (0.0f);
}

// The order matters in two places: oversampling gets its latency before saturatorBypass takes it,
// and reset comes last because it touches the stages prepared above. An unusable rate falls back
// to 44100, and the channel count is held to 1 or 2, the most that the two-lane formant code and
// the pointer table in applySnapDelay can take.
void TuneEngine::prepare (double newSampleRate, int maxBlockSize, int channels)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    numChannels = channels < 1 ? 1 : std::min (channels, 2);
    preparedBlockSize = std::max (1, maxBlockSize);

    for (auto* work : { &tunedCopy, &formantCopy, &octaveCopy, &alignedDry })
        work->setSize (numChannels, preparedBlockSize, false, true, false);

    // The first coefficients allocate the sections' storage, here rather than on the audio thread.
    for (size_t i = 0; i < formantPeaks.size(); ++i)
        formantPeaks[i].setCoefficients (
            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, (float) formantHz[i], 3.0f, 1.0f));
    flavourShelf.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, 9000.0f, 0.5f, 1.0f));

    corrector.prepare (sampleRate, numChannels, preparedBlockSize);

    octaveShifter.prepare (sampleRate, numChannels);
    octaveShifter.ratio = 2.0f;
    robot.prepare (sampleRate, numChannels);
    doubler.prepare (sampleRate, numChannels);

    deHarsh.band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    deHarsh.band.setCutoffFrequency (4000.0f);
    deHarsh.band.setResonance (1.2f);
    deHarsh.follower.setTimes (1.0f, 45.0f);
    deHarsh.prepare (sampleRate, numChannels);
    deEsser.prepare (sampleRate, numChannels);

    saturator.setModel (ndsp::Saturator::tanhCurve);
    saturator.preGain = 1.0f;
    saturator.setDrive (0.0f, 4.0f);

    oversampling.numChannels = numChannels;
    oversampling.sampleRate = sampleRate;
    oversampling.maximumBlockSize = preparedBlockSize;
    oversampling.hqRatio = 4;
    oversampling.ecoRatio = 1;
    oversampling.hq = oversampling.makeOversampler (2);
    oversampling.eco = oversampling.makeOversampler (0);   // none: eco saturates at the base rate
    // The pair reports the latency figures its own prepare works out; these oversamplers are
    // made here, so their figures are stored here.
    oversampling.hqLatency.store (oversampling.hq != nullptr ? oversampling.hq->getLatencyInSamples() : 0);
    oversampling.ecoLatency.store (0);
    saturatorBypass.prepare (numChannels, preparedBlockSize, oversampling.hqLatency.load(),
                             std::max (1, static_cast<int> (std::lround (0.005 * sampleRate))));

    widener.prepare (sampleRate, numChannels);
    feel.prepare (sampleRate, numChannels);
    limiter.prepare (sampleRate, std::pow (10.0f, -0.015f), 80.0f);
    // A quarter of a second, 12000 samples at 48 kHz, has to cover whatever getLatencySamples
    // returns, since that is the delay processSlice asks of this line.
    dryDelay.prepare (numChannels, (int) std::ceil (0.25 * sampleRate));
    mixAlign.prepare (numChannels, (int) std::ceil (0.01 * sampleRate) + 256);
    mixer.prepare (sampleRate);
    bypassFade.prepare (sampleRate);
    monitor.prepare (sampleRate, numChannels);
    loudnessMatch.prepare (sampleRate, preparedBlockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    // An offset of +20 ms on top of the 20 ms centre needs 40 ms, 1920 samples at 48 kHz; the 8
    // extra keep that longest delay inside the line.
    snapDelay.prepare ((int) std::lround (sampleRate * snapMaxMs / 1000.0) + 8);
    snapDelaySmoothed.reset ((int) std::floor (0.08 * sampleRate));

    // Values outside the reachable ranges (-12..12 and 0..1) make the first comparison in
    // processSlice fail, so the filters get real coefficients before their first use at the new
    // rate.
    lastFormantShift = -999.0f;
    lastFlavour = -1.0f;
    reset();
}

// Empties the stages that hold processed audio. processSlice calls it when the chain restarts
// after a bypass, so the dry delay, meters, level matching, crossfade and histogram are left
// alone: they keep running, or keep their readings, through a bypass. reset clears those as well.
void TuneEngine::resetSignalState() noexcept
{
    corrector.reset();
    for (auto& peak : formantPeaks)
        peak.reset();
    flavourShelf.reset();
    octaveShifter.reset();
    robot.prepare (sampleRate, numChannels);   // clears its phase and filter memory
    doubler.reset();
    deHarsh.reset();
    deEsser.reset();
    saturator.reset();
    oversampling.reset();
    saturatorBypass.reset();
    widener.reset();
    feel.reset();
    limiter.reset();
    monitor.reset();

    snapDelay.reset();
    const float centre = (float) std::lround (sampleRate * snapCentreMs / 1000.0);
    snapDelaySmoothed.setCurrentAndTargetValue (centre);
    // Unprimed, the next applySnapDelay jumps to the delay the parameter asks for instead of
    // gliding there from the centre.
    snapDelayPrimed = false;

    mixAlign.reset();

    tunedCopy.clear();
    formantCopy.clear();
    octaveCopy.clear();
}

void TuneEngine::reset() noexcept
{
    for (auto& bin : pitchClassHistogram)
        bin.store (0.0f, std::memory_order_relaxed);
    lastHistogramNote = -1.0f;

    resetSignalState();

    dryDelay.reset();
    loudnessMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();

    bypassFade.reset();
    mixer.reset (1.0f);
    mixPrimed = false;
}

// Lets the owner settle the two switches that change the delay without running audio, so
// getLatencySamples answers for the new settings at once. processSlice repeats the same steps and
// finds nothing to change if the parameters have not moved since.
void TuneEngine::applyLatencyModes (const TuneEngineParams& params) noexcept
{
    const bool live = readSwitch (params.live, false);
    if (live != corrector.liveTracking)
    {
        corrector.liveTracking = live;
        corrector.updateDetectorRange();
        corrector.reset();
    }
    oversampling.useHq.store (readSwitch (params.hq, true));
}

// Adds up the delays along the chain. The snap share is the 20 ms centre, 960 samples at 48 kHz,
// whatever offset the user picks, so a non-zero offset moves the voice against the reported figure
// rather than changing it. Live tracking drops that share because applySnapDelay then returns
// without delaying.
int TuneEngine::getLatencySamples() const noexcept
{
    const int snap = corrector.liveTracking ? 0 : (int) std::lround (sampleRate * snapCentreMs / 1000.0);
    return corrector.getLookahead() + snap + oversampling.getLatencySamples() + feel.latencySamples();
}

float TuneEngine::getHistogramBin (int pitchClass) const noexcept
{
    return pitchClassHistogram[(size_t) (((pitchClass % 12) + 12) % 12)].load (std::memory_order_relaxed);
}

KeyGuess TuneEngine::detectKey() const noexcept
{
    float bins[12];
    for (int k = 0; k < 12; ++k)
        bins[k] = pitchClassHistogram[(size_t) k].load (std::memory_order_relaxed);
    return guessKey (bins);
}

void TuneEngine::copyInto (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& source) noexcept
{
    const int channels = std::min (source.getNumChannels(), work.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        work.copyFrom (ch, 0, source, ch, 0, source.getNumSamples());
}

// The rate is set on each call because it follows the path in use: the oversampled rate with HQ,
// the base rate in eco.
void TuneEngine::saturateOversampled (juce::AudioBuffer<float>& block, double rate) noexcept
{
    saturator.setSampleRate (rate);
    saturator.process (block);
}

void TuneEngine::process (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || preparedBlockSize <= 0 || buffer.getNumChannels() <= 0)
        return;

    if (numSamples <= preparedBlockSize)
    {
        processSlice (buffer, params);
        return;
    }

    // A block longer than prepared is cut up: 1200 samples with 512 prepared run as 512, 512 and
    // 176. Each slice reads the parameters again, and the stages carry their state from one to the
    // next.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        auto slice = viewOf (buffer, buffer.getNumChannels(), start, std::min (preparedBlockSize, numSamples - start));
        processSlice (slice, params);
    }
}

// Moves the three centres by the shift in semitones: +12 doubles them to 1400, 2400 and 5200 Hz,
// -12 halves them. The gain 10^0.25, about 1.78, is 5 dB. Remembering the shift lets processSlice
// skip this until it changes.
void TuneEngine::updateFormantFilters (float shift) noexcept
{
    const double r = std::exp2 ((double) shift / 12.0);
    const float gain = std::pow (10.0f, 0.25f);
    for (size_t i = 0; i < formantPeaks.size(); ++i)
    {
        const double hz = std::clamp (formantHz[i] * r, 100.0, 16000.0);
        formantPeaks[i].setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, (float) hz, 3.0f, gain));
    }
    lastFormantShift = shift;
}

void TuneEngine::blendFormantsStereo (float* left, float* right, int numSamples, float depth) noexcept
{
    // The three resonances in a row on each sample, both channels in two lanes, then the blend:
    // the same floats as running each section over the block in turn and blending afterwards,
    // without three passes over a copy.
    auto first = formantPeaks[0].lanes();
    auto second = formantPeaks[1].lanes();
    auto third = formantPeaks[2].lanes();
    const __m128 amount = _mm_set1_ps (depth);
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 x = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
        const __m128 coloured = third.step (second.step (first.step (x)));
        const __m128 y = _mm_add_ps (x, _mm_mul_ps (amount, _mm_sub_ps (coloured, x)));
        left[i] = _mm_cvtss_f32 (y);
        right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    // The loop worked on local copies of the filter memory, so it has to be written back or the
    // next block would start from stale state.
    formantPeaks[0].keep (first);
    formantPeaks[1].keep (second);
    formantPeaks[2].keep (third);
}

void TuneEngine::applySnapDelay (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept
{
    // Forgetting the priming here makes a later return from live tracking start with an empty line
    // instead of replaying audio held from before.
    if (corrector.liveTracking)
    {
        snapDelayPrimed = false;
        return;
    }

    const float offset = std::clamp ((float) std::lround (readRaw (params.snapOff, 0.0f)), -20.0f, 20.0f);
    // Maps -20..20 ms to 0..40 ms, so that an early offset is possible without reading the future:
    // at 48 kHz, -20 gives 0 samples, 0 gives 960 and 20 gives 1920.
    const float target = (float) std::lround (((double) offset + 20.0) * sampleRate / 1000.0);
    if (! snapDelayPrimed)
    {
        snapDelay.reset();
        snapDelaySmoothed.setCurrentAndTargetValue (target);
        snapDelayPrimed = true;
    }
    snapDelaySmoothed.setTargetValue (target);

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    if (snapDelaySmoothed.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            snapDelay.setDelay (snapDelaySmoothed.getNextValue());
            for (int ch = 0; ch < channels; ++ch)
            {
                snapDelay.push (ch, data[ch][i]);
                data[ch][i] = snapDelay.pop (ch);
            }
        }
        return;
    }

    // A settled delay: each channel runs on its own, four samples at a time where the delay is
    // long enough that none of the four reads meets the four writes.
    snapDelay.setDelay (snapDelaySmoothed.getTargetValue());
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = data[ch];
        int i = 0;
        if (snapDelay.canRunFour())
        {
            float taps[4];
            for (; i + 4 <= numSamples; i += 4)
            {
                // The taps go to a scratch array first because x is both input and output: storing
                // them before pushFour would feed delayed samples back into the line.
                snapDelay.popFour (ch, taps);
                snapDelay.pushFour (ch, x + i);
                std::copy_n (taps, 4, x + i);
            }
        }
        for (; i < numSamples; ++i)
        {
            snapDelay.push (ch, x[i]);
            x[i] = snapDelay.pop (ch);
        }
    }
}

void TuneEngine::processSlice (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), numChannels);

    const float flavour = readPercent (params.flavor, 0.0f);
    const float formant = readPercent (params.formant, 0.5f);
    const float robotAmount = readPercent (params.robot, 0.0f);
    const float doubleAmount = readPercent (params.doubleAmount, 0.0f);
    const float width = readPercent (params.width, 0.0f);
    const float smooth = readPercent (params.smooth, 0.0f);
    const float mix = readPercent (params.mix, 1.0f);

    // A non-finite input sample becomes silence before any stage (the dry path included) can
    // hold it.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Covers channels beyond the prepared ones as well, because the peak readings and scopes
        // below take the whole buffer.
        float* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            data[i] = ndsp::finiteOrZero (data[i]);
    }

    inputPeak.store (blockMagnitude (buffer), std::memory_order_relaxed);

    const bool live = readSwitch (params.live, false);
    // Has to precede getLatencySamples below, since the corrector's look-ahead and the snap share
    // both depend on this flag.
    if (live != corrector.liveTracking)
    {
        corrector.liveTracking = live;
        corrector.updateDetectorRange();
        corrector.reset();
    }

    // The quality flag is taken before the dry path so that the delay it uses and the latency
    // reported after this block agree, bypassed or not.
    oversampling.useHq.store (readSwitch (params.hq, true));

    const bool bypass = readSwitch (params.bypass, false);
    const bool match = readSwitch (params.match, true);

    loudnessMatch.holdInput (buffer);

    auto active = viewOf (buffer, channels, 0, numSamples);
    const int latency = getLatencySamples();

    // The dry side of a bypass switch is the input one latency late, level-matched when asked;
    // the shared crossfade moves between it and the chain either way.
    const auto plan = bypassFade.begin (bypass, latency);
    auto aligned = viewOf (alignedDry, channels, 0, numSamples);
    // Both branches feed the delay line, so when a bypass begins it already holds the input of the
    // last latency and the dry side has no gap. With no dry signal needed, active must stay
    // undelayed, as the corrector reads it next.
    if (bypassFade.needsDry())
    {
        copyInto (aligned, active);
        dryDelay.process (aligned, latency, true);
        loudnessMatch.applyGain (aligned, match);
    }
    else
    {
        dryDelay.process (active, latency, false);
    }

    // Fully bypassed, the chain is skipped, but the scopes, peaks and meters still run, on the
    // delayed dry signal.
    if (! plan.runChain)
    {
        loudnessMatch.measureHeldInput();
        copyInto (active, aligned);
        tunedScope.write (buffer);
        guardOutput (active);
        truePeak.process (active);
        loudness.process (active);
        correlation.process (active);
        outputScope.write (buffer);
        outputPeak.store (blockMagnitude (buffer), std::memory_order_relaxed);
        return;
    }

    // Everything that still holds audio from before the bypass starts clean; the crossfade
    // plays the aligned dry signal while the chain refills.
    if (plan.restartChain)
        resetSignalState();

    // Corrector controls.
    const float correct = readPercent (params.correct, 0.0f);
    const float retune = readPercent (params.rspeed, 0.8f);
    const float humanize = readPercent (params.humanize, 0.0f);
    const int scale = (int) readRaw (params.scale, 0.0f);
    const int keyIndex = (int) readRaw (params.key, 0.0f);

    corrector.midiTargets = readSwitch (params.midi, true);
    corrector.key = ((keyIndex % 12) + 12) % 12;
    corrector.scaleMode = scale < 0 ? 0 : std::min (scale, 3);
    if (scale == 3)
    {
        // Bit n stands for note switch n, so switches 0, 4 and 7 give 1 + 16 + 128 = 0x91. With
        // another scale the mask keeps its last value.
        uint32_t mask = 0;
        for (int n = 0; n < 12; ++n)
            if (readSwitch (params.notes[n], false))
                mask |= 1u << n;
        corrector.customScaleMask = mask & 0xFFFu;
    }
    corrector.correctAmount = correct;
    corrector.humanize = humanize;
    // Glide time runs from 120 ms at 0 to 1 ms at 1; the 0.8 default gives 24.8 ms, 1190 samples
    // at 48 kHz. The coefficient works per detection hop, so the hop goes into the exponent: with
    // a hop of 315, exp (-315 / 1190) is about 0.77.
    const double glideSamples = (120.0 - 119.0 * (double) retune) * 0.001 * sampleRate;
    corrector.glideCoefficient = (float) std::exp (-1.0 / (glideSamples / (double) std::max (corrector.getHopSize(), 1)));
    // Seven semitones either way: 0 gives 2^(-7/12), about 0.67, 0.5 gives 1 and 1 gives about
    // 1.5.
    corrector.grainRate = std::exp2 ((formant * 14.0f - 7.0f) / 12.0f);
    corrector.capEffectiveAmount (correct);

    corrector.process (active);

    // Histogram of confident detections, once per new detected pitch.
    if (corrector.isVoiced() && corrector.getConfidence() > 0.5f)
    {
        const float note = corrector.getDetectedNote();
        // The detector updates per hop, so short blocks can see the same note repeatedly;
        // comparing with the last one keeps a note from being counted per block.
        if (! ndsp::approximatelyEqual (note, lastHistogramNote))
        {
            const int n = (int) std::nearbyint (note);
            auto& bin = pitchClassHistogram[(size_t) (((n % 12) + 12) % 12)];
            bin.store (bin.load (std::memory_order_relaxed) + corrector.getConfidence(), std::memory_order_relaxed);
            lastHistogramNote = note;
        }
    }

    if (graphActive)
        graphFifo.push ({ (float) graphPosition, corrector.getDetectedNote(), corrector.getTargetNote(),
                          corrector.isVoiced() ? corrector.getConfidence() : 0.0f });

    // Copied after correction and before the colouring, so mix blends against the tuned voice, not
    // the raw input.
    auto tuned = viewOf (tunedCopy, channels, 0, numSamples);
    copyInto (tuned, active);
    tunedScope.write (tuned);
    // The mix's dry voice waits for the oversampler and the feel stage, so a blend below 100 %
    // adds in phase instead of combing.
    mixAlign.process (tuned, oversampling.getLatencySamples() + feel.latencySamples(), true);

    // Formant colour: three resonances moved with the formant shift, blended by its depth.
    const float shift = (formant - 0.5f) * 24.0f;
    const float depth = std::min (std::abs (shift) / 12.0f, 1.0f);
    if (depth > 0.001f)
    {
        if (shift != lastFormantShift)
            updateFormantFilters (shift);

        if (channels == 2)
        {
            blendFormantsStereo (active.getWritePointer (0), active.getWritePointer (1), numSamples, depth);
        }
        else
        {
            auto coloured = viewOf (formantCopy, channels, 0, numSamples);
            copyInto (coloured, active);
            for (auto& peak : formantPeaks)
                peak.process (coloured.getWritePointer (0), nullptr, numSamples);

            float* out = active.getWritePointer (0);
            const float* col = coloured.getReadPointer (0);
            for (int i = 0; i < numSamples; ++i)
                out[i] += depth * (col[i] - out[i]);
        }
    }

    if (flavour > 0.001f)
    {
        if (flavour != lastFlavour)
        {
            const float dB = flavour * 4.5f;
            const float factor = dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
            flavourShelf.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, 9000.0f, 0.5f, factor));
            lastFlavour = flavour;
        }

        flavourShelf.process (active.getWritePointer (0), channels > 1 ? active.getWritePointer (1) : nullptr, numSamples);

        auto octave = viewOf (octaveCopy, channels, 0, numSamples);
        copyInto (octave, active);
        octaveShifter.process (octave, 1.0f);
        for (int ch = 0; ch < channels; ++ch)
            active.addFrom (ch, 0, octave, ch, 0, numSamples, 0.28f * flavour);
    }

    if (robotAmount > 0.001f)
    {
        robot.carrier.increment = (float) (60.0 / sampleRate);
        robot.depth = robotAmount * 0.5f;
        robot.process (active);
    }

    if (doubleAmount > 0.001f)
    {
        doubler.baseDelay = (float) (0.024 * sampleRate);
        doubler.depth = (float) (0.003 * sampleRate);
        // The second rate is 13 % higher, so the two modulations drift against each other instead
        // of moving in step.
        doubler.lfos[0].increment = (float) (0.25 / sampleRate);
        doubler.lfos[1].increment = (float) (0.2825 / sampleRate);
        doubler.mix = doubleAmount * 0.5f;
        doubler.feedback = 0.0f;
        doubler.process (active);
    }

    if (smooth > 0.001f)
    {
        // At smooth 0.5, s is 0.3, giving a slope of 4.3 and a maximum depth of 0.51; the
        // threshold stays at 10^-1.1, about 0.079 or -22 dB.
        const float s = smooth * 0.6f;
        deHarsh.threshold = std::pow (10.0f, -1.1f);
        deHarsh.slope = 1.0f + 11.0f * s;
        deHarsh.maxDepth = 0.3f + 0.7f * s;
        deHarsh.floor = 0.0f;
        deHarsh.process (active);

        // Full smooth gives m = 0.5, and with it a slope of 9, a depth limit of 0.625 and a
        // threshold lowered from 0.1 to 0.06.
        const float m = std::min (smooth * 0.5f, 1.0f);
        deEsser.amount = m;
        deEsser.slope = 2.0f + 14.0f * m;
        deEsser.maxDepth = 0.3f + 0.65f * m;
        deEsser.threshold = 0.1f - 0.08f * m;
        deEsser.process (active);
    }

    // Idle, the saturator's oversampled path is a pure delay of the oversampler's latency, so a
    // setting with every stage at zero gives the input back exactly, HQ or not.
    const bool saturating = smooth > 0.001f;
    saturator.setDrive (saturating ? smooth * 0.2f : 0.0f, 4.0f);
    saturatorBypass.process (active, oversampling, saturating,
                             [this] (juce::AudioBuffer<float>& block, double rate) { saturateOversampled (block, rate); });

    // Always run: at 0 the stage is its fixed delay, which the latency counts.
    feel.amount = params.feel != nullptr ? readPercent (params.feel, 0.0f) : 0.0f;
    feel.process (active);

    widener.amount = width;
    widener.process (active);

    if (! mixPrimed)
    {
        mixer.reset (mix);
        mixPrimed = true;
    }
    mixer.setTarget (mix);
    mixer.apply (active, tuned);

    // Placed after the mix, so the blended voices shift together and stay aligned with each other.
    applySnapDelay (active, params);
    limiter.process (active);

    // The dry side joins after the limiter, so a bypassed signal is not limited, merely clamped by
    // guardOutput.
    bypassFade.apply (active, aligned);

    // From here to outputPeak the readings are taken before the monitor stage, so its colouring
    // affects neither the level match nor the meters.
    loudnessMatch.measureAndUpdate (active, numSamples);

    truePeak.process (active);
    loudness.process (active);
    correlation.process (active);
    outputScope.write (buffer);
    outputPeak.store (blockMagnitude (buffer), std::memory_order_relaxed);

    if (params.monitor != nullptr)
    {
        monitor.setMode ((int) readRaw (params.monitor, 0.0f));
        monitor.process (active);
    }

    // After the monitor, whose low-end boost may push pathological material past the limiter.
    guardOutput (active);
}

} // namespace htune
