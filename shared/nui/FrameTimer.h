#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

namespace nui
{

/** The timer of the kit's animated widgets, used like juce::Timer. Every FrameTimer running at
    one interval is called from one shared clock, one after another in the same message. While a
    window is open the clocks step on that window's display refresh, which the framework wakes the
    message thread for anyway; without one, each interval in use has one framework timer. Either
    way a window of meters, buttons and dials costs no wake-ups of its own per widget, which is
    most of what an idle editor costs. A timer started part-way through an interval gets its
    first call at that interval's next step, and on a display refresh the steps land on frames
    (a 33 ms timer on a 60 Hz display steps every second frame). Message thread only. */
class FrameTimer
{
public:
    FrameTimer() = default;
    virtual ~FrameTimer();

    /** Called on the message thread at every step of this timer's interval. */
    virtual void timerCallback() = 0;

    /** Starts (or moves) the timer to an interval of `intervalMs` (at least 1); restarting at
        the interval it already runs at changes nothing. */
    void startTimer (int intervalMs);
    void stopTimer();

    bool isTimerRunning() const noexcept  { return interval > 0; }
    int getTimerInterval() const noexcept { return interval; }

    /** How the running FrameTimers are driven now. */
    struct Drive
    {
        int intervals = 0;         // distinct intervals in use
        int frameworkTimers = 0;   // framework timers stepping them (0 while on a display refresh)
        bool onDisplayRefresh = false;
    };
    static Drive currentDrive();

private:
    int interval = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameTimer)
};

/** Runs `timer` at `intervalMs` while `widget` is visible and has been given an area, and stops
    it otherwise: a hidden widget has nothing to show. Editors call it after each layout. */
void runWhileShown (FrameTimer& timer, const juce::Component& widget, int intervalMs);

} // namespace nui
