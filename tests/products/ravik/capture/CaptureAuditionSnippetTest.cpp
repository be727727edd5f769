/*
 * Checks how the capture engine cuts a short audition clip from its selected stem around the
 * strongest note. The fixture places a stem and its notes straight into the engine, and
 * makeAuditionSnippet then fills a buffer, rate, note and length. The stems carry their own
 * position in their sample values, so a clip shows which channel and sample it was taken from. The
 * tests cover the fades, the limits on start and length, silence, and refusals that must leave the
 * outputs as they were.
 */
#include "CaptureEngine.h"
#include "ModelManager.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using ravik::SongNote;
using ravik::capture::CaptureEngine;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;

/** A stem whose every sample says where it came from: channel c, sample i holds c + i / 1e6. */
CaptureStem labelledStem (int channels, int samples, double rate)
{
    // The steps of 1e-6 stay larger than the spacing of floats between 1 and 2, about 1.2e-7, so
    // neighbouring samples remain distinct in the second channel too.
    CaptureStem stem { "Stem", juce::AudioBuffer<float> (channels, samples), rate, false };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            stem.audio.setSample (c, i, (float) c + (float) i * 1.0e-6f);
    return stem;
}

class RavikCaptureAudition : public ::testing::Test
{
protected:
    // Replaces whatever an earlier case left, so the engine holds exactly one stem and 0 is the
    // only valid selection. The fields are written under the engine's own lock.
    void setStem (CaptureStem stem, std::vector<SongNote> stemNotes, int selected = 0)
    {
        const juce::ScopedLock sl (engine.lock);
        engine.stems.clear();
        engine.stems.push_back (std::move (stem));
        engine.notes = std::move (stemNotes);
        engine.selectedStem = selected;
    }

    // Must stay above engine, whose constructor is given a reference to it.
    ModelManager manager;
    CaptureEngine engine { manager };
    juce::AudioBuffer<float> out;
    // The outputs start at -1, which no successful snippet in these tests returns.
    double rate = -1.0, seconds = -1.0;
    int note = -1;
};

TEST_F (RavikCaptureAudition, ClipsTheStrongestNoteWithFades)
{
    setStem (labelledStem (2, 480000, 48000.0), { { 2.0, 1.0, 40, 0.5f }, { 5.0, 0.5, 52, 1.0f } });

    ASSERT_TRUE (engine.makeAuditionSnippet (out, rate, note, seconds));
    // Equal products (0.5): the earlier note wins.
    EXPECT_EQ (note, 40);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_DOUBLE_EQ (seconds, 1.25);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 60000);

    // The note starts at 2.0 s, which is sample 96000 of the stem.
    const int first = 96000;
    const auto source = [&] (int c, int i) { return (float) c + (float) (first + i) * 1.0e-6f; };

    for (int c = 0; c < 2; ++c)
    {
        // The fade-in has a gain of i / 128: zero at the first sample, one half at 64, 127/128 at
        // 127 and full level from 128 on.
        EXPECT_EQ (out.getSample (c, 0), 0.0f);
        EXPECT_NEAR (out.getSample (c, 64), source (c, 64) * 0.5f, 1e-5f);
        EXPECT_NEAR (out.getSample (c, 127), source (c, 127) * 127.0f / 128.0f, 1e-5f);
        // Untouched between the fades.
        EXPECT_EQ (out.getSample (c, 128), source (c, 128));
        EXPECT_EQ (out.getSample (c, 60000 - 1921), source (c, 60000 - 1921));
        // Fade-out over the last 1920 samples (40 ms).
        EXPECT_NEAR (out.getSample (c, 60000 - 1920), source (c, 60000 - 1920), 1e-5f);
        // The fade-out gain is the number of samples left divided by 1920, so it is one half at
        // 960 from the end. The last sample keeps 1/1920 and is not quite zero.
        EXPECT_NEAR (out.getSample (c, 60000 - 960), source (c, 60000 - 960) * 0.5f, 1e-5f);
        EXPECT_NEAR (out.getSample (c, 59999), source (c, 59999) / 1920.0f, 3e-5f);
    }
}

