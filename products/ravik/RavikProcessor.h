#pragma once

#include "CaptureEngine.h"
#include "EngineParams.h"
#include "KeyboardBridge.h"
#include "ModelManager.h"
#include "ApplyPreset.h"
#include "SampleSet.h"
#include "Song.h"
#include "SynthEngine.h"
#include "Wavetable.h"
#include "WavetableBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The audio processor of Quorlane Ravik: what the standalone wrapper and the VST3 client create,
    and through which every host call enters the product. It holds the parameter tree, the
    engine, the keyboard state shared with the editor, the wavetable bank (six slots), the
    capture services and a thread pool for slow work such as song renders and body responses.

    The audio thread calls processBlock only; everything else runs on the message thread (state
    calls may come from a host thread). Captured tables, sample sets and songs reach the audio
    thread only through the engine's publisher. Members are constructed in declaration order and
    the order matters: the capture engine refers to the model manager, and the pool is destroyed
    before both. */
class RavikProcessor : public juce::AudioProcessor,
                       public juce::Timer
{
public:
    using RenderCallback = std::function<void (bool success, const juce::String& message)>;

    RavikProcessor();
    ~RavikProcessor() override;

    /** The 151 parameters in their fixed order. The order is the host's parameter order and
        states and presets refer to the ids, so neither may change. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 28 factory sounds, built afresh on every call; "Solar Lead" is the default sound. */
    static std::vector<Preset> makeFactoryPresets();

    /** Applies the first preset named "Solar Lead" (any case) and records its name in the tree's
        "presetName"; without one the parameters keep their defaults and nothing is recorded.
        Returns whether a preset was applied. */
    static bool applyDefaultPreset (juce::AudioProcessorValueTreeState& tree, const std::vector<Preset>& presets);

    // juce::AudioProcessor ---------------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override; // defined with the plug-in entry
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::Timer: table sync, publisher garbage, body rebuilds, latency reports ---------------
    void timerCallback() override;

    // Entry points (message thread) -------------------------------------------------------------
    /** Stores a table in the CAPTURED slot (null leaves it as it was) and republishes both
        oscillator tables, so a captured table is heard at once where it is selected. */
    void setCapturedTable (std::shared_ptr<ravik::Wavetable> table);

    /** The sampler's zones; null clears them. */
    void setSampleSet (std::shared_ptr<ravik::SampleSet> set);

    /** The song the engine plays; null removes it. */
    void setSong (std::shared_ptr<ravik::Song> song);

    /** Publishes the song a finished capture built, once; false when there is none new. The
        processor's timer calls it, so a capture becomes the song with or without an editor; an
        editor may call it first to show the song at once. Message thread. */
    bool publishCapturedSong();

    /** Renders the whole song (lane < 0) or one lane to a stereo 24-bit WAV file in the
        background; onDone hears the outcome once, on the message thread. */
    void renderSongToFile (int lane, const juce::File& target, RenderCallback onDone);

    /** The engine's effect order as text, "0,1,2,3,4,5,6,7" by default. */
    juce::String fxOrderString() const;

    /** Sets the effect order from text (any text gives a valid order); the chain takes it from
        its next block. */
    void setFxOrderString (const juce::String& text);

    /** Publishes the tables that "aTable" and "bTable" select when either choice moved since the
        last call (or the last values were forgotten by setting them to -1). */
    void syncOscTables();

    /** The asset bundle of the three parts (each may be null). */
    static juce::MemoryBlock writeAssetBundle (const std::shared_ptr<ravik::Wavetable>& table,
                                               const std::shared_ptr<ravik::SampleSet>& sampleSet,
                                               const std::shared_ptr<ravik::Song>& song);

    /** Reads a bundle; on failure the out values are left as they were. */
    static bool readAssetBundle (const juce::MemoryBlock& bytes,
                                 std::shared_ptr<ravik::Wavetable>& table,
                                 std::shared_ptr<ravik::SampleSet>& sampleSet,
                                 std::shared_ptr<ravik::Song>& song);

    /** The read-only folder of older states' cache files; created when missing. */
    static juce::File legacyCacheFolder();

    static constexpr int timerIntervalMs = 125;
    static constexpr int poolStopTimeoutMs = 8000;
    static constexpr int reservedMidiBytes = 4096;

    // Members, in construction order ------------------------------------------------------------
    juce::AudioProcessorValueTreeState apvts;
    ravik::SynthEngine engine;
    juce::MidiKeyboardState keyboardState;       // drawn and played by the editor's keyboard
    ravik::EngineParams engineParams;
    ravik::WavetableBank tables;
    ravik::capture::ModelManager modelManager;
    ravik::capture::CaptureEngine captureEngine;
    std::atomic<bool> bodyRebuildQueued { false };
    std::atomic<bool> shuttingDown { false };    // read by running song renders
    juce::ThreadPool pool;

    /** Held by the state calls and by any edit of the live tree (never on the audio thread). */
    juce::CriticalSection stateLock;

private:
    int32_t lastTableA = -1, lastTableB = -1;
    int32_t lastLatency = -1;
    int32_t preparedBlockSize = 0;
    juce::MidiBuffer blockMidi;
    int32_t blockMidiCapacity = 0;               // bytes blockMidi holds without growing
    ravik::KeyboardBridge keyboardBridge { keyboardState };
    juce::MidiBuffer keyboardMidi;               // the host's events with the keyboard's notes
    int32_t keyboardMidiCapacity = 0;            // bytes keyboardMidi holds without growing

    // The timer runs on the message thread while hosts may call prepareToPlay and the state
    // calls on their own thread: the table and latency bookkeeping is kept under this lock
    // (never taken on the audio thread).
    juce::CriticalSection bookkeepingLock;

    /** Forgets the last published table choices and publishes both tables again. */
    void republishOscTables();
    void reportLatency (int latency);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavikProcessor)
};
