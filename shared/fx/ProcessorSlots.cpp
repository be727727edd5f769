/*
 * Small helpers an effect processor calls for its bypass parameter, program name and outputs
 * without input.
 */
#include "ProcessorSlots.h"

namespace fx
{

juce::AudioProcessorParameter* bypassParameter (const juce::AudioProcessorValueTreeState& apvts)
{
    return apvts.getParameter ("bypass");
}

const juce::String& defaultProgramName()
{
    static const juce::String name ("Default");
    return name;
}

void clearUnusedOutputs (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer) noexcept
{
    // Mono in, stereo out gives 1 to 2 and clears channel 1 alone; with no more outputs than
    // inputs the loop never runs.
    const int from = juce::jmax (0, processor.getTotalNumInputChannels());
    const int to = juce::jmin (processor.getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = from; channel < to; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

} // namespace fx
