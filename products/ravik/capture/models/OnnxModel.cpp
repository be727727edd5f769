/*
 * Loads an ONNX model through the C runtime's function table and runs it with one float tensor as
 * input, giving its outputs back as float tensors. Loading fills parallel lists of names, shapes
 * and element types, which a run walks by the same index. A run binds the caller's own buffers to
 * outputs whose declared shape is fixed and whose type is float, and converts the others from
 * tensors the runtime allocates. Inside the file a failed runtime call becomes an exception, which
 * load and run catch and turn into false plus an error text.
 */
#include "OnnxModel.h"

#include "OnnxRuntimeProbe.h"

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ravik::capture
{

namespace
{
    /** A runtime call that reported an error, carrying the runtime's message. */
    struct RuntimeFailure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Turns a runtime status into an exception; a null status means success. It takes over the
    // status, so callers must not release it afterwards.
    void check (const OrtApi& api, OrtStatus* status)
    {
        if (status == nullptr)
            return;
        // The message text belongs to the status, so it is copied before the status is released.
        std::string message = api.GetErrorMessage (status);
        api.ReleaseStatus (status);
        throw RuntimeFailure (message);
    }

    // Lets a unique_ptr free type info through the function table, so the info is also released
    // when a later check throws. The table must outlive the pointer.
    struct TypeInfoDeleter
    {
        const OrtApi* api;
        void operator() (OrtTypeInfo* info) const { api->ReleaseTypeInfo (info); }
    };

    // Same arrangement for the shape info that readOutput obtains, which the caller has to
    // release, unlike the tensor view in declaredShape that its type info owns.
    struct TensorInfoDeleter
    {
        const OrtApi* api;
        void operator() (OrtTensorTypeAndShapeInfo* info) const { api->ReleaseTensorTypeAndShapeInfo (info); }
    };

    // Asks for the number of dimensions first, to size the vector, and then for their values. A
    // scalar has no dimensions, so it gives an empty vector without the second call.
    std::vector<int64_t> dimensionsOf (const OrtApi& api, const OrtTensorTypeAndShapeInfo* info)
    {
        size_t count = 0;
        check (api, api.GetDimensionsCount (info, &count));
        std::vector<int64_t> dims (count);
        if (count > 0)
            check (api, api.GetDimensions (info, dims.data(), count));
        return dims;
    }

    /** The declared shape of a model input or output (empty for values that are not tensors)
        and its element type. */
    OnnxModel::Shape declaredShape (const OrtApi& api, OrtTypeInfo* rawInfo, int* elementType = nullptr)
    {
        // Ownership is taken before the first check, so every way out of this method releases the
        // info.
        std::unique_ptr<OrtTypeInfo, TypeInfoDeleter> info (rawInfo, TypeInfoDeleter { &api });
        // Set before any early return, so a value that is not a tensor keeps the undefined type
        // and run does not take it for a float output.
        if (elementType != nullptr)
            *elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        ONNXType type = ONNX_TYPE_UNKNOWN;
        check (api, api.GetOnnxTypeFromTypeInfo (info.get(), &type));
        if (type != ONNX_TYPE_TENSOR)
            return {};
        const OrtTensorTypeAndShapeInfo* tensor = nullptr;   // owned by info
        check (api, api.CastTypeInfoToTensorInfo (info.get(), &tensor));
        if (tensor == nullptr)
            return {};
        if (elementType != nullptr)
        {
            ONNXTensorElementDataType t = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
            check (api, api.GetTensorElementType (tensor, &t));
            *elementType = (int) t;
        }
        return dimensionsOf (api, tensor);
    }

    /** Elements of a shape whose every dimension is fixed; 0 when any is dynamic or zero. */
    size_t fixedElementCount (const OnnxModel::Shape& shape)
    {
        // A scalar's shape is empty as well, and it cannot be told apart here from a value that is
        // not a tensor. Both give 0, which sends the output through readOutput instead of binding
        // a buffer.
        if (shape.empty())
            return 0;
        size_t count = 1;
        for (auto d : shape)
        {
            // Stops at the first dimension without a positive size: {1, -1, 80} gives 0, while {1,
            // 4, 80} gives 320.
            if (d <= 0)
                return 0;
            count *= (size_t) d;
        }
        return count;
    }

    // Copies a name the runtime allocated and hands the original back to the same allocator. A
    // failure to free it is dropped, because the copy is already complete and loading can go on.
    std::string takeName (const OrtApi& api, OrtAllocator* allocator, char* name)
    {
        std::string copy (name != nullptr ? name : "");
        if (name != nullptr)
            if (auto* status = api.AllocatorFree (allocator, name))
                api.ReleaseStatus (status);
        return copy;
    }

    // Widens an IEEE half (1 sign, 5 exponent and 10 mantissa bits) to a 32-bit float by
    // rebuilding its bits. Every half value has an exact float counterpart, so nothing is rounded.
    float halfToFloat (uint16_t half)
    {
        // Moves the sign from bit 15 to bit 31, where it is simply combined with the other fields
        // in each case below.
        const uint32_t sign = (uint32_t) (half & 0x8000u) << 16;
        uint32_t exponent = (half >> 10) & 0x1fu;
        uint32_t mantissa = half & 0x3ffu;
        uint32_t bits;

        if (exponent == 0x1fu)
        {
            // The mantissa is carried along, so a NaN stays a NaN and a zero mantissa stays an
            // infinity: 0x7C00 becomes 0x7F800000.
            bits = sign | 0x7f800000u | (mantissa << 13);          // infinity or NaN
        }
        else if (exponent == 0)
        {
            if (mantissa == 0)
            {
                bits = sign;                                        // signed zero
            }
            else
            {
                // Subnormal half: shift the mantissa up until its leading one is implicit.
                int shift = -1;
                do
                {
                    ++shift;
                    mantissa <<= 1;
                } while ((mantissa & 0x400u) == 0);
                // Each shift past the first lowers the exponent by one. For 0x0200 one pass leaves
                // shift at 0 and the exponent field at 112, which is 2^-15; for 0x0001 ten passes
                // leave shift at 9 and the field at 103, which is 2^-24. The mask removes the
                // leading one, which a normal float does not store.
                bits = sign | ((uint32_t) (127 - 15 - shift) << 23) | ((mantissa & 0x3ffu) << 13);
            }
        }
        else
        {
            // Changes the exponent bias from 15 to 127 and widens the mantissa from 10 to 23 bits.
            // For 0xC000 the exponent 16 becomes 128, which gives -2.0.
            bits = sign | ((exponent + (127 - 15)) << 23) | (mantissa << 13);
        }

        float value;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // A bfloat16 is the upper half of a 32-bit float, so shifting it into place is the whole
    // conversion: 0x3F80 becomes 0x3F800000, which is 1.0.
    float bfloat16ToFloat (uint16_t bf16)
    {
        const uint32_t bits = (uint32_t) bf16 << 16;
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // Converts as many elements as out already holds, so out must be resized first and raw must
    // hold at least that many values of type T. Large integers and doubles are rounded to the
    // nearest values a float can hold; for example 16777217 becomes 16777216.
    template <typename T>
    void convertInto (std::vector<float>& out, const void* raw)
    {
        const auto* in = static_cast<const T*> (raw);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float> (in[i]);
    }

    /** Copies one output value into a float tensor, converting numeric element types. The
        tensor's storage is reused when it is large enough. */
    void readOutput (const OrtApi& api, OrtValue* value, const std::string& name, OnnxTensor& tensor)
    {
        ONNXType valueType = ONNX_TYPE_UNKNOWN;
        check (api, api.GetValueType (value, &valueType));
        if (valueType != ONNX_TYPE_TENSOR)
            throw RuntimeFailure ("output '" + name + "' is not a tensor");

        OrtTensorTypeAndShapeInfo* rawInfo = nullptr;
        check (api, api.GetTensorTypeAndShape (value, &rawInfo));
        std::unique_ptr<OrtTensorTypeAndShapeInfo, TensorInfoDeleter> info (rawInfo, TensorInfoDeleter { &api });

        ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        check (api, api.GetTensorElementType (info.get(), &elementType));
        // The count comes from the actual result, not the declared shape, so dynamic dimensions
        // are resolved by now. A scalar counts as one element although its shape is empty.
        size_t count = 0;
        check (api, api.GetTensorShapeElementCount (info.get(), &count));

        tensor.shape = dimensionsOf (api, info.get());

        // Stays null for an empty output, whose data is not asked for.
        void* raw = nullptr;
        if (count > 0)
            check (api, api.GetTensorMutableData (value, &raw));

        const auto unreadable = [&]
        {
            return RuntimeFailure ("output '" + name + "' has element type " + std::to_string ((int) elementType)
                                   + ", which cannot be read as numbers");
        };

        // The type is judged before the data buffer is resized and before the return for empty
        // outputs, so an output of an unsupported type is refused even when it has no elements.
        switch (elementType)
        {
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
                break;
            default:
                throw unreadable();
        }

        // Shrinking or refilling keeps the vector's capacity, which is what makes reuse across
        // runs work. Old values may remain at this point; the conversion below overwrites all
        // count elements.
        tensor.data.resize (count);
        if (count == 0)
            return;
        if (raw == nullptr)
            throw RuntimeFailure ("output '" + name + "' has no data");

        // Types listed here must match the ones accepted above; one added only there would end in
        // the default branch after the resize.
        switch (elementType)
        {
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
                std::memcpy (tensor.data.data(), raw, count * sizeof (float));
                break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:   convertInto<double> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:     convertInto<int8_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:    convertInto<uint8_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:    convertInto<int16_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:   convertInto<uint16_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:    convertInto<int32_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:   convertInto<uint32_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:    convertInto<int64_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:   convertInto<uint64_t> (tensor.data, raw); break;
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
            {
                const auto* in = static_cast<const uint8_t*> (raw);   // the runtime stores bool as one byte
                for (size_t i = 0; i < count; ++i)
                    tensor.data[i] = in[i] != 0 ? 1.0f : 0.0f;
                break;
            }
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            {
                // C++ has no standard 16-bit float type to rely on here, so the elements are read
                // as raw 16-bit patterns and decoded one by one.
                const auto* in = static_cast<const uint16_t*> (raw);
                for (size_t i = 0; i < count; ++i)
                    tensor.data[i] = halfToFloat (in[i]);
                break;
            }
            case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
            {
                const auto* in = static_cast<const uint16_t*> (raw);
                for (size_t i = 0; i < count; ++i)
                    tensor.data[i] = bfloat16ToFloat (in[i]);
                break;
            }
            default:
                throw unreadable();
        }
    }
} // namespace

// The session was created in the environment, so it goes first. A non-null env also means the
// probe succeeded in load, so the function table is there to call.
OnnxModel::~OnnxModel()
{
    releaseSession();
    if (env != nullptr)
        onnxRuntimeApi()->ReleaseEnv (env);
}

// Returns the object to its unloaded state but keeps the environment, which load replaces and the
// destructor frees. The lists are cleared with the session because run indexes them together.
void OnnxModel::releaseSession()
{
    if (model != nullptr)
        onnxRuntimeApi()->ReleaseSession (model);
    model = nullptr;
    inputNames.clear();
    outputNames.clear();
    inputShapes.clear();
    outputShapes.clear();
    outputElementTypes.clear();
    // The next model gets a fresh chance at bound outputs, whatever the previous one did.
    bindFixedOutputs = true;
}

// Drops the old session first, so a failure at any later step leaves nothing loaded. The probe has
// to succeed before the function table is dereferenced.
bool OnnxModel::load (const juce::File& file, juce::String& error)
{
    releaseSession();

    std::string probeError;
    if (! OnnxRuntimeProbe (&probeError))
    {
        error = juce::String::fromUTF8 (probeError.c_str());
        return false;
    }

    const OrtApi& api = *onnxRuntimeApi();
    // Declared outside the try block so that the catch can release it when a later step throws.
    OrtSessionOptions* options = nullptr;

    try
    {
        OrtEnv* newEnv = nullptr;
        check (api, api.CreateEnv (ORT_LOGGING_LEVEL_ERROR, "ravik", &newEnv));
        // The old environment goes only once its replacement exists; its session was already
        // released at the top. If creation fails, env still holds the old one for the destructor
        // or the next load.
        if (env != nullptr)
            api.ReleaseEnv (env);
        env = newEnv;
        check (api, api.SetLanguageProjection (env, ORT_PROJECTION_CPLUSPLUS));

        check (api, api.CreateSessionOptions (&options));
        check (api, api.SetIntraOpNumThreads (options, 2));
        check (api, api.SetSessionGraphOptimizationLevel (options, ORT_ENABLE_ALL));
        // The temporary string holding the path lives until the end of this statement, so the raw
        // pointer is valid throughout the call.
        check (api, api.CreateSession (env, file.getFullPathName().toRawUTF8(), options, &model));

        OrtAllocator* allocator = nullptr;
        check (api, api.GetAllocatorWithDefaultOptions (&allocator));

        size_t count = 0;
        check (api, api.SessionGetInputCount (model, &count));
        // Appends the name and the shape in step, so index i means the same input in both lists.
        for (size_t i = 0; i < count; ++i)
        {
            char* name = nullptr;
            check (api, api.SessionGetInputName (model, i, allocator, &name));
            inputNames.push_back (takeName (api, allocator, name));
            OrtTypeInfo* info = nullptr;
            check (api, api.SessionGetInputTypeInfo (model, i, &info));
            inputShapes.push_back (declaredShape (api, info));
        }

        check (api, api.SessionGetOutputCount (model, &count));
        for (size_t i = 0; i < count; ++i)
        {
            char* name = nullptr;
            check (api, api.SessionGetOutputName (model, i, allocator, &name));
            outputNames.push_back (takeName (api, allocator, name));
            OrtTypeInfo* info = nullptr;
            check (api, api.SessionGetOutputTypeInfo (model, i, &info));
            int elementType = 0;
            // The element type is recorded for outputs only, because run needs it to decide which
            // of them can be bound.
            outputShapes.push_back (declaredShape (api, info, &elementType));
            outputElementTypes.push_back (elementType);
        }

        api.ReleaseSessionOptions (options);
        return true;
    }
    catch (const std::exception& e)
    {
        if (options != nullptr)
            api.ReleaseSessionOptions (options);
        // The failure may have come halfway through the lists, so names and shapes gathered so far
        // are dropped together with the session.
        releaseSession();
        error = "ONNX load failed: " + juce::String::fromUTF8 (e.what());
        return false;
    }
}

OnnxModel::Shape OnnxModel::inputShape() const
{
    return inputShapes.empty() ? Shape() : inputShapes.front();
}

OnnxModel::Shape OnnxModel::outputShape (int index) const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    return index >= 0 && (size_t) index < outputShapes.size() ? outputShapes[(size_t) index] : Shape();
}

// Failures before the swap below leave outputs as it was. After the swap, a failed run leaves it
// empty or holding just the outputs finished before the error.
bool OnnxModel::run (const OnnxTensor& input, OnnxOutputs& outputs, juce::String& error)
{
    // A model without inputs is turned away here too, because the code below takes the first input
    // name.
    if (model == nullptr || inputNames.empty())
    {
        error = "no session";
        return false;
    }

    const OrtApi& api = *onnxRuntimeApi();
    OrtMemoryInfo* memory = nullptr;
    OrtValue* inputValue = nullptr;
    // A null entry asks the runtime to allocate that output itself; a non-null entry is a tensor
    // it writes into.
    std::vector<OrtValue*> results (outputNames.size(), nullptr);

    // Frees whatever exists at the time of the call, so it serves both the normal end and a
    // failure at any step. Releasing a value that wraps a vector's memory does not free that
    // memory.
    const auto releaseAll = [&]
    {
        for (auto*& value : results)
        {
            if (value != nullptr)
                api.ReleaseValue (value);
            value = nullptr;
        }
        if (inputValue != nullptr)
            api.ReleaseValue (inputValue);
        if (memory != nullptr)
            api.ReleaseMemoryInfo (memory);
    };

    try
    {
        check (api, api.CreateCpuMemoryInfo (OrtArenaAllocator, OrtMemTypeDefault, &memory));
        // The runtime only reads an input tensor, so handing it the caller's buffer is safe.
        check (api, api.CreateTensorWithDataAsOrtValue (memory, const_cast<float*> (input.data.data()),
                                                        input.data.size() * sizeof (float), input.shape.data(),
                                                        input.shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                        &inputValue));

        const char* inputName = inputNames.front().c_str();
        // Holds pointers into the strings of outputNames, which must not change until the run is
        // over.
        std::vector<const char*> names;
        names.reserve (outputNames.size());
        for (const auto& name : outputNames)
            names.push_back (name.c_str());

        // Repeated runs hand back tensors of the same sizes: keep the buffers of the last run's
        // entries instead of allocating them anew, and drop entries this run does not produce.
        OnnxOutputs previous;
        previous.swap (outputs);
        std::vector<OnnxTensor> tensors (outputNames.size());
        for (size_t i = 0; i < outputNames.size(); ++i)
        {
            auto node = previous.extract (outputNames[i]);
            if (! node.empty())
                tensors[i] = std::move (node.mapped());
        }

        // A float output of fixed declared shape is written by the runtime straight into its
        // buffer; every other output is converted from the runtime's own tensor afterwards. Should
        // a model not keep to its declared shapes, the run is repeated with nothing bound.
        std::vector<bool> writtenInPlace (outputNames.size(), false);
        // Prepares the bound outputs and starts the run. The status of the run itself is returned
        // for the caller to judge, while a failure to create a tensor throws. It only ever sets
        // marks and entries, so a second call needs both cleared first.
        const auto runOnce = [&] (bool bindFixedOutputs) -> OrtStatus*
        {
            for (size_t i = 0; i < outputNames.size(); ++i)
            {
                // Here the parameter hides the member of the same name, which lets the retry
                // switch binding off for one call.
                const auto count = fixedElementCount (outputShapes[i]);
                if (! bindFixedOutputs || count == 0 || outputElementTypes[i] != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                    continue;
                auto& tensor = tensors[i];
                tensor.shape = outputShapes[i];
                tensor.data.resize (count);
                check (api, api.CreateTensorWithDataAsOrtValue (memory, tensor.data.data(), count * sizeof (float),
                                                                tensor.shape.data(), tensor.shape.size(),
                                                                ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &results[i]));
                writtenInPlace[i] = true;
            }
            return api.Run (model, nullptr, &inputName, &inputValue, 1, names.data(), names.size(), results.data());
        };

        if (auto* status = runOnce (bindFixedOutputs))
        {
            // With nothing bound, a repeat would be the same call again, so the error is reported
            // at once; check throws and releases the status.
            const bool anyBound = std::find (writtenInPlace.begin(), writtenInPlace.end(), true) != writtenInPlace.end();
            if (! anyBound)
                check (api, status);
            api.ReleaseStatus (status);
            // Values bound to the buffers must be gone and their entries null, or the second run
            // would write into the same fixed shapes again.
            for (auto*& value : results)
            {
                if (value != nullptr)
                    api.ReleaseValue (value);
                value = nullptr;
            }
            // Without this the loop below would skip readOutput for outputs that the second run
            // left in runtime tensors.
            std::fill (writtenInPlace.begin(), writtenInPlace.end(), false);
            check (api, runOnce (false));
            // Reached only if the unbound run succeeded, so an unrelated failure does not turn
            // binding off. From then on this model skips the failing first attempt, until another
            // load.
            bindFixedOutputs = false;   // this model's declared shapes cannot be trusted
        }

        for (size_t i = 0; i < outputNames.size(); ++i)
        {
            if (! writtenInPlace[i])
                readOutput (api, results[i], outputNames[i], tensors[i]);
            // Moving the tensor hands over its vector's storage, so a bound output reaches the
            // caller without a copy.
            outputs[outputNames[i]] = std::move (tensors[i]);
        }

        releaseAll();
        return true;
    }
    catch (const std::exception& e)
    {
        releaseAll();
        error = "ONNX run failed: " + juce::String::fromUTF8 (e.what());
        return false;
    }
}

} // namespace ravik::capture
