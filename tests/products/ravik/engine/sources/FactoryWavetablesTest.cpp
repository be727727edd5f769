/*
 * Checks the six factory wavetables at two stages: the raw frames that the generators in the
 * factory namespace return, and the finished tables, with their band-limited levels, that the make
 * functions hand out. Tests on finished tables mostly loop over factoryCases, while the raw-frame
 * tests keep their own small case lists. Some tests measure spectra and allow a tolerance; others
 * recompute the generator's formula in float and demand exact equality, so a mere regrouping of
 * the arithmetic on either side can fail them.
 */
#include "FactoryWavetables.h"
#include "WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ravik;
using namespace ravik::test;

namespace
{
// The slot is used twice: as the index into the bank and as the index into the result of
// buildAllTables, so both must keep the same order.
struct FactoryCase
{
    int slot;
    std::shared_ptr<Wavetable> (*make)();
    int frames;
    const char* name;
};

const FactoryCase factoryCases[] = {
    { 0, makeBasicsTable, 64, "BASICS" },
    { 1, makePulseTable, 64, "PULSE" },
    { 2, makeHarmoniaTable, 64, "HARMONIA" },
    { 3, makeVoxTable, 64, "VOX" },
    { 4, makeDigitalTable, 64, "DIGITAL" },
    { 5, makeCapturedPlaceholderTable, 1, "CAPTURED (empty)" },
};

TEST (FactoryWavetables, InstallFillsTheSixSlotsInOrder)
{
    WavetableBank bank;
    installFactoryTables (bank);

    for (const auto& c : factoryCases)
    {
        SCOPED_TRACE (c.name);
        const auto t = bank.get (c.slot);
        // Stops the test here on an empty slot, because the checks below dereference t.
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->name, c.name);
        EXPECT_EQ (t->numFrames, c.frames);
        EXPECT_EQ (t->data.size(), (size_t) c.frames * Wavetable::frameStride);
        // Compares pointers, not contents: a make function that built an equal but new table on
        // each call would fail.
        EXPECT_EQ (t, c.make()) << "every processor shares the one immutable table";
    }
}

// Peak normalisation, guard samples and the band limit of every level of every frame.
TEST (FactoryWavetables, EveryTableIsNormalisedGuardedAndBandLimited)
{
    for (const auto& c : factoryCases)
    {
        SCOPED_TRACE (c.name);
        const auto t = c.make();

        // The peak is gathered over all frames of a table before it is compared, so single frames
        // may stay below 1 and keep their relative loudness.
        float peak = 0.0f;
        for (int f = 0; f < t->numFrames; ++f)
            peak = std::max (peak, peakOf (t->levelData (f, 0), Wavetable::frameLength));
        EXPECT_EQ (peak, 1.0f);

        for (int f = 0; f < t->numFrames; ++f)
            for (int level = 0; level < Wavetable::numLevels; ++level)
            {
                const float* v = t->levelData (f, level);
                // The sample one past the cycle must repeat the first, so that reading index
                // frameLength gives the same value as wrapping to 0.
                ASSERT_EQ (v[Wavetable::frameLength], v[0]) << "frame " << f << " level " << level;
                const auto a = harmonicAmplitudes (v);
                ASSERT_LT (largestAbove (a, Wavetable::highestHarmonic (level)), 1e-5f) << "frame " << f << " level " << level;
                // Index 0 is the constant offset. The raw pulse in BASICS frame 63 has 308 samples
                // at 1 and 1740 at -1, a mean of about -0.7, so the offset has to be gone from the
                // finished table.
                ASSERT_LT (a[0], 1e-5f) << "frame " << f << " level " << level;
            }
    }
}

