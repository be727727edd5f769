/*
 * Turns one note into stereo sound, added to the caller's buffers in steps of up to 32 samples.
 * noteOn picks the engine and, unless the note is legato on a sounding voice, restarts envelopes,
 * tables, filter and source. In each step prepareStep moves envelopes, modulation and glide,
 * renders the source into bufL and bufR and sets the filter, filterStep works on those buffers in
 * place, and mixStep applies the gain and adds the result to the output. The steps hand over
 * through the buffers, stepLength, stepGain and stepMono, so their order matters. prepare has to
 * come first, since it sizes the buffers.
 */
#include "SynthVoice.h"

#include "NotePitch.h"

#include "EngineParams.h"
#include "ModMatrix.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace ravik
{

namespace
{
    inline float value (EngineParams::Field f) noexcept { return EngineParams::read (f); }
    inline int intValue (EngineParams::Field f) noexcept { return (int) std::lround (EngineParams::read (f)); }
    inline bool isOn (EngineParams::Field f) noexcept { return EngineParams::read (f) > 0.5f; }

    // Frequency factor of a tuning offset; the three parts add up in octaves before one exp2.
    // Octave -1 with 7 semitones gives exp2(7/12 - 1), about 0.749.
    inline float octaveRatio (float octaves, float semitones, float cents) noexcept
    {
        return (float) std::exp2 ((double) semitones / 12.0 + (double) octaves + (double) cents / 1200.0);
    }

    /** The settings a lane instrument replaces: envelopes 1 and 2 and the filter. */
    struct FilterSettings
    {
        // Both returns of filterSettings fill these by position, so the field order here and in
        // the two lists must change together.
        int mode;
        float cutoff, res, drive, keyTrack, envAmount;
    };

    FilterSettings filterSettings (const LaneInstrument* instrument, const EngineParams& p) noexcept
    {
        if (instrument != nullptr)
            return { instrument->fltMode, instrument->cutoff, instrument->res, instrument->fltDrive,
                     instrument->fltKey, instrument->fltEnv };

        return { intValue (p.fltMode), value (p.cutoff), value (p.res), value (p.fltDrive),
                 value (p.fltKey), value (p.fltEnv) };
    }

    /** Envelopes 1 and 2 from the lane instrument when there is one, 3 and 4 always from the
        parameters. */
    void setEnvelopeTimes (VoiceEnvelope (&env)[4], const LaneInstrument* instrument, const EngineParams& p) noexcept
    {
        for (int n = 0; n < 4; ++n)
        {
            if (instrument != nullptr && n == 0)
                env[0].setTimes (instrument->env1A, instrument->env1D, instrument->env1S, instrument->env1R);
            else if (instrument != nullptr && n == 1)
                env[1].setTimes (instrument->env2A, instrument->env2D, instrument->env2S, instrument->env2R);
            else
                env[n].setTimes (value (p.env[n].attack), value (p.env[n].decay), value (p.env[n].sustain),
                                 value (p.env[n].release));
        }
    }
}

void SynthVoice::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;

    oscA.prepare (sampleRate);
    oscB.prepare (sampleRate);
    sub.prepare (sampleRate);
    noise.prepare (sampleRate);
    pluck.prepare (sampleRate);
    hammer.prepare (sampleRate);
    sampler.prepare (sampleRate);
    filter.prepare (sampleRate);

    for (auto& e : env)
        e.prepare (sampleRate);

    // prepareStep cuts a step to the buffer size while render still advances by a full
    // controlStep, so buffers shorter than 32 would leave gaps. A block size of 16 therefore still
    // gets 32 samples.
    const auto size = (size_t) std::max (blockSize, controlStep);
    bufL.assign (size, 0.0f);
    bufR.assign (size, 0.0f);
    fmBuf.assign (size, 0.0f);

    stop();
}

void SynthVoice::stop() noexcept
{
    active = false;
    gate = false;

    for (auto& e : env)
        e.reset();

    lastGain = 0.0f;
    lastOutL = lastOutR = 0.0f;
    heldL = heldR = 0.0f;
    declickCount = 0;
    noteId = 0;
}

