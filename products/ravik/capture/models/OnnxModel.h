#pragma once

#include "OnnxTensor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

struct OrtEnv;
struct OrtSession;

namespace ravik::capture
{

/** One loaded ONNX model: an inference session with the names and shapes of its inputs and
    outputs, run on a single float tensor. Calls the runtime through the table the probe found, so
    without a usable runtime every load fails with the probe's reason. One thread uses an object
    at a time; each run computes on two runtime threads. */
class OnnxModel
{
public:
    using Shape = std::vector<int64_t>;   // a negative dimension is dynamic

    OnnxModel() = default;
    ~OnnxModel();

    /** Opens the model file, replacing whatever was loaded before. On failure no session is left
        and `error` says why ("ONNX load failed: " and the runtime's message, or the probe's
        reason). */
    bool load (const juce::File& file, juce::String& error);

    /** The first input's shape; empty when there is no input. */
    Shape inputShape() const;

    /** That output's shape; empty for an index out of range. */
    Shape outputShape (int index) const;

    int numInputs() const { return (int) inputNames.size(); }
    int numOutputs() const { return (int) outputNames.size(); }
    const std::vector<std::string>& getInputNames() const { return inputNames; }
    const std::vector<std::string>& getOutputNames() const { return outputNames; }

    /** Runs the model with `input` as its first input and fills `outputs` with every output,
        converted to float. The input data is used in place, not copied; the buffers of tensors
        already in `outputs` are reused, so a caller that runs repeatedly should keep the map. */
    bool run (const OnnxTensor& input, OnnxOutputs& outputs, juce::String& error);

    /** The session itself, for measuring the wrapper against bare runtime calls. */
    OrtSession* session() const { return model; }

private:
    void releaseSession();

    OrtEnv* env = nullptr;
    OrtSession* model = nullptr;
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    std::vector<Shape> inputShapes;
    std::vector<Shape> outputShapes;
    std::vector<int> outputElementTypes;   // the runtime's element type codes
    bool bindFixedOutputs = true;          // cleared once a run broke its declared shapes

    JUCE_DECLARE_NON_COPYABLE (OnnxModel)
};

} // namespace ravik::capture
