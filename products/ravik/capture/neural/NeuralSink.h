#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace ravik::capture
{

/** Where a neural run reports: status texts with their progress, bare progress steps, and the
    question whether to stop. Every member may be left empty. */
struct NeuralSink
{
    std::function<void (const juce::String&, float)> status;
    std::atomic<float>* progress = nullptr;
    std::function<bool()> cancelled;

    void report (const juce::String& text, float value) const
    {
        if (status)
            status (text, value);
        else if (progress != nullptr)
            progress->store (value);
    }

    void step (float value) const
    {
        if (progress != nullptr)
            progress->store (value);
    }

    bool shouldStop() const { return cancelled && cancelled(); }
};

} // namespace ravik::capture