void SynthVoice::releasePedal() noexcept
{
    if (kind == hammerKind && hammer.pedalHeld)
        hammer.damp();
}

void SynthVoice::noteOn (int midiNote, float noteVelocity, const BlockContext& context, bool legato,
                         std::shared_ptr<LaneInstrument> laneInstrument, int laneIndex, int id)
{
    const EngineParams& p = *context.params;
    // Taken before active is set below: the de-click, the glide and the restart decision depend on
    // the state before this note.
    const bool wasActive = active;

    if (! wasActive)
    {
        // An idle voice has nothing to fade, yet lastOutL and lastOutR may still hold the end of
        // its previous note, because prepareStep clears only active when a note runs out.
        heldL = heldR = 0.0f;
        declickCount = 0;
    }
    else if (! legato)
    {
        // A stolen or re-struck voice: its last output fades out under the new note.
        heldL = lastOutL;
        heldR = lastOutR;
        // The last outputs already contain what was left of an earlier fade, so a voice struck
        // twice within 32 samples still continues from the level it really had.
        declickCount = declickLength;
    }

    note = midiNote;
    velocity = noteVelocity;
    targetPitch = (float) midiNote;
    instrument = std::move (laneInstrument);
    lane = laneIndex;
    noteId = id;

    const int requestedKind = instrument != nullptr ? (int) instrument->kind : intValue (p.engine);
    kind = requestedKind >= wavetableKind && requestedKind <= sampleKind ? requestedKind : wavetableKind;

    const float glideMs = value (p.glide);
    // Only a legato note on a sounding voice with more than 1 ms of glide keeps the current pitch
    // and slides; otherwise the pitch jumps to the note.
    if (! (legato && glideMs > 1.0f && wasActive))
        pitch = targetPitch;

    // Share of the remaining distance covered per control step, for a one-pole glide whose time
    // constant is the glide time. At 48000 Hz and 100 ms that time holds 150 steps, so the
    // coefficient is 1 - exp(-1/150), about 0.0066, and after 100 ms about 63 percent of the way
    // is done.
    glideCoef = glideMs > 0.5f
                    ? (float) (1.0 - std::exp (-1.0 / (sampleRate * (double) glideMs * 0.001 / (double) controlStep)))
                    : 1.0f;

    setEnvelopeTimes (env, instrument.get(), p);

    const bool restart = ! (legato && wasActive);

    if (restart)
    {
        for (auto& e : env)
            e.start();

        lastGain = 0.0f;

        oscA.setTable (instrument != nullptr && instrument->table != nullptr ? instrument->table : context.tableA);
        oscB.setTable (context.tableB);
        oscA.randomizePhases();
        oscB.randomizePhases();

        sub.resetPhase();
        filter.reset();
        samplesSinceOn = 0;

        // On a restart pitch equals the new note. The string models are given a frequency only
        // here; their render calls take no pitch, so glide, bend and pitch modulation do not reach
        // them.
        const float freq = noteToHz (pitch);
        const LaneInstrument* inst = instrument.get();

        switch (kind)
        {
            case pluckKind:
                pluck.reset();
                if (inst != nullptr)
                    pluck.start (freq, velocity, inst->pkPos * 0.01f, inst->pkHard * 0.01f, inst->pkDamp * 0.01f, inst->pkMute * 0.01f);
                else
                    pluck.start (freq, velocity, value (p.pkPos) * 0.01f, value (p.pkHard) * 0.01f,
                                 value (p.pkDamp) * 0.01f, value (p.pkMute) * 0.01f);
                break;

            case hammerKind:
                hammer.reset();
                if (inst != nullptr)
                    hammer.start (freq, velocity, note, inst->hmHard * 0.01f, inst->hmDetune * 0.01f,
                                  inst->hmInharm * 0.01f, inst->hmUna);
                else
                    hammer.start (freq, velocity, note, value (p.hmHard) * 0.01f, value (p.hmDetune) * 0.01f,
                                  value (p.hmInharm) * 0.01f, isOn (p.hmUna));
                break;

            case sampleKind:
                // A lane instrument plays its own set, and nothing when it has none.
                sampler.start (inst != nullptr ? inst->sampleSet : context.sampleSet, note);
                break;

            default:
                break;
        }

        active = true;
        gate = true;
    }

    // Legato notes reset the age too, which makes a retargeted voice the youngest when
    // VoiceAllocator looks for one to steal.
    age = 0;
}

