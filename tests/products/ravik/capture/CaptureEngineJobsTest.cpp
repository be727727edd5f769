/*
 * Jobs are closures handed to the engine's runJob, and these tests check how each one ends:
 * dropped because another is running, finished, left by an exception, or caught by the engine's
 * destruction. The jobs run away from the test thread, so a test starts one, waits for busy to
 * fall and then reads what it left behind. Results come back through the engine's atomics, its
 * status text and stems under the engine's lock, the status observer and change messages. Locals
 * captured by reference have to outlive the job, which is one more reason to wait before a test
 * returns.
 */
#include "CaptureEngine.h"
#include "ModelManager.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;

/** Waits (pumping nothing) until the flag reads false, at most a few seconds. */
bool waitUntilIdle (const CaptureEngine& engine)
{
    // 5000 rounds of at least 1 ms give about five seconds. The flag is read once more after the
    // loop, so a job that ends during the last sleep still counts as idle.
    for (int i = 0; i < 5000 && engine.busy.load(); ++i)
        juce::Thread::sleep (1);
    return ! engine.busy.load();
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    // A plain int is enough, because change callbacks arrive on the message thread, and the test
    // itself pumps that thread.
    int count = 0;
};

class RavikCaptureJobs : public ::testing::Test
{
protected:
    // Declared before the engine, which keeps a reference to it: members are destroyed in reverse
    // order, so the manager outlives the engine.
    ModelManager manager;
    // Held by pointer so that a test can destroy the engine in mid-test and time how long that
    // takes.
    std::unique_ptr<CaptureEngine> engine = std::make_unique<CaptureEngine> (manager);
};

TEST_F (RavikCaptureJobs, ASecondJobWhileBusyIsDestroyedUnrun)
{
    juce::WaitableEvent release;
    std::atomic<int> firstRuns { 0 }, secondRuns { 0 };

    // The first job holds the engine busy until release is signalled. The 5000 ms limit lets it
    // end even if the signal never comes.
    engine->runJob ([&] { ++firstRuns; release.wait (5000); });
    // Read straight after runJob, so the flag must be up before that call returns, not only once a
    // worker picks the job up.
    ASSERT_TRUE (engine->busy.load());

    // The closure's copy raises the count to 2, and it falls back to 1 only when every copy of the
    // closure is gone.
    auto token = std::make_shared<int> (7);
    engine->runJob ([&secondRuns, token] { ++secondRuns; });
    // The dropped closure, and the token it owned, are gone by the time runJob returns.
    EXPECT_EQ (token.use_count(), 1);

    release.signal();
    ASSERT_TRUE (waitUntilIdle (*engine));
    EXPECT_EQ (firstRuns.load(), 1);
    EXPECT_EQ (secondRuns.load(), 0);

    // Once idle, the next request runs, with the cancel flag cleared for it.
    engine->cancelRequested.store (true);
    // Starts true, so the check at the end passes only if the job really ran and read a cleared
    // flag.
    std::atomic<bool> sawCancel { true };
    engine->runJob ([&] { sawCancel = engine->cancelRequested.load(); ++secondRuns; });
    ASSERT_TRUE (waitUntilIdle (*engine));
    EXPECT_EQ (secondRuns.load(), 1);
    EXPECT_FALSE (sawCancel.load());
}

TEST_F (RavikCaptureJobs, AThrowingJobEndsWithAStatusAndIdle)
{
    struct Case
    {
        std::function<void()> thrower;
        const char* status;
    };

    // The exception's what() text goes in brackets: "x" gives "Couldn't finish capture (x)." A
    // thrown int carries no text, so the brackets disappear.
    const Case cases[] = {
        { [] { throw std::runtime_error ("x"); }, "Couldn't finish capture (x). Try another file." },
        { [] { throw std::out_of_range ("bad index"); }, "Couldn't finish capture (bad index). Try another file." },
        { [] { throw 42; }, "Couldn't finish capture. Try another file." },
    };

    std::vector<std::pair<juce::String, float>> seen;
    // The observer fills the list while a job runs, so the list needs its own lock.
    juce::CriticalSection seenLock;
    engine->setStatusObserver ([&] (const juce::String& text, float p)
    {
        const juce::ScopedLock sl (seenLock);
        seen.emplace_back (text, p);
    });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // The job leaves progress at 0.6 and the cancel flag raised before it throws. The later
        // checks for 0 and false therefore prove a reset, not just untouched defaults.
        engine->runJob ([this, thrower = c.thrower]
        {
            engine->setStatus ("Working...", 0.6f);
            engine->cancelRequested.store (true);
            thrower();
        });

        ASSERT_TRUE (waitUntilIdle (*engine));
        EXPECT_FALSE (engine->cancelRequested.load());
        EXPECT_EQ (engine->progress.load(), 0.0f);
        {
            // The inner scope releases the engine's lock before seenLock is taken, so the test
            // holds one of them at a time.
            const juce::ScopedLock sl (engine->lock);
            EXPECT_EQ (engine->status, c.status);
        }

        const juce::ScopedLock sl (seenLock);
        // The list grows over all three cases, so only its last two entries belong to this one:
        // the job's own report, then the failure text with progress 0.
        ASSERT_GE (seen.size(), 2u);
        EXPECT_EQ (seen[seen.size() - 2], std::make_pair (juce::String ("Working..."), 0.6f));
        EXPECT_EQ (seen.back(), std::make_pair (juce::String (c.status), 0.0f));
    }
}

