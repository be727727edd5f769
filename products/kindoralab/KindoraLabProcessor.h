#pragma once

#include "KindoraParams.h"
#include "EffectProcessor.h"
#include "HostBeatClock.h"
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
class KindoraLabProcessor : public fx::EffectProcessor,
                            public nui::SnapshotDemoSource
{
public:
    KindoraLabProcessor();
    ~KindoraLabProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static std::vector<Preset> makeFactoryPresets();

    juce::AudioProcessorEditor* createEditor() override;   // defined with the plug-in entry

    void renderDemoBlocks (int numBlocks) override;

    kindora::ThrowEngine engine;

protected:
    // fx::EffectProcessor ------------------------------------------------------------------------
    void prepareEffect (double sampleRate, int samplesPerBlock) override;
    void processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;
    int effectLatencySamples() const noexcept override { return 0; }

private:
    void bindRawParams();
    void runEngine (juce::AudioBuffer<float>& buffer) noexcept;

    kindora::RawParamTable params {};
    double demoTime = 0.05;
    juce::Random demoNoise { 49616 };   // fixed seed: the demo signal is the same on every run
    int preparedBlockSize = 0;

    // The transport as the host last gave it; read once per host block.
    fx::HostBeatClock hostClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KindoraLabProcessor)
};
