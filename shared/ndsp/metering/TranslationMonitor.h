#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace ndsp
{

/** Lets the user hear how the mix would translate to other playback systems: a high-pass, a peak
    and a low-pass per channel, with PHONE summing to mono first. Runs after the meters, so it
    colours only what is heard. */
struct TranslationMonitor
{
    enum Mode : int32_t { off = 0, phone = 1, laptop = 2, club = 3 };

    struct ModeSettings
    {
        const char* name;
        bool mono;
        float highPassHz;
        float peakHz, peakQ, peakDb;
        float lowPassHz;
    };

    /** The voicing of each mode, indexed by Mode; OFF has no filters. */
    static const ModeSettings& settingsFor (int mode) noexcept;

    double sampleRate = 44100.0;
    int32_t numChannels = 0;    // 0 until prepared: the audio passes unchanged
    int32_t mode = off;
    bool valid = false;         // the coefficients match `mode`
    bool monoSum = false;
    juce::dsp::IIR::Filter<float> highPass[2], peak[2], lowPass[2];

    /** Gives every filter its own coefficient object, recomputes the current mode for the rate and
        resets. */
    void prepare (double newSampleRate, int newNumChannels);

    /** Clamped to OFF..CLUB; coefficients are recomputed in place only when the mode changes, so
        calling it every block costs nothing and never allocates. */
    void setMode (int newMode) noexcept;

    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
