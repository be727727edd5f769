/*
 * Delays the audio by a time that a sine moves around a centre, subtracts part of the delayed
 * signal from the next input, and blends the result with the dry signal. The setters store a value
 * and, apart from the centre delay, pass it on through update as smoother and mixer targets.
 * process gets one curve of delays in samples from sweep and runs each channel's ring with it.
 * prepare has to come first, because it sizes the ring and the curve and sets the channel count.
 */
#include "SpaceChorus.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

SpaceChorus::SpaceChorus()
{
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

void SpaceChorus::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    update();
}

void SpaceChorus::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

// Needs no update: sweep reads the centre directly, so a change takes hold unsmoothed with the
// next block. The upper limit is the one prepare sizes the ring for.
void SpaceChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void SpaceChorus::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void SpaceChorus::setMix (float newMix) noexcept
{
    mix = newMix;
    update();
}

void SpaceChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);

    // The longest delay is the centre's 100 ms plus a swing of 20 * 1 * 0.5 = 10 ms. At 44100 Hz
    // that is 4851 samples, and one more slot makes a ring of 4852.
    const auto longest = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs) * sampleRate / 1000.0);
    ringSize = std::max (4, static_cast<int> (longest) + 1);
    ring.setSize (preparedChannels, ringSize, false, false, true);

    const juce::dsp::ProcessSpec mixerSpec { spec.sampleRate, spec.maximumBlockSize, static_cast<juce::uint32> (preparedChannels) };
    dryWet.prepare (mixerSpec);

    oscillatorRate = static_cast<float> (spec.sampleRate);
    phase.reset();
    frequency.reset (oscillatorRate, 0.05);

    delayTimes.setSize (1, static_cast<int> (spec.maximumBlockSize), false, false, true);
    // update has to run before reset: resetting a smoother jumps it to its target, so playback
    // starts at the set rate, depth and feedback instead of gliding to them.
    update();
    reset();
}

void SpaceChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    ring.clear();
    writePosition.fill (0);
    readPosition.fill (0);
    phase.reset();
    if (oscillatorRate > 0.0f)
        frequency.reset (oscillatorRate, 0.05);
    dryWet.reset();
    oscVolume.reset (sampleRate, 0.05);
    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, 0.05);
}

void SpaceChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    dryWet.setWetMixProportion (mix);
    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void SpaceChorus::sweep (float* delays, int n) noexcept
{
    // The oscillator: one sine per sample of a phase run from -pi, the frequency glided while
    // it moves, then scaled by the (glided) depth.
    constexpr float pi = juce::MathConstants<float>::pi;
    const float baseIncrement = juce::MathConstants<float>::twoPi / oscillatorRate;
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            delays[i] = phase.advance (baseIncrement * frequency.getNextValue()) - pi;
        for (int i = 0; i < n; ++i)
            delays[i] = 0.0f + std::sin (delays[i]);
    }
    else
    {
        const float increment = baseIncrement * frequency.getNextValue();
        for (int i = 0; i < n; ++i)
            delays[i] = 0.0f + std::sin (phase.advance (increment) - pi);
    }

    if (! oscVolume.isSmoothing())
    {
        juce::FloatVectorOperations::multiply (delays, oscVolume.getTargetValue(), n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            delays[i] *= oscVolume.getNextValue();
    }

    for (int i = 0; i < n; ++i)
    {
        // Depth 0.25 scales the sine to 0.125, a swing of 2.5 ms, so a 7 ms centre sweeps from 4.5
        // to 9.5 ms. With a short centre and a large depth the sum could fall below zero; the
        // floor holds it at 1 ms.
        const float lfo = std::max (1.0f, maximumDelayModulation * delays[i] + centreDelay);
        delays[i] = static_cast<float> (lfo * sampleRate / 1000.0);
    }
}

void SpaceChorus::process (float* const* data, int channels, int n) noexcept
{
    channels = std::min (channels, preparedChannels);
    n = std::min (n, delayTimes.getNumSamples());
    if (channels <= 0 || n <= 0)
        return;

    float* delays = delayTimes.getWritePointer (0);
    sweep (delays, n);

    juce::dsp::AudioBlock<float> block (data, static_cast<size_t> (channels), static_cast<size_t> (n));
    // The dry copy must be taken here, since the loop below overwrites data with the delayed
    // signal.
    dryWet.pushDrySamples (block);

    const float upper = static_cast<float> (ringSize - 1);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* samples = data[ch];
        float* line = ring.getWritePointer (ch);
        int write = writePosition[static_cast<size_t> (ch)];
        int read = readPosition[static_cast<size_t> (ch)];
        float last = lastOutput[static_cast<size_t> (ch)];
        auto& volume = feedbackVolume[static_cast<size_t> (ch)];

        for (int i = 0; i < n; ++i)
        {
            // Push the input less the fed-back output, then read the swept delay behind.
            line[write] = samples[i] - last;
            write = write == 0 ? ringSize - 1 : write - 1;

            const float delay = juce::jlimit (0.0f, upper, delays[i]);
            const int whole = static_cast<int> (std::floor (delay));
            const float fraction = delay - static_cast<float> (whole);

            // Both positions start equal and step together, so this sample was just written to the
            // slot at read: offset 0 is the current sample and larger offsets are older ones.
            int first = read + whole;
            // At the largest delay, ringSize - 1, second wraps round to the newest sample, but
            // fraction is then 0 and it adds nothing.
            int second = first + 1;
            if (second >= ringSize)
            {
                // read < size and whole < size: one subtraction does what a modulo would.
                if (first >= ringSize)
                    first -= ringSize;
                if (second >= ringSize)
                    second -= ringSize;
            }
            const float value1 = line[first];
            const float value2 = line[second];
            const float output = value1 + fraction * (value2 - value1);
            read = read == 0 ? ringSize - 1 : read - 1;

            samples[i] = output;
            last = output * volume.getNextValue();
        }

        writePosition[static_cast<size_t> (ch)] = write;
        readPosition[static_cast<size_t> (ch)] = read;
        lastOutput[static_cast<size_t> (ch)] = last;
    }

    dryWet.mixWetSamples (block);
}

} // namespace dabro
