/*
 * Convolves up to two channels with one of several stored responses by partitioned FFT
 * overlap-add, without added delay: the partition being filled is transformed afresh for each
 * chunk, so a chunk's output is ready in the same call. process cuts the block into chunks,
 * startChoice begins a change of response, and runPartition computes and crossfades the current
 * and previous voices. Both voices read one history of input spectra but keep their own sums and
 * overlap. prepare comes first, as it sizes the buffers and silences the responses. setResponse
 * and process share the work array, so they must not run concurrently.
 */
#include "PartitionedConvolver.h"

#include <algorithm>

namespace ndsp
{

namespace
{
constexpr int spectrumFloats = 2 * PartitionedConvolver::numBins;

/** acc += a * b over the bins of two interleaved complex spectra. */
void multiplyAccumulate (const float* a, const float* b, float* acc) noexcept
{
    for (int k = 0; k < spectrumFloats; k += 2)
    {
        const float ar = a[k], ai = a[k + 1], br = b[k], bi = b[k + 1];
        acc[k] += ar * br - ai * bi;
        acc[k + 1] += ar * bi + ai * br;
    }
}
} // namespace

void PartitionedConvolver::prepare (int maxResponseLength, int numResponses, int numChannels, int fadeSamples)
{
    fft = std::make_unique<Fft> (fftOrder);
    channels = std::clamp (numChannels, 1, 2);
    // Rounds up and keeps at least one: were partitionSize 64, 100 samples would give (100 + 63) /
    // 64 = 2 partitions.
    numPartitions = std::max (1, (std::max (1, maxResponseLength) + partitionSize - 1) / partitionSize);
    fadeLength = std::max (1, fadeSamples);

    const auto partitionsFloats = static_cast<size_t> (numPartitions * spectrumFloats);
    responses.assign (static_cast<size_t> (std::max (0, numResponses)), std::vector<float> (partitionsFloats, 0.0f));
    // Both slots are sized even for one channel, since runPartition indexes voiceOut by voice, not
    // by channel.
    for (int ch = 0; ch < 2; ++ch)
    {
        input[(size_t) ch].assign (partitionSize, 0.0f);
        history[(size_t) ch].assign (partitionsFloats, 0.0f);
        for (auto* voice : { &current, &previous })
        {
            voice->accumulated[(size_t) ch].assign (spectrumFloats, 0.0f);
            voice->overlap[(size_t) ch].assign (partitionSize, 0.0f);
        }
        voiceOut[(size_t) ch].assign (partitionSize, 0.0f);
    }
    spectrum.assign (2 * fftSize, 0.0f);
    work.assign (2 * fftSize, 0.0f);

    current.response = previous.response = dry;
    pendingChoice = dry;
    reset();
}

// Stores the spectrum of each partition of the response. Samples past the prepared length are
// dropped, a shorter response is padded with silence, and a null pointer or a length of zero or
// less clears it.
void PartitionedConvolver::setResponse (int index, const float* samples, int length) noexcept
{
    if (fft == nullptr || index < 0 || index >= static_cast<int> (responses.size()))
        return;

    auto& target = responses[(size_t) index];
    length = std::clamp (length, 0, numPartitions * partitionSize);
    for (int k = 0; k < numPartitions; ++k)
    {
        // The cleared second half of the transform leaves room for the convolution tail, which
        // would otherwise wrap round onto the start.
        std::fill (work.begin(), work.end(), 0.0f);
        const int start = k * partitionSize;
        const int count = std::clamp (length - start, 0, partitionSize);
        if (samples != nullptr && count > 0)
            std::copy (samples + start, samples + start + count, work.begin());
        fft->performRealOnlyForwardTransform (work.data(), true);
        std::copy (work.begin(), work.begin() + spectrumFloats, target.begin() + k * spectrumFloats);
    }
}

// Clears the sound state but keeps the responses, the current choice and the pending one. A
// running fade is cut short to the current response.
void PartitionedConvolver::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (input[(size_t) ch].begin(), input[(size_t) ch].end(), 0.0f);
        std::fill (history[(size_t) ch].begin(), history[(size_t) ch].end(), 0.0f);
        for (auto* voice : { &current, &previous })
        {
            std::fill (voice->accumulated[(size_t) ch].begin(), voice->accumulated[(size_t) ch].end(), 0.0f);
            std::fill (voice->overlap[(size_t) ch].begin(), voice->overlap[(size_t) ch].end(), 0.0f);
        }
    }
    historyNewest = 0;
    fill = 0;
    fadeDone = 0;
    previous.response = dry;
}

