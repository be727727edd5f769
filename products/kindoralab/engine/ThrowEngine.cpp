/*
 * Runs one block in place through a fixed series of effects: pitch shift, phone band, stutter
 * gate, ducked echo, reverb, swelling reverb, then width and auto-pan. process copies the input
 * first, because the mixer, the swelling reverb and the level detectors all work from that
 * untouched signal. The stages share two work arrays: dryLevels, filled once a block, and
 * stageScratch, which each user overwrites before reading. prepare must run first, since it sizes
 * these arrays and a prepared size of zero makes process return at once. Levels and duck readings
 * leave through atomics.
 */
#include "ThrowEngine.h"

#include "BufferViews.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace kindora
{

namespace
{
// A null entry gives the fallback. A bound entry goes through finiteOrZero instead, so a bad
// stored value does not bring the fallback back.
float valueOr (const RawParamTable& params, ParamIndex index, float fallback) noexcept
{
    const auto* p = params[static_cast<size_t> (index)];
    return p != nullptr ? ndsp::finiteOrZero (p->load (std::memory_order_relaxed)) : fallback;
}

// The fallback is in percent like the parameter itself: 78 becomes 0.78. Without one, an unbound
// amount reads as 0.
float fraction (const RawParamTable& params, ParamIndex index, float fallbackPercent = 0.0f) noexcept
{
    return std::clamp (valueOr (params, index, fallbackPercent) / 100.0f, 0.0f, 1.0f);
}


void setFollower (ndsp::EnvelopeFollower& follower, double rate, float attackMs, float releaseMs) noexcept
{
    follower.prepare (rate);
    follower.setTimes (attackMs, releaseMs);
    follower.value = 0.0f;
}

// An amount at or below 0.001, a tenth of a percent, counts as off: process skips the stage, and
// processSpace skips its ducking.
constexpr float gate = 0.001f;

// std::clamp (v, 0, 1) and std::max (a, b) as single min/max instructions, their operands in the
// order that gives exactly what the library forms return (NaN and the sign of zero included):
// the per-sample gain curves otherwise branch at random on noise-like levels.
inline float clampToUnit (float v) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    // Both instructions return their second operand when either one is NaN, so v and then the
    // inner result must stay second for a NaN to come through as it does from std::clamp.
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (1.0f), _mm_max_ss (_mm_set_ss (0.0f), _mm_set_ss (v))));
#else
    return std::clamp (v, 0.0f, 1.0f);
#endif
}

inline float larger (float a, float b) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    // a goes second because std::max returns its first argument when the two are equal or
    // unordered, and the instruction returns its second.
    return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (b), _mm_set_ss (a)));
#else
    return std::max (a, b);
#endif
}

} // namespace

// A Taylor sum around pi/4 in double precision: below 1e-16 of truncation over the range, so
// the one rounding to float is all that is left. The two-lane form does the same operations.
constexpr double panCentre = 0.78539816339744831;
constexpr double panHalfSqrt2 = 0.70710678118654752;
// Coefficients in powers of t squared. The sine series has one factor of t taken out, which the
// functions below multiply back in after the sum.
constexpr double sinTerms[] { 1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0, 1.0 / 6227020800.0 };
constexpr double cosTerms[] { 1.0, -0.5, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0 };

// Sums both series by Horner's rule from the highest term down, with t as the distance from pi/4.
// One t serves both results, which saves a second range of terms for the cosine.
void panCosSin (float angle, float& cosine, float& sine) noexcept
{
    const double t = static_cast<double> (angle) - panCentre;
    const double t2 = t * t;
    double s = sinTerms[6];
    for (int k = 5; k >= 0; --k)
        s = sinTerms[k] + t2 * s;
    s = t * s;
    double c = cosTerms[7];
    for (int k = 6; k >= 0; --k)
        c = cosTerms[k] + t2 * c;
    // The angle-sum rule: cos (pi/4 + t) is (cos t - sin t) times half the square root of 2, and
    // the sine takes the plus sign. At the centre t is 0 and both give about 0.7071.
    cosine = static_cast<float> ((c - s) * panHalfSqrt2);
    sine = static_cast<float> ((c + s) * panHalfSqrt2);
}

