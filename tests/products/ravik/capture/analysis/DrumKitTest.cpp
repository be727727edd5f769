/*
 * Checks buildDrumKit, which turns a recorded stem and a list of hits into one sample zone per
 * drum class, with gains and envelope settings. The stems hold constant levels, so a zone's
 * samples read directly as the fade gain, or as the level at the place that was cut. The cases go
 * from a whole kit through zone lengths and fades to the choice of hit, and end with input that is
 * silent or yields no kit.
 */
#include "DrumKit.h"

#include <gtest/gtest.h>

namespace
{

using namespace ravik::capture;
using ravik::SongNote;

// setSize leaves new samples undefined, so each channel is filled over its whole length.
CaptureStem constantStem (int samples, float value, int channels = 2)
{
    CaptureStem stem;
    stem.name = "Drums";
    stem.sampleRate = 48000.0;
    stem.audio.setSize (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (stem.audio.getWritePointer (c), value, samples);
    return stem;
}

// The fixed 0.2 s is 9600 samples at 48 kHz, yet the tests expect 21600 for a kick, so zone length
// follows the drum class and not the note's length.
SongNote hit (double start, int note, float velocity) { return { start, 0.2, note, velocity }; }

TEST (RavikDrumKit, KitOfKicksAndSnares)
{
    const auto stem = constantStem (48000 * 20, 0.25f);
    std::vector<SongNote> hits;
    for (int i = 0; i < 30; ++i)
        hits.push_back (hit (0.5 * i, 36, 0.5f));
    for (int i = 0; i < 27; ++i)
        hits.push_back (hit (0.5 * i + 0.25, 38, 0.6f));

    const auto result = buildDrumKit (stem, hits);
    ASSERT_TRUE (result.ok);
    // The message counts hits, 30 + 27, not the two that end up as zones.
    EXPECT_EQ (result.message, "57 drum hits -> 2-zone kit.");
    EXPECT_EQ (result.engine, 3);
    EXPECT_EQ (result.table, nullptr);
    ASSERT_NE (result.sampleSet, nullptr);
    EXPECT_EQ (result.sampleSet->name, "Drums KIT");
    ASSERT_EQ (result.sampleSet->zones.size(), 2u);
    EXPECT_EQ (result.sampleSet->zones[0].rootNote, 36);
    EXPECT_EQ (result.sampleSet->zones[1].rootNote, 38);
    EXPECT_FLOAT_EQ (result.sampleSet->zones[0].gain, 2.0f); // loudest sample 0.25

    const std::vector<std::pair<juce::String, float>> params {
        { "engine", 3.0f }, { "env1A", 1.0f }, { "env1D", 800.0f }, { "env1S", 100.0f }, { "env1R", 150.0f }
    };
    EXPECT_EQ (result.params, params);
}

TEST (RavikDrumKit, ZoneLengthsAndFades)
{
    struct Case { const char* name; double start; int note; int length; };
    // The lengths are 0.45, 0.35 and 0.2 s at 48 kHz. The last kick starts at 1.9 s of a 2 s stem,
    // so only 0.1 s, 4800 samples, is left to cut.
    const Case cases[] = {
        { "kick", 1.0, 36, 21600 },
        { "snare", 1.0, 38, 16800 },
        { "hat", 1.0, 42, 9600 },
        { "kick near the end", 1.9, 36, 4800 },
    };

    for (const auto& c : cases)
    {
        const auto stem = constantStem (96000, 1.0f);
        const auto result = buildDrumKit (stem, { hit (c.start, c.note, 1.0f) });
        ASSERT_TRUE (result.ok) << c.name;
        ASSERT_EQ (result.sampleSet->zones.size(), 1u);
        const auto& zone = result.sampleSet->zones[0];
        ASSERT_EQ (zone.audio.getNumSamples(), c.length) << c.name;
        ASSERT_EQ (zone.audio.getNumChannels(), 2);
        EXPECT_DOUBLE_EQ (zone.sampleRate, 48000.0);

        // The caps decide in all four cases: even 4800 / 8 = 600 and 4800 / 3 = 1600 exceed 32 and
        // 1440.
        const int fadeIn = std::min (c.length / 8, 32);
        const int fadeOut = std::min (c.length / 3, 1440);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = zone.audio.getReadPointer (ch);
            EXPECT_FLOAT_EQ (x[0], 0.0f);
            EXPECT_FLOAT_EQ (x[fadeIn / 2], 0.5f) << c.name;
            EXPECT_FLOAT_EQ (x[fadeIn], 1.0f) << c.name;
            EXPECT_FLOAT_EQ (x[c.length - fadeOut - 1], 1.0f) << c.name;
            // The fade-out gain is the samples left divided by fadeOut: 1440 / 1440 on its first
            // sample, 720 / 1440 halfway and 1 / 1440 on the last, so the zone ends just above
            // zero.
            EXPECT_FLOAT_EQ (x[c.length - fadeOut], 1.0f) << c.name;
            EXPECT_FLOAT_EQ (x[c.length - fadeOut / 2], 0.5f) << c.name;
            EXPECT_NEAR (x[c.length - 1], 1.0f / (float) fadeOut, 1e-6f) << c.name;
        }
    }
}

TEST (RavikDrumKit, StrongestHitOfEachClassAndGains)
{
    // A stem whose level steps up each second, so the cut zone shows which hit was taken.
    CaptureStem stem = constantStem (48000 * 4, 0.0f, 1);
    const float levels[] = { 0.05f, 0.25f, 0.3f, 0.4f };
    for (int s = 0; s < 4; ++s)
        juce::FloatVectorOperations::fill (stem.audio.getWritePointer (0) + s * 48000, levels[s], 48000);

    // Hats are listed first, but the snare zone comes out first. Note 40 has the highest velocity
    // and still does not replace note 38: the snare gain below belongs to the 0.05 level of second
    // 0, not the 0.4 of second 3.
    const auto result = buildDrumKit (stem, { hit (0.0, 42, 0.5f), hit (1.0, 42, 0.9f), hit (2.0, 42, 0.9f),
                                              hit (0.0, 38, 0.3f), hit (3.0, 40, 1.0f) });
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.sampleSet->zones.size(), 2u);
    const auto& snare = result.sampleSet->zones[0];
    const auto& hat = result.sampleSet->zones[1];
    EXPECT_EQ (snare.rootNote, 38);
    EXPECT_EQ (hat.rootNote, 42);
    EXPECT_FLOAT_EQ (hat.audio.getSample (1, 5000), 0.25f);  // the earlier of the two loudest hats; mono copied
    EXPECT_FLOAT_EQ (hat.gain, 2.0f);
    EXPECT_FLOAT_EQ (snare.gain, 4.0f);                       // 0.5 / 0.05 = 10, capped
    EXPECT_EQ (result.message, "5 drum hits -> 2-zone kit.");
}

