#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ndsp
{

/** Adds brilliance above a corner frequency: the high-passed signal is driven through two tanh
    curves and their difference is added back. The difference of tanh(v) and tanh(v / 2) is
    zero-mean odd harmonics that grow with level, so quiet hiss is left nearly untouched. Meant to
    run inside an OversamplerPair stage, so the corner follows whatever rate the stage runs at. */
class AirExciter
{
public:
    /** Tunes the high-pass for the rate and corner (channels clamped to 1..2) and clears it. The
        only step that may allocate. */
    void prepare (double newRate, int newNumChannels, float newCornerHz);

    /** Keeps the corner at the same frequency for a new running rate (an oversampling factor
        switched); the filter state carries over. Never allocates. */
    void setRate (double newRate) noexcept;

    /** Drive ahead of the curves (at least 1) and the share of the added harmonics. */
    void setDriveAndAmount (float newDrive, float newAmount) noexcept;

    void reset() noexcept;

    /** In place on min(buffer channels, prepared channels); does nothing while the amount is
        1e-4 or less, or before prepare. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    double getRate() const noexcept { return rate; }
    float getCornerHz() const noexcept { return cornerHz; }
    float getDrive() const noexcept { return drive; }
    float getAmount() const noexcept { return amount; }

private:
    void updateCoefficients() noexcept;

    // A topology-preserving state-variable high-pass kept here rather than the framework's,
    // whose prepare() clears the state: an oversampling switch must retune without a click.
    float g = 0.0f, h = 1.0f;
    static constexpr float r2 = 2.0f;    // 1 / resonance, resonance 0.5
    float s1[2] {}, s2[2] {};
    double rate = 0.0;
    int32_t numChannels = 0;
    float cornerHz = 8000.0f;
    float drive = 1.0f;
    float amount = 0.0f;
};

} // namespace ndsp
