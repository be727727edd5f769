/*
 * Keeps a table of neural network model files, works out which are usable, and brings in new ones
 * by import, download or copy from an older folder. A file is usable once it is large enough and
 * has loaded with the expected tensor shapes; verdicts are remembered per file version for the
 * whole process. New files are written under a temporary name, validated, then renamed over the
 * target. Slow work runs on a pool or a download thread, and a row's busy status reserves it for
 * that work. One lock guards the table and is not held during copies, checks or transfers.
 */
#include "ModelManager.h"

#include "OnnxModel.h"
#include "OnnxRuntimeProbe.h"

#include <sys/stat.h>

#include <map>
#include <set>

namespace ravik::capture
{

namespace
{
    constexpr int64_t mebibyte = 1024 * 1024;
    constexpr const char* noRuntimeText = "ONNX Runtime is not built into this plug-in";
    constexpr const char* downloadFailedText = "download failed";
    constexpr int copyChunkBytes = 1 << 20;

    /** One version of a file: the same path, identity, size and modification time. A rename keeps
        all but the path, so a validated temporary file stays validated under its final name. */
    struct FileVersion
    {
        bool exists = false;
        int64_t size = 0;
        juce::String key;
    };

    // A path that is missing or is no regular file gives `exists` false and an empty key. The
    // nanoseconds can tell apart two writes of equal size within one second. The path is in the
    // key too, so a verdict is found only under the path it was stored for.
    FileVersion versionOf (const juce::File& file)
    {
        FileVersion version;
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return version;

        version.exists = true;
        version.size = (int64_t) info.st_size;
        version.key << file.getFullPathName() << '|' << (juce::int64) info.st_dev << ':' << (juce::int64) info.st_ino
                    << '|' << (juce::int64) info.st_size << '|' << (juce::int64) info.st_mtim.tv_sec << '.'
                    << (juce::int64) info.st_mtim.tv_nsec;
        return version;
    }

    struct Verdict
    {
        bool ok = false;
        juce::String error;
    };

    /** Process-wide: every file version validated so far and how it came out, so each version is
        checked once however many managers look at it. */
    class ValidationRecord
    {
    public:
        static ValidationRecord& get()
        {
            static ValidationRecord record;
            return record;
        }

        // Leaves `verdict` alone when nothing is known. refreshRows calls this while holding its
        // manager's lock, so code under this lock must not call back into a manager.
        bool find (const FileVersion& version, Verdict& verdict) const
        {
            const juce::ScopedLock sl (lock);
            const auto it = verdicts.find (version.key);
            if (it == verdicts.end())
                return false;
            verdict = it->second;
            return true;
        }

        void store (const FileVersion& version, const Verdict& verdict)
        {
            // A missing file has an empty key; storing it would let one missing file answer for
            // all others.
            if (! version.exists)
                return;
            const juce::ScopedLock sl (lock);
            verdicts[version.key] = verdict;
        }

    private:
        juce::CriticalSection lock;
        std::map<juce::String, Verdict> verdicts;
    };

    /** Folder pairs whose migration has run in this process. */
    bool claimMigration (const juce::File& legacy, const juce::File& models)
    {
        static juce::CriticalSection lock;
        static std::set<juce::String> done;
        const juce::ScopedLock sl (lock);
        // insert reports whether the pair is new, which makes test and claim one step: the first
        // manager gets true, later ones false. The newline keeps the two paths apart in the joined
        // text.
        return done.insert (legacy.getFullPathName() + "\n" + models.getFullPathName()).second;
    }

    /** Model files a download of this process is writing: two managers (two plug-in instances)
        must not share one ".part" file. */
    class DownloadTargets
    {
    public:
        // True for the first caller; until the release, others asking for the same path get false.
        // startDownload claims, and the download thread releases, or startDownload itself when the
        // thread does not start.
        static bool claim (const juce::File& target)
        {
            const juce::ScopedLock sl (lock());
            return targets().insert (target.getFullPathName()).second;
        }

        static void release (const juce::File& target)
        {
            const juce::ScopedLock sl (lock());
            targets().erase (target.getFullPathName());
        }

