/*
 * Saves and loads songs, lane instruments, sample sets, wavetables and audio buffers as binary
 * records. The public read functions wrap the stream in a StreamReader and pass it to helpers in
 * the unnamed namespace, so a nested record shares its parent's failure state. Helpers check
 * counts and ranges before they allocate or loop, and a failure in a nested record fails the whole
 * object. Records carry no field names or sizes, so each writer and its reader must keep exactly
 * the same field order.
 */
#include "RavikStreams.h"

#include "LaneInstrument.h"
#include "RavikStreamIO.h"
#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"

#include <cmath>

namespace ravik
{

namespace
{
    constexpr int frameBytes = Wavetable::frameLength * (int) sizeof (float);
    // Start and length take 8 bytes each, note number and velocity 4 each. It has to change
    // together with writeNote.
    constexpr int noteBytes = 24;

    // Smallest records the stream can hold, used to bound counts before anything is reserved.
    constexpr int minZoneRecordBytes = 4 + 8 + 4 + 4 + 4;
    // An empty name is one terminator byte, followed by the colour and the note count.
    constexpr int minLaneRecordBytes = 1 + 4 + 4;

    constexpr int lowestMidiNote = 0;
    constexpr int highestMidiNote = 127;

    bool isPositiveFinite (double x) noexcept { return std::isfinite (x) && x > 0.0; }
    bool isNonNegativeFinite (double x) noexcept { return std::isfinite (x) && x >= 0.0; }
    bool isMidiNote (int n) noexcept { return n >= lowestMidiNote && n <= highestMidiNote; }

    // Without a known length, reserve no more than this and let the vector grow with the reads.
    constexpr int64_t unbackedReserveBytes = 1 << 16;

    /** Reserves room for count items, but never for more than the stream can still back. */
    template <typename Vector>
    void reserveBacked (Vector& v, const StreamReader& reader, int count, int itemBytes)
    {
        // With 240 bytes left and 24-byte notes, a count of 1000 reserves room for 10. With an
        // unknown length the limit is 65536 / 24 = 2730 notes. The count itself is not changed, so
        // the vector can still grow past the reservation.
        const auto remaining = reader.bytesRemaining();
        const int64_t backed = (remaining < 0 ? unbackedReserveBytes : remaining) / itemBytes;
        v.reserve ((size_t) std::min<int64_t> (count, backed));
    }

    bool readNote (StreamReader& reader, SongNote& note)
    {
        note.start = reader.readDouble();
        note.length = reader.readDouble();
        note.note = reader.readInt32();
        note.velocity = reader.readFloat();

        // The fields are read without checks in between, because a failed reader just returns
        // zeros; ok() has to be tested along with the ranges, since zeros would pass them. One
        // note outside its range rejects the note, and with it the lane and the song.
        return reader.ok()
            && isNonNegativeFinite (note.start)
            && isNonNegativeFinite (note.length)
            && isMidiNote (note.note)
            && std::isfinite (note.velocity) && note.velocity >= 0.0f && note.velocity <= 1.0f;
    }

    void writeNote (juce::OutputStream& out, const SongNote& note)
    {
        streamwrite::float64 (out, note.start);
        streamwrite::float64 (out, note.length);
        streamwrite::int32 (out, note.note);
        streamwrite::float32 (out, note.velocity);
    }

    // Reads a channel count, a sample count and then the samples, channel after channel. Both
    // counts are checked before readSamples may allocate.
    bool readAudioBufferRecord (StreamReader& reader, juce::AudioBuffer<float>& buffer)
    {
        const int channels = reader.readInt32();
        const int samples = reader.readInt32();
        if (! reader.ok()
            || channels < 0 || channels > Song::maxStemChannels
            || samples < 0 || samples > Song::maxStemSamples
            || (channels == 0 && samples != 0))
            return false;

        return reader.readSamples (buffer, channels, samples);
    }

    // Fills a zone from its record. The fields are assigned as they are read, so after a failure
    // the zone holds a mix of old and new values and the caller has to drop it, as readSampleSet
    // does.
    bool readZone (StreamReader& reader, SampleZone& zone)
    {
        zone.rootNote = reader.readInt32();
        zone.sampleRate = reader.readDouble();
        zone.gain = reader.readFloat();
        const int channels = reader.readInt32();
        const int samples = reader.readInt32();

        // Unlike a song's audio, a zone needs at least one channel, though it may have zero
        // samples. A gain of 0 is allowed, a sample rate of 0 is not.
        if (! reader.ok()
            || ! isMidiNote (zone.rootNote)
            || ! isPositiveFinite (zone.sampleRate)
            || ! isNonNegativeFinite (zone.gain)
            || channels < 1 || channels > SampleZone::maxChannels
            || samples < 0 || samples > SampleZone::maxSamples)
            return false;

        return reader.readSamples (zone.audio, channels, samples);
    }

