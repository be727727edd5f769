#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace juce
{
// The framework's own step of its Linux message loop (what the standalone program's loop runs):
// waits for the next event, then dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace qrlbench
{

/** How an editor is watched: a window on the (virtual) X display, first with no audio thread for
    `noAudioSeconds`, then for `seconds`, the first half with the audio thread playing silence,
    the second half fed the demo signal, both under a play head that reports a running
    transport. */
struct EditorIdleOptions
{
    /** First the window alone, with no audio thread at all. */
    double noAudioSeconds = 10.0;
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    /** Fills one block of the demo signal; `start` is its first sample since the demo began.
        Default: a 220 Hz tone at -12 dBFS with an 8th-note gate. */
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&, juce::int64 start)> demo;
};

/** CPU time per second of wall time (1 = one whole core): the message thread's, and for the
    phase without audio also the whole process's (every thread, the framework's timer thread
    included). */
struct EditorIdleFigures
{
    double noAudio = 0.0;
    double noAudioProcess = 0.0;
    double silent = 0.0;
    double playing = 0.0;
};

namespace detail
{
    /** Creates the window-manager atoms the framework looks up only if they exist; see
        WindowManagerAtoms.cpp. */
    void makeWindowManagerAtoms();

    inline double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    inline double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Runs the message loop the way a standalone program or a host does: blocked until the next
        event. (runDispatchLoopUntil polls instead, sleeping a millisecond between empty looks,
        which alone costs a few percent of a core here and would be counted as the editor's.) */
    inline void runMessageLoopFor (double seconds)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    /** The message thread's and the process's CPU time per second of wall time over `seconds`. */
    inline std::pair<double, double> watchMessageLoop (double seconds)
    {
        const double threadBefore = threadCpuSeconds(), processBefore = processCpuSeconds();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        runMessageLoopFor (seconds);
        const double wall = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wallBefore);
        if (wall <= 0.0)
            return { 0.0, 0.0 };
        return { (threadCpuSeconds() - threadBefore) / wall, (processCpuSeconds() - processBefore) / wall };
    }

    /** A running transport that moves with the blocks played. */
    class PlayingHead : public juce::AudioPlayHead
    {
    public:
        PlayingHead (double rate, double tempo) : sampleRate (rate), bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            const auto samples = position.load();
            const double seconds = (double) samples / sampleRate;
            info.setIsPlaying (true);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samples);
            info.setTimeInSeconds (seconds);
            info.setPpqPosition (seconds * bpm / 60.0);
            return info;
        }

        void advance (int samples) { position += samples; }

    private:
        const double sampleRate, bpm;
        std::atomic<juce::int64> position { 0 };
    };

    /** Calls processBlock at the pace of real audio, silent or with the demo signal. */
    class PacedAudioThread : public juce::Thread
    {
    public:
        PacedAudioThread (juce::AudioProcessor& p, PlayingHead& h, const EditorIdleOptions& o)
            : juce::Thread ("editor idle audio"), processor (p), head (h), options (o)
        {
            const int channels = juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
            buffer.setSize (channels, o.blockSize);
            midi.ensureSize (4096);
        }

        std::atomic<bool> playDemo { false };

        void run() override
        {
            const double blockMs = 1000.0 * options.blockSize / options.sampleRate;
            double next = juce::Time::getMillisecondCounterHiRes();
            juce::int64 demoStart = 0;

            while (! threadShouldExit())
            {
                buffer.clear();
                midi.clear();
                if (playDemo.load())
                {
                    if (options.demo)
                        options.demo (buffer, midi, demoStart);
                    else
                        defaultDemo (demoStart);
                    demoStart += options.blockSize;
                }

                processor.processBlock (buffer, midi);
                head.advance (options.blockSize);

                next += blockMs;
                const double wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0.0)
                    juce::Thread::sleep ((int) wait);
            }
        }

    private:
        void defaultDemo (juce::int64 start)
        {
            const double gateSamples = options.sampleRate * 60.0 / options.bpm / 2.0;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = start + i;
                const bool open = std::fmod ((double) t, gateSamples) < 0.6 * gateSamples;
                const float v = open ? 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) t / options.sampleRate) : 0.0f;
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, v);
            }
        }

        juce::AudioProcessor& processor;
        PlayingHead& head;
        const EditorIdleOptions& options;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };
} // namespace detail

/** Opens the processor's editor in a window, runs the message loop for the given time, first with
    silence and then with the demo signal, and returns (and prints) the message thread's CPU time
    as a fraction of one core for each half. Call on the message thread, with a display. */
inline EditorIdleFigures measureEditorIdle (juce::AudioProcessor& processor, const EditorIdleOptions& options = {})
{
    detail::PlayingHead head (options.sampleRate, options.bpm);
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    detail::makeWindowManagerAtoms();

    EditorIdleFigures figures;
    {
        juce::DocumentWindow window (processor.getName(), juce::Colours::black, 0, false);
        window.setContentNonOwned (processor.createEditorIfNeeded(), true);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);

        // A moment for the window to map and the first paints to pass, not counted.
        detail::runMessageLoopFor (0.3);
        std::tie (figures.noAudio, figures.noAudioProcess) = detail::watchMessageLoop (options.noAudioSeconds);

        detail::PacedAudioThread audio (processor, head, options);
        audio.startThread (juce::Thread::Priority::highest);
        figures.silent = detail::watchMessageLoop (0.5 * options.seconds).first;
        audio.playDemo.store (true);
        figures.playing = detail::watchMessageLoop (0.5 * options.seconds).first;

        audio.stopThread (2000);
        window.clearContentComponent();
    }

    if (auto* editor = processor.getActiveEditor())
        delete editor;

    processor.setPlayHead (nullptr);
    processor.releaseResources();

    std::printf ("%s editor: no audio %.2f %% of one core on the message thread, %.2f %% for the whole process; "
                 "message thread %.2f %% with silence playing, %.2f %% with the demo\n",
                 processor.getName().toRawUTF8(), 100.0 * figures.noAudio, 100.0 * figures.noAudioProcess,
                 100.0 * figures.silent, 100.0 * figures.playing);
    return figures;
}

/** The same watch of an empty window of the editor's size, no processor: what the framework's
    window alone costs on this machine (its display-refresh timer, tooltip and mouse polling), the
    floor under every editor's figure. */
inline std::pair<double, double> measureEmptyWindowIdle (int width, int height, double seconds = 10.0)
{
    detail::makeWindowManagerAtoms();
    std::pair<double, double> figures;
    {
        juce::DocumentWindow window ("empty", juce::Colours::black, 0, false);
        juce::Component content;
        content.setSize (width, height);
        window.setContentNonOwned (&content, true);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        detail::runMessageLoopFor (0.3);
        figures = detail::watchMessageLoop (seconds);
        window.clearContentComponent();
    }
    std::printf ("empty %d x %d window: %.2f %% of one core on the message thread, %.2f %% for the whole process\n",
                 width, height, 100.0 * figures.first, 100.0 * figures.second);
    return figures;
}

} // namespace qrlbench
