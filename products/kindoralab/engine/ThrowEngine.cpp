#include "ThrowEngine.h"

#include "BufferViews.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace kindora
{

namespace
{
float valueOr (const RawParamTable& params, ParamIndex index, float fallback) noexcept
{
    const auto* p = params[static_cast<size_t> (index)];
    return p != nullptr ? ndsp::finiteOrZero (p->load (std::memory_order_relaxed)) : fallback;
}

float fraction (const RawParamTable& params, ParamIndex index, float fallbackPercent = 0.0f) noexcept
{
    return std::clamp (valueOr (params, index, fallbackPercent) / 100.0f, 0.0f, 1.0f);
}


// The channel mean of the dry block's magnitude at sample i: what the duck detectors hear.
float dryLevel (const juce::AudioBuffer<float>& dry, int i) noexcept
{
    const int channels = dry.getNumChannels();
    float sum = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        sum += std::abs (dry.getReadPointer (ch)[i]);
    return sum / static_cast<float> (std::max (channels, 1));
}

void setFollower (ndsp::EnvelopeFollower& follower, double rate, float attackMs, float releaseMs) noexcept
{
    follower.prepare (rate);
    follower.setTimes (attackMs, releaseMs);
    follower.value = 0.0f;
}

constexpr float gate = 0.001f;
}

double noteValueToSamples (int index, double bpm, double sampleRate) noexcept
{
    static constexpr double factors[] { 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0 };
    const double tempo = bpm > 1.0 && std::isfinite (bpm) ? bpm : 120.0;
    const double factor = index < 0 ? 1.0 : factors[std::min (index, 8)];
    return 60000.0 / tempo * factor * 0.001 * sampleRate;
}

ThrowEngine::ThrowEngine() = default;

void ThrowEngine::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    preparedBlockSize = std::max (1, maximumBlockSize);

    for (auto* b : { &dryCopy, &phoneCopy, &spaceCopy, &reverseCopy, &bypassDry })
        b->setSize (numChannels, preparedBlockSize, false, false, true);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (numChannels) };

    demonShifter.prepare (sampleRate, numChannels);

    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    *phoneHighPass.state = Array::makeHighPass (sampleRate, 450.0f, 0.9f);
    *phoneLowPass.state = Array::makeLowPass (sampleRate, std::min (3200.0f, static_cast<float> (0.45 * sampleRate)), 0.9f);
    phoneHighPass.prepare (spec);
    phoneLowPass.prepare (spec);

    gateCoefficient = static_cast<float> (std::exp (-1.0 / (0.0015 * sampleRate)));

    throwLine.prepare ({ sampleRate, static_cast<juce::uint32> (preparedBlockSize), 2 });
    throwLine.setMaximumDelayInSamples (4 + static_cast<int> (1.5 * sampleRate));

    spaceTail.prepare (sampleRate, numChannels, preparedBlockSize);
    spaceTail.setParameters (0.85f, 0.78f, 0.25f, 25.0f, 0.12f, 1.0f);
    reverseTail.prepare (sampleRate, numChannels, preparedBlockSize);
    reverseTail.setParameters (0.95f, 0.88f, 0.12f, 50.0f, 0.3f, 1.0f);

    setFollower (reverseFollower, sampleRate, 8.0f, 220.0f);
    setFollower (spaceDuckFollower, sampleRate, 5.0f, 160.0f);
    setFollower (throwFastFollower, sampleRate, 3.0f, 90.0f);
    setFollower (throwSlowFollower, sampleRate, 40.0f, 420.0f);

    widener.prepare (sampleRate, numChannels);

    limiter.prepare (sampleRate, limiterCeiling, 80.0f);
    bypassFade.prepare (sampleRate);
    mixer.prepare (sampleRate);
    monitorSim.prepare (sampleRate, numChannels);
    levelMatch.prepare (sampleRate, preparedBlockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    reset();
}