TEST_F (RavikCaptureAudition, LengthFollowsTheNoteAndTheStem)
{
    struct Case
    {
        const char* what;
        int channels;
        int stemSamples;
        SongNote strongest;
        int expectedStart, expectedLength;
    };

    // The start is clamped to the stem, and the length is the note plus 0.25 s, at most 4 s and at
    // most what remains. A note of 0.5 s gives 0.75 s, or 36000 samples; one at 9.9 s starts at
    // 475200 and has 4800 left.
    const Case cases[] = {
        { "a long note is held to 4 s", 2, 48000 * 20, { 1.0, 10.0, 60, 0.8f }, 48000, 192000 },
        { "a note near the end keeps the remaining samples", 2, 480000, { 9.9, 1.0, 60, 0.8f }, 475200, 4800 },
        { "a very short note still gets 0.25 s", 2, 480000, { 1.0, 0.0, 60, 0.8f }, 48000, 12000 },
        { "a start before the stem begins at 0", 2, 480000, { -3.0, 0.5, 60, 0.8f }, 0, 36000 },
        { "a start past the end takes the last sample", 2, 480000, { 50.0, 0.5, 60, 0.8f }, 479999, 1 },
        { "a mono stem feeds both channels", 1, 480000, { 1.0, 0.5, 60, 0.8f }, 48000, 36000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setStem (labelledStem (c.channels, c.stemSamples, 48000.0), { c.strongest });
        ASSERT_TRUE (engine.makeAuditionSnippet (out, rate, note, seconds));
        ASSERT_EQ (out.getNumSamples(), c.expectedLength);
        EXPECT_DOUBLE_EQ (seconds, c.expectedLength / 48000.0);

        // The middle lies outside both fades in the longer clips, so the stem's value must come
        // back unchanged. The clip of one sample is compared at full level too, so fades must not
        // reduce it.
        const int mid = c.expectedLength / 2;
        const float expected = (float) (c.expectedStart + mid) * 1.0e-6f;
        EXPECT_EQ (out.getSample (0, mid), expected);
        EXPECT_EQ (out.getSample (1, mid), c.channels > 1 ? 1.0f + expected : expected);
    }
}

// Silence is a valid clip and not a reason to refuse: the call succeeds and the samples stay at
// exactly zero.
TEST_F (RavikCaptureAudition, AClearedStemGivesSilence)
{
    auto stem = labelledStem (2, 48000, 48000.0);
    stem.audio.clear();
    setStem (std::move (stem), { { 0.1, 0.2, 60, 0.8f } });
    ASSERT_TRUE (engine.makeAuditionSnippet (out, rate, note, seconds));
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

TEST_F (RavikCaptureAudition, RefusesWithoutNotesStemOrAudio)
{
    const std::vector<SongNote> one { { 0.5, 0.5, 60, 0.8f } };

    struct Case
    {
        const char* what;
        CaptureStem stem;
        std::vector<SongNote> notes;
        int selected;
    };

    // With one stem loaded, the selections -1 and 1 lie just outside the valid range on either
    // side. The rate cases do have samples, so the rate alone must cause the refusal.
    const Case cases[] = {
        { "no notes", labelledStem (2, 48000, 48000.0), {}, 0 },
        { "no selected stem", labelledStem (2, 48000, 48000.0), one, -1 },
        { "a selection past the stems", labelledStem (2, 48000, 48000.0), one, 1 },
        { "a stem without samples", labelledStem (2, 0, 48000.0), one, 0 },
        { "a stem without channels", labelledStem (0, 0, 48000.0), one, 0 },
        { "a stem with rate 0", labelledStem (2, 48000, 0.0), one, 0 },
        { "a stem with a negative rate", labelledStem (2, 48000, -48000.0), one, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setStem (c.stem, c.notes, c.selected);
        // An odd buffer size and values of -1 mark the outputs before each call, so a refusal that
        // had already written something would show.
        out.setSize (1, 3);
        rate = -1.0;
        seconds = -1.0;
        note = -1;
        EXPECT_FALSE (engine.makeAuditionSnippet (out, rate, note, seconds));
        EXPECT_EQ (out.getNumSamples(), 3);
        EXPECT_EQ (rate, -1.0);
        EXPECT_EQ (seconds, -1.0);
        EXPECT_EQ (note, -1);
    }
}

} // namespace
