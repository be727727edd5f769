#pragma once

#include "RavikProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravik_test
{

/** The least processor that owns a real parameter tree built from Ravik's layout, so tests see
    the parameters exactly as the product's processor and a host do. */
class ParameterTreeHost : public juce::AudioProcessor
{
public:
    ParameterTreeHost()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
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

    const juce::String getName() const override { return "ParameterTreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

} // namespace ravik_test