void SynthVoice::noteOff (const BlockContext& context)
{
    const EngineParams& p = *context.params;
    gate = false;

    for (auto& e : env)
        e.noteOff();

    if (kind == pluckKind)
    {
        pluck.release ((instrument != nullptr ? instrument->pkMute : value (p.pkMute)) * 0.01f);
    }
    else if (kind == hammerKind)
    {
        // Lane notes ignore the pedal switch and are damped at once. A held string rings on until
        // releasePedal, or until envelope 1 ends the voice.
        if (instrument == nullptr && isOn (p.hmPedal))
            hammer.pedalHeld = true;
        else
            hammer.damp();
    }
}

bool SynthVoice::render (float* outL, float* outR, int numSamples, const BlockContext& context)
{
    if (! beginRender())
        return false;

    for (int start = 0; start < numSamples; start += controlStep)
    {
        const int m = std::min (controlStep, numSamples - start);

        if (! prepareStep (m, context))
            break;

        filterStep (m);
        mixStep (outL + start, outR + start, m);
    }

    return active;
}

bool SynthVoice::beginRender() noexcept
{
    if (! active)
        return false;

    ++age;
    return true;
}

bool SynthVoice::prepareStep (int m, const BlockContext& context) noexcept
{
    const EngineParams& p = *context.params;
    const LaneInstrument* inst = instrument.get();
    const int capacity = (int) std::min (bufL.size(), bufR.size());

    // Zeroed before the early returns, so that a mixStep after a false result finds a length of 0
    // and adds nothing.
    stepLength = 0;
    m = std::min (m, capacity);
    if (! active || m <= 0)
        return false;

    // Envelopes, with the current settings.
    setEnvelopeTimes (env, inst, p);
    float envLevel[4];
    for (int n = 0; n < 4; ++n)
        envLevel[n] = env[n].process (m);

    // Freeing the voice. Plucked and hammered notes hold on to it, silent, for as long as
    // the key stays down.
    if (env[0].isIdle() || (kind != wavetableKind && ! sourceSounding() && ! gate))
    {
        active = false;
        return false;
    }

    // Modulation: patch voices only.
    if (inst == nullptr)
    {
        ModMatrix::Sources sources;
        for (int n = 0; n < 4; ++n)
            sources.values[ModSource::env1 + n] = envLevel[n];
        for (int n = 0; n < 4; ++n)
            sources.values[ModSource::lfo1 + n] = context.lfo[n];
        sources.values[ModSource::velocity] = velocity;
        // 0 at note 60 and 1 at note 90; not clamped here, so note 0 gives -2 and note 127 about
        // 2.23.
        sources.values[ModSource::keyTrack] = (float) (note - 60) / 30.0f;
        sources.values[ModSource::macro1] = context.macro1;
        sources.values[ModSource::macro2] = context.macro2;
        sources.values[ModSource::modWheel] = context.modWheel;

        const auto destinations = ModMatrix::evaluate (context, sources);
        std::copy (std::begin (destinations.values), std::end (destinations.values), std::begin (modDest));
    }
    else
    {
        std::fill (std::begin (modDest), std::end (modDest), 0.0f);
    }

    pitch += (targetPitch - pitch) * glideCoef;

    // The source into the work buffers.
    float* l = bufL.data();
    float* r = bufR.data();
    std::fill (l, l + m, 0.0f);
    std::fill (r, r + m, 0.0f);

    stepMono = false;

    switch (kind)
    {
        case pluckKind:
            pluck.render (l, m);
            stepMono = true;
            break;

        case hammerKind:
            hammer.render (l, m);
            stepMono = true;
            break;

        case sampleKind:
            sampler.render (l, r, m);
            break;

        default:
            if (inst != nullptr)
                renderLaneWavetable (l, r, m, context);
            else
                renderPatchWavetable (l, r, m, context);
            break;
    }

    // Filter: envelope 2 sweeps up to 48 semitones, CUTOFF modulation 60, key tracking from note 60.
    const FilterSettings settings = filterSettings (inst, p);
    // The offsets add up in octaves and scale the cutoff. With 1000 Hz, envelope amount 50 at
    // level 1 (24 semitones), no modulation and key tracking 100 at note 72 (1 octave), the result
    // is 1000 * 2^3 = 8000 Hz. Key tracking uses the note number, so it does not follow a glide.
    const double semitones = (double) (settings.envAmount * 0.01f * envLevel[1] * 48.0f + modDest[ModDest::cutoff] * 60.0f);
    const double keyOctaves = (double) (note - 60) * (double) (settings.keyTrack * 0.01f) / 12.0;
    const float cutoffHz = settings.cutoff * (float) std::exp2 (semitones / 12.0 + keyOctaves);
    const float resonance = std::clamp (settings.res * 0.01f + modDest[ModDest::reso], 0.0f, 1.0f);
    filter.setParameters (cutoffHz, resonance, settings.drive * 0.01f, settings.mode);

    // Velocity 0 still gives 0.35 and velocity 1 gives 1; 0.8 gives 0.87, before envelope 1 scales
    // it.
    stepGain = (velocity * 0.65f + 0.35f) * envLevel[0];
    stepLength = m;
    return true;
}

