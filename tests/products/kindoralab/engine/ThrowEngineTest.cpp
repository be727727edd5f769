#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ThrowEngine.h"

#include <array>
#include <atomic>
#include <cmath>

namespace
{

// The engine's raw parameter table backed by atomics the test owns, at the layout's defaults.
struct TestParams
{
    std::array<std::atomic<float>, kindora::numEngineParams> values;
    kindora::RawParamTable table {};

    TestParams()
    {
        const float defaults[kindora::numEngineParams] { 18, 0, 30, 0, 12, 0, 25, 78, 85, 0, 0, 100, 4, 0, 0, 0 };
        for (int i = 0; i < kindora::numEngineParams; ++i)
        {
            values[static_cast<size_t> (i)].store (defaults[i]);
            table[static_cast<size_t> (i)] = &values[static_cast<size_t> (i)];
        }
    }

    void set (kindora::ParamIndex index, float v) { values[static_cast<size_t> (index)].store (v); }

    /** THROW alone: every other amount at 0, width 0, mix 100. */
    void throwOnly()
    {
        for (auto index : { kindora::demonIndex, kindora::widthIndex, kindora::phoneIndex, kindora::reverseIndex,
                            kindora::stutterIndex, kindora::spaceIndex })
            set (index, 0.0f);
        set (kindora::throwIndex, 100.0f);
    }
};

void runInBlocks (kindora::ThrowEngine& engine, TestParams& params, juce::AudioBuffer<float>& signal, int block)
{
    float* pointers[2] {};
    for (int start = 0; start < signal.getNumSamples(); start += block)
    {
        const int n = std::min (block, signal.getNumSamples() - start);
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            pointers[ch] = signal.getWritePointer (ch) + start;
        juce::AudioBuffer<float> view (pointers, signal.getNumChannels(), n);
        engine.process (view, params.table);
    }
}

TEST (NoteValueToSamples, Table)
{
    struct Row { int index; double bpm; double expected; };
    const double rate = 48000.0;
    const Row rows[] {
        { -1, 120, 24000 }, { 0, 120, 24000 }, { 1, 120, 36000 }, { 2, 120, 16000 }, { 3, 120, 12000 },
        { 4, 120, 18000 }, { 5, 120, 8000 }, { 6, 120, 6000 }, { 7, 120, 9000 }, { 8, 120, 4000 }, { 9, 120, 4000 },
        { 0, 0, 24000 }, { 0, 1, 24000 }, { 4, 0, 18000 }, { 0, 60, 48000 }, { 6, 150, 4800 },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (kindora::noteValueToSamples (r.index, r.bpm, rate), r.expected, 1.0e-6) << r.index << " at " << r.bpm;
    EXPECT_NEAR (kindora::noteValueToSamples (0, 105, 44100.0), 25200.0, 1.0e-6);
    EXPECT_NEAR (kindora::noteValueToSamples (5, 90, 48000.0), 32000.0 / 3.0, 1.0e-6);
}

struct ThrowCase
{
    const char* name;
    double rate;
    double bpm;
    int sync;
    double expectedDelay;      // samples heard
    double expectedMs;         // readout
};

class ThrowTiming : public ::testing::TestWithParam<ThrowCase> {};

// An impulse on the left comes back on the right after exactly one echo time and on the left
// after two, at 0.45 of the first; a fractional time splits between the two nearest samples.
TEST_P (ThrowTiming, PingPongEchoLandsOnItsSample)
{
    const auto c = GetParam();
    TestParams params;
    params.throwOnly();
    params.set (kindora::syncIndex, static_cast<float> (c.sync));

    kindora::ThrowEngine engine;
    engine.prepare (c.rate, 512, 2);
    engine.setTransport (c.bpm, 0.0, false);

    const int length = static_cast<int> (2.0 * c.expectedDelay) + 2000;
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();
    signal.setSample (0, 0, 0.5f);
    runInBlocks (engine, params, signal, 512);

    const int whole = static_cast<int> (std::floor (c.expectedDelay));
    const double frac = c.expectedDelay - whole;
    const float* left = signal.getReadPointer (0);
    const float* right = signal.getReadPointer (1);

    // The echo is still ducked a little by the impulse's own decaying envelope (0.15 % at 100 ms),
    // so its level is checked to 0.5 %; where it lands exactly, and how it splits to within the
    // float resolution of a delay of ten thousand samples (about 0.001 of a sample).
    const float first = right[whole] + right[whole + 1];
    EXPECT_NEAR (first, 0.5f * 0.6f, 0.0015f) << c.name;
    EXPECT_NEAR (right[whole] / first, 1.0 - frac, 1.0e-3) << c.name;
    EXPECT_NEAR (right[whole + 1] / first, frac, 1.0e-3) << c.name;
    for (int i = 1; i < whole; ++i)
        ASSERT_EQ (right[i], 0.0f) << c.name << " at " << i;

    // The second bounce: twice the delay, on the left.
    const double second = 2.0 * c.expectedDelay;
    const int w2 = static_cast<int> (std::floor (second));
    float bounce = 0.0f;
    for (int i = w2 - 1; i <= w2 + 2; ++i)
        bounce += left[i];
    EXPECT_NEAR (bounce, 0.45f * first, 0.002f * first) << c.name;
    EXPECT_NEAR (engine.getThrowDelayMs(), c.expectedMs, 1.0e-3) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Tempi, ThrowTiming,
                          ::testing::Values (ThrowCase { "120 1/8.", 48000.0, 120.0, 4, 18000.0, 375.0 },
                                             ThrowCase { "150 1/16", 48000.0, 150.0, 6, 4800.0, 100.0 },
                                             ThrowCase { "105 1/4 44.1k", 44100.0, 105.0, 0, 25200.0, 571.428571 },
                                             ThrowCase { "90 1/8T", 48000.0, 90.0, 5, 32000.0 / 3.0, 222.222222 },
                                             ThrowCase { "40 1/4 clamped", 48000.0, 40.0, 0, 67200.0, 1400.0 }));

// THROW off: the readouts rest (open, no duck, no echo time).
TEST (ThrowEngine, ThrowOffPublishesRest)
{
    TestParams params;
    params.set (kindora::throwIndex, 100.0f);
    kindora::ThrowEngine engine;
    engine.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 512; ++i)
        block.setSample (0, i, 0.5f), block.setSample (1, i, 0.5f);
    engine.process (block, params.table);
    EXPECT_LT (engine.getThrowOpen(), 1.0f);
    EXPECT_GT (engine.getThrowDelayMs(), 0.0f);

    params.set (kindora::throwIndex, 0.0f);
    engine.process (block, params.table);
    EXPECT_EQ (engine.getThrowOpen(), 1.0f);
    EXPECT_EQ (engine.getThrowDuckDb(), 0.0f);
    EXPECT_EQ (engine.getThrowDelayMs(), 0.0f);
}

// A mono buffer gets a plain feedback echo on its one channel: no pan, no widening.
TEST (ThrowEngine, MonoGetsAPlainEcho)
{
    TestParams params;
    params.throwOnly();
    params.set (kindora::widthIndex, 100.0f);
    kindora::ThrowEngine engine;
    engine.prepare (48000.0, 512, 1);
    engine.setTransport (120.0, 0.0, false);
    juce::AudioBuffer<float> signal (1, 40000);
    signal.clear();
    signal.setSample (0, 0, 0.5f);
    runInBlocks (engine, params, signal, 512);
    EXPECT_NEAR (signal.getSample (0, 18000), 0.3f, 1.0e-4f);
    EXPECT_NEAR (signal.getSample (0, 36000), 0.3f * 0.45f, 1.0e-4f);
    EXPECT_EQ (engine.getCorrelation(), 1.0f);
}

// Freeze holds the tail even with SPACE at 0: a burst, then silence, and the tail is still
// ringing seconds later at a level that has not fallen.
TEST (ThrowEngine, FreezeHoldsTheTail)
{
    TestParams params;
    params.throwOnly();
    params.set (kindora::throwIndex, 0.0f);
    params.set (kindora::spaceIndex, 30.0f);
    kindora::ThrowEngine engine;
    engine.prepare (48000.0, 512, 2);

    juce::AudioBuffer<float> burst (2, 9600);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < burst.getNumSamples(); ++i)
            burst.setSample (ch, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f));
    runInBlocks (engine, params, burst, 512);

    params.set (kindora::spaceIndex, 0.0f);
    params.set (kindora::freezeIndex, 1.0f);
    juce::AudioBuffer<float> silence (2, 48000 * 3);
    silence.clear();
    runInBlocks (engine, params, silence, 512);
    const float early = silence.getRMSLevel (0, 24000, 24000);
    const float late = silence.getRMSLevel (0, 48000 * 2, 48000);
    EXPECT_GT (early, 1.0e-3f);
    EXPECT_GT (late, 0.5f * early);
}

