/*
 * Checks how notes of a stem are measured, reduced to medians and turned into an engine choice,
 * and how sample zones are cut from the same notes. Most signals are synthetic with a known level,
 * pitch or partial stretch, so the expected numbers can be worked out by hand. The early tests
 * call the stages one by one with hand-made features; the last runs fitInstrument from audio to
 * finished result. Audio is measured in blocks of 256 samples for level and in one 8192-point
 * frame for the spectrum.
 */
#include "InstrumentFit.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{

using namespace ravik::capture;
using namespace analysistest;
using ravik::SongNote;

constexpr double rate = 48000.0;

// Gives lookup by id. The order is lost and a repeated id keeps its last value, so order is
// checked through paramIds instead.
std::map<juce::String, float> paramMap (const CaptureResult& r)
{
    std::map<juce::String, float> m;
    for (const auto& [id, v] : r.params)
        m[id] = v;
    return m;
}

std::vector<juce::String> paramIds (const CaptureResult& r)
{
    std::vector<juce::String> ids;
    for (const auto& p : r.params)
        ids.push_back (p.first);
    return ids;
}

TEST (RavikInstrumentFit, EngineChoiceTable)
{
    struct Case
    {
        const char* name;
        FitMedians medians;
        bool table;
        int engine;
        std::map<juce::String, float> values;
        const char* message;
    };

    // Medians are sustain, centroid, inharmonicity, then decay and attack in seconds. Envelope
    // times come out in milliseconds and sustain in percent: 0.01 s gives 10 and 0.5 gives 50. At
    // the limits, an attack of 2 s would be 2000 but stops at 800, and a sustain of 0.99 stops at
    // 95.
    const Case cases[] = {
        { "sustained with a table", { 0.5f, 2000.0f, 0.0f, 5.0, 0.01 }, true, 0,
          { { "aTable", 5 }, { "aOn", 1 }, { "bOn", 0 }, { "env1A", 10 }, { "env1D", 400 }, { "env1S", 50 },
            { "env1R", 600 }, { "__posScan", 5 } },
          "Modeled as a wavetable. Song uses sampled zones; Apply Fit loads the model." },
        { "instant attack floors at 1 ms", { 0.5f, 2000.0f, 0.0f, 5.0, 0.0 }, true, 0, { { "env1A", 1 } }, nullptr },
        { "slow attack caps at 800 ms", { 0.99f, 2000.0f, 0.0f, 100.0, 2.0 }, true, 0,
          { { "env1A", 800 }, { "env1S", 95 }, { "env1R", 2000 }, { "__posScan", 6 } }, nullptr },
        { "sustained without a table, stretched partials", { 0.5f, 2000.0f, 0.0003f, 5.0, 0.01 }, false, 2,
          { { "hmInharm", 18 }, { "hmHard", 50 }, { "hmDetune", 30 }, { "env1A", 1 }, { "env1D", 4000 },
            { "env1S", 100 }, { "env1R", 300 } },
          "Sounds struck-string. Song uses sampled zones; Apply Fit loads the hammer model." },
        { "plucked", { 0.2f, 1400.0f, 0.0f, 0.5, 0.02 }, false, 1,
          { { "pkDamp", 80.3125f }, { "pkHard", 40 }, { "env1A", 1 }, { "env1D", 3000 }, { "env1S", 100 }, { "env1R", 250 } },
          "Sounds plucked. Song uses sampled zones; Apply Fit loads the pluck model." },
        { "plucked, long ring clamps damping", { 0.2f, 100.0f, 0.0f, 30.0, 0.0 }, false, 1,
          { { "pkDamp", 5 }, { "pkHard", 10 } }, nullptr },
        { "neither", { 0.4f, 1000.0f, 0.0f, 0.5, 0.05 }, false, 3,
          { { "env1A", 1 }, { "env1D", 5 }, { "env1S", 100 }, { "env1R", 50 } }, "Playing sampled zones from the source." },
    };

    for (const auto& c : cases)
    {
        CaptureResult result;
        // A default-constructed table is enough: the choice turns on whether one is present.
        if (c.table)
            result.table = std::make_shared<ravik::Wavetable>();
        chooseFitEngine (result, c.medians);

        EXPECT_EQ (result.engine, c.engine) << c.name;
        ASSERT_FALSE (result.params.empty()) << c.name;
        // The engine id must lead the list, whatever engine was chosen.
        EXPECT_EQ (result.params.front().first, "engine") << c.name;
        EXPECT_FLOAT_EQ (result.params.front().second, (float) c.engine) << c.name;

        const auto values = paramMap (result);
        // Only the listed values are compared, so a case can name just the ones it is about;
        // further parameters do not fail it.
        for (const auto& [id, v] : c.values)
        {
            ASSERT_EQ (values.count (id), 1u) << c.name << " " << id;
            EXPECT_NEAR (values.at (id), v, 1e-4f) << c.name << " " << id;
        }
        // Cases about limits leave the message null and skip this check.
        if (c.message != nullptr)
        {
            EXPECT_EQ (result.message, c.message) << c.name;
        }
    }

    CaptureResult wavetable;
    wavetable.table = std::make_shared<ravik::Wavetable>();
    chooseFitEngine (wavetable, { 0.5f, 2000.0f, 0.0f, 5.0, 0.01 });
    // Here the full list and its order are fixed, which the map comparison above cannot do.
    EXPECT_EQ (paramIds (wavetable), (std::vector<juce::String> { "engine", "aTable", "aOn", "bOn", "env1A", "env1D",
                                                                   "env1S", "env1R", "__posScan" }));
}

