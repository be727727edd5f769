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
    publisher and its slots, the song sequencer, the eight effects with the body convolver, an
    audition player, and the output stage with its meters.

    The audio thread calls render once per sub-block; events (MIDI and song notes) land on their
    exact sample because the voices render straight into the mix buffer between them. Other
    threads talk to it through named functions only: controls the editor and the processor set
    (atomics inside, taking effect from the next block), readouts for the editor, and the
    publishing functions through which objects reach the audio thread. What the render side owns
    can be read through named functions while nothing renders. Body responses are rebuilt
    on other threads (rebuildBodyImpulse). */
class SynthEngine
{
public:
    static constexpr int numVoices = 32;
    static constexpr int numLfos = 4;
    static constexpr int maxLanes = SongPlayer::maxLanes;

    // Song transport and lane mix (editor); any thread --------------------------------------
    void setPlaying (bool shouldPlay) noexcept { transport.play.store (shouldPlay); }
    bool isPlaying() const noexcept { return transport.play.load(); }
    void setLooping (bool shouldLoop) noexcept { transport.loop.store (shouldLoop); }
    bool isLooping() const noexcept { return transport.loop.load(); }
    /** Jumps to seconds at the next block, sounding the notes under way there. */
    void requestSeek (double seconds) noexcept { transport.seekRequest.store (seconds); }
    bool isSeekPending() const noexcept { return transport.seekRequest.load() >= 0.0; }
    /** Seconds at the end of the last block. */
    double songPosition() const noexcept { return transport.playPosition.load(); }
    void setFollowHost (bool shouldFollow) noexcept { transport.followHost.store (shouldFollow); }
    bool followsHost() const noexcept { return transport.followHost.load(); }
    /** Bit n: lane n muted, or soloed. */
    void setLaneMutes (uint64_t mask) noexcept { transport.muteMask.store (mask); }
    void setLaneSolos (uint64_t mask) noexcept { transport.soloMask.store (mask); }
    uint64_t laneMutes() const noexcept { return transport.muteMask.load(); }
    uint64_t laneSolos() const noexcept { return transport.soloMask.load(); }
    /** Gains of the two stems while the song plays. */
    void setStemGains (float mixMinus, float fullMix) noexcept { mixMinusGain.store (mixMinus); fullMixGain.store (fullMix); }
    float mixMinusLevel() const noexcept { return mixMinusGain.load(); }
    float fullMixLevel() const noexcept { return fullMixGain.load(); }

    // Host transport and tempo (processor, before each block) -----------------------------------
    void setHostTempo (double bpm) noexcept { hostBpm.store (bpm); }
    /** ppq negative: the host gives no musical position. */
    void setHostTransport (bool playing, double timeSeconds, double ppq) noexcept
    {
        transport.hostPlaying.store (playing);
        transport.hostTimeSeconds.store (timeSeconds);
        transport.hostPpq.store (ppq);
    }
    double hostTempo() const noexcept { return hostBpm.load(); }
    bool isHostPlaying() const noexcept { return transport.hostPlaying.load(); }
    double hostTimeSeconds() const noexcept { return transport.hostTimeSeconds.load(); }
    double hostPpq() const noexcept { return transport.hostPpq.load(); }

    // Sound and routing controls; any thread -------------------------------------------------------
    /** The packed effect order (see EffectsChain). */
    void setEffectOrder (uint32_t order) noexcept { fxOrder.store (order); }
    uint32_t effectOrder() const noexcept { return fxOrder.load(); }
    /** The lane the MIDI keyboard plays; negative: the patch. */
    void setKeyboardLane (int lane) noexcept { midiLane.store (lane); }
    int keyboardLane() const noexcept { return midiLane.load(); }
    /** Plays the published audition clip from its start, read at clipRate. */
    void startAudition (double clipRate) noexcept { auditionRate.store (clipRate); auditionStart.store (true); }
    bool isAuditionStartPending() const noexcept { return auditionStart.load(); }

    // Readouts for the editor; any thread -------------------------------------------------------
    float mixPeakLevel() const noexcept { return mixPeak.load(); }      // voices after the body, before the effects
    float outputPeakLevel() const noexcept { return outputPeak.load(); }
    int activeVoiceCount() const noexcept { return activeVoices.load(); }
    float lfoValue (int lfo) const noexcept { return lfoValues[(size_t) lfo].load(); }
    float lastNoteFrequency() const noexcept { return lastNoteHz.load(); }

    SynthEngine();
    ~SynthEngine();

    /** Message thread or audio set-up, never during render: sizes everything for the rate and the
        largest block, then resets. */
    void prepare (double newSampleRate, int newBlockSize, int channels);

    /** Audio thread: silences voices and clears note, sequencer and effect state. The wheel, the
        bypass ramp, the control fields and the loudness and true-peak meters keep their values.
        Every random generator goes back to its fixed seed. */
    void reset();

    /** Audio thread: one block into the host buffer. Blocks longer than the prepared size are
        rendered in consecutive pieces of at most that size. */
    void render (juce::AudioBuffer<float>& hostBuffer, const juce::MidiBuffer& midi, const EngineParams& params);


    /** The sequencer and what it did in the last block. */
    const SongPlayer& sequencer() const noexcept { return songPlayer; }


    // Body responses (not the audio thread) ----------------------------------------------------
    /** Builds the PLUCK body or HAMMER soundboard for the current parameters and hands it to the
        audio side; records what it was built from. Other engine kinds build nothing. */
    void rebuildBodyImpulse (const EngineParams& params);