// Every stage on, freeze toggled, sync automated, the transport starting and stopping: nothing
// allocates and nothing non-finite leaves.
TEST (ThrowEngine, AutomationIsRealTimeSafe)
{
    TestParams params;
    for (auto index : { kindora::throwIndex, kindora::demonIndex, kindora::widthIndex, kindora::phoneIndex,
                        kindora::reverseIndex, kindora::stutterIndex, kindora::spaceIndex, kindora::duckIndex })
        params.set (index, 80.0f);
    kindora::ThrowEngine engine;
    engine.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> block (2, 512);
    juce::Random random (5);

    qrltest::AllocationCounter counter;
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.8f * std::sin (0.03f * static_cast<float> (i + 512 * b)) + 0.1f * random.nextFloat());
        params.set (kindora::freezeIndex, (b / 37) % 2 == 0 ? 0.0f : 1.0f);
        params.set (kindora::syncIndex, static_cast<float> (b % 9));
        params.set (kindora::monitorIndex, static_cast<float> (b % 4));
        engine.setTransport (b % 50 < 25 ? 95.0 : 0.0, b * 0.02, b % 50 < 25);
        engine.process (block, params.table);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
    }
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace

// The auto-pan's gains against the exact cos and sin over every angle the pan can reach (and a
// little beyond): within one float rounding, so the pan is the library form to below -140 dB.
TEST (ThrowEngine, PanGainsAreTheExactCosAndSinToWithinOneRounding)
{
    constexpr double quarterPi = 0.78539816339744831;
    double worst = 0.0;
    for (int k = -100000; k <= 100000; ++k)
    {
        const auto angle = static_cast<float> (quarterPi * (1.0 + 0.4 * k / 100000.0));
        float cosine = 0.0f, sine = 0.0f;
        kindora::panCosSin (angle, cosine, sine);
        worst = std::max ({ worst, std::abs (cosine - std::cos (static_cast<double> (angle))),
                            std::abs (sine - std::sin (static_cast<double> (angle))) });
#if defined(__SSE2__) || defined(_M_X64)
        // The vector form the engine runs gives the same floats.
        __m128d cosines, sines;
        kindora::panCosSin2 (_mm_set1_pd (static_cast<double> (angle)), cosines, sines);
        ASSERT_EQ (_mm_cvtss_f32 (_mm_cvtpd_ps (cosines)), cosine) << angle;
        ASSERT_EQ (_mm_cvtss_f32 (_mm_cvtpd_ps (sines)), sine) << angle;
#endif
    }
    EXPECT_LE (worst, 3.0e-8);   // half a float step below 0.95
}
