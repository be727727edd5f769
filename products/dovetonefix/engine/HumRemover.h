#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace dovetone
{

/** Removes mains hum: two narrow detector bands decide between 50 and 60 Hz (with hysteresis),
    and narrow peaking cuts on the fundamental and the next four harmonics follow the amount, up
    to 34 dB. The hum level (the stronger detector band against the whole signal) is published
    for AUTO and keeps being measured while the amount is 0.

    Needs: prepare (rate, channels) off the audio thread; setAmount every block; process on
    every processed block. The cut coefficients are redesigned on a real amount change (over
    0.005) or a flip of the mains decision, never per block. */
class HumRemover
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numHarmonics = 5;

    /** A biquad in transposed direct form II, a0 normalised to 1. */
    struct BiquadSection
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void clear() noexcept { s1 = s2 = 0.0f; }
    };

    /** Band-pass with a 0 dB peak at frequency; the state is left alone. */
    static void designDetectorBand (BiquadSection& section, double sampleRate, float frequency, float q) noexcept;

    void prepare (double sampleRate, int channels);

    /** Clears every filter state and the power trackers; the mains decision and the notch
        coefficients stay. */
    void reset() noexcept;

    /** The "hum" fraction: taken (and the cuts marked for recomputing) only when it differs
        from the current amount by more than 0.005. */
    void setAmount (float fraction) noexcept;

    /** Detection and level on every call; the cuts only above an amount of 0.001. In place on
        min (buffer channels, prepared channels) channels. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    float getAmount() const noexcept { return amount; }

    /** The current decision, 50 or 60. */
    int getMainsHz() const noexcept { return mainsHz; }

    /** 0..1, how much of the signal sits in the stronger mains band. Any thread. */
    float getHumLevel() const noexcept { return humLevel.load(); }

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int mainsHz = 60;
    bool coefficientsStale = true;
    float amount = 0.0f;
    float powerCoef = 0.0f;
    float power50 = 1.0e-8f, power60 = 1.0e-8f, powerAll = 1.0e-8f;
    std::atomic<float> humLevel { 0.0f };
    std::array<std::array<BiquadSection, numHarmonics>, maxChannels> notches {};
    BiquadSection detector50, detector60;
};

} // namespace dovetone