void SynthVoice::filterStep (int m) noexcept
{
    m = std::min (m, stepLength);
    float* l = bufL.data();
    float* r = bufR.data();

    if (stepMono)
    {
        // Both channels would see the same input from the same cleared state, so one pass
        // serves both.
        if (filter.mode == VoiceFilter::ladderLowPass)
            filter.processLadder (l, 0, m);
        else
            filter.processSvf (l, 0, m);

        // Channel 1 gets the state it would have reached by filtering too, so a later stereo step
        // starts with both sides equal.
        filter.svfState[1] = filter.svfState[0];
        std::copy (std::begin (filter.ladderState[0]), std::end (filter.ladderState[0]), std::begin (filter.ladderState[1]));
        std::copy (l, l + m, r);
    }
    else
    {
        filter.processStereo (l, r, m);
    }
}

void SynthVoice::mixStep (float* dstL, float* dstR, int m) noexcept
{
    m = std::min (m, stepLength);
    if (m <= 0)
        return;

    // Amplifier, ramped across the step, with the de-click fade of a stolen note.
    const float* l = bufL.data();
    const float* r = bufR.data();
    const float gain = stepGain;
    // Sample k uses lastGain plus k + 1 parts, so the last sample lands on the new gain and the
    // next step continues from there without a jump. From 0 to 0.8 over 32 samples each part is
    // 0.025.
    const float rampStep = (gain - lastGain) / (float) m;
    int k = 0;

    // The fade starts at the full held sample (32/32) and ends at 1/32. When the step is shorter
    // than the count, the rest of the fade carries over into the next step.
    for (; k < m && declickCount > 0; ++k)
    {
        const float ramp = lastGain + (float) (k + 1) * rampStep;
        const float fade = (float) declickCount / (float) declickLength;
        const float sl = ramp * l[k] + fade * heldL;
        const float sr = ramp * r[k] + fade * heldR;
        --declickCount;
        dstL[k] += sl;
        dstR[k] += sr;
        lastOutL = sl;
        lastOutR = sr;
    }

    if (k < m)
    {
        for (int i = k; i < m; ++i)
        {
            const float ramp = lastGain + (float) (i + 1) * rampStep;
            dstL[i] += ramp * l[i];
            dstR[i] += ramp * r[i];
        }

        // The voice's own final sample, without the rest of the mix, kept for noteOn to fade from.
        // If the fade filled the whole step, the first loop has stored it already.
        lastOutL = (lastGain + (float) m * rampStep) * l[m - 1];
        lastOutR = (lastGain + (float) m * rampStep) * r[m - 1];
    }

    samplesSinceOn += m;
    lastGain = gain;
}

bool SynthVoice::sourceSounding() const noexcept
{
    switch (kind)
    {
        case pluckKind:  return pluck.active;
        case hammerKind: return hammer.active;
        case sampleKind: return sampler.isPlaying();
        default:         return true;
    }
}

