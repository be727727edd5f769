#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "PartitionedConvolver.h"

#include <array>
#include <functional>

namespace dovetone
{

/** Studio-mic colouring for the repaired vocal. A target row describes two shelves and two
    peaks; their combined magnitude becomes a 1024-tap FIR whose phase is made minimum through
    the real cepstrum (so the voicing adds no pre-ringing and almost no delay), and a partitioned
    convolver runs it.

    Both targets are designed and transformed in prepare, so a target is ready from the first
    block and a change of target takes effect at the block where it was asked for, fading from
    the previous voicing over 50 ms: the output depends on the audio and the parameter changes
    alone, however fast the host runs the processor. The convolver's partition is fixed, so its
    cost per sample does not depend on the host's prepared block size.

    Threads: prepare runs with audio stopped (it allocates and designs); reset, process and the
    choices run on the audio thread and allocate nothing. */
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

    /** Designs both targets for the rate and readies the convolver for min (channels, 2) (at
        least 1) channels; the voicing is Off afterwards. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the convolver's history; the designs and the chosen target stay. */
    void reset() noexcept;

    /** Chooses a target row (0 Off) from the next processed sample on, fading from the current
        voicing; a change during a fade follows when that fade ends. */
    void selectTarget (int target) noexcept;

    /** The same without a fade, from silence: for the first block after a prepare. */
    void selectTargetAtOnce (int target) noexcept;

    /** Convolves min (buffer channels, prepared channels) channels in place; a settled Off leaves
        the block untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The target the voicing is heading for (0 Off). */
    int getTarget() const noexcept { return convolver.getSelected() + 1; }

    /** True while no fade runs and no change waits. */
    bool isSettled() const noexcept { return convolver.isSettled(); }

    /** The designed response of target 1 or 2 at the last prepare's rate (empty before it). */
    const juce::AudioBuffer<float>& getDesign (int target) const noexcept;

private:
    ndsp::PartitionedConvolver convolver;   // response k - 1 is target row k
    std::array<juce::AudioBuffer<float>, numTargets> designs;
};

} // namespace dovetone
