#include "WavetableOscillator.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define NDSP_OSC_SSE 1
#else
 #define NDSP_OSC_SSE 0
#endif

namespace ravik
{

namespace
{
    constexpr double halfPi = juce::MathConstants<double>::halfPi;
    constexpr int chunkSize = 32;

    using PhaseBlock = float[WavetableOscillator::maxVoices][chunkSize];

    /** The read phases of a chunk for every unison voice, advancing their main and synced phases.
        The voices step in lock-step, sample by sample, so their independent phase recurrences
        overlap in the pipeline instead of running one after another. */
    template <int mode>
    void computePhases (PhaseBlock& phi, int n, int voices, float* d, float* e, const float* inc,
                        float warpAmount, const float* fm) noexcept
    {
        if constexpr (mode == WavetableOscillator::warpSync)
        {
            const float syncScale = warpAmount * 7.0f + 1.0f;

            for (int k = 0; k < n; ++k)
                for (int v = 0; v < voices; ++v)
                {
                    e[v] += syncScale * inc[v];
                    if (d[v] + inc[v] >= 1.0f)   // the main phase wraps in this sample
                        e[v] = 0.0f;
                    phi[v][k] = e[v] - std::floor (e[v]);
                    d[v] += inc[v];
                    if (d[v] >= 1.0f)
                        d[v] -= 1.0f;
                }
        }
        else if constexpr (mode == WavetableOscillator::warpBend)
        {
            const float exponent = warpAmount * 6.0f + 1.0f;

            for (int k = 0; k < n; ++k)
                for (int v = 0; v < voices; ++v)
                {
                    phi[v][k] = std::pow (d[v], exponent);
                    d[v] += inc[v];
                    if (d[v] >= 1.0f)
                        d[v] -= 1.0f;
                }
        }
        else if constexpr (mode == WavetableOscillator::warpPwm)
        {
            const float h = 0.5f - 0.45f * warpAmount;
            const float lowSlope = 0.5f / h;
            const float highSlope = 0.5f / (1.0f - h);

            for (int k = 0; k < n; ++k)
                for (int v = 0; v < voices; ++v)
                {
                    phi[v][k] = d[v] < h ? lowSlope * d[v] : highSlope * (d[v] - h) + 0.5f;
                    d[v] += inc[v];
                    if (d[v] >= 1.0f)
                        d[v] -= 1.0f;
                }
        }
        else if constexpr (mode == WavetableOscillator::warpFm)
        {
            const float depth = warpAmount * 0.5f;

            for (int k = 0; k < n; ++k)
                for (int v = 0; v < voices; ++v)
                {
                    const float p = d[v] + depth * fm[k];
                    phi[v][k] = p - std::floor (p);
                    d[v] += inc[v];
                    if (d[v] >= 1.0f)
                        d[v] -= 1.0f;
                }
        }
        else
        {
            for (int k = 0; k < n; ++k)
                for (int v = 0; v < voices; ++v)
                {
                    phi[v][k] = d[v];
                    d[v] += inc[v];
                    if (d[v] >= 1.0f)
                        d[v] -= 1.0f;
                }
        }
    }

    void computePhasesForMode (int mode, PhaseBlock& phi, int n, int voices, float* d, float* e, const float* inc,
                               float warpAmount, const float* fm) noexcept
    {
        switch (mode)
        {
            case WavetableOscillator::warpSync: computePhases<WavetableOscillator::warpSync> (phi, n, voices, d, e, inc, warpAmount, fm); break;
            case WavetableOscillator::warpBend: computePhases<WavetableOscillator::warpBend> (phi, n, voices, d, e, inc, warpAmount, fm); break;
            case WavetableOscillator::warpPwm:  computePhases<WavetableOscillator::warpPwm>  (phi, n, voices, d, e, inc, warpAmount, fm); break;
            case WavetableOscillator::warpFm:
                if (fm != nullptr)
                {
                    computePhases<WavetableOscillator::warpFm> (phi, n, voices, d, e, inc, warpAmount, fm);
                    break;
                }
                [[fallthrough]];
            default: computePhases<WavetableOscillator::warpOff> (phi, n, voices, d, e, inc, warpAmount, fm); break;
        }
    }

