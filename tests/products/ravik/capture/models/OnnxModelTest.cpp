/*
 * Checks the OnnxModel wrapper against small generated graphs: loading, reported names and shapes,
 * running, conversion of outputs to float, and error texts. Each test writes a model into a
 * temporary folder, loads it, feeds an OnnxTensor of flat data plus shape, and looks outputs up by
 * name. Expected values are worked out in the test or follow from the input. A run needs a
 * successful load first, and loading again on the same object replaces the earlier model.
 */
#include "OnnxModel.h"
#include "TinyOnnxModels.h"

#include "../../RavikTestHome.h"

#include <gtest/gtest.h>

namespace
{

using ravik::capture::OnnxModel;
using ravik::capture::OnnxOutputs;
using ravik::capture::OnnxTensor;
namespace tiny = ravik_test::onnx;

class OnnxModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-onnx-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const char* name, const std::string& model)
    {
        const auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a file.
        EXPECT_TRUE (tiny::writeModel (file, model));
        return file;
    }

    juce::File folder;
};

TEST_F (OnnxModelTest, RunsBasicPitchShapedModelAndReturnsEveryOutputByName)
{
    OnnxModel model;
    juce::String error;
    ASSERT_TRUE (model.load (write ("nmp.onnx", tiny::basicPitchModel()), error)) << error;

    EXPECT_EQ (model.getInputNames(), std::vector<std::string> { tiny::basicPitchInput });
    EXPECT_EQ (model.inputShape(), (OnnxModel::Shape { 1, 43844, 1 }));
    ASSERT_EQ (model.numOutputs(), 3);
    EXPECT_EQ (model.outputShape (0), (OnnxModel::Shape { 1, 172, 264 }));
    EXPECT_EQ (model.outputShape (1), (OnnxModel::Shape { 1, 172, 88 }));
    // An index outside 0 to 2 gives an empty shape rather than an error.
    EXPECT_TRUE (model.outputShape (-1).empty());
    EXPECT_TRUE (model.outputShape (3).empty());

    OnnxTensor input;
    input.shape = { 1, tiny::basicPitchWindow, 1 };
    input.data.resize ((size_t) tiny::basicPitchWindow);
    // Cycles through nine values from -0.5 to 0.5. The cast to int comes before the subtraction
    // because an unsigned i % 9 minus 4 would wrap around for the first four.
    for (size_t i = 0; i < input.data.size(); ++i)
        input.data[i] = (float) ((int) (i % 9) - 4) / 8.0f;

    OnnxOutputs outputs;
    ASSERT_TRUE (model.run (input, outputs, error)) << error;
    ASSERT_EQ (outputs.size(), 3u);

    // Recompute the note output independently: frame f reads samples f*hop .. f*hop+hop-1.
    const auto& note = outputs.at (tiny::basicPitchNote);
    EXPECT_EQ (note.shape, (std::vector<int64_t> { 1, 172, 88 }));
    ASSERT_EQ (note.data.size(), (size_t) 172 * 88);
    const auto hop = tiny::basicPitchHop (172);
    for (int f : { 0, 1, 100, 171 })
        for (int k : { 0, 5, 87 })
        {
            double expected = 0.0;
            for (int r = 0; r < hop; ++r)
                expected += (double) input.data[(size_t) (f * hop + r)] * tiny::basicPitchWeight (1, r, k);
            // The output is flat with 88 values per frame, so frame 100, key 5 is at 100 * 88 + 5
            // = 8805. The tolerance covers the model's float sums against the double sum here.
            EXPECT_NEAR (note.data[(size_t) (f * 88 + k)], expected, 1e-4) << f << " " << k;
        }
    EXPECT_EQ (outputs.at (tiny::basicPitchContour).shape, (std::vector<int64_t> { 1, 172, 264 }));
}

TEST_F (OnnxModelTest, ConvertsEveryNumericOutputTypeToFloat)
{
    OnnxModel model;
    juce::String error;
    ASSERT_TRUE (model.load (write ("casts.onnx", tiny::castModel (6)), error)) << error;

    // Each value is exact in half precision, 65504 being its largest finite number, so the float16
    // round trip can be compared without a tolerance.
    OnnxTensor input { { 1.5f, -2.0f, 0.0f, 1000.0f, 0.25f, 65504.0f }, { 6 } };
    OnnxOutputs outputs;
    ASSERT_TRUE (model.run (input, outputs, error)) << error;

    struct Expected { const char* name; std::vector<float> values; };
    const Expected expected[] = {
        { "as_double", { 1.5f, -2.0f, 0.0f, 1000.0f, 0.25f, 65504.0f } },
        { "as_float16", { 1.5f, -2.0f, 0.0f, 1000.0f, 0.25f, 65504.0f } },
        { "as_int64", { 1.0f, -2.0f, 0.0f, 1000.0f, 0.0f, 65504.0f } },
        { "as_bool", { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f } },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        ASSERT_EQ (outputs.count (e.name), 1u);
        EXPECT_EQ (outputs.at (e.name).shape, (std::vector<int64_t> { 6 }));
        EXPECT_EQ (outputs.at (e.name).data, e.values);
    }
}

