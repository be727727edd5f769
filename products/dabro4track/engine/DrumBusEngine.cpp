/*
 * Runs a drum bus, one block at a time, through a fixed chain: input gain, kick and snare
 * detection, transient knock, sub, dirt, space, tempo movement, feel, width, oversampled clip,
 * output gain, DC blocker and limiter. prepare must come first, since it sizes the buffers that
 * process uses without growing them. Tempo, beat position and sidechain are handed over before
 * process and are read by the bounce stage. A delayed dry copy runs beside the chain for the
 * bypass crossfade. Meters and the 808 readout see the finished signal and publish through
 * atomics, and the listening modes and the tail fade come after them.
 */
#include "DrumBusEngine.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float gateAmount = 0.001f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The fallback covers only a null entry; a bound value that is not finite goes through
// finiteOrZero instead of taking the fallback.
float raw (const RawParamTable& params, ParamIndex index, float fallback) noexcept
{
    const auto* value = params[static_cast<size_t> (index)];
    return value != nullptr ? ndsp::finiteOrZero (value->load (std::memory_order_relaxed)) : fallback;
}

// Turns a percent value into 0..1, so 35 gives 0.35 and anything past 100 stays at 1; a null entry
// gives 0.
float amountOf (const RawParamTable& params, ParamIndex index) noexcept
{
    return std::clamp (raw (params, index, 0.0f) / 100.0f, 0.0f, 1.0f);
}

bool isOn (const RawParamTable& params, ParamIndex index, bool fallback) noexcept
{
    return raw (params, index, fallback ? 1.0f : 0.0f) > 0.5f;
}

// At -100 dB and below the gain is exactly 0 rather than a tiny number; 20 dB gives 10.
float dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float peakOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return ndsp::finiteOrZero (peak);
}

// The view shares the samples of the buffer it is made from, so writes through it land in that
// buffer and it must not outlive it.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, numSamples);
}

// One NaN or infinity would keep circulating in the recursive filters and delay lines, so the
// block is cleaned before anything reads it.
void replaceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

// Length of each "sync" note value in quarter notes.
float syncFactor (int index) noexcept
{
    // Straight, dotted and triplet lengths of the quarter, then of the eighth, then of the
    // sixteenth. A negative index falls back to the quarter, and one past the end takes the last
    // entry.
    static constexpr float factors[] { 1.0f, 1.5f, 2.0f / 3.0f, 0.5f, 0.75f, 1.0f / 3.0f, 0.25f, 0.375f, 1.0f / 6.0f };
    if (index < 0)
        return 1.0f;
    return factors[std::min (index, 8)];
}
}

DrumBusEngine::DrumBusEngine() = default;

