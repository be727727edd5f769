// The capture engine's job runner and teardown under AddressSanitizer: a job still writing into
// the engine after the destructor's stop allowance would show up here as a use after free.

#include "CaptureEngine.h"
#include "ModelManager.h"

#include "../../RavikTestHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;

void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        juce::Thread::sleep (1);
}

TEST (RavikCaptureTeardownSanitized, AJobThatOutlivesTheAllowanceFinishesBeforeTheMembersGo)
{
    // The job outlasts both the engine's allowance and the few seconds the thread pool's own
    // destructor would wait before killing its thread.
    {
        ModelManager manager;
        auto engine = std::make_unique<CaptureEngine> (manager);
        engine->jobStopTimeoutMs.store (20);

        std::atomic<bool> started { false }, finished { false };
        auto* e = engine.get();

        engine->runJob ([&, e]
        {
            started = true;
            juce::Thread::sleep (6500);
            e->setStatus ("still here", 0.5f);
            {
                const juce::ScopedLock sl (e->lock);
                e->stems.push_back (CaptureStem { "late", juce::AudioBuffer<float> (2, 4096), 48000.0, false });
                e->notes.push_back ({ 0.0, 0.25, 60, 0.8f });
                e->song.setSize (2, 48000);
            }
            e->progress.store (1.0f);
            finished = true;
        });

        waitFor (started);
        engine.reset();
        EXPECT_TRUE (finished.load());
    }
}

TEST (RavikCaptureTeardownSanitized, CancelStopsACaptureAndThrowingJobsLeaveNothingBehind)
{
    ModelManager manager;
    auto engine = std::make_unique<CaptureEngine> (manager);
    auto* e = engine.get();

    engine->runJob ([e] { throw std::runtime_error ("boom"); });
    while (engine->busy.load())
        juce::Thread::sleep (1);

    auto token = std::make_shared<int> (1);
    std::atomic<bool> started { false };
    engine->runJob ([&, e]
    {
        started = true;
        while (! e->cancelRequested.load())
            juce::Thread::sleep (1);
        e->setStatus ("Capture cancelled.", 0.0f);
    });
    engine->runJob ([token] {}); // dropped while busy
    EXPECT_EQ (token.use_count(), 1);

    waitFor (started);
    engine.reset();
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
