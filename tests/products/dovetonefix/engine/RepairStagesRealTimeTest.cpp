/*
 * Drives each repair stage through one common wrapper, at three sample rates, with a fixed
 * schedule of 160 blocks that alternates plain noise with harder material. The stage table builds
 * a fresh stage for a test, which prepares it once outside the allocation count and then calls its
 * block step with the block number. That number alone decides the settings, block size, channel
 * count and signal kind, so a failing block can be found again from its index. After a block the
 * test looks at the output samples and at the readings the stage publishes.
 */
#include "AirExciter.h"
#include "AutoSuggestion.h"
#include "ClickClipRepair.h"
#include "HumRemover.h"
#include "InputAnalyser.h"
#include "OversamplerPair.h"
#include "RoomReducer.h"
#include "SourceMicEq.h"
#include "SpectralDenoiser.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

// Every repair stage, prepared as the engine prepares it and driven at its extremes, must run its
// blocks without touching the heap, and must give finite output for every finite input block,
// also right after blocks of NaN, infinity or absurd levels (no state may stay poisoned). Stages
// that pass audio through untouched at amount 0 may pass a non-finite input sample on as it is.
namespace
{

constexpr int maxBlock = 512;

/** One stage behind a uniform face: prepare (off the clock), then a per-block step that may
    also move the stage's settings, as the engine does from the parameters. */
struct StageUnderTest
{
    // Called once before the first block; the allocation count does not cover it, so a stage may
    // reserve its memory here.
    std::function<void (double rate)> prepare;
    // The block number is the only source of setting changes, which keeps a run repeatable.
    std::function<void (juce::AudioBuffer<float>& block, int blockIndex)> process;
    // Says whether the values a stage reports beside its audio are usable. The default suits a
    // stage that has no such readings.
    std::function<bool()> publishedFinite = [] { return true; };
};

using StageFactory = std::function<std::unique_ptr<StageUnderTest>()>;

// A table row holds a factory rather than a finished stage, so filter memory and settings cannot
// carry over from one rate's test to the next.
struct StageCase
{
    const char* name;
    StageFactory make;
};

// Ties a concrete stage to the three uniform calls. The stage is held by shared_ptr because
// std::function needs copyable callables, and because all three lambdas must work on the same
// object. Callers name Stage explicitly so that their generic lambdas can convert to the
// std::function parameters, which deduction alone would refuse.
template <typename Stage>
std::unique_ptr<StageUnderTest> wrap (std::shared_ptr<Stage> stage,
                                      std::function<void (Stage&, double)> prepare,
                                      std::function<void (Stage&, juce::AudioBuffer<float>&, int)> process,
                                      std::function<bool (const Stage&)> published = [] (const Stage&) { return true; })
{
    auto s = std::make_unique<StageUnderTest>();
    s->prepare = [stage, prepare] (double rate) { prepare (*stage, rate); };
    s->process = [stage, process] (auto& block, int n) { process (*stage, block, n); };
    s->publishedFinite = [stage, published] { return published (*stage); };
    return s;
}

// Steps from 0 to 1 inclusive and starts over: with period 5 the blocks get 0, 0.25, 0.5, 0.75, 1,
// then 0 again. The period must be at least 2, or the divisor is zero.
float sweep (int blockIndex, int period) { return static_cast<float> (blockIndex % period) / static_cast<float> (period - 1); }

// Built on first call, so the test name generator and the test body can both use it without
// depending on static initialisation order. The list stays alive until the program ends, so
// references into it remain valid.
const std::vector<StageCase>& stageCases()
{
    static const std::vector<StageCase> cases {
        { "input analysis and AUTO", [] {
              return wrap<dovetone::InputAnalyser> (
                  std::make_shared<dovetone::InputAnalyser>(),
                  [] (auto& s, double rate) { s.prepare (rate, maxBlock); },
                  [] (auto& s, auto& block, int) { s.process (block); },
                  [] (const auto& s) {
                      for (float v : s.getLevels())
                          if (! std::isfinite (v))
                              return false;
                      // The suggestion is computed from the levels just checked, so a bad result
                      // here comes from the suggestion itself.
                      const auto a = dovetone::suggestAuto (s.getLevels(), {});
                      // Written as a negated range test so that NaN fails too: both comparisons
                      // are false for NaN, whereas v < 0 || v > 100 would let it through.
                      for (float v : { a.fix, a.room, a.boxy, a.harsh, a.body, a.air, a.width })
                          if (! (v >= 0.0f && v <= 100.0f))
                              return false;
                      return true;
                  });
          } },
        { "source-mic equaliser, every row and amount", [] {
              return wrap<dovetone::SourceMicEq> (
                  std::make_shared<dovetone::SourceMicEq>(),
                  [] (auto& s, double rate) { s.prepare (rate, maxBlock, 2); },
                  [] (auto& s, auto& block, int n) {
                      // The amount has period 7 and the row period 10, so 70 blocks meet every
                      // pairing of the two, well within the 160 that are run. At block 3, a is 50;
                      // at block 6 it is 100 while its counterpart is 0.
                      const float a = 100.0f * sweep (n, 7);
                      s.update ({ static_cast<float> (n % 10), 100.0f - a, a, 100.0f, a, 100.0f });
                      s.process (block);
                  });
          } },
        { "spectral denoiser", [] {
              return wrap<dovetone::SpectralDenoiser> (
                  std::make_shared<dovetone::SpectralDenoiser>(),
                  [] (auto& s, double) { s.prepare (2); },
                  [] (auto& s, auto& block, int n) {
                      // Every fifth block drops straight to 0 and the next jumps back to 1, with
                      // no steps between. The zero block is also the first stereo one after a mono
                      // block.
                      s.setReduction (n % 5 == 0 ? 0.0f : 1.0f);
                      s.process (block);
                  },
                  [] (const auto& s) { return std::isfinite (s.getNoiseFloorDb()); });
          } },
        { "click and clip repair", [] {
              return wrap<dovetone::ClickClipRepair> (
                  std::make_shared<dovetone::ClickClipRepair>(),
                  [] (auto& s, double rate) { s.prepare (rate, 2); },
                  [] (auto& s, auto& block, int n) {
                      // Periods 4 and 3 run against each other, so 12 blocks cover all
                      // combinations. Block 0 has declick at 0 and declip at 1.
                      s.setDeclick (sweep (n, 4));
                      s.setDeclip (1.0f - sweep (n, 3));
                      s.process (block);
                  },
                  [] (const auto& s) { return std::isfinite (s.getClickRate()) && std::isfinite (s.getClipFraction()); });
          } },
        { "hum remover", [] {
              return wrap<dovetone::HumRemover> (
                  std::make_shared<dovetone::HumRemover>(),
                  [] (auto& s, double rate) { s.prepare (rate, 2); },
                  [] (auto& s, auto& block, int n) {
                      s.setAmount (sweep (n, 6));
                      s.process (block);
                  },
                  [] (const auto& s) { return std::isfinite (s.getHumLevel()); });
          } },
        { "room reducer", [] {
              return wrap<dovetone::RoomReducer> (
                  std::make_shared<dovetone::RoomReducer>(),
                  [] (auto& s, double rate) { s.prepare (rate, 2); },
                  [] (auto& s, auto& block, int n) {
                      s.setReduction (sweep (n, 5));
                      s.process (block);
                  });
          } },
        { "air exciter in the oversampler, switching quality", [] {
              struct Rig
              {
                  // The pair and the exciter live in one object because the exciter runs inside
                  // the pair's callback and both must last as long as the wrapper.
                  ndsp::OversamplerPair pair;
                  ndsp::AirExciter exciter;
              };
              return wrap<Rig> (
                  std::make_shared<Rig>(),
                  [] (auto& r, double rate) {
                      r.pair.prepare (rate, maxBlock);
                      r.pair.eco.reset();
                      // A ratio of 1 leaves the path without HQ at the base rate, so switching
                      // quality changes the exciter's rate by a factor of four.
                      r.pair.ecoRatio = 1;
                      // Prepared for the highest rate it will meet. Blocks without HQ arrive with
                      // a lower upRate, and the exciter has to retune for it inside the counted
                      // call.
                      r.exciter.prepare (4.0 * rate, 2, 9000.0f);
                  },
                  [] (auto& r, auto& block, int n) {
                      // Quality flips every three blocks: 0 to 2 use HQ, 3 to 5 do not, 6 to 8 do
                      // again.
                      r.pair.useHq = (n / 3) % 2 == 0;
                      r.exciter.setDrive (6.0f);
                      r.exciter.setAmount (0.5f * sweep (n, 4));
                      r.pair.process (block, [&] (juce::AudioBuffer<float>& up, double upRate) { r.exciter.process (up, upRate); });
                  });
          } },
    };
    return cases;
}

/** A run of hard blocks: full-scale noise, overs, DC, NaN and infinity bursts, huge values,
    denormal-level noise and silence, in blocks of changing size. */
struct HardBlocks
{
    // A fixed seed gives each test the same noise, as each makes its own HardBlocks.
    std::mt19937 rng { 99u };

