// Built with ThreadSanitizer: the engine's figures that a message-thread timer and the song
// renderer read (latency, sample rate) while the host prepares the engine on its own thread.

#include "SynthEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (EngineThreads, LatencyAndRateReadWhileAnotherThreadPrepares)
{
    ravik::SynthEngine engine;
    engine.prepare (48000.0, 512, 2);
    const int latencyHq = engine.latencySamples();

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<bool> sane { true };

    std::thread timer ([&]
    {
        while (! done.load())
        {
            const int latency = engine.latencySamples();
            const double rate = engine.preparedSampleRate();

            if (latency < 0 || latency > 64 || ! (rate == 44100.0 || rate == 48000.0 || rate == 96000.0))
                sane.store (false);

            reads.fetch_add (1);
        }
    });

    for (int i = 0; i < 12; ++i)
        engine.prepare (i % 3 == 0 ? 96000.0 : (i % 3 == 1 ? 44100.0 : 48000.0), i % 2 == 0 ? 256 : 512, 2);

    // Make sure the reader overlapped at least the end of the preparations.
    while (reads.load() < 100)
        std::this_thread::yield();

    done.store (true);
    timer.join();

    EXPECT_TRUE (sane.load());
    EXPECT_EQ (engine.preparedSampleRate(), 48000.0);
    EXPECT_EQ (engine.latencySamples(), latencyHq);
}
