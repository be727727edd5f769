#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ravik
{

/** Makers of the float parameter shapes the layout uses again and again. The caller owns what
    they return and normally hands it straight to the layout. */

/** 0 to 100 "%", step 0.1, linear. */
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name,
                                                                 float defaultValue);

/** -100 to 100 "%", step 0.1, linear. */
std::unique_ptr<juce::AudioParameterFloat> makeBipolarParameter (const juce::String& id, const juce::String& name,
                                                                 float defaultValue);

/** minimum to maximum "ms", step 0.01, skewed so that the middle of the travel lands on the
    geometric mean of the maximum and max (minimum, maximum / 100): a tenth of the maximum when the
    minimum is 0. Short times get most of the travel, as ears hear time on a log scale. */
std::unique_ptr<juce::AudioParameterFloat> makeTimeParameter (const juce::String& id, const juce::String& name,
                                                              float minimum, float maximum, float defaultValue);

/** The skew that puts normalised 0.5 on centre, in 32-bit floats. */
float skewForCentre (float start, float end, float centre);

/** The centre the time rule gives a range. */
float timeParameterCentre (float minimum, float maximum);

/** Appends the 13 parameters of one oscillator: ids idPrefix + suffix, names namePrefix + suffix. */
void addOscillatorParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                              const juce::String& idPrefix, const juce::String& namePrefix,
                              bool onByDefault, float defaultLevel);

} // namespace ravik
