/*
 * Renders the instrument's sound in blocks. Each block takes a snapshot of parameters, tables and
 * LFO values, renders the voices between note events into one stereo mix buffer, and passes that
 * buffer through body response, effects, song stems, audition clip and output gains before copying
 * it to the host. Other threads reach the render side through atomics and published slots, so the
 * audio path itself takes no lock here. Until prepare has run, blocks come out silent. Body
 * responses are built elsewhere, and a token ties each one to the preparation it was built for.
 */
#include "SynthEngine.h"

#include "EngineParams.h"
#include "ModMatrix.h"
#include "OutputStage.h"
#include "SongPlayer.h"
#include "BodyImpulseResponses.h"
#include "RandomSeeds.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace ravik
{

namespace
{
    float read (EngineParams::Field f) noexcept { return EngineParams::read (f); }

    // The cast truncates towards zero, so a raw value of 2.9 selects 2.
    int readInt (EngineParams::Field f) noexcept { return static_cast<int> (EngineParams::read (f)); }

    // Used twice per block: before the body and effects, and again before the DC blocker and
    // loudness meter, so that a bad sample from one stage does not travel into the next. The test
    // needs IEEE arithmetic; a fast-math build may fold x - x to 0 and let NaN through.
    void replaceNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* data = buffer.getWritePointer (ch);

            // x - x is 0 for every finite x and NaN for infinities and NaN: a select the
            // compiler turns into vector code, where a branch per sample would stay scalar.
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[i];
                data[i] = x - x == 0.0f ? x : 0.0f;
            }
        }
    }

    bool isBodyKind (int kind) noexcept { return kind == SynthVoice::pluckKind || kind == SynthVoice::hammerKind; }

    // Every random draw of the engine (start phases, noise, the pluck's burst, S&H) comes from a
    // generator seeded from this constant and the generator's place, so two fresh engines play the
    // same notes alike while each voice and unit draws its own sequence.
    constexpr std::uint64_t engineSeed = 0x52a71c3e5eedULL;

    // Each owner has eight consecutive numbers, so unit must stay below 8 or two generators would
    // share a seed. Owner 1, unit 2 gives engineSeed + 10.
    juce::int64 generatorSeed (size_t owner, std::uint64_t unit) noexcept
    {
        return ndsp::spreadSeed (engineSeed + 8u * static_cast<std::uint64_t> (owner) + unit);
    }
}

SynthEngine::SynthEngine()
{
    for (auto& value : lfoValues)
        value.store (0.0f);

    mixBuffer.setSize (2, blockSize);
    mixBuffer.clear();
}

SynthEngine::~SynthEngine() = default;

// Stores the rate and size first, because every part below is prepared from them, and resets only
// when all parts have their new sizes.
void SynthEngine::prepare (double newSampleRate, int newBlockSize, int channels)
{
    sampleRate = newSampleRate;
    preparedRate.store (newSampleRate);
    // A host that announces 0 or 16 samples still gets 32. The value is also the piece length in
    // render, whose loop would not advance with a size of 0.
    blockSize = std::max (32, newBlockSize);
    numChannels = juce::jlimit (1, 2, channels);

    for (auto& v : voicePool)
        v.prepare (sampleRate, blockSize);

    for (auto& lfo : lfos)
        lfo.prepare (sampleRate);

    effects.prepare (sampleRate, blockSize);

    {
        // A build still running for the previous preparation will see that it is stale.
        const std::lock_guard<std::mutex> lock (bodyBuildLock);
        body.prepare (sampleRate, blockSize);
        // No body kind matches -1, so isBodyRebuildDue asks for a new response at the new rate as
        // soon as a body engine is selected.
        bodyBuiltKind.store (-1);
    }

    truePeakMeter.prepare (sampleRate, 2);
    loudnessMeter.prepare (sampleRate, 2);
    correlationMeter.prepare (sampleRate, 2);
    dcBlocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, sampleRate);

    mixBuffer.setSize (2, blockSize);
    mixBuffer.clear();
    // From here renderBlock produces sound instead of clearing the host buffer.
    prepared = true;

    reset();
}

