#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** Cuts a host block into consecutive sub-blocks of at most maxBlock samples, the last one
    shorter, and calls render (subBuffer, subMidi) for each. A sub-buffer refers to the host's
    channels (no copy); subMidi holds the events of its range, moved to start at 0, and events
    outside the block reach no sub-block. A block no longer than maxBlock, or any block when
    maxBlock is not positive, goes to render in one call with the host's own MIDI.

    scratch receives each sub-block's events. It must hold scratchCapacity bytes without growing;
    a host MIDI buffer larger than that also goes in one call, so nothing allocates here. */
template <typename Render>
void renderInSubBlocks (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int maxBlock,
                        juce::MidiBuffer& scratch, int scratchCapacity, Render&& render)
{
    const int total = buffer.getNumSamples();

    if (maxBlock <= 0 || total <= maxBlock || midi.data.size() > scratchCapacity)
    {
        render (buffer, midi);
        return;
    }

    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = juce::jmin (maxBlock, total - start);
        juce::AudioBuffer<float> sub (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);

        scratch.clear();
        for (auto it = midi.findNextSamplePosition (start); it != midi.cend(); ++it)
        {
            const auto event = *it;
            if (event.samplePosition >= start + n)
                break;
            scratch.addEvent (event.data, event.numBytes, event.samplePosition - start);
        }

        render (sub, static_cast<const juce::MidiBuffer&> (scratch));
    }
}

} // namespace ravik
