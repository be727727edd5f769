#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace fx
{

/** Tells the host a processor's latency when it changes, and keeps the value in an atomic so an
    editor may read it at any time (the framework's own copy is a plain int). Call update from
    prepareToPlay and wherever the engine's latency may have moved; the host hears each change
    once. */
class LatencyReport
{
public:
    /** Reports `samples` when it differs from the last report; returns whether it did. */
    bool update (juce::AudioProcessor& processor, int samples);

    /** The last value reported; 0 before any report. Any thread. */
    int samples() const noexcept { return latest.load (std::memory_order_acquire); }

private:
    std::atomic<int> latest { 0 };
};

} // namespace fx