void SynthEngine::reset()
{
    for (auto& v : voicePool)
        v.stop();

    for (auto& lfo : lfos)
        lfo.reset();

    seedGenerators();

    voices.reset();

    songPlayer.reset();
    auditioning = false;

    effects.reset();
    body.reset();
    dcBlocker.reset();
    // The match starts again from unity, while the loudness meter that steers it keeps its
    // reading.
    matchGain = 1.0f;
}

void SynthEngine::seedGenerators() noexcept
{
    for (size_t i = 0; i < voicePool.size(); ++i)
    {
        auto& v = voicePool[i];
        v.oscA.rng.setSeed (generatorSeed (i, 0));
        v.oscB.rng.setSeed (generatorSeed (i, 1));
        v.noise.rng.setSeed (generatorSeed (i, 2));
        v.pluck.rng.setSeed (generatorSeed (i, 3));
    }

    // The LFOs count on as owners after the voices, so their seeds cannot meet a voice's. With 32
    // voices the last voice offset is 8 * 31 + 3 = 251, and the first LFO has 8 * 32 + 4 = 260.
    for (size_t i = 0; i < lfos.size(); ++i)
        lfos[i].rng.setSeed (generatorSeed (voicePool.size() + i, 4));
}

//==============================================================================
void SynthEngine::render (juce::AudioBuffer<float>& hostBuffer, const juce::MidiBuffer& midi, const EngineParams& params)
{
    // Once for the whole call: voices, effects and meters all run under it.
    const juce::ScopedNoDenormals noDenormals;
    const int total = hostBuffer.getNumSamples();

    if (total <= blockSize)
    {
        // A single piece takes all MIDI events, including those placed before or after the
        // buffer's range.
        renderBlock (hostBuffer, 0, total, midi, true, true, params);
        return;
    }

    // Longer than prepared: consecutive blocks, so nothing grows on the audio thread.
    for (int start = 0; start < total; start += blockSize)
    {
        // With a prepared size of 512, a buffer of 1200 samples becomes pieces of 512, 512 and
        // 176. Only the first accepts events before its range and only the last those after it, so
        // no event is played twice or lost at a seam.
        const int n = std::min (blockSize, total - start);
        renderBlock (hostBuffer, start, n, midi, start == 0, start + n >= total, params);
    }
}

void SynthEngine::buildContext (BlockContext& context, const EngineParams& params)
{
    // Gathers the values that stay fixed for the whole block. The wheel and bend are taken as they
    // stand before the block's own MIDI is handled. Macros and modulation amounts are scaled by
    // 0.01, so a raw 50 becomes 0.5.
    context.params = &params;
    context.macro1 = read (params.macro1) * 0.01f;
    context.macro2 = read (params.macro2) * 0.01f;
    context.modWheel = voices.modWheel;
    context.pitchBend = voices.pitchBend;

    for (int n = 0; n < BlockContext::maxSlots; ++n)
    {
        context.slots[n].source = static_cast<int32_t> (read (params.mod[n].source));
        context.slots[n].destination = static_cast<int32_t> (read (params.mod[n].dest));
        context.slots[n].amount = read (params.mod[n].amount) * 0.01f;
    }

    context.numSlots = BlockContext::maxSlots;
    context.bpm = hostBpm.load();
    context.tableA = oscATableSlot.read();
    context.tableB = oscBTableSlot.read();
    context.sampleSet = sampleSetSlot.read();
}

void SynthEngine::updateLfos (BlockContext& context, int numSamples, const EngineParams& params) noexcept
{
    // Each LFO advances by the whole piece and gives one value for it, so a long host buffer that
    // is split gets one LFO step per piece. The atomic copy is for readers on other threads.
    for (int n = 0; n < numLfos; ++n)
    {
        const auto& p = params.lfo[n];
        const float value = lfos[(size_t) n].advance (numSamples, readInt (p.shape), readInt (p.sync), read (p.rate), context.bpm);
        context.lfo[n] = value;
        lfoValues[(size_t) n].store (value);
    }
}

