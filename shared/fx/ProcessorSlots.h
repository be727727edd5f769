#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace fx
{

/** The parameter the host's own bypass drives: the tree's "bypass", or null when the product has
    none (the host then bypasses on its own). */
juce::AudioProcessorParameter* bypassParameter (const juce::AudioProcessorValueTreeState& apvts);

/** The name of an effect's one program. VST3 hosts that check conformance refuse an empty
    program name, so it is never empty. */
const juce::String& defaultProgramName();

/** Clears the buffer's channels that carry no input but are outputs (a mono-in, stereo-out
    layout, for instance), so nothing stale leaves them. Real-time safe. */
void clearUnusedOutputs (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer) noexcept;

} // namespace fx