// Only records the wish: process acts on it once no fade is running, so of several calls during a
// fade the last one wins.
void PartitionedConvolver::select (int index) noexcept
{
    pendingChoice = index >= 0 && index < static_cast<int> (responses.size()) ? index : dry;
}

void PartitionedConvolver::selectAtOnce (int index) noexcept
{
    select (index);
    fadeDone = 0;
    previous.response = dry;
    if (current.response == pendingChoice)
        return;

    // Nothing plays yet, so the history starts silent and the choice needs no fade.
    current.response = pendingChoice;
    reset();
}

bool PartitionedConvolver::isSettled() const noexcept
{
    return fadeDone == 0 && pendingChoice == current.response;
}

const float* PartitionedConvolver::historySpectrum (int channel, int age) const noexcept
{
    // Adding numPartitions keeps the dividend from going negative for ages up to numPartitions -
    // 1. With 4 partitions, newest 1 and age 3 give (1 - 3 + 4) % 4 = slot 2.
    const int slot = (historyNewest - age + numPartitions) % numPartitions;
    return history[(size_t) channel].data() + slot * spectrumFloats;
}

void PartitionedConvolver::accumulateOlder (Voice& voice, int channel) noexcept
{
    // What every earlier partition contributes to the one now filling: the newest complete
    // partition through the response's second part, the one before through its third, ...
    auto& acc = voice.accumulated[(size_t) channel];
    std::fill (acc.begin(), acc.end(), 0.0f);
    const float* response = responses[(size_t) voice.response].data();
    // Starts at 1 because part 0 applies to the partition still filling, which voiceOutput adds
    // for each chunk. This sum therefore holds until the next partition completes.
    for (int k = 1; k < numPartitions; ++k)
        multiplyAccumulate (historySpectrum (channel, k - 1), response + k * spectrumFloats, acc.data());
}

void PartitionedConvolver::fillOverlapFromHistory (Voice& voice, int channel) noexcept
{
    // The tail the last complete partition would have left had this response run all along.
    std::fill (work.begin(), work.end(), 0.0f);
    const float* response = responses[(size_t) voice.response].data();
    // Here age k meets part k, one step off from accumulateOlder, since this rebuilds the
    // partition that has just ended.
    for (int k = 0; k < numPartitions; ++k)
        multiplyAccumulate (historySpectrum (channel, k), response + k * spectrumFloats, work.data());
    fft->performRealOnlyInverseTransform (work.data());
    std::copy (work.begin() + partitionSize, work.begin() + 2 * partitionSize, voice.overlap[(size_t) channel].begin());
}

void PartitionedConvolver::startChoice() noexcept
{
    std::swap (previous, current);
    current.response = pendingChoice;
    // Zero means no fade, so counting starts at 1; the first sample then already gets a share of 1
    // / fadeLength.
    fadeDone = 1;

    if (current.response == dry)
        return;

    if (previous.response == dry)
    {
        // Coming from dry, the history was not kept: the response starts from silence and the
        // fade from the dry input covers its first moments.
        for (int ch = 0; ch < 2; ++ch)
        {
            std::fill (input[(size_t) ch].begin(), input[(size_t) ch].end(), 0.0f);
            std::fill (history[(size_t) ch].begin(), history[(size_t) ch].end(), 0.0f);
            std::fill (current.accumulated[(size_t) ch].begin(), current.accumulated[(size_t) ch].end(), 0.0f);
            std::fill (current.overlap[(size_t) ch].begin(), current.overlap[(size_t) ch].end(), 0.0f);
        }
        fill = 0;
        return;
    }

    // From another response the shared history is complete: the new response picks up exactly
    // where it would be had it run all along.
    for (int ch = 0; ch < channels; ++ch)
    {
        accumulateOlder (current, ch);
        fillOverlapFromHistory (current, ch);
    }
}