TEST_F (OnnxModelTest, ReportsEveryFailureWithTheRuntimesReason)
{
    juce::String error;
    OnnxTensor input { std::vector<float> (4, 1.0f), { 4 } };
    OnnxOutputs outputs;

    {
        OnnxModel model;
        EXPECT_FALSE (model.run (input, outputs, error));
        EXPECT_EQ (error, "no session");
    }
    {
        OnnxModel model;
        const auto junk = folder.getChildFile ("junk.onnx");
        ASSERT_TRUE (tiny::writeJunk (junk, 4096));
        EXPECT_FALSE (model.load (junk, error));
        EXPECT_TRUE (error.startsWith ("ONNX load failed: ")) << error;
        // Longer than the bare prefix, so a reason must follow it.
        EXPECT_GT (error.length(), juce::String ("ONNX load failed: ").length());
        // A failed load leaves the object without a session, and running it reports the same error
        // as a model that was never loaded.
        EXPECT_FALSE (model.run (input, outputs, error));
        EXPECT_EQ (error, "no session");
        EXPECT_TRUE (model.inputShape().empty());
    }
    {
        OnnxModel model;
        ASSERT_TRUE (model.load (write ("nmp.onnx", tiny::basicPitchModel()), error)) << error;
        // The shape promises 43844 samples but the data holds 1000. The run must report this and
        // not read past the end of the data.
        OnnxTensor shortInput { std::vector<float> (1000, 0.0f), { 1, tiny::basicPitchWindow, 1 } };
        EXPECT_FALSE (model.run (shortInput, outputs, error));
        EXPECT_TRUE (error.startsWith ("ONNX run failed: ")) << error;
        EXPECT_GT (error.length(), juce::String ("ONNX run failed: ").length());
    }
    {
        // Text is no number: the run fails instead of handing back the string objects' bytes.
        OnnxModel model;
        ASSERT_TRUE (model.load (write ("text.onnx", tiny::stringOutputModel (4)), error)) << error;
        EXPECT_FALSE (model.run (input, outputs, error));
        EXPECT_TRUE (error.startsWith ("ONNX run failed: ")) << error;
    }
}

TEST_F (OnnxModelTest, ALoadReplacesTheModelBefore)
{
    OnnxModel model;
    juce::String error;
    ASSERT_TRUE (model.load (write ("nmp.onnx", tiny::basicPitchModel()), error)) << error;
    ASSERT_TRUE (model.load (write ("sep.onnx", tiny::separatorModel ({ -1, 1, 2, 513 }, { -1, 1, 2, 513 })), error)) << error;

    EXPECT_EQ (model.numOutputs(), 1);
    EXPECT_EQ (model.inputShape(), (OnnxModel::Shape { -1, 1, 2, 513 }));

    // Two frames of 1 x 2 x 513 make 2052 values. The second dimension set is the dynamic frame
    // count, declared as -1.
    OnnxTensor input { std::vector<float> (2 * 2 * 513, -1.0f), { 2, 1, 2, 513 } };
    input.data[7] = 3.0f;
    OnnxOutputs outputs;
    ASSERT_TRUE (model.run (input, outputs, error)) << error;
    const auto& stem = outputs.at ("stem");
    EXPECT_EQ (stem.shape, input.shape);
    EXPECT_EQ (stem.data[7], 3.0f);
    // The graph turns the -1 inputs into 0 and passes 3 through, which shows that the second model
    // really ran and did not just echo its input.
    EXPECT_EQ (stem.data[8], 0.0f);
}

TEST_F (OnnxModelTest, AModelThatBreaksItsDeclaredOutputShapeStillRuns)
{
    // The output claims a fixed [4, 1, 2, 513] but follows the input's frame count.
    OnnxModel model;
    juce::String error;
    ASSERT_TRUE (model.load (write ("sep.onnx", tiny::separatorModel ({ -1, 1, 2, 513 }, { 4, 1, 2, 513 })), error)) << error;

    OnnxTensor input { std::vector<float> (2 * 2 * 513, 0.5f), { 2, 1, 2, 513 } };
    OnnxOutputs outputs;
    // Runs twice on the same model and outputs, so a shape mismatch in the first run must not
    // spoil the next one. Two frames go in and two come out, despite the declared four.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE (model.run (input, outputs, error)) << error;
        EXPECT_EQ (outputs.at ("stem").shape, input.shape);
        EXPECT_EQ (outputs.at ("stem").data, input.data);
    }
}

} // namespace