TEST (RavikInstrumentFit, MediansTakeTheUpperMiddle)
{
    NoteFeatures a, b, c;
    // The three notes rank differently in each field, which shows whether fields are sorted
    // separately or a whole note is picked.
    a.sustain = 0.1f; a.centroid = 500.0f; a.inharmonicity = 0.001f; a.decay = 1.0; a.attack = 0.02;
    b.sustain = 0.3f; b.centroid = 300.0f; b.inharmonicity = 0.0f; b.decay = 3.0; b.attack = 0.01;
    c.sustain = 0.2f; c.centroid = 400.0f; c.inharmonicity = 0.002f; c.decay = 2.0; c.attack = 0.03;

    // With two values the larger one is taken. Sustain then comes from b and centroid from a, so
    // the medians need not describe any single note.
    const auto two = medianFeatures ({ a, b });
    EXPECT_FLOAT_EQ (two.sustain, 0.3f);
    EXPECT_FLOAT_EQ (two.centroid, 500.0f);
    EXPECT_FLOAT_EQ (two.inharmonicity, 0.001f);
    EXPECT_DOUBLE_EQ (two.decay, 3.0);
    EXPECT_DOUBLE_EQ (two.attack, 0.02);

    const auto three = medianFeatures ({ a, b, c });
    EXPECT_FLOAT_EQ (three.sustain, 0.2f);
    EXPECT_FLOAT_EQ (three.centroid, 400.0f);
    EXPECT_DOUBLE_EQ (three.decay, 2.0);
}

/** A 1500 Hz sine (eight periods per 256-sample block) whose level in dB follows shape (t). */
std::vector<float> shapedSine (double seconds, const std::function<double (double)>& dbAt, double start = 0.0)
{
    // Samples after the shaped part stay at zero, leaving half a second of silence at the end.
    std::vector<float> x ((size_t) ((start + seconds + 0.5) * rate), 0.0f);
    for (int i = 0; i < (int) (seconds * rate); ++i)
    {
        const double t = i / rate;
        // A level of 0 dB is a sine of amplitude 1, so its RMS over a block of whole periods is
        // sqrt (0.5), about 0.707.
        x[(size_t) (i + (int) (start * rate))] = (float) (std::pow (10.0, dbAt (t) / 20.0) * std::sin (twoPi * 1500.0 * t));
    }
    return x;
}

