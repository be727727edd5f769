#include "SongPlayer.h"

#include "SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravik
{

namespace
{
    // A carried note: its note-on is in this block's list, so its note-off waits for the start of
    // the next block (any block start is at or after this time).
    constexpr double dueAtNextBlock = -std::numeric_limits<double>::infinity();

    int scheduledLaneCount (const Song& song) noexcept
    {
        return std::min (SynthEngine::maxLanes, static_cast<int> (song.lanes.size()));
    }
}

SongPlayer::SongPlayer (SynthEngine& e, const BlockContext& c, const EngineParams& p) noexcept
    : engine (e), context (c), params (p)
{
}

bool SongPlayer::isSilenced (int lane, uint64_t mute, uint64_t solo) noexcept
{
    if (lane < 0 || lane >= SynthEngine::maxLanes)
        return true;

    const uint64_t bit = uint64_t { 1 } << lane;
    return (mute & bit) != 0 || (solo != 0 && (solo & bit) == 0);
}

double SongPlayer::songEnd (const Song& song) noexcept
{
    double end = 4.0;
    const double stemRate = song.sampleRate <= 1.0 ? 1.0 : song.sampleRate;
    end = std::max (end, song.mixMinus.getNumSamples() / stemRate);

    for (const auto& lane : song.lanes)
        for (const auto& n : lane.notes)
            end = std::max (end, n.start + n.length);

    return end;
}

uint64_t SongPlayer::instrumentLanesOf (const Song& song) noexcept
{
    uint64_t lanes = 0;

    for (int n = 0; n < scheduledLaneCount (song); ++n)
        if (song.lanes[(size_t) n].instrument != nullptr)
            lanes |= uint64_t { 1 } << n;

    return lanes;
}

uint64_t SongPlayer::firstNoteAtOrAfter (const SongLane& lane, double position) noexcept
{
    const auto it = std::lower_bound (lane.notes.begin(), lane.notes.end(), position,
                                      [] (const SongNote& n, double t) { return n.start < t; });
    return static_cast<uint64_t> (it - lane.notes.begin());
}

void SongPlayer::seatLaneCursors (SynthEngine& engine, double position) noexcept
{
    engine.laneCursor.fill (0);

    if (const Song* song = engine.songSlot.get())
        for (int n = 0; n < scheduledLaneCount (*song); ++n)
            engine.laneCursor[(size_t) n] = firstNoteAtOrAfter (song->lanes[(size_t) n], position);
}

void SongPlayer::releaseHeldNotes() noexcept
{
    for (int i = 0; i < engine.heldCount; ++i)
        releaseNow (engine.heldNotes[(size_t) i]);

    engine.heldCount = 0;
}

void SongPlayer::releaseNow (const HeldNote& h) noexcept
{
    // Routed by the song the note started in: when the song has just been replaced or removed,
    // the published one may no longer say which lanes had their own instrument.
    const bool ownInstrument = h.lane >= 0 && h.lane < SynthEngine::maxLanes
                               && (engine.instrumentLanes & (uint64_t { 1 } << h.lane)) != 0;

    if (! ownInstrument)
    {
        engine.voices.noteOffPatch (h.note, context, params);
        return;
    }

    for (auto& v : engine.voicePool)
        if (v.active && v.gate && v.note == h.note && v.lane == h.lane && v.noteId == h.noteId)
            v.noteOff (context);
}

//==============================================================================
int SongPlayer::sampleOffset (double time, int numSamples) const noexcept
{
    const double samples = std::floor ((time - engine.songPos) * engine.sampleRate);
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (numSamples - 1), samples));
}

bool SongPlayer::addEvent (int offset, int lane, int note, int noteId, float velocity, bool isOn) noexcept
{
    if (engine.eventCount >= SynthEngine::maxSongEvents)
        return false;

    auto& e = engine.events[(size_t) engine.eventCount++];
    e.offset = offset;
    e.lane = lane;
    e.note = note;
    e.noteId = noteId;
    e.velocity = velocity;
    e.isOn = isOn;
    return true;
}

