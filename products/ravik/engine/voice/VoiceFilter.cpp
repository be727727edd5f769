/*
 * Filters voice audio in place, through either a state-variable filter or a four-stage saturating
 * ladder. setParameters turns cutoff, resonance and drive into coefficients, which the process
 * methods read together with the state that each channel carries from one block to the next. Each
 * path first saturates the whole block with fastTanhBlock and then runs its recurrence sample by
 * sample. The ladder exists as scalar code, as a stereo vector version and as a batch over several
 * voices, and all of them must keep the same steps in the same order to give matching results.
 * prepare comes before setParameters, because the coefficients depend on the sample rate.
 */
#include "VoiceFilter.h"

#include "FastTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ravik
{

using ndsp::fastTanh;
using ndsp::fastTanhBlock;
#if NDSP_FAST_TANH_SSE
using ndsp::fastTanh4;
#endif

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
}

void VoiceFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Forgets the cached settings so that the next setParameters computes the coefficients for the
    // new sample rate instead of returning early.
    lastCutoff = lastResonance = lastDrive = -1.0f;
    reset();
}

void VoiceFilter::reset() noexcept
{
    for (auto& s : svfState)
        s = {};

    for (auto& channel : ladderState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void VoiceFilter::setParameters (float cutoffHz, float resonance, float fltDrive, int newMode) noexcept
{
    // Stored ahead of the early return, so a change of mode alone still takes effect. The states
    // are left as they are: the structure that is not in use keeps its last values and resumes
    // from them when its mode returns.
    mode = newMode;

    // The comparison uses the values as passed in, before clamping, so two different cutoffs above
    // the limit are computed twice with the same result.
    if (cutoffHz == lastCutoff && resonance == lastResonance && fltDrive == lastDrive)
        return;

    lastCutoff = cutoffHz;
    lastResonance = resonance;
    lastDrive = fltDrive;

    const double fs = sampleRate;
    const double fc = std::clamp ((double) cutoffHz, 20.0, 0.45 * fs);
    const float r = std::clamp (resonance, 0.0f, 1.0f);

    // The tangent corrects the frequency warping of the trapezoidal form. The clamp to 0.45 fs
    // keeps it away from its pole at fs / 2; the largest g is tan (0.45 pi), about 6.3.
    g = (float) std::tan (pi * fc / fs);
    // Resonance lowers the damping but never to 0: full resonance gives 2 - 1.9 = 0.1, which
    // leaves the linear filter some damping.
    k = 2.0f - 1.9f * r;
    drive = 1.0f + 7.0f * std::clamp (fltDrive, 0.0f, 1.0f);
    driveComp = 1.0f / std::sqrt (drive);
    ladderK = 4.2f * r;

    // The ladder uses h / (1 + h) rather than the tangent, which keeps the gain of each stage
    // below 1. At 1 kHz and 48 kHz, h is 0.0654 and ladderG 0.0614; at the 0.45 fs limit they are
    // 1.41 and 0.59.
    const double h = pi * std::min (fc / fs, 0.49);
    ladderG = (float) (h / (1.0 + h));
}

namespace
{
    /** One channel of the state-variable filter in trapezoidal form. */
    struct SvfChannel
    {
        // Integrator memories of the band-pass and the low-pass part, in that order.
        float ic1, ic2;

        // The response is a template parameter, so the choice of output costs no branch per
        // sample. The state update is the same for every mode. With g = k = 1, a1, a2 and a3 are
        // all 1/3; an input of 1 from rest gives band = low = 1/3, a high-pass output of 1/3 and
        // new states of 2/3.
        template <int mode>
        float tick (float u, float a1, float a2, float a3, float k) noexcept
        {
            const float v3 = u - ic2;
            const float band = a1 * ic1 + a2 * v3;
            const float low = ic2 + a2 * ic1 + a3 * v3;
            // Both outputs are worked out from the old states before either state is overwritten;
            // updating ic1 earlier would corrupt low.
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;

            if constexpr (mode == VoiceFilter::highPass12)
                return u - k * band - low;
            else if constexpr (mode == VoiceFilter::bandPass12)
                return band;
            else if constexpr (mode == VoiceFilter::notch)
                return u - k * band;
            else
                return low;
        }
    };

    /** Runs one or two channels (right may be null) through the filter with the output of a
        mode; the two recurrences are independent and overlap in the pipeline. */
    template <int mode>
    void runSvf (SvfChannel& l, SvfChannel* r, float* left, float* right, int n, float a1, float a2, float a3, float k) noexcept
    {
        if (r == nullptr)
        {
            for (int i = 0; i < n; ++i)
                left[i] = l.tick<mode> (left[i], a1, a2, a3, k);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            left[i] = l.tick<mode> (left[i], a1, a2, a3, k);
            right[i] = r->tick<mode> (right[i], a1, a2, a3, k);
        }
    }
}

void VoiceFilter::runStateVariable (float* left, float* right, int numSamples, int leftChannel) noexcept
{
    // These factors solve the feedback loop of the two integrators in closed form, so the current
    // sample's output takes part in its own feedback without a delay of one sample. They are
    // constant for the block because g and k are.
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float dr = drive;
    const float dc = driveComp;

    // The input saturation has no state: one vector pass before the recurrence.
    fastTanhBlock (left, numSamples, dr, dc);
    if (right != nullptr)
        fastTanhBlock (right, numSamples, dr, dc);

    // The states are worked on as local copies and written back after the loop. When right is
    // given, leftChannel has to be 0; with 1, both channels would start from svfState[1] and the
    // right one would overwrite the left one's result.
    SvfChannel l { svfState[leftChannel].ic1, svfState[leftChannel].ic2 };
    SvfChannel r { svfState[1].ic1, svfState[1].ic2 };
    SvfChannel* rp = right != nullptr ? &r : nullptr;

    switch (mode)
    {
        case highPass12:  runSvf<highPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        case bandPass12:  runSvf<bandPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        case notch:       runSvf<notch> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        // Any mode without a case of its own gives the low-pass, including ladderLowPass when
        // processSvf is called directly.
        default:          runSvf<lowPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
    }

    svfState[leftChannel] = { l.ic1, l.ic2 };
    if (right != nullptr)
        svfState[1] = { r.ic1, r.ic2 };
}

void VoiceFilter::processSvf (float* samples, int channel, int numSamples) noexcept
{
    // The mask keeps the index within the two states, so channel 2 would share the state of
    // channel 0.
    runStateVariable (samples, nullptr, numSamples, channel & 1);
}

namespace
{
    /** One channel's ladder stages with the tanh of each stage carried along, so every stage's
        tanh is computed once per sample instead of twice. */
    struct LadderChannel
    {
        // The s values are the stage states and each t is the fastTanh of its s. Code that changes
        // an s must refresh its t, since the next sample relies on it.
        float s1, s2, s3, s4;
        float t1, t2, t3, t4;

        explicit LadderChannel (const float* state) noexcept
            : s1 (state[0]), s2 (state[1]), s3 (state[2]), s4 (state[3]),
              t1 (fastTanh (s1)), t2 (fastTanh (s2)), t3 (fastTanh (s3)), t4 (fastTanh (s4))
        {
        }

        // The t values are not kept, because the constructor works them out again from the stored
        // stages.
        void store (float* state) const noexcept
        {
            state[0] = s1;
            state[1] = s2;
            state[2] = s3;
            state[3] = s4;
        }

        /** One sample; scaledInput is the saturated input times driveComp. Each stage is
            s += gain * (in - tanh (s)), with the part that does not wait for the stage before
            worked out first, which keeps the sample's chain of four saturators short. */
        float tick (float scaledInput, float feedback, float gain, float makeUp) noexcept
        {
            // These use the stages and tanh values of the previous sample, so they have to be
            // taken before any stage below is updated.
            const float r1 = s1 - gain * t1;
            const float r2 = s2 - gain * t2;
            const float r3 = s3 - gain * t3;
            const float r4 = s4 - gain * t4;

            // The feedback takes s4 from the previous sample, which puts one sample of delay in
            // the loop. The stages then run in order, each fed by the tanh just computed for the
            // one before.
            const float w = fastTanh (scaledInput - feedback * s4);
            s1 = r1 + gain * w;
            t1 = fastTanh (s1);
            s2 = r2 + gain * t1;
            t2 = fastTanh (s2);
            s3 = r3 + gain * t2;
            t3 = fastTanh (s3);
            s4 = r4 + gain * t3;
            t4 = fastTanh (s4);
            return makeUp * s4;
        }
    };
}

void VoiceFilter::processLadder (float* samples, int channel, int numSamples) noexcept
{
    float* state = ladderState[channel & 1];
    const float dr = drive;

    fastTanhBlock (samples, numSamples, dr, driveComp);

    LadderChannel c (state);
    // Feedback lowers the level of the passband: for small, slow signals the ladder's gain is 1 /
    // (1 + ladderK). The make-up restores part of it; at ladderK = 4.2 the gain of 0.19 is
    // multiplied by 2.68 and becomes about 0.52.
    const float makeUp = 1.0f + 0.4f * ladderK;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = c.tick (samples[i], ladderK, ladderG, makeUp);

    c.store (state);
}

void VoiceFilter::processLadderStereo (float* left, float* right, int numSamples) noexcept
{
    fastTanhBlock (left, numSamples, drive, driveComp);
    fastTanhBlock (right, numSamples, drive, driveComp);

    const float makeUp = 1.0f + 0.4f * ladderK;
    const float fb = ladderK, gain = ladderG;

#if NDSP_FAST_TANH_SSE
    // Left and right share one register: the two recurrences run as one chain of vector
    // operations instead of two scalar chains competing for the same units.
    const float* ls = ladderState[0];
    const float* rs = ladderState[1];
    // Lane 0 is left and lane 1 is right; the upper two lanes are filled with zeros and their
    // results are never read.
    __m128 s1 = _mm_setr_ps (ls[0], rs[0], 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps (ls[1], rs[1], 0.0f, 0.0f);
    __m128 s3 = _mm_setr_ps (ls[2], rs[2], 0.0f, 0.0f);
    __m128 s4 = _mm_setr_ps (ls[3], rs[3], 0.0f, 0.0f);
    __m128 t1 = fastTanh4 (s1), t2 = fastTanh4 (s2), t3 = fastTanh4 (s3), t4 = fastTanh4 (s4);
    const __m128 gainV = _mm_set1_ps (gain), feedbackV = _mm_set1_ps (fb), makeUpV = _mm_set1_ps (makeUp);

    for (int i = 0; i < numSamples; ++i)
    {
        // Same order as LadderChannel::tick: the parts that depend on the previous sample first,
        // then the feedback, then the four stages.
        const __m128 r1 = _mm_sub_ps (s1, _mm_mul_ps (gainV, t1));
        const __m128 r2 = _mm_sub_ps (s2, _mm_mul_ps (gainV, t2));
        const __m128 r3 = _mm_sub_ps (s3, _mm_mul_ps (gainV, t3));
        const __m128 r4 = _mm_sub_ps (s4, _mm_mul_ps (gainV, t4));

        const __m128 in = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
        const __m128 w = fastTanh4 (_mm_sub_ps (in, _mm_mul_ps (feedbackV, s4)));
        s1 = _mm_add_ps (r1, _mm_mul_ps (gainV, w));
        t1 = fastTanh4 (s1);
        s2 = _mm_add_ps (r2, _mm_mul_ps (gainV, t1));
        t2 = fastTanh4 (s2);
        s3 = _mm_add_ps (r3, _mm_mul_ps (gainV, t2));
        t3 = fastTanh4 (s3);
        s4 = _mm_add_ps (r4, _mm_mul_ps (gainV, t3));
        t4 = fastTanh4 (s4);

        alignas (16) float out[4];
        _mm_store_ps (out, _mm_mul_ps (makeUpV, s4));
        left[i] = out[0];
        right[i] = out[1];
    }

    alignas (16) float v[4][4];
    _mm_store_ps (v[0], s1);
    _mm_store_ps (v[1], s2);
    _mm_store_ps (v[2], s3);
    _mm_store_ps (v[3], s4);
    for (int stage = 0; stage < 4; ++stage)
    {
        // The registers hold one stage for both channels while ladderState holds one channel's
        // four stages, so the store swaps the two indices.
        ladderState[0][stage] = v[stage][0];
        ladderState[1][stage] = v[stage][1];
    }
#else
    LadderChannel l (ladderState[0]);
    LadderChannel r (ladderState[1]);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = l.tick (left[i], fb, gain, makeUp);
        right[i] = r.tick (right[i], fb, gain, makeUp);
    }

    l.store (ladderState[0]);
    r.store (ladderState[1]);
#endif
}

#if NDSP_FAST_TANH_SSE
namespace
{
    // Bounds the interleaved buffer in LadderLanes at 32 * 4 floats, so it can live inside the
    // object whatever the block length.
    constexpr int batchChunk = 32;

    /** Two voices' stereo ladders in one register (lanes: first left, first right, second left,
        second right), laid out for a chunk of at most batchChunk samples. A missing second voice
        runs on silence with a state of its own, and nothing of it is kept. */
    struct LadderLanes
    {
        VoiceFilter::LadderJob voices[2];
        alignas (16) float io[batchChunk * 4];
        alignas (16) float spareState[2][4] {};
        __m128 s1, s2, s3, s4, t1, t2, t3, t4;
        __m128 gain, feedback, makeUp;

        // A voice without a filter is directed to spareState, so load and store need no special
        // case for it.
        float* stateOf (int voice, int channel) noexcept
        {
            return voices[voice].filter != nullptr ? voices[voice].filter->ladderState[channel] : spareState[channel];
        }

        void load() noexcept
        {
            float* a0 = stateOf (0, 0);
            float* a1 = stateOf (0, 1);
            float* b0 = stateOf (1, 0);
            float* b1 = stateOf (1, 1);
            s1 = _mm_setr_ps (a0[0], a1[0], b0[0], b1[0]);
            s2 = _mm_setr_ps (a0[1], a1[1], b0[1], b1[1]);
            s3 = _mm_setr_ps (a0[2], a1[2], b0[2], b1[2]);
            s4 = _mm_setr_ps (a0[3], a1[3], b0[3], b1[3]);
            t1 = fastTanh4 (s1);
            t2 = fastTanh4 (s2);
            t3 = fastTanh4 (s3);
            t4 = fastTanh4 (s4);

            const VoiceFilter* a = voices[0].filter;
            // An absent second voice borrows the first one's coefficients, which only fills its
            // lanes with usable numbers. The first voice must have a filter, because a is
            // dereferenced unchecked.
            const VoiceFilter* b = voices[1].filter != nullptr ? voices[1].filter : a;
            const float makeUpA = 1.0f + 0.4f * a->ladderK;
            const float makeUpB = 1.0f + 0.4f * b->ladderK;
            gain = _mm_setr_ps (a->ladderG, a->ladderG, b->ladderG, b->ladderG);
            feedback = _mm_setr_ps (a->ladderK, a->ladderK, b->ladderK, b->ladderK);
            makeUp = _mm_setr_ps (makeUpA, makeUpA, makeUpB, makeUpB);
        }

        void store() noexcept
        {
            alignas (16) float v[4][4];
            _mm_store_ps (v[0], s1);
            _mm_store_ps (v[1], s2);
            _mm_store_ps (v[2], s3);
            _mm_store_ps (v[3], s4);

            // Lane / 2 is the voice and lane % 2 the channel, matching the order in load: lane 3
            // is the right channel of the second voice.
            for (int stage = 0; stage < 4; ++stage)
                for (int lane = 0; lane < 4; ++lane)
                    stateOf (lane / 2, lane % 2)[stage] = v[stage][lane];
        }

        void gather (int offset, int n) noexcept
        {
            for (int voice = 0; voice < 2; ++voice)
            {
                const auto& job = voices[voice];
                for (int i = 0; i < n; ++i)
                {
                    // Each sample takes four consecutive floats, one per lane. Sample 2 of the
                    // second voice's right channel lands at 4 * 2 + 2 * 1 + 1 = 11.
                    io[4 * i + 2 * voice] = job.filter != nullptr ? job.left[offset + i] : 0.0f;
                    io[4 * i + 2 * voice + 1] = job.filter != nullptr ? job.right[offset + i] : 0.0f;
                }
            }
        }

        void scatter (int offset, int n) const noexcept
        {
            for (int voice = 0; voice < 2; ++voice)
            {
                const auto& job = voices[voice];
                // An absent voice has null channel pointers, so its lanes are dropped here.
                if (job.filter == nullptr)
                    continue;

                for (int i = 0; i < n; ++i)
                {
                    job.left[offset + i] = io[4 * i + 2 * voice];
                    job.right[offset + i] = io[4 * i + 2 * voice + 1];
                }
            }
        }

        /** One sample: processLadderStereo's steps, in its order, on four lanes. */
        void tick (int i) noexcept
        {
            const __m128 r1 = _mm_sub_ps (s1, _mm_mul_ps (gain, t1));
            const __m128 r2 = _mm_sub_ps (s2, _mm_mul_ps (gain, t2));
            const __m128 r3 = _mm_sub_ps (s3, _mm_mul_ps (gain, t3));
            const __m128 r4 = _mm_sub_ps (s4, _mm_mul_ps (gain, t4));

            // The aligned load and store are valid because io is aligned to 16 bytes and each
            // sample takes exactly four floats.
            const __m128 in = _mm_load_ps (io + 4 * i);
            const __m128 w = fastTanh4 (_mm_sub_ps (in, _mm_mul_ps (feedback, s4)));
            s1 = _mm_add_ps (r1, _mm_mul_ps (gain, w));
            t1 = fastTanh4 (s1);
            s2 = _mm_add_ps (r2, _mm_mul_ps (gain, t1));
            t2 = fastTanh4 (s2);
            s3 = _mm_add_ps (r3, _mm_mul_ps (gain, t2));
            t3 = fastTanh4 (s3);
            s4 = _mm_add_ps (r4, _mm_mul_ps (gain, t3));
            t4 = fastTanh4 (s4);
            _mm_store_ps (io + 4 * i, _mm_mul_ps (makeUp, s4));
        }
    };

    /** numLanes register groups (two voices each) run sample by sample side by side. */
    template <int numLanes>
    void runLadderLanes (LadderLanes* lanes, int numSamples) noexcept
    {
        // The state is loaded once before the first chunk and stored once after the last, and
        // stays in the lanes between chunks. A block of 70 samples runs as chunks of 32, 32 and 6.
        for (int l = 0; l < numLanes; ++l)
            lanes[l].load();

        for (int offset = 0; offset < numSamples; offset += batchChunk)
        {
            const int n = std::min (batchChunk, numSamples - offset);

            for (int l = 0; l < numLanes; ++l)
                lanes[l].gather (offset, n);

            // Samples are the outer loop and groups the inner one, so the independent chains
            // overlap; with the loops swapped, each group would wait on its own chain.
            for (int i = 0; i < n; ++i)
                for (int l = 0; l < numLanes; ++l)
                    lanes[l].tick (i);

            for (int l = 0; l < numLanes; ++l)
                lanes[l].scatter (offset, n);
        }

        for (int l = 0; l < numLanes; ++l)
            lanes[l].store();
    }
}
#endif

// The filters' mode is not looked at, so the caller passes only voices meant for the ladder. Each
// job needs a filter of its own: the same filter twice would load one state in two places, and the
// later store would win.
void VoiceFilter::processLadderStereoBatch (const LadderJob* jobs, int count, int numSamples) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

#if NDSP_FAST_TANH_SSE
    // Drive differs per voice, so the input saturation is done voice by voice before channels are
    // mixed into shared registers.
    for (int j = 0; j < count; ++j)
    {
        fastTanhBlock (jobs[j].left, numSamples, jobs[j].filter->drive, jobs[j].filter->driveComp);
        fastTanhBlock (jobs[j].right, numSamples, jobs[j].filter->drive, jobs[j].filter->driveComp);
    }

    constexpr int voicesPerGroup = 8;
    LadderLanes lanes[voicesPerGroup / 2];

    for (int first = 0; first < count; first += voicesPerGroup)
    {
        const int inGroup = std::min (voicesPerGroup, count - first);
        // Rounded up, so an odd voice gets a register group to itself: 5 voices need 3 groups, the
        // last with its second place empty.
        const int numLanes = (inGroup + 1) / 2;

        for (int l = 0; l < numLanes; ++l)
        {
            lanes[l].voices[0] = jobs[first + 2 * l];
            // The default job has a null filter, which is how LadderLanes recognises an empty
            // place.
            lanes[l].voices[1] = 2 * l + 1 < inGroup ? jobs[first + 2 * l + 1] : VoiceFilter::LadderJob {};
            std::fill (&lanes[l].spareState[0][0], &lanes[l].spareState[0][0] + 8, 0.0f);
        }

        // Turns the run-time count into a template argument, which gives the loops over the groups
        // a fixed length. A pass has at least one voice and at most eight, so numLanes is 1 to 4
        // and the default stands for 1.
        switch (numLanes)
        {
            case 4:  runLadderLanes<4> (lanes, numSamples); break;
            case 3:  runLadderLanes<3> (lanes, numSamples); break;
            case 2:  runLadderLanes<2> (lanes, numSamples); break;
            default: runLadderLanes<1> (lanes, numSamples); break;
        }
    }
#else
    // Without the vector version the voices simply run one after another, each with its own
    // saturation pass.
    for (int j = 0; j < count; ++j)
        jobs[j].filter->processLadderStereo (jobs[j].left, jobs[j].right, numSamples);
#endif
}

void VoiceFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (mode == ladderLowPass)
    {
        processLadderStereo (left, right, numSamples);
    }
    else
    {
        // Channel 0 for left is required here, since right takes the state of channel 1.
        runStateVariable (left, right, numSamples, 0);
    }
}

} // namespace ravik
