#pragma once

#include <cstdint>
#include <vector>

namespace ravik
{

/** One string of a hammered note: delay line, fractional-delay allpass, dispersion allpass (the
    string's stiffness) and a one-pole loss filter, with a ring of the recent hammer pulse for the
    strike-position comb. */
struct HammerString
{
    static constexpr int pulseRingSize = 512;

    std::vector<float> line;
    float pulseRing[pulseRingSize] = {};
    int32_t ringPos = 0;
    int32_t writePos = 0;
    int32_t delay = 100;
    int32_t strikeTap = 12;
    float fracCoef = 0.0f;
    float apOut = 0.0f, apIn = 0.0f;
    float dispCoef = 0.0f;
    float dispState = 0.0f;
    float loopGain = 0.999f;
    float lossCoef = 0.4f;
    float lpState = 0.0f;
};

/** A hammered piano note: one to three slightly detuned, weakly coupled strings struck by a
    raised-cosine hammer pulse whose length follows the hardness. Mono. Lines are sized at prepare
    for 26 Hz, the lowest pitch it plays. */
struct HammerStrings
{
    static constexpr int maxStrings = 3;
    static constexpr float minFrequency = 26.0f;
    static constexpr float maxFrequency = 4200.0f;

    HammerString strings[maxStrings];
    double sampleRate = 48000.0;
    float freq = 220.0f;          // clamped frequency of the note
    int32_t note = 60;
    int32_t numStrings = 3;       // 1 to 3
    int32_t hammerLen = 64;       // contact length in samples
    int32_t hammerLeft = 0;       // contact samples still to come
    float hammerAmp = 0.5f;
    float dcPrev = 0.0f, dcOut = 0.0f;
    bool active = false;
    bool damped = false;          // the dampers have fallen
    bool pedalHeld = false;       // released while the sustain pedal switch kept the dampers off
    int32_t quietSamples = 0;     // samples of silent blocks in a row
    int32_t longestLoop = 0;      // delay of the longest string in use

    /** Sizes every line for the lowest pitch at this rate (allocates), then resets. */
    void prepare (double newSampleRate);

    /** Silence: lines and pulse rings cleared, memories 0, not active. */
    void reset() noexcept;

    /** Strikes the note. hardness, detune and inharmonicity are 0 to 1. */
    void start (float frequency, float velocity, int midiNote, float hardness, float detune,
                float inharmonicity, bool unaCorda) noexcept;

    /** Adds numSamples into out; stops by itself once the hammer is off and the output has been
        silent for longer than one trip round the longest string. */
    void render (float* out, int numSamples) noexcept;

    /** The dampers fall: shorter decay and a darker loss on every string. */
    void damp() noexcept;
};

} // namespace ravik
