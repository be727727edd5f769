#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "Fft.h"

#include <array>
#include <memory>
#include <vector>

namespace ndsp
{

/** Zero-latency convolution with a few fixed impulse responses, by uniformly partitioned
    overlap-add in the frequency domain.

    The partition length is a constant, not the host's prepared maximum: the work per sample
    stays the same whether a host prepares 64 and calls 64 or prepares 8192 and calls 64.
    Responses are transformed when they are set (prepare time), so choosing one is immediate and
    the output depends only on the audio and on the block at which the choice changed, never on
    a clock or another thread. A new choice fades from the previous output (or from the dry
    input) to the new one over a fixed number of samples; a choice made during a fade takes
    effect when that fade ends.

    Threads: prepare and setResponse allocate and run with audio stopped; select, reset and
    process are real-time safe. */
class PartitionedConvolver
{
public:
    static constexpr int partitionSize = 128;
    static constexpr int fftOrder = 8;                 // transforms of twice the partition
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = partitionSize + 1;  // 0 .. Nyquist of the transform
    static constexpr int dry = -1;                     // the choice that convolves nothing

    /** Room for `numResponses` responses of up to maxResponseLength samples on 1..2 channels; the
        fade between choices lasts fadeSamples (at least 1). Every response is silent and the
        choice is dry afterwards. */
    void prepare (int maxResponseLength, int numResponses, int numChannels, int fadeSamples);

    /** Transforms `length` samples (cut to the prepared maximum) into response `index`. Not
        real-time safe (it transforms; it does not allocate). */
    void setResponse (int index, const float* samples, int length) noexcept;

    /** Clears the signal history; the responses and the choice stay, and any fade ends. */
    void reset() noexcept;

    /** Chooses a response (or dry) from the next processed sample on; see the class notes. */
    void select (int index) noexcept;

    /** Chooses without a fade and from a silent history: for the first block after a prepare or
        a reset, when nothing has played that a fade could start from. */
    void selectAtOnce (int index) noexcept;

    /** The choice the output is heading for. */
    int getSelected() const noexcept { return pendingChoice; }

    /** True once the output is only the chosen response (or only dry): no fade runs and no
        choice waits. */
    bool isSettled() const noexcept;

    /** Convolves min (buffer channels, prepared channels) channels in place, in any block
        length. A dry choice that has settled leaves the buffer untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    struct Voice
    {
        int response = dry;
        std::array<std::vector<float>, 2> accumulated;   // spectra of the older partitions
        std::array<std::vector<float>, 2> overlap;       // tails of the previous partition
    };

    void startChoice() noexcept;
    void runPartition (int numChannels, float* const* data, int offset, int count) noexcept;
    void voiceOutput (Voice& voice, int channel, int count, float* destination) noexcept;
    void accumulateOlder (Voice& voice, int channel) noexcept;
    void fillOverlapFromHistory (Voice& voice, int channel) noexcept;
    const float* historySpectrum (int channel, int age) const noexcept;

    std::unique_ptr<Fft> fft;
    int channels = 0;
    int numPartitions = 1;
    int fadeLength = 1;

    std::vector<std::vector<float>> responses;           // numPartitions spectra each
    std::array<std::vector<float>, 2> input;              // the partition being filled, zero padded
    std::array<std::vector<float>, 2> history;            // spectra of the last numPartitions partitions
    int historyNewest = 0;                                // slot of the newest complete partition
    int fill = 0;                                         // samples in the partition being filled

    std::vector<float> spectrum, work;                    // fftSize * 2 each
    std::array<std::vector<float>, 2> voiceOut;           // partitionSize each, per voice

    Voice current, previous;
    int fadeDone = 0;                                     // 1 + samples faded so far; 0: no fade runs
    int pendingChoice = dry;
};

} // namespace ndsp
