#pragma once

#include <juce_core/juce_core.h>

/** The recording sources of "mode", in choice order (each selects a source-mic equaliser row). */
juce::StringArray micSourceChoices();

/** The voicings of "target", in choice order: "Off" then the two studio microphones. */
juce::StringArray targetMicChoices();
