#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** Which layouts an effect with one input bus and one output bus accepts: mono to mono or stereo
    to stereo. Anything else (surround, a disabled bus, mono into stereo) is rejected. */
bool isBusesLayoutSupported (const juce::AudioChannelSet& mainInput, const juce::AudioChannelSet& mainOutput);

/** The same on a processor's bus layout, so that an override reads
    `return ndsp::isBusesLayoutSupported (layouts);`. A template keeps the DSP kit free of the
    plug-in framework headers. */
template <typename BusesLayout>
bool isBusesLayoutSupported (const BusesLayout& layouts)
{
    return isBusesLayoutSupported (layouts.getMainInputChannelSet(), layouts.getMainOutputChannelSet());
}

} // namespace ndsp