    /** Where in the table a position falls: two neighbouring frames and the blend between them. */
    struct FramePair
    {
        int f0 = 0, f1 = 0;
        float blend = 0.0f;

        FramePair (int numFrames, float position) noexcept
        {
            const float fpos = (float) (numFrames - 1) * std::clamp (position, 0.0f, 1.0f);
            f0 = (int) fpos;
            f1 = std::min (f0 + 1, numFrames - 1);
            blend = fpos - (float) f0;
        }

        // With no blend the second frame contributes exactly nothing, so it is not read.
        bool single() const noexcept { return f0 == f1 || blend == 0.0f; }
    };

    /** Reads one unison voice at the given phases, linearly along the cycle and between the two
        frames, and adds it, gained, into the outputs (outR may be null). The work is split in
        passes (indices, table reads, gains) so that the arithmetic passes vectorise; only the
        reads are scalar. */
    void accumulateVoice (const float* a, const float* b, float blend, bool single, const float* phi, int n,
                          float gainL, float gainR, float* outL, float* outR) noexcept
    {
        int index[chunkSize];
        float frac[chunkSize], value[chunkSize];

        for (int k = 0; k < n; ++k)
        {
            const float x = phi[k] * (float) Wavetable::frameLength;
            // Clamped so that a phase that rounded up to 1.0 reads the guard sample instead of
            // past the level.
            const int j = std::min (std::max ((int) x, 0), Wavetable::frameLength - 1);
            index[k] = j;
            frac[k] = x - (float) j;
        }

        if (single)
        {
            for (int k = 0; k < n; ++k)
            {
                const float v0 = a[index[k]];
                value[k] = v0 + frac[k] * (a[index[k] + 1] - v0);
            }
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                const int j = index[k];
                const float r = frac[k];
                const float s0 = a[j] + r * (a[j + 1] - a[j]);
                const float s1 = b[j] + r * (b[j + 1] - b[j]);
                value[k] = s0 + (s1 - s0) * blend;
            }
        }

        for (int k = 0; k < n; ++k)
            outL[k] += value[k] * gainL;

        if (outR != nullptr)
            for (int k = 0; k < n; ++k)
                outR[k] += value[k] * gainR;
    }

#if NDSP_OSC_SSE
    /** The plain (unwarped) read of up to four unison voices at once, one voice per lane:
        computePhases<warpOff> and the table reads of accumulateVoice with the same arithmetic per
        voice, so the same values; the results land per voice in values[v][k], ready for the
        per-voice gain passes. Lanes past `voices` run on voice 0's table with no increment and
        are dropped. */
    void readPlainVoices (float (*values)[chunkSize], int n, int voices, float* d, const float* inc,
                          const float* const* levelA, const float* const* levelB, float blend, bool single) noexcept
    {
        const float* a[4];
        const float* b[4];
        alignas (16) float phase[4] = {}, step[4] = {};

        for (int lane = 0; lane < 4; ++lane)
        {
            const bool used = lane < voices;
            a[lane] = levelA[used ? lane : 0];
            b[lane] = levelB[used ? lane : 0];
            phase[lane] = used ? d[lane] : 0.0f;
            step[lane] = used ? inc[lane] : 0.0f;
        }

        __m128 dv = _mm_load_ps (phase);
        const __m128 iv = _mm_load_ps (step);
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 length = _mm_set1_ps ((float) Wavetable::frameLength);
        const __m128 lastIndex = _mm_set1_ps ((float) (Wavetable::frameLength - 1));
        const __m128 zero = _mm_setzero_ps();
        const __m128 blendV = _mm_set1_ps (blend);
        alignas (16) float out[chunkSize][4];
        alignas (16) int32_t index[4];

        for (int k = 0; k < n; ++k)
        {
            const __m128 x = _mm_mul_ps (dv, length);

            // The phase steps on, wrapping as the scalar read does: d += inc; if (d >= 1) d -= 1.
            dv = _mm_add_ps (dv, iv);
            dv = _mm_sub_ps (dv, _mm_and_ps (_mm_cmpge_ps (dv, one), one));

            // Truncating the clamped value gives the clamped truncation: the same index.
            const __m128i j = _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (x, zero), lastIndex));
            const __m128 frac = _mm_sub_ps (x, _mm_cvtepi32_ps (j));
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), j);

            // Each lane's two neighbours in one 64-bit load, then split into both vectors.
            const auto pairsOf = [&index] (const float* const* base, __m128& first, __m128& second) noexcept
            {
                const __m128 p0 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (base[0] + index[0])));
                const __m128 p1 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (base[1] + index[1])));
                const __m128 p2 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (base[2] + index[2])));
                const __m128 p3 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (base[3] + index[3])));
                const __m128 t0 = _mm_unpacklo_ps (p0, p1);   // a0 a1 b0 b1
                const __m128 t1 = _mm_unpacklo_ps (p2, p3);   // a2 a3 b2 b3
                first = _mm_movelh_ps (t0, t1);
                second = _mm_movehl_ps (t1, t0);
            };

            __m128 a0, a1;
            pairsOf (a, a0, a1);
            __m128 value = _mm_add_ps (a0, _mm_mul_ps (frac, _mm_sub_ps (a1, a0)));

            if (! single)
            {
                __m128 b0, b1;
                pairsOf (b, b0, b1);
                const __m128 s1 = _mm_add_ps (b0, _mm_mul_ps (frac, _mm_sub_ps (b1, b0)));
                value = _mm_add_ps (value, _mm_mul_ps (_mm_sub_ps (s1, value), blendV));
            }

            _mm_store_ps (out[k], value);
        }

        _mm_store_ps (phase, dv);
        for (int lane = 0; lane < voices; ++lane)
        {
            d[lane] = phase[lane];
            for (int k = 0; k < n; ++k)
                values[lane][k] = out[k][lane];
        }
    }