#if defined(__SSE2__) || defined(_M_X64)
// Keep the order of operations in step with panCosSin. processWidth uses this for groups of four
// and the scalar form for the remainder, so a difference would show between neighbouring samples.
void panCosSin2 (__m128d angle, __m128d& cosine, __m128d& sine) noexcept
{
    const __m128d t = _mm_sub_pd (angle, _mm_set1_pd (panCentre));
    const __m128d t2 = _mm_mul_pd (t, t);
    __m128d s = _mm_set1_pd (sinTerms[6]);
    for (int k = 5; k >= 0; --k)
        s = _mm_add_pd (_mm_set1_pd (sinTerms[k]), _mm_mul_pd (t2, s));
    s = _mm_mul_pd (t, s);
    __m128d c = _mm_set1_pd (cosTerms[7]);
    for (int k = 6; k >= 0; --k)
        c = _mm_add_pd (_mm_set1_pd (cosTerms[k]), _mm_mul_pd (t2, c));
    cosine = _mm_mul_pd (_mm_sub_pd (c, s), _mm_set1_pd (panHalfSqrt2));
    sine = _mm_mul_pd (_mm_add_pd (c, s), _mm_set1_pd (panHalfSqrt2));
}
#endif

// Works in quarter notes: index 4 at 120 BPM is 500 ms x 0.75 = 375 ms, or 18000 samples at 48
// kHz.
double noteValueToSamples (int index, double bpm, double sampleRate) noexcept
{
    static constexpr double factors[] { 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0 };
    // NaN fails the first comparison and infinity the second, so both end up at 120 like a tempo
    // that is too low.
    const double tempo = bpm > 1.0 && std::isfinite (bpm) ? bpm : 120.0;
    const double factor = index < 0 ? 1.0 : factors[std::min (index, 8)];
    return 60000.0 / tempo * factor * 0.001 * sampleRate;
}

ThrowEngine::ThrowEngine() = default;

// Sizes the buffers for the largest block and for one or two channels, sets the rate-dependent
// constants and ends in reset. process relies on these sizes and does not allocate work buffers
// itself.
void ThrowEngine::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    preparedBlockSize = std::max (1, maximumBlockSize);

    for (auto* b : { &dryCopy, &phoneCopy, &spaceCopy, &reverseCopy, &bypassDry })
        b->setSize (numChannels, preparedBlockSize, false, false, true);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (numChannels) };

    demonShifter.prepare (sampleRate, numChannels);

    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    *phoneHighPass.state = Array::makeHighPass (sampleRate, 450.0f, 0.9f);
    *phoneLowPass.state = Array::makeLowPass (sampleRate, std::min (3200.0f, static_cast<float> (0.45 * sampleRate)), 0.9f);
    // The cap on the low-pass cutoff keeps it below half the sample rate at very low rates: at 6
    // kHz it is 2700 Hz instead of 3200.
    phoneHighPass.prepare (spec);
    phoneLowPass.prepare (spec);

    // One-pole coefficient for a 1.5 ms time constant: at 48 kHz that is 72 samples, giving about
    // 0.986.
    gateCoefficient = static_cast<float> (std::exp (-1.0 / (0.0015 * sampleRate)));

    // Room for 1.5 seconds, which must stay above the 1.4 second limit that processThrow puts on
    // the delay.
    throwLine.prepare (4 + static_cast<int> (1.5 * sampleRate));
    dryLevels.assign (static_cast<size_t> (preparedBlockSize), 0.0f);
    stageScratch.assign (static_cast<size_t> (preparedBlockSize), 0.0f);

    spaceTail.prepare (sampleRate, numChannels, preparedBlockSize);
    // Starting values only: processSpace sets these again for each block it handles. 0.85 and 0.78
    // match the SIZE and DECAY fallbacks in process.
    spaceTail.setParameters (0.85f, 0.78f, 0.25f, 25.0f, 0.12f, 1.0f);
    reverseTail.prepare (sampleRate, numChannels, preparedBlockSize);
    // Unlike the space tail, this one keeps these settings, as processReverse does not change
    // them.
    reverseTail.setParameters (0.95f, 0.88f, 0.12f, 50.0f, 0.3f, 1.0f);

    setFollower (reverseFollower, sampleRate, 8.0f, 220.0f);
    setFollower (spaceDuckFollower, sampleRate, 5.0f, 160.0f);
    setFollower (throwFastFollower, sampleRate, 3.0f, 90.0f);
    setFollower (throwSlowFollower, sampleRate, 40.0f, 420.0f);

    widener.prepare (sampleRate, numChannels);

    limiter.prepare (sampleRate, limiterCeiling, 80.0f);
    bypassFade.prepare (sampleRate);
    mixer.prepare (sampleRate);
    monitorSim.prepare (sampleRate, numChannels);
    levelMatch.prepare (sampleRate, preparedBlockSize);
    truePeak.prepare (sampleRate, numChannels);
    loudness.prepare (sampleRate, numChannels);
    correlation.prepare (sampleRate, numChannels);

    reset();
}