TEST (FactoryWavetables, RawFramesHoldTheDocumentedValues)
{
    // A tolerance of 0 demands the exact value.
    struct Sample { const char* table; std::vector<Wavetable::Frame> (*frames)(); int frame, index; float value, tolerance; };
    // Indices count 2048 samples to a cycle, so 512 is a quarter and 1536 three quarters. For
    // DIGITAL frame 0 at 512, theta is pi/2 and the modulation is 1 * 0.2, giving sin(pi/2 + 0.2)
    // = 0.98007.
    const Sample samples[] = {
        { "BASICS", factory::basicsFrames, 0, 0, 0.0f, 0.0f },
        { "BASICS", factory::basicsFrames, 0, 512, 1.0f, 1e-7f },
        { "BASICS", factory::basicsFrames, 0, 1536, -1.0f, 1e-7f },
        { "BASICS", factory::basicsFrames, 63, 0, 1.0f, 0.0f },
        { "BASICS", factory::basicsFrames, 63, 307, 1.0f, 0.0f },
        { "BASICS", factory::basicsFrames, 63, 308, -1.0f, 0.0f },
        { "BASICS", factory::basicsFrames, 63, 2047, -1.0f, 0.0f },
        { "BASICS", factory::basicsFrames, 31, 0, -0.9365f, 1e-4f },
        { "PULSE", factory::pulseFrames, 0, 0, 0.7f, 1e-6f },
        { "PULSE", factory::pulseFrames, 0, 256, 0.7f, 1e-6f },
        { "PULSE", factory::pulseFrames, 0, 512, 0.7f, 1e-6f },
        { "PULSE", factory::pulseFrames, 0, 1024, -0.85f, 1e-6f },
        { "PULSE", factory::pulseFrames, 0, 1536, -1.0f, 1e-6f },
        { "PULSE", factory::pulseFrames, 63, 0, 0.7f, 1e-6f },
        { "PULSE", factory::pulseFrames, 63, 256, -0.7f, 1e-6f },
        { "DIGITAL", factory::digitalFrames, 0, 0, 0.0f, 0.0f },
        { "DIGITAL", factory::digitalFrames, 0, 512, 0.98007f, 1e-5f },
        { "CAPTURED", factory::capturedPlaceholderFrames, 0, 512, 1.0f, 1e-7f },
    };

    for (const auto& s : samples)
    {
        const auto frames = s.frames();
        EXPECT_NEAR (frames[(size_t) s.frame][(size_t) s.index], s.value, s.tolerance)
            << s.table << " frame " << s.frame << " sample " << s.index;
    }

    const auto basics = factory::basicsFrames();
    // 0.15 * 2048 is 307.2, so 307 is the last high sample and 308 the first low one.
    for (int j = 0; j < Wavetable::frameLength; ++j)
        ASSERT_EQ (basics[63][(size_t) j], j <= 307 ? 1.0f : -1.0f) << "pulse of duty 0.15, sample " << j;
}

TEST (FactoryWavetables, DigitalRatioStepsWithTheFrames)
{
    // Each frame is the phase-modulation formula with the ratio its range of frames should use.
    const auto frames = factory::digitalFrames();
    struct Case { int frame, ratio; };
    // The ratios equal 1 plus the whole part of 4 * frame / 63: frame 15 gives 0.95 and ratio 1,
    // frame 16 gives 1.02 and ratio 2, and ratio 5 is reached on the last frame alone.
    for (const auto& c : { Case { 0, 1 }, Case { 15, 1 }, Case { 16, 2 }, Case { 31, 2 }, Case { 32, 3 }, Case { 48, 4 }, Case { 62, 4 }, Case { 63, 5 } })
    {
        const float twoPi = 6.2831855f;
        const float d = (float) c.frame / 63.0f;
        const float x = d * 6.3f + 0.2f;
        // 97 shares no factor with 2048, so the 22 points per frame are spread over unrelated
        // phases.
        for (int j = 0; j < Wavetable::frameLength; j += 97)
        {
            const float theta = ((float) j * twoPi) * (1.0f / 2048.0f);
            ASSERT_EQ (frames[(size_t) c.frame][(size_t) j], std::sin (std::sin (theta * (float) c.ratio) * x + theta))
                << "frame " << c.frame << " sample " << j;
        }
    }
}

