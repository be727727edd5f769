/*
 * Holds the results of a capture (the source song, its stems, transcribed notes and fitted
 * instruments) and turns them into audition clips, a fit score and playable songs. Slow work
 * enters through runJob, which admits one job at a time by means of the busy flag; JobWrapper
 * clears that flag however the job ends. Results are shared between threads under one lock, while
 * progress, state and the cancel flag are atomics that can be read without it. Long analysis works
 * on data taken out under the lock, and setStatus passes news on to the observer and the change
 * listeners.
 */
#include "CaptureEngine.h"
#include "DrumHits.h"
#include "InstrumentFit.h"

#include "LaneInstrumentFromResult.h"
#include "MonophonicTranscription.h"
#include "SongLanes.h"
#include "TempoEstimate.h"

#include <algorithm>
#include <exception>
#include <set>

namespace ravik::capture
{

/** Runs one job for the engine and always hands the engine back idle. */
class CaptureEngine::JobWrapper : public juce::ThreadPoolJob
{
public:
    JobWrapper (CaptureEngine& e, std::function<void()> j) : juce::ThreadPoolJob ("Capture job"), engine (e), job (std::move (j)) {}

    JobStatus runJob() override
    {
        // Nothing may escape: the pool would swallow it and the engine would stay busy for good.
        try
        {
            try
            {
                job();
            }
            catch (const std::exception& e)
            {
                // The state changes before the status goes out, so a listener woken by that
                // message already finds the capture failed.
                engine.state.store (CaptureState::failed);
                engine.setStatus ("Couldn't finish capture (" + juce::String (e.what()) + "). Try another file.", 0.0f);
            }
            catch (...)
            {
                engine.state.store (CaptureState::failed);
                engine.setStatus ("Couldn't finish capture. Try another file.", 0.0f);
            }
        }
        catch (...)
        {
            // Reached when reporting the failure throws in its turn, as building the text or
            // calling the observer may. Storing a float cannot throw.
            engine.progress.store (0.0f);
        }

        // The closure's captures go before the engine is seen idle, so nothing of this job
        // overlaps the next one.
        job = nullptr;

        engine.busy.store (false);
        engine.cancelRequested.store (false);
        // Sent after busy is cleared, so a listener that reacts by starting the next job is not
        // turned away because of this one.
        engine.sendChangeMessage();
        return jobHasFinished;
    }

private:
    CaptureEngine& engine;
    std::function<void()> job;
};

namespace
{
    const char* const registerStemNames[] = { "Bass register", "Mid register", "High register", "Drums" };

    bool isTempoSourceName (const juce::String& name)
    {
        return name.containsIgnoreCase ("bass") || name.containsIgnoreCase ("low");
    }

    /** The highest channel index, for min (c, last) channel mapping; callers check for channels. */
    int lastChannel (const juce::AudioBuffer<float>& b) { return b.getNumChannels() - 1; }

