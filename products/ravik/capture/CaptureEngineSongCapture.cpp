// The song capture job of CaptureEngine: reading the song, finding its stems and turning the
// stems worth playing into instruments.

#include "AnalysisRateResampler.h"
#include "CaptureEngine.h"
#include "DemucsSeparation.h"
#include "DrumHits.h"
#include "DrumKit.h"
#include "OnnxRuntimeProbe.h"
#include "OpenUnmixSeparation.h"
#include "SongFileReading.h"
#include "StemChoice.h"
#include "StemLevel.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ravik::capture
{

namespace
{
    const juce::String couldNotRead ("Couldn't read that file.");
    const juce::String cancelled ("Capture cancelled.");

    /** Reads up to `cap` frames of the first two channels (a mono file into both) block by block,
        handing each block to `sink`, which brings it to the analysis rate; a cancel stops it at the
        next block. moreAfter tells whether the file holds audio past the cap. The frames read, or
        -1 when the read failed (the reader's error() says why). */
    int readFrames (audioio::SongFileReader& reader, juce::int64 cap, AnalysisRateResampler& sink,
                    const std::atomic<bool>& cancel, bool& moreAfter)
    {
        constexpr int blockFrames = audioio::SongFileReader::blockFrames;
        const int limit = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max() - blockFrames, cap);
        const int fileChannels = reader.numChannels();

        juce::AudioBuffer<float> block (std::max (2, fileChannels), blockFrames);
        int done = 0;
        moreAfter = false;

        while (done < limit && ! cancel.load())
        {
            const int got = reader.readNext (block, 0, std::min (blockFrames, limit - done));
            if (got < 0)
                return -1;
            if (got == 0)
                return done;
            if (fileChannels == 1)
                block.copyFrom (1, 0, block, 0, 0, got);

            sink.push (block.getArrayOfReadPointers(), got);
            done += got;
        }

        if (done == limit)
        {
            const int past = reader.readNext (block, 0, 1);
            if (past < 0)
                return -1;
            moreAfter = past > 0;
        }
        return done;
    }

    /** A drum stem copied out of the engine for the drum-content test. */
    struct StemSnapshot
    {
        juce::String name;
        juce::AudioBuffer<float> audio;
        double rate = 48000.0;
    };
} // namespace

juce::String CaptureEngine::songNameFromPath (const juce::String& path)
{
    const int slash = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');
    return dot > slash + 1 ? path.substring (slash + 1, dot) : path.substring (slash + 1);
}

juce::String CaptureEngine::shortStemName (const juce::String& name)
{
    const int at = name.indexOf (" (");
    return at >= 0 ? name.substring (0, at) : name;
}

juce::String CaptureEngine::captureSummary (const std::vector<juce::String>& shortNames, bool wasTruncated)
{
    if (shortNames.empty())
        return "Couldn't find playable notes. Try another song or a clearer mix.";

    juce::StringArray names;
    for (const auto& n : shortNames)
        names.add (n);

    const auto count = (int) shortNames.size();
    auto text = juce::String (count) + " instrument" + (count == 1 ? "" : "s") + " ready: " + names.joinIntoString (", ") + ".";
    if (wasTruncated)
        text << " Used the first 6 minutes.";
    return text;
}

