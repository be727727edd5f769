/*
 * Checks what a RavikProcessor saves and what it takes back, from the text of the effect order and
 * the binary asset bundle up to the whole state block. Small tables, sample sets and songs are
 * built by hand, written out, read into empty pointers or a second processor, and compared field
 * by field. For damaged input the tests compare shared pointers instead, so that even an equal
 * copy put in place of the loaded asset would be noticed. State blocks pass through XML, where
 * single attributes are changed or removed before the restore. The random tests use fixed seeds,
 * so a failing round can be repeated.
 */
#include "RavikProcessorTestSupport.h"

#include "AssetBundle.h"
#include "FactoryWavetables.h"
#include "FxOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace ravik_test;

//==============================================================================
// Test data: a small captured table, sample set and song with lane instruments.

std::shared_ptr<ravik::Wavetable> makeTable (int frames, float tilt)
{
    std::vector<ravik::Wavetable::Frame> raw ((size_t) frames);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < ravik::Wavetable::frameLength; ++i)
        {
            const double x = 2.0 * juce::MathConstants<double>::pi * i / ravik::Wavetable::frameLength;
            // The third harmonic grows with the frame number, so no two frames are alike and
            // frames read back in the wrong order would show. With tilt 0.5 and two frames its
            // amounts are 0.5 and 1.0.
            raw[(size_t) f][(size_t) i] = (float) (std::sin (x) + tilt * (f + 1) * std::sin (3.0 * x));
        }

    auto table = std::make_shared<ravik::Wavetable>();
    table->build (raw);
    table->name = "captured " + juce::String (frames);
    return table;
}

// Gives the zones different shapes, so that a mix-up between them is seen. For three zones: z = 0
// is mono with 300 samples, z = 1 stereo with 350, z = 2 mono with 400; the root notes are 48, 49
// and 50, the gains about 0.5, 0.6 and 0.7.
std::shared_ptr<ravik::SampleSet> makeSampleSet (int zones)
{
    auto set = std::make_shared<ravik::SampleSet>();
    set->name = "kit";
    for (int z = 0; z < zones; ++z)
    {
        ravik::SampleZone zone;
        zone.audio.setSize (1 + z % 2, 300 + 50 * z);
        // The added ch shifts the phase of the second channel by one radian, so swapped or
        // duplicated channels do not compare equal.
        for (int ch = 0; ch < zone.audio.getNumChannels(); ++ch)
            for (int i = 0; i < zone.audio.getNumSamples(); ++i)
                zone.audio.setSample (ch, i, 0.25f * (float) std::sin (0.01 * (z + 1) * i + ch));
        zone.rootNote = 48 + z;
        zone.gain = 0.5f + 0.1f * (float) z;
        zone.sampleRate = 44100.0;
        set->zones.push_back (std::move (zone));
    }
    return set;
}

// Builds one lane for each case expectSameSong has to tell apart: lane 0 without an instrument,
// lane 1 with a sample set, lane 2 with a wavetable.
std::shared_ptr<ravik::Song> makeSong()
{
    auto song = std::make_shared<ravik::Song>();
    song->tempo = 97.5;

    for (int l = 0; l < 3; ++l)
    {
        ravik::SongLane lane;
        lane.name = "LANE " + juce::String (l);
        lane.colour = 0xff102030u + (uint32_t) l;
        // Start, pitch and velocity all vary, so notes that were lost or reordered show up. Lane
        // 2, for example, gets starts 0.2, 0.7, 1.2 and so on, pitches 54 to 58 and velocities
        // rising from 0.2 to 0.6.
        for (int n = 0; n < 5; ++n)
            lane.notes.push_back ({ 0.5 * n + 0.1 * l, 0.25, 40 + 7 * l + n, 0.2f + 0.1f * (float) n });

        if (l == 1)
        {
            auto instrument = std::make_shared<ravik::LaneInstrument>();
            instrument->kind = ravik::LaneInstrument::sample;
            instrument->sampleSet = makeSampleSet (2);
            // Cutoff and env1R are changed on this lane and posScan on the next; expectSameSong
            // compares all three on both, so the fields left at their defaults are checked too.
            instrument->cutoff = 3100.0f;
            instrument->env1R = 420.0f;
            lane.instrument = instrument;
        }
        if (l == 2)
        {
            auto instrument = std::make_shared<ravik::LaneInstrument>();
            instrument->kind = ravik::LaneInstrument::wavetable;
            instrument->table = makeTable (3, 0.2f);
            instrument->posScan = 1.25f;
            lane.instrument = instrument;
        }
        song->lanes.push_back (std::move (lane));
    }
    return song;
}