// Clears the sound held inside the effects and nothing else. process also calls this on its own
// while the bypass is being released, so the bypass fade must not be reset here.
void ThrowEngine::resetEffects() noexcept
{
    demonShifter.reset();
    phoneHighPass.reset();
    phoneLowPass.reset();
    stutterPhase = 0.0f;
    gateGain = 1.0f;
    throwLine.reset();
    spaceTail.reset();
    reverseTail.reset();
    for (auto* f : { &reverseFollower, &spaceDuckFollower, &throwFastFollower, &throwSlowFollower })
        f->value = 0.0f;
    // throwOpen is also the smoothing state that processThrow loads at the start of a block, so 1
    // makes the reading start from fully open.
    throwOpen.store (1.0f);
    throwDuckDb.store (0.0f);
    widener.reset();
    autoPanPhase = 0.0f;
    limiter.reset();
    for (auto* b : { &dryCopy, &phoneCopy, &spaceCopy, &reverseCopy })
        b->clear();
}

void ThrowEngine::reset() noexcept
{
    resetEffects();
    bypassFade.reset();
    mixer.reset (1.0f);
    // Makes the next processed block jump straight to the current mix instead of gliding there
    // from the 1 set above.
    mixPrimed = false;
    monitorSim.reset();
    levelMatch.reset();
    truePeak.reset();
    loudness.reset();
    correlation.reset();
}

// Call before process, with the beat position of the block's first sample: processStutter adds
// each sample's offset to it. A position that is not finite counts as 0.
void ThrowEngine::setTransport (double bpm, double position, bool playing) noexcept
{
    tempoBpm.store (bpm, std::memory_order_relaxed);
    beatPosition = std::isfinite (position) ? position : 0.0;
    transportPlaying = playing;
}

void ThrowEngine::processDemon (juce::AudioBuffer<float>& block, float demon) noexcept
{
    // Example: demon at 0.5 gives a ratio of about 0.707, six semitones down, and passes 0.6 as
    // the amount. That amount reaches 1 once demon passes about 0.83.
    demonShifter.ratio = std::pow (2.0f, -demon);   // 0 to -12 semitones
    demonShifter.process (block, std::min (1.2f * demon, 1.0f));
}

