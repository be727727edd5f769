#pragma once

#include "CaptureTypes.h"
#include "NeuralSink.h"
#include "OnnxModel.h"

#include <vector>

namespace ravik::capture
{

/** How a spectral separator lays out its magnitude tensors. */
enum class SpectralLayout
{
    framesFirst,     // [frames, 1, 2, bins]
    binsThenFrames   // [1, 2, bins, frames]
};

/** The layout and bin count (513 or 2049) of a separator's first input; false when it has
    neither form. Only fixed dimensions match. */
bool recogniseSpectralLayout (const OnnxModel::Shape& shape, SpectralLayout& layout, int& bins);

/** The frames one model run sees. */
constexpr int spectralChunkFrames = 64;

/** A run of frames handed to the separators together. */
struct SpectralChunk
{
    int start = 0;
    int length = 0;
};

/** Chunks of up to 64 frames, 32 apart, covering `frames` frames (one chunk for 64 or fewer). */
std::vector<SpectralChunk> planSpectralChunks (int frames);

/** The cross-fade weight of frame x of a chunk of `length` frames in a song of `frames` frames:
    a Hann window over the chunk, or 1 when the song fits one chunk or the chunk has one frame. */
float spectralChunkWeight (int x, int length, int frames);

/** One separator and the stem it estimates. */
struct SpectralSeparator
{
    juce::String stemName;
    OnnxModel* model = nullptr;
};

/** Separates the stereo song with one magnitude estimator per stem, the estimates turned into
    soft masks on the mix spectrum. Works at 44100 Hz and returns stems at the song's own rate and
    length. False, with `stems` untouched, on a layout the models do not share, a failed or short
    run, a declared bin count that differs, or a stop request (checked before every run). */
bool separateSpectral (const std::vector<SpectralSeparator>& separators, const juce::AudioBuffer<float>& song,
                       double songRate, const NeuralSink& sink, std::vector<CaptureStem>& stems);

} // namespace ravik::capture