TEST (FactoryWavetables, HarmoniaWeakensEveryMthHarmonicAndShiftsEveryThird)
{
    const auto frames = factory::harmoniaFrames();

    struct Case { int frame, modulus; };
    // The modulus is 2 plus the whole part of 9 * frame / 63, a step every seven frames. Frames 7
    // and 35 sit exactly on a step, where a product rounded slightly low would give the smaller
    // modulus.
    for (const auto& c : { Case { 0, 2 }, Case { 6, 2 }, Case { 7, 3 }, Case { 35, 7 }, Case { 62, 10 }, Case { 63, 11 } })
    {
        SCOPED_TRACE (c.frame);
        const float e = 1.9f - ((float) c.frame / 63.0f) * 1.2f;
        const auto a = harmonicAmplitudes (frames[(size_t) c.frame].data());
        for (int n = 1; n <= 24; ++n)
        {
            // For frame 0 and harmonic 2, e is 1.9 and the result is 0.12 * 0.268, about 0.032.
            const float expected = (n % c.modulus == 0 ? 0.12f : 1.0f) / std::pow ((float) n, e);
            EXPECT_NEAR (a[(size_t) n], expected, 1e-4f) << "harmonic " << n;
        }
        EXPECT_LT (largestAbove (a, 64), 1e-4f);
    }

    // Frame 63: a quarter cycle on harmonics 3, 6, 9 ... turns their sines into cosines.
    const float* last = frames[63].data();
    // Phase is read against a cosine. As sin(x) = cos(x - pi/2), the unshifted harmonics 1 and 4
    // read -pi/2 and the shifted 3 and 6 read 0.
    EXPECT_NEAR (harmonicPhase (last, 1), -juce::MathConstants<float>::halfPi, 1e-3f);
    EXPECT_NEAR (harmonicPhase (last, 3), 0.0f, 1e-3f);
    EXPECT_NEAR (harmonicPhase (last, 6), 0.0f, 1e-3f);
    EXPECT_NEAR (harmonicPhase (last, 4), -juce::MathConstants<float>::halfPi, 1e-3f);
}

TEST (FactoryWavetables, VoxFormantsMoveDownAcrossTheFrames)
{
    const auto frames = factory::voxFrames();
    struct Case { int frame; int firstFormant; int secondFormant; };
    // The centres slide from 9 to 3.5 and from 22 to 9, so harmonic 4 stands in for 3.5 in the
    // last frame.
    for (const auto& c : { Case { 0, 9, 22 }, Case { 63, 4, 9 } })
    {
        SCOPED_TRACE (c.frame);
        const auto a = harmonicAmplitudes (frames[(size_t) c.frame].data());
        // Amplitudes times n undo the 1/n tilt and leave the humps.
        const auto shaped = [&] (int n) { return a[(size_t) n] * (float) n; };
        EXPECT_GT (shaped (c.firstFormant), shaped (c.firstFormant - 3));
        EXPECT_GT (shaped (c.firstFormant), shaped (c.firstFormant + 3));
        // Only the upper side is compared. In frame 63 harmonic 5 lies on the first hump and
        // shapes to about 1.90, above the 1.48 at harmonic 9.
        EXPECT_GT (shaped (c.secondFormant), shaped (c.secondFormant + 4));
        EXPECT_LT (largestAbove (a, 96), 1e-4f);
    }
}