    bool readWavetable (StreamReader& reader, Wavetable& table)
    {
        const int numFrames = reader.readInt32();
        if (! reader.ok() || numFrames < 1 || numFrames > Wavetable::maxFrames)
            return false;

        const auto name = reader.readString();
        // Tested after the name, because the name's bytes lie before the frames and would
        // otherwise be counted as frame data.
        if (! reader.ok() || ! reader.canHold (numFrames, frameBytes))
            return false;

        std::vector<Wavetable::Frame> frames;
        reserveBacked (frames, reader, numFrames, frameBytes);
        for (int f = 0; f < numFrames; ++f)
        {
            // Frames are added one at a time as their data is read, so a stream of unknown length
            // that ends early does not cost memory for the full count.
            frames.emplace_back();
            if (! reader.readFiniteFloats (frames.back().data(), Wavetable::frameLength))
                return false;
        }

        // Built aside so that a failure (out of memory) leaves the caller's table as it was.
        Wavetable built;
        built.build (frames);

        // Finite frames can still be large enough for the transform to overflow.
        if (! allFinite (built.data.data(), built.data.size()))
            return false;

        // From here on nothing is left to check, so data, frame count and name change together.
        table.data = std::move (built.data);
        table.numFrames = built.numFrames;
        table.name = name;
        return true;
    }

    std::shared_ptr<SampleSet> readSampleSet (StreamReader& reader)
    {
        auto set = std::make_shared<SampleSet>();
        set->name = reader.readString();

        const int zoneCount = reader.readInt32();
        // An empty set is refused. The zone count is also held against the bytes left, at no less
        // than 24 bytes per zone.
        if (! reader.ok() || zoneCount < 1 || zoneCount > SampleSet::maxZones
            || ! reader.canHold (zoneCount, minZoneRecordBytes))
            return nullptr;

        // Reserving the full count is acceptable here because it has just been limited to
        // maxZones.
        set->zones.reserve ((size_t) zoneCount);
        for (int z = 0; z < zoneCount; ++z)
        {
            SampleZone zone;
            if (! readZone (reader, zone))
                return nullptr;
            // Moved, so the zone's audio is not copied a second time.
            set->zones.push_back (std::move (zone));
        }
        return set;
    }

