/*
 * Sends a latency to the host directly from reportNow, or through a timer that polls the published
 * value.
 */
#include "LatencyHandOver.h"

namespace fx
{

LatencyHandOver::LatencyHandOver (juce::AudioProcessor& owner) : processor (owner)
{
    startTimer (checkIntervalMs);
}

LatencyHandOver::~LatencyHandOver()
{
    stopTimer();
}

void LatencyHandOver::reportNow (int samples)
{
    // Overwrites any value published before the prepare, which the next tick would otherwise
    // report over this one.
    pending.store (samples, std::memory_order_release);
    report.update (processor, samples);
}

void LatencyHandOver::deliverPending()
{
    const int samples = pending.load (std::memory_order_acquire);
    if (samples >= 0)
        report.update (processor, samples);
}

} // namespace fx