TEST (RavikInstrumentFit, DecayAttackAndSustainMeasures)
{
    struct Case { const char* name; std::function<double (double)> db; double seconds; double decay; double tolerance; };
    // Decay is the time to fall 60 dB: at 30 dB a second that is 60 / 30 = 2 s. A slope of 0.9 dB
    // a second would give about 67 s and is reported as 30 instead. The last case is loud for 720
    // samples, under three blocks of 256, too little for a slope, and gets 0.5.
    const Case cases[] = {
        { "falls 30 dB a second", [] (double t) { return -6.0 - 30.0 * t; }, 1.0, 2.0, 0.02 },
        { "steady within 1 dB a second", [] (double t) { return -6.0 - 0.9 * t; }, 1.0, 30.0, 0.0 },
        { "gone within three blocks", [] (double t) { return t < 0.015 ? -6.0 : -200.0; }, 1.0, 0.5, 0.0 },
    };

    HannSpectrum spectrum (13);
    for (const auto& c : cases)
    {
        const auto x = shapedSine (c.seconds, c.db);
        const auto f = measureNote (x.data(), (int) x.size(), rate, { 0.0, c.seconds, 80, 1.0f }, spectrum);
        ASSERT_TRUE (f.has_value()) << c.name;
        EXPECT_NEAR (f->decay, c.decay, c.tolerance) << c.name;
    }

    // A 100 ms rise to a level that holds at half: attack near 90 ms, sustain 0.5.
    const auto x = shapedSine (1.0, [] (double t) { return t < 0.1 ? 20.0 * std::log10 (std::max (t / 0.1, 1e-3)) : (t < 0.3 ? 0.0 : -6.0206); });
    // The amplitude rises in a straight line and passes 0.9 of its top at 90 ms, which is the
    // attack expected here, give or take one block of 5.3 ms. The later drop of 6.0206 dB halves
    // the level, hence a sustain of 0.5 relative to the peak.
    const auto f = measureNote (x.data(), (int) x.size(), rate, { 0.0, 1.0, 80, 1.0f }, spectrum);
    ASSERT_TRUE (f.has_value());
    EXPECT_NEAR (f->attack, 0.09, 256.0 / rate + 1e-9);
    EXPECT_NEAR (f->sustain, 0.5f, 0.01f);
    // The peak is a block RMS, not a sample maximum, so a full-scale sine gives about 0.707.
    EXPECT_NEAR (f->peak, std::sqrt (0.5f), 0.01f);
    EXPECT_NEAR (f->centroid, 1500.0f, 30.0f);
    EXPECT_EQ (f->start, 0);
    EXPECT_EQ (f->length, 48000);
}

TEST (RavikInstrumentFit, StretchedPartialsMeasureTheirCoefficient)
{
    const double f0 = 220.0, B = 0.0006; // note 57
    std::vector<float> x ((size_t) rate, 0.0f);
    // Each partial is moved up by sqrt (1 + B h^2). For h = 8 this is sqrt (1.0384), about 1.019,
    // so 1760 Hz becomes about 1793.5 Hz, nearly six bins of 5.86 Hz away.
    for (int h = 1; h <= 8; ++h)
        addHarmonicTone (x, rate, h * f0 * std::sqrt (1.0 + B * h * h), 0, (int) x.size(), 0.3f / (float) h);

    std::vector<float> plain ((size_t) rate, 0.0f);
    addHarmonicTone (plain, rate, f0, 0, (int) plain.size(), 0.3f, 8);

    HannSpectrum spectrum (13);
    const auto stiff = measureNote (x.data(), (int) x.size(), rate, { 0.0, 1.0, 57, 1.0f }, spectrum);
    const auto harmonic = measureNote (plain.data(), (int) plain.size(), rate, { 0.0, 1.0, 57, 1.0f }, spectrum);
    ASSERT_TRUE (stiff && harmonic);
    EXPECT_NEAR (stiff->inharmonicity, B, 0.3 * B);
    EXPECT_LT (harmonic->inharmonicity, 0.0002f); // bin rounding alone stays under the hammer threshold

    // Too close to the end for an 8192-point frame: the defaults stand.
    const auto late = measureNote (x.data(), (int) x.size(), rate, { 0.9, 0.1, 57, 1.0f }, spectrum);
    // Starting at 0.9 s leaves 4800 samples: too few for the spectrum, but enough level blocks for
    // the note to count. Centroid and inharmonicity therefore keep their defaults while the result
    // still has a value.
    ASSERT_TRUE (late.has_value());
    EXPECT_FLOAT_EQ (late->centroid, 1000.0f);
    EXPECT_FLOAT_EQ (late->inharmonicity, 0.0f);
}