void ThrowEngine::resetEffects() noexcept
{
    demonShifter.reset();
    phoneHighPass.reset();
    phoneLowPass.reset();
    stutterPhase = 0.0f;
    gateGain = 1.0f;
    throwLine.reset();
    spaceTail.reset();
    reverseTail.reset();
    for (auto* f : { &reverseFollower, &spaceDuckFollower, &throwFastFollower, &throwSlowFollower })
        f->value = 0.0f;
    throwOpen.store (1.0f);
    throwDuckDb.store (0.0f);
    widener.reset();
    autoPanPhase = 0.0f;
    limiter.reset();
    for (auto* b : { &dryCopy, &phoneCopy, &spaceCopy, &reverseCopy })
        b->clear();
}

void ThrowEngine::reset() noexcept
{
    resetEffects();
    bypassFade.reset();
    mixer.reset (1.0f);
    mixPrimed = false;
    monitorSim.reset();
    levelMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();
}

void ThrowEngine::setTransport (double bpm, double position, bool playing) noexcept
{
    tempoBpm.store (bpm, std::memory_order_relaxed);
    beatPosition = std::isfinite (position) ? position : 0.0;
    transportPlaying = playing;
}

void ThrowEngine::processDemon (juce::AudioBuffer<float>& block, float demon) noexcept
{
    demonShifter.ratio = std::pow (2.0f, -demon);   // 0 to -12 semitones
    demonShifter.process (block, std::min (1.2f * demon, 1.0f));
}

void ThrowEngine::processPhone (juce::AudioBuffer<float>& block, float phone) noexcept
{
    auto copy = ndsp::bufferView (phoneCopy, block.getNumChannels(), block.getNumSamples());
    ndsp::copyChannels (copy, block);
    juce::dsp::AudioBlock<float> audio (copy);
    phoneHighPass.process (juce::dsp::ProcessContextReplacing<float> (audio));
    phoneLowPass.process (juce::dsp::ProcessContextReplacing<float> (audio));

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* x = block.getWritePointer (ch);
        const float* band = copy.getReadPointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            x[i] += (1.4f * band[i] - x[i]) * phone;
    }
}

void ThrowEngine::processStutter (juce::AudioBuffer<float>& block, float stutter) noexcept
{
    const double divisions = stutter < 0.4f ? 2.0 : stutter < 0.75f ? 4.0 : 8.0;
    const double tempo = tempoBpm.load (std::memory_order_relaxed);
    const float closed = 1.0f - stutter;
    const int numSamples = block.getNumSamples();

    const float rate = std::clamp (static_cast<float> (tempo / 60.0 * divisions), 0.5f, 40.0f);
    const float increment = rate / static_cast<float> (sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        bool open;
        if (transportPlaying)
        {
            const double beat = (static_cast<double> (i) * tempo / 60.0 / sampleRate + beatPosition) * divisions;
            open = beat - std::floor (beat) < 0.5;
        }
        else
        {
            // The free-running square is the sign of a sine of the phase: open for its first half.
            open = stutterPhase <= 0.5f;
            stutterPhase += increment;
            if (stutterPhase >= 1.0f)
                stutterPhase -= 1.0f;
        }

        const float target = closed + (open ? stutter : 0.0f);
        gateGain = (gateGain - target) * gateCoefficient + target;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.getWritePointer (ch)[i] *= gateGain;
    }
}

