#pragma once

#include "DabroParams.h"
#include "DrumBusEngine.h"
#include "EffectProcessor.h"
#include "HostBeatClock.h"
#include "Preset.h"
#include "SnapshotDemoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Dabro4Track, created by the standalone wrapper and the VST3 client.
    It owns the parameter tree (the shared base's), the drum-bus engine and the table of raw
    values the engine reads; it starts on "Dabro Drums", feeds the host's tempo and beat and the
    optional sidechain to the engine and runs it in slices of at most the prepared block size;
    the shared base tells the host its latency whenever it moves.

    Threads: the constructor, editor and state calls run on the message thread (state calls may
    come from a host thread, serialised by the base's state lock); prepareToPlay and processBlock
    on the audio thread. The editor reads the engine's published values, all atomics. */
class Dabro4TrackProcessor : public fx::EffectProcessor,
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

    // juce::AudioProcessor (the rest is the shared effect processor's) ------------------------
    juce::AudioProcessorEditor* createEditor() override;   // defined with the plug-in entry
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // nui::SnapshotDemoSource --------------------------------------------------------------------
    void renderDemoBlocks (int numBlocks) override;

    dabro::DrumBusEngine engine;

protected:
    // fx::EffectProcessor ------------------------------------------------------------------------
    void prepareEffect (double sampleRate, int samplesPerBlock) override;
    void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;
    int effectLatencySamples() const noexcept override { return engine.latencySamples(); }

private:
    void runEngine (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) noexcept;

    dabro::RawParamTable params {};
    fx::HostBeatClock hostClock;
    int preparedBlockSize = 0;
    double demoTime = 0.02;
    juce::Random demoNoise { 54448 };   // fixed seed: the demo signal is the same on every run
    double demoKickEnvelope = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dabro4TrackProcessor)
};