// Sizes the work buffers and configures the stages for a rate, a maximum block length and one or
// two channels, then ends in reset. A rate of 0 or less becomes 44100. It must not overlap with
// process, which uses the same buffers.
void DrumBusEngine::prepare (double newSampleRate, int newBlockSize, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (1, newBlockSize);
    numChannels = std::clamp (channels, 1, 2);

    // Gain changes glide over 20 ms, which is 960 samples at 48 kHz.
    for (auto* gain : { &inputGain, &outputGain, &hitGain })
    {
        gain->reset (static_cast<int> (std::floor (0.02 * sampleRate)));
        gain->setCurrentAndTargetValue (gain->getTargetValue());
    }
    tailSamples = static_cast<int64_t> (std::llround (tailSeconds * sampleRate));
    // The fade length is at least one sample because endTail divides by it.
    tailFadeSamples = std::max<int64_t> (1, static_cast<int64_t> (std::llround (tailFadeSeconds * sampleRate)));

    knockShaper.prepare (sampleRate, numChannels);

    // The first assignment reserves the coefficient storage; later gain changes refill it in
    // place, so automating KNOCK never allocates.
    *knockBellCoefficients = ArrayCoefficients::makePeakFilter (sampleRate, 110.0f, 0.9f, 1.0f);
    knockBell.setCoefficients (*knockBellCoefficients);
    knockBell.reset();

    for (auto* saturator : { &knockSaturator, &dirtSaturator })
    {
        saturator->setSampleRate (sampleRate);
        saturator->setDrive (0.0f, 6.0f);
    }

    sub.prepare (sampleRate, blockSize, numChannels);
    sub.setCrossover (115.0f);

    crusher.prepare (numChannels);
    wow.prepare (sampleRate, numChannels);
    crackle.prepare (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (blockSize),
                                        static_cast<juce::uint32> (numChannels) };
    chorus.prepare (spec);
    // The line holds a little more than 0.8 s, while tempoDelaySamples stops at 0.79 s, so the
    // requested delay fits: 37920 of 38404 samples at 48 kHz.
    tempoDelay.prepare (static_cast<int> (0.8 * sampleRate) + 4);
    tempoDelayWet.setSize (numChannels, blockSize, false, false, true);

    space.prepare (sampleRate, numChannels, blockSize);
    spaceBuffer.setSize (numChannels, blockSize, false, false, true);

    pump.prepare (sampleRate);
    tremolo.prepare (sampleRate);
    pan.prepare (sampleRate);
    // Two channels whatever the main bus: a stereo sidechain may arrive on a mono bus.
    sidechainBuffer.setSize (2, blockSize, false, true, false);
    sidechainChannels = sidechainSamples = 0;
    sidechainActive = false;

    widener.prepare (sampleRate, numChannels);
    feel.prepare (sampleRate, numChannels);
    monitor.prepare (sampleRate, numChannels);

    // The two lowpass filters run one after the other in process, which gives the solo a slope of
    // 24 dB per octave above 120 Hz.
    for (auto& filter : subSolo)
    {
        filter.prepare (spec);
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setCutoffFrequency (120.0f);
        filter.setResonance (0.7071f);
    }

    clipper.setAmount (0.0f);
    dcBlocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, sampleRate);

    oversampler.prepare (sampleRate, blockSize);
    oversampler.numChannels = numChannels;

    // The second argument is -0.3 dB as a linear gain, about 0.966.
    limiter.prepare (sampleRate, std::pow (10.0f, -0.015f), 60.0f);
    dryDelay.prepare (channels, static_cast<int> (std::ceil (0.25 * sampleRate)));

    loudnessMatch.prepare (sampleRate, blockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    alignedDry.setSize (numChannels, blockSize, false, false, true);
    bypassFade.prepare (sampleRate);
    // A 5 ms fade, 240 samples at 48 kHz. The oversampler must already be prepared here, because
    // its two latencies are read and the larger one sizes clipBypass.
    const int clipFade = std::max (1, static_cast<int> (std::lround (0.005 * sampleRate)));
    clipBypass.prepare (numChannels, blockSize, std::max (oversampler.hqLatency.load(), oversampler.ecoLatency.load()), clipFade);

    // runKnock asks for a gain of 0 dB or more, so -1 cannot match and its first call computes the
    // bell. Keeping the old value could leave the flat bell set above in place.
    knockEqGainDb = -1.0f;
    reset();
}

// Clears the stages that hold audio, so no old echo or filter ringing returns. The phases of pump,
// tremolo and pan, the gains, the dry delay and the meters are left alone, because process and
// endTail call this in the middle of a session.
void DrumBusEngine::resetSignalState() noexcept
{
    knockShaper.reset();
    knockBell.reset();
    knockSaturator.reset();
    dirtSaturator.reset();
    sub.reset();
    crusher.reset();
    wow.reset();
    crackle.reset();
    chorus.reset();
    tempoDelay.reset();
    space.reset();
    widener.reset();
    feel.reset();
    for (auto& filter : subSolo)
        filter.reset();
    oversampler.reset();
    clipBypass.reset();
    dcBlocker.reset();
    limiter.reset();
    tempoDelayWet.clear();
    spaceBuffer.clear();
    pump.follower.value = 0.0f;
}

// Adds the movement phases, dry path, loudness match, meters and readouts to what resetSignalState
// clears. With gainsPrimed false, the next processed chain block jumps to the current gains.
void DrumBusEngine::reset() noexcept
{
    resetSignalState();
    pump.reset();
    tremolo.reset();
    pan.reset();
    monitor.reset();
    dryDelay.reset();
    loudnessMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();
    alignedDry.clear();
    bypassFade.reset();
    gainsPrimed = false;
    silentInput = 0;
    readoutLow = readoutEnv = readoutLast = readoutHz = 0.0f;
    readoutCount = 0;
    subLevel.store (0.0f);
    subPitchHz.store (0.0f);
}

