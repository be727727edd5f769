#pragma once

#include "RavikProcessor.h"
#include "TestProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravik_test
{

/** The least processor that owns a real parameter tree built from Ravik's layout, so tests see
    the parameters exactly as the product's processor and a host do. */
class ParameterTreeHost : public qrltest::TestProcessorBase
{
public:
    ParameterTreeHost()
        : TestProcessorBase ("ParameterTreeHost", true,
                             BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          tree (*this, nullptr, "PARAMS", RavikProcessor::createParameterLayout())
    {
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    float raw (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    /** Sets a parameter in its own units, as a host or control would. */
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float defaultOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getDefaultValue());
    }


    juce::AudioProcessorValueTreeState tree;
};

} // namespace ravik_test