    void appendLane (Song& song, const juce::String& name, uint32_t colour, std::shared_ptr<LaneInstrument> instrument,
                     const std::vector<SongNote>& notes)
    {
        // The song stream refuses more lanes than this, so a longer list would save but not load.
        if ((int) song.lanes.size() >= Song::maxLanes)
            return;

        SongLane lane;
        lane.name = name;
        lane.colour = colour;
        lane.instrument = std::move (instrument);
        lane.notes = laneNotesFrom (notes);
        song.lanes.push_back (std::move (lane));
    }
} // namespace

CaptureEngine::CaptureEngine (ModelManager& modelManager) : models (modelManager)
{
}

CaptureEngine::~CaptureEngine()
{
    // A capture stops at its next check of the cancel flag; the pool's own stop signal is only
    // seen by jobs that poll it.
    cancelRequested.store (true);

    if (! pool.removeAllJobs (true, jobStopTimeoutMs.load()))
    {
        // A job that ignores both signals still works on the members below: the pool's own
        // destructor would kill its thread after a few seconds and the members would go while
        // it runs. Wait for it to return instead.
        pool.removeAllJobs (true, -1);
    }
}

void CaptureEngine::runJob (std::function<void()> job)
{
    // exchange tests and sets in one step, so of two callers arriving together just one gets
    // through. The other is refused without notice, as nothing is returned.
    if (busy.exchange (true))
        return; // the job is destroyed unrun when it leaves this scope

    // Cleared after the engine is claimed and before the job is queued: a request left from
    // earlier cannot stop the new job, and one made once it is queued is not wiped here.
    cancelRequested.store (false);
    pool.addJob (new JobWrapper (*this, std::move (job)), true);
}

void CaptureEngine::setStatus (const juce::String& text, float newProgress)
{
    // The observer is copied under the lock and called outside it, so it may call back into the
    // engine. In return, one that has just been replaced can still receive a call already under
    // way.
    StatusObserver observer;

    {
        const juce::ScopedLock sl (lock);
        status = text;
        observer = statusObserver;
    }

    // During a song capture progress never moves back: a step reporting 0.3 after 0.6 leaves it at
    // 0.6, and the observer is given 0.6 too.
    if (songCaptureRunning.load())
        newProgress = std::max (newProgress, progress.load());
    progress.store (newProgress);

    if (observer)
        observer (text, newProgress);

    sendChangeMessage();
}

void CaptureEngine::setStatusObserver (StatusObserver observer)
{
    const juce::ScopedLock sl (lock);
    statusObserver = std::move (observer);
}

std::vector<juce::String> CaptureEngine::stemNames() const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::String> names;
    names.reserve (stems.size());

    // The suffix goes on the returned copy only; the stored name stays bare, and buildStemSong
    // makes its lane name from that.
    for (const auto& stem : stems)
        names.push_back (stem.neural ? stem.name + " (neural)" : stem.name);

    return names;
}

// Cuts a short stereo clip around the strongest note out of the selected stem. When it returns
// false the out values are untouched, as all checks come before the first write.
bool CaptureEngine::makeAuditionSnippet (juce::AudioBuffer<float>& out, double& sampleRate, int& note,
                                         double& seconds) const
{
    const juce::ScopedLock sl (lock);

    if (notes.empty() || selectedStem < 0 || selectedStem >= (int) stems.size())
        return false;

    const auto& stem = stems[(size_t) selectedStem];
    const double rate = stem.sampleRate;
    const int n = stem.audio.getNumSamples();

    // Without samples there is nothing to clip, and without a rate no way to place the note.
    if (n <= 0 || stem.audio.getNumChannels() <= 0 || ! (rate > 0.0))
        return false;

    // Strength is length times velocity: 2 s at 0.5 (1.0) beats 0.5 s at 0.9 (0.45). On a tie the
    // note earlier in the list stays.
    const SongNote* strongest = &notes.front();

    for (const auto& candidate : notes)
        if (candidate.length * candidate.velocity > strongest->length * strongest->velocity)
            strongest = &candidate;

    // The clip runs a quarter second past the note and is held between 0.25 and 4 s: a 1.5 s note
    // asks for 1.75 s, a 5 s note for 4 s.
    double wanted = strongest->length + 0.25;
    wanted = wanted > 4.0 ? 4.0 : (wanted >= 0.25 ? wanted : 0.25); // NaN takes the shortest clip

    double startPosition = rate * strongest->start;
    // The start is held within 0 to n - 1, so at least one sample is left to copy even if the note
    // lies beyond the stem's end; a negative or NaN position becomes 0.
    startPosition = startPosition >= 0.0 ? std::min (startPosition, (double) (n - 1)) : 0.0;
    const int start = (int) startPosition;

    // The limit to what the stem has left comes last because it prevents reading past the end. It
    // may undercut the 256-sample minimum: a note starting 100 samples before the end gives 100.
    int length = std::max ((int) (rate * wanted), 256);
    length = std::min (length, n - start);

    out.setSize (2, length, false, false, true);

    // Output channel 1 falls back to channel 0 of a mono stem, so both sides carry sound.
    for (int c = 0; c < 2; ++c)
    {
        if (stem.audio.hasBeenCleared())
            out.clear (c, 0, length);
        else
            out.copyFrom (c, 0, stem.audio, std::min (c, lastChannel (stem.audio)), start, length);
    }

    // The ramps keep the cut edges from clicking, and as fractions of the clip they cannot
    // overlap. At 48 kHz, 84000 samples fade in over 128 and out over 1920; a clip of 256 uses 32
    // and 64.
    const int fadeIn = std::min (length / 8, 128);
    const int fadeOut = std::min (length / 4, (int) (rate * 0.04));

    if (fadeIn > 0)
        out.applyGainRamp (0, fadeIn, 0.0f, 1.0f);

    if (fadeOut > 0)
        out.applyGainRamp (length - fadeOut, fadeOut, 1.0f, 0.0f);

    sampleRate = rate;
    note = strongest->note;
    // Taken from the final length, which the end of the stem may have made shorter than the wanted
    // time.
    seconds = (double) length / rate;
    return true;
}

