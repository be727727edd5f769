#include "PitchShifter.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
// Linear read at a fractional ring position already wrapped into [0, length).
inline float readInterpolated (const float* ring, int length, float position) noexcept
{
    auto index = static_cast<int> (position);
    if (index >= length) // rounding of a position just below length
        index = length - 1;
    const float fraction = position - static_cast<float> (index);
    const int next = index + 1 == length ? 0 : index + 1;
    return ring[index] + fraction * (ring[next] - ring[index]);
}

inline float wrapPosition (float position, int length) noexcept
{
    const auto len = static_cast<float> (length);
    while (position < 0.0f)
        position += len;
    while (position >= len)
        position -= len;
    return position;
}
} // namespace

void PitchShifter::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    windowLength = std::max (1, static_cast<int32_t> (0.06 * sampleRate));
    ringLength = 2 * windowLength + 16;

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (ringLength), 0.0f);

    reset();
    ratio = 1.0f;
}

void PitchShifter::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
    readPhase = 0.0f;
}

void PitchShifter::process (juce::AudioBuffer<float>& buffer, float mix) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), mix);
}

void PitchShifter::process (float* const* channels, int numChannelsGiven, int numSamples, float mix) noexcept
{
    // Unprepared (or fields left inconsistent by an owner): pass the audio through untouched.
    if (rings[0].size() < static_cast<size_t> (ringLength) || rings[1].size() < static_cast<size_t> (ringLength)
        || windowLength < 1 || ringLength < 2 * windowLength)
        return;

    juce::ScopedNoDenormals noDenormals;

    mix = finiteOrZero (mix);
    const int channelCount = std::min (numChannelsGiven, static_cast<int> (numChannels));
    const auto window = static_cast<float> (windowLength);
    const float piOverWindow = juce::MathConstants<float>::pi / window;

    // A non-finite ratio would freeze the heads on garbage; treat it as no shift.
    float step = 1.0f - ratio;
    if (! std::isfinite (step))
        step = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = readPhase;
        float h = e + 0.5f * window;
        if (h >= window)
            h -= window;

        const float gainA = std::sin (piOverWindow * e);
        const float gainB = std::sin (piOverWindow * h);
        const auto write = static_cast<float> (writeIndex);
        const float positionA = wrapPosition (write - e, ringLength);
        const float positionB = wrapPosition (write - h, ringLength);

        for (int ch = 0; ch < channelCount; ++ch)
        {
            float* ring = rings[static_cast<size_t> (ch)].data();
            const float x = finiteOrZero (channels[ch][i]);
            ring[writeIndex] = x;

            const float wet = readInterpolated (ring, ringLength, positionA) * gainA
                            + readInterpolated (ring, ringLength, positionB) * gainB;
            channels[ch][i] = finiteOrZero (x + (wet - x) * mix);
        }

        readPhase += step;
        if (readPhase < 0.0f || readPhase >= window)
        {
            // fmod rather than repeated adding, so an extreme ratio cannot stall the audio thread.
            readPhase = std::fmod (readPhase, window);
            if (readPhase < 0.0f)
                readPhase += window;
            if (readPhase >= window)
                readPhase = 0.0f;
        }

        writeIndex = writeIndex + 1 == ringLength ? 0 : writeIndex + 1;
    }
}

} // namespace ndsp
