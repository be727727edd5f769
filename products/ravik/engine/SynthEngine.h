#pragma once

#include "BlockContext.h"
#include "BlockLfo.h"
#include "BodyConvolver.h"
#include "EffectsChain.h"
#include "LaneInstrument.h"
#include "RtPublisher.h"
#include "SampleSet.h"
#include "Song.h"
#include "SongPlayer.h"
#include "SynthVoice.h"
#include "VoiceAllocator.h"
#include "Wavetable.h"

#include "CorrelationMeter.h"
#include "DcBlocker.h"
#include "LoudnessMeter.h"
#include "TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ravik
{

struct EngineParams;

/** Ravik's sound engine: 32 voices, four block-rate LFOs, the note layer, the real-time
    publisher and its slots, the song sequencer's state, the eight effects with the body
    convolver, an audition player, and the output stage with its meters.

    The audio thread calls render once per sub-block; events (MIDI and song notes) land on their
    exact sample because the voices render straight into the mix buffer between them. The
    message thread writes the control fields and reads the meters, all atomics, taking effect
    from the next block. Body responses are rebuilt on other threads (rebuildBodyImpulse). */
class SynthEngine
{
public:
    static constexpr int numVoices = 32;
    static constexpr int numLfos = 4;
    static constexpr int maxLanes = SongPlayer::maxLanes;

    // Song transport and mix, written by the editor -----------------------------------------
    std::atomic<bool> play { false };
    std::atomic<bool> loop { true };
    std::atomic<double> seekRequest { -1.0 };      // seconds; negative: none
    std::atomic<double> playPosition { 0.0 };      // seconds at the end of the last block
    std::atomic<float> mixMinusGain { 0.8f };
    std::atomic<float> fullMixGain { 0.0f };
    std::atomic<bool> followHost { false };
    std::atomic<bool> hostPlaying { false };       // written by the processor each block
    std::atomic<uint64_t> muteMask { 0 };
    std::atomic<uint64_t> soloMask { 0 };
    std::atomic<uint32_t> fxOrder { EffectsChain::defaultOrder };

    // Read by the editor ----------------------------------------------------------------------
    std::atomic<float> mixPeak { 0.0f };           // voice mix after the body, before the effects
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<int> activeVoices { 0 };
    std::array<std::atomic<float>, numLfos> lfoValues {};
    std::atomic<float> lastNoteHz { 0.0f };

    double sampleRate = 48000.0;                   // the render side's copy of preparedRate
    std::atomic<double> preparedRate { 48000.0 };
    int blockSize = 512;
    int numChannels = 2;

    std::array<SynthVoice, numVoices> voicePool;
    std::array<BlockLfo, numLfos> lfos;
    VoiceAllocator voices;                         // mono stack, sustain, bend, wheel

    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Wavetable> oscATableSlot { publisher };
    ndsp::RtSlot<Wavetable> oscBTableSlot { publisher };
    ndsp::RtSlot<SampleSet> sampleSetSlot { publisher };
    ndsp::RtSlot<Song> songSlot { publisher };
    std::atomic<int> midiLane { -1 };              // negative: the keyboard plays the patch
    ndsp::RtSlot<juce::AudioBuffer<float>> auditionSlot { publisher };
    std::atomic<double> auditionRate { 48000.0 };
    std::atomic<bool> auditionStart { false };
    double auditionPos = 0.0;
    bool auditioning = false;

    SongPlayer songPlayer { voices, voicePool.data(), numVoices };

    // Effects and body ------------------------------------------------------------------------
    EffectsChain effects;                          // holds the oversampler pair
    BodyConvolver body;
    std::atomic<float> bodyBuiltSize { 0.0f };     // raw "pkBody", "pkWood", "hmBoard" of the last build
    std::atomic<float> bodyBuiltWood { 0.0f };
    std::atomic<float> bodyBuiltBoard { 0.0f };
    std::atomic<int> bodyBuiltKind { -1 };         // engine kind of the last build; -1 forces one

    // Output stage ----------------------------------------------------------------------------
    ndsp::TruePeakMeter truePeakMeter;
    ndsp::LoudnessMeter loudnessMeter;
    ndsp::DcBlocker dcBlocker;
    ndsp::CorrelationMeter correlationMeter;
    float matchGain = 1.0f;
    float bypassRamp = 0.0f;                       // 0 silent to 1; starts silent and fades in

    // Host position, written by the processor before each block -----------------------------
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<double> hostTimeSeconds { 0.0 };
    std::atomic<double> hostPpq { -1.0 };

    juce::AudioBuffer<float> mixBuffer;

    SynthEngine();
    ~SynthEngine();

    /** Message thread or audio set-up, never during render: sizes everything for the rate and the
        largest block, then resets. */
    void prepare (double newSampleRate, int newBlockSize, int channels);

    /** Audio thread: silences voices and clears note, sequencer and effect state. The wheel, the
        bypass ramp, the control fields and the loudness and true-peak meters keep their values. */
    void reset();

    /** Audio thread: one block into the host buffer. Blocks longer than the prepared size are
        rendered in consecutive pieces of at most that size. */
    void render (juce::AudioBuffer<float>& hostBuffer, const juce::MidiBuffer& midi, const EngineParams& params);

    // Note layer entry points (audio thread, inside render) -----------------------------------
    void noteOnLane (int lane, int note, float velocity, int noteId, const BlockContext& context, const EngineParams& params);
    void noteOffLane (int lane, int note, int noteId, const BlockContext& context, const EngineParams& params);

    // Song playback (audio thread, inside render) ------------------------------------------------
    /** The song published for the audio thread and its version; only inside render. */
    const Song* publishedSong() const noexcept { return songSlot.get(); }
    int64_t publishedSongVersion() const noexcept { return songSlot.getVersion(); }

    /** The rate render runs at; audio thread (or while nothing renders). */
    double currentSampleRate() const noexcept { return sampleRate; }

    /** The sequencer and what it did in the last block. */
    const SongPlayer& sequencer() const noexcept { return songPlayer; }

    /** The effects in fxOrder on the two-channel block (destinations: the block-rate modulation). */
    void processEffects (juce::AudioBuffer<float>& mix, const EngineParams& params, const float* destinations) noexcept;

    // Body responses (not the audio thread) ----------------------------------------------------
    /** Builds the PLUCK body or HAMMER soundboard for the current parameters and hands it to the
        audio side; records what it was built from. Other engine kinds build nothing. */
    void rebuildBodyImpulse (const EngineParams& params);

    /** True for PLUCK and HAMMER when the kind changed since the last build or "pkBody", "pkWood"
        or "hmBoard" moved by more than 0.5 from the values it was built from. */
    bool isBodyRebuildDue (const EngineParams& params) const noexcept;

    bool isBodyReady() const noexcept { return body.isReady(); }

    // Publishing (message thread) --------------------------------------------------------------
    /** Latency of the active oversampler in whole samples. Any thread, also during prepare. */
    int latencySamples() const noexcept { return effects.latencySamples(); }

    /** The rate of the last prepare (48 kHz before the first). Any thread, also during prepare. */
    double preparedSampleRate() const noexcept { return preparedRate.load(); }

    void setOscTables (std::shared_ptr<Wavetable> tableA, std::shared_ptr<Wavetable> tableB);
    void setSampleSet (std::shared_ptr<SampleSet> set);
    std::shared_ptr<SampleSet> sampleSetSnapshot() const;
    std::shared_ptr<Song> songSnapshot() const;

    /** Sorts the song's notes by start when they are not, indexes it (see SongIndex), keeps its
        lane instruments (and their tables and sample sets) alive off the audio thread, then
        publishes it. A song is indexed once, at its first publication, and must not change after
        it. Message thread. */
    void publishSong (std::shared_ptr<Song> song);

    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

private:
    void renderBlock (juce::AudioBuffer<float>& hostBuffer, int startSample, int numSamples,
                      const juce::MidiBuffer& midi, bool takeEventsBefore, bool takeEventsAfter,
                      const EngineParams& params);
    void buildContext (BlockContext& context, const EngineParams& params);
    void updateLfos (BlockContext& context, int numSamples, const EngineParams& params) noexcept;
    void renderVoices (int from, int to, const BlockContext& context);
    void renderVoicesAndEvents (int startSample, int numSamples, const juce::MidiBuffer& midi, bool takeEventsBefore,
                                bool takeEventsAfter, const BlockContext& context, const EngineParams& params);
    void mixAudition (int numSamples) noexcept;
    void copyToHost (juce::AudioBuffer<float>& hostBuffer, int startSample, int numSamples) const noexcept;

    std::mutex bodyBuildLock;   // orders a finished build against a new prepare; never the audio thread
    bool prepared = false;      // the voices' work buffers exist
};

} // namespace ravik
