/*
 * Builds small wavetables from known frames and checks what each level holds: the harmonics kept,
 * the scale, the guard sample and the address levelData returns. Frames go in through built, and
 * levels are read back with levelData and measured with the spectrum and peak helpers of
 * ravik::test. The last tests cover WavetableBank, where names tell tables apart and a weak
 * pointer shows when a replaced one is released.
 */
#include "Wavetable.h"
#include "WavetableBank.h"
#include "WavetableTestSupport.h"

#include <gtest/gtest.h>

using namespace ravik;
using namespace ravik::test;

namespace
{
Wavetable built (const std::vector<Wavetable::Frame>& frames)
{
    Wavetable t;
    t.build (frames);
    return t;
}

// A ramp from -amplitude at k = 0 through 0 at k = 1024 to just under +amplitude. Its mean is
// -amplitude / 2048, not 0, so it also carries a little DC for build to remove.
Wavetable::Frame sawFrame (float amplitude = 1.0f)
{
    Wavetable::Frame f {};
    for (int k = 0; k < Wavetable::frameLength; ++k)
        f[(size_t) k] = amplitude * (2.0f * (float) k / Wavetable::frameLength - 1.0f);
    return f;
}

TEST (Wavetable, NewTableIsEmpty)
{
    Wavetable t;
    EXPECT_TRUE (t.data.empty());
    EXPECT_EQ (t.numFrames, 0);
    EXPECT_TRUE (t.name.isEmpty());
}

TEST (Wavetable, BuildKeepsTheFirst256FramesAndLeavesTheNameAlone)
{
    std::vector<Wavetable::Frame> frames;
    for (int i = 0; i < 300; ++i)
        frames.push_back (harmonicFrame (1 + i % 7, 1.0f));
    // The other frames use harmonics 1 to 7 only, so harmonic 9 marks index 255. Finding it below
    // shows that the last frame kept is this one and not a later one.
    frames[255] = harmonicFrame (9);

    Wavetable t;
    t.name = "KEEP";
    t.build (frames);

    EXPECT_EQ (t.numFrames, 256);
    EXPECT_EQ (t.data.size(), (size_t) 256 * Wavetable::frameStride);
    EXPECT_EQ (t.name, "KEEP");

    const auto last = harmonicAmplitudes (t.levelData (255, 0));
    EXPECT_NEAR (last[9], 1.0f, 1e-4f);
}

// Each level keeps harmonics 1 to 512 >> level, cut from the full spectrum, and nothing above.
TEST (Wavetable, EveryLevelKeepsExactlyItsHarmonics)
{
    const auto t = built ({ sawFrame() });
    const auto full = harmonicAmplitudes (t.levelData (0, 0));

    for (int level = 0; level < Wavetable::numLevels; ++level)
    {
        SCOPED_TRACE (level);
        // The limit halves from 512 at level 0 to 1 at level 9. There limit / 2 is 0, and the
        // std::max below turns it into 1 so that the DC bin is not compared.
        const int limit = Wavetable::highestHarmonic (level);
        const auto a = harmonicAmplitudes (t.levelData (0, level));
        EXPECT_LT (largestAbove (a, limit), 1e-5f);
        EXPECT_LT (a[0], 1e-6f);
        for (int h : { 1, std::max (1, limit / 2), limit })
            EXPECT_NEAR (a[(size_t) h], full[(size_t) h], 1e-5f) << "harmonic " << h;
    }
}

TEST (Wavetable, SingleHarmonicFramesLandOnlyInTheLevelsThatKeepThem)
{
    // levelsKeeping counts from level 0 up. Harmonic 200 fits under the limits 512 and 256 but not
    // under 128, so two levels hold it; 600 is above even 512, so none does.
    struct Case { const char* what; int harmonic; int levelsKeeping; };
    const Case cases[] = {
        { "fundamental", 1, 10 },
        { "harmonic 200", 200, 2 },
        { "harmonic 600", 600, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A loud fundamental in a second frame fixes the scale, so silent levels stay silent.
        const auto t = built ({ harmonicFrame (c.harmonic), harmonicFrame (1) });
        for (int level = 0; level < Wavetable::numLevels; ++level)
        {
            const float peak = peakOf (t.levelData (0, level), Wavetable::levelLength);
            if (level < c.levelsKeeping)
                EXPECT_GT (peak, 0.99f) << "level " << level;
            else
                EXPECT_LT (peak, 1e-5f) << "level " << level;
        }
    }
}

TEST (Wavetable, DcAndTheNyquistBinAreRemovedAtEveryLevel)
{
    // The alternating frame is harmonic 1024, the highest a 2048-sample cycle can hold. The third
    // frame below gives the table a real peak, so the scale does not raise the rounding residue of
    // the two removed frames.
    Wavetable::Frame dc {}, nyquist {};
    for (int k = 0; k < Wavetable::frameLength; ++k)
    {
        dc[(size_t) k] = 0.75f;
        nyquist[(size_t) k] = (k % 2 == 0) ? 1.0f : -1.0f;
    }

    const auto t = built ({ dc, nyquist, harmonicFrame (3) });
    for (int frame : { 0, 1 })
        for (int level = 0; level < Wavetable::numLevels; ++level)
            EXPECT_LT (peakOf (t.levelData (frame, level), Wavetable::levelLength), 1e-5f)
                << "frame " << frame << " level " << level;

    // Alone, a constant frame is silent too, even though the tiny peak would scale it by 1e9.
    for (float v : built ({ dc }).data)
        ASSERT_EQ (v, 0.0f);
}

TEST (Wavetable, OneSineIsTheSameAtEveryLevelWithPeakOne)
{
    const auto t = built ({ harmonicFrame (1, 0.3f) });
    const float* reference = t.levelData (0, 0);
    EXPECT_FLOAT_EQ (peakOf (reference, Wavetable::frameLength), 1.0f);

    for (int level = 0; level < Wavetable::numLevels; ++level)
        for (int k = 0; k < Wavetable::frameLength; k += 7)
            ASSERT_NEAR (t.levelData (0, level)[k], (float) std::sin (2.0 * juce::MathConstants<double>::pi * k / 2048.0), 2e-6f)
                << "level " << level << " sample " << k;
}

TEST (Wavetable, OneScaleServesTheWholeTable)
{
    // One factor takes the louder frame to peak 1 and the other to 0.5. Scaling each frame by
    // itself would give 1 for both and lose their balance.
    const auto t = built ({ sawFrame (0.2f), sawFrame (0.1f) });
    EXPECT_FLOAT_EQ (peakOf (t.levelData (0, 0), Wavetable::frameLength), 1.0f);
    EXPECT_NEAR (peakOf (t.levelData (1, 0), Wavetable::frameLength), 0.5f, 1e-6f);
}

TEST (Wavetable, SilentFramesStaySilent)
{
    const auto t = built (std::vector<Wavetable::Frame> (3, Wavetable::Frame {}));
    EXPECT_EQ (t.numFrames, 3);
    for (float v : t.data)
        ASSERT_EQ (v, 0.0f);
}

TEST (Wavetable, EveryLevelEndsWithAGuardEqualToItsFirstSample)
{
    // The guard at index 2048 lets an interpolating reader go past the last sample without
    // wrapping. The phase of 0.3 makes the second frame start away from 0, so a guard left at zero
    // would fail.
    const auto t = built ({ sawFrame(), harmonicFrame (5, 0.5f, 0.3f) });
    for (int f = 0; f < t.numFrames; ++f)
        for (int level = 0; level < Wavetable::numLevels; ++level)
        {
            const float* v = t.levelData (f, level);
            EXPECT_EQ (v[Wavetable::frameLength], v[0]) << "frame " << f << " level " << level;
        }
}

TEST (Wavetable, LevelDataClampsFrameAndLevel)
{
    std::vector<Wavetable::Frame> frames;
    for (int i = 0; i < 64; ++i)
        frames.push_back (harmonicFrame (1, 1.0f + (float) i));
    const auto t = built (frames);

    // Only addresses are compared. Levels lie in a row, ten per frame and 2049 floats each, so
    // frame 1000, level 42 clamps to 63 and 9 and must point at float (63 * 10 + 9) * 2049 =
    // 1309311.
    struct Case { int frame, level, expectFrame, expectLevel; };
    for (const auto& c : { Case { -5, 3, 0, 3 }, Case { 1000, 42, 63, 9 }, Case { 10, -1, 10, 0 }, Case { 63, 9, 63, 9 } })
        EXPECT_EQ (t.levelData (c.frame, c.level), t.data.data() + (size_t) (c.expectFrame * 10 + c.expectLevel) * 2049)
            << c.frame << ", " << c.level;
}

TEST (Wavetable, RebuildingFromLevelZeroReproducesTheTable)
{
    const auto first = built ({ sawFrame(), harmonicFrame (17, 0.4f, 1.0f), harmonicFrame (300, 0.2f) });

    // Level 0 is already cut to 512 harmonics and scaled to a table peak of 1, so building from it
    // again must change nothing beyond rounding.
    std::vector<Wavetable::Frame> levelZero ((size_t) first.numFrames);
    for (int f = 0; f < first.numFrames; ++f)
        std::copy_n (first.levelData (f, 0), Wavetable::frameLength, levelZero[(size_t) f].begin());
    const auto second = built (levelZero);

    ASSERT_EQ (second.data.size(), first.data.size());
    for (size_t i = 0; i < first.data.size(); ++i)
        ASSERT_NEAR (second.data[i], first.data[i], 1e-5f) << "index " << i;
}

//==============================================================================
std::shared_ptr<Wavetable> namedTable (const char* name)
{
    auto t = std::make_shared<Wavetable>();
    t->build ({ harmonicFrame (1) });
    t->name = name;
    return t;
}

TEST (WavetableBank, SlotsStartEmptyAndClampTheirIndex)
{
    WavetableBank bank;
    EXPECT_EQ (bank.get (0), nullptr);

    bank.set (0, namedTable ("FIRST"));
    bank.set (5, namedTable ("LAST"));
    EXPECT_EQ (bank.get (-1)->name, "FIRST");
    EXPECT_EQ (bank.get (6)->name, "LAST");
    EXPECT_EQ (bank.get (3), nullptr);
}

TEST (WavetableBank, AnEmptyPointerKeepsTheSlotAndAReplacedTableIsReleased)
{
    WavetableBank bank;
    auto placeholder = namedTable ("CAPTURED (empty)");
    std::weak_ptr<Wavetable> watch = placeholder;
    // Moving the pointer in leaves the bank as the only owner. A copy kept here would hold the
    // table alive, and watch could not expire below.
    bank.set (WavetableBank::captured, std::move (placeholder));

    bank.set (WavetableBank::captured, nullptr);
    EXPECT_EQ (bank.get (WavetableBank::captured)->name, "CAPTURED (empty)");

    bank.set (WavetableBank::captured, namedTable ("VOICE"));
    EXPECT_EQ (bank.get (WavetableBank::captured)->name, "VOICE");
    EXPECT_TRUE (watch.expired());
}
} // namespace