// A tempo that is not finite, or is 1 bpm or lower, becomes 120, so the divisions by bpm stay well
// defined.
void DrumBusEngine::setTempo (double hostBpm) noexcept
{
    bpm = (std::isfinite (hostBpm) && hostBpm > 1.0) ? hostBpm : 120.0;
}

// The position belongs to the first sample of the next process call. process does not advance it,
// so while locked it has to be set again for every block, or the movement restarts from the same
// point.
void DrumBusEngine::setBeatPosition (double quarterNotes, bool locked) noexcept
{
    beatLocked = locked && std::isfinite (quarterNotes);
    beatPosition = beatLocked ? quarterNotes : 0.0;
}

// Copies the sidechain into an own buffer before process runs, cut to the prepared length and two
// channels. An absent or empty sidechain clears the state, so an earlier key is not reused.
void DrumBusEngine::captureSidechain (const juce::AudioBuffer<float>& sidechain, bool present) noexcept
{
    const int n = std::min (sidechain.getNumSamples(), sidechainBuffer.getNumSamples());
    const int channels = std::min (sidechain.getNumChannels(), sidechainBuffer.getNumChannels());
    if (! present || n <= 0 || channels <= 0)
    {
        sidechainActive = false;
        sidechainChannels = sidechainSamples = 0;
        return;
    }

    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (sidechain.hasBeenCleared())
            sidechainBuffer.clear (ch, 0, n);
        else
            sidechainBuffer.copyFrom (ch, 0, sidechain, ch, 0, n);
        peak = std::max (peak, ndsp::finiteOrZero (sidechainBuffer.getMagnitude (ch, 0, n)));
    }
    sidechainChannels = channels;
    sidechainSamples = n;
    // A connected but silent sidechain, peaking at -100 dB or lower, counts as absent, and the
    // pump then follows the tempo.
    sidechainActive = peak > 1.0e-5f;
}

// Note length in samples: at 120 bpm and 48 kHz, index 3 gives 500 ms x 0.5 = 250 ms, or 12000
// samples. A dotted quarter at 60 bpm would be 1.5 s and is cut to 0.79 s.
float DrumBusEngine::tempoDelaySamples (int syncIndex) const noexcept
{
    const float beatsPerMinute = static_cast<float> (bpm > 1.0 ? bpm : 120.0);
    const float rate = static_cast<float> (sampleRate);
    const float delay = 60000.0f / beatsPerMinute * syncFactor (syncIndex) * 0.001f * rate;
    return std::clamp (delay, 1.0f, 0.79f * rate);
}

// Splits the mono sum with one-pole lowpasses at 90 and 280 Hz. The kick follows the level below
// 90 Hz; the snare follows how fast the level between the two cutoffs changes. The block must not
// be empty, since the sums are divided by its length.
void DrumBusEngine::detectHits (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const float a90 = std::exp (-twoPi * 90.0f / static_cast<float> (sampleRate));
    const float a280 = std::exp (-twoPi * 280.0f / static_cast<float> (sampleRate));
    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : nullptr;
    float kickSum = 0.0f, snareSum = 0.0f;
    // Local copies over the block, which the compiler may keep in registers.
    float lowA = low280, lowB = low90, kicks = kickEnv, snares = snareEnv, previousBand = lastBand;

    for (int i = 0; i < n; ++i)
    {
        const float m = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        lowA += (m - lowA) * (1.0f - a280);
        lowB += (m - lowB) * (1.0f - a90);
        const float kick = std::abs (lowB);
        // Rises at once and decays by a fixed factor per sample, halving in about 138 samples; the
        // snare follower below halves in about 86.
        kicks = kick > kicks ? kick : kicks * 0.995f;
        const float band = std::abs (lowA - lowB);
        const float x = std::abs (band - previousBand);
        previousBand = band;
        snares = x > snares ? x : snares * 0.992f;
        kickSum += kicks;
        snareSum += snares;
    }
    low280 = lowA;
    low90 = lowB;
    kickEnv = kicks;
    snareEnv = snares;
    lastBand = previousBand;
    // The detector is never reset, so keep its decays out of the denormal range.
    for (auto* state : { &low90, &low280, &kickEnv, &snareEnv, &lastBand })
        if (std::abs (*state) < 1.0e-20f)
            *state = 0.0f;

    // Block averages scaled to a 0..1 reading: the kick is full at an average of 0.125, the snare
    // at about 0.071.
    const float kick = std::clamp (8.0f * kickSum / static_cast<float> (n), 0.0f, 1.0f);
    const float snare = std::clamp (14.0f * snareSum / static_cast<float> (n), 0.0f, 1.0f);
    kickLevel.store (kick);
    snareLevel.store (snare);
    // Positive means the kick dominates, negative the snare. Each block moves it 15 percent of the
    // way: from 0, with kick 0.2 and snare 0.8, it goes to -0.09.
    kickSnareBalance.store (0.15f * std::clamp (kick - snare, -1.0f, 1.0f) + 0.85f * kickSnareBalance.load());
}

