/*
 * Turns a song into a MIDI file held in memory. makeSongMidiFile settles the tempo first, because
 * the tempo event and the seconds-to-ticks factor must come from the same number. It then passes
 * each wanted lane to addLaneMidiTrack, which rounds the notes to whole ticks, resolves overlaps
 * on the same key and only then adds the events. Nothing is kept between calls, and unusable
 * values such as NaN times are replaced rather than reported.
 */
#include "SongMidiFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ravik
{
namespace
{

constexpr double minTempo = 20.0;
constexpr double maxTempo = 1000.0;
constexpr double fallbackTempo = 120.0;
constexpr int drumChannel = 10;

// At 120 BPM this gives 120 / 60 * 960 = 1920 ticks per second.
double ticksPerSecondFor (double tempo) noexcept
{
    return tempo / 60.0 * (double) songMidiTicksPerQuarter;
}

/** A time in ticks that the writer can store: not negative, not beyond 32 bits, 0 for nonsense. */
double tickTime (double seconds, double ticksPerSecond) noexcept
{
    constexpr double lastTick = (double) std::numeric_limits<int>::max() - 1.0; // room for a one-tick note
    const double ticks = seconds * ticksPerSecond;
    // Positive infinity lands on the last tick; NaN fails the comparison below and becomes 0, as
    // negative times do.
    if (! std::isfinite (ticks) || ticks <= 0.0)
        return ticks > lastTick ? lastTick : 0.0;
    return juce::jmin (ticks, lastTick);
}

juce::uint8 noteOnVelocity (float velocity) noexcept
{
    const float scaled = velocity * 127.0f;
    // Negated so that NaN also takes this branch and never reaches the cast. A velocity of 0.8
    // scales to 101.6 and becomes 102.
    if (! (scaled > 1.0f))
        return 1;
    return (juce::uint8) juce::jlimit (1.0f, 127.0f, std::nearbyint (scaled));
}

juce::MidiMessage tempoEvent (double tempo)
{
    // The event stores microseconds per quarter note: 120 BPM gives 500000.
    const auto microsPerQuarter = (int) (60000000.0 / tempo);
    return juce::MidiMessage::tempoMetaEvent (microsPerQuarter);
}

juce::MidiMessage nameEvent (const juce::String& name)
{
    return juce::MidiMessage::textMetaEvent (3, name);
}

bool isDrumLaneName (const juce::String& name)
{
    return name.containsIgnoreCase ("DRUM") || name.containsIgnoreCase ("PERC");
}

} // namespace

double songMidiTempo (double storedTempo) noexcept
{
    // Tested first because clamping cannot repair NaN. Infinity also becomes 120 here, not 1000.
    if (! std::isfinite (storedTempo))
        return fallbackTempo;
    return juce::jlimit (minTempo, maxTempo, storedTempo);
}

juce::Array<int> songMidiLaneChannels (const Song& song)
{
    static constexpr int melodic[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16 };
    constexpr int melodicCount = (int) (sizeof (melodic) / sizeof (melodic[0]));

    juce::Array<int> channels;
    int nextMelodic = 0;
    for (const auto& lane : song.lanes)
    {
        if (isDrumLaneName (lane.name))
        {
            channels.add (drumChannel);
            continue;
        }
        // Drum lanes do not use up a melodic channel: lanes Bass, Drums, Lead get 1, 10, 2. The
        // index stops at the last entry, so the sixteenth melodic lane shares channel 16 with the
        // fifteenth.
        channels.add (melodic[juce::jmin (nextMelodic, melodicCount - 1)]);
        ++nextMelodic;
    }
    return channels;
}

void addLaneMidiTrack (double ticksPerSecond, juce::MidiMessageSequence& sequence, const SongLane& lane,
                       int channel)
{
    const int midiChannel = juce::jlimit (1, 16, channel);
    sequence.addEvent (nameEvent (lane.name), 0.0);

    // Whole ticks, as the file stores them. Every note lasts at least one tick: readers put a
    // note-off before a note-on of the same time, which would leave a zero-length note hanging.
    struct Span
    {
        double on = 0.0, off = 0.0;
        bool kept = true;
    };
    std::vector<Span> spans (lane.notes.size());
    std::vector<size_t> order (lane.notes.size());
    for (size_t i = 0; i < lane.notes.size(); ++i)
    {
        const auto& note = lane.notes[i];
        const double start = std::isfinite (note.start) ? note.start : 0.0;
        const double length = std::isfinite (note.length) ? note.length : 0.0;
        spans[i].on = std::round (tickTime (start, ticksPerSecond));
        // The end is rounded from start + length, not from a rounded length, so notes that touch
        // in seconds also touch in ticks. At 1920 ticks per second a note at 0.5 s lasting 0.0001
        // s would be 960 to 960, and becomes 960 to 961.
        spans[i].off = juce::jmax (spans[i].on + 1.0, std::round (tickTime (start + length, ticksPerSecond)));
        order[i] = i;
    }

    // A key struck again while it still sounds ends the sounding note there; otherwise the first
    // note's own note-off, coming later, would cut the second one short in every reader. Two
    // strikes at the same tick become one note lasting as long as the longer.
    std::stable_sort (order.begin(), order.end(), [&spans] (size_t a, size_t b) { return spans[a].on < spans[b].on; });
    // For each key, the index in lane.notes of the last kept note, or -1.
    std::array<int, 128> sounding;
    sounding.fill (-1);
    for (const auto i : order)
    {
        const int key = lane.notes[i].note & 0x7f;
        // With one key held over ticks 0 to 960 and struck again at 480, the first note is cut to
        // 0 to 480. A note ending exactly at the new strike is left alone.
        if (const int p = sounding[(size_t) key]; p >= 0 && spans[(size_t) p].off > spans[i].on)
        {
            auto& previous = spans[(size_t) p];
            if (previous.on == spans[i].on)
            {
                previous.off = juce::jmax (previous.off, spans[i].off);
                // The sounding entry stays on the merged note, so later strikes are compared with
                // its longer end.
                spans[i].kept = false;
                continue;
            }
            previous.off = spans[i].on;
        }
        sounding[(size_t) key] = (int) i;
    }

    for (size_t i = 0; i < lane.notes.size(); ++i)
    {
        if (! spans[i].kept)
            continue;
        const auto& note = lane.notes[i];
        const int key = note.note & 0x7f;
        sequence.addEvent (juce::MidiMessage::noteOn (midiChannel, key, noteOnVelocity (note.velocity)), spans[i].on);
        sequence.addEvent (juce::MidiMessage::noteOff (midiChannel, key, (juce::uint8) 0), spans[i].off);
    }

    sequence.updateMatchedPairs();
}

juce::MidiFile makeSongMidiFile (const Song& song, int lane)
{
    const double tempo = songMidiTempo (song.tempo);
    const double ticksPerSecond = ticksPerSecondFor (tempo);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (songMidiTicksPerQuarter);

    const int laneCount = (int) song.lanes.size();
    if (lane >= 0 && lane < laneCount)
    {
        juce::MidiMessageSequence track;
        track.addEvent (tempoEvent (tempo), 0.0);
        addLaneMidiTrack (ticksPerSecond, track, song.lanes[(size_t) lane], 1);
        file.addTrack (track);
        return file;
    }

    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent (nameEvent ("RAVIK TEMPO"), 0.0);
    tempoTrack.addEvent (tempoEvent (tempo), 0.0);
    file.addTrack (tempoTrack);

    const auto channels = songMidiLaneChannels (song);
    for (int i = 0; i < laneCount; ++i)
    {
        juce::MidiMessageSequence track;
        addLaneMidiTrack (ticksPerSecond, track, song.lanes[(size_t) i], channels[i]);
        file.addTrack (track);
    }
    return file;
}

} // namespace ravik
