/*
 * Renders a song, or one lane of it, to a WAV file without using the audio thread. The
 * message-thread half checks that there is something to render, gathers the inputs into a Request
 * and queues a job. The job sets up a private processor from that Request, pulls fixed-size blocks
 * from its engine into a temporary file and moves the finished file over the target. The outcome
 * goes back to the message thread as an asynchronous call. A running job still reads the queuing
 * processor's shutdown flag, so that processor must not be destroyed before the job has ended.
 */
#include "SongRenderer.h"

#include "ProcessorState.h"

#include "RavikProcessor.h"

#include <cmath>

namespace ravik
{

namespace
{
    juce::String messageFor (bool wholeSong, const char* songText, const char* laneText)
    {
        return wholeSong ? juce::String (songText) : juce::String (laneText);
    }

    /** Runs one render on the processor's pool and hands its outcome to the message thread. A job
        removed before it ran still reports, as a cancelled render. */
    class SongRenderJob : public juce::ThreadPoolJob
    {
    public:
        explicit SongRenderJob (SongRenderer::Request r)
            : juce::ThreadPoolJob ("Song render"), request (std::move (r))
        {
        }

        ~SongRenderJob() override
        {
            if (! ran)
                report ({ false, messageFor (request.wholeSong, "Song render cancelled.", "Lane render cancelled.") });
        }

        JobStatus runJob() override
        {
            // Set before the render starts, so the destructor adds no second, "cancelled" report
            // to the one made here.
            ran = true;
            report (SongRenderer::runSongRender (request, [this] { return shouldExit(); }));
            return jobHasFinished;
        }

    private:
        void report (const SongRenderer::Outcome& outcome)
        {
            if (! request.onDone)
                return;

            // Only the callback, its editor guard and the outcome travel: the queuing processor
            // may be gone by the time this runs.
            juce::MessageManager::callAsync ([onDone = std::move (request.onDone), editor = request.editor,
                                              fromEditor = request.queuedFromEditor, outcome]
            {
                // The SafePointer becomes null when its component is deleted. The flag tells that
                // case from a render queued with no editor open, whose pointer is null from the
                // start and whose callback must still run.
                if (fromEditor && editor == nullptr)
                    return;

                onDone (outcome.success, outcome.message);
            });
        }