#endif

    /** Adds one voice's values, gained, into the outputs (outR may be null). */
    void addGained (const float* value, int n, float gainL, float gainR, float* outL, float* outR) noexcept
    {
        for (int k = 0; k < n; ++k)
            outL[k] += value[k] * gainL;

        if (outR != nullptr)
            for (int k = 0; k < n; ++k)
                outR[k] += value[k] * gainR;
    }

    bool hasData (const std::shared_ptr<Wavetable>& table) noexcept
    {
        return table != nullptr && table->numFrames > 0 && ! table->data.empty();
    }
}

int chooseLevel (float increment) noexcept
{
    const float limit = 0.5f / std::max (increment, 0.000001f);

    for (int level = 0; level <= 8; ++level)
        if ((float) (512 >> level) <= limit)
            return level;

    return 9;
}

void WavetableOscillator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    randomizePhases();
}

void WavetableOscillator::randomizePhases() noexcept
{
    for (auto& p : phases)
    {
        p.phase = rng.nextFloat();
        p.syncPhase = p.phase;
    }
}

void WavetableOscillator::setTable (std::shared_ptr<Wavetable> newTable) noexcept
{
    table = std::move (newTable);
}

void WavetableOscillator::setVoicing (int voices, int mode, float newDetune, float newWidth, float newWarpAmount) noexcept
{
    numVoices = std::clamp (voices, 1, maxVoices);
    warpMode = mode;
    detune = newDetune;
    width = newWidth;
    warpAmount = newWarpAmount;
}

void WavetableOscillator::updateVoicingCache() noexcept
{
    if (numVoices == cachedVoices && detune == cachedDetune && width == cachedWidth)
        return;

    cachedVoices = numVoices;
    cachedDetune = detune;
    cachedWidth = width;

    for (int i = 0; i < numVoices; ++i)
    {
        const float t = numVoices < 2 ? 0.0f : 2.0f * (float) i / (float) (numVoices - 1) - 1.0f;
        detuneRatio[i] = (float) std::exp2 ((double) (t * detune * 38.0f) / 1200.0);
        const double b = ((double) (t * width) * 0.5 + 0.5) * halfPi;
        spreadL[i] = (float) std::cos (b);
        spreadR[i] = (float) std::sin (b);
    }
}