bool CaptureEngine::readSong (const juce::String& path, juce::String* failure)
{
    const auto name = songNameFromPath (path);

    const auto empty = [this, &name]
    {
        const juce::ScopedLock sl (lock);
        song = juce::AudioBuffer<float>();
        stems.clear();
        notes.clear();
        selectedStem = -1;
        result = CaptureResult();
        instruments.clear();
        songName = name;
    };

    empty();

    const juce::File file (path);
    if (! juce::File::isAbsolutePath (path) || ! file.existsAsFile())
        return false;

    // The reader checks the file's structure before any sample is decoded, and fails a read
    // whose audio holds NaN or infinity.
    auto reader = audioio::SongFileReader::open (file);
    if (reader == nullptr)
        return false;

    // A header is checked before it sizes anything: a rate of 0 would divide by zero later and a
    // huge one would ask for a huge buffer.
    const double rate = reader->sampleRate();
    const int channels = reader->numChannels();
    if (! (rate >= minSongRate && rate <= maxSongRate) || channels < 1 || channels > maxSongChannels)
        return false;

    const auto cap = (juce::int64) (rate * maxSongSeconds);

    // Songs above the analysis rate are resampled block by block as they are read. Only an
    // uncompressed file's length is backed by its bytes, so only it sizes the output up front.
    AnalysisRateResampler toAnalysisRate;
    const auto declared = reader->lengthIsBackedByFile() ? std::min (reader->declaredLength(), cap) : (juce::int64) 0;
    toAnalysisRate.prepare (rate, 2, std::max<juce::int64> (0, declared));

    bool wasTruncated = false;
    const int framesRead = readFrames (*reader, cap, toAnalysisRate, cancelRequested, wasTruncated);
    if (framesRead < 0)
    {
        if (failure != nullptr && reader->error() == audioio::SongFileReader::invalidSamplesReason)
            *failure = "Couldn't read that file: " + reader->error() + ".";
        return false;
    }
    if (framesRead < minSongSamples)
        return false;
    reader.reset();
    auto loaded = toAnalysisRate.finish();

    if (loaded.getNumSamples() <= 0 || cancelRequested.load())
        return false;

    const juce::ScopedLock sl (lock);
    song = std::move (loaded);
    songRate = toAnalysisRate.outputRate();
    songName = name;
    stems.clear();
    notes.clear();
    selectedStem = -1;
    result = CaptureResult();
    instruments.clear();
    truncated = wasTruncated;
    return true;
}

void CaptureEngine::findInstruments()
{
    {
        const juce::ScopedLock sl (lock);
        CaptureStem mix;
        mix.name = "FULL MIX";
        // The song itself, read in place: no second copy of it is kept.
        mix.sharedAudio = song.share();
        mix.audio = readOnlyView (*mix.sharedAudio);
        mix.sampleRate = songRate;
        mix.neural = false;
        stems.push_back (std::move (mix));
    }

    bool separated = false;

    if (OnnxRuntimeProbe())
    {
        setStatus ("Finding instruments...", 0.15f);
        separated = separateNeural();
    }

    if (! separated)
    {
        if (cancelRequested.load())
            return;

        setStatus ("Finding instruments...", 0.3f);
        splitRegisters();
    }

    if (cancelRequested.load())
        return;

    // Listening starts at 0.35: the figure stops there rather than going to 1 and back.
    setStatus ("Instruments ready.", 0.35f);
}

bool CaptureEngine::separateNeural()
{
    static const char* const table[][2] = {
        { "sep-vocals", "Vocals" }, { "sep-drums", "Drums" }, { "sep-bass", "Bass" }, { "sep-other", "Other" }
    };

    std::vector<std::unique_ptr<OnnxModel>> loaded;
    std::vector<SpectralSeparator> separators;

    for (const auto& row : table)
    {
        if (! models.isReady (row[0]))
            continue;

        auto model = std::make_unique<OnnxModel>();
        juce::String error;
        if (! model->load (models.modelPath (row[0]), error))
            continue;

        separators.push_back ({ row[1], model.get() });
        loaded.push_back (std::move (model));
    }

    if (separators.size() < 4)
        return separateDemucs();

    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    double rate = 48000.0;
    {
        const juce::ScopedLock sl (lock);
        audio = song.share();
        rate = songRate;
    }

    NeuralSink sink;
    sink.status = [this] (const juce::String& text, float value) { setStatus (text, value); };
    sink.progress = &progress;
    sink.cancelled = [this] { return cancelRequested.load(); };

    std::vector<CaptureStem> made;
    if (! separateSpectral (separators, *audio, rate, sink, made))
        return false;

    const juce::ScopedLock sl (lock);
    for (auto& stem : made)
        stems.push_back (std::move (stem));
    return true;
}