// Both controls add up in three steps: transient shaping, a bell at 110 Hz, then saturation. With
// knock 0.5 and hit 1 the attack is 0.625, the bell 4 dB and the drive 0.24.
void DrumBusEngine::runKnock (juce::AudioBuffer<float>& block, float knock, float hit) noexcept
{
    knockShaper.attack = std::min (0.65f * knock + 0.3f * hit, 1.0f);
    knockShaper.sustain = -0.1f * knock;
    knockShaper.process (block);

    const float gainDb = 5.0f * knock + 1.5f * hit;
    // Computing the filter costs a power and trigonometry, so it is done only when the gain has
    // moved.
    if (! ndsp::approximatelyEqual (gainDb, knockEqGainDb))
    {
        *knockBellCoefficients = ArrayCoefficients::makePeakFilter (sampleRate, 110.0f, 0.9f, dbToGain (gainDb));
        knockBell.setCoefficients (*knockBellCoefficients);
        knockEqGainDb = gainDb;
    }
    knockBell.process (block.getWritePointer (0), block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr,
                       block.getNumSamples());

    knockSaturator.setDrive (std::min (0.28f * knock + 0.1f * hit, 1.0f), 6.0f);
    knockSaturator.process (block);
}

// The more the snare dominates, the harder this stage works. With dirt 0.4 and a balance of -0.5,
// the drive is 0.06 + 0.18 = 0.24 and the crush 0.04 + 0.34 = 0.38, which the crusher turns into
// 11.44 bits and a hold of 11 samples.
void DrumBusEngine::runDirt (juce::AudioBuffer<float>& block, float dirt) noexcept
{
    const float snareDominance = std::max (-kickSnareBalance.load(), 0.0f);
    dirtSaturator.setDrive (std::clamp (0.12f * snareDominance + 0.45f * dirt, 0.0f, 1.0f), 5.0f);
    dirtSaturator.process (block);

    crusher.setAmount (std::min (0.08f * snareDominance + 0.85f * dirt, 0.85f));
    crusher.process (block);

    const float rate = static_cast<float> (sampleRate);
    // Delay and depth are times multiplied by the rate, so the wobble is the same at any sample
    // rate. The two LFO rates differ slightly, so they line up again only after about 11 s.
    wow.baseDelay = 0.007f * rate;
    wow.depth = 0.0035f * dirt * rate;
    wow.lfos[0].increment = 0.7f / rate;
    wow.lfos[1].increment = 0.791f / rate;
    wow.feedback = 0.0f;
    wow.mix = 0.45f * dirt;
    wow.process (block);

    // Crackle comes last, so the crusher and the wow do not act on it.
    crackle.density = dirt;
    crackle.level = 0.35f * dirt;
    crackle.process (block);
}

