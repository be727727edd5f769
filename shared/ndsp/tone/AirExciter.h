#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ndsp
{

/** Adds brilliance: the content above a corner frequency is driven through two tanh curves and
    the difference of the two is mixed back in, so only the top octaves gain harmonics. Meant to
    run inside an OversamplerPair, at whatever rate the pair hands over.

    The high-pass is a critically damped (resonance 0.5) topology-preserving state-variable
    filter of its own rather than the framework's: that one takes a new sample rate only through
    prepare, which clears its state, whereas a quality switch while playing must retune the
    corner without a click. The corner is kept below 0.45 x the running rate, so a low device
    rate without oversampling cannot push it to or past Nyquist.

    Usage: prepare (rate, channels, corner) off the audio thread; per block setDrive and
    setAmount, then process (block, rate) from the oversampler's stage call. */
class AirExciter
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float resonance = 0.5f;
    static constexpr float highestCornerRatio = 0.45f;   // of the running rate

    /** Stores the rate and clamp (channels, 1, 2), tunes the high-pass to cornerHz at that rate
        and clears its state. */
    void prepare (double rate, int channels, float cornerHz) noexcept;

    /** Clears the filter state; the tuning, drive and amount stay. */
    void reset() noexcept;

    /** Retunes the corner for a new running rate; the filter state carries on. Nothing happens
        when the rate is the one already tuned for (or not positive). */
    void setRate (double newRate) noexcept;

    /** Gain into the tanh pair (1 or more in practice). */
    void setDrive (float newDrive) noexcept { drive = newDrive; }

    /** Share of the tanh difference added to the signal; at or below 1e-4 the block is left
        exactly as it is. */
    void setAmount (float newAmount) noexcept { amount = newAmount; }

    /** In place on min (block channels, prepared channels) channels, at the tuned rate. */
    void process (juce::AudioBuffer<float>& block) noexcept;

    /** The OversamplerPair stage form: retunes for blockRate when it changed, then processes. */
    void process (juce::AudioBuffer<float>& block, double blockRate) noexcept
    {
        setRate (blockRate);
        process (block);
    }

    double getRate() const noexcept { return rate; }
    int getNumChannels() const noexcept { return numChannels; }
    float getDrive() const noexcept { return drive; }
    float getAmount() const noexcept { return amount; }

    /** The corner asked for at prepare. */
    float getRequestedCornerHz() const noexcept { return cutoffHz; }

    /** The corner the filter works at: the requested one, limited for the running rate. */
    float getTunedCornerHz() const noexcept { return tunedHz; }

private:
    void updateCoefficients() noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    double rate = 44100.0;
    int32_t numChannels = 2;
    float cutoffHz = 7500.0f;
    float tunedHz = 7500.0f;
    float drive = 1.0f;
    float amount = 0.0f;

    // Topology-preserving state-variable form: g = tan (pi fc / fs), r2 = 1 / resonance.
    float g = 0.0f;
    float r2 = 1.0f / resonance;
    float h = 1.0f;
    float s1[maxChannels] {};
    float s2[maxChannels] {};
};

} // namespace ndsp