void ThrowEngine::processThrow (juce::AudioBuffer<float>& block, float amount, float duck, int syncIndex) noexcept
{
    const double notional = noteValueToSamples (syncIndex, tempoBpm.load (std::memory_order_relaxed), sampleRate);
    const float delay = notional < 1.0 ? 1.0f : static_cast<float> (std::min (notional, 1.4 * sampleRate));
    // The readout shows the echo that is heard, clamp included.
    throwDelayMs.store (static_cast<float> (delay * 1000.0 / sampleRate), std::memory_order_relaxed);
    throwLine.setDelay (delay);

    const float depth = std::max (duck, 0.35f);
    const float wet = 0.6f * amount;
    float open = throwOpen.load (std::memory_order_relaxed);
    float least = 1.0f;
    const bool stereo = block.getNumChannels() >= 2;
    float* left = block.getWritePointer (0);
    float* right = stereo ? block.getWritePointer (1) : nullptr;

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float level = stereo ? 0.5f * (std::abs (dryCopy.getReadPointer (0)[i]) + std::abs (dryCopy.getReadPointer (1)[i]))
                                   : std::abs (dryCopy.getReadPointer (0)[i]);
        const float fast = throwFastFollower.process (level);
        const float slow = throwSlowFollower.process (level);
        const float detect = std::clamp (std::max (0.95f * std::clamp (5.5f * slow - 2.0f * fast, 0.0f, 1.0f), 7.0f * fast), 0.0f, 1.0f);
        const float gain = 1.0f - detect * depth;

        if (stereo)
        {
            const float tapL = throwLine.popSample (0);
            const float tapR = throwLine.popSample (1);
            // Each side's echo returns on the other side, then bounces back with feedback 0.45.
            throwLine.pushSample (0, right[i] + 0.45f * tapR);
            throwLine.pushSample (1, left[i] + 0.45f * tapL);
            left[i] += tapL * wet * gain;
            right[i] += tapR * wet * gain;
        }
        else
        {
            const float tap = throwLine.popSample (0);
            throwLine.pushSample (0, left[i] + 0.45f * tap);
            left[i] += tap * wet * gain;
        }

        least = std::min (least, gain);
        open = 0.9f * open + 0.1f * gain;
    }

    throwOpen.store (open, std::memory_order_relaxed);
    throwDuckDb.store (least > 0.001f ? std::max (-60.0f, 20.0f * std::log10 (least)) : -60.0f, std::memory_order_relaxed);
}

void ThrowEngine::processSpace (juce::AudioBuffer<float>& block, float space, float decay, float size, float duck, bool frozen) noexcept
{
    spaceTail.setParameters (size, decay, 0.25f, 25.0f, 0.12f + 0.18f * decay * size, 1.0f);
    auto tail = ndsp::bufferView (spaceCopy, block.getNumChannels(), block.getNumSamples());
    ndsp::copyChannels (tail, block);
    spaceTail.process (tail);

    const float send = (frozen ? std::max (space, 0.5f) : space) * 0.55f;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        float g = 1.0f;
        if (duck > gate)
            g = 1.0f - std::clamp (8.0f * spaceDuckFollower.process (dryLevel (dryCopy, i)), 0.0f, 1.0f) * duck;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.getWritePointer (ch)[i] += tail.getReadPointer (ch)[i] * send * g;
    }
}

void ThrowEngine::processReverse (juce::AudioBuffer<float>& block, float reverse) noexcept
{
    auto tail = ndsp::bufferView (reverseCopy, block.getNumChannels(), block.getNumSamples());
    ndsp::copyChannels (tail, ndsp::bufferView (dryCopy, block.getNumChannels(), block.getNumSamples()));
    reverseTail.process (tail);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float g = std::clamp (1.0f - 6.0f * reverseFollower.process (dryLevel (dryCopy, i)), 0.0f, 1.0f);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.getWritePointer (ch)[i] += tail.getReadPointer (ch)[i] * g * reverse;
    }
}

void ThrowEngine::processWidth (juce::AudioBuffer<float>& block, float width) noexcept
{
    widener.amount = width;
    widener.process (block);

    const float depth = 0.35f * width;
    if (depth <= 1.0e-4f || block.getNumChannels() < 2)
        return;

    const float increment = static_cast<float> (0.6 / sampleRate);
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float s = ndsp::sineOfCycle (autoPanPhase);
        autoPanPhase += increment;
        if (autoPanPhase >= 1.0f)
            autoPanPhase -= 1.0f;
        const float angle = (1.0f + depth * s) * juce::MathConstants<float>::pi * 0.25f;
        left[i] *= juce::MathConstants<float>::sqrt2 * std::cos (angle);
        right[i] *= juce::MathConstants<float>::sqrt2 * std::sin (angle);
    }
}

