#pragma once

#include "BlockContext.h"
#include "HammerStrings.h"
#include "LaneInstrument.h"
#include "NoiseSource.h"
#include "PluckString.h"
#include "SamplerPlayer.h"
#include "SubOscillator.h"
#include "VoiceEnvelope.h"
#include "VoiceFilter.h"
#include "WavetableOscillator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ravik
{

/** One voice of the synthesiser. It plays one note with one of four sound engines (two wavetable
    oscillators with sub and noise, a plucked string, hammered strings or sampled zones) through
    the voice filter, four envelopes, the modulation matrix and a velocity-scaled amplifier, and
    adds its stereo output into the engine's mix. Settings come from the parameter block, or from
    a song lane's own instrument, which then replaces the envelope, filter and model settings and
    turns all modulation off.

    Controls (envelopes, modulation, glide, filter and oscillator settings) move in steps of 32
    samples; the amplifier ramps per sample inside a step. */
class SynthVoice
{
public:
    enum Kind : int32_t { wavetableKind = 0, pluckKind = 1, hammerKind = 2, sampleKind = 3 };

    static constexpr int controlStep = 32;
    static constexpr int declickLength = 32;

    float modDest[ModDest::count] = {};   // destinations of the last control step
    double sampleRate = 48000.0;
    int32_t note = 60;
    int32_t kind = wavetableKind;
    int32_t age = 0;                 // render calls since the last note-on
    int32_t lane = -1;               // song lane, -1 for patch notes
    int32_t noteId = 0;
    std::shared_ptr<LaneInstrument> instrument;
    int32_t samplesSinceOn = 0;
    float velocity = 0.8f;
    float pitch = 60.0f;             // current pitch in MIDI note units (glides)
    float targetPitch = 60.0f;
    float glideCoef = 1.0f;
    float lastGain = 0.0f;
    float lastOutL = 0.0f, lastOutR = 0.0f;
    float heldL = 0.0f, heldR = 0.0f;   // the stolen note's final sample, ramped to zero as the new note starts
    int32_t declickCount = 0;
    bool active = false;
    bool gate = false;

    WavetableOscillator oscA, oscB;
    SubOscillator sub;
    NoiseSource noise;
    PluckString pluck;
    HammerStrings hammer;
    SamplerPlayer sampler;
    VoiceFilter filter;
    VoiceEnvelope env[4];

    std::vector<float> bufL, bufR, fmBuf;

    /** Not on the audio thread: sizes the models' lines and the work buffers (allocates), and
        leaves the voice idle. */
    void prepare (double newSampleRate, int blockSize);

    /** Starts a note. A legato note on an active voice only retargets the pitch and swaps note,
        velocity and instrument; otherwise the voice restarts, and if it was sounding its last
        output fades out over 32 samples under the new note. */
    void noteOn (int midiNote, float noteVelocity, const BlockContext& context, bool legato,
                 std::shared_ptr<LaneInstrument> laneInstrument, int laneIndex, int id);

    /** Key up: envelopes release; a plucked string shortens, hammered strings are damped unless
        the sustain-pedal switch holds them (patch notes only). */
    void noteOff (const BlockContext& context);

    /** Mixes numSamples of the voice into outL and outR and tells whether it is still playing.
        An idle voice adds nothing and returns false straight away. The caller flushes denormals
        (the engine does so once per render call, not once per voice). */
    bool render (float* outL, float* outR, int numSamples, const BlockContext& context);

    /** render in its steps, for an engine that runs many voices side by side: beginRender once
        per render call (false: idle, nothing to do), then for each step of at most controlStep
        samples prepareStep (false: the voice has just ended, nothing more this call), the filter
        (filterStep, or the voice's filter.processStereo on bufL and bufR, alone or batched, when
        usesStereoLadder) and mixStep into the step's part of the output. */
    bool beginRender() noexcept;
    bool prepareStep (int numSamples, const BlockContext& context) noexcept;
    void filterStep (int numSamples) noexcept;
    void mixStep (float* outL, float* outR, int numSamples) noexcept;

    /** The prepared step runs both channels through the ladder. */
    bool usesStereoLadder() const noexcept { return ! stepMono && filter.mode == VoiceFilter::ladderLowPass; }

    /** Silent at once, without a tail: not active, no gate, envelopes idle at 0, gain, last
        outputs and de-click 0, note id 0. */
    void stop() noexcept;

    /** Hammered strings released while the sustain-pedal switch kept their dampers off. */
    bool isHeldByPedal() const noexcept { return active && kind == hammerKind && hammer.pedalHeld; }

    /** The sustain pedal came up: drops the dampers on strings held by the pedal switch. */
    void releasePedal() noexcept;

private:
    float stepGain = 0.0f;           // the amplifier's aim of the prepared step
    int32_t stepLength = 0;          // samples of the prepared step in bufL and bufR
    bool stepMono = false;           // the prepared step's source is one channel

    bool sourceSounding() const noexcept;
    void renderLaneWavetable (float* l, float* r, int m, const BlockContext& context) noexcept;
    void renderPatchWavetable (float* l, float* r, int m, const BlockContext& context) noexcept;
};

} // namespace ravik