    private:
        static juce::CriticalSection& lock()
        {
            static juce::CriticalSection l;
            return l;
        }

        static std::set<juce::String>& targets()
        {
            static std::set<juce::String> t;
            return t;
        }
    };

    bool isBusy (int status)
    {
        return status == ModelStatus::Downloading || status == ModelStatus::Importing;
    }

    // A sibling lies in the same folder, so publishing can be a plain rename. The random part
    // keeps two imports of one model from sharing a file.
    juce::File temporaryImportFile (const juce::File& target)
    {
        return target.getSiblingFile (target.getFileName() + ".incoming-" + juce::Uuid().toString());
    }

    // A negative size is how ONNX Runtime reports an axis left open in the graph, so it fits
    // whatever is expected.
    bool dimensionIs (int64_t dimension, int64_t expected)
    {
        return dimension < 0 || dimension == expected;
    }

    bool shapeIs (const std::vector<int64_t>& shape, std::initializer_list<int64_t> expected)
    {
        if (shape.size() != expected.size())
            return false;
        size_t i = 0;
        for (auto e : expected)
            if (! dimensionIs (shape[i++], e))
                return false;
        return true;
    }
} // namespace

//==============================================================================
ModelManager::ModelManager() : ModelManager (Options())
{
}

ModelManager::ModelManager (Options options)
    : settings (std::move (options)),
      modelsDir (settings.modelsFolder == juce::File() ? modelsFolder() : settings.modelsFolder),
      legacyDir (settings.legacyFolder == juce::File() ? legacyModelsFolder() : settings.legacyFolder)
{
    modelsDir.createDirectory();

    // The minimum sizes weed out cut-off files before a costly load: 20 * mebibyte is 20971520
    // bytes. Rows with an empty address can be imported or migrated but not downloaded, as
    // startDownload returns at once for them.
    addModel ("basicpitch", "Basic Pitch (note transcription)", "nmp.onnx", settings.basicPitchUrl, 204800);
    addModel ("sep-vocals", "Open-Unmix UMX-HQ: vocals", "umx-vocals.onnx", {}, 20 * mebibyte);
    addModel ("sep-drums", "Open-Unmix UMX-HQ: drums", "umx-drums.onnx", {}, 20 * mebibyte);
    addModel ("sep-bass", "Open-Unmix UMX-HQ: bass", "umx-bass.onnx", {}, 20 * mebibyte);
    addModel ("sep-other", "Open-Unmix UMX-HQ: other", "umx-other.onnx", {}, 20 * mebibyte);
    addModel ("demucs6", "HT-Demucs 6-stem (experimental / research)", "htdemucs_6s_fp16weights.onnx", {},
              120 * mebibyte);
    // Copying up to a few hundred MiB from the old folder belongs on the pool, and happens once
    // per process, ahead of the checks of the files found here.
    refreshRows (claimMigration (legacyDir, modelsDir));
}

// The lock must not be held while waiting, since the ending thread and jobs take it to report.
// finishDownload, and with it the caller's callback, can still run during this wait.
ModelManager::~ModelManager()
{
    // Everything below reports into this object: ask it all to stop, then wait until it has. The
    // download breaks off its transfer; pool jobs check between steps and remove their files.
    stopping = true;

    if (download != nullptr)
    {
        // cancel() also breaks off a blocked network read, which the exit signal alone does not
        // reach. Another thread type gets the plain signal and a wake-up.
        if (auto* job = dynamic_cast<DownloadJob*> (download.get()))
        {
            job->cancel();
        }
        else
        {
            download->signalThreadShouldExit();
            download->notify();
        }
        download->waitForThreadToExit (-1);
    }

    pool.removeAllJobs (true, -1);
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

juce::File ModelManager::legacyModelsFolder()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Quorlane")
        .getChildFile ("Models");
}

bool ModelManager::isRuntimeAvailable()
{
    return OnnxRuntimeProbe();
}

//==============================================================================
void ModelManager::refresh()
{
    refreshRows (false);
}

// Lists the idle rows under the lock, looks at their files without it, then settles each row under
// the lock again. A known verdict makes a row Ready or Failed; a file that is absent, too small or
// has no runtime makes it NotInstalled; an unknown version makes it Importing and goes to the
// pool. With `migrateFirst` a job starts even when there is nothing to check.
void ModelManager::refreshRows (bool migrateFirst)
{
    struct Look
    {
        size_t row;
        int64_t minBytes;
        juce::File file;
        FileVersion version;
    };

    std::vector<Look> looks;
    {
        const juce::ScopedLock sl (lock);
        looks.reserve (models.size());
        // The row index is used again after the lock was released, so rows must not be removed or
        // reordered in between.
        for (size_t i = 0; i < models.size(); ++i)
            if (! isBusy (models[i].status))
                looks.push_back ({ i, models[i].minBytes, modelsDir.getChildFile (models[i].fileName), {} });
    }

    // File system calls stay outside the lock: the capture worker and the pool take it too.
    bool anyLargeEnough = false;
    for (auto& look : looks)
    {
        look.version = versionOf (look.file);
        anyLargeEnough = anyLargeEnough || (look.version.exists && look.version.size >= look.minBytes);
    }
    const bool runtime = anyLargeEnough && isRuntimeAvailable();

    std::vector<std::pair<juce::String, juce::File>> toValidate;
    {
        const juce::ScopedLock sl (lock);
        for (const auto& look : looks)
        {
            auto& row = models[look.row];
            if (isBusy (row.status))
                continue;

            if (look.version.exists && look.version.size >= look.minBytes)
            {
                Verdict verdict;
                if (! runtime)
                {
                    row.status = ModelStatus::NotInstalled;
                    row.error = noRuntimeText;
                }
                else if (row.status == ModelStatus::Failed
                         && (row.failedFileVersion.isEmpty() || row.failedFileVersion == look.version.key))
                {
                    // The failure stays on show for the file it was seen with; a file whose size or
                    // time changed since (a copy that was still running, a replaced file) is
                    // looked at again below.
                    row.failedFileVersion = look.version.key;
                }
                else if (ValidationRecord::get().find (look.version, verdict))
                {
                    row.status = verdict.ok ? ModelStatus::Ready : ModelStatus::Failed;
                    row.error = verdict.error;
                }
                else
                {
                    // Setting the status before the lock is released reserves the row, so a second
                    // refresh does not queue the same check.
                    row.status = ModelStatus::Importing;
                    row.error.clear();
                    toValidate.emplace_back (row.id, look.file);
                }
            }
            else
            {
                row.status = ModelStatus::NotInstalled;
                if (look.version.exists)
                    row.error = "file is incomplete";
            }
        }
    }

    if (migrateFirst || ! toValidate.empty())
        startBackgroundChecks (std::move (toValidate), migrateFirst);
}

void ModelManager::startBackgroundChecks (std::vector<std::pair<juce::String, juce::File>> files, bool migrateFirst)
{
    // One job checks the files in turn: a refresh then costs one hand-over, and the memory of
    // only one model load is in use at a time. The migration goes first, so that a model it
    // brings in is what gets checked; the rows this job will check count as its own there.
    pool.addJob ([this, files = std::move (files), migrateFirst]
    {
        if (migrateFirst)
        {
            juce::StringArray ownRows;
            for (const auto& entry : files)
                ownRows.add (entry.first);
            migrateLegacyModels (ownRows);
        }

        for (const auto& [id, file] : files)
        {
            Verdict verdict;
            const auto before = versionOf (file);

            if (stopRequested())
            {
                verdict.error = "check cancelled";
            }
            else if (! ValidationRecord::get().find (before, verdict))
            {
                verdict.ok = validateModelFile (file, id, verdict.error);
                // A file that changed while it was read proves nothing about either version.
                if (versionOf (file).key == before.key)
                    ValidationRecord::get().store (before, verdict);
            }

            const juce::ScopedLock sl (lock);
            // The row is changed just while it is still Importing, the mark refreshRows left for
            // this job. A failure is tied to the version seen before the check, so a file altered
            // meanwhile gets another look at the next refresh.
            if (auto* row = findModel (id); row != nullptr && row->status == ModelStatus::Importing)
            {
                row->status = verdict.ok ? ModelStatus::Ready : ModelStatus::Failed;
                row->error = verdict.ok ? juce::String() : verdict.error;
                row->failedFileVersion = verdict.ok ? juce::String() : before.key;
            }
        }
    });
}

// Polls the pool, which counts queued and running jobs; downloads have their own thread and are
// not waited for. A timeout of 0 with work pending returns false at once.
bool ModelManager::waitForBackgroundWork (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

//==============================================================================
void ModelManager::migrateLegacyModels (const juce::StringArray& ownRows)
{
    // Each file is copied to a temporary name, validated, and renamed into the models folder; the
    // legacy file itself stays. A failure moves on to the next file, while a stop request ends the
    // loop.
    if (! legacyDir.isDirectory())
        return;

    for (const auto& legacy : legacyDir.findChildFiles (juce::File::findFiles, false, "*.onnx"))
    {
        if (stopRequested())
            return;

        const auto target = modelsDir.getChildFile (legacy.getFileName());
        if (target == legacy)
            continue;

        const auto legacySize = legacy.getSize();
        // A target at least as large counts as present; a shorter one, such as a copy cut off
        // halfway, is replaced.
        if (target.existsAsFile() && target.getSize() >= legacySize)
            continue;

        // Claim the row so that a refresh or an import leaves the file alone meanwhile; a row that
        // is busy with anything but this job's own check is skipped. A file no row knows is only
        // checked for loading.
        juce::String id;
        int previousStatus = ModelStatus::NotInstalled;
        juce::String previousError;
        int64_t minBytes = 0;
        bool claimed = false;
        bool busyRow = false;
        {
            const juce::ScopedLock sl (lock);
            for (auto& row : models)
            {
                if (row.fileName != legacy.getFileName())
                    continue;
                if (ownRows.contains (row.id))
                {
                    id = row.id;    // stays Importing; the check after the migration settles it
                    break;
                }
                if (isBusy (row.status))
                {
                    busyRow = true;
                    break;
                }
                id = row.id;
                previousStatus = row.status;
                previousError = row.error;
                minBytes = row.minBytes;
                row.status = ModelStatus::Importing;
                claimed = true;
                break;
            }
        }
        if (busyRow)
            continue;

        const auto tmp = temporaryImportFile (target);
        juce::String error;
        // The order in this chain is the guarantee: the rename is reached just after a full copy
        // and a passed check, so a failure leaves the old target untouched. Deleting `tmp`
        // afterwards clears a leftover and finds nothing after a rename.
        bool published = copyFile (legacy, tmp) && ! stopRequested() && validateModelFile (tmp, id, error)
                         && ! stopRequested() && tmp.replaceFileIn (target);
        tmp.deleteFile();

        if (published)
            ValidationRecord::get().store (versionOf (target), { true, {} });

        if (claimed)
        {
            const juce::ScopedLock sl (lock);
            if (auto* row = findModel (id))
            {
                if (published && legacySize >= minBytes)
                {
                    row->status = ModelStatus::Ready;
                    row->error.clear();
                }
                else
                {
                    // Back as it was; a refresh reads the new file's size and verdict.
                    row->status = previousStatus;
                    row->error = previousError;
                }
            }
        }
    }
}

//==============================================================================
const ModelInfo* ModelManager::findModel (const juce::String& id) const
{
    // Takes no lock: callers hold it, and may use the pointer just while they do.
    for (auto& row : models)
        if (row.id == id)
            return &row;

    return nullptr;
}

ModelInfo* ModelManager::findModel (const juce::String& id)
{
    for (auto& row : models)
        if (row.id == id)
            return &row;

    return nullptr;
}

// Gives the path whether or not the file is there; isReady answers that. An unknown id gives an
// empty File.
juce::File ModelManager::modelPath (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);

    if (auto* row = findModel (id))
        return modelsDir.getChildFile (row->fileName);

    return {};
}

bool ModelManager::isReady (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    auto* row = findModel (id);
    return row != nullptr && row->status == ModelStatus::Ready;
}

bool ModelManager::separatorModelsReady() const
{
    for (const auto* id : { "sep-vocals", "sep-drums", "sep-bass", "sep-other" })
        if (! isReady (id))
            return false;
    return true;
}

void ModelManager::setFailed (const juce::String& id, const juce::String& error)
{
    const juce::ScopedLock sl (lock);
    if (auto* row = findModel (id))
    {
        row->status = ModelStatus::Failed;
        row->error = error;
        row->failedFileVersion.clear();   // the next refresh records the file this failure stands for
    }
}

//==============================================================================
bool ModelManager::isSeparatorShape (const std::vector<int64_t>& shape)
{
    // Two layouts are accepted: {frames, 1, 2, bins} and {1, 2, bins, frames}. So {-1, 1, 2, 2049}
    // passes the first test and {1, 2, 513, -1} the second. The frame count is free in both, and
    // an open bins axis passes as well.
    if (shape.size() != 4)
        return false;

    const auto bins = [] (int64_t d) { return d < 0 || d == 513 || d == 2049; };
    const bool framesFirst = dimensionIs (shape[1], 1) && dimensionIs (shape[2], 2) && bins (shape[3]);
    const bool binsThenFrames = dimensionIs (shape[0], 1) && dimensionIs (shape[1], 2) && bins (shape[2]);
    return framesFirst || binsThenFrames;
}

// A file that loads may still be the wrong graph, so known ids also have their inputs and outputs
// compared with the expected shapes. Each rejection made here sets `error`. An id outside these
// groups passes once it loads.
bool ModelManager::validateModelFile (const juce::File& file, const juce::String& id, juce::String& error)
{
    if (! isRuntimeAvailable())
    {
        error = noRuntimeText;
        return false;
    }

    OnnxModel model;
    if (! model.load (file, error))
        return false;

    if (id == "demucs6")
    {
        if (model.numInputs() == 1 && model.numOutputs() == 1 && shapeIs (model.inputShape(), { 1, 2, 343980 })
            && shapeIs (model.outputShape (0), { 1, 6, 2, 343980 }))
            return true;
        error = "incompatible HT-Demucs 6-stem graph";
        return false;
    }

    if (id == "basicpitch")
    {
        int noteOutputs = 0;
        int64_t frames = 0;
        for (int i = 0; i < model.numOutputs(); ++i)
        {
            const auto shape = model.outputShape (i);
            // Outputs whose last axis is not 88 are ignored. With {1, 172, 88}, {1, 172, 88} and
            // {1, 172, 264}, two count and agree on 172 frames, which is enough; 172 beside 344 is
            // refused. An open frame axis is left out of the comparison.
            if (shape.empty() || shape.back() != 88)
                continue;
            ++noteOutputs;
            const int64_t f = shape.size() >= 2 ? shape[shape.size() - 2] : 0;
            if (f > 0)
            {
                if (frames > 0 && f != frames)
                {
                    error = "incompatible Basic Pitch graph (note/onset frame counts differ)";
                    return false;
                }
                frames = f;
            }
        }
        if (model.numInputs() == 1 && model.inputShape().size() >= 2 && noteOutputs >= 2)
            return true;
        error = "incompatible Basic Pitch graph (needs one audio input and note/onset outputs)";
        return false;
    }

    if (id.startsWith ("sep-"))
    {
        if (model.numInputs() == 1 && isSeparatorShape (model.inputShape()) && model.numOutputs() == 1
            && isSeparatorShape (model.outputShape (0)))
            return true;
        error = "incompatible separator graph (expected frames x 1 x 2 x bins or 1 x 2 x bins x frames, with 513/2049 bins)";
        return false;
    }

    return true;
}

//==============================================================================
bool ModelManager::copyFile (const juce::File& source, const juce::File& destination) const
{
    // On false a partial destination may remain, and the callers delete it. Copying in chunks of 1
    // MiB lets a stop request be noticed between them.
    juce::FileInputStream in (source);
    if (! in.openedOk())
        return false;

    // FileOutputStream appends to an existing file, so an old one has to go first.
    destination.deleteFile();
    juce::FileOutputStream out (destination, copyChunkBytes);
    if (! out.openedOk())
        return false;

    juce::HeapBlock<char> buffer ((size_t) copyChunkBytes);
    for (;;)
    {
        if (stopRequested())
            return false;
        const auto n = in.read (buffer.get(), copyChunkBytes);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (! out.write (buffer.get(), (size_t) n))
            return false;
    }

    out.flush();
    // A full disk may show up as late as the flush, and a read can end early, so both streams must
    // report success and the source must be used up.
    return out.getStatus().wasOk() && in.getStatus().wasOk() && in.isExhausted();
}

void ModelManager::importInBackground (const juce::String& id, const juce::File& source)
{
    const juce::ScopedLock sl (lock);
    auto* row = findModel (id);
    if (row == nullptr || isBusy (row->status) || stopRequested())
        return;

    // Test and claim happen under one lock, so two calls cannot both queue an import. importModel
    // itself neither tests nor sets the busy status.
    row->status = ModelStatus::Importing;
    row->error.clear();
    pool.addJob ([this, id, source] { importModel (id, source); });
}

// Works in the calling thread and writes the outcome to the row as well as returning it. Once the
// copy has started, each failure path removes the temporary file.
bool ModelManager::importModel (const juce::String& id, const juce::File& source)
{
    juce::File target;
    int64_t minBytes = 0;
    {
        const juce::ScopedLock sl (lock);
        auto* row = findModel (id);
        if (row == nullptr)
            return false;
        target = modelsDir.getChildFile (row->fileName);
        minBytes = row->minBytes;
    }

    if (source.getFullPathName().isEmpty() || ! source.existsAsFile() || source.getSize() < minBytes)
    {
        setFailed (id, "file too small");
        return false;
    }

    const auto tmp = temporaryImportFile (target);
    tmp.deleteFile();

    if (! copyFile (source, tmp))
    {
        tmp.deleteFile();
        setFailed (id, stopRequested() ? "import cancelled" : "copy failed");
        return false;
    }

    juce::String error;
    if (stopRequested() || ! validateModelFile (tmp, id, error))
    {
        tmp.deleteFile();
        // When a stop request skipped the check, `error` is still empty, which is why the flag is
        // asked again to choose the message.
        setFailed (id, stopRequested() ? juce::String ("import cancelled") : error);
        return false;
    }

    // One rename: the old model stays whole until the new one takes its name.
    if (stopRequested() || ! tmp.replaceFileIn (target))
    {
        tmp.deleteFile();
        setFailed (id, stopRequested() ? "import cancelled" : "could not publish validated model");
        return false;
    }

    // The key contains the path, so the verdict is stored under the final name; otherwise the next
    // refresh would load the model again.
    ValidationRecord::get().store (versionOf (target), { true, {} });

    const juce::ScopedLock sl (lock);
    if (auto* row = findModel (id))
    {
        row->status = ModelStatus::Ready;
        row->error.clear();
    }
    return true;
}

//==============================================================================
void ModelManager::startDownload (const juce::String& id)
{
    // One download at a time per manager. The tests, the claim and the status change share one
    // lock, and finishDownload needs that lock too, so a fast thread cannot report before the row
    // is set up.
    const juce::ScopedLock sl (lock);
    if (stopRequested() || (download != nullptr && download->isThreadRunning()))
        return;

    auto* row = findModel (id);
    if (row == nullptr || row->url.isEmpty() || isBusy (row->status))
        return;

    const auto target = modelsDir.getChildFile (row->fileName);
    if (! DownloadTargets::claim (target))
        return;   // another manager in this process is fetching the same file

    row->status = ModelStatus::Downloading;
    download = std::make_unique<DownloadJob> (*this, id, row->url, target, row->minBytes);
    if (! download->startThread())
    {
        // Without a thread, run() will not release the claim, and a kept claim would block this
        // file for the whole process.
        DownloadTargets::release (target);
        row->status = ModelStatus::Failed;
        row->error = "could not start download";
    }
}

// Runs on the download thread. The callback comes after the lock is released, so it does not hold
// up other users of the table. That thread still counts as running, so a startDownload from inside
// the callback returns without effect.
void ModelManager::finishDownload (const juce::String& id, bool ok, const juce::String& error)
{
    {
        const juce::ScopedLock sl (lock);
        if (auto* row = findModel (id))
        {
            row->status = ok ? ModelStatus::Ready : ModelStatus::Failed;
            row->error = ok ? juce::String() : error;
        }
    }

    if (settings.onDownloadFinished)
        settings.onDownloadFinished (id, ok, error);
}

//==============================================================================
ModelManager::DownloadJob::DownloadJob (ModelManager& owner, const juce::String& modelId, juce::URL address,
                                        const juce::File& targetFile, int64_t minimumBytes)
    : juce::Thread ("ravik model download"),
      manager (owner),
      id (modelId),
      url (std::move (address)),
      target (targetFile),
      minBytes (minimumBytes)
{
}

ModelManager::DownloadJob::~DownloadJob()
{
    cancel();
    waitForThreadToExit (-1);
}

void ModelManager::DownloadJob::cancel()
{
    // The exit signal must come before the lock: fetchInto tests it under the same lock before
    // publishing its stream. Either it sees the signal, or this sees the stream and cancels it.
    signalThreadShouldExit();
    notify();
    const juce::ScopedLock sl (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

void ModelManager::DownloadJob::run()
{
    const auto part = target.getSiblingFile (target.getFileName() + ".part");
    part.deleteFile();

    juce::String error = downloadFailedText;
    bool ok = fetchInto (part) && ! threadShouldExit();

    // An error page or a cut-off answer can arrive with a success status; the size test rejects
    // small ones and leaves the general message in place.
    if (ok && part.getSize() < minBytes)
        ok = false;

    // The new file is checked before it goes anywhere near the model it replaces.
    if (ok)
    {
        juce::String validationError;
        if (! validateModelFile (part, id, validationError))
        {
            ok = false;
            error = validationError;
        }
    }

    if (ok && threadShouldExit())
        ok = false;

    if (ok)
    {
        if (part.replaceFileIn (target))
        {
            ValidationRecord::get().store (versionOf (target), { true, {} });
        }
        else
        {
            ok = false;
            error = "could not move file into place";
        }
    }

    // The order matters. While the claim is held, no other manager in this process writes this
    // ".part" file; deleted after the release, it could be theirs. The report comes last, so
    // whoever sees the new status finds the target free again.
    part.deleteFile();
    DownloadTargets::release (target);
    manager.finishDownload (id, ok, ok ? juce::String() : error);
}

bool ModelManager::DownloadJob::fetchInto (const juce::File& part)
{
    const auto cap = manager.settings.maxDownloadBytes;
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withConnectionTimeout (manager.settings.downloadTimeoutMs);
    stream->withNumRedirectsToFollow (5);

    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return false;
        activeStream = stream.get();
    }

    // Has to run before `stream` is destroyed at the end of the function, or cancel() could reach
    // a dead object. Keeping the transfer in a lambda brings its many early returns through here.
    const auto detach = [&]
    {
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    };

    const auto fetched = [&]
    {
        if (! stream->connect (nullptr) || threadShouldExit())
            return false;

        const int status = stream->getStatusCode();
        if (status < 200 || status > 299)
            return false;

        const auto announced = stream->getTotalLength();
        if (announced > cap)
            return false;

        juce::FileOutputStream out (part);
        if (! out.openedOk())
            return false;

        constexpr int chunk = 64 * 1024;
        juce::HeapBlock<char> buffer ((size_t) chunk);
        int64_t received = 0;

        while (! threadShouldExit())
        {
            const int n = stream->read (buffer.get(), chunk);
            if (n <= 0)
                break;
            received += n;
            if (received > cap || ! out.write (buffer.get(), (size_t) n))
                return false;
        }

        out.flush();
        if (threadShouldExit() || stream->isError() || ! out.getStatus().wasOk())
            return false;
        // With 1000 bytes announced, 990 received is a failure. A negative length means none was
        // announced; then any count up to the cap passes, and the size and graph checks in run()
        // have to catch a short file.
        return announced < 0 || received == announced;
    }();

    detach();
    return fetched;
}

} // namespace ravik::capture
