#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace dabro
{

/** The SPACE stage's tempo echo: a ring per channel read a fractional delay behind with linear
    interpolation, fed back into itself. Its arithmetic and indexing are those of the framework's
    linearly interpolated delay line (the ring runs downwards, read at the position plus the whole
    delay, value1 + fraction x (value2 - value1), the delay held to 0 .. maximum), so an echo is
    the same float for float; the block loop has no per-sample call, modulo or delay set-up. */
class FeedbackEcho
{
public:
    /** Rings for `channels` (1..2) channels and delays of up to maximumDelay samples. Allocates;
        resets. */
    void prepare (int channels, int maximumDelay);

    /** Silent rings, positions back to the start. */
    void reset() noexcept;

    /** The longest delay a read can have, in samples. */
    int maximumDelay() const noexcept { return size - 1; }

    /** For each of n samples of one channel: wet = the ring `delay` samples back, then the ring
        takes input + feedback x wet. */
    void process (int channel, const float* input, float* wet, int n, float delay, float feedback) noexcept;

private:
    juce::AudioBuffer<float> rings;
    std::array<int, 2> positions {};
    int size = 4;
};

} // namespace dabro
