#pragma once

#include "CaptureState.h"
#include "CaptureTypes.h"
#include "ModelManager.h"
#include "SharedAudioBuffer.h"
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

    /** Stores the status text, then the progress, then tells the observer and the listeners.
        While a song capture runs the progress only moves forward: a lower figure is kept at the
        one already reached. */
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

    // Song capture ------------------------------------------------------------------------------------

    /** Songs are read at rates in this range and with at most this many channels; a header outside
        them is refused before anything is allocated. At most this many seconds are read. */
    static constexpr double minSongRate = 1000.0;
    static constexpr double maxSongRate = 384000.0;
    static constexpr int maxSongChannels = 64;
    static constexpr int minSongSamples = 1024;
    static constexpr double maxSongSeconds = 360.0;

    /** The whole capture job: reads the song, finds its stems, transcribes and fits the ones worth
        playing, refines the instruments, builds the song from them (see takeBuiltSong) and leaves
        a summary in the status line and the outcome in `state`. A cancelled capture builds no
        song and clears what it found. */
    void captureSong (const juce::String& path);

    /** The song the last capture built, handed over once (null when there is none new). The
        processor takes it on the message thread and publishes it, editor or not. */
    std::shared_ptr<Song> takeBuiltSong();

    /** Where the current or last song capture stands. */
    CaptureState captureState() const noexcept { return state.load(); }

    /** Counts song captures that ended (done, failed or cancelled), so a reader sees each end once. */
    int finishedCaptureCount() const noexcept { return finishedCaptures.load(); }

    /** Empties the engine and loads the song (at most six minutes, two channels). False when the
        file cannot be read or is too short, its header is implausible or it has too few samples.
        A refusal that needs its own words (audio holding NaN or infinity) puts its status line
        into failure when given. */
    bool readSong (const juce::String& path, juce::String* failure = nullptr);

    /** Appends "FULL MIX" and the separated stems: neural when the runtime and models allow it,
        else the register split. */
    void findInstruments();

    /** Four-model spectral separation; hands over to separateDemucs when fewer than four models
        load. True when stems were appended. */
    bool separateNeural();

    /** Six-stem waveform separation. True when stems were appended. */
    bool separateDemucs();

    /** Notes of a pitched stem from the neural transcriber; empty on any failure. */
    std::vector<SongNote> runBasicPitch (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** Job bodies behind TRANSCRIBE and FIT INSTRUMENT. */
    void transcribeJob (int stemIndex);
    void fitJob (int stemIndex);

    /** Transcribes stem k into notes and selects it. */
    void transcribeStem (int stemIndex);

    /** Fits the current notes to stem k and replaces that stem's instruments. */
    void fitStem (int stemIndex);

    /** Neural notes when available, else the monophonic line, plus chord notes for accompaniment
        stems with few notes; sorted by start. */
    std::vector<SongNote> transcribePitched (const CaptureStem& stem);

    /** Drops out-of-range notes and cross-register duplicates and overtones of register instruments. */
    void cleanRegisterHarmonics();

    /** Splits accompaniment instruments with many notes into Low, Mid and High range instruments. */
    void splitByRange();

    /** The song name shown for a path: the file name without its last extension; both "\\" and
        "/" separate folders. */
    static juce::String songNameFromPath (const juce::String& path);

    /** The status line after a capture with these instrument names. */
    static juce::String captureSummary (const std::vector<juce::String>& shortNames, bool wasTruncated);

    /** A stem name up to its first " (". */
    static juce::String shortStemName (const juce::String& name);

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
    // Never changed once loaded (a new song replaces the pointer), so the stems, the split and the
    // built songs read it in place through shared pointers and views.
    SharedAudioBuffer song;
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

    /** Runs the capture's phases; captureSong wraps it to record the outcome. */
    void runSongCapture (const juce::String& path);
    void enterState (CaptureState next);

    std::atomic<CaptureState> state { CaptureState::idle };
    std::atomic<int> finishedCaptures { 0 };
    std::atomic<bool> songCaptureRunning { false };

    // What the steps store their own progress figures into: `progress` itself for the single
    // jobs, a figure nobody shows during a song capture (whose steps would move it backwards).
    std::atomic<float> stepProgress { 0.0f };
    std::atomic<std::atomic<float>*> workProgress { &progress };

    std::shared_ptr<Song> builtSong; // guarded by lock
};

} // namespace ravik::capture