// Compares level 0 with a small tolerance, not bit for bit, because a table read from a bundle is
// built again from its stored frames. A failing ASSERT leaves only this helper, not the test that
// called it.
void expectSameTable (const ravik::Wavetable& a, const ravik::Wavetable& b)
{
    // Must come first: the loops below index b with the frame count of a.
    ASSERT_EQ (a.numFrames, b.numFrames);
    EXPECT_EQ (a.name, b.name);
    for (int f = 0; f < a.numFrames; ++f)
        for (int i = 0; i < ravik::Wavetable::levelLength; ++i)
            ASSERT_NEAR (a.levelData (f, 0)[i], b.levelData (f, 0)[i], 1e-5f) << "frame " << f << " sample " << i;
}

// Unlike the tables, samples, gains and rates are compared exactly, so the bundle has to keep
// their floats without any loss.
void expectSameSampleSet (const ravik::SampleSet& a, const ravik::SampleSet& b)
{
    EXPECT_EQ (a.name, b.name);
    ASSERT_EQ (a.zones.size(), b.zones.size());
    for (size_t z = 0; z < a.zones.size(); ++z)
    {
        const auto& za = a.zones[z];
        const auto& zb = b.zones[z];
        EXPECT_EQ (za.rootNote, zb.rootNote);
        EXPECT_EQ (za.gain, zb.gain);
        EXPECT_EQ (za.sampleRate, zb.sampleRate);
        // Channel and sample counts are settled before the loops, which read zb within the bounds
        // of za.
        ASSERT_EQ (za.audio.getNumChannels(), zb.audio.getNumChannels());
        ASSERT_EQ (za.audio.getNumSamples(), zb.audio.getNumSamples());
        for (int ch = 0; ch < za.audio.getNumChannels(); ++ch)
            for (int i = 0; i < za.audio.getNumSamples(); ++i)
                ASSERT_EQ (za.audio.getSample (ch, i), zb.audio.getSample (ch, i));
    }
}

void expectSameSong (const ravik::Song& a, const ravik::Song& b)
{
    EXPECT_EQ (a.tempo, b.tempo);
    ASSERT_EQ (a.lanes.size(), b.lanes.size());
    for (size_t l = 0; l < a.lanes.size(); ++l)
    {
        const auto& la = a.lanes[l];
        const auto& lb = b.lanes[l];
        EXPECT_EQ (la.name, lb.name);
        EXPECT_EQ (la.colour, lb.colour);
        ASSERT_EQ (la.notes.size(), lb.notes.size());
        for (size_t n = 0; n < la.notes.size(); ++n)
        {
            EXPECT_EQ (la.notes[n].start, lb.notes[n].start);
            EXPECT_EQ (la.notes[n].length, lb.notes[n].length);
            EXPECT_EQ (la.notes[n].note, lb.notes[n].note);
            EXPECT_EQ (la.notes[n].velocity, lb.notes[n].velocity);
        }

        // Either both lanes have an instrument or neither has. After this check, testing one side
        // for null is enough to dereference both; the table and sample set below follow the same
        // pattern.
        ASSERT_EQ (la.instrument == nullptr, lb.instrument == nullptr) << "lane " << l;
        if (la.instrument == nullptr)
            continue;
        const auto& ia = *la.instrument;
        const auto& ib = *lb.instrument;
        EXPECT_EQ (ia.kind, ib.kind);
        EXPECT_EQ (ia.posScan, ib.posScan);
        EXPECT_EQ (ia.cutoff, ib.cutoff);
        EXPECT_EQ (ia.env1R, ib.env1R);
        ASSERT_EQ (ia.table == nullptr, ib.table == nullptr);
        if (ia.table != nullptr)
            expectSameTable (*ia.table, *ib.table);
        ASSERT_EQ (ia.sampleSet == nullptr, ib.sampleSet == nullptr);
        if (ia.sampleSet != nullptr)
            expectSameSampleSet (*ia.sampleSet, *ib.sampleSet);
    }
}

//==============================================================================
// State blocks by hand.

juce::MemoryBlock stateOf (RavikProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Can return null when the block holds no readable XML, so callers assert on the result before
// they use it.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Writes the JUCE layout by hand, a marker word, a byte count and then the text, because
// copyXmlToBinary takes an element and so could not carry text that is malformed or has a document
// type.
juce::MemoryBlock blockOfText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    // writeInt stores the low byte first, so this word becomes the bytes 'V', 'C', '2', '!', the
    // same four that open the garbage block in IgnoresBlocksThatAreNotAState.
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero as well, and the write below uses the same number,
    // so count and content agree.
    out.writeInt ((int) utf8.sizeInBytes());
    out.write (utf8.getAddress(), utf8.sizeInBytes());
    return out.getMemoryBlock();
}