bool CaptureEngine::separateDemucs()
{
    if (! models.isReady ("demucs6"))
        return false;

    OnnxModel model;
    juce::String error;
    if (! model.load (models.modelPath ("demucs6"), error))
        return false;

    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    double rate = 48000.0;
    {
        const juce::ScopedLock sl (lock);
        audio = song.share();
        rate = songRate;
    }

    NeuralSink sink;
    sink.status = [this] (const juce::String& text, float value) { setStatus (text, value); };
    sink.progress = &progress;
    sink.cancelled = [this] { return cancelRequested.load(); };

    std::vector<CaptureStem> made;
    if (! separateWithDemucs (model, *audio, rate, sink, made))
        return false;

    const juce::ScopedLock sl (lock);
    for (auto& stem : made)
        stems.push_back (std::move (stem));
    return true;
}

void CaptureEngine::enterState (CaptureState next)
{
    state.store (next);
    sendChangeMessage();
}

std::shared_ptr<Song> CaptureEngine::takeBuiltSong()
{
    const juce::ScopedLock sl (lock);
    return std::exchange (builtSong, nullptr);
}

void CaptureEngine::captureSong (const juce::String& path)
{
    {
        const juce::ScopedLock sl (lock);
        builtSong = nullptr;
    }

    // The previous capture's figures go at once, so none of them is shown as this one's.
    fitScore.store (-1);
    songBuildState.store (0);
    progress.store (0.0f);
    stepProgress.store (0.0f);
    workProgress.store (&stepProgress);
    songCaptureRunning.store (true);
    enterState (CaptureState::reading);

    // Whatever way the capture leaves (an exception included), it leaves in an end state.
    struct EndOfCapture
    {
        CaptureEngine& engine;
        ~EndOfCapture()
        {
            engine.workProgress.store (&engine.progress);
            engine.songCaptureRunning.store (false);
            if (isCaptureWorking (engine.state.load()))
                engine.state.store (CaptureState::failed);
            engine.finishedCaptures.fetch_add (1);
        }
    } end { *this };

    runSongCapture (path);
}

