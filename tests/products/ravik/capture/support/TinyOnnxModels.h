#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** Small ONNX model files written from scratch (a minimal protobuf encoder), with the input and
    output names and shapes of the models capture uses. A doc string pads a file to the size a
    model row demands, so tests can exercise the real size limits without real weights. */
namespace ravik_test::onnx
{

using Shape = std::vector<int64_t>;   // negative: a dynamic dimension

/** The names the published Basic Pitch export gives its tensors. */
constexpr const char* basicPitchInput = "serving_default_input_2:0";
constexpr const char* basicPitchContour = "StatefulPartitionedCall:0";
constexpr const char* basicPitchNote = "StatefulPartitionedCall:1";
constexpr const char* basicPitchOnset = "StatefulPartitionedCall:2";
constexpr int64_t basicPitchWindow = 43844;

/** Weight (row, column) of the matrix behind Basic Pitch output `output` (0 contour, 1 note,
    2 onset); small exact values so a test can recompute the outputs. */
float basicPitchWeight (int output, int row, int column);

/** Samples per frame that output `frames` reads: the window split into that many whole rows. */
int64_t basicPitchHop (int64_t frames);

/** Input [1, 43844, 1]; each output reshapes the first frames x hop samples to [1, frames, hop]
    and multiplies them by a [hop, width] matrix: contour [1, 172, 264], note [1, noteFrames, 88],
    onset [1, onsetFrames, 88]. About 20 million multiply-adds a run. With a hidden width, each
    output goes through a [hop, hidden] layer first, for a model with more work in it (its values
    then no longer follow basicPitchWeight alone). */
std::string basicPitchModel (int64_t noteFrames = 172, int64_t onsetFrames = 172, int64_t hidden = 0);

/** One input and one output of the given shapes, joined by a Relu. */
std::string separatorModel (const Shape& inputShape, const Shape& outputShape);

/** Input [1, 2, 343980] expanded to output [1, 6, 2, 343980]. */
std::string demucsModel();

/** A spectral separator that multiplies its input by `gain`: input "mix" and output "estimate"
    of the declared shapes (negative: dynamic). */
std::string gainSeparatorModel (const Shape& inputShape, const Shape& outputShape, float gain);

/** A waveform separator: input [1, 2, 343980] times six stem gains, [1, 6, 2, 343980], under
    each of the output names (each output has its own gains: outputGains[o][stem]). */
std::string gainDemucsModel (const std::vector<std::string>& outputNames, const std::vector<std::vector<float>>& outputGains);

/** A note transcriber whose outputs are slices of its input [1, W, 1] (`inputShape` declares W):
    the first frames x 88 samples become output `noteName` [1, frames, 88], the next frames x 88
    output `onsetName`; with `contourName` set, the first 264 samples also come out as [1, 1, 264]
    under that name. */
std::string passThroughNoteModel (const Shape& inputShape, int64_t frames, const std::string& noteName,
                                  const std::string& onsetName, const std::string& contourName = {});

/** Input "x" of shape [n]; outputs "as_double", "as_float16", "as_int64" and "as_bool", each a
    Cast of x. */
std::string castModel (int64_t n);

/** Input "x" of shape [n]; output "as_text" is x cast to strings. */
std::string stringOutputModel (int64_t n);

/** Writes the model, padded with a doc string to at least `minimumBytes`. */
bool writeModel (const juce::File& file, const std::string& model, int64_t minimumBytes = 0);

/** Writes `bytes` bytes that are not a model. */
bool writeJunk (const juce::File& file, int64_t bytes);

} // namespace ravik_test::onnx
