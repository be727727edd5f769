/*
 * Feeds synthetic tones and chords to findChordNotes and checks the pitches, starts, lengths and
 * velocities of the notes it returns. The tests mix sines into a sample vector, copy it to both
 * channels and analyse it in a single call, sharing no state. Several expectations follow from the
 * analysis grid, where frames lie 2048 samples apart and only one frame in each step of about a
 * quarter second is analysed.
 */
#include "ChordNotes.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using namespace ravik::capture;
using namespace analysistest;

double hz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Sorted, so that a comparison checks which pitches were found and not the order they were
// returned in.
std::vector<int> numbers (const std::vector<ravik::SongNote>& notes)
{
    std::vector<int> n;
    for (const auto& note : notes)
        n.push_back (note.note);
    std::sort (n.begin(), n.end());
    return n;
}

// Adds to what x already holds, so strikes can be layered. Harmonic h gets gain / h, the default
// tilt of the tone helper, and the part of a chord past the end of x is cut off.
void addChord (std::vector<float>& x, double rate, std::initializer_list<int> chord, double start, double seconds,
               float gain = 0.1f, int harmonics = 8)
{
    for (const int n : chord)
        addHarmonicTone (x, rate, hz (n), (int) (start * rate), (int) (seconds * rate), gain, harmonics);
}

TEST (RavikChordNotes, TriadWithHarmonicsHeldGrowsOneNotePerTone)
{
    const double rate = 48000.0;
    std::vector<float> x ((size_t) (3.5 * rate), 0.0f);
    addChord (x, rate, { 60, 64, 67 }, 0.0, 3.0);

    const auto notes = findChordNotes (stereo (x), rate);
    ASSERT_EQ (numbers (notes), (std::vector<int> { 60, 64, 67 })); // octave and twelfth suppressed

    // step = round (0.25 x 48000 / 2048) = 6 frames, 0.256 s; the held notes end 0.9 step past the
    // last analysed frame that still sees the whole chord.
    const double stepTime = 6 * 2048 / rate;
    // The upper bound comes to 3.0 + 0.9 x 0.256 = 3.23 s, as a note may outlast the sound by part
    // of a step.
    for (const auto& note : notes)
    {
        EXPECT_DOUBLE_EQ (note.start, 0.0);
        EXPECT_GT (note.length, 2.5);
        EXPECT_LE (note.length, 3.0 + 0.9 * stepTime);
        EXPECT_GE (note.velocity, 0.25f);
        EXPECT_LE (note.velocity, 1.0f);
    }
}

TEST (RavikChordNotes, LongHoldStopsGrowingAtEightSeconds)
{
    const double rate = 22050.0;
    std::vector<float> x ((size_t) (10.5 * rate), 0.0f);
    addChord (x, rate, { 62 }, 0.0, 10.5, 0.3f, 1);

    const auto notes = findChordNotes (stereo (x), rate);
    // The tone sounds for 2.5 s beyond the limit, so a single note also shows that the remainder
    // does not start a second one.
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_DOUBLE_EQ (notes[0].length, 8.0);
}

TEST (RavikChordNotes, SecondStrikeStartsNewNotes)
{
    const double rate = 48000.0;
    // By 1.5 s the first strike has decayed to exp (-3), about 5 % of its level, so the second is
    // a jump of roughly 20 times at the same pitches.
    std::vector<float> x ((size_t) (3.2 * rate), 0.0f);
    // A decaying first strike, then the same chord struck again at full level.
    for (int i = 0; i < (int) (1.5 * rate); ++i)
        for (const int n : { 57, 61, 64 })
            x[(size_t) i] += (float) (0.1 * std::exp (-2.0 * i / rate) * std::sin (twoPi * hz (n) * i / rate));
    addChord (x, rate, { 57, 61, 64 }, 1.5, 1.5, 0.1f, 1);

    const auto notes = findChordNotes (stereo (x), rate);
    ASSERT_EQ (notes.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (notes[i].start, 0.0);
        EXPECT_LT (notes[i].start + notes[i].length, 1.6);
        // The start can only be as fine as the analysis step, 0.256 s at this rate, hence the
        // tolerance of 0.26 s.
        EXPECT_NEAR (notes[i + 3].start, 1.5, 0.26);
        // Pairing i with i + 3 relies on both strikes listing their pitches in the same order.
        EXPECT_EQ (notes[i].note, notes[i + 3].note);
    }
}

