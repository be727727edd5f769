#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What Kindora Lab's DECAY and SIZE knobs read: the SPACE tail's decay time in seconds and the
    size of the room it stands for in metres, from the reverb tank those percentages drive. The
    tank's four lines are scaled by a size factor of 0.3 + 0.7 x size and fed back at
    0.5 + 0.42 x decay, so a tail falls by 60 dB after 3 x loop / -log10 (feedback) seconds (the
    loop being the lines' mean length); the room is the distance sound travels in one loop.
    Message thread only; pure functions. */
namespace kindora_space
{

/** The 60 dB decay time in seconds for DECAY and SIZE in percent (each clamped to 0..100). */
double tailSeconds (double decayPercent, double sizePercent);
/** The DECAY percent that gives this tail time at this SIZE (clamped to 0..100). */
double decayForTail (double seconds, double sizePercent);

/** The room SIZE stands for, in metres. */
double roomMetres (double sizePercent);
/** The SIZE percent for a room of this many metres (clamped to 0..100). */
double sizeForRoom (double metres);

/** "1.58 s", "14.9 m": three significant digits and the unit. */
juce::String secondsText (double seconds);
juce::String metresText (double metres);

/** The leading number of typed text ("2.5 s", "12m"); nothing without a digit. */
std::optional<double> readNumber (const juce::String& text);

} // namespace kindora_space