TEST (RavikInstrumentFit, NotesThatGiveNoMeasures)
{
    std::vector<float> x ((size_t) rate, 0.3f);
    std::vector<float> quiet ((size_t) rate, 0.000005f);
    HannSpectrum spectrum (13);

    // 700 samples make two whole blocks; a short note near the end is raised to 256 samples
    // but reads only what is left.
    EXPECT_FALSE (measureNote (x.data(), (int) x.size(), rate, { 0.0, 700.0 / rate, 60, 1.0f }, spectrum));
    // 768 samples are exactly three blocks, the fewest that give a measurement.
    EXPECT_TRUE (measureNote (x.data(), (int) x.size(), rate, { 0.0, 768.0 / rate, 60, 1.0f }, spectrum));
    const auto tail = measureNote (x.data(), (int) x.size(), rate, { (rate - 200) / rate, 0.001, 60, 1.0f }, spectrum);
    EXPECT_FALSE (tail.has_value());
    // This note is long enough and fails on its level alone, 0.000005.
    EXPECT_FALSE (measureNote (quiet.data(), (int) quiet.size(), rate, { 0.0, 0.5, 60, 1.0f }, spectrum));

    // A note running past the end is cut there.
    const auto cut = measureNote (x.data(), (int) x.size(), rate, { 0.5, 2.0, 60, 1.0f }, spectrum);
    ASSERT_TRUE (cut.has_value());
    // Half a second is left after the start, so the 2 s note is measured as 24000 samples.
    EXPECT_EQ (cut->length, 24000);

    CaptureStem stem { "Keys", stereo (quiet), rate, false };
    std::atomic<float> progress { 0.0f };
    // Neither note can be measured, one being too quiet and the other also too short. The fit must
    // then stop early, leaving no partial result and the progress untouched.
    const auto result = fitInstrument (stem, { { 0.0, 0.5, 60, 1.0f }, { 0.1, 0.001, 60, 1.0f } }, progress);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "No usable notes to fit.");
    EXPECT_TRUE (result.params.empty());
    EXPECT_EQ (result.table, nullptr);
    EXPECT_EQ (result.sampleSet, nullptr);
    EXPECT_FLOAT_EQ (progress.load(), 0.0f);
}

// Sets just the four fields that the zone tests vary; the rest keep their defaults.
NoteFeatures feature (int note, int start, int length, float peak)
{
    NoteFeatures f;
    f.note = note;
    f.start = start;
    f.length = length;
    f.peak = peak;
    return f;
}

TEST (RavikInstrumentFit, ZonesSpreadOverTheNoteNumbers)
{
    CaptureStem stem { "Keys", juce::AudioBuffer<float> (2, (int) (10 * rate)), rate, false };
    stem.audio.clear();

    std::vector<NoteFeatures> thirty;
    // The numbers run from 70 down to 41, so the ascending zones below also show that the notes
    // get sorted.
    for (int k = 0; k < 30; ++k)
        thirty.push_back (feature (70 - k, k * 1000, 4800, 0.1f)); // listed from the top down
    const auto set = cutSampleZones (stem, thirty);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->name, "Keys");
    ASSERT_EQ (set->zones.size(), 12u);
    // Thirty distinct numbers exceed the twelve zones, so each 30 / 12 = 2nd one is taken: 41, 43
    // and so on up to 63. Notes 64 to 70 get no zone of their own.
    for (int z = 0; z < 12; ++z)
        EXPECT_EQ (set->zones[(size_t) z].rootNote, 41 + 2 * z); // 1st, 3rd ... 23rd number from the lowest

    std::vector<NoteFeatures> five;
    for (int k = 0; k < 5; ++k)
        five.push_back (feature (60 + k, 0, 4800, 0.1f));
    // Ten notes share number 72 and the same peak. Only k = 6 is longer, by 100 samples, which is
    // enough to make it the one that is cut.
    for (int k = 0; k < 10; ++k)
        five.push_back (feature (72, 48000 + k * 1000, 4800 + (k == 6 ? 100 : 0), 0.1f));
    const auto fiveSet = cutSampleZones (stem, five);
    ASSERT_EQ (fiveSet->zones.size(), 6u);
    EXPECT_EQ (fiveSet->zones.back().rootNote, 72);
    // The zone runs 12000 samples, 0.25 s, past the note's end to keep its release.
    EXPECT_EQ (fiveSet->zones.back().audio.getNumSamples(), 4900 + 12000); // the strongest of the ten
}