TEST (RavikChordNotes, SevenPeaksGiveTheSixLowest)
{
    // No two of these lie within a semitone of an overtone interval of one another.
    const double rate = 16000.0;
    std::vector<float> x ((size_t) (1.0 * rate), 0.0f);
    addChord (x, rate, { 48, 52, 56, 62, 100, 104, 108 }, 0.0, 1.0, 0.1f, 1);

    const auto notes = findChordNotes (stereo (x), rate);
    ASSERT_FALSE (notes.empty());
    std::vector<ravik::SongNote> first;
    // The limit of six is checked on the notes that begin at time zero; the highest pitch, 108, is
    // the one expected to be dropped.
    for (const auto& n : notes)
        if (n.start == 0.0)
            first.push_back (n);
    EXPECT_EQ (numbers (first), (std::vector<int> { 48, 52, 56, 62, 100, 104 }));
}

TEST (RavikChordNotes, FrequencyLimits)
{
    // Rates at which the test frequencies fall exactly on a bin.
    struct Case { double rate; double frequency; int note; };
    const Case cases[] = {
        { 10240.0, 35.0, -1 },                   // bin 14: below 40 Hz
        { 10240.0, 40.0, 27 },                   // bin 16: 27.49 rounds to 27
        { 10240.0, 5000.0, 108 },                // bin 2000: 111.08, clamped
        { 5200.0 * 4096.0 / 2028.0, 5000.0, 108 }, // bin 1950
        { 5200.0 * 4096.0 / 2028.0, 5200.0, -1 },  // bin 2028: above 5000 Hz
    };

    for (const auto& c : cases)
    {
        std::vector<float> x ((size_t) (c.rate), 0.0f);
        // The sine is written out here because addHarmonicTone leaves out partials at or above
        // 0.45 of the rate: at 10240 Hz that is 4608 Hz, so a 5000 Hz tone would come out silent.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.3 * std::sin (twoPi * c.frequency * (double) i / c.rate));

        const auto notes = findChordNotes (stereo (x), c.rate);
        if (c.note < 0)
        {
            EXPECT_TRUE (notes.empty()) << c.frequency << " Hz";
        }
        else
        {
            ASSERT_EQ (notes.size(), 1u) << c.frequency << " Hz";
            EXPECT_EQ (notes[0].note, c.note);
        }
    }
}

TEST (RavikChordNotes, StepAtCdRateAndShortInput)
{
    const double rate = 44100.0;
    std::vector<float> x (4096 + 2048 * 3, 0.0f);
    addHarmonicTone (x, rate, hz (69), 0, (int) x.size(), 0.3f);

    // Four frames, only frame 0 analysed (step 5): one fresh note of 0.9 x 5 x 2048 / 44100 s.
    const auto notes = findChordNotes (stereo (x), rate);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].note, 69);
    EXPECT_NEAR (notes[0].length, 0.9 * 5 * 2048 / rate, 1e-12);
    EXPECT_NEAR (notes[0].length, 0.209, 0.001);

    // One sample short of a 4096-sample frame, so there is nothing to analyse.
    EXPECT_TRUE (findChordNotes (stereo (std::vector<float> (4095, 0.3f)), rate).empty());
    EXPECT_TRUE (findChordNotes (stereo (std::vector<float> (8192, 0.3f)), 999.0).empty());
}

TEST (RavikChordNotes, SilenceBreaksAHeldNote)
{
    const double rate = 48000.0;
    // The 0.6 s gap exceeds two steps of 0.256 s, so analysed frames fall wholly inside it. Those
    // at 1.28 s and 1.536 s last 0.085 s each and hear neither tone, which is what ends the first
    // note.
    std::vector<float> x ((size_t) (3.0 * rate), 0.0f);
    addChord (x, rate, { 65 }, 0.0, 1.2, 0.3f, 1);
    addChord (x, rate, { 65 }, 1.8, 1.2, 0.3f, 1);

    const auto notes = findChordNotes (stereo (x), rate);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_LT (notes[0].start + notes[0].length, 1.5);
    EXPECT_GT (notes[1].start, 1.5);
}

} // namespace
