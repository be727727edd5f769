#pragma once

#include "LatencyHandOver.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fx
{

/** What the effect products' processors have in common, written once: the parameter tree (state
    type "PARAMS") with its state lock, one program named "Default", no MIDI, the host's bypass on
    the tree's "bypass", state saved and restored through the shared slots, the one-bus layout
    rule and the latency hand-over. A product adds its engine, prepareEffect, processEffect,
    effectLatencySamples and createEditor.

    Latency: prepareToPlay reports the product's latency at once; after every processed block the
    audio thread only publishes it, and the base reports a change from the message thread. No
    product calls the framework's setLatencySamples itself.

    The state lock is held whenever the live tree is edited or copied outside the audio thread
    (preset names, state calls from a host's own thread); the audio thread never takes it. */
class EffectProcessor : public juce::AudioProcessor
{
public:
    /** A stereo (or mono) main input and output. */
    EffectProcessor (juce::String productName, double tailSeconds,
                     juce::AudioProcessorValueTreeState::ParameterLayout layout);
    /** The product's own buses (a sidechain, for one). */
    EffectProcessor (const BusesProperties& buses, juce::String productName, double tailSeconds,
                     juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~EffectProcessor() override;

    /** Prepares the product, then reports its latency. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) final;

    /** Flushes denormals, clears outputs without an input, runs the product and publishes the
        latency it has after the block. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) final;
    using juce::AudioProcessor::processBlock;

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
    int reportedLatency() const noexcept { return latency.reported(); }

    /** Message thread: reports a latency the audio thread published, now rather than at the
        next timer tick. */
    void deliverPendingLatency() { latency.deliverPending(); }

    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    juce::AudioProcessorValueTreeState apvts;

protected:
    /** The product's prepare step (the host's rate and largest block). */
    virtual void prepareEffect (double sampleRate, int samplesPerBlock) = 0;

    /** The product's block; denormals are already flushed and unused outputs cleared. */
    virtual void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept = 0;

    /** The latency the product's output has now, in samples. Called on the audio thread after
        each block and where the product is prepared. */
    virtual int effectLatencySamples() const noexcept = 0;

private:
    juce::CriticalSection stateLock;
    LatencyHandOver latency;
    const juce::String name;
    const double tail;
};

} // namespace fx