void CaptureEngine::runSongCapture (const juce::String& path)
{
    const auto finish = [this] (CaptureState outcome, const juce::String& text)
    {
        songCaptureRunning.store (false);
        state.store (outcome);
        setStatus (text, outcome == CaptureState::done ? 1.0f : 0.0f);
    };

    // A cancelled capture keeps nothing a song could be built from.
    const auto stopCancelled = [this, finish]
    {
        {
            const juce::ScopedLock sl (lock);
            instruments.clear();
            notes.clear();
            result = CaptureResult();
            selectedStem = -1;
        }
        fitScore.store (-1);
        finish (CaptureState::cancelled, cancelled);
    };

    setStatus ("Reading your song...", 0.02f);
    if (cancelRequested.load())
        return stopCancelled();

    juce::String failure;
    if (! readSong (path, &failure))
        return cancelRequested.load() ? stopCancelled() : finish (CaptureState::failed, failure.isNotEmpty() ? failure : couldNotRead);

    if (cancelRequested.load())
        return stopCancelled();

    enterState (CaptureState::separating);
    findInstruments();
    if (cancelRequested.load())
        return stopCancelled();

    // Choose the stems. The levels are cheap and read under the lock; the drum-content test runs
    // FFTs over whole stems, so it runs outside it on copies of the drum-named stems only, and
    // the editor is never held up by it. The choice is the same as measuring under the lock.
    std::vector<juce::String> names;
    std::vector<float> levels;
    std::vector<StemSnapshot> drumCopies;
    std::vector<int> drumCopyOf;
    float songLevel = 0.0f;
    {
        const juce::ScopedLock sl (lock);
        instruments.clear();
        songLevel = stemRms (song.get());
        drumCopyOf.assign (stems.size(), -1);

        for (size_t k = 0; k < stems.size(); ++k)
        {
            const auto& stem = stems[k];
            names.push_back (stem.name);
            levels.push_back (stems.size() >= 2 && stem.name.contains ("FULL MIX") ? 0.0f : stemRms (stem.audio));

            if (isDrumStemName (stem.name))
            {
                StemSnapshot copy;
                copy.name = stem.name;
                copy.audio.makeCopyOf (stem.audio);
                copy.rate = stem.sampleRate;
                drumCopyOf[k] = (int) drumCopies.size();
                drumCopies.push_back (std::move (copy));
            }
        }
    }

    const auto chosen = chooseStems (names, levels, songLevel, [&] (int k)
                                     {
                                         const int c = drumCopyOf[(size_t) k];
                                         return c >= 0 && hasDrumContent (drumCopies[(size_t) c].audio, drumCopies[(size_t) c].rate, &cancelRequested);
                                     });
    drumCopies.clear();

    const int n = (int) chosen.size();

    // Listening and building share what is left up to 0.95, from where the separation ended
    // (0.35 after the register split, later after a neural separation's own steps).
    const float listenFrom = std::max (0.35f, progress.load());
    const float listenSpan = 0.95f - listenFrom;

    for (int k = 0; k < n; ++k)
    {
        const auto& entry = chosen[(size_t) k];
        if (cancelRequested.load())
            return stopCancelled();

        CaptureStem stem;
        {
            const juce::ScopedLock sl (lock);
            if (entry.index >= (int) stems.size())
                continue;
            const auto& source = stems[(size_t) entry.index];
            stem.name = source.name;
            stem.audio.makeCopyOf (source.audio);
            stem.sampleRate = source.sampleRate;
            stem.neural = source.neural;
        }

        const auto shortName = shortStemName (stem.name);
        const float p = listenFrom + listenSpan * (float) k / (float) std::max (n, 1);
        state.store (CaptureState::listening);
        setStatus ("Listening for notes in " + shortName + "...", p);

        auto stemNotes = entry.drum ? detectDrumHits (stem, songLevel) : transcribePitched (stem);
        if (stemNotes.empty())
            continue;

        if (cancelRequested.load())
            return stopCancelled();

        state.store (CaptureState::fitting);
        setStatus ("Building a playable " + shortName + "...", p + 0.5f * listenSpan / (float) n);

        auto fitted = entry.drum ? buildDrumKit (stem, stemNotes) : fitInstrument (stem, stemNotes);
        if (! fitted.ok)
            continue;

        {
            const juce::ScopedLock sl (lock);
            CaptureInstrument instrument;
            instrument.name = entry.name;
            instrument.stemIndex = entry.index;
            instrument.isDrum = entry.drum;
            instrument.notes = std::move (stemNotes);
            instrument.result = std::move (fitted);
            instruments.push_back (std::move (instrument));
        }
        updateFitScore();
    }

    if (cancelRequested.load())
        return stopCancelled();

    cleanRegisterHarmonics();
    splitByRange();

    if (cancelRequested.load())
        return stopCancelled();

    juce::String summary;
    {
        const juce::ScopedLock sl (lock);
        std::vector<juce::String> names;
        const CaptureInstrument* pick = nullptr;

        for (const auto& instrument : instruments)
        {
            names.push_back (shortStemName (instrument.name));
            if (pick == nullptr && ! instrument.isDrum)
                pick = &instrument;
        }

        if (pick == nullptr && ! instruments.empty())
            pick = &instruments.front();

        if (pick != nullptr)
        {
            notes = pick->notes;
            selectedStem = pick->stemIndex;
            result = pick->result;
        }

        summary = captureSummary (names, truncated);
    }

    // The song is made here, so a capture becomes a song whether or not an editor watches.
    enterState (CaptureState::buildingSong);
    const bool found = instrumentCount() > 0;
    auto built = found ? buildSong() : nullptr;

    if (cancelRequested.load())
        return stopCancelled();

    if (found)
        updateFitScore();
    songBuildState.store (built != nullptr ? 2 : (found ? 1 : 0));

    {
        const juce::ScopedLock sl (lock);
        builtSong = std::move (built);
    }

    finish (found ? CaptureState::done : CaptureState::failed, summary);
}

} // namespace ravik::capture