// Filters a copy, high-pass then low-pass, so that the unfiltered signal is still there to
// crossfade with.
void ThrowEngine::processPhone (juce::AudioBuffer<float>& block, float phone) noexcept
{
    auto copy = ndsp::bufferView (phoneCopy, block.getNumChannels(), block.getNumSamples());
    ndsp::copyChannels (copy, block);
    juce::dsp::AudioBlock<float> audio (copy);
    phoneHighPass.process (juce::dsp::ProcessContextReplacing<float> (audio));
    phoneLowPass.process (juce::dsp::ProcessContextReplacing<float> (audio));

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* x = block.getWritePointer (ch);
        const float* band = copy.getReadPointer (ch);
        // A crossfade towards the band at a gain of 1.4: phone at 0 leaves x alone, at 1 it leaves
        // only 1.4 x band, and at 0.5 it gives half of x plus 0.7 x band.
        for (int i = 0; i < block.getNumSamples(); ++i)
            x[i] += (1.4f * band[i] - x[i]) * phone;
    }
}

void ThrowEngine::processStutter (juce::AudioBuffer<float>& block, float stutter) noexcept
{
    // Gate cycles per beat: a deeper stutter also chops faster. At 0.5 there are four cycles a
    // beat, and the closed half drops to a gain of 0.5.
    const double divisions = stutter < 0.4f ? 2.0 : stutter < 0.75f ? 4.0 : 8.0;
    const double tempo = tempoBpm.load (std::memory_order_relaxed);
    const float closed = 1.0f - stutter;
    const int numSamples = block.getNumSamples();

    // Cycles per second for the free-running gate: 120 BPM with four divisions is 8 Hz. The clamp
    // applies only here, not to the gate that follows the transport.
    const float rate = std::clamp (static_cast<float> (tempo / 60.0 * divisions), 0.5f, 40.0f);
    const float increment = rate / static_cast<float> (sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        bool open;
        if (transportPlaying)
        {
            // Worked out afresh from the block's beat position for each sample, so rounding does
            // not build up and the gate follows a jump in the song. floor also handles positions
            // before zero: -0.25 has the fraction 0.75, which is closed.
            const double beat = (static_cast<double> (i) * tempo / 60.0 / sampleRate + beatPosition) * divisions;
            open = beat - std::floor (beat) < 0.5;
        }
        else
        {
            // The free-running square is the sign of a sine of the phase: open for its first half.
            open = stutterPhase <= 0.5f;
            stutterPhase += increment;
            if (stutterPhase >= 1.0f)
                stutterPhase -= 1.0f;
        }

        const float target = closed + (open ? stutter : 0.0f);
        // Glides to the target with the 1.5 ms constant, since a hard step in gain would click.
        // gateGain carries on into the next block.
        gateGain = (gateGain - target) * gateCoefficient + target;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.getWritePointer (ch)[i] *= gateGain;
    }
}

