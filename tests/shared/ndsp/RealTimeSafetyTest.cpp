/*
 * Drives a set of audio units through one common process signature to check that processing
 * allocates no memory and that extreme input neither leaks out nor leaves lasting damage. A table
 * pairs each unit's process call with a function returning its published readings, and both tests
 * walk that table. All units live in one struct whose constructor does the preparing, so that
 * memory is taken before any counting starts. The second test feeds the same clean audio to an
 * abused set and a fresh one and expects them to end alike.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CorrelationMeter.h"
#include "DcBlocker.h"
#include "LoudnessMeter.h"
#include "MeasurementSignals.h"
#include "OversamplerPair.h"
#include "Saturator.h"
#include "StereoWidener.h"
#include "TruePeakMeter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Every unit of the metering, saturation, width, DC and oversampling set, prepared as an engine
// would prepare it, behind one process call.
namespace
{

constexpr double rate = 48000.0;
// The oversampler is prepared for this same size, so it receives no longer block in these tests.
constexpr int blockSize = 512;

struct Units
{
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    ndsp::Saturator saturator;
    ndsp::StereoWidener widener;
    ndsp::DcBlocker dcBlocker;
    ndsp::OversamplerPair oversampler;
    ndsp::Saturator oversampledSaturator;
    // The constructor sets neither a drive here nor an amount on the widener below, so both run on
    // their defaults and cover the path where the effect is off.
    ndsp::Saturator bypassedSaturator;       // mix 0
    ndsp::StereoWidener bypassedWidener;     // amount 0

    Units()
    {
        truePeak.prepare (rate, 2);
        loudness.prepare (rate, 2);
        correlation.prepare (rate, 2);
        saturator.setSampleRate (rate);
        saturator.setModel (ndsp::Saturator::tubeCurve);
        saturator.setDrive (0.7f, 8.0f);
        widener.prepare (rate, 2);
        widener.amount = 1.0f;
        bypassedWidener.prepare (rate, 2);
        dcBlocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, rate);
        dcBlocker.reset();
        oversampler.prepare (rate, blockSize);
        // No sample rate is set here, because the oversampling callback passes on the raised rate
        // with every block.
        oversampledSaturator.setModel (ndsp::Saturator::tanhCurve);
        oversampledSaturator.setDrive (1.0f, 6.0f);
    }
};

// The functions take the Units as an argument and do not hold on to one, so the same row can run
// on the abused and on the fresh set.
struct UnitCase
{
    const char* name;
    std::function<void (Units&, juce::AudioBuffer<float>&)> process;
    std::function<std::vector<float> (Units&)> readings;   // published values of a meter
};

std::vector<UnitCase> unitCases()
{
    // An empty list marks a unit that changes audio instead of measuring it; the hostile-input
    // test relies on this to tell the two apart.
    auto none = [] (Units&) { return std::vector<float> {}; };
    return {
        { "TruePeakMeter", [] (Units& u, auto& b) { u.truePeak.process (b); },
          [] (Units& u) { return std::vector<float> { u.truePeak.truePeakDb.load() }; } },
        { "LoudnessMeter", [] (Units& u, auto& b) { u.loudness.process (b); },
          [] (Units& u) { return std::vector<float> { u.loudness.momentaryLufs.load(), u.loudness.shortTermLufs.load() }; } },
        { "CorrelationMeter", [] (Units& u, auto& b) { u.correlation.process (b); },
          [] (Units& u) { return std::vector<float> { u.correlation.correlation.load() }; } },
        { "Saturator", [] (Units& u, auto& b) { u.saturator.process (b); }, none },
        { "StereoWidener", [] (Units& u, auto& b) { u.widener.process (b); }, none },
        { "Saturator at mix 0", [] (Units& u, auto& b) { u.bypassedSaturator.process (b); }, none },
        { "StereoWidener at amount 0", [] (Units& u, auto& b) { u.bypassedWidener.process (b); }, none },
        { "DcBlocker", [] (Units& u, auto& b) { u.dcBlocker.process (b); }, none },
        { "OversamplerPair x4 tanh", [] (Units& u, auto& b) {
              // Set on every call, because both oversampler rows share one pair and the other row
              // leaves the flag the other way.
              u.oversampler.useHq = true;
              u.oversampler.process (b, [&u] (juce::AudioBuffer<float>& up, double upRate) {
                  // The shared saturator runs at 192000 Hz in this row and at 96000 Hz in the
                  // next, so its rate must follow the stage.
                  u.oversampledSaturator.setSampleRate (upRate);
                  u.oversampledSaturator.process (up);
              });
          }, none },
        { "OversamplerPair x2 tanh", [] (Units& u, auto& b) {
              u.oversampler.useHq = false;
              u.oversampler.process (b, [&u] (juce::AudioBuffer<float>& up, double upRate) {
                  u.oversampledSaturator.setSampleRate (upRate);
                  u.oversampledSaturator.process (up);
              });
          }, none },
    };
}

// A unit gets these blocks one after another without a reset, so the state left by one meets the
// next. The last mixes NaN into an ordinary sine.
std::vector<juce::AudioBuffer<float>> hostileBlocks()
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Finite itself, but squaring it or adding two of them overflows to infinity in float
    // arithmetic.
    constexpr float huge = std::numeric_limits<float>::max();

    auto block = [] (const std::function<float (int, int)>& f) { return measure::makeBuffer (2, blockSize, f); };
    // The block with 1.0e6 on one channel and -1.0e6 on the other cancels in the sum of the
    // channels and doubles in their difference, so it loads code that works on either.
    return {
        block ([] (int, int) { return 0.0f; }),
        measure::whiteNoise (2, blockSize, 1.0f, 1),
        block ([] (int, int i) { return i == 3 ? 1.0f : 0.0f; }),
        block ([] (int, int) { return 1.0f; }),
        block ([] (int, int i) { return i % 2 == 0 ? 1.0e6f : -1.0e6f; }),
        block ([] (int ch, int) { return ch == 0 ? 1.0e6f : -1.0e6f; }),
        block ([] (int, int i) { return i % 2 == 0 ? huge : -huge; }),
        block ([=] (int, int) { return nan; }),
        block ([=] (int ch, int) { return ch == 0 ? inf : -inf; }),
        block ([=] (int, int i) { return i % 7 == 0 ? nan : 0.5f * static_cast<float> (std::sin (0.05 * i)); }),
    };
}

} // namespace

TEST (RealTimeSafety, NoUnitAllocatesWhileProcessing)
{
    {
        // The counter is live in this binary: a prepare is seen allocating.
        qrltest::AllocationCounter probe;
        ndsp::LoudnessMeter meter;
        meter.prepare (rate, 2);
        ASSERT_GT (probe.count(), 0u);
    }

    // The units, the table and the buffers are all created before the counter below, so that only
    // the processing and control calls are counted.
    auto units = std::make_unique<Units>();
    const auto cases = unitCases();
    auto source = measure::pinkNoise (2, blockSize, 0.7f, 12);
    juce::AudioBuffer<float> block (2, blockSize);
    // A length that is not a multiple of four follows each full block, so changing block sizes are
    // covered too. It is cleared once and then reused in place, carrying output from unit to unit.
    juce::AudioBuffer<float> shortBlock (2, 37);
    shortBlock.clear();

    qrltest::AllocationCounter counter;
    for (int round = 0; round < 20; ++round)
    {
        for (const auto& unit : cases)
        {
            // The true asks JUCE to keep the existing storage when it is large enough; a
            // reallocation here would be counted against the units.
            block.makeCopyOf (source, true);
            unit.process (*units, block);
            unit.process (*units, shortBlock);
        }

        // What owners do on the audio thread around the process calls.
        units->saturator.setDrive (0.05f * static_cast<float> (round), 8.0f);
        // Steps through models 0 to 3, five times each over the twenty rounds.
        units->saturator.setModel (round % 4);
        units->saturator.setDriveDb (-0.5f * static_cast<float> (round));
        // The oversampler rows set this flag themselves, so here it decides which ratio the
        // latency query below is asked for.
        units->oversampler.useHq = round % 2 == 0;
        [[maybe_unused]] const int latency = units->oversampler.getLatencySamples();
        // Resetting halfway lets the remaining rounds also process from a freshly reset state.
        if (round == 10)
        {
            units->truePeak.reset();
            units->loudness.reset();
            units->correlation.reset();
            units->saturator.reset();
            units->widener.reset();
            units->dcBlocker.reset();
            units->oversampler.reset();
        }
    }

    EXPECT_EQ (counter.count(), 0u);
}

// Whatever comes in, nothing non-finite comes out, and once the input is sane again a unit ends
// where a fresh one fed the same audio ends. The sane stretch is long because the meters rightly
// hold a huge input for a while: the true-peak hold falls 29 dB a second, and the correlation's
// 150 ms smoothing needs several seconds to forget powers near 1e18.
TEST (RealTimeSafety, HostileInputNeverLeaksOrSticks)
{
    const auto recovery = measure::makeBuffer (2, static_cast<int> (rate * 10.0), [] (int ch, int i) {
        return 0.5f * static_cast<float> (std::sin (2.0 * measure::pi * (ch == 0 ? 440.0 : 660.0) * i / rate));
    });

    for (const auto& unit : unitCases())
    {
        // New sets for each row, so that damage done through one row cannot reach another, such as
        // the two that share an oversampler.
        auto abused = std::make_unique<Units>();
        auto fresh = std::make_unique<Units>();

        // Taken by value because the units process in place.
        for (auto block : hostileBlocks())
        {
            unit.process (*abused, block);
            // A meter would hand the hostile block back with its NaN still inside, so the check
            // for finite audio applies only to units without readings.
            const bool isMeter = ! unit.readings (*abused).empty();   // meters leave the audio as it is
            if (! isMeter)
            {
                ASSERT_TRUE (measure::allFinite (block)) << unit.name;
            }
            for (float v : unit.readings (*abused))
                ASSERT_TRUE (std::isfinite (v)) << unit.name;
        }

        auto abusedOut = recovery;
        auto freshOut = recovery;
        measure::forEachBlock (abusedOut, blockSize, [&] (juce::AudioBuffer<float>& b, int) { unit.process (*abused, b); });
        measure::forEachBlock (freshOut, blockSize, [&] (juce::AudioBuffer<float>& b, int) { unit.process (*fresh, b); });

        // Only the last 512 samples are compared, as filter state may still be settling before
        // that. For a meter the audio is the same in both anyway, and the readings below decide.
        const int tail = abusedOut.getNumSamples() - blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = tail; i < abusedOut.getNumSamples(); ++i)
                ASSERT_NEAR (abusedOut.getSample (ch, i), freshOut.getSample (ch, i), 1.0e-4f) << unit.name << " " << ch << " " << i;

        const auto abusedReadings = unit.readings (*abused);
        const auto freshReadings = unit.readings (*fresh);
        for (size_t r = 0; r < abusedReadings.size(); ++r)
            EXPECT_NEAR (abusedReadings[r], freshReadings[r], 0.01f) << unit.name << " reading " << r;
    }
}
