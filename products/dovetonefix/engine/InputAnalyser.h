#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace dovetone
{

/** Replaces the filter's coefficients by a band-pass (the framework's formula) at centreHz and Q
    for the rate in the given ProcessSpec, clearing its state before and after. The centre is
    held below 0.45 x the rate: at or past Nyquist the band-pass would be unstable. Allocates:
    prepare time only. */
void makeAnalysisBand (const juce::dsp::ProcessSpec& spec, juce::dsp::IIR::Filter<float>& filter,
                       float centreHz, float q);

/** Listens to the incoming audio all the time, bypassed or not: the smoothed RMS of five bands
    and of the whole signal, read by the AUTO suggestion (see AutoSuggestion.h).

    Needs: prepare (rate, maximum block size) off the audio thread, then process on every block
    of at least one sample as it arrives, before anything changes it. reset clears the filters
    and keeps the levels. */
class InputAnalyser
{
public:
    static constexpr int numBands = 5;
    static constexpr int numLevels = numBands + 1;
    static constexpr int wideBand = numBands;   // index of the unfiltered level

    struct Band
    {
        float centreHz;
        float q;
    };

    static constexpr std::array<Band, numBands> bands { { { 70.0f, 0.7f },
                                                          { 180.0f, 1.0f },
                                                          { 400.0f, 1.1f },
                                                          { 3400.0f, 1.0f },
                                                          { 11000.0f, 0.7f } } };

    /** Builds the five band-passes for the rate and sets every level to 0. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the filter states; the levels stay. */
    void reset() noexcept;

    /** Measures the mean of the first two channels (the first alone for a mono block) and moves
        every level 15 % of the way towards this block's RMS. The block is not changed. */
    void process (const juce::AudioBuffer<float>& block) noexcept;

    /** Smoothed RMS of band 0..4, or of the whole signal for wideBand. Any thread. */
    float getLevel (int index) const noexcept;

    /** All six levels, bands first and the wide band last. Any thread. */
    std::array<float, numLevels> getLevels() const noexcept;

private:
    std::array<juce::dsp::IIR::Filter<float>, numBands> filters;
    std::array<std::atomic<float>, numLevels> bandLevels {};
};

} // namespace dovetone