void CaptureEngine::splitRegisters()
{
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    double rate = 48000.0;

    {
        const juce::ScopedLock sl (lock);
        // The lock is held just long enough to take a share of the buffer. That share keeps the
        // audio alive through the long analysis, even if the engine's song is replaced meanwhile.
        audio = song.share();
        rate = songRate;
    }

    // The song is read in place; the spectra read it again for every stem.
    auto spectra = RegisterSpectra::analyse (*audio, rate, *workProgress.load(), &cancelRequested);

    if (spectra == nullptr)
        return;

    const float progressAfter[] = { 0.8f, 0.86f, 0.92f };
    std::vector<CaptureStem> made;

    for (int kind = bassRegister; kind <= drumsRegister; ++kind)
    {
        // Finished stems stay in the local list until the end, so a cancel here leaves no partial
        // set in the engine.
        if (cancelRequested.load())
            return;

        made.push_back (makeRegisterStem (*spectra, kind));

        // The array has one value for each kind before drumsRegister; this test keeps the last
        // kind from reading past it.
        if (kind < drumsRegister)
            workProgress.load()->store (progressAfter[kind]);
    }

    // All stems are made, so the spectra are freed before the lock is taken and other threads do
    // not wait for that.
    spectra.reset();

    // New stems are appended, so those already listed keep the positions that selectedStem and
    // each instrument's stemIndex refer to.
    const juce::ScopedLock sl (lock);
    for (auto& stem : made)
        stems.push_back (std::move (stem));
}

CaptureStem CaptureEngine::makeRegisterStem (const RegisterSpectra& spectra, int kind)
{
    CaptureStem stem;
    // The names are listed in the order of the register kinds. The clamp protects this lookup
    // alone; makeStem receives kind as it came.
    stem.name = registerStemNames[juce::jlimit (0, 3, kind)];
    stem.audio = spectra.makeStem (kind);
    stem.sampleRate = spectra.sampleRate();
    stem.neural = false;
    return stem;
}

// Rates an instrument from 0 to 100: 6 points a note up to 35, 25 for a good fit, 20 for a table
// or sample set, and 20 if a lane instrument can be made from it. Four notes with all the rest
// give 24 + 65 = 89. Without notes the score is 0, whatever else was found.
int CaptureEngine::instrumentScore (const CaptureInstrument& instrument)
{
    if (instrument.notes.empty())
        return 0;

    const auto& r = instrument.result;
    const size_t noteCount = instrument.notes.size();
    int score = (int) std::min<size_t> (6 * noteCount, 35);
    score += r.ok ? 25 : 0;
    score += r.table != nullptr || r.sampleSet != nullptr ? 20 : 0;
    score += makeLaneInstrument (r) != nullptr ? 20 : 0;
    return juce::jlimit (0, 100, score);
}