TEST (RavikInstrumentFit, ZoneGainsAndFades)
{
    std::vector<float> ones ((size_t) rate, 1.0f);
    CaptureStem stem { "Keys", mono (ones), rate, false };

    // The stem is 1 everywhere, so the differing gains can only come from the peaks in the
    // features.
    const auto set = cutSampleZones (stem, { feature (60, 0, 4800, 0.05f), feature (62, 0, 4800, 0.7f),
                                             feature (64, 0, 4800, 0.0001f), feature (65, (int) rate - 100, 256, 0.5f) });
    ASSERT_EQ (set->zones.size(), 4u);
    // A quiet peak of 0.05 is raised by no more than 4. A peak of 0.0001 counts as silence and
    // keeps a gain of 1 instead of being lifted that far.
    EXPECT_FLOAT_EQ (set->zones[0].gain, 4.0f);
    EXPECT_FLOAT_EQ (set->zones[1].gain, 0.5f);
    EXPECT_FLOAT_EQ (set->zones[2].gain, 1.0f);
    EXPECT_EQ (set->zones[0].audio.getNumSamples(), 4800 + 12000);

    // The last zone is cut at the end of the stem: 100 samples, 25 in and 33 out.
    const auto& last = set->zones[3];
    ASSERT_EQ (last.audio.getNumSamples(), 100);
    ASSERT_EQ (last.audio.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
    {
        // The fade-in gain is index / 25, reaching 1 at index 25. The fade-out gain is samples
        // left / 33, so index 67 is still 33 / 33 = 1 and index 68 is the first below it.
        EXPECT_FLOAT_EQ (last.audio.getSample (c, 24), 24.0f / 25.0f);
        EXPECT_FLOAT_EQ (last.audio.getSample (c, 25), 1.0f);
        EXPECT_FLOAT_EQ (last.audio.getSample (c, 66), 1.0f);
        EXPECT_FLOAT_EQ (last.audio.getSample (c, 67), 1.0f);
        EXPECT_FLOAT_EQ (last.audio.getSample (c, 68), 32.0f / 33.0f);
        EXPECT_NEAR (last.audio.getSample (c, 99), 1.0f / 33.0f, 1e-6f);
    }
    EXPECT_DOUBLE_EQ (last.sampleRate, rate);
}

TEST (RavikInstrumentFit, LongHeldNoteStaysLoadable)
{
    // A 70 s note would make a zone past what a saved sample set may hold; it is cut to the
    // limit so the set reads back.
    const int n = (int) (72 * rate);
    CaptureStem stem { "Pad", juce::AudioBuffer<float> (2, n), rate, false };
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (stem.audio.getWritePointer (c), 0.25f, n);

    const auto set = cutSampleZones (stem, { feature (60, 0, (int) (70 * rate), 0.25f) });
    ASSERT_NE (set, nullptr);
    ASSERT_EQ (set->zones[0].audio.getNumSamples(), ravik::SampleZone::maxSamples);

    juce::MemoryOutputStream out;
    ravik::SampleSet::write (out, *set);
    // The stream reads the memory of out without copying it, so out must outlive it.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto back = ravik::SampleSet::read (in);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->zones[0].audio.getNumSamples(), ravik::SampleZone::maxSamples);
}

TEST (RavikInstrumentFit, SustainedToneFitsAWavetable)
{
    std::vector<float> x ((size_t) (6 * rate), 0.0f);
    // 220 Hz is note 57 and 330 Hz lies close to note 64, matching the notes passed in below.
    addHarmonicTone (x, rate, 220.0, 0, (int) (2.5 * rate), 0.3f, 6);
    addHarmonicTone (x, rate, 330.0, (int) (3 * rate), (int) (2.5 * rate), 0.3f, 6);
    CaptureStem stem { "Pad", stereo (x), rate, false };

    std::atomic<float> progress { 0.0f };
    const auto result = fitInstrument (stem, { { 0.0, 2.5, 57, 1.0f }, { 3.0, 2.5, 64, 1.0f } }, progress);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.engine, 0);
    ASSERT_NE (result.table, nullptr);
    EXPECT_EQ (result.table->name, "PAD");
    // Sample zones are cut even when a wavetable is fitted, since the song plays the zones and the
    // model is loaded separately.
    ASSERT_NE (result.sampleSet, nullptr);
    EXPECT_EQ (result.sampleSet->zones.size(), 2u);
    // The fit leaves progress at 0.9, not at 1.
    EXPECT_FLOAT_EQ (progress.load(), 0.9f);
    EXPECT_NEAR (paramMap (result).at ("env1S"), 95.0f, 1e-4f); // a held tone sustains fully, capped
}

} // namespace
