#pragma once

#include <cmath>

namespace ravik
{

/** Equal-tempered frequency of a (fractional) MIDI note, A4 = note 69 = 440 Hz. The exponent is
    worked out in double so that every caller gets the same float for the same note. */
inline float noteToHz (float midiNote) noexcept
{
    return 440.0f * static_cast<float> (std::exp2 ((static_cast<double> (midiNote) - 69.0) / 12.0));
}

} // namespace ravik