void SynthEngine::renderVoices (int from, int to, const BlockContext& context)
{
    // Events that share a position, or sit at the block's start, ask for an empty span. Leaving
    // here also keeps the last voice count.
    if (to <= from)
        return;

    float* left = mixBuffer.getWritePointer (0) + from;
    float* right = mixBuffer.getWritePointer (1) + from;
    const int n = to - from;

    // Every sounding voice steps through the span together, control step by control step, so
    // that the ladder filters of all of them run side by side. Each output sample still receives
    // the voices in pool order, so the mix is the same as rendering one voice after another.
    std::array<SynthVoice*, numVoices> sounding {};
    // The voice list is gathered anew for every span, so a note started by the event just before
    // this span is included. The fixed arrays hold one entry per voice and need no allocation.
    int count = 0;

    for (auto& v : voicePool)
        if (v.beginRender())
            sounding[(size_t) count++] = &v;

    activeVoices.store (count);

    std::array<VoiceFilter::LadderJob, numVoices> ladders {};
    std::array<bool, numVoices> stepping {};
    std::fill (stepping.begin(), stepping.begin() + count, true);

    for (int start = 0; start < n; start += SynthVoice::controlStep)
    {
        // Steps are counted from the start of the span, not of the block, so an event restarts the
        // control grid. The last step of a span may be shorter than controlStep.
        const int m = std::min (SynthVoice::controlStep, n - start);
        int numLadders = 0;

        for (int i = 0; i < count; ++i)
        {
            if (! stepping[(size_t) i])
                continue;

            auto& v = *sounding[(size_t) i];

            // A voice that declines a step is left out of filtering and mixing for the rest of
            // this span.
            if (! v.prepareStep (m, context))
            {
                stepping[(size_t) i] = false;
                continue;
            }

            // Ladder voices are only queued here, with pointers to their own work buffers; other
            // voices filter at once. That is why mixing waits for a second loop: the queued
            // buffers are not ready until the batch has run.
            if (v.usesStereoLadder())
                ladders[(size_t) numLadders++] = { &v.filter, v.bufL.data(), v.bufR.data() };
            else
                v.filterStep (m);
        }

        VoiceFilter::processLadderStereoBatch (ladders.data(), numLadders, m);

        for (int i = 0; i < count; ++i)
            if (stepping[(size_t) i])
                sounding[(size_t) i]->mixStep (left + start, right + start, m);
    }
}