// Chorus works in place, the echoes are added to its result, and the ambience is fed with both, so
// the echoes reverberate too. The direct signal keeps its level; at amount 0.5 the echoes come in
// at 0.14 and the ambience at 0.2.
void DrumBusEngine::runSpace (juce::AudioBuffer<float>& block, float amount, int syncIndex) noexcept
{
    const int n = block.getNumSamples();
    const int channels = std::min (block.getNumChannels(), numChannels);

    chorus.setRate (0.8f);
    chorus.setDepth (amount);
    chorus.setCentreDelay (12.0f);
    chorus.setFeedback (0.15f * amount);
    chorus.setMix (std::clamp (0.5f * amount, 0.0f, 1.0f));
    chorus.process (block.getArrayOfWritePointers(), channels, n);

    tempoDelay.setDelay (tempoDelaySamples (syncIndex));
    for (int ch = 0; ch < channels; ++ch)
        tempoDelay.processFeedback (ch, block.getReadPointer (ch), tempoDelayWet.getWritePointer (ch), n, 0.36f);
    const float wetLevel = 0.28f * amount;
    if (wetLevel != 0.0f)
        for (int ch = 0; ch < channels; ++ch)
            block.addFrom (ch, 0, tempoDelayWet, ch, 0, n, wetLevel);

    // The reverb overwrites its input, so it gets a copy and the block keeps the direct signal.
    for (int ch = 0; ch < channels; ++ch)
        spaceBuffer.copyFrom (ch, 0, block, ch, 0, n);
    space.setParameters (std::clamp (0.55f + 0.4f * amount, 0.4f, 1.0f), std::clamp (0.5f + 0.35f * amount, 0.4f, 0.9f),
                         0.35f, 18.0f, 0.18f * amount, 1.0f);
    auto ambience = viewOf (spaceBuffer, channels, n);
    space.process (ambience);
    const float spaceLevel = 0.4f * amount;
    if (spaceLevel != 0.0f)
        for (int ch = 0; ch < channels; ++ch)
            block.addFrom (ch, 0, spaceBuffer, ch, 0, n, spaceLevel);
}

void DrumBusEngine::runBounce (juce::AudioBuffer<float>& block, float bounce) noexcept
{
    // At 120 bpm and 48 kHz this is 1/24000 of a beat per sample.
    const double beatsPerSample = bpm / 60.0 / sampleRate;

    // Locked to the host, each sub-block starts where the beat says: the pump swells once a
    // beat, the tremolo twice and the pan once every two beats, from beat 0.
    if (beatLocked)
    {
        // Using floor keeps positions before beat 0 in range: -0.25 becomes 0.75. At beat 2.75 the
        // pump starts at 0.75, the tremolo at 0.5 and the pan at 0.375.
        const auto cycle = [] (double beats) { return beats - std::floor (beats); };
        pump.phase = cycle (beatPosition);
        tremolo.phase = cycle (2.0 * beatPosition);
        pan.phase = cycle (0.5 * beatPosition);
    }

    pump.depth = std::clamp (0.6f * bounce, 0.0f, 0.85f);
    pump.increment = beatsPerSample;
    // An audible sidechain replaces the tempo pump only; tremolo and pan stay on the beat.
    if (sidechainActive)
        pump.duck (block, sidechainBuffer, sidechainChannels, sidechainSamples);
    else
        pump.process (block);

    tremolo.depth = 0.25f * bounce;
    tremolo.increment = 2.0 * beatsPerSample;
    tremolo.process (block);

    pan.depth = 0.4f * bounce;
    pan.increment = 0.5 * beatsPerSample;
    pan.process (block);
}

