#pragma once

#include <cstdint>

namespace ravik
{

/** The voice filter in two flavours: a two-pole state-variable design (zero-delay feedback,
    trapezoidal integration) with soft saturation and four response taps, and a four-pole ladder
    that saturates as well. Coefficients are set once
    per control step; left and right keep separate states. */
struct VoiceFilter
{
    enum Mode : int32_t { lowPass12 = 0, ladderLowPass = 1, highPass12 = 2, bandPass12 = 3, notch = 4 };

    struct SvfState
    {
        float ic1 = 0.0f;
        float ic2 = 0.0f;
    };

    SvfState svfState[2];
    float ladderState[2][4] = {};
    double sampleRate = 48000.0;
    int32_t mode = lowPass12;
    float g = 0.5f;           // tan(pi fc / fs)
    float k = 1.0f;           // state-variable damping, 2 down to 0.1
    float drive = 1.0f;       // 1 to 8
    float driveComp = 1.0f;   // 1 / sqrt(drive)
    float ladderK = 0.0f;     // ladder feedback, 0 to 4.2
    float ladderG = 0.3f;     // ladder one-pole coefficient

    void prepare (double newSampleRate) noexcept;

    /** Clears both channels' states of both structures. */
    void reset() noexcept;

    /** cutoffHz is clamped to 20 Hz .. 0.45 fs, resonance and fltDrive to 0..1. */
    void setParameters (float cutoffHz, float resonance, float fltDrive, int newMode) noexcept;

    /** In place, with channel 0 or 1's state. */
    void processSvf (float* samples, int channel, int numSamples) noexcept;
    void processLadder (float* samples, int channel, int numSamples) noexcept;

    /** Both channels through the ladder in one pass (the same arithmetic as two processLadder
        calls; the two independent recurrences overlap in the pipeline). */
    void processLadderStereo (float* left, float* right, int numSamples) noexcept;

    /** The ladder for mode 1, the state-variable filter for every other mode, on both channels. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** One voice's stereo ladder pass for processLadderStereoBatch. */
    struct LadderJob
    {
        VoiceFilter* filter = nullptr;
        float* left = nullptr;
        float* right = nullptr;
    };

    /** processLadderStereo for several filters at once, each on its own channels and state, with
        the same arithmetic for every channel and so the same results. The channels of up to eight
        voices share the vector registers: one voice's ladder is a chain of saturators that waits
        on itself every sample, and several independent chains keep the vector units busy. */
    static void processLadderStereoBatch (const LadderJob* jobs, int count, int numSamples) noexcept;

private:
    /** left with the state of leftChannel; right, when given, with the state of channel 1. */
    void runStateVariable (float* left, float* right, int numSamples, int leftChannel) noexcept;

    float lastCutoff = -1.0f, lastResonance = -1.0f, lastDrive = -1.0f;
};

} // namespace ravik
