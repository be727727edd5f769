#include "ModelManager.h"

namespace ravik::capture
{

namespace
{
    constexpr int64_t mebibyte = 1024 * 1024;
    constexpr int downloadStopTimeoutMs = 10000;
}

ModelManager::ModelManager()
{
    addModel ("basicpitch", "Basic Pitch (note transcription)", "nmp.onnx", {}, 204800);
    addModel ("sep-vocals", "Open-Unmix UMX-HQ: vocals", "umx-vocals.onnx", {}, 20 * mebibyte);
    addModel ("sep-drums", "Open-Unmix UMX-HQ: drums", "umx-drums.onnx", {}, 20 * mebibyte);
    addModel ("sep-bass", "Open-Unmix UMX-HQ: bass", "umx-bass.onnx", {}, 20 * mebibyte);
    addModel ("sep-other", "Open-Unmix UMX-HQ: other", "umx-other.onnx", {}, 20 * mebibyte);
    addModel ("demucs6", "HT-Demucs 6-stem (experimental / research)", "htdemucs_6s_fp16weights.onnx", {},
              120 * mebibyte);
    refresh();
}

ModelManager::~ModelManager()
{
    // A download writes into the models folder and reports into the table: it must end first.
    if (download != nullptr && download->isThreadRunning())
    {
        download->signalThreadShouldExit();
        download->notify();
        download->waitForThreadToExit (downloadStopTimeoutMs);
    }
    // Members go in reverse order from here: the pool (stopping a running import) first.
}

void ModelManager::addModel (const juce::String& id, const juce::String& displayName, const juce::String& fileName,
                             juce::URL url, int64_t minBytes)
{
    const juce::ScopedLock sl (lock);
    ModelInfo info;
    info.id = id;
    info.displayName = displayName;
    info.fileName = fileName;
    info.url = std::move (url);
    info.minBytes = minBytes;
    models.push_back (std::move (info));
}

juce::File ModelManager::modelsFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Quorlane")
                     .getChildFile ("Models");
        f.createDirectory();
        return f;
    }();
    return folder;
}

bool ModelManager::isRuntimeAvailable()
{
    // The inference runtime is loaded by the capture pipeline; this build carries none.
    return false;
}

void ModelManager::refresh()
{
    const auto folder = modelsFolder();
    const bool runtime = isRuntimeAvailable();

    const juce::ScopedLock sl (lock);

    for (auto& row : models)
    {
        if (row.status == ModelStatus::Downloading || row.status == ModelStatus::Importing)
            continue;

        const auto file = folder.getChildFile (row.fileName);

        if (file.existsAsFile() && file.getSize() >= row.minBytes)
        {
            if (! runtime)
            {
                row.status = ModelStatus::NotInstalled;
                row.error = "ONNX Runtime is not built into this plug-in";
            }
            else if (row.status != ModelStatus::Failed)
            {
                row.status = ModelStatus::Ready;
            }
        }
        else
        {
            row.status = ModelStatus::NotInstalled;

            if (file.existsAsFile())
                row.error = "file is incomplete";
        }
    }
}

const ModelInfo* ModelManager::findModel (const juce::String& id) const
{
    for (auto& row : models)
        if (row.id == id)
            return &row;

    return nullptr;
}

juce::File ModelManager::modelPath (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);

    if (auto* row = findModel (id))
        return modelsFolder().getChildFile (row->fileName);

    return {};
}

bool ModelManager::isReady (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    auto* row = findModel (id);
    return row != nullptr && row->status == ModelStatus::Ready;
}

} // namespace ravik::capture