    // Overwrites every sample of the block, so nothing the stage left in the shared storage feeds
    // back into its next input.
    void fill (juce::AudioBuffer<float>& block, int kind)
    {
        std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                float v = 0.0f;
                switch (kind % 8)
                {
                    case 0: v = uni (rng); break;
                    case 1: v = 4.0f * uni (rng); break;
                    case 2: v = 1.0f; break;
                    // Index 0 is hit as well, so even a block of one sample carries a NaN.
                    case 3: v = i % 17 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f * uni (rng); break;
                    // Opposite signs in the two channels: a stage that sums them gets infinity
                    // minus infinity, which is NaN.
                    case 4: v = i % 29 == 0 ? (ch == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity()) : uni (rng); break;
                    // Finite itself, so the output is still checked, but its square is beyond the
                    // float range and becomes infinite.
                    case 5: v = i % 2 == 0 ? 1.0e30f : -1.0e30f; break;
                    // The scale lies below the smallest normal float, about 1.18e-38, so every
                    // non-zero value is subnormal.
                    case 6: v = 1.0e-38f * uni (rng); break;
                    default: v = 0.0f; break;
                }
                block.setSample (ch, i, v);
            }
    }
};

} // namespace

// The parameters are an index into stageCases() and the sample rate.
class RepairStageRealTime : public ::testing::TestWithParam<std::tuple<size_t, double>> {};

