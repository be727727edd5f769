// Built with AddressSanitizer and UndefinedBehaviorSanitizer: the stream readers fed every prefix
// of valid streams, hostile headers and a few thousand random mutations. A reader must never
// crash, never allocate more than its input can back, and return either nothing or a whole,
// valid object.

#include "LaneInstrument.h"
#include "RavikStreams.h"
#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"
#include "UnknownLengthStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

// The sanitizer runtime's allocator interface (GCC does not ship this header).
extern "C"
{
// The free hook is handed only a pointer, so it asks the runtime here how many bytes to take off
// the live count.
size_t __sanitizer_get_allocated_size (const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                               void (*freeHook) (const volatile void*));
}

using ravik_test::UnknownLengthStream;

namespace
{
//==============================================================================
// Heap use while a reader runs, from the sanitizer's allocation hooks.
struct HeapWatch
{
    // The hooks stay registered once installed and see the whole process, so this flag limits
    // counting to the lifetime of a HeapWatch. It is static, like the counters, because the hooks
    // are plain functions with no object to reach.
    static inline bool active = false;
    static inline size_t live = 0, peak = 0, largest = 0;

    static void onMalloc (const volatile void*, size_t size)
    {
        if (! active)
            return;
        live += size;
        // The peak of the live total also catches a reader that makes many small allocations,
        // which a limit on single requests would let through.
        peak = std::max (peak, live);
        largest = std::max (largest, size);
    }

    static void onFree (const volatile void* p)
    {
        if (! active || p == nullptr)
            return;
        const auto size = __sanitizer_get_allocated_size (const_cast<const void*> (p));
        // A block allocated before the watch began may be freed while it runs, and its size was
        // never added. Stopping at zero keeps the unsigned count from wrapping: with 100 bytes
        // live, freeing an older block of 400 gives 0, not a huge number.
        live = size > live ? 0 : live - size;
    }

