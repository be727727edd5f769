#pragma once

#include "KindoraParams.h"
#include "LatencyReport.h"
#include "Preset.h"
#include "SnapshotDemoSource.h"
#include "ThrowEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Kindora Lab, created by the standalone wrapper and the VST3 client. It
    owns the parameter tree, the throw engine and the raw value table the engine reads; it hands
    the engine the host's tempo and position before every slice, runs it in slices of at most the
    prepared block size and starts on "Behind You". No latency.

    Threads: constructor, editor and state calls on the message thread (a host may save on its
    own, serialised by `stateLock`); prepareToPlay and processBlock on the audio thread. */
class KindoraLabProcessor : public juce::AudioProcessor,
                            public nui::SnapshotDemoSource
{
public:
    KindoraLabProcessor();
    ~KindoraLabProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static std::vector<Preset> makeFactoryPresets();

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

    void renderDemoBlocks (int numBlocks) override;

    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    juce::AudioProcessorValueTreeState apvts;
    kindora::ThrowEngine engine;

private:
    void bindRawParams();
    void readTransport() noexcept;
    void runEngine (juce::AudioBuffer<float>& buffer) noexcept;

    juce::CriticalSection stateLock;
    kindora::RawParamTable params {};
    fx::LatencyReport latency;
    double demoTime = 0.05;
    int preparedBlockSize = 0;

    // The transport as the host last gave it; read once per host block.
    double hostTempo = 120.0;
    double hostBeat = 0.0;
    bool hostPlaying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KindoraLabProcessor)
};