void restore (RavikProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Collects the normalised values in the processor's own parameter order, so two processors, or one
// before and after a restore, can be compared as plain vectors.
std::vector<float> parameterValues (RavikProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A processor with a captured table, a sample set and a song installed. */
struct Loaded
{
    std::shared_ptr<ravik::Wavetable> table = makeTable (2, 0.5f);
    std::shared_ptr<ravik::SampleSet> sampleSet = makeSampleSet (3);
    std::shared_ptr<ravik::Song> song = makeSong();

    // Hands over the shared pointers themselves and keeps its own, which is what lets
    // expectStillIn compare identity later.
    void installInto (RavikProcessor& p) const
    {
        p.setCapturedTable (table);
        p.setSampleSet (sampleSet);
        p.setSong (song);
    }

    // Compares pointers, not contents: it fails if an asset was cleared, and also if it was
    // replaced by an equal copy.
    void expectStillIn (RavikProcessor& p) const
    {
        EXPECT_EQ (p.tables.get (ravik::WavetableBank::captured), table);
        EXPECT_EQ (p.engine.sampleSetSnapshot(), sampleSet);
        EXPECT_EQ (p.engine.songSnapshot(), song);
    }
};

//==============================================================================
TEST (RavikFxOrder, ReadsAnyTextAsAValidOrder)
{
    struct Case { const char* text; const char* order; };
    // The rows pin down these rules: tokens outside 0 to 7 and repeats are dropped, and the
    // effects not named follow in ascending order. For "x,9,-1,2,2", x gives 0, then 9 and -1 are
    // out of range, 2 is taken and its repeat dropped, which leaves 0,2 followed by 1,3,4,5,6,7.
    const Case cases[] = {
        { "0,1,2,3,4,5,6,7", "0,1,2,3,4,5,6,7" },
        { "", "0,1,2,3,4,5,6,7" },
        { "3,1", "3,1,0,2,4,5,6,7" },
        { "x,9,-1,2,2", "0,2,1,3,4,5,6,7" },      // x reads as 0
        { "7,7,7", "7,0,1,2,3,4,5,6" },
        { " 5,\t+6,4x,-0", "5,6,4,0,1,2,3,7" },   // atoi: blanks, signs, digits up to a non-digit
        { ",,3", "0,3,1,2,4,5,6,7" },             // empty tokens read as 0
        { "1,", "1,0,2,3,4,5,6,7" },
        { "1,2,3,4,5,6,7,0,5", "1,2,3,4,5,6,7,0" },
        { "99999999999999999999,2", "2,0,1,3,4,5,6,7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ravik::fxOrderToString (ravik::parseFxOrder (c.text)), c.order) << '"' << c.text << '"';

    // The packed form has four bits per position, with the first effect in the lowest. "3,1" is
    // completed to 3,1,0,2,4,5,6,7, which reads from the right in 0x76542013.
    EXPECT_EQ (ravik::parseFxOrder (""), 0x76543210u);
    EXPECT_EQ (ravik::parseFxOrder ("3,1"), 0x76542013u);
    EXPECT_EQ (ravik::fxOrderToString (0x01234567u), "7,6,5,4,3,2,1,0");

    RavikProcessor p;
    EXPECT_EQ (p.fxOrderString(), "0,1,2,3,4,5,6,7");
    // The processor must hand the completed order to the engine and give it back as text, so the
    // two numbers set here return as all eight.
    p.setFxOrderString ("6,2");
    EXPECT_EQ (p.engine.effectOrder(), ravik::parseFxOrder ("6,2"));
    EXPECT_EQ (p.fxOrderString(), "6,2,0,1,3,4,5,7");
}

//==============================================================================
TEST (RavikAssetBundle, RoundTripsEveryPart)
{
    const Loaded assets;
    const auto bytes = ravik::assetBundle::write (assets.table, assets.sampleSet, assets.song);
    // The two header checks below read bytes 0 to 7, so a shorter bundle has to stop the test
    // here.
    ASSERT_GE (bytes.getSize(), 8u);
    // The header is four tag bytes followed by the version as a little-endian int at offset 4.
    // Tests further down patch these offsets directly.
    EXPECT_EQ (std::memcmp (bytes.getData(), "CRVK", 4), 0);
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4), 4);

    // These start out null, so a pointer that is set afterwards can only have come from read.
    std::shared_ptr<ravik::Wavetable> table;
    std::shared_ptr<ravik::SampleSet> set;
    std::shared_ptr<ravik::Song> song;
    ASSERT_TRUE (ravik::assetBundle::read (bytes.getData(), bytes.getSize(), table, set, song));
    ASSERT_NE (table, nullptr);
    ASSERT_NE (set, nullptr);
    ASSERT_NE (song, nullptr);
    expectSameTable (*assets.table, *table);
    expectSameSampleSet (*assets.sampleSet, *set);
    expectSameSong (*assets.song, *song);
}

// Patches the version of one bundle through -1 to 6. The bytes after the header stay the same, so
// the version alone decides the result, and a sample set must come out exactly when read reports
// success.
TEST (RavikAssetBundle, AcceptsVersionsOneToFourAndNothingElse)
{
    const Loaded assets;
    const auto original = ravik::assetBundle::write (nullptr, assets.sampleSet, nullptr);

    for (int version = -1; version <= 6; ++version)
    {
        auto bytes = original;
        // Puts the number in little-endian order on any machine, as the header stores it; -1
        // becomes four 0xff bytes.
        const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint32) version);
        std::memcpy (static_cast<char*> (bytes.getData()) + 4, &v, 4);

        std::shared_ptr<ravik::Wavetable> table;
        std::shared_ptr<ravik::SampleSet> set;
        std::shared_ptr<ravik::Song> song;
        const bool ok = ravik::assetBundle::read (bytes.getData(), bytes.getSize(), table, set, song);
        EXPECT_EQ (ok, version >= 1 && version <= 4) << "version " << version;
        EXPECT_EQ (set != nullptr, ok) << "version " << version;
    }
}

