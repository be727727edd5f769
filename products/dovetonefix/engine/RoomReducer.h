#pragma once

#include "EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace dovetone
{

/** Pulls the room's reverberant tail down between phrases. It expands downwards, keyed by one
    envelope shared by both channels: once that envelope has stayed below the threshold for a 20 ms hold, the gain sinks to the floor with a
    120 ms time constant; it opens again with a 2 ms one as soon as the voice returns.

    Needs: prepare (rate, channels) off the audio thread; setReduction (or setThreshold and
    setFloorGain) every block; process in place. reset returns to an open gate. */
class RoomReducer
{
public:
    /** Linear level of the engine's threshold, 10^-2.3 (about -46 dBFS). */
    static constexpr float engineThreshold = 0.0050118723f;

    void prepare (double sampleRate, int channels);

    /** Envelope 0, gain 1, no hold left; the settings stay. */
    void reset() noexcept;

    /** The engine's setting for a reduction r (0..1): the -46 dBFS threshold and a floor of
        -(64 r + 6) dB, so the tail is lowered by 6 dB at r = 0 and by 70 dB at r = 1. */
    void setReduction (float r) noexcept;

    void setThreshold (float linearLevel) noexcept { threshold = linearLevel; }
    void setFloorGain (float linearGain) noexcept { floorGain = linearGain; }

    /** Every sample of min (buffer channels, prepared channels) channels times the gain; the
        level is the larger magnitude of the first two of them. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    float getGain() const noexcept { return gain; }
    float getFloorGain() const noexcept { return floorGain; }
    float getThreshold() const noexcept { return threshold; }

private:
    double sampleRate = 44100.0;
    int numChannels = 2;
    ndsp::EnvelopeFollower follower;
    float threshold = 0.001f;
    float floorGain = 0.05f;
    float gain = 1.0f;
    float openCoef = 0.0f;
    float closeCoef = 0.0f;
    int holdSamples = 0;
    int holdCount = 0;
};

} // namespace dovetone
