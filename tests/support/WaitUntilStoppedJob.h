#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace qrltest
{

/** A pool job that runs until its pool asks it to stop: state goes 0 -> 1 when it starts and
    1 -> 2 when it has seen the request, so a test can prove a destructor waited for it. */
struct WaitUntilStoppedJob : juce::ThreadPoolJob
{
    explicit WaitUntilStoppedJob (std::atomic<int>& s) : juce::ThreadPoolJob ("wait"), state (s) {}

    JobStatus runJob() override
    {
        state = 1;
        while (! shouldExit())
            juce::Thread::sleep (1);
        state = 2;
        return jobHasFinished;
    }

    /** Blocks until the job is running. */
    static void waitForStart (const std::atomic<int>& s)
    {
        while (s.load() == 0)
            juce::Thread::sleep (1);
    }

    std::atomic<int>& state;
};

} // namespace qrltest
