#pragma once

#include "DabroParams.h"
#include "DrumBusEngine.h"
#include "LatencyReport.h"
#include "Preset.h"
#include "SnapshotDemoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Dabro4Track, created by the standalone wrapper and the VST3 client.
    It owns the parameter tree, the drum-bus engine and the table of raw values the engine reads;
    it starts on "Dabro Drums", feeds the host tempo and the optional sidechain to the engine,
    runs it in slices of at most the prepared block size and tells the host its latency whenever
    it moves.

    Threads: the constructor, editor and state calls run on the message thread (state calls may
    come from a host thread, serialised by `stateLock`); prepareToPlay and processBlock on the
    audio thread. The editor reads the engine's published values, all atomics. */
class Dabro4TrackProcessor : public juce::AudioProcessor,
                             public nui::SnapshotDemoSource
{
public:
    Dabro4TrackProcessor();
    ~Dabro4TrackProcessor() override;

    /** The 21 parameters in their fixed host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Fills the engine's table by id, in table order; missing ids stay null. */
    static void bindRawParams (dabro::RawParamTable& table, juce::AudioProcessorValueTreeState& tree);

    /** The 36 factory presets in their fixed order, built afresh on every call. */
    static std::vector<Preset> makeFactoryPresets();

    /** The layouts the product accepts: main output mono or stereo, main input equal to it, and a
        sidechain that is absent, disabled, mono or stereo. */
    static bool isLayoutAccepted (const BusesLayout& layouts);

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

    juce::AudioProcessorValueTreeState parameters;
    dabro::DrumBusEngine engine;

private:
    void runEngine (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) noexcept;

    juce::CriticalSection stateLock;
    dabro::RawParamTable params {};
    fx::LatencyReport latency;
    int preparedBlockSize = 0;
    double demoTime = 0.02;
    juce::Random demoNoise { 54448 };   // fixed seed: the demo signal is the same on every run
    double demoKickEnvelope = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dabro4TrackProcessor)
};
