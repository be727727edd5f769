#pragma once

#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ravik::capture
{

/** Up to six simultaneous notes read from the spectral peaks of the stem about four times a
    second; a tone that keeps sounding without a new attack extends its note (up to 8 s) instead
    of starting another. Notes come in the order they were started. */
std::vector<SongNote> findChordNotes (const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace ravik::capture