void WavetableOscillator::render (float* outL, float* outR, int numSamples, float freqHz, float position,
                                  float level, float pan, const float* fm) noexcept
{
    if (! hasData (table) || level <= 0.00001f || numSamples <= 0)
        return;

    const float incBase = (float) (freqHz / sampleRate);
    if (! (incBase < 0.5f))
        return;

    const Wavetable& t = *table;
    const FramePair frames (t.numFrames, position);

    if (pan != cachedPan)
    {
        cachedPan = pan;
        const double a = ((double) pan * 0.5 + 0.5) * halfPi;
        panL = (float) std::cos (a);
        panR = (float) std::sin (a);
    }

    updateVoicingCache();

    const int voices = std::clamp ((int) numVoices, 1, maxVoices);
    const float scale = level / std::sqrt ((float) voices);
    const int mode = warpMode;
    const bool syncRaise = mode == warpSync && warpAmount > 0.35f;

    float inc[maxVoices] = {}, d[maxVoices] = {}, e[maxVoices] = {};
    const float* levelA[maxVoices] = {};
    const float* levelB[maxVoices] = {};

    for (int i = 0; i < voices; ++i)
    {
        inc[i] = incBase * detuneRatio[i];
        int lv = chooseLevel (inc[i]);
        if (syncRaise)
            lv = std::min (lv + 1, 9);

        levelA[i] = t.levelData (frames.f0, lv);
        levelB[i] = t.levelData (frames.f1, lv);
        d[i] = phases[i].phase;
        e[i] = phases[i].syncPhase;
    }

    const bool single = frames.single();
    PhaseBlock phi;

#if NDSP_OSC_SSE
    // Unwarped (also FM without a modulator): four voices at a time, one per vector lane.
    if (! (mode == warpSync || mode == warpBend || mode == warpPwm || (mode == warpFm && fm != nullptr)))
    {
        PhaseBlock values;
        const float blend = single ? 0.0f : frames.blend;

        // One or two voices left over after the groups of four cost less one by one than in a
        // group of their own.
        const int vectorVoices = voices % 4 <= 2 ? voices - voices % 4 : voices;

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);

            for (int first = 0; first < vectorVoices; first += 4)
                readPlainVoices (values + first, n, std::min (4, vectorVoices - first), d + first, inc + first,
                                 levelA + first, levelB + first, blend, single);

            for (int i = 0; i < vectorVoices; ++i)
                addGained (values[i], n, spreadL[i] * scale * panL, spreadR[i] * scale * panR, outL + start, outR + start);

            for (int i = vectorVoices; i < voices; ++i)
            {
                computePhases<warpOff> (phi, n, 1, d + i, e + i, inc + i, 0.0f, nullptr);
                accumulateVoice (levelA[i], levelB[i], blend, single, phi[0], n,
                                 spreadL[i] * scale * panL, spreadR[i] * scale * panR, outL + start, outR + start);
            }
        }

        for (int i = 0; i < voices; ++i)
            phases[i].phase = d[i];

        return;
    }
#endif

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        computePhasesForMode (mode, phi, n, voices, d, e, inc, warpAmount, fm != nullptr ? fm + start : nullptr);

        for (int i = 0; i < voices; ++i)
            accumulateVoice (levelA[i], levelB[i], single ? 0.0f : frames.blend, single, phi[i], n,
                             spreadL[i] * scale * panL, spreadR[i] * scale * panR, outL + start, outR + start);
    }

    for (int i = 0; i < voices; ++i)
    {
        phases[i].phase = d[i];
        phases[i].syncPhase = e[i];
    }
}

void WavetableOscillator::renderMono (float* out, int numSamples, float freqHz, float position) noexcept
{
    if (numSamples <= 0)
        return;

    std::fill (out, out + numSamples, 0.0f);

    const float inc = (float) (freqHz / sampleRate);
    if (! hasData (table) || ! (inc < 0.5f))
        return;

    const Wavetable& t = *table;
    const FramePair frames (t.numFrames, position);
    const int lv = chooseLevel (inc);
    const float* a = t.levelData (frames.f0, lv);
    const float* b = t.levelData (frames.f1, lv);
    const bool single = frames.single();

    // A copy of voice 0's phase: the modulator never moves the oscillator's own phases.
    float d[1] = { phases[0].phase }, e[1] = { 0.0f };
    const float incs[1] = { inc };
    PhaseBlock phi;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        computePhases<warpOff> (phi, n, 1, d, e, incs, 0.0f, nullptr);
        accumulateVoice (a, b, single ? 0.0f : frames.blend, single, phi[0], n, 1.0f, 0.0f, out + start, nullptr);
    }
}

} // namespace ravik