// Adds a feedback echo whose level is ducked by the dry input. The gains are computed for the
// whole block first, so the echo loops only multiply by them and can run four samples at a time.
void ThrowEngine::processThrow (juce::AudioBuffer<float>& block, float amount, float duck, int syncIndex) noexcept
{
    const double notional = noteValueToSamples (syncIndex, tempoBpm.load (std::memory_order_relaxed), sampleRate);
    // At least one sample and at most 1.4 seconds: a dotted quarter at 60 BPM would be 1.5 seconds
    // and is shortened to 1.4.
    const float delay = notional < 1.0 ? 1.0f : static_cast<float> (std::min (notional, 1.4 * sampleRate));
    // The readout shows the echo that is heard, clamp included.
    throwDelayMs.store (static_cast<float> (delay * 1000.0 / sampleRate), std::memory_order_relaxed);
    throwLine.setDelay (delay);

    // The echo ducks by at least 0.35 even when DUCK is at zero.
    const float depth = std::max (duck, 0.35f);
    const float wet = 0.6f * amount;
    float open = throwOpen.load (std::memory_order_relaxed);
    float least = 1.0f;
    const bool stereo = block.getNumChannels() >= 2;
    float* left = block.getWritePointer (0);
    float* right = stereo ? block.getWritePointer (1) : nullptr;

    // The duck gain of every sample first (its detectors follow the dry level), then the echo.
    const int numSamples = block.getNumSamples();
    const float* levels = dryLevels.data();
    float* gains = stageScratch.data();
    // The detectors run on local copies: the stores into the gain array could otherwise be taken
    // to change their state, which would then be read back from memory every sample.
    auto fastFollower = throwFastFollower, slowFollower = throwSlowFollower;
    for (int i = 0; i < numSamples; ++i)
    {
        const float level = levels[i];
        const float fast = fastFollower.process (level);
        const float slow = slowFollower.process (level);
        // The fast follower closes the duck on a loud input, and the slow one keeps it partly
        // closed through short gaps. With fast at 0.01 and slow at 0.1 the slow term gives 0.95 x
        // 0.53 = 0.50 against 0.07, so at a depth of 0.55 the gain is about 0.72.
        const float detect = clampToUnit (larger (0.95f * clampToUnit (5.5f * slow - 2.0f * fast), 7.0f * fast));
        const float gain = 1.0f - detect * depth;
        gains[i] = gain;
        least = std::min (least, gain);
        // The reading trails the gain over about ten samples, while least keeps the deepest duck
        // of the block.
        open = 0.9f * open + 0.1f * gain;
    }
    throwFastFollower = fastFollower;
    throwSlowFollower = slowFollower;

    int i = 0;
    if (stereo)
    {
#if defined(__SSE2__) || defined(_M_X64)
        // Four taps are read before the four new inputs are written, so no tap may need a sample
        // of its own group. A delay of one sample, for instance, has to take the loop below.
        if (throwLine.canRunFour())
        {
            // Each side's echo returns on the other side, then bounces back with feedback 0.45.
            const __m128 feedbackGain = _mm_set1_ps (0.45f), wets = _mm_set1_ps (wet);
            for (; i + 4 <= numSamples; i += 4)
            {
                alignas (16) float tapsL[4], tapsR[4], intoL[4], intoR[4];
                throwLine.popFour (0, tapsL);
                throwLine.popFour (1, tapsR);
                const __m128 tapL = _mm_load_ps (tapsL), tapR = _mm_load_ps (tapsR);
                const __m128 inL = _mm_loadu_ps (left + i), inR = _mm_loadu_ps (right + i);
                _mm_store_ps (intoL, _mm_add_ps (inR, _mm_mul_ps (feedbackGain, tapR)));
                _mm_store_ps (intoR, _mm_add_ps (inL, _mm_mul_ps (feedbackGain, tapL)));
                throwLine.pushFour (0, intoL);
                throwLine.pushFour (1, intoR);
                const __m128 gain = _mm_loadu_ps (gains + i);
                // Tap, then wet, then gain, multiplied in the same order as in the scalar loop so
                // that both round alike.
                _mm_storeu_ps (left + i, _mm_add_ps (inL, _mm_mul_ps (_mm_mul_ps (tapL, wets), gain)));
                _mm_storeu_ps (right + i, _mm_add_ps (inR, _mm_mul_ps (_mm_mul_ps (tapR, wets), gain)));
            }
        }
#endif
        // Takes the samples left over from the groups of four, or the whole block when those did
        // not run.
        for (; i < numSamples; ++i)
        {
            const float tapL = throwLine.pop (0);
            const float tapR = throwLine.pop (1);
            // Both pushes must come before the echo is added to left and right. Afterwards the
            // lines would take in their own output a second time, on top of the 0.45 feedback.
            throwLine.push (0, right[i] + 0.45f * tapR);
            throwLine.push (1, left[i] + 0.45f * tapL);
            left[i] += tapL * wet * gains[i];
            right[i] += tapR * wet * gains[i];
        }
    }
    else
    {
        for (; i < numSamples; ++i)
        {
            const float tap = throwLine.pop (0);
            throwLine.push (0, left[i] + 0.45f * tap);
            left[i] += tap * wet * gains[i];
        }
    }

    throwOpen.store (open, std::memory_order_relaxed);
    // The floor of -60 dB also keeps log10 away from zero, which a full duck can reach. A least
    // gain of 0.5 reads as about -6 dB.
    throwDuckDb.store (least > 0.001f ? std::max (-60.0f, 20.0f * std::log10 (least)) : -60.0f, std::memory_order_relaxed);
}

