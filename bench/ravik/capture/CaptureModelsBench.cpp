#include "ModelManager.h"
#include "OnnxModel.h"
#include "OnnxRuntimeProbe.h"
#include "TinyOnnxModels.h"

#include <benchmark/benchmark.h>
#include <onnxruntime_c_api.h>

#include <chrono>
#include <memory>

namespace
{

using ravik::capture::ModelManager;
using ravik::capture::ModelStatus;
using ravik::capture::OnnxModel;
using ravik::capture::OnnxOutputs;
using ravik::capture::OnnxTensor;
namespace tiny = ravik_test::onnx;

/** A scratch folder for the benchmark's model files, removed at exit. */
const juce::File& scratch()
{
    static const juce::TemporaryFile folder;
    static const bool made = folder.getFile().createDirectory().wasOk();
    juce::ignoreUnused (made);
    return folder.getFile();
}

struct BasicPitchFixture
{
    BasicPitchFixture()
    {
        const auto file = scratch().getChildFile ("nmp.onnx");
        // A hidden layer gives the run about a millisecond of work, so overheads show in proportion.
        tiny::writeModel (file, tiny::basicPitchModel (172, 172, 512), 204800);
        juce::String error;
        loaded = model.load (file, error);
        input.shape = { 1, tiny::basicPitchWindow, 1 };
        input.data.assign ((size_t) tiny::basicPitchWindow, 0.25f);
    }

    OnnxModel model;
    OnnxTensor input;
    bool loaded = false;
};

BasicPitchFixture& basicPitch()
{
    static BasicPitchFixture fixture;
    return fixture;
}

/** The wrapper's whole run: tensor over the caller's buffer, run, every output copied to float. */
void BM_OnnxModelRun (benchmark::State& state)
{
    auto& f = basicPitch();
    if (! f.loaded)
        return state.SkipWithError ("no runtime or model");

    OnnxOutputs outputs;
    juce::String error;
    for (auto _ : state)
    {
        if (! f.model.run (f.input, outputs, error))
            return state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (outputs.begin()->second.data.data());
    }
}
BENCHMARK (BM_OnnxModelRun)->Unit (benchmark::kMillisecond)->UseRealTime();

/** The same session and tensor run with bare runtime calls and no copies: the floor the
    wrapper is compared with. The input tensor is made once; outputs are the runtime's own. */
class BareRun
{
public:
    explicit BareRun (BasicPitchFixture& f) : fixture (f), api (*ravik::capture::onnxRuntimeApi())
    {
        OrtStatus* failed = api.CreateCpuMemoryInfo (OrtArenaAllocator, OrtMemTypeDefault, &memory);
        if (failed == nullptr)
            failed = api.CreateTensorWithDataAsOrtValue (memory, f.input.data.data(), f.input.data.size() * sizeof (float),
                                                         f.input.shape.data(), f.input.shape.size(),
                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input);
        if (failed != nullptr)
            api.ReleaseStatus (failed);
        for (const auto& n : f.model.getOutputNames())
            outputNames.push_back (n.c_str());
        outputs.assign (outputNames.size(), nullptr);
    }

    ~BareRun()
    {
        if (input != nullptr)
            api.ReleaseValue (input);
        if (memory != nullptr)
            api.ReleaseMemoryInfo (memory);
    }

    bool ready() const { return input != nullptr; }

    bool run()
    {
        const char* inputName = fixture.model.getInputNames().front().c_str();
        if (auto* status = api.Run (fixture.model.session(), nullptr, &inputName, &input, 1, outputNames.data(),
                                    outputNames.size(), outputs.data()))
        {
            api.ReleaseStatus (status);
            return false;
        }
        for (auto*& value : outputs)
        {
            void* data = nullptr;
            if (auto* status = api.GetTensorMutableData (value, &data))
                api.ReleaseStatus (status);
            benchmark::DoNotOptimize (data);
            api.ReleaseValue (value);
            value = nullptr;
        }
        return true;
    }

private:
    BasicPitchFixture& fixture;
    const OrtApi& api;
    OrtMemoryInfo* memory = nullptr;
    OrtValue* input = nullptr;
    std::vector<const char*> outputNames;
    std::vector<OrtValue*> outputs;
};

void BM_BareRuntimeRun (benchmark::State& state)
{
    auto& f = basicPitch();
    if (! f.loaded)
        return state.SkipWithError ("no runtime or model");
    BareRun bare (f);
    if (! bare.ready())
        return state.SkipWithError ("could not make the input tensor");

    for (auto _ : state)
        if (! bare.run())
            return state.SkipWithError ("run failed");
}
BENCHMARK (BM_BareRuntimeRun)->Unit (benchmark::kMillisecond)->UseRealTime();

/** Wrapper and bare runs taken in turn within one loop, so that a busy machine slows both alike:
    "overhead_percent" is the wrapper's extra time over the bare run. */
void BM_WrapperOverhead (benchmark::State& state)
{
    auto& f = basicPitch();
    if (! f.loaded)
        return state.SkipWithError ("no runtime or model");
    BareRun bare (f);
    if (! bare.ready())
        return state.SkipWithError ("could not make the input tensor");

    OnnxOutputs outputs;
    juce::String error;
    double wrapperSeconds = 0.0, bareSeconds = 0.0;
    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const bool wrapped = f.model.run (f.input, outputs, error);
        const auto t1 = Clock::now();
        const bool plain = bare.run();
        const auto t2 = Clock::now();
        if (! wrapped || ! plain)
            return state.SkipWithError ("run failed");
        wrapperSeconds += std::chrono::duration<double> (t1 - t0).count();
        bareSeconds += std::chrono::duration<double> (t2 - t1).count();
    }

