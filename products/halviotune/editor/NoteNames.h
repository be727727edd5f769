#pragma once

#include <juce_core/juce_core.h>

namespace htune
{

/** "C4" for 60: the pitch class's name (never negative) and the octave, middle C being octave 4. */
inline juce::String noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((note % 12) + 12) % 12;
    return juce::String (names[pitchClass]) + juce::String (note / 12 - 1);
}

} // namespace htune
