#pragma once

#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** Ticks per quarter note of every exported file. */
constexpr int songMidiTicksPerQuarter = 960;

/** The tempo the export works with: the song's own, kept inside 20..1000 BPM (120 when it is not
    a number). Both the tempo event and the tick times use it, so any reader places the notes
    where the song has them; the ceiling keeps tick times of long songs inside 32 bits. */
double songMidiTempo (double storedTempo) noexcept;

/** Channel (1..16) of every lane in a whole-song export: lanes named like a drum or percussion
    part take channel 10, the others 1..9 and 11..16 in lane order, the rest sharing 16. */
juce::Array<int> songMidiLaneChannels (const Song& song);

/** Adds a lane to a sequence: its name at time 0, then for every note a note-on at its start and a
    note-off at its end (times in seconds multiplied by ticksPerSecond, whole ticks), then matches
    the pairs. A key struck again while it sounds ends the sounding note at the new strike, so
    each note keeps its own end. Velocities become 1..127 (a
    note-on of 0 would read as a note-off), starts before 0 move to 0 and every note lasts at
    least one tick, so no reader meets its note-off first. channel is 1..16 (clamped). */
void addLaneMidiTrack (double ticksPerSecond, juce::MidiMessageSequence& sequence, const SongLane& lane,
                       int channel);

/** The song as a type-1 file of 960 ticks per quarter note: for lane k inside the song one track
    (tempo, name, notes on channel 1); otherwise a "RAVIK TEMPO" track and one track per lane. */
juce::MidiFile makeSongMidiFile (const Song& song, int lane);

} // namespace ravik
