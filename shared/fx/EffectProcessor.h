#pragma once

#include "LatencyReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fx
{

/** What the effect products' processors have in common, written once: the parameter tree (state
    type "PARAMS") with its state lock, one program named "Default", no MIDI, the host's bypass on
    the tree's "bypass", state saved and restored through the shared slots, the one-bus layout
    rule and the latency report. A product adds its engine, prepareToPlay, processBlock and
    createEditor.

    The state lock is held whenever the live tree is edited or copied outside the audio thread
    (preset names, state calls from a host's own thread); the audio thread never takes it. */
class EffectProcessor : public juce::AudioProcessor
{
public:
    EffectProcessor (juce::String productName, double tailSeconds,
                     juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~EffectProcessor() override;

    const juce::String getName() const override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The latency last reported to the host, readable from any thread. */
    int reportedLatency() const noexcept { return latency.samples(); }

    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    juce::AudioProcessorValueTreeState apvts;

protected:
    /** Tells the host a new latency, once per change. */
    void reportLatency (int samples) { latency.update (*this, samples); }

private:
    juce::CriticalSection stateLock;
    LatencyReport latency;
    const juce::String name;
    const double tail;
};

} // namespace fx
