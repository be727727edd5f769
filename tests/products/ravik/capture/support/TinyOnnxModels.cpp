/*
 * Encodes complete ONNX models as protobuf bytes and writes them to disk, padded to a wanted size.
 * Message handles the wire format, the helpers after it build tensors, value descriptions and
 * nodes, and each model function fills one graph and hands it to model(), which adds the versions
 * and returns the bytes. A nested message is copied into its parent, so it must be complete before
 * it is added. Nodes are added in running order, because ONNX wants each node after those that
 * feed it. Tensor data is copied in host byte order, which must be little-endian.
 */
#include "TinyOnnxModels.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ravik_test::onnx
{

namespace
{
    // ONNX element types and attribute kinds used below.
    constexpr int64_t floatType = 1, int64Type = 7, stringType = 8, boolType = 9, float16Type = 10,
                      doubleType = 11;
    constexpr int64_t intAttribute = 2;
    // The graphs below pass Unsqueeze axes as an input tensor rather than an attribute, which
    // needs opset 13 or later.
    constexpr int64_t opsetVersion = 17;
    constexpr int64_t irVersion = 8;

    /** Append-only protobuf message: varints, length-delimited fields and nested messages. */
    class Message
    {
    public:
        // Wire type 0. A negative value goes out as its 64-bit two's complement and takes ten
        // bytes.
        Message& varint (int field, int64_t value)
        {
            key (field, 0);
            putVarint ((uint64_t) value);
            return *this;
        }

        // Wire type 2, shared by strings, raw tensor data and nested messages: the length in
        // bytes, then the content.
        Message& bytes (int field, const std::string& value)
        {
            key (field, 2);
            putVarint (value.size());
            out += value;
            return *this;
        }

        Message& message (int field, const Message& nested) { return bytes (field, nested.out); }

        const std::string& data() const { return out; }

        static std::string varintBytes (uint64_t value)
        {
            Message m;
            m.putVarint (value);
            return m.out;
        }

    private:
        // The field number sits above three bits of wire type. Field 20 as a varint gives 160, so
        // that key already takes two bytes.
        void key (int field, int wireType) { putVarint ((uint64_t) ((field << 3) | wireType)); }

        // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
        // 0xAC 0x02. Zero still writes one byte.
        void putVarint (uint64_t value)
        {
            while (value >= 0x80)
            {
                out += (char) ((value & 0x7f) | 0x80);
                value >>= 7;
            }
            out += (char) value;
        }

        std::string out;
    };

    Message tensorType (int64_t elementType, const Shape& shape)
    {
        Message dims;
        for (auto d : shape)
        {
            Message dim;
            // A fixed size, zero included, goes in field 1 and a symbolic name in field 2. -1
            // becomes "n1", so equal negative numbers within a model share a name and declare
            // equal sizes; independent dimensions need different numbers.
            if (d >= 0)
                dim.varint (1, d);
            else
                dim.bytes (2, "n" + std::to_string (-d));
            dims.message (1, dim);
        }
        Message tensor;
        tensor.varint (1, elementType).message (2, dims);
        Message type;
        type.message (1, tensor);
        return type;
    }

    Message valueInfo (const std::string& name, int64_t elementType, const Shape& shape)
    {
        Message info;
        info.bytes (1, name).message (2, tensorType (elementType, shape));
        return info;
    }

    // The raw bytes must number exactly the product of dims times the element size. Empty dims
    // declare a scalar, which holds one element.
    Message initializer (const std::string& name, const Shape& dims, int64_t elementType, const std::string& raw)
    {
        Message tensor;
        for (auto d : dims)
            tensor.varint (1, d);
        tensor.varint (2, elementType).bytes (8, name).bytes (9, raw);
        return tensor;
    }

    // The result is 1-D even for a single value, the form Slice takes for its bounds and Reshape
    // for its target shape.
    Message int64Initializer (const std::string& name, std::initializer_list<int64_t> values)
    {
        std::string raw;
        for (auto v : values)
            raw.append (reinterpret_cast<const char*> (&v), sizeof (v));
        return initializer (name, { (int64_t) values.size() }, int64Type, raw);
    }

    // Inputs are positional, so their order is the operator's argument order. The node is named
    // after its output, which must be unique in the graph.
    Message node (const std::string& op, std::initializer_list<std::string> inputs, const std::string& output)
    {
        Message n;
        for (const auto& in : inputs)
            n.bytes (1, in);
        n.bytes (2, output).bytes (3, output + "_node").bytes (4, op);
        return n;
    }

    Message castNode (const std::string& input, const std::string& output, int64_t to)
    {
        Message attribute;
        // Field 3 holds the integer value, and field 20 tells the reader which kind of value to
        // look for.
        attribute.bytes (1, "to").varint (3, to).varint (20, intAttribute);
        auto n = node ("Cast", { input }, output);
        n.message (5, attribute);
        return n;
    }

    std::string model (const Message& graph)
    {
        Message opset;
        opset.bytes (1, "").varint (2, opsetVersion);
        Message m;
        // Protobuf accepts fields in any order, so the graph (7) may follow the opset (8).
        m.varint (1, irVersion).bytes (2, "ravik tests").message (8, opset).message (7, graph);
        return m.data();
    }
} // namespace

float basicPitchWeight (int output, int row, int column)
{
    // For arguments of zero or more the remainder is 0 to 10, so weights run from -5/64 to 5/64,
    // all exact in a float. Output 1, row 2, column 3 gives 28 % 11 = 6, hence 1/64.
    return (float) (((row * 7 + column * 3 + output * 5) % 11) - 5) / 64.0f;
}

int64_t basicPitchHop (int64_t frames)
{
    // Rounds down: 172 frames get 254 samples each, so 43688 samples are read and the last 156 are
    // left out. frames must not be zero.
    return basicPitchWindow / frames;
}

std::string basicPitchModel (int64_t noteFrames, int64_t onsetFrames, int64_t hidden)
{
    struct Output { const char* name; int64_t frames; int64_t width; };
    // The position in this array is also the output number given to basicPitchWeight, so
    // reordering the entries changes the weights.
    const Output outputs[] = { { basicPitchContour, 172, 264 }, { basicPitchNote, noteFrames, 88 },
                               { basicPitchOnset, onsetFrames, 88 } };

    Message graph;
    graph.bytes (2, "basic pitch shape");
    graph.message (11, valueInfo (basicPitchInput, floatType, { 1, basicPitchWindow, 1 }));

    for (int o = 0; o < 3; ++o)
    {
        const auto& out = outputs[o];
        const auto hop = basicPitchHop (out.frames);
        // Tensor names share one namespace across the graph; the tag keeps the three branches
        // apart.
        const auto tag = std::to_string (o);

        const auto matrix = [o] (int64_t rows, int64_t columns)
        {
            std::string weights;
            weights.reserve ((size_t) (rows * columns) * sizeof (float));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                {
                    const float w = basicPitchWeight (o, r, c);
                    weights.append (reinterpret_cast<const char*> (&w), sizeof (w));
                }
            return weights;
        };
        // The last matrix needs as many rows as its input has columns: the hidden width if there
        // is such a layer, otherwise the samples in a frame.
        const auto inner = hidden > 0 ? hidden : hop;

        graph.message (5, int64Initializer ("start" + tag, { 0 }));
        graph.message (5, int64Initializer ("end" + tag, { out.frames * hop }));
        graph.message (5, int64Initializer ("axis" + tag, { 1 }));
        graph.message (5, int64Initializer ("rows" + tag, { 1, out.frames, hop }));
        graph.message (5, initializer ("weights" + tag, { inner, out.width }, floatType, matrix (inner, out.width)));

        // The input is first cut on axis 1 to frames x hop samples, because Reshape must keep the
        // element count. MatMul then applies the same matrix to every frame.
        graph.message (1, node ("Slice", { basicPitchInput, "start" + tag, "end" + tag, "axis" + tag }, "sliced" + tag));
        graph.message (1, node ("Reshape", { "sliced" + tag, "rows" + tag }, "framed" + tag));
        if (hidden > 0)
        {
            graph.message (5, initializer ("layer" + tag, { hop, hidden }, floatType, matrix (hop, hidden)));
            graph.message (1, node ("MatMul", { "framed" + tag, "layer" + tag }, "hidden" + tag));
            graph.message (1, node ("MatMul", { "hidden" + tag, "weights" + tag }, out.name));
        }
        else
        {
            graph.message (1, node ("MatMul", { "framed" + tag, "weights" + tag }, out.name));
        }
        graph.message (12, valueInfo (out.name, floatType, { 1, out.frames, out.width }));
    }

    return model (graph);
}

std::string separatorModel (const Shape& inputShape, const Shape& outputShape)
{
    Message graph;
    graph.bytes (2, "separator shape");
    // Relu returns its input's shape, so outputShape is only what the model declares and does not
    // reshape anything.
    graph.message (1, node ("Relu", { "mix" }, "stem"));
    graph.message (11, valueInfo ("mix", floatType, inputShape));
    graph.message (12, valueInfo ("stem", floatType, outputShape));
    return model (graph);
}

std::string demucsModel()
{
    Message graph;
    graph.bytes (2, "six stem shape");
    graph.message (5, int64Initializer ("axes", { 1 }));
    graph.message (5, int64Initializer ("stems", { 1, 6, 2, 343980 }));
    // Unsqueeze turns [1, 2, 343980] into [1, 1, 2, 343980], and Expand repeats the new axis, so
    // all six stems equal the mix.
    graph.message (1, node ("Unsqueeze", { "mix", "axes" }, "one"));
    graph.message (1, node ("Expand", { "one", "stems" }, "sources"));
    graph.message (11, valueInfo ("mix", floatType, { 1, 2, 343980 }));
    graph.message (12, valueInfo ("sources", floatType, { 1, 6, 2, 343980 }));
    return model (graph);
}

std::string gainSeparatorModel (const Shape& inputShape, const Shape& outputShape, float gain)
{
    Message graph;
    graph.bytes (2, "gain separator");
    const std::string raw (reinterpret_cast<const char*> (&gain), sizeof (gain));
    // Empty dims make the gain a scalar, which Mul broadcasts over whatever shape arrives.
    graph.message (5, initializer ("gain", {}, floatType, raw));
    graph.message (1, node ("Mul", { "mix", "gain" }, "estimate"));
    graph.message (11, valueInfo ("mix", floatType, inputShape));
    graph.message (12, valueInfo ("estimate", floatType, outputShape));
    return model (graph);
}

std::string gainDemucsModel (const std::vector<std::string>& outputNames, const std::vector<std::vector<float>>& outputGains)
{
    Message graph;
    graph.bytes (2, "gain six stems");
    graph.message (5, int64Initializer ("axes", { 1 }));
    graph.message (1, node ("Unsqueeze", { "mix", "axes" }, "one"));
    graph.message (11, valueInfo ("mix", floatType, { 1, 2, 343980 }));

    for (size_t o = 0; o < outputNames.size(); ++o)
    {
        std::string raw;
        for (size_t k = 0; k < 6; ++k)
        {
            // Six gains are written in every case, to match the declared dims. A missing entry
            // becomes 0, which silences that stem, and entries past the sixth are ignored.
            const float g = o < outputGains.size() && k < outputGains[o].size() ? outputGains[o][k] : 0.0f;
            raw.append (reinterpret_cast<const char*> (&g), sizeof (g));
        }
        const auto gains = "gains" + std::to_string (o);
        graph.message (5, initializer (gains, { 1, 6, 1, 1 }, floatType, raw));
        // [1, 1, 2, 343980] times [1, 6, 1, 1] broadcasts to [1, 6, 2, 343980], one scaled copy of
        // the mix per stem.
        graph.message (1, node ("Mul", { "one", gains }, outputNames[o]));
        graph.message (12, valueInfo (outputNames[o], floatType, { 1, 6, 2, 343980 }));
    }
    return model (graph);
}

std::string passThroughNoteModel (const Shape& inputShape, int64_t frames, const std::string& noteName,
                                  const std::string& onsetName, const std::string& contourName)
{
    Message graph;
    graph.bytes (2, "pass-through notes");
    graph.message (11, valueInfo ("audio", floatType, inputShape));

    struct Out { std::string name; int64_t from, to, rows, width; };
    // With 172 frames, notes take samples 0 to 15135 and onsets 15136 to 30271. The input must
    // hold at least 2 x frames x 88 samples, since Slice clamps a bound past the end and Reshape
    // would then get too few elements.
    std::vector<Out> outs { { noteName, 0, frames * 88, frames, 88 }, { onsetName, frames * 88, 2 * frames * 88, frames, 88 } };
    // The contour overlaps the notes: its 264 samples are also the first three note rows when
    // there are that many.
    if (! contourName.empty())
        outs.push_back ({ contourName, 0, 264, 1, 264 });

    for (size_t o = 0; o < outs.size(); ++o)
    {
        const auto& out = outs[o];
        const auto tag = std::to_string (o);
        graph.message (5, int64Initializer ("from" + tag, { out.from }));
        graph.message (5, int64Initializer ("to" + tag, { out.to }));
        graph.message (5, int64Initializer ("axis" + tag, { 1 }));
        graph.message (5, int64Initializer ("shape" + tag, { 1, out.rows, out.width }));
        graph.message (1, node ("Slice", { "audio", "from" + tag, "to" + tag, "axis" + tag }, "slice" + tag));
        graph.message (1, node ("Reshape", { "slice" + tag, "shape" + tag }, out.name));
        graph.message (12, valueInfo (out.name, floatType, { 1, out.rows, out.width }));
    }
    return model (graph);
}

std::string castModel (int64_t n)
{
    struct Output { const char* name; int64_t type; };
    const Output outputs[] = { { "as_double", doubleType }, { "as_float16", float16Type }, { "as_int64", int64Type },
                               { "as_bool", boolType } };
    Message graph;
    graph.bytes (2, "casts");
    graph.message (11, valueInfo ("x", floatType, { n }));
    for (const auto& out : outputs)
    {
        graph.message (1, castNode ("x", out.name, out.type));
        // The declared element type must be the one the Cast produces, so both come from the same
        // table entry.
        graph.message (12, valueInfo (out.name, out.type, { n }));
    }
    return model (graph);
}

std::string stringOutputModel (int64_t n)
{
    Message graph;
    graph.bytes (2, "text");
    graph.message (11, valueInfo ("x", floatType, { n }));
    graph.message (1, castNode ("x", "as_text", stringType));
    graph.message (12, valueInfo ("as_text", stringType, { n }));
    return model (graph);
}

bool writeModel (const juce::File& file, const std::string& modelBytes, int64_t minimumBytes)
{
    // FileOutputStream appends to an existing file, so old content has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.write (modelBytes.data(), modelBytes.size()))
        return false;

    // Bytes appended after a protobuf message still parse as its fields, so the padding needs no
    // re-encoding of the model. The 2 subtracted below stands for the key and the shortest length
    // prefix. For 100 bytes and a minimum of 1000, padding is 898 with a two-byte prefix, making
    // 1001 bytes: the minimum is reached, not always hit exactly.
    const auto size = (int64_t) modelBytes.size();
    if (size < minimumBytes)
    {
        // The doc string (field 6) goes last; its length prefix grows with it, so settle the length first.
        const std::string key (1, (char) ((6 << 3) | 2));
        int64_t padding = std::max<int64_t> (0, minimumBytes - size - 2);
        while (size + 1 + (int64_t) Message::varintBytes ((uint64_t) padding).size() + padding < minimumBytes)
            ++padding;
        const auto prefix = key + Message::varintBytes ((uint64_t) padding);
        if (! out.write (prefix.data(), prefix.size()) || ! out.writeRepeatedByte ('#', (size_t) padding))
            return false;
    }

    // The stream buffers its writes, so a late disk error shows in the status only after the
    // flush.
    out.flush();
    return out.getStatus().wasOk();
}

bool writeJunk (const juce::File& file, int64_t bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    // The comma operator makes the flush happen before the status is read, and only if the writes
    // were accepted.
    return out.openedOk() && out.writeRepeatedByte (0x5a, (size_t) bytes) && (out.flush(), out.getStatus().wasOk());
}

} // namespace ravik_test::onnx