        SongRenderer::Request request;
        bool ran = false;
    };
}

//==============================================================================
juce::String SongRenderer::refusalFor (const Song* song, int lane)
{
    if (song == nullptr || song->lanes.empty())
        return "No active song to render.";

    // A negative lane passes, as it stands for the whole song. makeRequest indexes the lane list
    // without a test of its own and relies on this one.
    if (lane >= static_cast<int> (song->lanes.size()))
        return "No active song lane to render.";

    return {};
}

SongRenderer::Request SongRenderer::makeRequest (RavikProcessor& processor, const Song& song, int lane,
                                                 const juce::File& target, Callback onDone)
{
    Request r;
    r.processor = &processor;

    r.song = std::make_shared<Song>();
    r.song->tempo = song.tempo;

    // A lane render gets a one-lane list, so the lane's index becomes 0 and the masks, which count
    // in the original order, no longer fit it. audibleLanes ignores them for such a render.
    if (lane < 0)
        r.song->lanes = song.lanes;
    else
        r.song->lanes.push_back (song.lanes[(size_t) lane]);

    auto& engine = processor.engine;
    r.target = target;
    const double preparedRate = engine.preparedSampleRate();
    // A prepared rate of 1000 Hz or less, or NaN, falls back to 48000 Hz.
    r.sampleRate = preparedRate > 1000.0 ? preparedRate : 48000.0;
    r.tableA = processor.tables.get (static_cast<int> (EngineParams::read (processor.engineParams.osc[0].table)));
    r.tableB = processor.tables.get (static_cast<int> (EngineParams::read (processor.engineParams.osc[1].table)));
    r.sampleSet = engine.sampleSetSnapshot();
    r.state = processor.apvts.copyState();
    r.fxOrder = processor.fxOrderString();
    r.tail = processor.getTailLengthSeconds();
    r.wholeSong = lane < 0;
    r.muteMask = engine.laneMutes();
    r.soloMask = engine.laneSolos();
    r.mixMinusGain = engine.mixMinusLevel();
    r.fullMixGain = engine.fullMixLevel();
    r.onDone = std::move (onDone);

    if (auto* editor = processor.getActiveEditor())
    {
        r.editor = editor;
        r.queuedFromEditor = true;
    }

    return r;
}

void SongRenderer::renderSongToFile (RavikProcessor& processor, int lane, const juce::File& target, Callback onDone)
{
    // One snapshot serves both the check and the copy, so the lane index is used on the same song
    // it was tested against.
    const auto song = processor.engine.songSnapshot();
    const auto refusal = refusalFor (song.get(), lane);

    if (refusal.isNotEmpty())
    {
        if (onDone)
            onDone (false, refusal);

        return;
    }

    queue (processor.pool, makeRequest (processor, *song, lane, target, std::move (onDone)));
}

void SongRenderer::queue (juce::ThreadPool& pool, Request request)
{
    // The pool owns the job (true) and deletes it after it ran or when it is removed; the report
    // of a render that never started depends on that deletion.
    pool.addJob (new SongRenderJob (std::move (request)), true);
}

//==============================================================================
std::shared_ptr<Song> SongRenderer::audibleLanes (const Song& song, bool wholeSong, uint64_t muteMask, uint64_t soloMask)
{
    auto kept = std::make_shared<Song>();
    kept->tempo = song.tempo;

    for (size_t i = 0; i < song.lanes.size(); ++i)
    {
        // Mute wins over solo: with mute 0b010 and solo 0b110 only lane 2 is kept, as lane 1 is
        // soloed but muted. The modulo keeps the shift below 64, where it is defined, so lane 64
        // shares bit 0 with lane 0.
        const uint64_t bit = uint64_t { 1 } << (i % 64);
        const bool audible = (muteMask & bit) == 0 && (soloMask == 0 || (soloMask & bit) != 0);

        if (! wholeSong || audible)
            kept->lanes.push_back (song.lanes[i]);
    }

    return kept;
}

double SongRenderer::lastNoteEnd (const Song& song) noexcept
{
    // Every note is looked at, since a long early note can end after a later one. A song without
    // notes gives 0, which runSongRender takes as nothing to render.
    double end = 0.0;

    for (const auto& lane : song.lanes)
        for (const auto& n : lane.notes)
            end = std::max (end, n.start + n.length);

    return end;
}

int64_t SongRenderer::totalFrames (double end, double tail, double sampleRate) noexcept
{
    const double frames = std::ceil ((end + tail) * sampleRate);

    // The first test is negated so that NaN is refused too, and both come before the cast, which
    // is undefined for values out of range. An end of 2 s with a 6 s tail at 48000 Hz gives 384000
    // frames.
    if (! (frames >= 0.0) || frames > static_cast<double> (maxFrames))
        return -1;

    return static_cast<int64_t> (frames);
}

juce::File SongRenderer::temporaryFileFor (const juce::File& target)
{
    // Staying in the target's folder lets the final step be a move on the same volume, and the
    // random part keeps two renders to one target from writing into the same file.
    return target.getSiblingFile (target.getFileName() + ".part-" + juce::Uuid().toString());
}

//==============================================================================
SongRenderer::Outcome SongRenderer::runSongRender (const Request& request, const std::function<bool()>& shouldStop)
{
    const bool whole = request.wholeSong;
    const auto failed = [whole] { return Outcome { false, messageFor (whole, "Could not write the rendered song.",
                                                                      "Could not write the rendered lane.") }; };

    if (request.song == nullptr)
        return failed();

    // Lanes are filtered before the length is measured, so a late note in a muted lane does not
    // lengthen the file.
    const auto song = audibleLanes (*request.song, whole, request.muteMask, request.soloMask);
    const double end = lastNoteEnd (*song);

    if (end <= 0.0)
        return { false, messageFor (whole, "Nothing audible to render (check mute/solo).", "The selected lane has no notes.") };

    const int64_t total = totalFrames (end, request.tail, request.sampleRate);

    if (total < 0)
        return failed();

    auto renderer = std::make_unique<RavikProcessor>();
    // The timer's table sync and body rebuilds would run on the message thread while this thread
    // drives the same engine.
    renderer->stopTimer();
    {
        juce::CriticalSection unsharedLock;   // the private processor's tree is seen by no other thread
        fx::installState (renderer->apvts, unsharedLock, request.state);
    }
    renderer->setFxOrderString (request.fxOrder);
    renderer->prepareToPlay (request.sampleRate, blockSize);

    auto& engine = renderer->engine;
    // The tables come straight from the request, so the sound does not depend on what this
    // processor's own bank holds.
    engine.setOscTables (request.tableA, request.tableB);
    engine.setSampleSet (request.sampleSet);
    engine.publishSong (song);
    engine.setStemGains (request.mixMinusGain, request.fullMixGain);
    engine.setHostTempo (song->tempo);
    // The timer that rebuilds body responses is stopped, so the job does it before the first
    // block.
    engine.rebuildBodyImpulse (renderer->engineParams);
    // The render runs on past the last note for the tail, where a looping song could start again.
    engine.setLooping (false);
    engine.setPlaying (true);

    // The output ramp exists to soften a plug-in's first block; a render starts on its settled
    // value so a note at 0 s keeps its attack.
    engine.settleBypassRamp (EngineParams::read (renderer->engineParams.bypass) > 0.5f);

    const auto temporary = temporaryFileFor (request.target);

    if (temporary.exists())
        temporary.deleteFile();

    bool ok = true;
    bool cancelled = false;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer;
        auto stream = std::make_unique<juce::FileOutputStream> (temporary, fileBufferSize);

        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            writer.reset (wav.createWriterFor (stream.get(), request.sampleRate, 2, 24, {}, 0));

            // If no writer was made, the unique_ptr keeps the stream and closes the file at the
            // end of this scope, before the file is deleted below.
            if (writer != nullptr)
                stream.release(); // the writer owns it now
        }

