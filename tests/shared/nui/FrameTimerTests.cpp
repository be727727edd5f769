#include "FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{

struct CountingTimer : public nui::FrameTimer
{
    std::function<void()> onTick;
    int ticks = 0;
    void timerCallback() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }
};

void runLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// With no window open, the timers of one interval share one framework timer.
TEST (FrameTimer, TimersOfOneIntervalShareOneFrameworkTimer)
{
    ASSERT_EQ (juce::ComponentPeer::getNumPeers(), 0);
    std::vector<std::unique_ptr<CountingTimer>> timers;
    for (int i = 0; i < 12; ++i)
    {
        timers.push_back (std::make_unique<CountingTimer>());
        timers.back()->startTimer (i < 8 ? 20 : 45);
    }

    const auto drive = nui::FrameTimer::currentDrive();
    EXPECT_EQ (drive.intervals, 2);
    EXPECT_EQ (drive.frameworkTimers, 2);
    EXPECT_FALSE (drive.onDisplayRefresh);
    EXPECT_EQ (timers[0]->getTimerInterval(), 20);
    EXPECT_TRUE (timers[11]->isTimerRunning());

    runLoop (400);
    // (Loose bounds: a loaded machine may run the loop late, never early.)
    EXPECT_GE (timers[0]->ticks, 6);
    EXPECT_LE (timers[0]->ticks, 21);
    for (int i = 8; i < 12; ++i)
    {
        EXPECT_GE (timers[(size_t) i]->ticks, 2) << i;
        EXPECT_LE (timers[(size_t) i]->ticks, 10) << i;
    }
    // One message steps them all: the timers of an interval never drift apart.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (timers[(size_t) i]->ticks, timers[0]->ticks);

    for (auto& t : timers)
        t->stopTimer();
    EXPECT_EQ (nui::FrameTimer::currentDrive().frameworkTimers, 0);
    EXPECT_FALSE (timers[0]->isTimerRunning());
}

// A callback may stop itself, delete another member of its clock or start a new one: nobody is
// called after being stopped, and a timer started during a step waits for the next one.
TEST (FrameTimer, CallbacksMayStopDeleteAndStartTimers)
{
    auto first = std::make_unique<CountingTimer>();
    auto second = std::make_unique<CountingTimer>();
    auto third = std::make_unique<CountingTimer>();
    CountingTimer late;
    int lateTicksAtStart = -1;

    first->onTick = [&] {
        if (first->ticks == 2)
        {
            first->stopTimer();
            second.reset();
            late.startTimer (15);
            lateTicksAtStart = late.ticks;
        }
    };
    for (auto* t : { first.get(), second.get(), third.get() })
        t->startTimer (15);

    int secondTicks = 0;
    second->onTick = [&] { ++secondTicks; };

    runLoop (300);
    EXPECT_EQ (first->ticks, 2);
    EXPECT_EQ (secondTicks, 1) << "deleted during the second step, before its turn";
    EXPECT_GT (third->ticks, 5);
    EXPECT_EQ (lateTicksAtStart, 0);
    EXPECT_GT (late.ticks, 3);
    EXPECT_LT (late.ticks, third->ticks) << "started during a step, first called at the next";

    // Restarting at the interval it runs at changes nothing; another interval moves it.
    late.startTimer (15);
    late.startTimer (40);
    EXPECT_EQ (late.getTimerInterval(), 40);
}

// While a window is open the clocks follow its display refresh and use no framework timers of
// their own; when it leaves the desktop or is deleted they go back to their own timers and keep
// stepping, and they follow a window again when one comes back.
TEST (FrameTimer, FollowsAnOpenWindowsRefreshAndFallsBackWhenItGoes)
{
    CountingTimer meter, glow;
    meter.startTimer (33);
    glow.startTimer (83);

    const auto expectFollowing = [] (bool following)
    {
        const auto drive = nui::FrameTimer::currentDrive();
        EXPECT_EQ (drive.onDisplayRefresh, following);
        EXPECT_EQ (drive.frameworkTimers, following ? 0 : 2);
        EXPECT_EQ (drive.intervals, 2);
    };

    auto window = std::make_unique<juce::Component>();
    window->setSize (300, 200);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    runLoop (700);
    expectFollowing (true);

    const int meterBefore = meter.ticks;
    const int glowBefore = glow.ticks;
    runLoop (1000);
    EXPECT_GE (meter.ticks - meterBefore, 15) << "one step per interval on average";
    EXPECT_LE (meter.ticks - meterBefore, 32);
    EXPECT_GE (glow.ticks - glowBefore, 6);
    EXPECT_LE (glow.ticks - glowBefore, 13);

    // Once the window has gone the clocks fall back to their own timers and keep stepping.
    const auto expectSteppingAlone = [&]
    {
        runLoop (700);
        expectFollowing (false);
        const int before = meter.ticks;
        runLoop (500);
        EXPECT_GE (meter.ticks - before, 6);
        EXPECT_LE (meter.ticks - before, 16);
    };

    // Taken off the desktop (its peer deleted, the component kept), then put back.
    window->removeFromDesktop();
    expectSteppingAlone();

    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    runLoop (700);
    expectFollowing (true);

    window.reset();
    expectSteppingAlone();
}

} // namespace
