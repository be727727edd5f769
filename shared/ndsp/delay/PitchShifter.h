#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** Pitch shifting by moving delay taps: a pair of taps, offset by half a grain, travel through a
    short ring buffer at a rate given by `ratio`, and sine windows blend them so each tap is
    faded out at the moment it jumps. With ratio 1 the result is simply delayed by half a grain. */
struct PitchShifter
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t windowLength = 2048;
    int32_t ringLength = 4096;
    int32_t writeIndex = 0;
    float readPhase = 0.0f;    // delay of head A in samples, kept in [0, windowLength)
    float ratio = 1.0f;        // output pitch / input pitch; owners set 2^(semitones / 12)
    std::array<std::vector<float>, 2> rings;   // both sized whatever the channel count

    /** Sizes the rings for a 60 ms grain, resets and sets the ratio back to 1. */
    void prepare (double newSampleRate, int newNumChannels);

    void reset() noexcept;

    /** In place on channels 0 .. min(buffer, numChannels) - 1; mix 0 leaves the audio as it is
        (the rings still record), mix 1 is fully shifted. Unprepared, the audio passes unchanged. */
    void process (juce::AudioBuffer<float>& buffer, float mix) noexcept;

    /** The same on raw channel pointers, for owners that shift a part of a buffer. */
    void process (float* const* channels, int numChannelsGiven, int numSamples, float mix) noexcept;

    /** The gain a head's window has at angle pi * delay / windowLength (in [0, pi]): sin of it,
        from a polynomial, rounded once to float. */
    static float windowGain (float angle) noexcept;

private:
    void processFour (float* const* channels, int channelCount, int offset, const float* delayA, const float* delayB,
                      const float* gainA, const float* gainB, float mix) noexcept;
};

} // namespace ndsp
