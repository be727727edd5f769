#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ndsp
{

/** Waveshaping saturation: four curve shapes, drive, a dry/wet balance, and output gain
    compensation so a full-scale signal comes out close to full scale. For the asymmetric curve the added harmonics pass a 10 Hz
    DC blocker, so a constant input returns towards the dry value. Does nothing until a drive
    (mix) is set. */
struct Saturator
{
    enum Curve : int32_t
    {
        tanhCurve = 0,
        tubeCurve = 1,          // tanh(u + 0.18) - 0.178072, asymmetric
        tapeCurve = 2,          // cubic soft clip, hard at |u| >= 1
        transformerCurve = 3    // atan(1.3 u) x 2/pi
    };

    static constexpr int maxDcChannels = 8;

    int32_t curve = tanhCurve;
    float drive = 1.0f;
    float mix = 0.0f;           // share of the shaped signal
    float normaliser = 1.0f;
    float preGain = 1.0f;       // linear, ahead of the drive
    double dcRate = 44100.0;
    float dcCoefficient = 0.998576f;   // 10 Hz at 44100 Hz
    float dcInput[maxDcChannels] {};
    float dcOutput[maxDcChannels] {};

    /** x times drive through the curve; curve values other than 1, 2 and 3 give tanh. Callers pass
        drive x preGain as the drive. */
    static float shape (float x, float drive, int curve) noexcept;

    /** Curve clamped to 0..3; recomputes the normaliser. */
    void setModel (int newCurve) noexcept;

    /** amount is both the mix and the drive's position between 1 and maxDrive. */
    void setDrive (float amount, float maxDrive) noexcept;

    /** Gain ahead of the drive in dB (0 at or below -100 dB); recomputes the normaliser. */
    void setDriveDb (float dB) noexcept;

    /** The rate at which process runs (the oversampled one inside an oversampler). */
    void setSampleRate (double rate) noexcept;

    /** Clears the DC blocker states. */
    void reset() noexcept;

    /** In place on every channel of the buffer. With mix 0 the audio is left as it is (only the DC
        states are cleared); non-finite samples leave the unit as zeros in every case. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void updateNormaliser() noexcept;
    void shapeChunk (const float* dry, float* shaped, int count, float k, bool vectorCurve) const noexcept;
    void processUnblocked (float* data, int numSamples, float k, bool vectorCurve) const noexcept;
    void processBlockedPair (float* const* lanes, int count, int first, int numSamples, float k) noexcept;
};

} // namespace ndsp
