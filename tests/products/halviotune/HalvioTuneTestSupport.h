/*
 * Gives the processor and editor tests a play head they can steer, a listener that counts latency
 * reports, and helpers that set or read parameters in real units and generate a test tone.
 */
#pragma once

#include "HalvioTuneLiteProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>

// A play head whose position and transport the test sets.
struct TestPlayHead : public juce::AudioPlayHead
{
    double ppq = 0.0;
    bool playing = false;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Counts the latency changes the processor tells its host.
struct LatencyListener : public juce::AudioProcessorListener
{
    int latencyChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

// setValueNotifyingHost takes 0..1, so the value is converted from the parameter's own units
// first. The ID must exist, since the result of the lookup is used directly.
inline void setParameter (HalvioTuneLiteProcessor& p, const juce::String& id, float realValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

inline float parameterValue (HalvioTuneLiteProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// offset is the index of the first sample; passing b * 512 for block b continues the sine without
// a jump.
inline void fillTone (juce::AudioBuffer<float>& buffer, double rate, double hz, int offset = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.4f * (float) std::sin (6.283185307179586 * hz * (offset + i) / rate));
}