void SongPlayer::addHeld (int lane, int note, int noteId, double endTime) noexcept
{
    auto& h = engine.heldNotes[(size_t) engine.heldCount++];
    h.lane = lane;
    h.note = note;
    h.noteId = noteId;
    h.endTime = endTime;
}

void SongPlayer::dropHeld (int index) noexcept
{
    engine.heldNotes[(size_t) index] = engine.heldNotes[(size_t) (engine.heldCount - 1)];
    --engine.heldCount;
}

void SongPlayer::jumpTo (double position) noexcept
{
    releaseHeldNotes();
    engine.songPos = position;
    engine.stemClock = position;
    seatLaneCursors (engine, position);
}

//==============================================================================
void SongPlayer::scheduleBlock (int numSamples) noexcept
{
    engine.eventCount = 0;
    bool chase = false;

    // A new song: start over at the current position, sounding what is already under way only if
    // the song was playing.
    const int64_t version = engine.songSlot.getVersion();

    if (version != engine.lastSongVersion)
    {
        releaseHeldNotes();
        engine.lastSongVersion = version;
        const Song* replaced = engine.songSlot.get();
        engine.songEndTime = replaced != nullptr ? songEnd (*replaced) : 4.0;
        engine.instrumentLanes = replaced != nullptr ? instrumentLanesOf (*replaced) : 0;
        seatLaneCursors (engine, engine.songPos);
        chase = engine.songRunning;
    }

    const double seek = engine.seekRequest.exchange (-1.0);

    if (seek >= 0.0)
    {
        jumpTo (seek);
        chase = true;
    }

    const bool following = engine.followHost.load() && engine.hostPlaying.load();
    const bool playing = engine.play.load() || following;
    const Song* song = engine.songSlot.get();

    if (song == nullptr || song->lanes.empty() || ! playing)
    {
        // Carried notes may be left over from the block that ended the song.
        if (engine.songRunning || engine.heldCount > 0)
        {
            releaseHeldNotes();
            engine.songRunning = false;
        }

        return;
    }

    if (following)
    {
        const double ppq = engine.hostPpq.load();
        const double hostPos = ppq >= 0.0 && song->tempo > 1.0 ? 60.0 / song->tempo * ppq
                                                               : engine.hostTimeSeconds.load();

        // Small differences are left alone: the song runs on its own clock between corrections.
        if (std::abs (hostPos - engine.songPos) > 0.25)
        {
            jumpTo (hostPos);
            chase = true;
        }
    }

    const double blockEnd = engine.songPos + numSamples / engine.sampleRate;

    muteMask = engine.muteMask.load();
    soloMask = engine.soloMask.load();

    if (muteMask != engine.lastMuteMask || soloMask != engine.lastSoloMask)
        applyMaskChange();

    // Every held record is a chased note here when chase is set: each jump above released the rest.
    if (chase)
        chaseSoundingNotes (*song);

    scheduleNoteOffs (numSamples, blockEnd, chase);
    scheduleNoteOns (*song, numSamples, blockEnd);

    engine.songPos = blockEnd;

    if (blockEnd >= engine.songEndTime && ! following)
    {
        endOfSong (numSamples);

        if (engine.loop.load())
        {
            engine.songPos = engine.stemClock = 0.0;
            seatLaneCursors (engine, 0.0);
        }
        else
        {
            engine.songPos = engine.stemClock = engine.songEndTime;
            engine.play.store (false);
            engine.songRunning = false;
        }
    }

    sortEvents();
    engine.playPosition.store (engine.songPos);

    if (engine.play.load() || following)
        engine.songRunning = true;
}

void SongPlayer::applyMaskChange() noexcept
{
    for (auto& v : engine.voicePool)
        if (v.active && v.lane >= 0 && isSilenced (v.lane, muteMask, soloMask))
            v.noteOff (context);

    // Notes of lanes without an instrument play on patch voices (lane -1), which the pass above
    // cannot see: their note-off goes through the lane.
    for (int i = engine.heldCount - 1; i >= 0; --i)
    {
        const auto h = engine.heldNotes[(size_t) i];

        if (isSilenced (h.lane, muteMask, soloMask))
        {
            dropHeld (i);
            releaseNow (h);
        }
    }

    engine.lastMuteMask = muteMask;
    engine.lastSoloMask = soloMask;
}

