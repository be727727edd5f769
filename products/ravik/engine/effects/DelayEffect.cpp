/*
 * Runs a stereo feedback echo on two rings that share one write position. Each block sets a target
 * delay from tempo and division, and the smoothed delay time then picks the point between two
 * stored samples where the echo is read. prepare must come first, as it sizes the rings; until
 * then process leaves the audio alone.
 */
#include "DelayEffect.h"
#include "DivisionBeats.h"

namespace ravik
{

DelayEffect::DelayEffect()
{
    delayTime.setCurrentAndTargetValue (0.0f);
}

void DelayEffect::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    juce::ignoreUnused (maximumBlockSize);

    ringSize = std::max (4, 8 + static_cast<int> (maxDelaySeconds * newSampleRate) + 1);
    for (auto& line : lines)
        line.assign (static_cast<size_t> (ringSize), 0.0f);
    position = 0;

    // The ramp length changes with the rate; the current time carries over.
    const float current = delayTime.getCurrentValue();
    // reset jumps to the old target and drops any running glide, which is why the current value
    // was read beforehand and is put back afterwards. At 48 kHz the ramp is 3840 steps.
    delayTime.reset (static_cast<int> (std::floor (0.08 * newSampleRate)));
    delayTime.setCurrentAndTargetValue (current);
}

void DelayEffect::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
}

double DelayEffect::delaySamplesFor (int divisionIndex, double bpm, double rate) noexcept
{
    const double tempo = bpm > 1.0 ? bpm : 120.0;
    // Half a beat at 120 bpm is 0.5 x 500 ms = 250 ms, or 12000 samples at 48 kHz.
    const double samples = divisionBeats (divisionIndex) * (60000.0 / tempo) * 0.001 * rate;
    return juce::jlimit (1.0, std::max (1.0, maxDelaySeconds * rate), samples);
}

void DelayEffect::process (juce::AudioBuffer<float>& buffer, int numSamples, float mix, float feedback,
                           int divisionIndex, double bpm) noexcept
{
    mix = juce::jlimit (0.0f, 1.0f, mix);
    feedback = juce::jlimit (0.0f, maxFeedback, feedback);

    // Leaving here freezes the rings, the position and the glide, so old echoes are still stored
    // when the effect resumes.
    if (mix <= 0.001f && feedback <= 0.001f)
        return;

    delayTime.setTargetValue (static_cast<float> (delaySamplesFor (divisionIndex, bpm, sampleRate)));

    if (ringSize <= 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    float* lineL = lines[0].data();
    float* lineR = lines[1].data();
    const int size = ringSize;
    const float longest = static_cast<float> (size - 1);
    int p = position;

    // The delay split into whole samples and a fraction, as the framework's line does it.
    int whole = 0;
    float fraction = 0.0f;
    const auto setDelay = [&] (float t)
    {
        const float d = juce::jlimit (0.0f, longest, t);
        whole = static_cast<int> (std::floor (d));
        fraction = d - static_cast<float> (whole);
    };

    // Asked once per block, after the new target is set. A steady delay is split only once; a
    // glide ending mid-block simply keeps returning its target.
    const bool gliding = delayTime.isSmoothing();
    if (! gliding)
        setDelay (delayTime.getNextValue());

    for (int i = 0; i < numSamples; ++i)
    {
        if (gliding)
            setDelay (delayTime.getNextValue());

        // The input of `whole` samples ago sits `whole` places above the write position.
        int i1 = p + whole;
        int i2 = i1 + 1;
        // Both indices stay below twice the ring size, so one subtraction is enough. When only i2
        // has passed the end, i1 stays on the last slot.
        if (i2 >= size)
        {
            i1 = i1 >= size ? i1 - size : i1;
            i2 -= size;
        }

        const float echoL = lineL[i1] + fraction * (lineL[i2] - lineL[i1]);
        // The line must be written before the echo is added to left[i]; otherwise mix would also
        // raise the loop gain.
        lineL[p] = left[i] + echoL * feedback;
        left[i] += echoL * mix;

        const float echoR = lineR[i1] + fraction * (lineR[i2] - lineR[i1]);
        lineR[p] = right[i] + echoR * feedback;
        right[i] += echoR * mix;

        p = p == 0 ? size - 1 : p - 1;
    }

    position = p;
}

} // namespace ravik