void ThrowEngine::process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept
{
    const int numSamples = std::min (buffer.getNumSamples(), preparedBlockSize);
    if (numSamples <= 0 || preparedBlockSize == 0)
        return;

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    auto block = ndsp::bufferView (buffer, channels, numSamples);
    for (int ch = channels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const float throwAmount = fraction (params, throwIndex);
    const float demon = fraction (params, demonIndex);
    const float width = fraction (params, widthIndex);
    const float phone = fraction (params, phoneIndex);
    const float reverse = fraction (params, reverseIndex);
    const float stutter = fraction (params, stutterIndex);
    const float space = fraction (params, spaceIndex);
    const float mix = fraction (params, mixIndex);

    inputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    const bool bypassed = valueOr (params, bypassIndex, 0.0f) > 0.5f;
    const bool matched = valueOr (params, matchIndex, 1.0f) > 0.5f;

    levelMatch.holdInput (block);
    // No latency: the dry side of the bypass is the input itself.
    const auto plan = bypassFade.begin (bypassed, 0);
    if (! plan.runChain)
    {
        levelMatch.measureHeldInput();
        levelMatch.applyGain (block, matched);
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
        outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);
        return;
    }

    // Echoes and tails still held from before the bypass must not come back when it is
    // released: the effects start again from silence. Meters and the loudness match keep their
    // history.
    if (plan.restartChain)
        resetEffects();

    auto fadeDry = ndsp::bufferView (bypassDry, channels, numSamples);
    if (bypassFade.needsDry())
    {
        ndsp::copyChannels (fadeDry, block);
        levelMatch.applyGain (fadeDry, matched);
    }

    auto dry = ndsp::bufferView (dryCopy, channels, numSamples);
    ndsp::copyChannels (dry, block);

    if (demon > gate)
        processDemon (block, demon);
    if (phone > gate)
        processPhone (block, phone);
    if (stutter > gate)
        processStutter (block, stutter);

    if (throwAmount > gate)
    {
        const float duck = params[duckIndex] != nullptr ? fraction (params, duckIndex) : 0.55f;
        processThrow (block, throwAmount, duck, static_cast<int> (valueOr (params, syncIndex, 4.0f)));
    }
    else
    {
        throwOpen.store (1.0f, std::memory_order_relaxed);
        throwDuckDb.store (0.0f, std::memory_order_relaxed);
        throwDelayMs.store (0.0f, std::memory_order_relaxed);
    }

    const bool frozen = valueOr (params, freezeIndex, 0.0f) > 0.5f;
    spaceTail.freeze = frozen;
    if (space > gate || frozen)
        processSpace (block, space, fraction (params, decayIndex, 78.0f), fraction (params, sizeIndex, 85.0f),
                      fraction (params, duckIndex), frozen);

    if (reverse > gate)
        processReverse (block, reverse);

    processWidth (block, width);

    if (! mixPrimed)
    {
        mixer.reset (mix);
        mixPrimed = true;
    }
    mixer.setTarget (mix);
    mixer.apply (block, dry);

    limiter.process (block);

    levelMatch.measureAndUpdate (block, numSamples);

    truePeak.process (block);
    loudness.process (block);
    correlation.process (block);
    outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    if (params[monitorIndex] != nullptr)
    {
        monitorSim.setMode (static_cast<int> (valueOr (params, monitorIndex, 0.0f)));
        monitorSim.process (block);
    }

    // Last, so the dry side is heard as a full bypass hears it: unlimited and without the
    // listening simulation.
    bypassFade.apply (block, fadeDry);
}

} // namespace kindora