void SongPlayer::chaseSoundingNotes (const Song& song) noexcept
{
    for (int n = 0; n < scheduledLaneCount (song); ++n)
    {
        if (isSilenced (n, muteMask, soloMask))
            continue;

        const auto& notes = song.lanes[(size_t) n].notes;
        const auto cursor = std::min<uint64_t> (engine.laneCursor[(size_t) n], notes.size());

        for (uint64_t i = 0; i < cursor; ++i)
        {
            const auto& note = notes[(size_t) i];
            const double end = note.start + note.length;

            if (end <= engine.songPos)
                continue;

            const auto id = static_cast<int> (++engine.noteSerial);

            if (engine.heldCount < SynthEngine::maxHeldNotes && engine.eventCount < SynthEngine::maxSongEvents)
            {
                addEvent (0, n, note.note, id, note.velocity, true);
                addHeld (n, note.note, id, end);
            }
        }
    }
}

void SongPlayer::scheduleNoteOffs (int numSamples, double blockEnd, bool heldStartedThisBlock) noexcept
{
    for (int i = engine.heldCount - 1; i >= 0; --i)
    {
        auto& h = engine.heldNotes[(size_t) i];

        if (blockEnd < h.endTime)
            continue;

        int offset = sampleOffset (h.endTime, numSamples);

        if (heldStartedThisBlock)
        {
            // Its note-on is at offset 0 of this block and must come first.
            offset = std::max (offset, 1);

            if (offset >= numSamples || ! addEvent (offset, h.lane, h.note, h.noteId, 0.0f, false))
            {
                h.endTime = dueAtNextBlock;
                continue;
            }
        }
        else if (! addEvent (offset, h.lane, h.note, h.noteId, 0.0f, false))
        {
            releaseNow (h);
        }

        dropHeld (i);
    }
}

void SongPlayer::scheduleNoteOns (const Song& song, int numSamples, double blockEnd) noexcept
{
    for (int n = 0; n < scheduledLaneCount (song); ++n)
    {
        const auto& notes = song.lanes[(size_t) n].notes;
        auto& cursor = engine.laneCursor[(size_t) n];
        const bool silenced = isSilenced (n, muteMask, soloMask);

        while (cursor < notes.size() && notes[(size_t) cursor].start < blockEnd)
        {
            const auto& note = notes[(size_t) cursor++];

            // Notes that began before the position are passed over; only a chase sounds them.
            if (note.start < engine.songPos || silenced)
                continue;

            const auto id = static_cast<int> (++engine.noteSerial);

            if (engine.heldCount >= SynthEngine::maxHeldNotes)
                continue;

            const int onOffset = sampleOffset (note.start, numSamples);

            if (! addEvent (onOffset, n, note.note, id, note.velocity, true))
                continue;

            const double end = note.start + note.length;

            if (blockEnd < end)
            {
                addHeld (n, note.note, id, end);
                continue;
            }

            // Ends inside this block: released at its own sample, and never before its own start.
            const int offOffset = std::max (sampleOffset (end, numSamples), onOffset + 1);

            if (offOffset >= numSamples || ! addEvent (offOffset, n, note.note, id, 0.0f, false))
                addHeld (n, note.note, id, dueAtNextBlock);
        }
    }
}

void SongPlayer::endOfSong (int numSamples) noexcept
{
    for (int i = engine.heldCount - 1; i >= 0; --i)
    {
        const auto& h = engine.heldNotes[(size_t) i];

        // Carried notes started in this block; they end at the start of the next one.
        if (h.endTime == dueAtNextBlock)
            continue;

        if (! addEvent (numSamples - 1, h.lane, h.note, h.noteId, 0.0f, false))
            releaseNow (h);

        dropHeld (i);
    }
}

void SongPlayer::sortEvents() noexcept
{
    std::sort (engine.events.begin(), engine.events.begin() + engine.eventCount,
               [] (const SongEvent& a, const SongEvent& b)
               {
                   if (a.offset != b.offset)
                       return a.offset < b.offset;

                   return ! a.isOn && b.isOn;
               });
}

} // namespace ravik