// Adds the filling partition's product with part 0 to the older contributions and inverts the sum.
// The zeros after the samples received so far do no harm, as an output sample depends only on
// input up to its own time; just the span from fill on is copied out.
void PartitionedConvolver::voiceOutput (Voice& voice, int channel, int count, float* destination) noexcept
{
    const float* response = responses[(size_t) voice.response].data();
    const auto& acc = voice.accumulated[(size_t) channel];
    for (int k = 0; k < spectrumFloats; k += 2)
    {
        const float xr = spectrum[(size_t) k], xi = spectrum[(size_t) k + 1];
        const float hr = response[k], hi = response[k + 1];
        work[(size_t) k] = acc[(size_t) k] + xr * hr - xi * hi;
        work[(size_t) k + 1] = acc[(size_t) k + 1] + xr * hi + xi * hr;
    }
    fft->performRealOnlyInverseTransform (work.data());

    auto& overlap = voice.overlap[(size_t) channel];
    for (int i = 0; i < count; ++i)
        destination[i] = work[(size_t) (fill + i)] + overlap[(size_t) (fill + i)];

    // The tail is final only once the partition is full. It replaces the old overlap after that
    // has been read above.
    if (fill + count == partitionSize)
        std::copy (work.begin() + partitionSize, work.begin() + 2 * partitionSize, overlap.begin());
}

void PartitionedConvolver::runPartition (int numChannels, float* const* data, int offset, int count) noexcept
{
    const bool fading = fadeDone > 0;
    const bool completes = fill + count == partitionSize;
    const int newSlot = (historyNewest + 1) % numPartitions;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = data[ch] + offset;
        auto& partition = input[(size_t) ch];
        std::copy (x, x + count, partition.begin() + fill);

        std::fill (spectrum.begin(), spectrum.end(), 0.0f);
        std::copy (partition.begin(), partition.end(), spectrum.begin());
        fft->performRealOnlyForwardTransform (spectrum.data(), true);

        float* wet = voiceOut[0].data();
        float* old = voiceOut[1].data();
        if (current.response != dry)
            voiceOutput (current, ch, count, wet);
        if (fading && previous.response != dry)
            voiceOutput (previous, ch, count, old);

        for (int i = 0; i < count; ++i)
        {
            const float now = current.response != dry ? wet[i] : x[i];
            if (fading)
            {
                const float before = previous.response != dry ? old[i] : x[i];
                // With fadeLength 4 the shares are 1/4, 2/4, 3/4 and 1; fadeDone then reaches 5
                // and the fade ends below.
                const float share = static_cast<float> (fadeDone + i) / static_cast<float> (fadeLength);
                x[i] = before + (now - before) * share;
            }
            else
            {
                x[i] = now;
            }
        }

        if (completes)
        {
            std::copy (spectrum.begin(), spectrum.begin() + spectrumFloats,
                       history[(size_t) ch].begin() + newSlot * spectrumFloats);
            std::fill (partition.begin(), partition.end(), 0.0f);
        }
    }

    if (completes)
    {
        // Moved only now, as the channels above store into the same newSlot, yet before
        // accumulateOlder, which counts ages back from it. The outgoing voice needs a new sum too
        // when its fade spans several partitions.
        historyNewest = newSlot;
        fill = 0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (current.response != dry)
                accumulateOlder (current, ch);
            if (fading && previous.response != dry)
                accumulateOlder (previous, ch);
        }
    }
    else
    {
        fill += count;
    }

    if (fading)
    {
        fadeDone += count;
        if (fadeDone > fadeLength)
        {
            fadeDone = 0;
            previous.response = dry;
        }
    }
}

void PartitionedConvolver::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (fft == nullptr)
        return;

    const int numChannels = std::min (buffer.getNumChannels(), channels);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0)
        return;

    float* const* data = buffer.getArrayOfWritePointers();
    for (int offset = 0; offset < numSamples;)
    {
        // Tested for each chunk, so a choice that waited for a fade can start within the same
        // block.
        if (fadeDone == 0 && pendingChoice != current.response)
            startChoice();
        // Settled on dry, the buffer already holds the output. No history is gathered meanwhile,
        // which is why startChoice clears it when leaving dry.
        if (fadeDone == 0 && current.response == dry)
            return;

        // A chunk stops at the partition's end: were partitionSize 64, with fill 40 and 100
        // samples left, the chunks would be 24, 64 and 12.
        int count = std::min (numSamples - offset, partitionSize - fill);
        if (fadeDone > 0)
            count = std::min (count, fadeLength - fadeDone + 1);   // a fade ends at a chunk's end
        runPartition (numChannels, data, offset, count);
        offset += count;
    }
}

} // namespace ndsp