// Feeds the reverb with the block as the earlier stages left it, echoes included, and adds the
// result on top without lowering the direct sound.
void ThrowEngine::processSpace (juce::AudioBuffer<float>& block, float space, float decay, float size, float duck, bool frozen) noexcept
{
    spaceTail.setParameters (size, decay, 0.25f, 25.0f, 0.12f + 0.18f * decay * size, 1.0f);
    auto tail = ndsp::bufferView (spaceCopy, block.getNumChannels(), block.getNumSamples());
    ndsp::copyChannels (tail, block);
    spaceTail.process (tail);

    // While frozen the tail is sent at no less than 0.5 x 0.55 = 0.275, so it is heard even with
    // SPACE at zero.
    const float send = (frozen ? std::max (space, 0.5f) : space) * 0.55f;
    const int numSamples = block.getNumSamples();
    float* gains = stageScratch.data();
    if (duck > gate)
    {
        const float* levels = dryLevels.data();
        auto follower = spaceDuckFollower;   // a local copy, for the reason given in processThrow
        // The duck is complete once the follower reaches 0.125. At 0.05 with DUCK at 0.5 the gain
        // is 1 - 0.4 x 0.5 = 0.8.
        for (int i = 0; i < numSamples; ++i)
            gains[i] = 1.0f - clampToUnit (8.0f * follower.process (levels[i])) * duck;
        spaceDuckFollower = follower;
    }
    else
    {
        // The array may still hold another stage's values, so it has to be filled even when
        // nothing ducks.
        std::fill (gains, gains + numSamples, 1.0f);
    }

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* out = block.getWritePointer (ch);
        const float* wet = tail.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] += wet[i] * send * gains[i];
    }
}

void ThrowEngine::processReverse (juce::AudioBuffer<float>& block, float reverse) noexcept
{
    auto tail = ndsp::bufferView (reverseCopy, block.getNumChannels(), block.getNumSamples());
    // Takes the dry copy, not the block, so the echo and the other earlier effects do not reach
    // this tail.
    ndsp::copyChannels (tail, ndsp::bufferView (dryCopy, block.getNumChannels(), block.getNumSamples()));
    reverseTail.process (tail);

    // The swell: the tail is let through as the dry level falls away.
    const int numSamples = block.getNumSamples();
    float* gains = stageScratch.data();
    const float* levels = dryLevels.data();
    auto follower = reverseFollower;   // a local copy, for the reason given in processThrow
    // The tail is shut while the follower is at about 0.167 or more; at 0.05 it passes at 0.7.
    for (int i = 0; i < numSamples; ++i)
        gains[i] = clampToUnit (1.0f - 6.0f * follower.process (levels[i]));
    reverseFollower = follower;

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* out = block.getWritePointer (ch);
        const float* wet = tail.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] += wet[i] * gains[i] * reverse;
    }
}

// Writes the rectified level, averaged over two channels, that the duck and swell followers read.
// Must run after dryCopy is filled and before those stages.
void ThrowEngine::measureDryLevels (int channels, int numSamples) noexcept
{
    const float* left = dryCopy.getReadPointer (0);
    float* levels = dryLevels.data();
    if (channels >= 2)
    {
        const float* right = dryCopy.getReadPointer (1);
        for (int i = 0; i < numSamples; ++i)
            levels[i] = (std::abs (left[i]) + std::abs (right[i])) * 0.5f;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            levels[i] = std::abs (left[i]);
    }
}

