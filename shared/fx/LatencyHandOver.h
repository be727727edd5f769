#pragma once

#include "LatencyReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace fx
{

/** Carries a processor's latency from the audio thread to the host. The framework's
    setLatencySamples writes an unguarded field and calls the host's listeners at once (the VST3
    wrapper takes a lock and posts a message there), so the audio thread only leaves the value it
    sees in an atomic, and a message-thread timer reports a change, once. Where the processor is
    prepared the report is made at once, so a host reads the right figure straight after
    preparing. */
class LatencyHandOver : private juce::Timer
{
public:
    /** How often the message thread looks for a new value. */
    static constexpr int checkIntervalMs = 20;

    explicit LatencyHandOver (juce::AudioProcessor& owner);
    ~LatencyHandOver() override;

    /** Where the processor is prepared (never while it processes): reports now. */
    void reportNow (int samples);

    /** Audio thread: leaves the latency the engine has now; lock- and allocation-free. */
    void publish (int samples) noexcept { pending.store (samples, std::memory_order_release); }

    /** Message thread: reports a published value that differs from the last report. The timer
        calls it; tests may call it rather than wait for the timer. */
    void deliverPending();

    /** The value last reported to the host; any thread. */
    int reported() const noexcept { return report.samples(); }

private:
    void timerCallback() override { deliverPending(); }

    juce::AudioProcessor& processor;
    LatencyReport report;
    std::atomic<int> pending { -1 };
};

} // namespace fx
