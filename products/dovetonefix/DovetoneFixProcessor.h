#pragma once

#include "EffectProcessor.h"
#include "Preset.h"
#include "RepairEngine.h"
#include "RepairEngineParams.h"
#include "SnapshotDemoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** The audio processor of Dovetone Fix, created by the standalone wrapper and the VST3 client.
    It owns the parameter tree, the repair engine and the engine's table of raw values, starts on
    "Voice Memo Gold", runs the engine in slices of at most the prepared block size and keeps the
    host informed of the engine's latency.

    Threads: processBlock takes no lock and never calls into the host; the shared base hands the
    engine's latency to the host from the message thread. The voicing responses are designed in
    prepareToPlay, so nothing the audio depends on arrives from a timer. State calls serialise on
    the shared base's state lock, which the audio thread never takes. */
class DovetoneFixProcessor : public fx::EffectProcessor,
                             public nui::SnapshotDemoSource
{
public:
    DovetoneFixProcessor();
    ~DovetoneFixProcessor() override;

    /** The 21 parameters in their fixed host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 26 factory presets in their fixed order, built afresh on every call. */
    static std::vector<Preset> makeFactoryPresets();

    // juce::AudioProcessor (the rest is the shared effect processor's) ------------------------
    juce::AudioProcessorEditor* createEditor() override;   // defined with the plug-in entry

    // nui::SnapshotDemoSource --------------------------------------------------------------------
    void renderDemoBlocks (int numBlocks) override;

    /** The running clock of the demo signal, in seconds. */
    double getDemoTime() const noexcept { return demoTime; }

    /** The raw-value table handed to the engine. */
    const dovetone::RepairEngineParams& getEngineParams() const noexcept { return engineParams; }

    dovetone::RepairEngine engine;

protected:
    // fx::EffectProcessor ------------------------------------------------------------------------
    void prepareEffect (double sampleRate, int samplesPerBlock) override;
    void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;
    int effectLatencySamples() const noexcept override { return engine.getLatencySamples(); }

private:
    dovetone::RepairEngineParams engineParams;
    int preparedBlockSize = 0;
    double demoTime = 0.0;
    juce::Random demoNoise { 53488 };   // fixed seed: the demo signal is the same on every run

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovetoneFixProcessor)
};
