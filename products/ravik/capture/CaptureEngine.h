#pragma once

#include "CaptureTypes.h"
#include "ModelManager.h"
#include "RegisterSplit.h"
#include "Song.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ravik::capture
{

/** The shared state and job runner of capture: the loaded song, its stems, the notes and fit of
    the selected stem and a status line, with one background job at a time on its own pool.
    Listeners hear of every change through change messages. The processor owns one, built right
    after the model manager it refers to and destroyed before it.

    Operations copy what they need under `lock`, compute on the copies outside it and store their
    results in one step under it, so the editor never waits for a computation. The song builders
    are the exception: they run under `lock` throughout, as they are copies themselves. */
class CaptureEngine : public juce::ChangeBroadcaster
{
public:
    /** How long the destructor lets a running job notice the stop request before it waits
        without limit for the job to return. */
    static constexpr int defaultJobStopTimeoutMs = 15000;

    /** Called by setStatus with every text and progress, on the thread that set them. */
    using StatusObserver = std::function<void (const juce::String&, float)>;

    explicit CaptureEngine (ModelManager& modelManager);

    /** Cancels the running capture, removes every job, and returns only once no job runs. */
    ~CaptureEngine() override;

    // Jobs and status --------------------------------------------------------------------------

    /** Starts the job on the pool, unless one is queued or running: then the job is destroyed
        unrun. A job that throws ends with a "Couldn't finish capture" status at progress 0; every
        job ends with busy cleared, cancel cleared and a change message. */
    void runJob (std::function<void()> job);

    /** Stores the status text, then the progress, then tells the observer and the listeners. */
    void setStatus (const juce::String& text, float newProgress);

    /** For tests and diagnostics; set it before any job runs. */
    void setStatusObserver (StatusObserver observer);

    /** The stems' names in order, " (neural)" appended to those a model made. */
    std::vector<juce::String> stemNames() const;

    /** A short clip of the selected stem around its strongest note (largest length x velocity),
        faded in and out, for the audition player. False, with the outputs left alone, when there
        is no note, no valid selected stem, or a stem without samples or rate. */
    bool makeAuditionSnippet (juce::AudioBuffer<float>& out, double& sampleRate, int& note, double& seconds) const;

    // Register split -------------------------------------------------------------------------------

    /** Splits the song into "Bass register", "Mid register", "High register" and "Drums" and
        appends them to the stems; a song under 8192 samples appends nothing. Stores progress
        0.3 to 0.92 as it goes, without status texts. Ignores cancel. */
    void splitRegisters();

    /** One register stem, named after the kind, at the analysed song's rate, not neural. */
    static CaptureStem makeRegisterStem (const RegisterSpectra& spectra, int kind);

    // Fit score and tempo --------------------------------------------------------------------------

    /** Rates the instruments 0..100 by notes, fit and playability and stores the best rating in
        fitScore (-1 without instruments). */
    void updateFitScore();

    /** One instrument's rating as updateFitScore computes it. */
    static int instrumentScore (const CaptureInstrument& instrument);

    /** The tempo of the first bass or low instrument with more than 3 notes, else of the first
        drum instrument with more than 3 notes, else of the selected stem's notes. */
    double estimateSongTempo() const;

    // Model-free listening and fitting ---------------------------------------------------------------
    // Pure work on the caller's copies; each stores its own steps of `progress` and nothing else.

    /** The stem as one melodic line of notes, in time order. */
    std::vector<SongNote> transcribeMonophonic (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** Kick, snare and hat hits of a drum stem; songLevel is stemRms of the whole song. */
    std::vector<SongNote> detectDrumHits (const CaptureStem& stem, float songLevel);

    /** Zones, a wavetable and an engine choice for a pitched stem and its notes. */
    CaptureResult fitInstrument (const CaptureStem& stem, const std::vector<SongNote>& stemNotes);

    // Songs -----------------------------------------------------------------------------------------

    /** A Song from the fitted instruments of stem k (or, failing those, from the selected notes and
        result when k is the selected stem), over that stem taken out of the song. Null when there
        is nothing to play. */
    std::shared_ptr<Song> buildStemSong (int stemIndex) const;

    /** A Song with a lane per qualifying instrument (the FORCE override admits weaker fits) over
        the song with every captured stem taken out. Null when no lane qualifies. */
    std::shared_ptr<Song> buildSong() const;

    std::vector<CaptureInstrument> copyInstruments() const;
    int instrumentCount() const;

    // State ------------------------------------------------------------------------------------------

    ModelManager& models;
    std::atomic<bool> lowFitOverride { false };
    std::atomic<int> fitScore { -1 };          // 0..100, -1: none
    std::atomic<int> songBuildState { 0 };     // the editor's record of its last song build
    std::atomic<bool> busy { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<float> progress { 0.0f };      // 0..1

    /** Read by the destructor; tests shorten it. */
    std::atomic<int> jobStopTimeoutMs { defaultJobStopTimeoutMs };

    juce::CriticalSection lock;                // guards everything below but the pool
    juce::String status;
    juce::String songName;
    juce::AudioBuffer<float> song;
    double songRate = 48000.0;
    std::vector<CaptureStem> stems;
    std::vector<SongNote> notes;
    int selectedStem = -1;
    CaptureResult result;
    std::vector<CaptureInstrument> instruments;
    bool truncated = false;
    StatusObserver statusObserver;

    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (CaptureEngine)

private:
    class JobWrapper;
};

} // namespace ravik::capture
