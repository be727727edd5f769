/*
 * Separates a song into stems with one spectrogram model per instrument. separateSpectral
 * transforms two channels at 44100 Hz, feeds chunks of magnitudes to every model and blends the
 * overlapping estimates into one full-length spectrogram per model. Only when all estimates are
 * complete are they turned into masks, since each mask compares one model with all the others. The
 * masks are applied to the mixture's own complex spectrum, which supplies the phase, and the
 * result is transformed back. All models share one input tensor, so they must agree on layout and
 * bin count.
 */
#include "OpenUnmixSeparation.h"

#include "ResampleLinear.h"
#include "Stft.h"

#include <cmath>

namespace ravik::capture
{

namespace
{
    constexpr double workingRate = 44100.0;

    // Half the transform size plus one: 1024 / 2 + 1 = 513 and 4096 / 2 + 1 = 2049.
    bool isBinCount (int64_t d) { return d == 513 || d == 2049; }

    /** Both channels of the song at the working rate, and whether they had to be resampled. */
    juce::AudioBuffer<float> atWorkingRate (const juce::AudioBuffer<float>& song, double rate, bool& resampled)
    {
        resampled = std::abs (rate - workingRate) > 1.0;
        juce::AudioBuffer<float> out;

        if (! resampled)
        {
            out.makeCopyOf (song);
            return out;
        }

        const int channels = song.getNumChannels();
        std::vector<std::vector<float>> converted;
        for (int c = 0; c < channels; ++c)
            converted.push_back (resampleLinear (song.getReadPointer (c), song.getNumSamples(), rate, workingRate));

        // All channels have the same length and rates going in, so the first one's converted size
        // serves for the buffer.
        out.setSize (channels, converted.empty() ? 0 : (int) converted[0].size());
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, 0, converted[(size_t) c].data(), (int) converted[(size_t) c].size());
        return out;
    }
} // namespace

bool recogniseSpectralLayout (const OnnxModel::Shape& shape, SpectralLayout& layout, int& bins)
{
    // Matches shapes such as { frames, 1, 2, 2049 }. The second form, { 1, 2, 2049, frames }, has
    // the bin count where this one has the 2, so no shape fits both. On failure the two results
    // are left unset.
    if (shape.size() > 3 && shape[2] == 2 && isBinCount (shape[3]))
    {
        layout = SpectralLayout::framesFirst;
        bins = (int) shape[3];
        return true;
    }

    if (shape.size() > 2 && shape[1] == 2 && isBinCount (shape[2]))
    {
        layout = SpectralLayout::binsThenFrames;
        bins = (int) shape[2];
        return true;
    }

    return false;
}

std::vector<SpectralChunk> planSpectralChunks (int frames)
{
    std::vector<SpectralChunk> chunks;
    if (frames <= 0)
        return chunks;

    const int half = spectralChunkFrames / 2;
    // Chunks start every half chunk, and the count is rounded up so the last one reaches the final
    // frame. With h for half a chunk, 5h frames give 4 chunks, the last running from 3h to 5h; one
    // frame more adds a fifth of h + 1 frames.
    const int count = frames > spectralChunkFrames ? (frames - half - 1) / half + 1 : 1;

    for (int i = 0; i < count; ++i)
    {
        const int start = frames > spectralChunkFrames ? half * i : 0;
        chunks.push_back ({ start, std::min (frames - start, spectralChunkFrames) });
    }

    return chunks;
}

float spectralChunkWeight (int x, int length, int frames)
{
    // A song that fits in one chunk has no neighbour to fill in faded edges, so it keeps full
    // weight. The length test also avoids dividing by zero below.
    if (frames <= spectralChunkFrames || length < 2)
        return 1.0f;

    // A raised cosine, 0 at both ends and 1 in the middle: a length of 5 gives 0, 0.5, 1, 0.5, 0.
    return (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * x / (length - 1)));
}

