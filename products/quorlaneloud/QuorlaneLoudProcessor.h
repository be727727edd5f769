#pragma once

#include "AirEngine.h"
#include "LatencyReport.h"
#include "LoudParams.h"
#include "Preset.h"
#include "SnapshotDemoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Quorlane Loud, created by the standalone wrapper and the VST3 client.
    It owns the parameter tree, the air engine and the table of raw parameter values the engine
    reads; it starts on "Zaza Air", runs the engine in slices of at most the prepared block size
    and tells the host the engine's latency whenever it moves.

    Threads: the constructor, editor and state calls run on the message thread (state calls may
    come from a host thread, serialised by `stateLock`); prepareToPlay and processBlock on the
    audio thread. The editor reads the engine's published values, all atomics. */
class QuorlaneLoudProcessor : public juce::AudioProcessor,
                              public nui::SnapshotDemoSource
{
public:
    QuorlaneLoudProcessor();
    ~QuorlaneLoudProcessor() override;

    /** The fifteen parameters in their fixed host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 33 factory presets in their fixed order, built afresh on every call. */
    static std::vector<Preset> makeFactoryPresets();

    // juce::AudioProcessor ---------------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;   // defined with the plug-in entry
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // nui::SnapshotDemoSource --------------------------------------------------------------------
    void renderDemoBlocks (int numBlocks) override;

    /** The latency last reported to the host, readable from any thread. */
    int reportedLatency() const noexcept { return latency.samples(); }

    /** The lock held whenever the live parameter tree is edited or copied outside the audio
        thread (preset names, state save and restore). */
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    juce::AudioProcessorValueTreeState apvts;
    loud::AirEngine engine;

private:
    juce::CriticalSection stateLock;
    loud::RawParamTable params {};
    fx::LatencyReport latency;
    int maxBlockSize = 0;
    double demoTime = 0.05;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorlaneLoudProcessor)
};