TEST (RavikAssetBundle, AbsentPartsAndBadBytesLeaveTheOutValues)
{
    // The out pointers begin with assets already in them, as they would for a caller that wants to
    // keep its own when a part is absent.
    const Loaded previous;
    auto table = previous.table;
    auto set = previous.sampleSet;
    auto song = previous.song;

    // Magic and version alone: a bundle with nothing in it.
    const char empty[] = { 'C', 'R', 'V', 'K', 4, 0, 0, 0 };
    // An empty bundle counts as a success, so true does not tell a caller that any pointer was
    // changed.
    EXPECT_TRUE (ravik::assetBundle::read (empty, sizeof (empty), table, set, song));
    EXPECT_EQ (table, previous.table);
    EXPECT_EQ (set, previous.sampleSet);
    EXPECT_EQ (song, previous.song);

    // Every proper prefix of a full bundle either reads what it holds in full or changes nothing.
    const auto full = ravik::assetBundle::write (makeTable (1, 0.1f), makeSampleSet (1), makeSong());
    // Steps by one up to length 16 and then by growing strides (16, 18, 20 and so on), which is
    // dense around the header and still quick over the long sample data.
    for (size_t length = 0; length < full.getSize(); length += 1 + length / 16)
    {
        auto t = previous.table;
        auto s = previous.sampleSet;
        auto g = previous.song;
        // A failed read is all or nothing: even if the cut lies behind a complete table or sample
        // set, none of the three pointers may have moved.
        if (! ravik::assetBundle::read (full.getData(), length, t, s, g))
        {
            EXPECT_EQ (t, previous.table) << length;
            EXPECT_EQ (s, previous.sampleSet) << length;
            EXPECT_EQ (g, previous.song) << length;
        }
    }

    const char wrongMagic[] = { 'C', 'R', 'V', 'X', 4, 0, 0, 0 };
    EXPECT_FALSE (ravik::assetBundle::read (wrongMagic, sizeof (wrongMagic), table, set, song));
    // Six bytes hold the tag and only half of the version.
    EXPECT_FALSE (ravik::assetBundle::read (empty, 6, table, set, song)); // version cut short
}

TEST (RavikAssetBundle, LeavesOutPartsThatCouldNotBeReadBack)
{
    // A table without frames or a set without zones would make the reader refuse the whole
    // bundle, losing the song with it.
    auto emptyTable = std::make_shared<ravik::Wavetable>();
    // Neither object is null, so write has to look at the contents to leave these parts out;
    // checking the pointers would not be enough.
    auto emptySet = std::make_shared<ravik::SampleSet>();
    const auto song = makeSong();
    const auto bytes = ravik::assetBundle::write (emptyTable, emptySet, song);

    std::shared_ptr<ravik::Wavetable> table;
    std::shared_ptr<ravik::SampleSet> set;
    std::shared_ptr<ravik::Song> read;
    ASSERT_TRUE (ravik::assetBundle::read (bytes.getData(), bytes.getSize(), table, set, read));
    EXPECT_EQ (table, nullptr);
    EXPECT_EQ (set, nullptr);
    ASSERT_NE (read, nullptr);
    expectSameSong (*song, *read);

    // A song object without lanes is no content either, so three non-null pointers can still mean
    // there is nothing to save.
    EXPECT_FALSE (ravik::assetBundle::hasContent (emptyTable, emptySet, std::make_shared<ravik::Song>()));
    EXPECT_TRUE (ravik::assetBundle::hasContent (nullptr, nullptr, song));
}