// Lowpasses the mono sum at 100 Hz and times the gap between upward zero crossings: 960 samples at
// 48 kHz read as 50 Hz. Filter state and count carry over between blocks, so a period may span
// several of them.
void DrumBusEngine::readOut808 (const juce::AudioBuffer<float>& block) noexcept
{
    const float a = std::exp (-twoPi * 100.0f / static_cast<float> (sampleRate));
    const float r = static_cast<float> (std::exp (-1.0 / (0.12 * sampleRate)));
    const float rate = static_cast<float> (sampleRate);
    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : nullptr;

    // Local copies over the block, which the compiler may keep in registers.
    float low = readoutLow, envelope = readoutEnv, last = readoutLast, hz = readoutHz;
    int count = readoutCount;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float m = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        low += (m - low) * (1.0f - a);
        const float magnitude = std::abs (low);
        envelope = magnitude > envelope ? magnitude : envelope * r;
        ++count;
        if (last < 0.0f && low >= 0.0f && count > 2)
        {
            const float f = rate / static_cast<float> (count);
            // Readings outside 20 to 200 Hz are dropped. Others pull the pitch a quarter of the
            // way, so 50 followed by 54 shows 51, while the first is taken whole.
            if (f >= 20.0f && f <= 200.0f)
                hz = hz <= 0.0f ? f : hz + 0.25f * (f - hz);
            // The count restarts even after a rejected reading, so a bad gap does not lengthen the
            // next one.
            count = 0;
        }
        last = low;
    }
    readoutLow = low;
    readoutEnv = envelope;
    readoutLast = last;
    readoutHz = hz;
    readoutCount = count;
    if (std::abs (readoutLow) < 1.0e-20f)
        readoutLow = 0.0f;
    if (readoutEnv < 1.0e-20f)
        readoutEnv = 0.0f;
    // A count that never meets a crossing must not overflow over a long silence.
    readoutCount = std::min (readoutCount, 1 << 30);

    subLevel.store (std::clamp (2.4f * readoutEnv, 0.0f, 1.0f));
    // Below an envelope of 0.004, about -48 dB, no note is published, but readoutHz is kept and
    // the next note smooths on from it.
    subPitchHz.store (readoutEnv > 0.004f ? readoutHz : 0.0f);
}

// Called before the monitor modes and the sub solo, so the meters show the output itself, not the
// listening choice.
void DrumBusEngine::runMeters (const juce::AudioBuffer<float>& block) noexcept
{
    truePeak.process (block);
    loudness.process (block);
    correlation.process (block);
    outputPeak.store (peakOf (block));
}