void SynthEngine::renderBlock (juce::AudioBuffer<float>& hostBuffer, int startSample, int numSamples,
                               const juce::MidiBuffer& midi, bool takeEventsBefore, bool takeEventsAfter,
                               const EngineParams& params)
{
    // Opened before the first slot is read and held until the function returns, on the early exits
    // too. Objects taken from the slots are used throughout the block, so keep every slot access
    // inside this scope.
    const ndsp::RtPublisher::BlockScope blockScope (publisher);

    if (numSamples <= 0)
        return;

    // Without prepared voice buffers only this piece of the host buffer is cleared, so that the
    // host's old content is not heard.
    if (! prepared)
    {
        for (int ch = 0; ch < hostBuffer.getNumChannels(); ++ch)
            hostBuffer.clear (ch, startSample, numSamples);

        return;
    }

    const int n = numSamples;

    effects.setHighQuality (read (params.hq) > 0.5f);

    BlockContext context;
    buildContext (context, params);
    updateLfos (context, n, params);

    // Needs the finished context, and must come before the voices because it fills the event list
    // they are rendered against.
    songPlayer.scheduleBlock (transport, songSlot.get(), songSlot.getVersion(), sampleRate, n, context, params);

    // Keeps the allocation made at prepare: n never exceeds the prepared block size here.
    mixBuffer.setSize (2, n, false, false, true);
    mixBuffer.clear();

    renderVoicesAndEvents (startSample, n, midi, takeEventsBefore, takeEventsAfter, context, params);
    replaceNonFinite (mixBuffer, n);

    // Body response: plucked and hammered patches outside song playback.
    const Song* song = songSlot.get();
    const bool songPlaying = song != nullptr && songPlayer.isRunning();
    // The body is called in every block, with a flag instead of a skipped call when it should not
    // sound. A playing song turns the flag off even if the patch is a plucked or hammered one.
    body.process (mixBuffer, n, ! songPlaying && isBodyKind (readInt (params.engine)));

    mixPeak.store (mixBuffer.getMagnitude (0, n));

    // Evaluated after updateLfos has filled the context, so the effects use this block's LFO
    // values.
    const auto destinations = ModMatrix::evaluate (context, ModMatrix::blockRateSources (context));
    processEffects (mixBuffer, params, destinations.values);

    if (songPlaying)
    {
        // Both stems read from the same clock, which moves on only after the second one. Advancing
        // it between them would put them a block apart.
        const double clock = songPlayer.stemPosition();
        SongPlayer::mixStem (mixBuffer, song->mixMinus, song->sampleRate, sampleRate, clock, mixMinusGain.load());
        SongPlayer::mixStem (mixBuffer, song->fullMix, song->sampleRate, sampleRate, clock, fullMixGain.load());
        songPlayer.advanceStemClock (n / sampleRate);
    }

    // The clip joins after the effects and therefore plays without them, but it still passes the
    // DC blocker, the loudness match, the output gain and the bypass ramp.
    mixAudition (n);
    replaceNonFinite (mixBuffer, n);

    dcBlocker.process (mixBuffer);
    loudnessMeter.process (mixBuffer);
    // The meter has just read the mix before any match gain was applied. Measured after the gain,
    // the loudness would include the correction and the match would chase its own result.
    matchGain = OutputStage::nextMatchGain (matchGain, loudnessMeter.momentaryLufs.load(), read (params.match) > 0.5f);

    const float outGain = OutputStage::outputGain (read (params.outGain));
    const float target = read (params.bypass) > 0.5f ? 0.0f : 1.0f;
    // Bypass fades the whole output to silence. The ramp moves per sample, while outGain and
    // matchGain are constant within a piece.
    bypassRamp = OutputStage::applyBypassRamp (mixBuffer, n, bypassRamp, target, outGain * matchGain);

    // The remaining meters come after all gains, so they show what goes to the host.
    truePeakMeter.process (mixBuffer);
    correlationMeter.process (mixBuffer);
    outputPeak.store (mixBuffer.getMagnitude (0, n));

    copyToHost (hostBuffer, startSample, n);
}

