#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** The gain steps at the end of the engine's block. */
namespace OutputStage
{
    constexpr float matchTargetLufs = -16.0f;
    constexpr float matchLimitDb = 12.0f;
    constexpr float matchSilenceLufs = -60.0f;
    constexpr float matchStep = 0.05f;     // share of the remaining distance per block
    constexpr float bypassStep = 0.002f;   // per sample: a time constant of 500 samples

    /** One block's step of the loudness-match gain towards the gain that brings the momentary
        loudness to -16 LUFS (held within +-12 dB). Silence holds the gain; match off returns to 1. */
    float nextMatchGain (float matchGain, float momentaryLufs, bool matchOn) noexcept;

    /** The output gain for "outGain" in dB: 0 at or below -100 dB. */
    float outputGain (float decibels) noexcept;

    /** Multiplies both channels by gain x ramp, moving the ramp per sample towards target (1 to
        play, 0 when bypassed). Returns the ramp after the last sample. */
    float applyBypassRamp (juce::AudioBuffer<float>& mix, int numSamples, float ramp, float target, float gain) noexcept;
}

} // namespace ravik
