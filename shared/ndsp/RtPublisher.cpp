#include "RtPublisher.h"

#include <algorithm>

namespace ndsp
{

RtPublisher::~RtPublisher()
{
    // Objects first, then the boxes that may still point at them.
    alive.clear();
    retired.clear();
}

void RtPublisher::keepAlive (std::shared_ptr<void> object)
{
    if (object == nullptr)
        return;

    const auto* address = object.get();
    const bool held = std::any_of (alive.begin(), alive.end(),
                                   [address] (const std::shared_ptr<void>& p) { return p.get() == address; });
    if (! held)
        alive.push_back (std::move (object));
}

void RtPublisher::retire (std::unique_ptr<Retired> holder)
{
    // Read only after the caller's exchange into the slot: a block that starts later sees the
    // new box, so only a block running at this very epoch can still hold the old one.
    holder->epoch = epoch.load();
    retired.push_back (std::move (holder));
    collectGarbage();
}

void RtPublisher::collectGarbage()
{
    const auto now = epoch.load();
    const auto stillVisible = [now] (const std::unique_ptr<Retired>& r)
    {
        return (r->epoch & 1u) != 0 && r->epoch == now;
    };

    // Boxes first: freeing them may leave an object referenced by the keep-alive list only.
    retired.erase (std::stable_partition (retired.begin(), retired.end(), stillVisible), retired.end());

    alive.erase (std::remove_if (alive.begin(), alive.end(),
                                 [] (const std::shared_ptr<void>& p) { return p == nullptr || p.use_count() <= 1; }),
                 alive.end());
}

void RtPublisher::collectGarbageLocked()
{
    const std::lock_guard<std::mutex> lock (mutex);
    collectGarbage();
}

void RtPublisher::keepAliveLocked (std::shared_ptr<void> object)
{
    const std::lock_guard<std::mutex> lock (mutex);
    keepAlive (std::move (object));
}

} // namespace ndsp