bool separateSpectral (const std::vector<SpectralSeparator>& separators, const juce::AudioBuffer<float>& song,
                       double songRate, const NeuralSink& sink, std::vector<CaptureStem>& stems)
{
    if (separators.empty() || song.getNumChannels() < 1 || song.getNumSamples() < 1)
        return false;

    SpectralLayout layout {};
    int bins = 0;
    if (! recogniseSpectralLayout (separators.front().model->inputShape(), layout, bins))
        return false;

    // One transform and one input tensor serve every model, so a single model with another layout
    // or bin count rules out the whole run.
    for (const auto& s : separators)
    {
        SpectralLayout other {};
        int otherBins = 0;
        if (! recogniseSpectralLayout (s.model->inputShape(), other, otherBins) || other != layout || otherBins != bins)
            return false;
    }

    bool resampled = false;
    const auto work = atWorkingRate (song, songRate, resampled);
    const int n = work.getNumSamples();
    const int last = work.getNumChannels() - 1;

    // The bin count fixes the transform: 2049 bins go with 2^12 = 4096 points and a step of 1024,
    // 513 bins with 2^10 = 1024 points and a step of 256.
    const Stft stft (bins == 2049 ? 12 : 10, (bins == 2049 ? 4096 : 1024) / 4);
    // A mono song passes its one channel twice.
    auto [left, right] = stft.forwardPair (work.getReadPointer (0), work.getReadPointer (std::min (1, last)), n);
    const int frames = (int) left.size();

    // The loops below index every frame up to `bins`, so the transform must deliver exactly that
    // many.
    if (frames < 1 || (int) left.front().size() != bins)
        return false;

    const auto chunks = planSpectralChunks (frames);
    const size_t frameStride = (size_t) 2 * (size_t) bins;
    const size_t models = separators.size();

    std::vector<float> weight ((size_t) frames, 0.0f);
    std::vector<std::vector<float>> estimates (models, std::vector<float> ((size_t) frames * frameStride, 0.0f));

    OnnxTensor input;
    // The shape always names a full chunk; a shorter one is padded with the zeros filled in per
    // chunk.
    input.shape = layout == SpectralLayout::framesFirst ? std::vector<int64_t> { spectralChunkFrames, 1, 2, bins }
                                                        : std::vector<int64_t> { 1, 2, bins, spectralChunkFrames };
    input.data.assign ((size_t) spectralChunkFrames * frameStride, 0.0f);
    OnnxOutputs outputs;
    const double chunkCount = (double) chunks.size();

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const auto [start, length] = chunks[i];
        std::fill (input.data.begin(), input.data.end(), 0.0f);

        for (int x = 0; x < length; ++x)
        {
            const Stft::Frame* channel[] = { &left[(size_t) (start + x)], &right[(size_t) (start + x)] };
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < bins; ++b)
                {
                    // With framesFirst the bins of one channel lie side by side and frames are 2 *
                    // bins apart: frame 1, channel 1, bin 5 of 2049 is at 3 * 2049 + 5 = 6152. In
                    // the other layout neighbouring frames lie side by side.
                    const size_t index = layout == SpectralLayout::framesFirst
                                             ? ((size_t) x * 2 + (size_t) c) * (size_t) bins + (size_t) b
                                             : ((size_t) c * (size_t) bins + (size_t) b) * spectralChunkFrames + (size_t) x;
                    // The models see magnitudes only; `left` and `right` keep the complex values
                    // for the final step.
                    input.data[index] = std::abs ((*channel[c])[(size_t) b]);
                }

            // Added once per chunk and not per model, because every estimate is blended with the
            // same weights.
            weight[(size_t) (start + x)] += spectralChunkWeight (x, length, frames);
        }

        for (size_t j = 0; j < models; ++j)
        {
            const auto& separator = separators[j];
            // Each model advances the bar by a quarter of a chunk: the third model in the second
            // of 2 chunks reports 1.5 * 0.55 / 2 + 0.15 = 0.5625.
            sink.report ("Separating " + separator.stemName + "...",
                         (float) (((double) j / 4.0 + (double) i) * 0.55 / chunkCount + 0.15));

            if (sink.shouldStop())
                return false;

            juce::String error;
            if (! separator.model->run (input, outputs, error) || outputs.empty())
                return false;

            const auto& out = outputs.begin()->second;   // the first output in name order
            if (out.data.size() < (size_t) length * frameStride)
                return false;

            // The declared shape of that output decides its layout when it has one of the two
            // forms; the returned shape gives the frame count, as the declared one may be dynamic.
            SpectralLayout outLayout = layout;
            const auto& names = separator.model->getOutputNames();
            // The map is sorted by name while declared shapes go by the model's own output index,
            // so the index is looked up through the name.
            const auto named = std::find (names.begin(), names.end(), outputs.begin()->first);
            const auto declared = separator.model->outputShape ((int) (named - names.begin()));

            if (declared.size() == 4 && declared[2] == 2)
            {
                outLayout = SpectralLayout::framesFirst;
                // A bin count of zero or less is dynamic and accepted; a fixed one must equal that
                // of the input.
                if (declared[3] > 0 && declared[3] != bins)
                    return false;
            }
            else if (declared.size() == 4 && declared[1] == 2)
            {
                outLayout = SpectralLayout::binsThenFrames;
                if (declared[2] > 0 && declared[2] != bins)
                    return false;
            }

            const auto& shape = out.shape;
            const size_t frameDim = outLayout == SpectralLayout::framesFirst ? 0 : 3;
            // The frame count sits on axis 0 or axis 3 depending on the layout. In binsThenFrames
            // it is also the distance between bins, so a wrong value would mix up frequencies and
            // not just shorten the result.
            int64_t t = shape.size() > frameDim ? shape[frameDim] : spectralChunkFrames;
            if (t < 1)
                t = spectralChunkFrames;

            // Frames past `length` come from the zero padding and are ignored.
            const int used = (int) std::min<int64_t> (t, length);
            auto& estimate = estimates[j];

            for (int x = 0; x < used; ++x)
            {
                const float a = spectralChunkWeight (x, length, frames);
                float* row = estimate.data() + (size_t) (start + x) * frameStride;

                for (int c = 0; c < 2; ++c)
                    for (int b = 0; b < bins; ++b)
                    {
                        const size_t index = outLayout == SpectralLayout::framesFirst
                                                 ? ((size_t) x * 2 + (size_t) c) * (size_t) bins + (size_t) b
                                                 : ((size_t) c * (size_t) bins + (size_t) b) * (size_t) t + (size_t) x;
                        // The size check above covers `length` frames, but in binsThenFrames a
                        // larger t spreads the indices further, so each one is checked again.
                        if (index < out.data.size())
                            row[(size_t) c * (size_t) bins + (size_t) b] += a * out.data[index];
                    }
            }
        }
    }

    for (int f = 0; f < frames; ++f)
    {
        // Makes the weighted sums an average, as the overlapping windows do not add up to exactly
        // 1. The floor avoids 0 / 0 where the total weight is 0, as in the first frame of a song
        // cut into chunks.
        const float scale = 1.0f / std::max (weight[(size_t) f], 1e-8f);
        for (auto& estimate : estimates)
            juce::FloatVectorOperations::multiply (estimate.data() + (size_t) f * frameStride, scale, (int) frameStride);
    }

    sink.report ("Mixing the instruments...", 0.75f);

    std::vector<CaptureStem> made;
    // Scratch space for the mask of one frame, left bins first and then right, refilled on each
    // callback.
    std::vector<float> power (frameStride);
    std::vector<float> outLeft ((size_t) n), outRight ((size_t) n);

    for (size_t j = 0; j < models; ++j)
    {
        stft.inversePair (frames,
                          [&] (int f, std::complex<float>* l, std::complex<float>* r)
                          {
                              const size_t base = (size_t) f * frameStride;
                              for (size_t k = 0; k < frameStride; ++k)
                              {
                                  // The small start value keeps a bin where every model answers 0
                                  // at a mask of 0 instead of 0 / 0.
                                  float sum = 1e-9f;
                                  for (const auto& estimate : estimates)
                                      sum += estimate[base + k] * estimate[base + k];
                                  const float e = estimates[j][base + k];
                                  // The model's share of the total energy in this bin: estimates
                                  // of 3 and 1 give masks of 0.9 and 0.1. The masks of all models
                                  // add up to just under 1, so the stems together come close to
                                  // the mixture.
                                  power[k] = e * e / sum;
                              }
                              for (int b = 0; b < bins; ++b)
                              {
                                  // Scaling the complex mixture value changes its magnitude and
                                  // keeps its phase.
                                  l[b] = left[(size_t) f][(size_t) b] * power[(size_t) b];
                                  r[b] = right[(size_t) f][(size_t) b] * power[(size_t) (bins + b)];
                              }
                          },
                          outLeft.data(), outRight.data(), n);

        CaptureStem stem;
        stem.name = separators[j].stemName;
        stem.sampleRate = songRate;
        stem.neural = true;
        stem.audio.setSize (2, song.getNumSamples());
        // The converted channel can be shorter than the song, and the remainder must be silent.
        stem.audio.clear();

        const std::vector<float>* channel[] = { &outLeft, &outRight };
        for (int c = 0; c < 2; ++c)
        {
            if (resampled)
            {
                const auto back = resampleLinear (channel[c]->data(), n, workingRate, songRate);
                stem.audio.copyFrom (c, 0, back.data(), std::min ((int) back.size(), song.getNumSamples()));
            }
            else
            {
                stem.audio.copyFrom (c, 0, channel[c]->data(), std::min (n, song.getNumSamples()));
            }
        }

        made.push_back (std::move (stem));
    }

    // Stems are handed over only once all are finished, so the caller's list never holds part of a
    // set after a failed run or a stop.
    for (auto& stem : made)
        stems.push_back (std::move (stem));
    return true;
}

} // namespace ravik::capture
