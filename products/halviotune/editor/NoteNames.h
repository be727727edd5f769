#pragma once

#include <juce_core/juce_core.h>

namespace htune
{

/** The name of a pitch class (0 = C; any integer, reduced mod 12 and never negative). */
inline juce::String pitchClassName (int note)
{
    // The letter of each class; the black keys take the letter below them and a sharp.
    static constexpr const char letters[] = "CCDDEFFGGAAB";
    const int pitchClass = ((note % 12) + 12) % 12;
    const bool sharp = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
    juce::String name = juce::String::charToString ((juce::juce_wchar) letters[pitchClass]);
    return sharp ? name + "#" : name;
}

/** "C4" for 60: the pitch class's name and the octave, middle C being octave 4. */
inline juce::String noteName (int note)
{
    return pitchClassName (note) + juce::String (note / 12 - 1);
}

} // namespace htune
