#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** The bus rule of the effect processors with one input and one output bus: the main output is
    mono or stereo and the main input is the same set. Surround, a disabled output and mono in
    with stereo out are refused. */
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
