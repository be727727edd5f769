#pragma once

#include "SampleSet.h"

#include <memory>

namespace ravik
{

/** Plays the zone of a sample set whose root is nearest the note, once, transposed by resampling
    with four-point Catmull-Rom interpolation. Stereo when the zone is. */
struct SamplerPlayer
{
    std::shared_ptr<SampleSet> sampleSet;
    const SampleZone* zone = nullptr;
    double sampleRate = 48000.0;
    double pos = 0.0;      // read position in zone samples
    double step = 1.0;     // zone samples per output sample
    float gain = 1.0f;

    void prepare (double newSampleRate) noexcept;

    /** Drops the set and the zone. */
    void reset() noexcept;

    /** Takes the set (releasing the previous one) and picks the zone for the note. A set without
        zones, a zone of fewer than 8 samples or one with an unusable sample rate leaves no zone. */
    void start (std::shared_ptr<SampleSet> set, int note) noexcept;

    /** Adds numSamples into both outputs; the read position never leaves the zone's buffer. */
    void render (float* outL, float* outR, int numSamples) noexcept;

    /** A zone is set and the read position is before its last four samples. */
    bool isPlaying() const noexcept;
};

} // namespace ravik
