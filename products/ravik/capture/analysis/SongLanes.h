#pragma once

#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ravik::capture
{

/** Lane colours (ARGB) given to captured lanes in turn: lane j takes entry j mod 6. */
inline constexpr std::array<uint32_t, 6> lanePalette { 0xff20e6ffu, 0xffc879ffu, 0xffffd166u,
                                                       0xff7bf1a8u, 0xffff8f6bu, 0xffff6bd6u };

/** A lane's name for an instrument: its name up to the first " (", in upper case. */
juce::String laneNameFor (const juce::String& instrumentName);

/** A lane's notes: sorted by start (stable), keeping the earliest SongLane::maxNotes so the song
    stream can read the lane back. */
std::vector<SongNote> laneNotesFrom (std::vector<SongNote> notes);

/** Subtracts channel min (c, stem channels - 1) of the stem from channel min (c, mix channels - 1)
    of the mix, for c = 0 and 1, over the samples both have. A stem marked clear subtracts nothing. */
void subtractStem (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem);

/** A buffer of the given channels and length holding the song (channel c from song channel
    min (c, song channels - 1)) with every stem subtracted in turn as subtractStem does. Worked
    block by block, so the song and each stem are read once while the block stays in cache.
    The song must have at least length samples and one channel, unless length is 0. */
juce::AudioBuffer<float> songMinusStems (const juce::AudioBuffer<float>& song, int channels, int length,
                                         const std::vector<const juce::AudioBuffer<float>*>& stems);

} // namespace ravik::capture
