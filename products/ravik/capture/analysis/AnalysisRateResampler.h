#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ravik::capture
{

/** Brings a song to the capture's analysis rate while it is read, block by block: songs above
    the analysis rate are low-passed and resampled with a Kaiser-windowed sinc kernel (pass band
    to 20 kHz, at least 80 dB down from 28 kHz, so what folds back lands above the pass band),
    songs at or below it are copied as they are. Only the output and one kernel's width of input
    are held, so a 192 kHz song costs what its 48 kHz version costs.

    The output is aligned with the input (the kernel is centred on each output instant) and holds
    ceil (inputFrames x outputRate / inputRate) frames once finish has run. */
class AnalysisRateResampler
{
public:
    static constexpr double analysisRate = 48000.0;

    /** The rate a song read at sourceRate is analysed at. */
    static double rateFor (double sourceRate) noexcept { return sourceRate > analysisRate ? analysisRate : sourceRate; }

    /** Starts a new song; expectedFrames (the source's frame count, 0 when unknown) only sizes
        the output up front. */
    void prepare (double sourceRate, int numChannels, juce::int64 expectedFrames = 0);

    /** Appends frames of numChannels channels (as prepared). */
    void push (const float* const* channels, int numFrames);

    /** Flushes the kernel's tail and hands over the output; the resampler is empty afterwards. */
    juce::AudioBuffer<float> finish();

    double outputRate() const noexcept { return targetRate; }
    bool resamples() const noexcept { return phases > 0; }

private:
    void produce (bool flushing);

    double sourceRate = analysisRate, targetRate = analysisRate;
    int channelCount = 0;

    // Polyphase kernel: phases rows of taps coefficients, one row per fractional input position.
    int phases = 0, taps = 0, halfTaps = 0;
    std::vector<float> kernel;

    // Output n sits at input position n * step; input frames before `inputOffset` are dropped.
    double step = 1.0;
    juce::int64 nextOutput = 0, inputOffset = 0, inputFrames = 0;
    std::vector<std::vector<float>> pending, output;
};

} // namespace ravik::capture
