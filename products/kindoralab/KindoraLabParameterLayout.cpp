/*
 * Declares the parameter tree that the processor's constructor hands to its base class. The id
 * strings are the link to the rest of the plug-in: preset rows, editor controls and raw value
 * lookups find their parameters by them.
 */
#include "KindoraLabProcessor.h"

#include "EffectParameters.h"

using fx::percentParameter;
using fx::switchParameter;

juce::AudioProcessorValueTreeState::ParameterLayout KindoraLabProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // A default gives way at construction where "Behind You" has a value: throw goes from 18 to
    // 35. Duck has no preset column, so its starting value comes from here.
    layout.add (percentParameter ("throw", "Throw", 18.0f),
                percentParameter ("demon", "Demon", 0.0f),
                percentParameter ("width", "Width", 30.0f),
                percentParameter ("phone", "Phone", 0.0f),
                percentParameter ("reverse", "Reverse", 12.0f),
                percentParameter ("stutter", "Stutter", 0.0f),
                percentParameter ("space", "Space", 25.0f),
                percentParameter ("decay", "Decay", 78.0f),
                percentParameter ("size", "Size", 85.0f),
                percentParameter ("duck", "Duck", 0.0f),
                switchParameter ("freeze", "Freeze", false),
                percentParameter ("mix", "Mix", 100.0f),
                fx::choiceParameter ("sync", "Throw Sync", makeSyncDivisionNames(), 4),
                switchParameter ("bypass", "Bypass (A/B)", false),
                switchParameter ("match", "Loudness Match", false),
                fx::choiceParameter ("monitor", "Monitor", fx::monitorModeNames(), 0),
                switchParameter ("simple", "Simple View", true));
    return layout;
}
