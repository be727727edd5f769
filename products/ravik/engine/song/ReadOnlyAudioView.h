#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** A buffer whose channel pointers are those of `audio`: it reads the samples in place and copies
    none. Only for audio that nothing changes any more and that the caller keeps alive beside the
    view (by the shared pointer that holds it), such as a loaded song shared by its capture and the
    songs built from it. Nothing writes through a view. A buffer copy-constructed from a view is
    a view as well (so whatever holds it must hold the shared pointer too, as Song and CaptureStem
    do); assigning a view to a buffer, or makeCopyOf, copies the samples. */
inline juce::AudioBuffer<float> readOnlyView (const juce::AudioBuffer<float>& audio)
{
    if (audio.getNumChannels() <= 0)
        return {};

    return { const_cast<float* const*> (audio.getArrayOfReadPointers()), audio.getNumChannels(), audio.getNumSamples() };
}

} // namespace ravik
