#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravik_editor
{

/** Writes a parameter in its own units as one host gesture (begin, set and notify, end), so an
    automation pass records exactly one touch. Ids that do not exist are ignored. */
inline void writeParameterGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                   float realValue)
{
    if (auto* parameter = state.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
        parameter->endChangeGesture();
    }
}

/** The raw (denormalised) value of a parameter, or a fallback when the id does not exist. */
inline float rawParameterValue (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                float fallback = 0.0f)
{
    if (auto* value = state.getRawParameterValue (parameterId))
        return value->load (std::memory_order_relaxed);
    return fallback;
}

} // namespace ravik_editor
