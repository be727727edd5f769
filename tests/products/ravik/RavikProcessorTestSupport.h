#pragma once

#include "RavikProcessor.h"
#include "RavikTestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ravik_test
{

/** Sets a parameter in its own units, as a control or host would. */
inline void setParameter (RavikProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float rawValue (RavikProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** One MIDI event of a rendering script, at an absolute sample. */
struct ScriptEvent
{
    int sample = 0;
    juce::MidiMessage message;
};

/** Runs the processor over numSamples in host blocks of blockSize (the last one shorter), with
    the events placed in their blocks, and returns the stereo output. */
inline juce::AudioBuffer<float> renderScript (RavikProcessor& p, int numSamples, int blockSize,
                                              const std::vector<ScriptEvent>& events = {})
{
    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();

        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

inline float peakOf (const juce::AudioBuffer<float>& b, int start, int length)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, start, length));
    return peak;
}

inline double rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    const float* x = b.getReadPointer (channel, start);
    for (int i = 0; i < length; ++i)
        sum += (double) x[i] * x[i];
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** Waits (bounded) until the processor's pool has no job left, e.g. a body rebuild. */
inline bool waitForPool (RavikProcessor& p, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (p.pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

inline juce::MidiMessage noteOn (int note, float velocity = 0.8f) { return juce::MidiMessage::noteOn (1, note, velocity); }
inline juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

} // namespace ravik_test
