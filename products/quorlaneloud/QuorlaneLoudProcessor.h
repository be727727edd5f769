#pragma once

#include "AirEngine.h"
#include "EffectProcessor.h"
#include "LoudParams.h"
#include "Preset.h"
#include "SnapshotDemoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Quorlane Loud, created by the standalone wrapper and the VST3 client.
    It owns the parameter tree, the air engine and the table of raw parameter values the engine
    reads; it starts on "Zaza Air" and runs the engine in slices of at most the prepared block
    size; the shared base tells the host the engine's latency whenever it moves.

    Threads: the constructor, editor and state calls run on the message thread (state calls may
    come from a host thread, serialised by `stateLock`); prepareToPlay and processBlock on the
    audio thread. The editor reads the engine's published values, all atomics. */
class QuorlaneLoudProcessor : public fx::EffectProcessor,
                              public nui::SnapshotDemoSource
{
public:
    QuorlaneLoudProcessor();
    ~QuorlaneLoudProcessor() override;

    /** The fifteen parameters in their fixed host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 33 factory presets in their fixed order, built afresh on every call. */
    static std::vector<Preset> makeFactoryPresets();

    // juce::AudioProcessor (the rest is the shared effect processor's) ------------------------
    juce::AudioProcessorEditor* createEditor() override;   // defined with the plug-in entry

    // nui::SnapshotDemoSource --------------------------------------------------------------------
    void renderDemoBlocks (int numBlocks) override;

    loud::AirEngine engine;

protected:
    // fx::EffectProcessor ------------------------------------------------------------------------
    void prepareEffect (double sampleRate, int samplesPerBlock) override;
    void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;
    int effectLatencySamples() const noexcept override { return engine.latencySamples(); }

private:
    loud::RawParamTable params {};
    int maxBlockSize = 0;
    double demoTime = 0.05;
    juce::Random demoNoise { 4304 };   // fixed seed: the demo signal is the same on every run

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorlaneLoudProcessor)
};