TEST (RavikAssetBundle, SurvivesRandomMutations)
{
    const auto original = ravik::assetBundle::write (makeTable (1, 0.3f), makeSampleSet (2), makeSong());
    juce::Random random (4242);

    for (int round = 0; round < 1000; ++round)
    {
        // Starts each round from a fresh copy, so damage does not pile up and a round depends only
        // on the random sequence.
        auto bytes = original;
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.getSize());
            switch (random.nextInt (3))
            {
                case 0: data[at] = (unsigned char) random.nextInt (256); break;
                // Sets a byte to its largest value, which drives counts and lengths to extremes
                // more often than random bytes would.
                case 1: data[at] = 0xff; break;
                default: data[at] ^= (unsigned char) (1u << random.nextInt (8)); break;
            }
        }

        std::shared_ptr<ravik::Wavetable> table;
        std::shared_ptr<ravik::SampleSet> set;
        std::shared_ptr<ravik::Song> song;
        // A read may succeed or fail here. What is required is that it returns, and that a table
        // it hands out has at least one frame.
        if (ravik::assetBundle::read (bytes.getData(), bytes.getSize(), table, set, song) && table != nullptr)
        {
            EXPECT_GT (table->numFrames, 0);
        }
    }
}

// An id is used as a file name in the cache folder, with ".ravikdata" appended. Exactly 32
// lower-case hexadecimal digits are accepted, so separators and dots cannot turn an id into a
// path.
TEST (RavikLegacyAssetCache, NamesOnlyExactIds)
{
    struct Case { const char* id; bool valid; };
    const Case cases[] = {
        { "0123456789abcdef0123456789abcdef", true },
        { "00000000000000000000000000000001", true },
        { "00000000000000000000000000000000", false },  // all zero
        { "0123456789ABCDEF0123456789abcdef", false },  // upper case
        { "0123456789abcdef0123456789abcde", false },   // 31 digits
        { "0123456789abcdef0123456789abcdef0", false }, // 33 digits
        { "0123456789abcdef0123456789abcdeg", false },
        { "../../../../etc/passwd", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ravik::legacyAssetCache::isValidId (c.id), c.valid) << c.id;
}

//==============================================================================
TEST (RavikState, FreshProcessorSavesDefaultOrderAndThePlaceholderTable)
{
    RavikProcessor p;
    const auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getStringAttribute ("fxOrder"), "0,1,2,3,4,5,6,7");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Solar Lead");
    EXPECT_FALSE (xml->hasAttribute ("assetId"));
    EXPECT_FALSE (xml->hasAttribute ("assetData"));
    // JUCE writes a binary property to XML under its name with a "base64:" prefix, which is why
    // the plain "assetData" is expected to be absent while this one is present.
    ASSERT_TRUE (xml->hasAttribute ("base64:assetData"));

    juce::MemoryBlock bundle;
    // This reads JUCE's own text form, a byte count, a dot and the data, and returns false when
    // the text does not have that shape.
    ASSERT_TRUE (bundle.fromBase64Encoding (xml->getStringAttribute ("base64:assetData")));
    std::shared_ptr<ravik::Wavetable> table;
    std::shared_ptr<ravik::SampleSet> set;
    std::shared_ptr<ravik::Song> song;
    ASSERT_TRUE (RavikProcessor::readAssetBundle (bundle, table, set, song));
    ASSERT_NE (table, nullptr);
    // One frame marks the placeholder. FallsBackToTheLegacyCacheFile relies on this count to tell
    // that no other table was installed.
    EXPECT_EQ (table->numFrames, 1);
    expectSameTable (*ravik::makeCapturedPlaceholderTable(), *table);
    EXPECT_EQ (set, nullptr);
    EXPECT_EQ (song, nullptr);

    // The processor's own tree is not changed by saving.
    EXPECT_FALSE (p.apvts.state.hasProperty ("fxOrder"));
    EXPECT_FALSE (p.apvts.state.hasProperty ("assetData"));
}