    const auto n = (double) state.iterations();
    state.counters["wrapper_ms"] = 1000.0 * wrapperSeconds / n;
    state.counters["bare_ms"] = 1000.0 * bareSeconds / n;
    state.counters["overhead_percent"] = 100.0 * (wrapperSeconds - bareSeconds) / bareSeconds;
}
BENCHMARK (BM_WrapperOverhead)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

/** Six model files at the sizes the table asks for. */
juce::File sixModelsFolder()
{
    static const juce::File folder = []
    {
        auto f = scratch().getChildFile ("six");
        f.createDirectory();
        const auto separator = tiny::separatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 });
        constexpr int64_t mib = 1024 * 1024;
        tiny::writeModel (f.getChildFile ("nmp.onnx"), tiny::basicPitchModel(), 204800);
        for (const auto* name : { "umx-vocals.onnx", "umx-drums.onnx", "umx-bass.onnx", "umx-other.onnx" })
            tiny::writeModel (f.getChildFile (name), separator, 20 * mib);
        tiny::writeModel (f.getChildFile ("htdemucs_6s_fp16weights.onnx"), tiny::demucsModel(), 120 * mib);
        return f;
    }();
    return folder;
}

ModelManager::Options sixModelOptions()
{
    ModelManager::Options o;
    o.modelsFolder = sixModelsFolder();
    o.legacyFolder = scratch().getChildFile ("no legacy folder");
    return o;
}

/** A refresh that meets six files it has not seen: it only looks at them and queues their
    checks. Each round gives the files new dates so that they count as new versions. */
void BM_RefreshSixNewFiles (benchmark::State& state)
{
    ModelManager manager (sixModelOptions());
    manager.waitForBackgroundWork (60000);
    auto stamp = juce::Time::getCurrentTime();

    for (auto _ : state)
    {
        state.PauseTiming();
        stamp = stamp + juce::RelativeTime::seconds (1.0);
        for (const auto& file : sixModelsFolder().findChildFiles (juce::File::findFiles, false, "*.onnx"))
            file.setLastModificationTime (stamp);
        {
            const juce::ScopedLock sl (manager.lock);
            for (auto& row : manager.models)
                row.status = ModelStatus::NotInstalled;
        }
        state.ResumeTiming();

        manager.refresh();

        state.PauseTiming();
        manager.waitForBackgroundWork (60000);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_RefreshSixNewFiles)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

/** The editor's timer refresh once all six are known and Ready. */
void BM_RefreshSixReadyFiles (benchmark::State& state)
{
    ModelManager manager (sixModelOptions());
    manager.waitForBackgroundWork (60000);
    manager.refresh();
    if (! manager.isReady ("demucs6") || ! manager.separatorModelsReady())
        return state.SkipWithError ("models did not validate");

    for (auto _ : state)
        manager.refresh();
}
BENCHMARK (BM_RefreshSixReadyFiles)->Unit (benchmark::kMicrosecond)->UseRealTime();

/** A model table built over six files already checked in this process, as a second processor
    instance meets them: rows, pool threads and the first refresh. */
void BM_ModelManagerConstructionSixReadyFiles (benchmark::State& state)
{
    {
        ModelManager warmUp (sixModelOptions());
        warmUp.waitForBackgroundWork (60000);
    }

    for (auto _ : state)
    {
        auto manager = std::make_unique<ModelManager> (sixModelOptions());
        benchmark::DoNotOptimize (manager.get());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_ModelManagerConstructionSixReadyFiles)->Unit (benchmark::kMillisecond)->UseRealTime();

/** Validation of one padded file at its row's minimum size: load and graph check. */
void BM_ValidateModelFile (benchmark::State& state)
{
    struct Entry { const char* id; const char* file; };
    static const Entry entries[] = { { "basicpitch", "nmp.onnx" },
                                     { "sep-vocals", "umx-vocals.onnx" },
                                     { "demucs6", "htdemucs_6s_fp16weights.onnx" } };
    const auto& entry = entries[state.range (0)];
    const auto file = sixModelsFolder().getChildFile (entry.file);
    state.SetLabel (entry.id);

    for (auto _ : state)
    {
        juce::String error;
        if (! ModelManager::validateModelFile (file, entry.id, error))
            return state.SkipWithError (error.toRawUTF8());
    }
}
BENCHMARK (BM_ValidateModelFile)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