TEST (RavikDrumKit, Failures)
{
    const auto silent = constantStem (48000, 0.0f);
    const auto silentKit = buildDrumKit (silent, { hit (0.1, 36, 1.0f) });
    ASSERT_TRUE (silentKit.ok);
    // With a peak of zero, 0.5 / peak has no finite value, so the gain stays at 1.
    EXPECT_FLOAT_EQ (silentKit.sampleSet->zones[0].gain, 1.0f);

    CaptureStem cleared = constantStem (48000, 0.7f);
    cleared.audio.clear();
    const auto clearedKit = buildDrumKit (cleared, { hit (0.1, 36, 1.0f) });
    ASSERT_TRUE (clearedKit.ok);
    EXPECT_EQ (clearedKit.sampleSet->zones[0].audio.getMagnitude (0, 21600), 0.0f);

    const auto loud = constantStem (48000, 0.5f);
    // A stem of 255 samples reports the same message as an empty hit list. Notes 37 and 60 are
    // hits but belong to no drum class, hence the other message.
    const struct { const char* name; CaptureStem stem; std::vector<SongNote> hits; const char* message; } cases[] = {
        { "no hits", loud, {}, "No drum hits found." },
        { "too short", constantStem (255, 0.5f), { hit (0.0, 36, 1.0f) }, "No drum hits found." },
        { "no class", loud, { hit (0.1, 37, 1.0f), hit (0.2, 60, 1.0f) }, "No drum hits strong enough to cut." },
    };
    for (const auto& c : cases)
    {
        const auto result = buildDrumKit (c.stem, c.hits);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;
        EXPECT_EQ (result.sampleSet, nullptr) << c.name;
        EXPECT_TRUE (result.params.empty()) << c.name;
    }
}

} // namespace