// Handles at most blockSize samples in place and leaves any beyond that as they came, so longer
// buffers must be passed in pieces. Parameters are read once per call and hold for the whole
// block.
void DrumBusEngine::process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept
{
    const int n = std::min (buffer.getNumSamples(), blockSize);
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    if (n <= 0 || channels <= 0)
        return;
    auto block = viewOf (buffer, channels, n);
    replaceNonFinite (block);

    // Finds the last non-zero input sample in any channel, before the block is overwritten, for
    // endTail. Later channels search only beyond the best index so far; -1 means the whole block
    // was silent.
    int lastInputSound = -1;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = block.getReadPointer (ch);
        for (int i = n - 1; i > lastInputSound; --i)
            if (x[i] != 0.0f)
            {
                lastInputSound = i;
                break;
            }
    }

    const float hitSwitch = isOn (params, hitIndex, false) ? 1.0f : 0.0f;
    const bool bypass = isOn (params, bypassIndex, false);
    const bool match = isOn (params, matchIndex, true);
    const float knock = amountOf (params, knockIndex);
    const float bounce = amountOf (params, bounceIndex);
    const float dirt = amountOf (params, dirtIndex);
    const float spaceAmount = amountOf (params, spaceIndex);
    const float weight = amountOf (params, weightIndex);
    const float width = amountOf (params, widthIndex);
    const float clip = amountOf (params, clipIndex);

    // Held before any gain or effect, so the loudness match compares against the untouched input.
    loudnessMatch.holdInput (block);

    // The dry path always records; its delayed copy is heard while bypassed and through the
    // shared crossfade into and out of the bypass.
    const auto plan = bypassFade.begin (bypass, latencySamples());
    auto aligned = viewOf (alignedDry, channels, n);
    if (bypassFade.needsDry())
    {
        for (int ch = 0; ch < channels; ++ch)
            aligned.copyFrom (ch, 0, block, ch, 0, n);
        dryDelay.process (aligned, latencySamples(), true);
    }
    else
    {
        dryDelay.process (block, latencySamples(), false);
    }

    // Fully bypassed: the output is the input delayed by the chain's latency, so timing does not
    // shift. The meters and the loudness measurement keep running.
    if (! plan.runChain)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, aligned, ch, 0, n);
        inputPeak.store (peakOf (block));
        loudnessMatch.measureHeldInput();
        loudnessMatch.applyGain (block, match);
        runMeters (block);
        return;
    }

    // Whatever the chain held from before the bypass (echoes, reverb, filter states) must not
    // play again: it starts clean while the crossfade covers its latency with the dry signal.
    if (plan.restartChain)
        resetSignalState();
    // The dry copy takes the same match gain as in the bypass branch above, so handing over
    // between fade and full bypass does not change its level.
    if (bypassFade.needsDry())
        loudnessMatch.applyGain (aligned, match);

    // Saturation voicing of both saturators.
    const int voicing = params[satcharIndex] != nullptr ? static_cast<int> (raw (params, satcharIndex, 0.0f)) + 1 : 1;
    // A drive control of 50 percent gives 9 dB.
    const float driveDb = 18.0f * std::clamp (raw (params, sdriveIndex, 0.0f) / 100.0f, 0.0f, 1.0f);
    for (auto* saturator : { &knockSaturator, &dirtSaturator })
    {
        saturator->setModel (voicing);
        saturator->setDriveDb (driveDb);
    }

    // A freshly prepared engine starts at its gains rather than gliding up from silence, which
    // would swallow the first 20 ms of a render.
    const float hitTarget = hitSwitch > 0.5f ? std::pow (10.0f, 0.15f) : 1.0f;
    if (! gainsPrimed)
    {
        hitAmount = hitSwitch;
        inputGain.setCurrentAndTargetValue (dbToGain (raw (params, inGainIndex, 0.0f)));
        outputGain.setCurrentAndTargetValue (dbToGain (raw (params, outGainIndex, 0.0f)));
        hitGain.setCurrentAndTargetValue (hitTarget);
        gainsPrimed = true;
    }
    // MAKE IT HIT moves its shaping, drive and clip in over about 50 ms instead of at once (the
    // gain itself glides per sample below).
    const float hitStep = static_cast<float> (n / (0.05 * sampleRate));
    // Moves towards the switch without overshooting. With 512 samples at 48 kHz the step is about
    // 0.21, so the change takes five blocks.
    hitAmount = hitSwitch > hitAmount ? std::min (hitSwitch, hitAmount + hitStep) : std::max (hitSwitch, hitAmount - hitStep);
    const float hit = hitAmount;

    inputGain.setTargetValue (dbToGain (raw (params, inGainIndex, 0.0f)));
    outputGain.setTargetValue (dbToGain (raw (params, outGainIndex, 0.0f)));
    inputGain.applyGain (block, n);
    inputPeak.store (peakOf (block));

    // Runs after the input gain and before any shaping, so runDirt uses a balance that already
    // includes this block.
    detectHits (block);

    // Whether a curve ran that can leave a DC offset behind; only then does the DC blocker
    // run, so a chain with every stage off passes its input unchanged.
    bool shaped = false;

    if (knock > gateAmount || hit > gateAmount)
    {
        runKnock (block, knock, hit);
        shaped = true;
    }
    else
    {
        // Off, the stage starts again from rest: its bell then begins at 0 dB, transparent.
        knockShaper.reset();
        knockBell.reset();
    }

    const float tune = raw (params, e808tuneIndex, 0.0f);
    sub.weight = weight;
    sub.subAmount = std::clamp (0.7f * weight, 0.0f, 1.0f);
    sub.driveAmount = std::clamp (0.55f * weight, 0.0f, 1.0f);
    // Semitones to a frequency ratio: 12 gives 2, -12 gives 0.5, limited to two octaves either
    // way.
    sub.tuneRatio = std::pow (2.0f, std::clamp (tune, -24.0f, 24.0f) / 12.0f);
    // The sub numbers its models differently: voicing 1 maps to 1, 2 to 2 and 3 to 0, and anything
    // else to 1.
    sub.model = voicing == 2 ? 2 : voicing == 3 ? 0 : 1;
    // Tuning alone also runs the stage, from just above one hundredth of a semitone, even with no
    // weight.
    if (weight > gateAmount || std::abs (tune) > 0.01f)
    {
        sub.process (block);
        shaped = true;
    }

    if (dirt > gateAmount)
    {
        runDirt (block, dirt);
        shaped = true;
    }

    // Without a sync parameter the index is 3, half a quarter note.
    if (spaceAmount > gateAmount)
        runSpace (block, spaceAmount, static_cast<int> (raw (params, syncIndex, 3.0f)));

    if (bounce > gateAmount)
        runBounce (block, bounce);

    // Always run: at 0 the stage is its fixed delay, which the latency counts.
    feel.amount = params[feelIndex] != nullptr ? amountOf (params, feelIndex) : 0.0f;
    feel.process (block);

    widener.amount = width;
    widener.process (block);

    oversampler.useHq.store (isOn (params, hqIndex, true));
    // Must come before clipper.active is read below, which decides both the clip pass and the DC
    // blocker.
    clipper.setAmount (std::min (0.15f * hit + clip, 1.0f));
    shaped = shaped || clipper.active > 0.0f;
    clipBypass.process (block, oversampler, clipper.active > 0.0f,
                        [this] (juce::AudioBuffer<float>& upsampled, double) { clipOversampled (upsampled); });

    // The hit boost of 3 dB sits after the clipper, so it pushes the limiter, not the clip. Once
    // settled at exactly 1 it is skipped.
    hitGain.setTargetValue (hitTarget);
    if (hitGain.isSmoothing() || hitGain.getCurrentValue() != 1.0f)
        hitGain.applyGain (block, n);

    // Applied ahead of the limiter, so turning the output up leads to more limiting.
    outputGain.applyGain (block, n);

    // Resetting it while idle keeps an old offset from entering when a curve runs again.
    if (shaped)
        dcBlocker.process (block);
    else
        dcBlocker.reset();
    limiter.process (block);

    bypassFade.apply (block, aligned);

    loudnessMatch.measureAndUpdate (block, n);
    runMeters (block);
    readOut808 (block);

    if (params[monitorIndex] != nullptr)
    {
        monitor.setMode (static_cast<int> (raw (params, monitorIndex, 0.0f)));
        monitor.process (block);
    }

    // Comes after metering and affects listening only. While off, the filters are held at rest, so
    // switching on does not replay old low end.
    if (isOn (params, subsoloIndex, false))
    {
        juce::dsp::AudioBlock<float> audio (block.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                            static_cast<size_t> (n));
        juce::dsp::ProcessContextReplacing<float> context (audio);
        subSolo[0].process (context);
        subSolo[1].process (context);
    }
    else
    {
        subSolo[0].reset();
        subSolo[1].reset();
    }

    endTail (block, lastInputSound);
}