void ThrowEngine::processWidth (juce::AudioBuffer<float>& block, float width) noexcept
{
    widener.amount = width;
    widener.process (block);

    // A mono block has nothing to pan between. On this early return the pan phase stays where it
    // is, ready for the next block that uses it.
    const float depth = 0.35f * width;
    if (depth <= 1.0e-4f || block.getNumChannels() < 2)
        return;

    // A pan cycle at 0.6 Hz lasts about 1.67 seconds, or 80000 samples at 48 kHz.
    const float increment = static_cast<float> (0.6 / sampleRate);
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    const int numSamples = block.getNumSamples();
    float* phases = stageScratch.data();
    float phase = autoPanPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        // The phases are laid out one by one first, because each depends on the last; the loop
        // below can then load four together.
        phases[i] = phase;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    autoPanPhase = phase;

    // Equal-power pan: the angle swings at most 0.35 of pi/4 either side of the centre. Four
    // samples at a time, each lane doing what the one-sample tail below does.
    constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 depths = _mm_set1_ps (depth), ones = _mm_set1_ps (1.0f);
    const __m128 pis = _mm_set1_ps (juce::MathConstants<float>::pi), quarters = _mm_set1_ps (0.25f);
    const __m128 sqrt2s = _mm_set1_ps (sqrt2);
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 s = ndsp::sineOfCycle4 (_mm_loadu_ps (phases + i));
        const __m128 angle = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (ones, _mm_mul_ps (depths, s)), pis), quarters);
        __m128d cosLow, sinLow, cosHigh, sinHigh;
        panCosSin2 (_mm_cvtps_pd (angle), cosLow, sinLow);
        // The conversion to double takes only the two lower lanes, so the upper pair is moved down
        // first and the halves are joined again afterwards.
        panCosSin2 (_mm_cvtps_pd (_mm_movehl_ps (angle, angle)), cosHigh, sinHigh);
        const __m128 cosine = _mm_movelh_ps (_mm_cvtpd_ps (cosLow), _mm_cvtpd_ps (cosHigh));
        const __m128 sine = _mm_movelh_ps (_mm_cvtpd_ps (sinLow), _mm_cvtpd_ps (sinHigh));
        _mm_storeu_ps (left + i, _mm_mul_ps (_mm_loadu_ps (left + i), _mm_mul_ps (sqrt2s, cosine)));
        _mm_storeu_ps (right + i, _mm_mul_ps (_mm_loadu_ps (right + i), _mm_mul_ps (sqrt2s, sine)));
    }
#endif
    for (; i < numSamples; ++i)
    {
        // The factor sqrt2 makes the centre unity: 0.7071 x 1.4142 = 1. At full width and the peak
        // of the sine the angle is 1.35 x pi/4, giving about 0.69 on the left and 1.23 on the
        // right.
        const float angle = (1.0f + depth * ndsp::sineOfCycle (phases[i])) * juce::MathConstants<float>::pi * 0.25f;
        float cosine, sine;
        panCosSin (angle, cosine, sine);
        left[i] *= sqrt2 * cosine;
        right[i] *= sqrt2 * sine;
    }
}

