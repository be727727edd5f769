#pragma once

#include "GraphRecords.h"
#include "EffectProcessor.h"
#include "SnapshotDemoSource.h"
#include "TuneEngine.h"
#include "TuneEngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** The HalvioTune audio processor shared by the standalone program and the VST3 plug-in: the
    parameter tree (the shared base's), the tune engine, held MIDI notes, pitch-graph overrides and
    the saved state; the shared base reports the engine's latency. */
class HalvioTuneLiteProcessor : public fx::EffectProcessor,
                                public nui::SnapshotDemoSource
{
public:
    HalvioTuneLiteProcessor();
    ~HalvioTuneLiteProcessor() override;

    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void renderDemoBlocks (int blocks) override;

    /** Message thread: installs an edited override list (sanitised and sorted), saving it into
        the state first. The whole list reaches the audio thread, however long. */
    void setGraphOverrides (std::vector<htune::GraphOverride> overrides);

    /** Message thread: writes the list as the state's "GRAPH" child. */
    void saveGraphOverrides (const std::vector<htune::GraphOverride>& overrides);

    /** Message thread: the overrides stored in the state become the current ones. */
    void loadGraphOverrides();

    /** Message thread: a copy of the current overrides. */
    std::vector<htune::GraphOverride> getGraphOverrides() const;

    /** Guards the current list and the list waiting for the audio thread, which tries it once
        per block and, when a new list waits, swaps it in (no copy, no allocation). Message thread
        only. */
    juce::SpinLock& getGraphOverrideLock() noexcept { return graphOverrideLock; }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    htune::TuneEngine& getEngine() noexcept { return engine; }
    const htune::TuneEngineParams& getEngineParams() const noexcept { return engineParams; }

    /** The latency last told to the host; any thread. */
    int getReportedLatency() const noexcept { return reportedLatency(); }

protected:
    // fx::EffectProcessor ------------------------------------------------------------------------
    void prepareEffect (double sampleRate, int samplesPerBlock) override;
    void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    int effectLatencySamples() const noexcept override { return engine.getLatencySamples(); }

private:
    using GraphOverrideList = std::vector<htune::GraphOverride>;

    void installGraphOverrides (GraphOverrideList overrides);
    void takeStagedOverrides() noexcept;
    void handleMidi (const juce::MidiBuffer& midi) noexcept;

    htune::TuneEngine engine;
    htune::TuneEngineParams engineParams;

    int preparedBlockSize = 0;

    double demoTime = 0.0;
    float demoPhase = 0.0f;

    uint64_t heldNotes[2] {};

    juce::SpinLock graphOverrideLock;
    GraphOverrideList graphOverrides;     // the current list, for the editor and the state
    GraphOverrideList stagedOverrides;    // built on the message thread for the audio thread
    bool overridesStaged = false;         // under the lock: stagedOverrides is new
    GraphOverrideList audioOverrides;     // the audio thread's own

    double playPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvioTuneLiteProcessor)
};