void CaptureEngine::updateFitScore()
{
    // Under the lock throughout, so two updates store their scores in the order they ran.
    const juce::ScopedLock sl (lock);

    // -1 stands for no instruments at all, as distinct from 0 for instruments that have no notes.
    int best = -1;
    for (const auto& instrument : instruments)
        best = std::max (best, instrumentScore (instrument));

    fitScore.store (best);
}

double CaptureEngine::estimateSongTempo() const
{
    std::vector<SongNote> source;

    {
        const juce::ScopedLock sl (lock);

        // Takes the first match in list order with at least four notes. Names with "bass" or "low"
        // are tried before drums, and the engine's own notes serve if neither is found.
        const auto pick = [this] (auto&& accepts) -> const CaptureInstrument*
        {
            for (const auto& instrument : instruments)
                if (accepts (instrument) && instrument.notes.size() > 3)
                    return &instrument;
            return nullptr;
        };

        const CaptureInstrument* chosen = pick ([] (const CaptureInstrument& i) { return isTempoSourceName (i.name); });

        if (chosen == nullptr)
            chosen = pick ([] (const CaptureInstrument& i) { return i.isDrum; });

        // chosen points into the instrument list and is valid only under the lock, so the notes
        // are copied out and the estimate runs after the lock is released.
        source = chosen != nullptr ? chosen->notes : notes;
    }

    return estimateTempo (source);
}

// Builds a song from one stem: its lanes come from the instruments fitted to that stem or, if
// there are none, from the engine's current notes and result. The stem itself becomes the full
// mix, and the song without it the mix-minus. Returns null if no lane can be made.
std::shared_ptr<Song> CaptureEngine::buildStemSong (int stemIndex) const
{
    const juce::ScopedLock sl (lock);

    if (stemIndex < 0 || stemIndex >= (int) stems.size())
        return nullptr;

    std::vector<const CaptureInstrument*> candidates;
    for (const auto& instrument : instruments)
        if (instrument.stemIndex == stemIndex && instrument.result.ok && ! instrument.notes.empty())
            candidates.push_back (&instrument);

    const auto& stem = stems[(size_t) stemIndex];
    auto built = std::make_shared<Song>();

    if (candidates.empty())
    {
        // The current notes and result are used for the selected stem alone; another stem without
        // instruments gives no song.
        if (stemIndex != selectedStem || notes.empty() || ! result.ok)
            return nullptr;

        auto instrument = makeLaneInstrument (result);
        if (instrument == nullptr)
            return nullptr;

        built->tempo = estimateTempo (notes);
        appendLane (*built, stem.name.toUpperCase(), lanePalette[0], std::move (instrument), notes);
    }
    else
    {
        built->tempo = estimateTempo (candidates.front()->notes);

        // j counts candidates, not lanes, so one that yields no lane instrument leaves its colour
        // unused and the later ones keep theirs.
        for (size_t j = 0; j < candidates.size(); ++j)
            if (auto instrument = makeLaneInstrument (candidates[j]->result))
                appendLane (*built, laneNameFor (candidates[j]->name), lanePalette[j % lanePalette.size()],
                            std::move (instrument), candidates[j]->notes);
    }

    if (built->lanes.empty())
        return nullptr;

    built->sampleRate = songRate;
    built->fullMix.makeCopyOf (stem.audio);

    const bool haveAudio = song.getNumChannels() > 0 && stem.audio.getNumChannels() > 0;
    // Just the stretch that both buffers cover can be subtracted: 480000 and 479232 samples give
    // 479232. If either has no channels the length is 0.
    const int n = haveAudio ? std::min (song.getNumSamples(), stem.audio.getNumSamples()) : 0;
    built->mixMinus = songMinusStems (song.get(), 2, n, { &stem.audio });

    return built;
}