TEST (RavikState, RestoresParametersOrderAndAssetsIntoANewInstance)
{
    RavikProcessor source;
    setParameter (source, "cutoff", 1234.5f);
    setParameter (source, "engine", 2.0f);
    // Value 5 selects the captured table. Without it the check on the oscillator's table further
    // down would not see the restored one.
    setParameter (source, "aTable", 5.0f);
    setParameter (source, "rvbOn", 1.0f);
    setParameter (source, "env2R", 777.0f);
    source.setFxOrderString ("4,2,7");
    const Loaded assets;
    assets.installInto (source);

    // Saved after the parameters, the order and the assets are all set, since the block is a
    // snapshot of this moment.
    const auto saved = stateOf (source);

    RavikProcessor target;
    restore (target, saved);

    EXPECT_EQ (parameterValues (target), parameterValues (source));
    EXPECT_EQ (target.fxOrderString(), "4,2,7,0,1,3,5,6");
    EXPECT_EQ (target.apvts.state.getProperty (presetName).toString(), "Solar Lead");

    const auto table = target.tables.get (ravik::WavetableBank::captured);
    ASSERT_NE (table, nullptr);
    expectSameTable (*assets.table, *table);
    // CAPTURED is selected, so the restored table is what oscillator A plays.
    EXPECT_EQ (target.engine.oscTableSnapshot (0), table);

    const auto set = target.engine.sampleSetSnapshot();
    ASSERT_NE (set, nullptr);
    expectSameSampleSet (*assets.sampleSet, *set);

    const auto song = target.engine.songSnapshot();
    ASSERT_NE (song, nullptr);
    expectSameSong (*assets.song, *song);

    // Saved again, the restored instance gives the same tree (the bundle's tables are rebuilt
    // from their stored frames, so its bytes may differ in the last bits).
    auto savedXml = xmlOf (saved);
    auto againXml = xmlOf (stateOf (target));
    ASSERT_NE (savedXml, nullptr);
    ASSERT_NE (againXml, nullptr);
    // The bundle is taken out on both sides and the rest compared strictly: the false passed to
    // isEquivalentTo makes the order of the attributes count as well.
    savedXml->removeAttribute ("base64:assetData");
    againXml->removeAttribute ("base64:assetData");
    EXPECT_TRUE (againXml->isEquivalentTo (savedXml.get(), false));
}

// What a host's validation does: raw values anywhere in 0..1 (switches get 0.64 and the like),
// save, other raw values, restore. Every parameter must read back what was saved, which for a
// switch or a choice is its snapped value, also where the saved and the later value snap alike.
TEST (RavikState, EveryParameterReadsBackTheSavedValueAfterOtherRawValues)
{
    for (const int seed : { 1, 2, 3 })
    {
        RavikProcessor p;
        auto& parameters = p.getParameters();
        juce::Random random (seed);

        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

        std::vector<float> saved;
        for (auto* parameter : parameters)
        {
            // The conversions to and from real units belong to the ranged type, so the test needs
            // each parameter to be one.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            // Going to real units and back applies the parameter's steps. A switch with a raw 0.64
            // becomes 1, and that is the value expected after the restore, not 0.64.
            saved.push_back (ranged->convertTo0to1 (ranged->convertFrom0to1 (ranged->getValue())));
        }

        juce::MemoryBlock state;
        p.getStateInformation (state);

        // Moves the parameters away from the saved state, so that a restore which skips some of
        // them is noticed.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

        p.setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), saved[(size_t) i], 1e-6f)
                << parameters[i]->getName (64) << " seed " << seed;
    }
}

TEST (RavikState, ReadsTheEffectOrderTextOfTheState)
{
    RavikProcessor p;
    auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);

    struct Case { const char* stored; const char* restored; };
    for (const auto& c : { Case { "7,7,7", "7,0,1,2,3,4,5,6" }, Case { "3,1", "3,1,0,2,4,5,6,7" }, Case { nullptr, "0,1,2,3,4,5,6,7" } })
    {
        // "5,5" is completed to 5,0,1,2,3,4,6,7, which none of the three cases expects, so a
        // restore that left the order alone would fail. The last case has no attribute at all and
        // must give the default order.
        p.setFxOrderString ("5,5");
        if (c.stored != nullptr)
            xml->setAttribute ("fxOrder", c.stored);
        else
            xml->removeAttribute ("fxOrder");
        restore (p, blockOf (*xml));
        EXPECT_EQ (p.fxOrderString(), c.restored);
    }
}

// A state that names no assets is taken at its word for the sample set and the song, which are
// cleared. The captured table stays, as the very same object.
TEST (RavikState, StateWithoutAssetsClearsSampleSetAndSongButKeepsTheTable)
{
    RavikProcessor p;
    const Loaded assets;
    assets.installInto (p);

    auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);
    xml->removeAttribute ("base64:assetData");
    restore (p, blockOf (*xml));

    EXPECT_EQ (p.tables.get (ravik::WavetableBank::captured), assets.table);
    EXPECT_EQ (p.engine.sampleSetSnapshot(), nullptr);
    EXPECT_EQ (p.engine.songSnapshot(), nullptr);
}

