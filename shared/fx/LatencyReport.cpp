/*
 * Passes a latency on to the processor only when it is news.
 */
#include "LatencyReport.h"

namespace fx
{

bool LatencyReport::update (juce::AudioProcessor& processor, int samples)
{
    samples = juce::jmax (0, samples);

    // The second comparison repeats the report if the processor's own figure has moved away from
    // the last one.
    if (samples == latest.load (std::memory_order_acquire) && samples == processor.getLatencySamples())
        return false;

    latest.store (samples, std::memory_order_release);
    processor.setLatencySamples (samples);
    return true;
}

} // namespace fx