    HeapWatch()
    {
        // A function-local static registers the hooks once per process. Installing them for each
        // watch would count every allocation several times over.
        static const int installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
        juce::ignoreUnused (installed);
        // The counters are shared by all watches, so they are cleared before counting is switched
        // on. Two watches must not overlap, as the second would wipe the figures of the first and
        // end its counting early.
        live = peak = largest = 0;
        active = true;
    }
    ~HeapWatch() { active = false; }
};

// A reader may build a table (about ten times the bytes of its frames) plus a transform and
// scratch buffers of fixed size; anything beyond that was asked for by a count, not by data.
size_t justifiedBytes (size_t inputBytes) { return 16 * inputBytes + (1u << 20); }

//==============================================================================
bool finiteBuffer (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Walks the text the way drawing or comparing it would; broken UTF-8 would run past its end.
bool decodable (const juce::String& text)
{
    // The length call is there for the walk over the characters that it makes, since its result is
    // never negative. The size comparison then checks that the copied text and the reported byte
    // count agree.
    return text.length() >= 0 && text.toStdString().size() == text.getNumBytesAsUTF8();
}

bool validTable (const ravik::Wavetable& t)
{
    if (! decodable (t.name))
        return false;
    // The frame count and the stored data must agree exactly, or code that trusts numFrames would
    // index past the data. The cast comes before the multiplication so that the product is formed
    // in size_t.
    if (t.numFrames < 1 || t.numFrames > ravik::Wavetable::maxFrames
        || t.data.size() != (size_t) t.numFrames * ravik::Wavetable::frameStride)
        return false;
    for (float v : t.data)
        if (! std::isfinite (v))
            return false;
    return true;
}

bool validSet (const ravik::SampleSet& s)
{
    if (! decodable (s.name) || s.zones.empty() || s.zones.size() > (size_t) ravik::SampleSet::maxZones)
        return false;
    // The form ! (x > 0.0) is deliberate: a comparison with NaN is false, so NaN is refused along
    // with zero and negative values, while infinity needs the separate isfinite test. A zone with
    // zero samples passes.
    for (const auto& z : s.zones)
        if (z.audio.getNumChannels() < 1 || z.audio.getNumChannels() > 2
            || z.audio.getNumSamples() > ravik::SampleZone::maxSamples
            || ! (z.sampleRate > 0.0) || ! std::isfinite (z.sampleRate)
            || ! (z.gain >= 0.0f) || ! std::isfinite (z.gain)
            || z.rootNote < 0 || z.rootNote > 127 || ! finiteBuffer (z.audio))
            return false;
    return true;
}

bool validInstrument (const ravik::LaneInstrument& li)
{
    // The continuous settings need only be finite here; no range is checked for them. The two
    // selectors below are held to their exact ranges.
    for (float v : { li.posScan, li.env1A, li.env1D, li.env1S, li.env1R, li.env2A, li.env2D, li.env2S, li.env2R,
                     li.cutoff, li.res, li.fltDrive, li.fltKey, li.fltEnv, li.pkPos, li.pkHard, li.pkDamp,
                     li.pkMute, li.hmHard, li.hmDetune, li.hmInharm })
        if (! std::isfinite (v))
            return false;
    // A null table or sample set is acceptable, as an instrument may come without either. One that
    // is present must pass its own full check.
    return li.kind >= 0 && li.kind <= 3 && li.fltMode >= 0 && li.fltMode <= 4
        && (li.table == nullptr || validTable (*li.table))
        && (li.sampleSet == nullptr || validSet (*li.sampleSet));
}

bool validStem (const juce::AudioBuffer<float>& b)
{
    // A song without a stem has 0 channels and 0 samples, which passes. 0 channels with 16 samples
    // does not, because the length would then describe audio that is not there.
    return b.getNumChannels() <= 2 && (b.getNumChannels() > 0 || b.getNumSamples() == 0) && finiteBuffer (b);
}

bool validSong (const ravik::Song& s)
{
    if (s.lanes.size() > 64 || ! (s.tempo > 0.0) || ! std::isfinite (s.tempo)
        || ! (s.sampleRate > 0.0) || ! std::isfinite (s.sampleRate)
        || ! validStem (s.mixMinus) || ! validStem (s.fullMix))
        return false;
    for (const auto& lane : s.lanes)
    {
        if (! decodable (lane.name) || lane.notes.size() > (size_t) ravik::SongLane::maxNotes)
            return false;
        // Start and length need an isfinite test besides the lower bound, since infinity is also
        // >= 0. Velocity has bounds on both sides, which already exclude NaN and infinity.
        for (const auto& n : lane.notes)
            if (! (n.start >= 0.0) || ! std::isfinite (n.start) || ! (n.length >= 0.0) || ! std::isfinite (n.length)
                || n.note < 0 || n.note > 127 || ! (n.velocity >= 0.0f && n.velocity <= 1.0f))
                return false;
        if (lane.instrument != nullptr && ! validInstrument (*lane.instrument))
            return false;
    }
    return true;
}

//==============================================================================
ravik::Wavetable::Frame rampFrame (float slope)
{
    ravik::Wavetable::Frame f {};
    // Each sample is the sine of its index times the slope, so the values stay within -1 to 1 and
    // different slopes give different frames.
    for (int i = 0; i < ravik::Wavetable::frameLength; ++i)
        f[(size_t) i] = std::sin ((float) i * slope);
    return f;
}

std::shared_ptr<ravik::Wavetable> smallTable (int frames)
{
    std::vector<ravik::Wavetable::Frame> raw;
    // Slopes rise by 0.01 per frame, so a table of two frames uses 0.01 and 0.02 and its frames
    // can be told apart.
    for (int i = 0; i < frames; ++i)
        raw.push_back (rampFrame (0.01f * (float) (i + 1)));
    auto t = std::make_shared<ravik::Wavetable>();
    t->build (raw);
    // The name holds a two-byte UTF-8 character, so prefixes and mutations can also split or
    // damage a multi-byte sequence.
    t->name = juce::String::fromUTF8 ("T\xc3\xa9st");
    return t;
}

std::shared_ptr<ravik::SampleSet> smallSet()
{
    auto s = std::make_shared<ravik::SampleSet>();
    s->name = "KIT";
    for (int z = 0; z < 2; ++z)
    {
        ravik::SampleZone zone;
        // Zone 0 is mono with 24 samples and zone 1 is stereo with 32, so one small stream covers
        // both channel counts and two different lengths.
        zone.audio.setSize (z + 1, 24 + z * 8);
        for (int c = 0; c < zone.audio.getNumChannels(); ++c)
            for (int i = 0; i < zone.audio.getNumSamples(); ++i)
                zone.audio.setSample (c, i, 0.01f * (float) (i - c));
        zone.rootNote = 40 + z;
        zone.gain = 0.5f;
        zone.sampleRate = 44100.0;
        s->zones.push_back (std::move (zone));
    }
    return s;
}

std::shared_ptr<ravik::Song> smallSong()
{
    auto song = std::make_shared<ravik::Song>();
    song->tempo = 97.5;
    // Each lane gets four notes, at 0, 0.5, 1 and 1.5 beats of the loop's own step, all 0.25 long
    // and with pitches 60 to 63.
    for (int l = 0; l < 3; ++l)
    {
        ravik::SongLane lane;
        lane.name = "LANE " + juce::String (l);
        for (int n = 0; n < 4; ++n)
            lane.notes.push_back ({ 0.5 * n, 0.25, 60 + n, 0.8f });
        song->lanes.push_back (lane);
    }
    // Lane 0 carries a table, lane 2 a sample set and lane 1 no instrument, so the stream holds
    // each of these forms. They are set through song->lanes because the loop pushed copies of its
    // local lane.
    song->lanes[0].instrument = std::make_shared<ravik::LaneInstrument>();
    song->lanes[0].instrument->table = smallTable (1);
    song->lanes[2].instrument = std::make_shared<ravik::LaneInstrument>();
    song->lanes[2].instrument->kind = ravik::LaneInstrument::sample;
    song->lanes[2].instrument->sampleSet = smallSet();
    song->mixMinus.setSize (2, 16);
    // setSize leaves new samples undefined by default, so both stems are cleared. Otherwise the
    // streams could differ from run to run or hold values that are not finite.
    song->mixMinus.clear();
    song->fullMix.setSize (1, 8);
    song->fullMix.clear();
    return song;
}

template <typename Write>
juce::MemoryBlock streamOf (Write&& write)
{
    juce::MemoryOutputStream out;
    write (out);
    // The block is a copy of the written bytes, so it outlives the local output stream.
    return out.getMemoryBlock();
}

//==============================================================================
/** One reader under test: reads bytes, returns whether it produced an object, and checks that
    what it produced is whole. */
struct Reader
{
    const char* name;
    // The result says whether an object was produced. The valid flag must be set on refusal too,
    // where it means that nothing half-read was left behind.
    std::function<bool (juce::InputStream&, bool& valid)> read;
};

const std::vector<Reader>& readers()
{
    // The order matters: tests pair these by index with validStreams(), and the hostile cases name
    // a reader by its position, 0 to 3.
    static const std::vector<Reader> all {
        { "wavetable", [] (juce::InputStream& in, bool& valid)
          {
              ravik::Wavetable t;
              const bool ok = t.read (in);
              // A table is read into an existing object, so a refused read must leave it empty.
              // The other readers return a pointer, and null already says that there is nothing.
              valid = ok ? validTable (t) : t.numFrames == 0 && t.data.empty();
              return ok;
          } },
        { "sample set", [] (juce::InputStream& in, bool& valid)
          {
              auto s = ravik::SampleSet::read (in);
              valid = s == nullptr || validSet (*s);
              return s != nullptr;
          } },
        { "lane instrument", [] (juce::InputStream& in, bool& valid)
          {
              auto li = ravik::LaneInstrument::read (in, 2);
              valid = li == nullptr || validInstrument (*li);
              return li != nullptr;
          } },
        { "song", [] (juce::InputStream& in, bool& valid)
          {
              auto s = ravik::Song::read (in);
              valid = s == nullptr || validSong (*s);
              return s != nullptr;
          } },
    };
    return all;
}

std::vector<juce::MemoryBlock> validStreams()
{
    // One stream for each entry of readers(), in the same order. A new reader needs its stream at
    // the same index in this list.
    return {
        streamOf ([] (auto& out) { smallTable (2)->write (out); }),
        streamOf ([] (auto& out) { ravik::SampleSet::write (out, *smallSet()); }),
        streamOf ([] (auto& out)
        {
            // This instrument has both a table and a sample set, so a single stream takes the
            // reader through both optional parts.
            ravik::LaneInstrument li;
            li.table = smallTable (1);
            li.sampleSet = smallSet();
            ravik::LaneInstrument::write (out, li);
        }),
        streamOf ([] (auto& out) { ravik::Song::write (out, *smallSong()); }),
    };
}

struct Outcome
{
    bool produced = false;
    bool valid = false;
    size_t peak = 0;
};

Outcome runReader (const Reader& reader, const void* data, size_t size, bool knownLength = true)
{
    Outcome o;
    // The watch starts before the stream is made and covers the validity check as well, since the
    // check runs inside read. Strings copied by that check therefore count towards the peak.
    HeapWatch watch;
    if (knownLength)
    {
        // The false argument makes the stream refer to the caller's bytes instead of copying them,
        // so the input does not add to the measured peak.
        juce::MemoryInputStream in (data, size, false);
        o.produced = reader.read (in, o.valid);
    }
    else
    {
        UnknownLengthStream in (data, size);
        o.produced = reader.read (in, o.valid);
    }
    o.peak = HeapWatch::peak;
    return o;
}

size_t songLengthWithoutInstruments (const ravik::Song& song)
{
    // The copy shares the lanes' instruments, so this writes the complete song. The size of the
    // instrument part is worked out below and subtracted.
    ravik::Song bare = song;
    juce::MemoryOutputStream out;
    ravik::Song::write (out, bare);
    // The instrument part is counted as 4 bytes, then one byte per lane plus that lane's
    // instrument stream. For the three lanes of smallSong() that is 7 bytes besides the two
    // instruments.
    size_t instrumentBytes = 4;
    for (const auto& lane : song.lanes)
    {
        juce::MemoryOutputStream li;
        if (lane.instrument != nullptr)
            ravik::LaneInstrument::write (li, *lane.instrument);
        instrumentBytes += 1 + li.getDataSize();
    }
    return out.getDataSize() - instrumentBytes;
}

//==============================================================================
TEST (RavikStreamsFuzz, EveryPrefixIsRefusedExceptASongWithoutInstruments)
{
    const auto streams = validStreams();
    const auto legacySongLength = songLengthWithoutInstruments (*smallSong());

    for (size_t r = 0; r < readers().size(); ++r)
    {
        const auto& reader = readers()[r];
        const auto& full = streams[r];
        SCOPED_TRACE (reader.name);

        // The whole stream must be accepted first; if it were not, the refusals in the loop below
        // would prove nothing.
        const auto whole = runReader (reader, full.getData(), full.getSize());
        ASSERT_TRUE (whole.produced);
        ASSERT_TRUE (whole.valid);

        for (size_t length = 0; length < full.getSize(); ++length)
        {
            const auto o = runReader (reader, full.getData(), length);
            // A song cut exactly where its instrument part begins is still a complete song and
            // must be accepted. The equality check works both ways: it fails if this length is
            // refused or if another prefix is accepted.
            const bool legacySong = reader.name == std::string ("song") && length == legacySongLength;
            ASSERT_EQ (o.produced, legacySong) << "prefix of " << length << " bytes";
            ASSERT_TRUE (o.valid) << "prefix of " << length << " bytes";
            // The allowance shrinks with the prefix: an empty input may still use 1,048,576 bytes,
            // and one of 1,000 bytes may use 16,000 more.
            ASSERT_LE (o.peak, justifiedBytes (length)) << "prefix of " << length << " bytes";
        }
    }
}

// Little streams whose counts ask for far more than they hold.
TEST (RavikStreamsFuzz, HostileCountsAllocateNothingTheyCannotBack)
{
    const auto int32 = [] (juce::MemoryOutputStream& out, int v) { out.writeInt (v); };

    struct Case
    {
        const char* what;
        // An index into readers(), so the cases depend on the order of that list.
        size_t reader;
        std::function<void (juce::MemoryOutputStream&)> write;
    };
    const std::vector<Case> cases {
        { "table of 256 frames", 0, [&] (auto& out) { int32 (out, 256); out.writeByte (0); } },
        { "zone of 2,880,000 stereo samples", 1, [&] (auto& out)
          {
              // These fields make 29 bytes, yet they announce 2 x 2,880,000 floats, about 23 MB,
              // which a reader must not reserve on the strength of the count.
              out.writeByte (0);
              int32 (out, 1);
              int32 (out, 60); out.writeDouble (48000.0); out.writeFloat (1.0f);
              int32 (out, 2); int32 (out, 2880000);
          } },
        { "64 zones", 1, [&] (auto& out) { out.writeByte (0); int32 (out, 64); } },
        { "64 lanes", 3, [&] (auto& out) { int32 (out, 64); out.writeDouble (120.0); } },
        { "lane of 200,000 notes", 3, [&] (auto& out)
          {
              int32 (out, 1); out.writeDouble (120.0);
              out.writeByte (0); int32 (out, 0); int32 (out, 200000);
          } },
        { "two-hour stereo stem", 3, [&] (auto& out)
          {
              // At 48000 samples a second, 345,600,000 samples last 7200 seconds. In stereo floats
              // that is about 2.76 GB, more than a signed 32-bit byte count can hold, announced by
              // a stream of 28 bytes.
              int32 (out, 0); out.writeDouble (120.0); out.writeDouble (48000.0);
              int32 (out, 2); int32 (out, 345600000);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream out;
        c.write (out);
        for (bool knownLength : { true, false })
        {
            const auto o = runReader (readers()[c.reader], out.getData(), out.getDataSize(), knownLength);
            EXPECT_FALSE (o.produced);
            // This flat limit of 256 KiB is tighter than justifiedBytes(), whose fixed part alone
            // is 1 MiB. None of these streams holds more than 29 bytes.
            EXPECT_LE (o.peak, (size_t) 256 * 1024) << (knownLength ? "known length" : "unknown length");
        }
    }
}

// Text is stored as UTF-8; a broken sequence must not become a name that later reads run past.
TEST (RavikStreamsFuzz, BrokenUtf8NamesAreRefused)
{
    // Some of these go wrong at the first byte and others only after plain letters, so a check of
    // the beginning alone would not refuse them all.
    const char* broken[] = { "\xf0", "AB\xe2\x82", "\xc3(", "\x80", "\xff\xfe", "ok\xf4\x90" };
    for (const char* name : broken)
    {
        juce::MemoryOutputStream out;
        // The extra byte is the terminating zero, which ends the stored name so that the next
        // field starts where the reader expects it.
        out.write (name, std::strlen (name) + 1);
        out.writeInt (1);
        out.writeInt (60); out.writeDouble (48000.0); out.writeFloat (1.0f);
        // One channel and zero samples: the zone needs no audio after its header, so the stream
        // does not end short of data.
        out.writeInt (1); out.writeInt (0);
        const auto o = runReader (readers()[1], out.getData(), out.getDataSize());
        EXPECT_FALSE (o.produced) << juce::String::toHexString (name, (int) std::strlen (name));
        EXPECT_TRUE (o.valid);
    }
}

TEST (RavikStreamsFuzz, RandomMutationsGiveNothingOrAWholeObject)
{
    constexpr int mutationsPerStream = 900;
    // The seed is fixed and numbers are drawn with plain modulo instead of library distributions,
    // so a failing mutation number can be reproduced.
    std::mt19937 random (20240611u);
    const auto streams = validStreams();

    const uint32_t extremes[] = { 0x7fffffffu, 0x80000000u, 0xffffffffu, 0x7fc00000u, 0x7f800000u,
                                  0x00000041u, 0x00000101u, 0x4C414E49u, 0u };
    int produced = 0, refused = 0;

    for (size_t r = 0; r < readers().size(); ++r)
    {
        SCOPED_TRACE (readers()[r].name);
        for (int m = 0; m < mutationsPerStream; ++m)
        {
            // Each mutation starts from a new copy of the valid stream, so damage does not build
            // up from one round to the next.
            juce::MemoryBlock bytes (streams[r]);
            auto* p = static_cast<uint8_t*> (bytes.getData());
            // The lower limit of 1 avoids a modulo by zero for an empty range. The result lies in
            // 0 to n - 1.
            const auto pick = [&] (size_t n) { return (size_t) (random() % (uint32_t) std::max<size_t> (1, n)); };

            switch (random() % 5)
            {
                case 0: // a few flipped bits
                    // The limit is drawn again on each pass. The first flip always happens and a
                    // fifth never does, so one to four bits are flipped, possibly the same one
                    // twice.
                    for (int k = 0; k < 1 + (int) (random() % 4); ++k)
                        p[pick (bytes.getSize())] ^= (uint8_t) (1u << (random() % 8));
                    break;
                case 1: // a field overwritten by an extreme value
                {
                    // Taking 4 off the size keeps the four-byte write inside the block: the
                    // highest position is size - 5. The streams must be longer than 4 bytes for
                    // the subtraction not to wrap.
                    const auto at = pick (bytes.getSize() - 4);
                    const auto v = extremes[random() % std::size (extremes)];
                    std::memcpy (p + at, &v, 4);
                    break;
                }
                case 2: // random bytes over a short run
                    // The run is up to 8 bytes and stops at the end of the block when it starts
                    // close to it.
                    for (size_t at = pick (bytes.getSize()), k = 0; k < 8 && at + k < bytes.getSize(); ++k)
                        p[at + k] = (uint8_t) random();
                    break;
                case 3: // cut short after a mutation
                    p[pick (bytes.getSize())] = (uint8_t) random();
                    // The new size can be anything from 0 to one less than before, so the changed
                    // byte may itself be cut off.
                    bytes.setSize (pick (bytes.getSize()));
                    break;
                default: // bytes removed from the middle
                {
                    const auto at = pick (bytes.getSize());
                    // Removing 1 to 16 bytes shifts all later fields, so the reader meets them at
                    // the wrong offsets.
                    bytes.removeSection (at, 1 + pick (16));
                    break;
                }
            }

            const bool knownLength = random() % 4 != 0;
            const auto o = runReader (readers()[r], bytes.getData(), bytes.getSize(), knownLength);
            ASSERT_TRUE (o.valid) << "mutation " << m;
            // The allowance follows the size after the mutation, so a shortened stream is not
            // granted the memory of the original.
            ASSERT_LE (o.peak, justifiedBytes (bytes.getSize())) << "mutation " << m;
            (o.produced ? produced : refused) += 1;
        }
    }

    // Both outcomes occur, so the mutations reach past the first checks.
    EXPECT_GT (produced, 0);
    EXPECT_GT (refused, 0);
}
} // namespace