        ok = writer != nullptr;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int64_t written = 0;

        while (ok && written < total)
        {
            if ((request.processor != nullptr && request.processor->shuttingDown.load()) || (shouldStop && shouldStop()))
            {
                cancelled = true;
                ok = false;
                break;
            }

            buffer.clear();
            midi.clear();
            engine.render (buffer, midi, renderer->engineParams);

            // The engine renders full blocks and only the last one is cut: 1200 frames are written
            // as 512, 512 and 176. A failed write clears ok and so ends the loop.
            const auto n = static_cast<int> (std::min<int64_t> (blockSize, total - written));
            ok = writer->writeFromAudioSampleBuffer (buffer, 0, n);
            written += n;
        }

        // Destroying the writer completes the header and closes the file.
    }

    // A buffered write that failed only when the file was closed shows up as a short file.
    if (ok)
        ok = temporary.getSize() >= total * 6 + 44;

    if (ok)
        ok = temporary.replaceFileIn (request.target);

    if (! ok && temporary.exists())
        temporary.deleteFile();

    renderer.reset();

    // Tested before ok, which a cancel clears as well; the other way round a cancelled render
    // would be reported as a write error.
    if (cancelled)
        return { false, messageFor (whole, "Song render cancelled.", "Lane render cancelled.") };

    if (! ok)
        return failed();

    return { true, (whole ? "Rendered full song to " : "Rendered synth lane to ") + request.target.getFileName() };
}

} // namespace ravik
