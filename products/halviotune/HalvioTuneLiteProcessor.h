#pragma once

#include "GraphRecords.h"
#include "LatencyReport.h"
#include "SnapshotDemoSource.h"
#include "TuneEngine.h"
#include "TuneEngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** The HalvioTune audio processor shared by the standalone program and the VST3 plug-in: the
    parameter tree, the tune engine, held MIDI notes, pitch-graph overrides, latency reports and
    the saved state. */
class HalvioTuneLiteProcessor : public juce::AudioProcessor,
                                public nui::SnapshotDemoSource
{
public:
    static constexpr int maxAudioOverrides = 128;

    HalvioTuneLiteProcessor();
    ~HalvioTuneLiteProcessor() override;

    const juce::String getName() const override { return "HalvioTune"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorParameter* getBypassParameter() const override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void renderDemoBlocks (int blocks) override;

    /** Message thread: installs an edited override list (sanitised and sorted), saving it into
        the state first. */
    void setGraphOverrides (std::vector<htune::GraphOverride> overrides);

    /** Message thread: writes the list as the state's "GRAPH" child. */
    void saveGraphOverrides (const std::vector<htune::GraphOverride>& overrides);

    /** Message thread: the overrides stored in the state become the current ones. */
    void loadGraphOverrides();

    /** Message thread: a copy of the current overrides. */
    std::vector<htune::GraphOverride> getGraphOverrides() const;

    /** The lock the audio thread tries once per block before copying the overrides; the pitch
        graph holds it while it reads them. Message thread only. */
    juce::SpinLock& getGraphOverrideLock() noexcept { return graphOverrideLock; }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    htune::TuneEngine& getEngine() noexcept { return engine; }
    const htune::TuneEngineParams& getEngineParams() const noexcept { return engineParams; }

    /** The latency last told to the host; any thread. */
    int getReportedLatency() const noexcept { return latencyReport.samples(); }

    /** Guards the state tree against a host saving on its own thread while the message thread
        edits it. Never taken on the audio thread. */
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

private:
    using GraphOverrideList = std::vector<htune::GraphOverride>;

    void reportLatency (int latency);
    void handleMidi (const juce::MidiBuffer& midi) noexcept;

    juce::CriticalSection stateLock;
    juce::AudioProcessorValueTreeState valueTreeState;
    htune::TuneEngine engine;
    htune::TuneEngineParams engineParams;

    int lastReportedLatency = -1;
    fx::LatencyReport latencyReport;
    int preparedBlockSize = 0;

    double demoTime = 0.0;
    float demoPhase = 0.0f;

    uint64_t heldNotes[2] {};

    juce::SpinLock graphOverrideLock;
    GraphOverrideList graphOverrides;
    std::array<htune::GraphOverride, maxAudioOverrides> audioOverrides {};
    int audioOverrideCount = 0;

    double playPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvioTuneLiteProcessor)
};
