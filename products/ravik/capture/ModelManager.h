#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ravik::capture
{

/** Where an optional neural model stands. Downloading and Importing are busy: a refresh leaves
    such a row alone. */
struct ModelStatus
{
    enum
    {
        NotInstalled = 0,
        Downloading = 1,
        Importing = 2,
        Ready = 3,
        Failed = 4
    };
};

/** One row of the model table; the editor copies rows under the manager's lock. */
struct ModelInfo
{
    juce::String id;
    juce::String displayName;
    juce::String fileName;      // inside the models folder
    juce::URL url;              // empty: the model can only be imported
    int64_t minBytes = 1024;    // smallest acceptable file
    int status = ModelStatus::NotInstalled;
    juce::String error;
};

/** The table of the optional neural models and their files. The processor owns one for its whole
    life, built before the capture engine and destroyed after it. Statuses live only in memory:
    every construction starts NotInstalled and refreshes from the files. */
class ModelManager
{
public:
    ModelManager();
    ~ModelManager();

    /** Appends a row. */
    void addModel (const juce::String& id, const juce::String& displayName, const juce::String& fileName,
                   juce::URL url, int64_t minBytes);

    /** Re-reads every idle row's status from its file in the models folder. */
    void refresh();

    /** The user's models folder, computed once per process and created on first use. */
    static juce::File modelsFolder();

    /** The model's file in the models folder; an empty path for an unknown id. */
    juce::File modelPath (const juce::String& id) const;

    /** True when the row exists and is Ready. */
    bool isReady (const juce::String& id) const;

    /** Whether the inference runtime can be used in this build; without it no model is ready. */
    static bool isRuntimeAvailable();

    juce::CriticalSection lock;            // guards models and download
    std::vector<ModelInfo> models;
    std::unique_ptr<juce::Thread> download; // the one model download, when one was started
    juce::ThreadPool pool;                  // runs imports

    JUCE_DECLARE_NON_COPYABLE (ModelManager)

private:
    const ModelInfo* findModel (const juce::String& id) const;
};

} // namespace ravik::capture