// The additive generators evaluate each harmonic's sine row once; the values must be exactly
// those of the per-frame formula.
TEST (FactoryWavetables, AdditiveFramesMatchTheirFormulaBitForBit)
{
    const float twoPi = 6.2831855f;
    const auto harmonia = factory::harmoniaFrames();
    const auto vox = factory::voxFrames();

    for (int i : { 0, 1, 22, 63 })
    {
        const float d = (float) i / 63.0f;
        // Both frames must start at zero for each i, since the harmonics are summed into them.
        Wavetable::Frame h {}, v {};

        const float e = 1.9f - d * 1.2f;
        // Truncation is towards zero, and subtracting the negative result adds: frame 22 gives
        // -3.14, then -3, so m is 5.
        const int m = (int) (2.0f - std::trunc (d * -9.0f));
        // Float sums depend on their order, so harmonics must be added from the lowest up, as
        // here, to match bit for bit.
        for (int n = 1; n <= 64; ++n)
        {
            float a = 1.0f / std::pow ((float) n, e);
            if (n % m == 0)
                a *= 0.12f;
            const float phi = n % 3 == 0 ? d * 1.5707964f : 0.0f;
            for (int j = 0; j < 2048; ++j)
                h[(size_t) j] += a * std::sin (((float) j * ((float) n * twoPi)) * (1.0f / 2048.0f) + phi);
        }

        const float f1 = 9.0f - d * 5.5f, f2 = 22.0f - d * 13.0f;
        for (int n = 1; n <= 96; ++n)
        {
            const float g1 = std::exp ((((float) n - f1) / 1.6f) * (((float) n - f1) / 1.6f) * -0.5f);
            const float g2 = std::exp ((((float) n - f2) / 2.4f) * (((float) n - f2) / 2.4f) * -0.5f);
            // Frame 0, harmonic 9: g1 is 1 and g2 nearly 0, so a is (2.2 + 0.15) / 9, about 0.261.
            // Multiplying by the reciprocal can round differently from dividing by n.
            const float a = ((g2 * 0.6f + g1) * 2.2f + 0.15f) * (1.0f / (float) n);
            for (int j = 0; j < 2048; ++j)
                v[(size_t) j] += a * std::sin (((float) j * ((float) n * twoPi)) * (1.0f / 2048.0f));
        }

        // Comparing bytes is stricter than comparing floats: 0 and -0 count as different.
        EXPECT_EQ (std::memcmp (h.data(), harmonia[(size_t) i].data(), sizeof (h)), 0) << "HARMONIA frame " << i;
        EXPECT_EQ (std::memcmp (v.data(), vox[(size_t) i].data(), sizeof (v)), 0) << "VOX frame " << i;
    }
}

TEST (FactoryWavetables, PlaceholderIsOnePureSineAtEveryLevel)
{
    const auto t = makeCapturedPlaceholderTable();
    ASSERT_EQ (t->numFrames, 1);
    for (int level = 0; level < Wavetable::numLevels; ++level)
    {
        const auto a = harmonicAmplitudes (t->levelData (0, level));
        // The fundamental must keep its full amplitude even at the level with the fewest
        // harmonics.
        EXPECT_NEAR (a[1], 1.0f, 1e-5f) << "level " << level;
        EXPECT_LT (largestAbove (a, 1), 1e-5f) << "level " << level;
    }
}

// Built side by side or one at a time, the shared tables hold the same values as a fresh build.
TEST (FactoryWavetables, SharedTablesEqualAFreshBuild)
{
    const auto fresh = factory::buildAllTables();
    for (const auto& c : factoryCases)
    {
        SCOPED_TRACE (c.name);
        const auto shared = c.make();
        // Makes sure two separate objects are compared; otherwise the data check below would pass
        // trivially.
        ASSERT_NE (fresh[(size_t) c.slot], shared);
        EXPECT_EQ (fresh[(size_t) c.slot]->name, shared->name);
        EXPECT_TRUE (fresh[(size_t) c.slot]->data == shared->data);
    }
    // VOX built alone must match the shared one, so its result cannot depend on which other tables
    // are built with it.
    EXPECT_TRUE (factory::buildVoxTable()->data == makeVoxTable()->data);
}
} // namespace
