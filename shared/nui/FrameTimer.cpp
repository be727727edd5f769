#include "FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace nui
{

namespace
{

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** Every FrameTimer of one interval, stepped together by a framework timer of its own or by the
    display refresh the registry below hands on. */
class SharedClock : private juce::Timer
{
public:
    explicit SharedClock (int intervalMs) : interval (intervalMs) {}
    ~SharedClock() override { stopTimer(); }

    bool isInUse() const noexcept              { return ! members.empty(); }
    bool hasFrameworkTimer() const noexcept    { return isTimerRunning(); }

    void add (FrameTimer* member) { members.push_back (member); }

    void remove (FrameTimer* member)
    {
        for (auto& slot : members)
            if (slot == member)
                slot = nullptr;

        // During a step the emptied slot is skipped and swept afterwards.
        if (depth == 0)
            sweep();
    }

    /** Steps from a framework timer of this interval (no display refresh to follow). */
    void runOnOwnTimer()
    {
        if (isInUse() && ! isTimerRunning())
            startTimer (interval);
    }

    /** Hands the stepping to the display refresh, first due one interval from now. */
    void runOnRefresh (double now)
    {
        stopTimer();
        nextDueMs = now + interval;
    }

    /** On a display refresh: the steps that have come due, a few at most after a stall. */
    void refresh (double now)
    {
        if (! isInUse())
            return;

        if (now - nextDueMs > 4.0 * interval)
            nextDueMs = now;

        while (now >= nextDueMs && isInUse())
        {
            nextDueMs += interval;
            step();
        }
    }

private:
    void timerCallback() override { step(); }

    void step()
    {
        // Members started during this step wait for the next one; members stopped or deleted by
        // a callback leave an empty slot behind, so the index stays valid. (A callback running a
        // modal loop may step again inside; slots are swept once the outermost step is done.)
        ++depth;
        const size_t count = members.size();
        for (size_t i = 0; i < count; ++i)
            if (auto* member = members[i])
                member->timerCallback();
        if (--depth == 0)
            sweep();
    }

    void sweep()
    {
        members.erase (std::remove (members.begin(), members.end(), nullptr), members.end());
        if (members.empty())
            stopTimer();
    }

    const int interval;
    std::vector<FrameTimer*> members;
    int depth = 0;
    double nextDueMs = 0.0;
};

/** The clocks, one per interval in use, and the display refresh that steps them while a window
    is open. A slow watch finds a window to follow, notices when it goes (or stops refreshing)
    and then returns the clocks to framework timers of their own. Lives until the framework
    shuts down. */
class SharedClocks : public juce::DeletedAtShutdown,
                     private juce::ComponentPeer::VBlankListener,
                     private juce::ComponentListener,
                     private juce::Timer
{
public:
    static constexpr int watchIntervalMs = 250;
    static constexpr double refreshLostAfterMs = 200.0;

    ~SharedClocks() override
    {
        stopTimer();
        // At shutdown the desktop may be gone: only the window's own flag is asked.
        detach (peer != nullptr && peerComponent->isOnDesktop());
        clearSingletonInstance();
    }

    void add (FrameTimer* member, int interval)
    {
        auto& clock = clocks[interval];
        if (clock == nullptr)
            clock = std::make_unique<SharedClock> (interval);

        const bool wasInUse = clock->isInUse();
        clock->add (member);

        if (! wasInUse)
        {
            if (peer != nullptr)
                clock->runOnRefresh (nowMs());
            else
                clock->runOnOwnTimer();
        }

        if (! isTimerRunning())
        {
            startTimer (watchIntervalMs);
            watch();
        }
    }

    void remove (FrameTimer* member, int interval)
    {
        const auto found = clocks.find (interval);
        if (found != clocks.end())
            found->second->remove (member);
    }

    FrameTimer::Drive drive() const
    {
        FrameTimer::Drive d;
        for (const auto& entry : clocks)
        {
            d.intervals += entry.second->isInUse() ? 1 : 0;
            d.frameworkTimers += entry.second->hasFrameworkTimer() ? 1 : 0;
        }
        d.onDisplayRefresh = peer != nullptr;
        return d;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedClocks)

private:
    void onVBlank() override
    {
        const double now = nowMs();
        lastRefreshMs = now;

        // A callback running a modal loop sees refreshes inside its own step; those wait.
        if (refreshing)
            return;

        // A callback may start or stop timers, adding a clock to the map: walk a snapshot.
        const juce::ScopedValueSetter<bool> busy (refreshing, true);
        snapshot.clear();
        for (const auto& entry : clocks)
            snapshot.push_back (entry.second.get());
        for (auto* clock : snapshot)
            clock->refresh (now);
    }

    void timerCallback() override { watch(); }

    void watch()
    {
        bool inUse = false;
        for (const auto& entry : clocks)
            inUse = inUse || entry.second->isInUse();

        if (! inUse)
        {
            leavePeer (peer != nullptr && isFollowedPeerAlive());
            stopTimer();
            return;
        }

        // The window left the desktop (its peer went with it, or was replaced), or its refresh
        // stopped: the clocks go back to framework timers until a window is found again.
        if (peer != nullptr && (! isFollowedPeerAlive() || peerComponent->getPeer() != peer
                                || nowMs() - lastRefreshMs > refreshLostAfterMs))
            leavePeer (isFollowedPeerAlive());

        if (peer == nullptr)
            if (auto* found = largestPeer())
                followPeer (*found);
    }

    static juce::ComponentPeer* largestPeer()
    {
        juce::ComponentPeer* best = nullptr;
        int bestArea = 0;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* candidate = juce::ComponentPeer::getPeer (i);
            const auto area = candidate->getBounds().getWidth() * candidate->getBounds().getHeight();
            if (candidate->getComponent().isVisible() && area > bestArea)
            {
                best = candidate;
                bestArea = area;
            }
        }
        return best;
    }

    void followPeer (juce::ComponentPeer& newPeer)
    {
        peer = &newPeer;
        peerComponent = &newPeer.getComponent();
        peerComponent->addComponentListener (this);
        peer->addVBlankListener (this);
        const double now = nowMs();
        lastRefreshMs = now;
        for (const auto& entry : clocks)
            if (entry.second->isInUse())
                entry.second->runOnRefresh (now);
    }

    bool isFollowedPeerAlive() const
    {
        return peerComponent->isOnDesktop() && juce::ComponentPeer::isValidPeer (peer);
    }

    /** Stops listening to the window; its peer is only touched when it is known to exist. */
    void detach (bool peerAlive)
    {
        if (peer == nullptr)
            return;

        if (peerAlive)
            peer->removeVBlankListener (this);
        peerComponent->removeComponentListener (this);
        peer = nullptr;
        peerComponent = nullptr;
    }

    /** Stops following the window and returns the clocks to framework timers of their own. */
    void leavePeer (bool peerAlive)
    {
        if (peer == nullptr)
            return;

        detach (peerAlive);
        for (const auto& entry : clocks)
            entry.second->runOnOwnTimer();
    }

    // A window's component is told it is being deleted while it still has its peer (if it was
    // still on the desktop); a window only taken off the desktop is noticed by the watch.
    void componentBeingDeleted (juce::Component& c) override { leavePeer (c.isOnDesktop()); }

    std::map<int, std::unique_ptr<SharedClock>> clocks;
    std::vector<SharedClock*> snapshot;
    juce::ComponentPeer* peer = nullptr;
    juce::Component* peerComponent = nullptr;
    double lastRefreshMs = 0.0;
    bool refreshing = false;
};

JUCE_IMPLEMENT_SINGLETON (SharedClocks)

} // namespace

FrameTimer::~FrameTimer()
{
    stopTimer();
}

void FrameTimer::startTimer (int intervalMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    intervalMs = juce::jmax (1, intervalMs);
    if (intervalMs == interval)
        return;

    stopTimer();
    interval = intervalMs;
    SharedClocks::getInstance()->add (this, interval);
}

void FrameTimer::stopTimer()
{
    if (interval <= 0)
        return;

    // After the framework has shut down there is no clock left to leave.
    if (auto* clocks = SharedClocks::getInstanceWithoutCreating())
        clocks->remove (this, interval);

    interval = 0;
}

void runWhileShown (FrameTimer& timer, const juce::Component& widget, int intervalMs)
{
    const bool shown = widget.isVisible() && ! widget.getBounds().isEmpty();
    if (shown && ! timer.isTimerRunning())
        timer.startTimer (intervalMs);
    else if (! shown && timer.isTimerRunning())
        timer.stopTimer();
}

FrameTimer::Drive FrameTimer::currentDrive()
{
    auto* clocks = SharedClocks::getInstanceWithoutCreating();
    return clocks != nullptr ? clocks->drive() : Drive {};
}

} // namespace nui