TEST_P (RepairStageRealTime, NoAllocationAndOnlyFiniteOutput)
{
    const auto& stageCase = stageCases()[std::get<0> (GetParam())];
    const double rate = std::get<1> (GetParam());
    SCOPED_TRACE (std::string (stageCase.name) + " at " + std::to_string (static_cast<int> (rate)) + " Hz");

    auto stage = stageCase.make();
    stage->prepare (rate);

    juce::AudioBuffer<float> storage (2, maxBlock);
    HardBlocks hard;
    // None may exceed maxBlock, which is both the prepared size and the length of the storage. Six
    // sizes against a mono block every fifth give 30 different pairings.
    const int sizes[] = { maxBlock, 1, 37, 256, maxBlock, 300 };
    size_t allocations = 0;
    bool allFinite = true;

    for (int n = 0; n < 160 && allFinite; ++n)
    {
        // Kinds stay for a few blocks, so recursive states get the time to blow up if they can;
        // plain noise follows every hard stretch to see that the stage recovers.
        const int kind = (n / 4) % 2 == 0 ? 0 : 1 + (n / 8) % 7;
        // Now and then a mono block, as a host may send after a layout change.
        const int channels = n % 5 == 4 ? 1 : 2;
        // A view on the storage, not a copy, made before counting starts.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, sizes[n % 6]);
        hard.fill (block, kind);
        // Kinds 3 and 4 hold NaN or infinity, so their output samples are not judged; the
        // published readings still are.
        const bool finiteInput = kind != 3 && kind != 4;

        {
            // The scope holds only the stage's own work. The checks below stay outside because
            // building test messages may allocate.
            qrltest::AllocationCounter counter;
            stage->process (block, n);
            allocations += counter.count();
        }

        for (int ch = 0; ch < channels && finiteInput; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                allFinite = allFinite && std::isfinite (block.getSample (ch, i));
        allFinite = allFinite && stage->publishedFinite();
        // The loop ends after the first failure, so the message names the block where things first
        // went wrong.
        EXPECT_TRUE (allFinite) << "block " << n << ", kind " << kind;
    }

    EXPECT_EQ (allocations, 0u);
}

// The range excludes its end, so 0 to 6 covers the seven table rows; a row added to the table
// needs a higher bound here. With three rates this makes 21 tests.
INSTANTIATE_TEST_SUITE_P (
    Stages, RepairStageRealTime,
    ::testing::Combine (::testing::Range<size_t> (0, 7), ::testing::Values (8000.0, 44100.0, 48000.0)),
    [] (const auto& info) {
        std::string name = stageCases()[std::get<0> (info.param)].name;
        // Test names may hold only letters, digits and underscores: "hum remover" at 8000 becomes
        // "hum_remover_8000". The cast matters because isalnum is undefined for negative char
        // values.
        for (auto& c : name)
            if (! std::isalnum (static_cast<unsigned char> (c)))
                c = '_';
        return name + "_" + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });
