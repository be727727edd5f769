#include "SongPlayer.h"

#include "Song.h"
#include "SynthVoice.h"
#include "VoiceAllocator.h"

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
        return std::min (SongPlayer::maxLanes, static_cast<int> (song.lanes.size()));
    }

    /** Index of the lane's first note whose start is at or after position. */
    uint64_t firstNoteAtOrAfter (const SongLane& lane, double position) noexcept
    {
        const auto it = std::lower_bound (lane.notes.begin(), lane.notes.end(), position,
                                          [] (const SongNote& n, double t) { return n.start < t; });
        return static_cast<uint64_t> (it - lane.notes.begin());
    }
}

SongPlayer::SongPlayer (VoiceAllocator& a, SynthVoice* v, int count) noexcept
    : allocator (a), voices (v), numVoices (count)
{
    for (auto& e : events)
        e.lane = -1;
}

void SongPlayer::reset() noexcept
{
    numEvents = 0;
    numHeld = 0;
    laneCursor.fill (0);
    lastSongVersion = -1;
    noteSerial = 0;
    songPos = 0.0;
    stemClock = 0.0;
}

bool SongPlayer::isSilenced (int lane, uint64_t mute, uint64_t solo) noexcept
{
    if (lane < 0 || lane >= maxLanes)
        return true;

    const uint64_t bit = uint64_t { 1 } << lane;
    return (mute & bit) != 0 || (solo != 0 && (solo & bit) == 0);
}

void SongPlayer::mixStem (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem, double stemRate,
                          double renderRate, double clockSeconds, float gain) noexcept
{
    const int length = stem.getNumSamples();
    const int channels = stem.getNumChannels();

    if (gain <= 0.001f || length <= 0 || channels <= 0 || mix.getNumChannels() < 2)
        return;

    const double step = stemRate / renderRate;
    double pos = stemRate * clockSeconds;
    const float* sourceL = stem.getReadPointer (0);
    const float* sourceR = stem.getReadPointer (std::min (1, channels - 1));
    float* left = mix.getWritePointer (0);
    float* right = mix.getWritePointer (1);

    for (int i = 0; i < mix.getNumSamples(); ++i)
    {
        const auto k = static_cast<int64_t> (std::floor (pos));

        if (k < 0 || k + 1 >= length)
            break;

        const auto frac = static_cast<float> (pos - static_cast<double> (k));
        left[i] += gain * (sourceL[k] + (sourceL[k + 1] - sourceL[k]) * frac);
        right[i] += gain * (sourceR[k] + (sourceR[k + 1] - sourceR[k]) * frac);
        pos += step;
    }
}

void SongPlayer::seatLaneCursors (const Song* song, double position) noexcept
{
    laneCursor.fill (0);

    if (song != nullptr)
        for (int n = 0; n < scheduledLaneCount (*song); ++n)
            laneCursor[(size_t) n] = firstNoteAtOrAfter (song->lanes[(size_t) n], position);
}

void SongPlayer::releaseHeldNotes (const BlockContext& context, const EngineParams& params) noexcept
{
    for (int i = 0; i < numHeld; ++i)
        releaseNow (heldNotes[(size_t) i], context, params);

    numHeld = 0;
}

void SongPlayer::releaseNow (const HeldNote& h, const BlockContext& context, const EngineParams& params) noexcept
{
    // Routed by the song the note started in: when the song has just been replaced or removed,
    // the published one may no longer say which lanes had their own instrument.
    const bool ownInstrument = h.lane >= 0 && h.lane < maxLanes
                               && (instrumentLanes & (uint64_t { 1 } << h.lane)) != 0;

    if (! ownInstrument)
    {
        allocator.noteOffPatch (h.note, context, params);
        return;
    }

    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[i];

        if (v.active && v.gate && v.note == h.note && v.lane == h.lane && v.noteId == h.noteId)
            v.noteOff (context);
    }
}

//==============================================================================
int SongPlayer::sampleOffset (double time, int numSamples) const noexcept
{
    const double samples = std::floor ((time - songPos) * sampleRate);
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (numSamples - 1), samples));
}

bool SongPlayer::addEvent (int offset, int lane, int note, int noteId, float velocity, bool isOn) noexcept
{
    if (numEvents >= maxEvents)
        return false;

    auto& e = events[(size_t) numEvents++];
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
    auto& h = heldNotes[(size_t) numHeld++];
    h.lane = lane;
    h.note = note;
    h.noteId = noteId;
    h.endTime = endTime;
}

void SongPlayer::dropHeld (int index) noexcept
{
    heldNotes[(size_t) index] = heldNotes[(size_t) (numHeld - 1)];
    --numHeld;
}

void SongPlayer::jumpTo (const Song* song, double position, const BlockContext& context, const EngineParams& params) noexcept
{
    releaseHeldNotes (context, params);
    songPos = position;
    stemClock = position;
    seatLaneCursors (song, position);
}

//==============================================================================
void SongPlayer::scheduleBlock (SongTransport& transport, const Song* song, int64_t version, double renderRate,
                                int numSamples, const BlockContext& context, const EngineParams& params) noexcept
{
    numEvents = 0;
    sampleRate = renderRate;
    bool chase = false;

    // A new song: start over at the current position, sounding what is already under way only if
    // the song was playing. Its end and instrument lanes were worked out when it was published.
    if (version != lastSongVersion)
    {
        releaseHeldNotes (context, params);
        lastSongVersion = version;
        const bool indexed = song != nullptr && song->index.isBuilt();
        songEndTime = indexed ? song->index.songEnd() : 4.0;
        instrumentLanes = indexed ? song->index.instrumentLanes() : 0;
        seatLaneCursors (song, songPos);
        chase = running;
    }

    const double seek = transport.seekRequest.exchange (-1.0);

    if (seek >= 0.0)
    {
        jumpTo (song, seek, context, params);
        chase = true;
    }

    const bool following = transport.followHost.load() && transport.hostPlaying.load();
    const bool playing = transport.play.load() || following;

    if (song == nullptr || song->lanes.empty() || ! playing)
    {
        // Carried notes may be left over from the block that ended the song.
        if (running || numHeld > 0)
        {
            releaseHeldNotes (context, params);
            running = false;
        }

        return;
    }

    if (following)
    {
        const double ppq = transport.hostPpq.load();
        const double hostPos = ppq >= 0.0 && song->tempo > 1.0 ? 60.0 / song->tempo * ppq
                                                               : transport.hostTimeSeconds.load();

        // Small differences are left alone: the song runs on its own clock between corrections.
        if (std::abs (hostPos - songPos) > 0.25)
        {
            jumpTo (song, hostPos, context, params);
            chase = true;
        }
    }

    const double blockEnd = songPos + numSamples / sampleRate;

    muteMask = transport.muteMask.load();
    soloMask = transport.soloMask.load();

    if (muteMask != lastMuteMask || soloMask != lastSoloMask)
        applyMaskChange (context, params);

    // Every held record is a chased note here when chase is set: each jump above released the rest.
    if (chase)
        chaseSoundingNotes (*song);

    scheduleNoteOffs (numSamples, blockEnd, chase, context, params);
    scheduleNoteOns (*song, numSamples, blockEnd);

    songPos = blockEnd;

    if (blockEnd >= songEndTime && ! following)
    {
        endOfSong (numSamples, context, params);

        if (transport.loop.load())
        {
            songPos = stemClock = 0.0;
            seatLaneCursors (song, 0.0);
        }
        else
        {
            songPos = stemClock = songEndTime;
            transport.play.store (false);
            running = false;
        }
    }

    sortEvents();
    transport.playPosition.store (songPos);

    if (transport.play.load() || following)
        running = true;
}

void SongPlayer::applyMaskChange (const BlockContext& context, const EngineParams& params) noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[i];

        if (v.active && v.lane >= 0 && isSilenced (v.lane, muteMask, soloMask))
            v.noteOff (context);
    }

    // Notes of lanes without an instrument play on patch voices (lane -1), which the pass above
    // cannot see: their note-off goes through the lane.
    for (int i = numHeld - 1; i >= 0; --i)
    {
        const auto h = heldNotes[(size_t) i];

        if (isSilenced (h.lane, muteMask, soloMask))
        {
            dropHeld (i);
            releaseNow (h, context, params);
        }
    }

    lastMuteMask = muteMask;
    lastSoloMask = soloMask;
}

void SongPlayer::chaseSoundingNotes (const Song& song) noexcept
{
    if (! song.index.isBuilt())
        return;

    for (int n = 0; n < scheduledLaneCount (song); ++n)
    {
        if (isSilenced (n, muteMask, soloMask))
            continue;

        // Only the notes still sounding are visited; the walk stops once nothing more fits.
        song.index.forEachNoteSoundingAt (song.lanes[(size_t) n].notes, n, laneCursor[(size_t) n], songPos,
                                          [this, n] (uint64_t, const SongNote& note)
                                          {
                                              if (numHeld >= maxHeldNotes || numEvents >= maxEvents)
                                                  return false;

                                              const auto id = static_cast<int> (++noteSerial);
                                              addEvent (0, n, note.note, id, note.velocity, true);
                                              addHeld (n, note.note, id, note.start + note.length);
                                              return true;
                                          });
    }
}

void SongPlayer::scheduleNoteOffs (int numSamples, double blockEnd, bool heldStartedThisBlock,
                                   const BlockContext& context, const EngineParams& params) noexcept
{
    for (int i = numHeld - 1; i >= 0; --i)
    {
        auto& h = heldNotes[(size_t) i];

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
            releaseNow (h, context, params);
        }

        dropHeld (i);
    }
}

void SongPlayer::scheduleNoteOns (const Song& song, int numSamples, double blockEnd) noexcept
{
    for (int n = 0; n < scheduledLaneCount (song); ++n)
    {
        const auto& notes = song.lanes[(size_t) n].notes;
        auto& cursor = laneCursor[(size_t) n];
        const bool silenced = isSilenced (n, muteMask, soloMask);

        while (cursor < notes.size() && notes[(size_t) cursor].start < blockEnd)
        {
            const auto& note = notes[(size_t) cursor++];

            // Notes that began before the position are passed over; only a chase sounds them.
            if (note.start < songPos || silenced)
                continue;

            const auto id = static_cast<int> (++noteSerial);

            if (numHeld >= maxHeldNotes)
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

void SongPlayer::endOfSong (int numSamples, const BlockContext& context, const EngineParams& params) noexcept
{
    for (int i = numHeld - 1; i >= 0; --i)
    {
        const auto& h = heldNotes[(size_t) i];

        // Carried notes started in this block; they end at the start of the next one.
        if (h.endTime == dueAtNextBlock)
            continue;

        if (! addEvent (numSamples - 1, h.lane, h.note, h.noteId, 0.0f, false))
            releaseNow (h, context, params);

        dropHeld (i);
    }
}

void SongPlayer::sortEvents() noexcept
{
    std::sort (events.begin(), events.begin() + numEvents,
               [] (const SongEvent& a, const SongEvent& b)
               {
                   if (a.offset != b.offset)
                       return a.offset < b.offset;

                   return ! a.isOn && b.isOn;
               });
}

} // namespace ravik