void ThrowEngine::process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept
{
    const int numSamples = std::min (buffer.getNumSamples(), preparedBlockSize);
    if (numSamples <= 0 || preparedBlockSize == 0)
        return;

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    auto block = ndsp::bufferView (buffer, channels, numSamples);
    // Channels beyond the prepared ones are silenced, as no stage writes to them.
    for (int ch = channels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const float throwAmount = fraction (params, throwIndex);
    const float demon = fraction (params, demonIndex);
    const float width = fraction (params, widthIndex);
    const float phone = fraction (params, phoneIndex);
    const float reverse = fraction (params, reverseIndex);
    const float stutter = fraction (params, stutterIndex);
    const float space = fraction (params, spaceIndex);
    const float mix = fraction (params, mixIndex);

    inputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    const bool bypassed = valueOr (params, bypassIndex, 0.0f) > 0.5f;
    const bool matched = valueOr (params, matchIndex, 1.0f) > 0.5f;

    // Has to precede the effects, which overwrite the block in place.
    levelMatch.holdInput (block);
    // No latency: the dry side of the bypass is the input itself.
    const auto plan = bypassFade.begin (bypassed, 0);
    if (! plan.runChain)
    {
        // Full bypass: only the match gain touches the sound, while the meters keep running on
        // what is passed through.
        levelMatch.measureHeldInput();
        levelMatch.applyGain (block, matched);
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
        outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);
        return;
    }

    // Echoes and tails still held from before the bypass must not come back when it is
    // released: the effects start again from silence. Meters and the loudness match keep their
    // history.
    if (plan.restartChain)
        resetEffects();

    auto fadeDry = ndsp::bufferView (bypassDry, channels, numSamples);
    if (bypassFade.needsDry())
    {
        // Taken before the effects change the block, and given the same gain as the full bypass
        // path above, so the fade ends on the signal that path carries on with.
        ndsp::copyChannels (fadeDry, block);
        levelMatch.applyGain (fadeDry, matched);
    }

    auto dry = ndsp::bufferView (dryCopy, channels, numSamples);
    ndsp::copyChannels (dry, block);
    measureDryLevels (channels, numSamples);

    if (demon > gate)
        processDemon (block, demon);
    if (phone > gate)
        processPhone (block, phone);
    if (stutter > gate)
        processStutter (block, stutter);

    if (throwAmount > gate)
    {
        // An unbound DUCK counts as 0.55 here but as 0 for the reverb below, which then does not
        // duck.
        const float duck = params[duckIndex] != nullptr ? fraction (params, duckIndex) : 0.55f;
        processThrow (block, throwAmount, duck, static_cast<int> (valueOr (params, syncIndex, 4.0f)));
    }
    else
    {
        // Neutral readings while the echo is off. A delay of 0 is distinct from a running echo,
        // whose delay is at least one sample.
        throwOpen.store (1.0f, std::memory_order_relaxed);
        throwDuckDb.store (0.0f, std::memory_order_relaxed);
        throwDelayMs.store (0.0f, std::memory_order_relaxed);
    }

    const bool frozen = valueOr (params, freezeIndex, 0.0f) > 0.5f;
    spaceTail.freeze = frozen;
    // Freeze runs the reverb even with SPACE at zero, so that the held tail can still sound.
    if (space > gate || frozen)
        processSpace (block, space, fraction (params, decayIndex, 78.0f), fraction (params, sizeIndex, 85.0f),
                      fraction (params, duckIndex), frozen);

    if (reverse > gate)
        processReverse (block, reverse);

    processWidth (block, width);

    if (! mixPrimed)
    {
        mixer.reset (mix);
        mixPrimed = true;
    }
    mixer.setTarget (mix);
    mixer.apply (block, dry);

    // After the mix, so that the dry part is limited along with the effects.
    limiter.process (block);

    levelMatch.measureAndUpdate (block, numSamples);

    // The meters read the signal before the listening simulation, so choosing a monitor mode does
    // not alter the readings.
    truePeak.process (block);
    loudness.process (block);
    correlation.process (block);
    outputPeak.store (ndsp::peakMagnitude (block), std::memory_order_relaxed);

    if (params[monitorIndex] != nullptr)
    {
        monitorSim.setMode (static_cast<int> (valueOr (params, monitorIndex, 0.0f)));
        monitorSim.process (block);
    }

    // Last, so the dry side is heard as a full bypass hears it: unlimited and without the
    // listening simulation.
    bypassFade.apply (block, fadeDry);
}

} // namespace kindora
