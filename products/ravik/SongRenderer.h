#pragma once

#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class RavikProcessor;

namespace ravik
{

/** Offline render of the current song, or of one of its lanes, to a stereo 24-bit WAV file.

    renderSongToFile copies everything the render needs on the message thread and queues a job on
    the processor's pool. The job feeds those copies to a RavikProcessor of its own and writes
    what its engine renders to a temporary file beside the target; only a complete file replaces
    the target, so an earlier file survives a render that fails or is cancelled.

    Of the queuing processor it reads `engine`, `tables`, `engineParams`, `apvts`,
    `fxOrderString()`, `getTailLengthSeconds()`, `getActiveEditor()` and `pool` when queuing,
    and only `shuttingDown` while the job runs. */
class SongRenderer
{
public:
    /** Success flag and a status line for the user. */
    using Callback = std::function<void (bool, const juce::String&)>;

    static constexpr int blockSize = 512;
    static constexpr int fileBufferSize = 32768;

    /** A render's own copy of its inputs; nothing in it follows later edits. */
    struct Request
    {
        const RavikProcessor* processor = nullptr;  // only its shuttingDown flag is read
        std::shared_ptr<Song> song;                 // tempo and the lanes to render, no stems
        juce::File target;
        double sampleRate = 48000.0;
        std::shared_ptr<Wavetable> tableA, tableB;
        std::shared_ptr<SampleSet> sampleSet;
        juce::ValueTree state;                      // copy of the parameter tree
        juce::String fxOrder;
        double tail = 6.0;                          // seconds rendered after the last note ends
        bool wholeSong = true;
        uint64_t muteMask = 0, soloMask = 0;
        float mixMinusGain = 0.8f, fullMixGain = 0.0f;
        Callback onDone;

        /** The editor that was showing when the render was queued (null if none). Once it is
            deleted, its callback is not called: the closure belongs to it. */
        juce::Component::SafePointer<juce::Component> editor;
        bool queuedFromEditor = false;
    };

    struct Outcome
    {
        bool success = false;
        juce::String message;
    };

    /** Message thread. lane < 0 renders the whole song (honouring mute and solo), otherwise that
        lane alone. Returns at once; a refusal calls onDone synchronously, otherwise onDone is
        called once on the message thread when the job is over. */
    static void renderSongToFile (RavikProcessor& processor, int lane, const juce::File& target, Callback onDone);

    /** The refusal message when song has nothing to render for lane (negative: the whole song),
        else an empty string. */
    static juce::String refusalFor (const Song* song, int lane);

    /** Message thread: the copies a render of lane of song (the processor's current song) takes
        from the processor. */
    static Request makeRequest (RavikProcessor& processor, const Song& song, int lane, const juce::File& target,
                                Callback onDone);

    /** Adds a job running the request to pool. Its onDone is called once on the message thread,
        also when the job is removed before it ran (as a cancelled render), unless the editor the
        request was queued from has been deleted by then. */
    static void queue (juce::ThreadPool& pool, Request request);

    /** The job body, on a pool thread (any thread works): renders, writes and moves the file.
        shouldStop is polled before every block, as is the queuing processor's shuttingDown. */
    static Outcome runSongRender (const Request& request, const std::function<bool()>& shouldStop = {});

    /** Frames of a render of notes ending at end seconds: ceil ((end + tail) x sampleRate). */
    static int64_t totalFrames (double end, double tail, double sampleRate) noexcept;

    /** Longest render supported, in frames (about 12 hours at 48 kHz); longer ones are refused. */
    static constexpr int64_t maxFrames = 0x7fffffff;

    /** The name of a new temporary file next to target: its file name, ".part-" and 32 lower-case
        hexadecimal digits of a random version-4 UUID. */
    static juce::File temporaryFileFor (const juce::File& target);

    /** The song's lanes that a whole-song render plays under the masks (all of them for a lane
        render), as a new song with the same tempo. */
    static std::shared_ptr<Song> audibleLanes (const Song& song, bool wholeSong, uint64_t muteMask, uint64_t soloMask);

    /** The latest note end over all lanes, at least 0. */
    static double lastNoteEnd (const Song& song) noexcept;
};

} // namespace ravik