std::shared_ptr<Song> CaptureEngine::buildSong() const
{
    const juce::ScopedLock sl (lock);

    if (instruments.empty())
        return nullptr;

    const bool override = lowFitOverride.load();
    auto built = std::make_shared<Song>();
    built->tempo = 120.0;

    const CaptureInstrument* tempoSource = nullptr;

    // The null test keeps the first match in the list; drums are considered only if no bass or low
    // instrument has four notes.
    for (const auto& instrument : instruments)
        if (tempoSource == nullptr && isTempoSourceName (instrument.name) && instrument.notes.size() >= 4)
            tempoSource = &instrument;

    for (const auto& instrument : instruments)
        if (tempoSource == nullptr && instrument.isDrum && instrument.notes.size() >= 4)
            tempoSource = &instrument;

    // The list is known not to be empty here, so there is a first instrument to take, even if it
    // has fewer than four notes.
    if (tempoSource == nullptr)
        tempoSource = &instruments.front();

    built->tempo = estimateTempo (tempoSource->notes);

    size_t j = 0;

    for (const auto& instrument : instruments)
    {
        const auto& r = instrument.result;
        const bool hasAudioSource = r.table != nullptr || r.sampleSet != nullptr;
        auto laneInstrument = makeLaneInstrument (r);
        bool qualifies = false;

        // The override drops the need for a good fit and for three notes, but not for a drum part
        // or an audio source. A well-fitted table instrument with two notes is left out normally
        // and let in with the override.
        if (! override)
            qualifies = r.ok && instrument.notes.size() >= 3 && (instrument.isDrum || hasAudioSource)
                        && laneInstrument != nullptr;
        else if (! instrument.notes.empty() && (instrument.isDrum || hasAudioSource))
            qualifies = laneInstrument != nullptr || r.ok;

        if (! qualifies)
            continue;

        // A colour is used up for each instrument that qualifies, even one the override lets in
        // without a lane instrument, which adds no lane.
        const auto colour = lanePalette[j++ % lanePalette.size()];

        if (laneInstrument != nullptr)
            appendLane (*built, laneNameFor (instrument.name), colour, std::move (laneInstrument), instrument.notes);
    }

    if (built->lanes.empty())
        return nullptr;

    built->sampleRate = songRate;
    // The full mix shares the capture's buffer instead of copying it, unlike the stem's audio in
    // buildStemSong.
    built->shareFullMix (song.share());

    // Every stem an instrument came from, once each, in list order.
    std::set<int> seen;
    std::vector<const juce::AudioBuffer<float>*> captured;

    for (const auto& instrument : instruments)
    {
        const int k = instrument.stemIndex;
        // insert reports true only the first time an index is seen. Without that, two instruments
        // from stem 2 would have it subtracted twice, which would put it back into the mix-minus
        // inverted.
        if (k >= 0 && k < (int) stems.size() && seen.insert (k).second)
            captured.push_back (&stems[(size_t) k].audio);
    }

    const bool haveSong = song.getNumChannels() > 0;
    built->mixMinus = songMinusStems (song.get(), song.getNumChannels(), haveSong ? song.getNumSamples() : 0, captured);

    return built;
}

// Returned by value, so the caller can go through the list after the lock is released.
std::vector<CaptureInstrument> CaptureEngine::copyInstruments() const
{
    const juce::ScopedLock sl (lock);
    return instruments;
}

int CaptureEngine::instrumentCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) instruments.size();
}

// The progress target is looked up once, at the call, so pointing workProgress elsewhere later
// does not redirect a transcription already running.
std::vector<SongNote> CaptureEngine::transcribeMonophonic (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    return capture::transcribeMonophonic (audio, sampleRate, *workProgress.load(), &cancelRequested);
}

std::vector<SongNote> CaptureEngine::detectDrumHits (const CaptureStem& stem, float songLevel)
{
    return capture::detectDrumHits (stem, songLevel, *workProgress.load(), &cancelRequested);
}

// Unlike the two calls above, the fit is not given the cancel flag, so a cancel request does not
// shorten one that is under way.
CaptureResult CaptureEngine::fitInstrument (const CaptureStem& stem, const std::vector<SongNote>& stemNotes)
{
    return capture::fitInstrument (stem, stemNotes, *workProgress.load());
}

} // namespace ravik::capture