    bool allFiniteValues (std::initializer_list<float> values) noexcept
    {
        for (auto v : values)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    // Reads one instrument, whose layout depends on version: the second envelope and the filter
    // fields exist from version 2 on. In version 1 the table flag follows hmUna directly, and
    // those fields keep the values a new LaneInstrument starts with. Returns null on any failure.
    std::shared_ptr<LaneInstrument> readLaneInstrument (StreamReader& reader, int version)
    {
        auto li = std::make_shared<LaneInstrument>();

        li->kind = reader.readInt32();
        li->posScan = reader.readFloat();
        li->env1A = reader.readFloat();
        li->env1D = reader.readFloat();
        li->env1S = reader.readFloat();
        li->env1R = reader.readFloat();
        li->pkPos = reader.readFloat();
        li->pkHard = reader.readFloat();
        li->pkDamp = reader.readFloat();
        li->pkMute = reader.readFloat();
        li->hmHard = reader.readFloat();
        li->hmDetune = reader.readFloat();
        li->hmInharm = reader.readFloat();
        li->hmUna = reader.readBool();

        // kind is checked before anything larger is read. The upper limit is the enumerator
        // sample, so a kind added after it needs this test changed.
        if (! reader.ok() || li->kind < 0 || li->kind > LaneInstrument::sample)
            return nullptr;

        if (version >= 2)
        {
            li->env2A = reader.readFloat();
            li->env2D = reader.readFloat();
            li->env2S = reader.readFloat();
            li->env2R = reader.readFloat();
            li->fltMode = reader.readInt32();
            li->cutoff = reader.readFloat();
            li->res = reader.readFloat();
            li->fltDrive = reader.readFloat();
            li->fltKey = reader.readFloat();
            li->fltEnv = reader.readFloat();

            if (! reader.ok() || li->fltMode < 0 || li->fltMode > 4)
                return nullptr;
        }

        // The numbers must be finite, but their ranges are not checked here. For version 1 the
        // list also covers the untouched starting values.
        if (! allFiniteValues ({ li->posScan, li->env1A, li->env1D, li->env1S, li->env1R,
                           li->env2A, li->env2D, li->env2S, li->env2R,
                           li->cutoff, li->res, li->fltDrive, li->fltKey, li->fltEnv,
                           li->pkPos, li->pkHard, li->pkDamp, li->pkMute,
                           li->hmHard, li->hmDetune, li->hmInharm }))
            return nullptr;

        // A flag byte tells whether a table follows. A failed read gives false, the same as no
        // table, which is why ok() is tested after the block.
        if (reader.readBool())
        {
            auto table = std::make_shared<Wavetable>();
            if (! readWavetable (reader, *table))
                return nullptr;
            li->table = std::move (table);
        }
        if (! reader.ok())
            return nullptr;

        if (reader.readBool())
        {
            // Assigned directly, since a null result discards the whole instrument on the next
            // line.
            li->sampleSet = readSampleSet (reader);
            if (li->sampleSet == nullptr)
                return nullptr;
        }
        if (! reader.ok())
            return nullptr;

        return li;
    }

    bool readLane (StreamReader& reader, SongLane& lane)
    {
        lane.name = reader.readString();
        // The colour travels as a signed integer; the cast back keeps all 32 bits, so 0xff112233
        // survives although it is negative on the way.
        lane.colour = (uint32_t) reader.readInt32();
        const int noteCount = reader.readInt32();
        // Both limits matter: maxNotes holds even when the length is unknown, and canHold refuses
        // a count the remaining bytes cannot cover. Zero notes is a valid lane.
        if (! reader.ok() || noteCount < 0 || noteCount > SongLane::maxNotes || ! reader.canHold (noteCount, noteBytes))
            return false;

        reserveBacked (lane.notes, reader, noteCount, noteBytes);
        for (int i = 0; i < noteCount; ++i)
        {
            SongNote note;
            if (! readNote (reader, note))
                return false;
            lane.notes.push_back (note);
        }

        // Any order is accepted; playback needs ascending starts.
        lane.sortNotesByStart();
        return true;
    }
} // namespace

//==============================================================================
void writeAudioBuffer (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    // Without channels the sample count is written as 0, because the reader refuses any other
    // value there.
    const int samples = channels > 0 ? buffer.getNumSamples() : 0;
    streamwrite::int32 (out, channels);
    streamwrite::int32 (out, samples);
    for (int c = 0; c < channels; ++c)
        streamwrite::floats (out, buffer.getReadPointer (c), samples);
}

// On failure buffer keeps its old contents, because readSamples replaces it only once all samples
// have been read. The stream itself is not moved back.
bool readAudioBuffer (juce::InputStream& in, juce::AudioBuffer<float>& buffer)
{
    StreamReader reader (in);
    return readAudioBufferRecord (reader, buffer);
}

//==============================================================================
void Wavetable::write (juce::OutputStream& out) const
{
    streamwrite::int32 (out, numFrames);
    streamwrite::string (out, name);
    if (data.size() < (size_t) numFrames * (size_t) frameStride)
        return; // never built: nothing to store beyond the header

    // Only level 0 of each frame is stored. On loading, readWavetable passes these frames to
    // build, which makes the table data again.
    for (int f = 0; f < numFrames; ++f)
        streamwrite::floats (out, levelData (f, 0), frameLength);
}

bool Wavetable::read (juce::InputStream& in)
{
    StreamReader reader (in);
    return readWavetable (reader, *this);
}

//==============================================================================
void SampleSet::write (juce::OutputStream& out, const SampleSet& set)
{
    streamwrite::string (out, set.name);
    streamwrite::int32 (out, (int32_t) set.zones.size());
    for (const auto& zone : set.zones)
    {
        streamwrite::int32 (out, zone.rootNote);
        streamwrite::float64 (out, zone.sampleRate);
        streamwrite::float32 (out, zone.gain);
        const int channels = zone.audio.getNumChannels();
        const int samples = zone.audio.getNumSamples();
        streamwrite::int32 (out, channels);
        streamwrite::int32 (out, samples);
        for (int c = 0; c < channels; ++c)
            streamwrite::floats (out, zone.audio.getReadPointer (c), samples);
    }
}

std::shared_ptr<SampleSet> SampleSet::read (juce::InputStream& in)
{
    StreamReader reader (in);
    return readSampleSet (reader);
}

//==============================================================================
void LaneInstrument::write (juce::OutputStream& out, const LaneInstrument& li)
{
    streamwrite::int32 (out, li.kind);
    // The order of this list is the stream format. Moving an entry without the same move in
    // readLaneInstrument would load values into the wrong fields without any error.
    for (float v : { li.posScan, li.env1A, li.env1D, li.env1S, li.env1R,
                     li.pkPos, li.pkHard, li.pkDamp, li.pkMute,
                     li.hmHard, li.hmDetune, li.hmInharm })
        streamwrite::float32 (out, v);
    streamwrite::boolean (out, li.hmUna);

    for (float v : { li.env2A, li.env2D, li.env2S, li.env2R })
        streamwrite::float32 (out, v);
    streamwrite::int32 (out, li.fltMode);
    for (float v : { li.cutoff, li.res, li.fltDrive, li.fltKey, li.fltEnv })
        streamwrite::float32 (out, v);

    streamwrite::boolean (out, li.table != nullptr);
    if (li.table != nullptr)
        li.table->write (out);

    streamwrite::boolean (out, li.sampleSet != nullptr);
    if (li.sampleSet != nullptr)
        SampleSet::write (out, *li.sampleSet);
}

// version is not stored in the record; the caller has to know it, as Song::read does from its tag.
std::shared_ptr<LaneInstrument> LaneInstrument::read (juce::InputStream& in, int version)
{
    StreamReader reader (in);
    return readLaneInstrument (reader, version);
}

//==============================================================================
void Song::write (juce::OutputStream& out, const Song& song)
{
    streamwrite::int32 (out, (int32_t) song.lanes.size());
    streamwrite::float64 (out, song.tempo);
    for (const auto& lane : song.lanes)
    {
        streamwrite::string (out, lane.name);
        streamwrite::int32 (out, (int32_t) lane.colour);
        streamwrite::int32 (out, (int32_t) lane.notes.size());
        for (const auto& note : lane.notes)
            writeNote (out, note);
    }

    streamwrite::float64 (out, song.sampleRate);
    writeAudioBuffer (out, song.mixMinus);
    writeAudioBuffer (out, song.fullMix);

    // The tag has to match what LaneInstrument::write produces. No instrument count follows it, as
    // there is exactly one flag per lane, in lane order.
    streamwrite::int32 (out, instrumentTagV2);
    for (const auto& lane : song.lanes)
    {
        streamwrite::boolean (out, lane.instrument != nullptr);
        if (lane.instrument != nullptr)
            LaneInstrument::write (out, *lane.instrument);
    }
}

// Loads a song in the order Song::write stores it. It returns null for damaged data, but a song
// without instruments when the instrument section is absent or has an unknown tag.
std::shared_ptr<Song> Song::read (juce::InputStream& in)
{
    StreamReader reader (in);
    auto song = std::make_shared<Song>();

    const int laneCount = reader.readInt32();
    // Each lane takes at least 9 bytes, so 100 lanes need 900 bytes left. The tempo stored before
    // the lanes is not counted, which only makes the test more lenient. Zero lanes is accepted.
    if (! reader.ok() || laneCount < 0 || laneCount > maxLanes || ! reader.canHold (laneCount, minLaneRecordBytes))
        return nullptr;

    song->tempo = reader.readDouble();
    if (! reader.ok() || ! isPositiveFinite (song->tempo))
        return nullptr;

    song->lanes.reserve ((size_t) laneCount);
    for (int i = 0; i < laneCount; ++i)
    {
        SongLane lane;
        if (! readLane (reader, lane))
            return nullptr;
        song->lanes.push_back (std::move (lane));
    }

    song->sampleRate = reader.readDouble();
    if (! reader.ok() || ! isPositiveFinite (song->sampleRate))
        return nullptr;

    // Either buffer may be empty; the two are not compared with each other in length or channels.
    if (! readAudioBufferRecord (reader, song->mixMinus) || ! readAudioBufferRecord (reader, song->fullMix))
        return nullptr;

    // Songs from before lane instruments end here. A stream that cannot tell its length is read
    // the same way, as it always was.
    const auto remaining = reader.bytesRemaining();
    // Zero means the stream ended after the audio, -1 that its length is unknown.
    if (remaining <= 0)
        return song;

    const int tag = reader.readInt32();
    if (! reader.ok())
        return nullptr; // one to three stray bytes: a tag cut short

    int version = 0;
    if (tag == instrumentTagV2)
        version = 2;
    else if (tag == instrumentTagV1)
        version = 1;
    else
        return song; // an instrument section this version does not know

    // Goes through the lanes already read, so their count fixes how many flags are expected. Once
    // a known tag has been seen the section must be complete: a missing flag or a bad instrument
    // rejects the song, rather than returning it with some lanes silently lacking theirs.
    for (auto& lane : song->lanes)
    {
        const bool hasInstrument = reader.readBool();
        if (! reader.ok())
            return nullptr;
        if (hasInstrument)
        {
            lane.instrument = readLaneInstrument (reader, version);
            if (lane.instrument == nullptr)
                return nullptr;
        }
    }
    return song;
}

} // namespace ravik