// Counts silent input samples across blocks, fades the output to zero at the end of the allowed
// tail, and keeps it there until a non-zero input sample arrives.
void DrumBusEngine::endTail (juce::AudioBuffer<float>& block, int lastInputSound) noexcept
{
    const int n = block.getNumSamples();
    if (lastInputSound >= 0)
    {
        // Silence after the last sound in this block already counts: with 512 samples and sound
        // last at index 300, it starts at 211.
        silentInput = n - 1 - lastInputSound;
        return;
    }

    const int64_t before = silentInput;
    silentInput += n;
    const int64_t fadeStart = tailSamples - tailFadeSamples;
    if (silentInput <= fadeStart)
        return;

    for (int i = 0; i < n; ++i)
    {
        // The gain depends on the running count, not the block start, so the fade is the same for
        // any block size. With a tail of 1000 and a fade of 200, sample 900 gets 0.5 and sample
        // 1000 gets 0.
        const int64_t silent = before + i + 1;
        if (silent <= fadeStart)
            continue;
        const float gain = silent >= tailSamples ? 0.0f
                                                 : static_cast<float> (tailSamples - silent) / static_cast<float> (tailFadeSamples);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.getWritePointer (ch)[i] *= gain;
    }

    // The tail is over: whatever still rings inaudibly low is cleared, so it cannot come back.
    if (before < tailSamples && silentInput >= tailSamples)
    {
        // Happens once, in the block where the count crosses the tail length. The monitor is reset
        // separately because resetSignalState does not cover it.
        resetSignalState();
        monitor.reset();
    }
}

} // namespace dabro
