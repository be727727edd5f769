// The song capture job of CaptureEngine: reading the song, finding its stems and turning the
// stems worth playing into instruments.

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

namespace ravik::capture
{

namespace
{
    const juce::String couldNotRead ("Couldn't read that file.");
    const juce::String cancelled ("Capture cancelled.");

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
        song.setSize (0, 0);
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
    auto read = audioio::readFrames (*reader, cap, 2);
    reader.reset();

    if (read.error.isNotEmpty())
    {
        if (failure != nullptr && read.error == audioio::SongFileReader::invalidSamplesReason)
            *failure = "Couldn't read that file: " + read.error + ".";
        return false;
    }

    auto loaded = std::move (read.audio);
    const bool wasTruncated = read.moreAfter;
    const int count = loaded.getNumSamples();

    if (count < minSongSamples)
        return false;

    const juce::ScopedLock sl (lock);
    song = std::move (loaded);
    songRate = rate;
    songName = name;
    stems.clear();
    notes.clear();
    selectedStem = -1;
    result = CaptureResult();
    instruments.clear();
    truncated = wasTruncated && song.getNumSamples() == count;
    return true;
}

void CaptureEngine::findInstruments()
{
    {
        const juce::ScopedLock sl (lock);
        CaptureStem mix;
        mix.name = "FULL MIX";
        mix.audio.makeCopyOf (song);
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

    setStatus ("Instruments ready.", 1.0f);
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

    juce::AudioBuffer<float> copy;
    double rate = 48000.0;
    {
        const juce::ScopedLock sl (lock);
        copy.makeCopyOf (song);
        rate = songRate;
    }

    NeuralSink sink;
    sink.status = [this] (const juce::String& text, float value) { setStatus (text, value); };
    sink.progress = &progress;
    sink.cancelled = [this] { return cancelRequested.load(); };

    std::vector<CaptureStem> made;
    if (! separateSpectral (separators, copy, rate, sink, made))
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

    juce::AudioBuffer<float> copy;
    double rate = 48000.0;
    {
        const juce::ScopedLock sl (lock);
        copy.makeCopyOf (song);
        rate = songRate;
    }

    NeuralSink sink;
    sink.status = [this] (const juce::String& text, float value) { setStatus (text, value); };
    sink.progress = &progress;
    sink.cancelled = [this] { return cancelRequested.load(); };

    std::vector<CaptureStem> made;
    if (! separateWithDemucs (model, copy, rate, sink, made))
        return false;

    const juce::ScopedLock sl (lock);
    for (auto& stem : made)
        stems.push_back (std::move (stem));
    return true;
}

void CaptureEngine::captureSong (const juce::String& path)
{
    const auto stopCancelled = [this] { setStatus (cancelled, 0.0f); };

    setStatus ("Reading your song...", 0.02f);
    if (cancelRequested.load())
        return stopCancelled();

    juce::String failure;
    if (! readSong (path, &failure))
        return setStatus (failure.isNotEmpty() ? failure : couldNotRead, 0.0f);

    if (cancelRequested.load())
        return stopCancelled();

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
        songLevel = stemRms (song);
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
                                         return c >= 0 && hasDrumContent (drumCopies[(size_t) c].audio, drumCopies[(size_t) c].rate);
                                     });
    drumCopies.clear();

    const int n = (int) chosen.size();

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
        const float p = 0.35f + 0.6f * (float) k / (float) std::max (n, 1);
        setStatus ("Listening for notes in " + shortName + "...", p);

        auto stemNotes = entry.drum ? detectDrumHits (stem, songLevel) : transcribePitched (stem);
        if (stemNotes.empty())
            continue;

        if (cancelRequested.load())
            return stopCancelled();

        setStatus ("Building a playable " + shortName + "...", p + 0.3f / (float) n);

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

    setStatus (summary, 1.0f);

    if (instrumentCount() > 0)
        updateFitScore();
}

} // namespace ravik::capture