void SynthEngine::renderVoicesAndEvents (int startSample, int n, const juce::MidiBuffer& midi, bool takeEventsBefore,
                                         bool takeEventsAfter, const BlockContext& context, const EngineParams& params)
{
    // Song events and MIDI in time order; at equal positions the song goes first. The voices
    // render up to each event, so every event lands on its own sample.
    const int endSample = startSample + n;
    // A later piece starts at the first event at or after its start; the first piece starts at the
    // very beginning of the MIDI buffer.
    auto midiIt = takeEventsBefore ? midi.cbegin() : midi.findNextSamplePosition (startSample);
    const auto midiEnd = midi.cend();
    // Read once, so a lane change from another thread cannot split the events of one piece between
    // two lanes.
    const int lane = midiLane.load();
    int songIndex = 0;
    int renderedTo = 0;

    for (;;)
    {
        const bool haveMidi = midiIt != midiEnd && (takeEventsAfter || (*midiIt).samplePosition < endSample);
        const bool haveSong = songIndex < songPlayer.eventCount();

        if (! haveMidi && ! haveSong)
            break;

        // Positions become relative to the piece and are clamped to 0..n: with a start of 512, an
        // event at 600 lands on 88. A missing source gets the largest int, so the other one always
        // wins the comparison below.
        const int midiAt = haveMidi ? juce::jlimit (0, n, (*midiIt).samplePosition - startSample) : std::numeric_limits<int>::max();
        const int songAt = haveSong ? juce::jlimit (0, n, static_cast<int> (songPlayer.event (songIndex).offset)) : std::numeric_limits<int>::max();
        // The strict comparison is what lets the song go first at equal positions.
        const bool midiFirst = haveMidi && midiAt < songAt;
        const int at = midiFirst ? midiAt : songAt;

        renderVoices (renderedTo, at, context);
        // Never moves backwards. If an event lay before the point already rendered, going back
        // would add the same samples to the mix twice.
        renderedTo = std::max (renderedTo, at);

        if (midiFirst)
        {
            const auto metadata = *midiIt;
            ++midiIt;

            // Everything the note layer reads fits three bytes; longer messages are ignored there
            // anyway, and copying them would allocate.
            if (metadata.numBytes > 0 && metadata.numBytes <= 3)
                voices.handleMidi (juce::MidiMessage (metadata.data, metadata.numBytes, metadata.samplePosition),
                                  lane, songSlot.get(), context, params);
        }
        else
        {
            const auto& e = songPlayer.event (songIndex++);

            // The floor makes every song note audible: a stored velocity of 0 starts the note at
            // 0.05.
            if (e.isOn)
                noteOnLane (e.lane, e.note, std::max (e.velocity, 0.05f), e.noteId, context, params);
            else
                noteOffLane (e.lane, e.note, e.noteId, context, params);
        }
    }

    // Renders what follows the last event, or the whole piece if there was none. An event clamped
    // to n leaves an empty span here, so its note is first heard in the next piece.
    renderVoices (renderedTo, n, context);
}

void SynthEngine::copyToHost (juce::AudioBuffer<float>& hostBuffer, int startSample, int n) const noexcept
{
    const int hostChannels = hostBuffer.getNumChannels();

    // A mono host gets the average of both sides: 0.8 and 0.4 give 0.6. The halving keeps the sum
    // within the range of the two inputs.
    if (hostChannels == 1)
    {
        float* out = hostBuffer.getWritePointer (0, startSample);
        const float* left = mixBuffer.getReadPointer (0);
        const float* right = mixBuffer.getReadPointer (1);

        for (int i = 0; i < n; ++i)
            out[i] = (left[i] + right[i]) * 0.5f;

        return;
    }

    // Channel 0 receives left and every further channel receives right, so a six-channel buffer
    // has right on channels 1 to 5.
    for (int ch = 0; ch < hostChannels; ++ch)
        hostBuffer.copyFrom (ch, startSample, mixBuffer, std::min (ch, 1), 0, n);
}

void SynthEngine::mixAudition (int n) noexcept
{
    // The exchange takes each request once; a request during playback starts the clip again.
    // startAudition stores the rate before it sets this flag, so the rate for the request is
    // already in place.
    if (auditionStart.exchange (false))
    {
        auditionPos = 0.0;
        auditioning = true;
    }

    if (! auditioning)
        return;

    const auto* buffer = auditionSlot.get();

    // The playing state and position are kept while there is no clip, so playback begins when one
    // is published. Likewise, a clip replaced during playback goes on from the current position.
    if (buffer == nullptr)
        return;

    const int length = buffer->getNumSamples();
    const int channels = buffer->getNumChannels();

    if (channels <= 0)
    {
        auditioning = false;
        return;
    }

    const float* sourceL = buffer->getReadPointer (0);
    // A mono clip plays its only channel on both sides.
    const float* sourceR = buffer->getReadPointer (std::min (1, channels - 1));
    float* left = mixBuffer.getWritePointer (0);
    float* right = mixBuffer.getWritePointer (1);
    // Source samples per output sample: a 44100 Hz clip at 48000 Hz moves by 0.91875.
    const double step = auditionRate.load() / sampleRate;

    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<int> (std::floor (auditionPos));

        // Interpolation needs the sample after k, so a clip of 100 samples ends once k reaches 99.
        // Clips of one sample or none end at once.
        if (k < 0 || k + 1 >= length)
        {
            auditioning = false;
            break;
        }

        const auto frac = static_cast<float> (auditionPos - k);
        left[i] += sourceL[k] + (sourceL[k + 1] - sourceL[k]) * frac;
        right[i] += sourceR[k] + (sourceR[k + 1] - sourceR[k]) * frac;
        auditionPos += step;
    }
}

