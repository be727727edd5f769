/*
 * Splits a song into six stereo stems by running a waveform model over overlapping segments and
 * cross-fading the results. separateWithDemucs checks the graph, brings two channels to 44100 Hz,
 * and for each planned segment adds the model's output, weighted by the ramp, to one accumulator
 * per stem and channel. The same weights are summed per sample, and dividing by them at the end
 * levels the result. Accumulator rows, model output and stem names share one order: stem first,
 * then channel.
 */
#include "DemucsSeparation.h"

#include "ResampleLinear.h"

#include <cmath>

namespace ravik::capture
{

namespace
{
    constexpr double workingRate = 44100.0;
    // Six stems of two channels of 343980 samples, 4127760 values in all.
    constexpr size_t stemValues = (size_t) demucsStemCount * 2 * (size_t) demucsSegmentLength;

    bool dimensionMatches (int64_t declared, int64_t wanted) { return declared <= 0 || declared == wanted; }
} // namespace

std::vector<float> demucsRamp()
{
    std::vector<float> ramp ((size_t) demucsSegmentLength, 1.0f);
    // Dividing by length - 1 makes the fades mirror each other. In the overlap of two full
    // segments, sample k weighs (85994 - k) / 85994 in the earlier one and k / 85994 in the later
    // one, which adds up to 1.
    const float top = (float) (demucsFadeLength - 1);

    for (int k = 0; k < demucsFadeLength; ++k)
    {
        ramp[(size_t) k] = (float) k / top;
        ramp[(size_t) (demucsSegmentLength - 1 - k)] = (float) k / top;
    }

    return ramp;
}

std::vector<DemucsSegment> planDemucsSegments (int n)
{
    std::vector<DemucsSegment> segments;
    if (n <= 0)
        return segments;

    // Rounds n / hop up, in 64 bits because the sum could overflow an int. For n = 600000 this
    // gives 3 segments starting at 0, 257985 and 515970, with lengths 343980, 342015 and 84030.
    const int count = std::max (1, (int) (((int64_t) n + demucsSegmentHop - 1) / demucsSegmentHop));

    for (int i = 0; i < count; ++i)
    {
        const int64_t start = (int64_t) demucsSegmentHop * i;
        if (start >= n)
            break;
        segments.push_back ({ (int) start, (int) std::min<int64_t> (n - start, demucsSegmentLength) });
    }

    return segments;
}

bool demucsGraphFits (const OnnxModel::Shape& input, const OnnxModel::Shape& output)
{
    // The sizes are tested before any index is used. The batch dimension, at index 0 of both
    // shapes, is not compared.
    return input.size() == 3 && output.size() == 4 && dimensionMatches (input[1], 2)
           && dimensionMatches (input[2], demucsSegmentLength) && dimensionMatches (output[1], demucsStemCount)
           && dimensionMatches (output[2], 2) && dimensionMatches (output[3], demucsSegmentLength);
}

const OnnxTensor* chooseDemucsOutput (const OnnxOutputs& outputs)
{
    const OnnxTensor* lastSized = nullptr;

    for (const auto& [name, tensor] : outputs)
    {
        // The exact size is what lets separateWithDemucs read all twelve rows without further
        // bounds checks, so it is tested before the name.
        if (tensor.data.size() != stemValues)
            continue;
        if (juce::String (name).containsIgnoreCase ("stem"))
            return &tensor;
        lastSized = &tensor;
    }

    return lastSized;
}

const std::vector<juce::String>& demucsStemNames()
{
    static const std::vector<juce::String> names { "Drums", "Bass", "Other", "Vocals", "Guitar", "Piano" };
    return names;
}

bool separateWithDemucs (OnnxModel& model, const juce::AudioBuffer<float>& song, double songRate,
                         const NeuralSink& sink, std::vector<CaptureStem>& stems)
{
    if (! demucsGraphFits (model.inputShape(), model.outputShape (0)) || song.getNumChannels() < 1)
        return false;

    // Rates within 1 Hz of 44100 are used as they are, which spares two conversions.
    const bool resampled = std::abs (songRate - workingRate) > 1.0;
    const int last = song.getNumChannels() - 1;
    std::vector<float> channel[2];

    for (int c = 0; c < 2; ++c)
    {
        // A mono song feeds both model inputs from its one channel; channels after the second are
        // ignored.
        const float* source = song.getReadPointer (std::min (c, last));
        channel[c] = resampled ? resampleLinear (source, song.getNumSamples(), songRate, workingRate)
                               : std::vector<float> (source, source + song.getNumSamples());
    }

    const int n = (int) channel[0].size();
    const auto segments = planDemucsSegments (n);
    if (n == 0 || segments.empty())
        return false;

    // K comes from the plain formula; a plan may stop early when a start passes the end.
    const double count = (double) std::max (1, (int) (((int64_t) n + demucsSegmentHop - 1) / demucsSegmentHop));
    const auto ramp = demucsRamp();

    std::vector<float> weight ((size_t) n, 0.0f);
    // Row s * 2 + c holds channel c of stem s, the order in which the model output is laid out.
    std::vector<std::vector<float>> accumulators ((size_t) demucsStemCount * 2, std::vector<float> ((size_t) n, 0.0f));

    OnnxTensor input;
    input.shape = { 1, 2, demucsSegmentLength };
    input.data.assign ((size_t) 2 * demucsSegmentLength, 0.0f);
    OnnxOutputs outputs;

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto [start, length] = segments[i];
        // The model takes a full segment each time, so what a short last segment leaves open must
        // be silence and not the previous segment's samples.
        std::fill (input.data.begin(), input.data.end(), 0.0f);
        std::copy_n (channel[0].data() + start, length, input.data.data());
        std::copy_n (channel[1].data() + start, length, input.data.data() + demucsSegmentLength);

        // With 3 segments the reported values are 0.15, about 0.33 and about 0.52; the rest is
        // left to later steps.
        sink.report ("Separating instruments...", (float) ((double) i * 0.55 / count + 0.15));

        if (sink.shouldStop())
            return false;

        juce::String error;
        if (! model.run (input, outputs, error))
            return false;

        const auto* out = chooseDemucsOutput (outputs);
        if (out == nullptr)
            return false;

        // Added once per segment, since all twelve rows use the same ramp.
        for (int j = 0; j < length; ++j)
            weight[(size_t) (start + j)] += ramp[(size_t) j];

        for (size_t row = 0; row < accumulators.size(); ++row)
        {
            const float* values = out->data.data() + row * (size_t) demucsSegmentLength;
            float* target = accumulators[row].data() + start;
            for (int j = 0; j < length; ++j)
                target[j] += ramp[(size_t) j] * values[j];
        }
    }

