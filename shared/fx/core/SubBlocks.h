#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fx
{

/** Runs step (view, offset) over consecutive pieces of the buffer of at most `prepared` samples,
    the last one shorter, so an engine never sees more samples than it was prepared for. A view
    refers to the host's channels: nothing is copied or allocated. A block no longer than
    `prepared`, or any block when `prepared` is below 1, goes to step once as the buffer itself. */
template <typename Step>
void processInSubBlocks (juce::AudioBuffer<float>& buffer, int prepared, Step&& step)
{
    const int total = buffer.getNumSamples();

    if (prepared < 1 || total <= prepared)
    {
        step (buffer, 0);
        return;
    }

    for (int offset = 0; offset < total; offset += prepared)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                       offset, juce::jmin (prepared, total - offset));
        step (view, offset);
    }
}

} // namespace fx