TEST_F (RavikCaptureJobs, AFailingStatusReportStillLeavesTheEngineIdle)
{
    // Reporting the failure fails as well (an observer that throws): the engine must not stay busy.
    engine->setStatusObserver ([] (const juce::String&, float) { throw std::runtime_error ("observer"); });
    engine->runJob ([] { throw std::runtime_error ("x"); });
    ASSERT_TRUE (waitUntilIdle (*engine));
    EXPECT_EQ (engine->progress.load(), 0.0f);

    // A second job shows that the failed report has not blocked the engine for later work.
    std::atomic<bool> ran { false };
    engine->runJob ([&] { ran = true; });
    ASSERT_TRUE (waitUntilIdle (*engine));
    EXPECT_TRUE (ran.load());
}

TEST_F (RavikCaptureJobs, EveryJobEndsWithAChangeMessage)
{
    ChangeCounter counter;
    engine->addChangeListener (&counter);

    for (int job = 1; job <= 3; ++job)
    {
        engine->runJob ([] {});
        // Change messages that are still pending merge into one callback, so each job is finished
        // and its message delivered before the next starts.
        ASSERT_TRUE (waitUntilIdle (*engine));

        // Busy can fall before the message is delivered. Up to 200 rounds of 5 ms, about a second,
        // give it time to arrive.
        for (int i = 0; i < 200 && counter.count < job; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_EQ (counter.count, job);
    }

    engine->removeChangeListener (&counter);
}

TEST_F (RavikCaptureJobs, DestructionWaitsForAJobThatIgnoresEveryStopSignal)
{
    // Far shorter than the job's 400 ms sleep, so the allowance runs out while the job is still
    // working.
    engine->jobStopTimeoutMs.store (50);

    std::atomic<bool> started { false }, finished { false };
    // reset() empties the unique_ptr before it deletes the engine, so the job needs its own raw
    // pointer to reach the members.
    auto* e = engine.get();

    engine->runJob ([&, e]
    {
        started = true;
        juce::Thread::sleep (400); // a long computation that polls nothing
        // Its last writes go into the engine's members, which must still be there.
        e->setStatus ("late result", 0.9f);
        const juce::ScopedLock sl (e->lock);
        e->stems.push_back (CaptureStem { "late", juce::AudioBuffer<float> (2, 16), 48000.0, false });
        finished = true;
    });

    // Destruction must meet a running job, not one that is still queued.
    while (! started.load())
        juce::Thread::sleep (1);

    const auto t0 = std::chrono::steady_clock::now();
    engine.reset();
    const auto waited = std::chrono::steady_clock::now() - t0;

    EXPECT_TRUE (finished.load());
    // The sleep is 400 ms, but the clock starts a little after the job does, so 300 leaves room
    // for scheduling delays.
    EXPECT_GE (waited, std::chrono::milliseconds (300));
}

TEST_F (RavikCaptureJobs, DestructionCancelsACaptureAtItsNextCheck)
{
    std::atomic<bool> started { false }, stopped { false };
    auto* e = engine.get();

    engine->runJob ([&, e]
    {
        started = true;
        // The loop has no other way out, so reaching the next line proves that destruction raised
        // the cancel flag.
        while (! e->cancelRequested.load())
            juce::Thread::sleep (1);
        stopped = true;
    });

    while (! started.load())
        juce::Thread::sleep (1);

    const auto t0 = std::chrono::steady_clock::now();
    engine.reset(); // with the full 15 s allowance
    EXPECT_TRUE (stopped.load());
    EXPECT_LT (std::chrono::steady_clock::now() - t0, std::chrono::seconds (2));
}

TEST_F (RavikCaptureJobs, StemNamesMarkNeuralStems)
{
    {
        // The last field of a stem marks it as neural, and only that adds " (neural)" to its
        // listed name. Empty buffers will do, as only names are compared.
        const juce::ScopedLock sl (engine->lock);
        engine->stems.push_back ({ "FULL MIX", {}, 48000.0, false });
        engine->stems.push_back ({ "Vocals", {}, 44100.0, true });
        engine->stems.push_back ({ "Bass register", {}, 48000.0, false });
    }

    const std::vector<juce::String> expected { "FULL MIX", "Vocals (neural)", "Bass register" };
    EXPECT_EQ (engine->stemNames(), expected);
}

} // namespace