// Sets the counterpart to a state without assets: when a bundle or an id is present but cannot be
// read, the table, sample set and song already loaded all stay.
TEST (RavikState, BadBundleKeepsWhatIsLoaded)
{
    // Bundles that fail to read: an unreadable song, a wrong magic, version 5, a cut-off table.
    const auto goodTable = makeTable (1, 0.9f);
    auto unreadableSong = ravik::assetBundle::write (goodTable, makeSampleSet (1), makeSong());
    // Cutting the end spoils the song. The table and sample set in this bundle are good, yet they
    // must not be installed without it.
    unreadableSong.setSize (unreadableSong.getSize() - 40);
    auto wrongMagic = ravik::assetBundle::write (goodTable, nullptr, nullptr);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto version5 = ravik::assetBundle::write (goodTable, nullptr, nullptr);
    // Byte 4 is the low byte of the version, so this turns 4 into 5, one past the highest version
    // accepted.
    static_cast<char*> (version5.getData())[4] = 5;
    auto cutTable = ravik::assetBundle::write (goodTable, nullptr, nullptr);
    cutTable.setSize (100);

    RavikProcessor p;
    const Loaded assets;
    assets.installInto (p);
    auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);

    for (const auto* bundle : { &unreadableSong, &wrongMagic, &version5, &cutTable })
    {
        xml->setAttribute ("base64:assetData", bundle->toBase64Encoding());
        restore (p, blockOf (*xml));
        assets.expectStillIn (p);
    }

    // An older state naming a cache file that is not there.
    xml->removeAttribute ("base64:assetData");
    // The id has a valid form, so the lookup gets past the id check and fails on the file.
    xml->setAttribute ("assetId", "ffffffffffffffffffffffffffffffff");
    restore (p, blockOf (*xml));
    assets.expectStillIn (p);
}

TEST (RavikState, FallsBackToTheLegacyCacheFile)
{
    const juce::String id = "00112233445566778899aabbccddeeff";
    const auto cacheFile = RavikProcessor::legacyCacheFolder().getChildFile (id + ".ravikdata");
    ASSERT_TRUE (cacheFile.getParentDirectory().isDirectory());
    // The test writes and deletes this file, so it first makes sure that the path lies in the
    // temporary home and not in the user's real folder.
    ASSERT_TRUE (cacheFile.isAChildOf (TemporaryHome::home()));

    const auto legacySong = makeSong();
    // Four frames, so this table cannot be mistaken for the one-frame placeholder of a new
    // processor.
    const auto legacyTable = makeTable (4, 0.05f);
    const auto bundle = RavikProcessor::writeAssetBundle (legacyTable, nullptr, legacySong);
    ASSERT_TRUE (cacheFile.replaceWithData (bundle.getData(), bundle.getSize()));

    RavikProcessor p;
    auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);
    xml->removeAttribute ("base64:assetData");
    xml->setAttribute ("assetData", "not binary"); // plain text: falls back to the id
    xml->setAttribute ("assetId", id);
    restore (p, blockOf (*xml));

    const auto song = p.engine.songSnapshot();
    ASSERT_NE (song, nullptr);
    expectSameSong (*legacySong, *song);
    expectSameTable (*legacyTable, *p.tables.get (ravik::WavetableBank::captured));

    // The id never survives the next save, and neither does a text "assetData".
    const auto again = xmlOf (stateOf (p));
    ASSERT_NE (again, nullptr);
    EXPECT_FALSE (again->hasAttribute ("assetId"));
    EXPECT_FALSE (again->hasAttribute ("assetData"));
    EXPECT_TRUE (again->hasAttribute ("base64:assetData"));

    // Ids that are not exact, or name no file, install nothing.
    for (const char* badId : { "00112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
                               "ffffffffffffffffffffffffffffffff", "../00112233445566778899aabbccddeeff" })
    {
        // A new processor for each id, so an asset restored for an earlier one cannot hide or
        // cause a failure.
        RavikProcessor fresh;
        xml->setAttribute ("assetId", badId);
        restore (fresh, blockOf (*xml));
        EXPECT_EQ (fresh.engine.songSnapshot(), nullptr) << badId;
        EXPECT_EQ (fresh.tables.get (ravik::WavetableBank::captured)->numFrames, 1) << badId;
    }

    cacheFile.deleteFile();
}