    /** True for PLUCK and HAMMER when the kind changed since the last build or "pkBody", "pkWood"
        or "hmBoard" moved by more than 0.5 from the values it was built from. */
    bool isBodyRebuildDue (const EngineParams& params) const noexcept;

    bool isBodyReady() const noexcept { return body.isReady(); }

    /** What the last body build was made from: the engine kind (-1 after prepare: none yet) and the
        raw "pkBody", "pkWood" and "hmBoard" values. Any thread. */
    struct BodyBuild { int kind = -1; float size = 0.0f, wood = 0.0f, board = 0.0f; };
    BodyBuild lastBodyBuild() const noexcept
    {
        return { bodyBuiltKind.load(), bodyBuiltSize.load(), bodyBuiltWood.load(), bodyBuiltBoard.load() };
    }

    // Publishing (message thread) --------------------------------------------------------------
    /** Latency of the active oversampler in whole samples. Any thread, also during prepare. */
    int latencySamples() const noexcept { return effects.latencySamples(); }

    /** The rate of the last prepare (48 kHz before the first). Any thread, also during prepare. */
    double preparedSampleRate() const noexcept { return preparedRate.load(); }

    void setOscTables (std::shared_ptr<Wavetable> tableA, std::shared_ptr<Wavetable> tableB);

    /** The table oscillator 0 (A) or 1 (B) plays, and how many times one was published for it. */
    std::shared_ptr<Wavetable> oscTableSnapshot (int oscillator) const;
    int64_t oscTablePublications (int oscillator) const noexcept;

    /** The clip auditionStart plays (null: none). */
    void setAuditionClip (std::shared_ptr<juce::AudioBuffer<float>> clip);

    /** Frees what the audio side no longer uses; the message thread's periodic call. */
    void collectGarbage();

    /** Puts the output ramp at its end (silent when bypassed, else full) instead of fading in, as
        an offline render wants. Not while rendering. */
    void settleBypassRamp (bool bypassed) noexcept { bypassRamp = bypassed ? 0.0f : 1.0f; }

    // State of the render side, for tests and tools; read only while nothing renders ------------
    float bypassLevel() const noexcept { return bypassRamp; }
    float loudnessMatchGain() const noexcept { return matchGain; }
    float momentaryLoudness() const noexcept { return loudnessMeter.momentaryLufs.load(); }
    float shortTermLoudness() const noexcept { return loudnessMeter.shortTermLufs.load(); }
    float truePeakDb() const noexcept { return truePeakMeter.truePeakDb.load(); }
    float correlationReading() const noexcept { return correlationMeter.correlation.load(); }
    double lfoPhase (int lfo) const noexcept { return lfos[(size_t) lfo].phase; }
    bool isAuditioning() const noexcept { return auditioning; }
    const SynthVoice& voice (int index) const noexcept { return voicePool[(size_t) index]; }
    uint64_t publisherEpoch() const noexcept { return publisher.epoch.load(); }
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
    void seedGenerators() noexcept;
    void noteOnLane (int lane, int note, float velocity, int noteId, const BlockContext& context, const EngineParams& params);
    void noteOffLane (int lane, int note, int noteId, const BlockContext& context, const EngineParams& params);
    /** The effects in fxOrder on the two-channel block (destinations: the block-rate modulation). */
    void processEffects (juce::AudioBuffer<float>& mix, const EngineParams& params, const float* destinations) noexcept;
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

    // Control and readout atomics -------------------------------------------------------------
    SongTransport transport;
    std::atomic<float> mixMinusGain { 0.8f };
    std::atomic<float> fullMixGain { 0.0f };
    std::atomic<uint32_t> fxOrder { EffectsChain::defaultOrder };
    std::atomic<int> midiLane { -1 };
    std::atomic<double> auditionRate { 48000.0 };
    std::atomic<bool> auditionStart { false };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<float> mixPeak { 0.0f };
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
    VoiceAllocator voices { voicePool.data(), numVoices, lastNoteHz };   // mono stack, sustain, bend, wheel

    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Wavetable> oscATableSlot { publisher };
    ndsp::RtSlot<Wavetable> oscBTableSlot { publisher };
    ndsp::RtSlot<SampleSet> sampleSetSlot { publisher };
    ndsp::RtSlot<Song> songSlot { publisher };
    ndsp::RtSlot<juce::AudioBuffer<float>> auditionSlot { publisher };
    double auditionPos = 0.0;
    bool auditioning = false;

    SongPlayer songPlayer { voices, voicePool.data(), numVoices };

    EffectsChain effects;                          // holds the oversampler pair
    BodyConvolver body;
    std::atomic<float> bodyBuiltSize { 0.0f };     // raw "pkBody", "pkWood", "hmBoard" of the last build
    std::atomic<float> bodyBuiltWood { 0.0f };
    std::atomic<float> bodyBuiltBoard { 0.0f };
    std::atomic<int> bodyBuiltKind { -1 };         // engine kind of the last build; -1 forces one

    ndsp::TruePeakMeter truePeakMeter;
    ndsp::LoudnessMeter loudnessMeter;
    ndsp::DcBlocker dcBlocker;
    ndsp::CorrelationMeter correlationMeter;
    float matchGain = 1.0f;
    float bypassRamp = 0.0f;                       // 0 silent to 1; starts silent and fades in

    juce::AudioBuffer<float> mixBuffer;

    std::mutex bodyBuildLock;   // orders a finished build against a new prepare; never the audio thread
    bool prepared = false;      // the voices' work buffers exist
};

} // namespace ravik
