#pragma once

#include "Wavetable.h"

#include <juce_core/juce_core.h>

#include "RandomSeeds.h"

#include <cstdint>
#include <memory>

namespace ravik
{

/** The first band-limited level (0 to 9) whose highest harmonic stays at or below half the sample
    rate for a phase increment in cycles per sample. */
int chooseLevel (float increment) noexcept;

/** A wavetable oscillator with up to eight detuned unison voices, four phase-warp modes,
    constant-power pan and unison spread. It reads precomputed band-limited levels and only
    indexes and interpolates: linearly along the cycle and between two neighbouring frames. */
class WavetableOscillator
{
public:
    static constexpr int maxVoices = 8;

    enum WarpMode : int32_t { warpOff = 0, warpSync = 1, warpBend = 2, warpPwm = 3, warpFm = 4 };

    struct VoicePhase
    {
        float phase = 0.0f;       // main phase, 0 to 1
        float syncPhase = 0.0f;   // phase of the synced wave
    };

    VoicePhase phases[maxVoices];
    std::shared_ptr<Wavetable> table;
    double sampleRate = 48000.0;
    int32_t numVoices = 1;       // 1 to 8
    int32_t warpMode = warpOff;
    float detune = 0.2f;         // 0 to 1
    float width = 0.6f;          // 0 to 1
    float warpAmount = 0.0f;     // 0 to 1
    juce::Random rng { ndsp::spreadSeed (0x0a5c1ULL) };   // the engine reseeds it per instance

    /** Stores the rate and randomises the phases. */
    void prepare (double newSampleRate);

    /** Every unison voice gets a new random phase (main and synced alike). */
    void randomizePhases() noexcept;

    /** Takes the new table, releasing the old one. */
    void setTable (std::shared_ptr<Wavetable> newTable) noexcept;

    /** Unison count (clamped to 1..8), warp mode and the three amounts. */
    void setVoicing (int voices, int mode, float newDetune, float newWidth, float newWarpAmount) noexcept;

    /** Adds numSamples of all unison voices into outL and outR. position 0..1 scans the frames,
        pan -1..1; fm is the modulator signal for the FM warp mode (ignored by the other modes).
        Adds nothing and moves no phase without a built table, at level <= 0.00001 or when the
        frequency reaches half the sample rate. */
    void render (float* outL, float* outR, int numSamples, float freqHz, float position, float level,
                 float pan, const float* fm) noexcept;

    /** Writes numSamples of one plain voice (no warp, no unison) into out, starting from unison
        voice 0's phase without moving it: the FM modulator. Zeros without a table or when the
        frequency reaches half the sample rate. */
    void renderMono (float* out, int numSamples, float freqHz, float position) noexcept;

private:
    void updateVoicingCache() noexcept;

    // Per unison voice: pitch ratio and spread gains, recomputed only when detune, width or the
    // voice count change; the pan pair only when the pan changes.
    float detuneRatio[maxVoices] = {};
    float spreadL[maxVoices] = {};
    float spreadR[maxVoices] = {};
    int32_t cachedVoices = 0;
    float cachedDetune = -1.0f;
    float cachedWidth = -1.0f;
    float cachedPan = -2.0f;
    float panL = 0.0f, panR = 0.0f;
};

} // namespace ravik