void SynthEngine::processEffects (juce::AudioBuffer<float>& mix, const EngineParams& p, const float* destinations) noexcept
{
    EffectSettings s;
    s.dstOn = read (p.dstOn);   s.dstDrive = read (p.dstDrive); s.dstChar = read (p.dstChar);   s.dstMix = read (p.dstMix);
    s.choOn = read (p.choOn);   s.choRate = read (p.choRate);   s.choDepth = read (p.choDepth); s.choMix = read (p.choMix);
    s.phsOn = read (p.phsOn);   s.phsRate = read (p.phsRate);   s.phsDepth = read (p.phsDepth); s.phsMix = read (p.phsMix);
    s.dlyOn = read (p.dlyOn);   s.dlySync = read (p.dlySync);   s.dlyFb = read (p.dlyFb);       s.dlyMix = read (p.dlyMix);
    s.rvbOn = read (p.rvbOn);   s.rvbSize = read (p.rvbSize);   s.rvbShim = read (p.rvbShim);   s.rvbMix = read (p.rvbMix);
    s.eqLow = read (p.eqLow);   s.eqHigh = read (p.eqHigh);
    s.cmpOn = read (p.cmpOn);   s.cmpAmt = read (p.cmpAmt);
    s.widOn = read (p.widOn);   s.widAmt = read (p.widAmt);

    // Modulation travels beside the base values instead of being added to them here, so combining
    // the two is left to the effects chain.
    s.fxDriveModulation = destinations[ModDest::fxDrive];
    s.delayMixModulation = destinations[ModDest::delayMix];
    s.verbMixModulation = destinations[ModDest::verbMix];
    s.bpm = hostBpm.load();

    effects.process (mix, s, fxOrder.load());
}

//==============================================================================
void SynthEngine::noteOnLane (int lane, int note, float velocity, int noteId, const BlockContext& context, const EngineParams& params)
{
    voices.noteOnLane (songSlot.get(), lane, note, velocity, noteId, context, params);
}

void SynthEngine::noteOffLane (int lane, int note, int noteId, const BlockContext& context, const EngineParams& params)
{
    voices.noteOffLane (songSlot.get(), lane, note, noteId, context, params);
}

//==============================================================================
void SynthEngine::rebuildBodyImpulse (const EngineParams& params)
{
    // The parameters are copied to locals once, and the same copies are recorded at the end. If a
    // control moves during the build, the recorded values still describe the response that was
    // made, and the next check sees the difference.
    const int kind = readInt (params.engine);

    if (! isBodyKind (kind))
        return;

    const float size = read (params.pkBody);
    const float wood = read (params.pkWood);
    const float board = read (params.hmBoard);

    // The token is read before the rate, so a current token always comes with its own rate.
    const auto preparation = body.preparation();
    const double rate = body.preparedSampleRate();

    juce::AudioBuffer<float> response;

    // The build runs before the lock is taken, so a prepare on another thread need not wait for
    // it. When memory runs out nothing is recorded, which leaves the rebuild due.
    try
    {
        response = kind == SynthVoice::pluckKind ? makePluckBodyImpulse (rate, size * 0.01f, static_cast<int> (wood))
                                                 : makeSoundboardImpulse (rate, board * 0.01f);
    }
    catch (const std::bad_alloc&)
    {
        return; // the previous response stays in use; the next check tries again
    }

    // prepare renews the body under this same lock, so it cannot slip in between the token check
    // and the offer.
    const std::lock_guard<std::mutex> lock (bodyBuildLock);

    if (preparation != body.preparation())
        return; // prepared again while building: the build for the new rate comes next

    // With a token of 0 nothing is offered, but the build is still recorded, so repeated checks do
    // not build it again. The next prepare sets the kind to -1 and makes a build due.
    if (preparation != 0)
        body.offer (std::move (response), rate, preparation);

    bodyBuiltSize.store (size);
    bodyBuiltWood.store (wood);
    bodyBuiltBoard.store (board);
    // Stored last because isBodyRebuildDue reads without the lock and looks at the kind first:
    // once it sees the new kind, the three values are in place too.
    bodyBuiltKind.store (kind);
}