    for (int t = 0; t < n; ++t)
    {
        // The first sample has weight 0 because the ramp starts there. Its sum is 0 as well, and
        // the floor keeps the result 0 instead of dividing by zero.
        const float scale = 1.0f / std::max (weight[(size_t) t], 1e-8f);
        for (auto& row : accumulators)
            row[(size_t) t] *= scale;
    }

    std::vector<CaptureStem> made;
    const int songLength = song.getNumSamples();

    for (int s = 0; s < demucsStemCount; ++s)
    {
        CaptureStem stem;
        stem.name = demucsStemNames()[(size_t) s];
        stem.sampleRate = songRate;
        stem.neural = true;
        stem.audio.setSize (2, songLength);
        // Converting back may yield fewer samples than the song has; those left over stay silent.
        stem.audio.clear();

        for (int c = 0; c < 2; ++c)
        {
            auto& row = accumulators[(size_t) (s * 2 + c)];
            if (resampled)
            {
                const auto back = resampleLinear (row.data(), n, workingRate, songRate);
                stem.audio.copyFrom (c, 0, back.data(), std::min ((int) back.size(), songLength));
            }
            else
            {
                stem.audio.copyFrom (c, 0, row.data(), std::min (n, songLength));
            }
            // Swapping with an empty vector really frees the row, which clear() would not, so
            // memory falls while the stems are being built.
            std::vector<float>().swap (row);
        }

        made.push_back (std::move (stem));
    }

    for (auto& stem : made)
        stems.push_back (std::move (stem));
    return true;
}

} // namespace ravik::capture