//==============================================================================
TEST (RavikState, IgnoresBlocksThatAreNotAState)
{
    RavikProcessor p;
    // Cutoff and order are moved off their defaults, so a block that merely reset the processor
    // would be noticed as well.
    setParameter (p, "cutoff", 2222.0f);
    p.setFxOrderString ("2,1");
    const auto before = parameterValues (p);

    auto valid = stateOf (p);
    auto topBitLength = valid;
    // Byte 7 is the highest byte of the little-endian text length; with its top bit set the length
    // is negative as an int.
    static_cast<unsigned char*> (topBitLength.getData())[7] |= 0x80;
    auto zeroLength = valid;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    // Just the marker and the length, with no text behind them.
    juce::MemoryBlock eightBytes (valid.getData(), 8);
    const juce::String wrongRoot = "<OTHER fxOrder=\"7\"><PARAM id=\"cutoff\" value=\"100\"/></OTHER>";
    const juce::String notXml = "PARAMS fxOrder=7";
    // The entities are nested: a holds eight b and each b eight c, so the single "&a;" in the
    // attribute stands for 64 copies of c. The block must be refused with the order left as it
    // was.
    const juce::String doctype = "<!DOCTYPE PARAMS [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
                                 "<!ENTITY c \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">]><PARAMS fxOrder=\"&a;\"/>";
    juce::String deep = "<PARAMS fxOrder=\"7\">";
    // The elements are never closed, so the text is 100000 levels deep; a parser that calls itself
    // for each level could run out of stack.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    const juce::MemoryBlock cases[] = {
        {}, eightBytes, topBitLength, zeroLength, blockOfText (wrongRoot), blockOfText (notXml),
        blockOfText (doctype), blockOfText (deep), juce::MemoryBlock ("VC2!garbage", 11),
    };

    // The processor is not reset between cases, so each block has to leave the values and the
    // order untouched for the next one to pass.
    for (const auto& block : cases)
    {
        restore (p, block);
        EXPECT_EQ (parameterValues (p), before);
        EXPECT_EQ (p.fxOrderString(), "2,1,0,3,4,5,6,7");
    }
}

TEST (RavikState, ImplausibleBinaryAndNonFiniteValuesAreDropped)
{
    RavikProcessor p;
    const Loaded assets;
    assets.installInto (p);
    auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);

    // A size prefix the framework would allocate blindly: the attribute is not binary data then,
    // so the state restores without assets of its own and keeps nothing it cannot read.
    xml->setAttribute ("base64:assetData", "2000000000.AAAA");
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "cutoff")
            param->setAttribute ("value", "nan");
    restore (p, blockOf (*xml));

    EXPECT_TRUE (std::isfinite (rawValue (p, "cutoff")));
    auto* cutoff = p.apvts.getParameter ("cutoff");
    // The stored "nan" must not reach the parameter, which ends up at its default.
    EXPECT_FLOAT_EQ (cutoff->getValue(), cutoff->getDefaultValue());
    // Text that does not count as binary data is treated like a missing bundle, so the song is
    // cleared here, whereas an unreadable bundle would have kept it.
    EXPECT_EQ (p.engine.songSnapshot(), nullptr);
}

TEST (RavikState, SurvivesTruncatedAndMutatedStates)
{
    RavikProcessor source;
    const Loaded assets;
    assets.installInto (source);
    source.setFxOrderString ("1,3,5");
    const auto saved = stateOf (source);

    RavikProcessor p;
    // Prepared before the damaged states arrive, so they are restored into a processor that is
    // ready to play, and the rendering at the end needs no further setup.
    p.prepareToPlay (48000.0, 256);
    juce::Random random (1234567);

    // The ASSERT ends only this lambda, so the rounds go on after a failure and the round number
    // in the message tells which one it was.
    const auto check = [&p] (int round)
    {
        for (auto* parameter : p.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << "round " << round;
    };

    // Tries each length from 0 to 8, then strides that grow with the length, so the header is
    // covered byte by byte.
    for (size_t length = 0; length <= saved.getSize(); length += 1 + length / 8)
    {
        p.setStateInformation (saved.getData(), (int) length);
        check ((int) length);
    }

    for (int round = 0; round < 1500; ++round)
    {
        auto bytes = saved;
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.getSize());
            switch (random.nextInt (4))
            {
                case 0: data[at] = (unsigned char) random.nextInt (256); break;
                // Picks from 18 characters that carry meaning in XML or in numbers, so that some
                // edits change the structure or a value and not just the text.
                case 1: data[at] = (unsigned char) "<>\"=/.&;0123456789"[random.nextInt (18)]; break;
                case 2: data[at] ^= (unsigned char) (1u << random.nextInt (8)); break;
                default: bytes.removeSection (at, (size_t) random.nextInt (64)); break;
            }
        }

        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        check (round);
    }

    // Whatever was restored, the processor still plays.
    const auto out = renderScript (p, 4800, 256, { { 0, noteOn (60) } });
    EXPECT_TRUE (allFinite (out));
}

} // namespace