bool SynthEngine::isBodyRebuildDue (const EngineParams& params) const noexcept
{
    const int kind = readInt (params.engine);

    if (! isBodyKind (kind))
        return false;

    // Compares with the built value, not the previous reading, so slow movement adds up: after a
    // build at 40, 40.4 is ignored and 40.6 triggers a rebuild. All three controls count,
    // whichever body kind is active.
    const auto moved = [] (float now, const std::atomic<float>& built) { return std::abs (now - built.load()) > 0.5f; };

    return kind != bodyBuiltKind.load()
           || moved (read (params.pkBody), bodyBuiltSize)
           || moved (read (params.pkWood), bodyBuiltWood)
           || moved (read (params.hmBoard), bodyBuiltBoard);
}

//==============================================================================
void SynthEngine::setOscTables (std::shared_ptr<Wavetable> tableA, std::shared_ptr<Wavetable> tableB)
{
    // A and B are two separate publications, not one joint exchange.
    oscATableSlot.publish (std::move (tableA));
    oscBTableSlot.publish (std::move (tableB));
}

void SynthEngine::setSampleSet (std::shared_ptr<SampleSet> set)
{
    sampleSetSlot.publish (std::move (set));
}

std::shared_ptr<Wavetable> SynthEngine::oscTableSnapshot (int oscillator) const
{
    // Any index other than 0 means oscillator B.
    return oscillator == 0 ? oscATableSlot.snapshot() : oscBTableSlot.snapshot();
}

int64_t SynthEngine::oscTablePublications (int oscillator) const noexcept
{
    return oscillator == 0 ? oscATableSlot.getVersion() : oscBTableSlot.getVersion();
}

void SynthEngine::setAuditionClip (std::shared_ptr<juce::AudioBuffer<float>> clip)
{
    auditionSlot.publish (std::move (clip));
}

void SynthEngine::collectGarbage()
{
    publisher.collectGarbageLocked();
}

std::shared_ptr<SampleSet> SynthEngine::sampleSetSnapshot() const
{
    return sampleSetSlot.snapshot();
}

std::shared_ptr<Song> SynthEngine::songSnapshot() const
{
    return songSlot.snapshot();
}

void SynthEngine::publishSong (std::shared_ptr<Song> song)
{
    // A null song is allowed: it skips the preparation and is published as it is, and renderBlock
    // then treats the song as not playing.
    if (song != nullptr)
    {
        // The audio thread finds notes by binary search over their starts and chases sounding
        // notes through the index; both are prepared here, never on the audio thread. A song
        // already indexed has been published before and is left untouched.
        if (! song->index.isBuilt())
        {
            // Sorting must come before the index is built, because the index is made from the
            // notes in their final order.
            song->sortNotesByStart();
            song->index.build (*song);
        }

        // Done for songs already indexed as well, and before the publish below: once the song is
        // out, the audio thread may use its lane instruments at any moment.
        for (const auto& lane : song->lanes)
        {
            if (const auto& instrument = lane.instrument)
            {
                publisher.keepAliveLocked (instrument);
                publisher.keepAliveLocked (instrument->table);
                publisher.keepAliveLocked (instrument->sampleSet);
            }
        }
    }

    songSlot.publish (std::move (song));
}

} // namespace ravik