void SynthVoice::renderLaneWavetable (float* l, float* r, int m, const BlockContext& context) noexcept
{
    // A captured lane scans its table once, first frame to last, in posScan seconds.
    const float freq = noteToHz (pitch + context.pitchBend);
    // The lower limit keeps the division below away from zero. With a scan of 2 seconds at 48000
    // Hz, sample 24000 is at position 0.25; past the end the clamp holds the last frame.
    const float scanSeconds = std::max (instrument->posScan, 0.05f);
    const float position = std::clamp ((float) ((double) samplesSinceOn / sampleRate / (double) scanSeconds), 0.0f, 1.0f);

    oscA.setVoicing (1, WavetableOscillator::warpOff, 0.0f, 0.0f, 0.0f);
    oscA.render (l, r, m, freq, position, 1.0f, 0.0f, nullptr);
}

void SynthVoice::renderPatchWavetable (float* l, float* r, int m, const BlockContext& context) noexcept
{
    const EngineParams& p = *context.params;
    const auto& a = p.osc[0];
    const auto& b = p.osc[1];

    const float pitchNote = pitch + modDest[ModDest::pitch] * 24.0f + context.pitchBend;
    const float freq = noteToHz (pitchNote);

    const int warpA = intValue (a.warp);
    const bool fmMode = warpA == WavetableOscillator::warpFm;
    const bool bOn = isOn (b.on);

    const float posB = std::clamp (value (b.pos) * 0.01f + modDest[ModDest::bPos], 0.0f, 1.0f);
    const float freqB = freq * octaveRatio (value (b.oct), value (b.semi), value (b.fine));

    if (bOn || fmMode)
        oscB.setVoicing (intValue (b.uni), intValue (b.warp), value (b.detune) * 0.01f, value (b.width) * 0.01f,
                         std::clamp (value (b.warpAmt) * 0.01f + modDest[ModDest::bWarp], 0.0f, 1.0f));

    // Must come before oscB.render: this call leaves the phase alone while render moves it, so the
    // modulator and an audible B begin the step at the same phase. prepare gives fmBuf the size of
    // bufL, which m does not exceed.
    if (fmMode)
        oscB.renderMono (fmBuf.data(), m, freqB, posB);

    if (isOn (a.on))
    {
        oscA.setVoicing (intValue (a.uni), warpA, value (a.detune) * 0.01f, value (a.width) * 0.01f,
                         std::clamp (value (a.warpAmt) * 0.01f + modDest[ModDest::aWarp], 0.0f, 1.0f));
        oscA.render (l, r, m, freq * octaveRatio (value (a.oct), value (a.semi), value (a.fine)),
                     std::clamp (value (a.pos) * 0.01f + modDest[ModDest::aPos], 0.0f, 1.0f),
                     std::clamp (value (a.level) * 0.01f + modDest[ModDest::aLevel], 0.0f, 1.5f),
                     std::clamp (value (a.pan) * 0.01f + modDest[ModDest::pan], -1.0f, 1.0f),
                     fmMode ? fmBuf.data() : nullptr);
    }

    if (bOn)
        oscB.render (l, r, m, freqB, posB,
                     std::clamp (value (b.level) * 0.01f + modDest[ModDest::bLevel], 0.0f, 1.5f),
                     std::clamp (value (b.pan) * 0.01f + modDest[ModDest::pan], -1.0f, 1.0f),
                     nullptr);

    const float subLevel = std::clamp (value (p.subLevel) * 0.01f + modDest[ModDest::subLevel], 0.0f, 1.5f);
    // Sub octave setting 0 plays one octave down, other values two: at 440 Hz that is 220 or 110
    // Hz.
    if (subLevel > 0.00001f)
        sub.render (l, r, m, freq * (intValue (p.subOct) == 0 ? 0.5f : 0.25f), subLevel, intValue (p.subShape));

    const float noiseLevel = std::clamp (value (p.noiseLevel) * 0.01f + modDest[ModDest::noiseLevel], 0.0f, 1.5f);
    if (noiseLevel > 0.0f)
        noise.render (l, r, m, value (p.noiseColor) * 0.01f, noiseLevel);
}

} // namespace ravik
