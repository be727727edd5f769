#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace dovetone
{

/** Studio-mic colouring for the repaired vocal. A target row describes two shelves and two
    peaks; their combined magnitude becomes a 1024-tap FIR whose phase is made minimum through
    the real cepstrum (so the voicing adds no pre-ringing and almost no delay), and the
    framework's convolver runs it.

    Threads: prepare and the designs run with audio stopped (they allocate); load and process run
    on the audio thread. load takes the impulse response by move, so handing it to the
    convolver's loader allocates nothing; the convolver builds its engine on its own thread. */
class MicVoicing
{
public:
    static constexpr int numTargets = 3;       // "Off", "U87-style", "SM7B-style"
    static constexpr int irLength = 1024;
    static constexpr int fadeLength = 128;     // the last taps fade to zero
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numColumns = 11;

    enum Column
    {
        lowShelfHz = 0,
        lowShelfDb,
        midHz,
        midDb,
        midQ,
        presenceHz,
        presenceDb,
        presenceQ,
        highShelfHz,
        highShelfDb,
        saturation
    };

    using TargetRow = std::array<float, numColumns>;
    static const std::array<TargetRow, numTargets> targetTable;

    /** The "target" value as a table row: its integer part, 0 or less Off, above 2 the last. */
    static int targetIndex (float targetValue) noexcept;

    /** The product of the row's four bands at f (clamped to 10 Hz .. rate / 2 - 1 Hz). */
    static double targetMagnitude (int target, double frequencyHz, double sampleRate);

    /** The designed 1024-tap response of a target row, one channel. */
    static juce::AudioBuffer<float> buildTargetIr (int target, double sampleRate);

    /** A 1024-tap minimum-phase response whose magnitude follows `magnitude` (Hz in, linear
        out), by folding the real cepstrum of its log magnitude on a 4096-point transform. */
    static juce::AudioBuffer<float> designMinimumPhaseIr (const std::function<double (double)>& magnitude,
                                                          double sampleRate);

    /** Replaces the convolver by a fresh one prepared for the rate, block size (at least 1) and
        min (channels, 2) (at least 1); nothing is loaded afterwards. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears the convolver's history; the loaded response stays. */
    void reset() noexcept;

    /** Hands a one-channel response to the convolver, taking its memory. An empty buffer loads
        nothing. Returns whether something was handed over. Audio thread safe. */
    bool load (juce::AudioBuffer<float>&& impulseResponse) noexcept;

    /** Convolves min (buffer channels, prepared channels) channels in place once something is
        loaded; before that the block passes untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    bool isLoaded() const noexcept { return loaded.load(); }
    bool hasConvolver() const noexcept { return convolver != nullptr; }

    /** The length of the response the convolver currently runs (0 until its loader is done). */
    int getCurrentIrSize() const noexcept;

private:
    std::unique_ptr<juce::dsp::Convolution> convolver;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    std::atomic<bool> loaded { false };
};

} // namespace dovetone
