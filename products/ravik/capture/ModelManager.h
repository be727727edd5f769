#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce { class WebInputStream; }

namespace ravik::capture
{

/** Where an optional neural model stands. Downloading and Importing mark a row as busy, and
    nothing else touches a busy row. Importing also covers the background check of a file that
    turned up in the models folder. */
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
    juce::String failedFileVersion;   // the file version a Failed row was seen with (empty: not yet)
};

/** The table of the optional neural models and their files. The processor owns one for its whole
    life, built before the capture engine and destroyed after it.

    A model is Ready only once its file, in exactly its present version (size, modification time,
    identity), passed validation in this process; a refresh only looks at the files and hands
    unchecked ones to the pool. Downloads, imports and the one-off migration from the machine-wide
    folder write a temporary file, validate it and only then put it in place with one rename, so a
    good model is never lost to a bad replacement. */
class ModelManager
{
public:
    /** Where the files live and where the Basic Pitch model comes from. The defaults are the
        product's; tests point them elsewhere. */
    struct Options
    {
        juce::File modelsFolder;                  // empty: modelsFolder()
        juce::File legacyFolder;                  // empty: legacyModelsFolder()
        juce::URL basicPitchUrl { defaultBasicPitchAddress };
        int downloadTimeoutMs = 20000;            // connection and stall limit
        int64_t maxDownloadBytes = 256 * 1024 * 1024;
        std::function<void (const juce::String& id, bool ok, const juce::String& error)> onDownloadFinished;
    };

    static constexpr const char* defaultBasicPitchAddress =
        "https://raw.githubusercontent.com/spotify/basic-pitch/main/basic_pitch/saved_models/icassp_2022/nmp.onnx";

    /** Fetches one model file on its own thread: into a ".part" file, checked for size and graph,
        then renamed over the model. Reports through finishDownload before the thread ends. */
    class DownloadJob : public juce::Thread
    {
    public:
        DownloadJob (ModelManager& owner, const juce::String& modelId, juce::URL address, const juce::File& targetFile,
                     int64_t minimumBytes);
        ~DownloadJob() override;

        void run() override;

        /** Asks the thread to stop and breaks off a transfer in progress. */
        void cancel();

    private:
        bool fetchInto (const juce::File& part);

        ModelManager& manager;
        juce::String id;
        juce::URL url;
        juce::File target;
        int64_t minBytes;

        juce::CriticalSection streamLock;          // guards activeStream
        juce::WebInputStream* activeStream = nullptr;
    };

    ModelManager();
    explicit ModelManager (Options options);
    ~ModelManager();

    /** Appends a row. */
    void addModel (const juce::String& id, const juce::String& displayName, const juce::String& fileName,
                   juce::URL url, int64_t minBytes);

    /** Re-reads every idle row from its file. Cheap enough for a timer on the message thread: it
        only looks at file sizes and dates; a file not checked yet goes to the pool for validation
        and its row shows Importing meanwhile. */
    void refresh();

    /** The user's models folder, computed once per process and created on first use. */
    static juce::File modelsFolder();

    /** The machine-wide folder older installs used; only ever read. */
    static juce::File legacyModelsFolder();

    /** The models folder this manager works in. */
    juce::File folder() const { return modelsDir; }

    /** The model's file in the models folder; an empty path for an unknown id. */
    juce::File modelPath (const juce::String& id) const;

    /** True when the row exists and is Ready. */
    bool isReady (const juce::String& id) const;

    /** True when the four separator models are all Ready. */
    bool separatorModelsReady() const;

    /** Whether the inference runtime beside the deliverable can be used (the once-only probe). */
    static bool isRuntimeAvailable();

    /** Loads the file and checks that its graph fits the feature of that id. */
    static bool validateModelFile (const juce::File& file, const juce::String& id, juce::String& error);

    /** A four-dimensional spectrogram layout a separator may use: [frames, 1, 2, bins] or
        [1, 2, bins, frames] with 513 or 2049 bins, where any fixed size may also be dynamic. */
    static bool isSeparatorShape (const std::vector<int64_t>& shape);

    /** Starts fetching a model that has a download address, unless a download is running or the
        row is busy. */
    void startDownload (const juce::String& id);

    /** Queues importModel on the pool when the row exists and is idle. */
    void importInBackground (const juce::String& id, const juce::File& source);

    /** Copies the source to a temporary file in the models folder, validates it and puts it in
        place of the model's file. The row ends Ready or Failed. */
    bool importModel (const juce::String& id, const juce::File& source);

    /** The download's last step: publishes its outcome in the row. */
    void finishDownload (const juce::String& id, bool ok, const juce::String& error);

    /** Waits until the pool has no validation, import or migration left; false on timeout. */
    bool waitForBackgroundWork (int timeoutMs);

    juce::CriticalSection lock;             // guards models and download
    std::vector<ModelInfo> models;
    std::unique_ptr<juce::Thread> download; // the one model download, when one was started
    juce::ThreadPool pool;                  // runs imports, validations and the migration

    JUCE_DECLARE_NON_COPYABLE (ModelManager)

private:
    const ModelInfo* findModel (const juce::String& id) const;
    ModelInfo* findModel (const juce::String& id);
    void setFailed (const juce::String& id, const juce::String& error);
    bool copyFile (const juce::File& source, const juce::File& destination) const;
    void refreshRows (bool migrateFirst);
    void startBackgroundChecks (std::vector<std::pair<juce::String, juce::File>> files, bool migrateFirst);
    void migrateLegacyModels (const juce::StringArray& ownRows);
    bool stopRequested() const { return stopping.load(); }

    Options settings;
    juce::File modelsDir;
    juce::File legacyDir;
    std::atomic<bool> stopping { false };
};

} // namespace ravik::capture
