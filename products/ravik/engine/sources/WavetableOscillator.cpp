#include "WavetableOscillator.h"

#include <algorithm>
#include <cmath>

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
