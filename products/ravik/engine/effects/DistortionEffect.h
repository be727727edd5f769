#pragma once

#include "Saturator.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** The distortion stage, run by the engine inside its oversampler pair at the raised rate.
    TUBE, TAPE and TRANSFORMER use the shared saturator (whose own mix follows the drive); FOLD is
    a sine wavefolder. An outer dry/wet mix follows the shaping. Switching it on or off fades the
    shaped signal in or out over five milliseconds instead of cutting it; after prepare or reset
    the first block takes the switch as it is. */
class DistortionEffect
{
public:
    enum Character { tube = 0, tape = 1, transformer = 2, fold = 3 };

    static constexpr double rampSeconds = 0.005;

    struct Settings
    {
        bool on = false;
        int character = tube;
        float drive = 0.0f;   // 0 to 1
        float mix = 1.0f;     // 0 to 1
    };

    /** Settings from the raw parameter values ("dstOn", "dstDrive" %, "dstChar", "dstMix" %) and
        the block's FX DRIVE modulation. Off unless switched on with drive and mix above 0.001. */
    static Settings settingsFor (float onSwitch, float drivePercent, float character, float mixPercent,
                                 float driveModulation) noexcept;

    /** Room for the dry copy of an oversampled block: maximumOversampledBlock samples, 2 channels. */
    void prepare (int maximumOversampledBlock);
    void reset() noexcept;

    /** The stage: in place on the oversampled block at its rate. */
    void process (juce::AudioBuffer<float>& block, double rate, const Settings& settings) noexcept;

    /** The wavefolder's transfer: sin(d x) / sqrt(d) x 1.6 with d = 1 + 9 drive. */
    static float foldSample (float x, float drive) noexcept;

private:
    ndsp::Saturator saturator;
    juce::AudioBuffer<float> distortionDry;
    float level = 0.0f;      // 0 off to 1 on: how much of the shaped signal is heard
    bool settled = false;    // false until the first block after prepare or reset
};

} // namespace ravik
