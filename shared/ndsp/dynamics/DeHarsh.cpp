/*
 * Measures one filtered band of the signal and subtracts a level-dependent share of it from each
 * sample, in place. Owners set type, cutoff and resonance on `band`; each block takes up any
 * change, and the filtering itself runs in `lanes`. Both channels drive one follower and so share
 * one gain, losing the same share of the band. prepare has to come first, since process returns at
 * once while the channel count is zero.
 */
#include "DeHarsh.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void DeHarsh::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    band.prepare ({ sampleRate, 512, static_cast<juce::uint32> (numChannels) }); // block size unused
    follower.prepare (sampleRate);
    // No real cutoff equals -1, so the next call retunes the lanes even when only the sample rate
    // has changed.
    tunedCutoff = tunedResonance = -1.0f;
    followBandSettings();
    reset();
}

void DeHarsh::followBandSettings() noexcept
{
    const float cutoff = band.getCutoffFrequency(), resonance = band.getResonance();
    if (cutoff == tunedCutoff && resonance == tunedResonance)
        return;

    const auto tuning = TptFilterCoefficients::make (sampleRate, cutoff, resonance);
    lanes.setLane (0, tuning);
    lanes.setLane (1, tuning);
    tunedCutoff = cutoff;
    tunedResonance = resonance;
}

void DeHarsh::reset() noexcept
{
    band.reset();
    lanes.reset();
    follower.value = 0.0f;
    reductionDb.store (0.0f, std::memory_order_relaxed);
}

float DeHarsh::processOrRest (juce::AudioBuffer<float>& buffer, bool on) noexcept
{
    if (! on)
    {
        reset();
        return 0.0f;
    }
    process (buffer);
    return reductionDb.load (std::memory_order_relaxed);
}

void DeHarsh::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels < 1 || buffer.getNumChannels() < 1)
        return;

    juce::ScopedNoDenormals noDenormals;

    followBandSettings();
    const auto type = band.getType();

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    float largestCut = 0.0f;

    // The filter and the follower work on local copies, so their state stays in registers
    // instead of going through memory that the output stores might alias.
    TptFilterLanes filter = lanes;
    EnvelopeFollower envelopeFollower = follower;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        // A mono owner feeds the right lane silence, which keeps it at exactly zero.
        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
        const auto out = filter.step (_mm_setr_ps (xL, xR, 0.0f, 0.0f));
        alignas (16) float bands[4];
        _mm_store_ps (bands, type == juce::dsp::StateVariableTPTFilterType::bandpass ? out.bandPass
                             : type == juce::dsp::StateVariableTPTFilterType::lowpass ? out.lowPass
                                                                                       : out.highPass);
        const float bandLeft = bands[0], bandRight = bands[1];
        float level = std::abs (bandLeft);
        if (right != nullptr)
            level = std::max (level, std::abs (bandRight));

        if (! std::isfinite (level))
        {
            // Only an overflowing input gets here; start the band again rather than ring NaN.
            filter.reset();
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            // Skipping the rest leaves the follower untouched, so the envelope carries on from its
            // last finite level.
            continue;
        }

        const float envelope = envelopeFollower.process (level);
        // With threshold 0.1, slope 4 and maxDepth 0.3, an envelope of 0.15 cuts 0.2, while 0.2
        // would give 0.4 and is held at 0.3.
        const float cut = envelope > threshold ? std::min ((envelope - threshold) * slope, maxDepth) : 0.0f;
        // Above 1 the subtraction would put the band back inverted, so static and dynamic cut
        // together stop there.
        const float g = std::min (cut + floor, 1.0f);

        left[i] = finiteOrZero (xL - g * bandLeft);
        if (right != nullptr)
            right[i] = finiteOrZero (xR - g * bandRight);

        // g includes the floor, so the meter shows the static cut even while the envelope stays
        // under the threshold.
        largestCut = std::max (largestCut, g);
    }

    // The next block continues from these states; without the write-back the filter would jump at
    // block edges.
    lanes = filter;
    follower.value = envelopeFollower.value;
    reductionDb.store (cutToDecibels (largestCut), std::memory_order_relaxed);
}

} // namespace ndsp
