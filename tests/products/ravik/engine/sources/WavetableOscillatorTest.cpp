#include "FactoryWavetables.h"
#include "NoiseSource.h"
#include "SubOscillator.h"
#include "VoiceTestSupport.h"
#include "WavetableOscillator.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{

using ravik::WavetableOscillator;

constexpr double fs = 48000.0;

struct Stereo
{
    std::vector<float> l, r;
};

Stereo renderOsc (WavetableOscillator& osc, int numSamples, float hz, float position = 0.0f, float level = 1.0f,
                  float pan = 0.0f, const float* fm = nullptr)
{
    Stereo out { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
    for (int start = 0; start < numSamples; start += 32)
        osc.render (out.l.data() + start, out.r.data() + start, std::min (32, numSamples - start), hz, position, level, pan,
                    fm != nullptr ? fm + start : nullptr);
    return out;
}

WavetableOscillator makeOsc (std::shared_ptr<ravik::Wavetable> table, int seed = 1)
{
    WavetableOscillator osc;
    osc.rng.setSeed (seed);
    osc.prepare (fs);
    osc.setTable (std::move (table));
    return osc;
}

TEST (WavetableOscillator, ChoosesTheFirstLevelWhoseHarmonicsStayUnderNyquist)
{
    struct Case { double hz; int level; };
    const Case cases[] = { { 440.0, 4 }, { 20.0, 0 }, { 46.0, 0 }, { 47.0, 1 }, { 10000.0, 8 }, { 23000.0, 9 }, { 0.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (ravik::chooseLevel ((float) (c.hz / fs)), c.level) << c.hz;
}

TEST (WavetableOscillator, ReadsTheLevelEachUnisonVoiceNeedsAndTheSyncRaise)
{
    // Every value of level l is l + 1, so the output level names the level read.
    auto table = voicetest::makeConstantTable (1, [] (int, int l) { return (float) (l + 1); });

    struct Case { int mode; float warpAmount; double hz; int expectedLevel; };
    const Case cases[] = {
        { WavetableOscillator::warpOff, 0.0f, 440.0, 4 },
        { WavetableOscillator::warpSync, 0.35f, 440.0, 4 },
        { WavetableOscillator::warpSync, 0.4f, 440.0, 5 },
        { WavetableOscillator::warpSync, 1.0f, 23000.0, 9 },   // no level above 9
        { WavetableOscillator::warpPwm, 1.0f, 20.0, 0 },
    };

    for (const auto& c : cases)
    {
        auto osc = makeOsc (table);
        osc.setVoicing (1, c.mode, 0.0f, 0.0f, c.warpAmount);
        const auto out = renderOsc (osc, 64, (float) c.hz, 0.0f, 1.0f, 0.0f);
        // A centred voice reaches each channel at half its level.
        EXPECT_FLOAT_EQ (out.l[10], 0.5f * (float) (c.expectedLevel + 1)) << "mode " << c.mode << " at " << c.hz;
    }
}

TEST (WavetableOscillator, PansAtConstantPowerAndSpreadsOuterVoicesFully)
{
    auto table = voicetest::makeConstantTable (1, [] (int, int) { return 1.0f; });

    struct Case { int voices; float width, pan; float left, right; };
    const float c45 = std::cos (0.25f * (float) voicetest::pi);
    const Case cases[] = {
        { 1, 0.6f, 0.0f, 0.5f, 0.5f },
        { 1, 0.6f, -1.0f, c45, 0.0f },
        { 1, 0.6f, 1.0f, 0.0f, c45 },
        // Three voices at width 1: left gets voice 0 whole and voice 1 at cos 45, all scaled
        // by 1 / sqrt 3 and the centre pan.
        { 3, 1.0f, 0.0f, (1.0f + c45) * c45 / std::sqrt (3.0f), (1.0f + c45) * c45 / std::sqrt (3.0f) },
        { 2, 0.0f, 0.0f, 2.0f * 0.5f / std::sqrt (2.0f), 2.0f * 0.5f / std::sqrt (2.0f) },
    };

    for (const auto& c : cases)
    {
        auto osc = makeOsc (table);
        osc.setVoicing (c.voices, WavetableOscillator::warpOff, 0.0f, c.width, 0.0f);
        const auto out = renderOsc (osc, 32, 440.0f, 0.0f, 1.0f, c.pan);
        EXPECT_NEAR (out.l[5], c.left, 1e-6f) << c.voices << " voices, pan " << c.pan;
        EXPECT_NEAR (out.r[5], c.right, 1e-6f) << c.voices << " voices, pan " << c.pan;
    }
}

TEST (WavetableOscillator, FundamentalWithinOneCentAcrossTheKeyboard)
{
    auto saw = voicetest::makeSawTable();

    for (int note = 12; note <= 124; note += 8)
    {
        auto osc = makeOsc (saw, note);
        osc.setVoicing (1, WavetableOscillator::warpOff, 0.0f, 0.0f, 0.0f);
        const double hz = voicetest::noteHz (note);
        const auto out = renderOsc (osc, 24000, (float) hz);
        const double cents = voicetest::centsBetween (voicetest::estimateFrequency (out.l, fs, hz), hz);
        EXPECT_LT (std::abs (cents), 1.0) << "note " << note;
    }
}

TEST (WavetableOscillator, ThreeUnisonVoicesAtFullDetuneSitAt38CentsEitherSide)
{
    const double hz = 440.0;
    auto osc = makeOsc (voicetest::makeSineTable());
    osc.setVoicing (3, WavetableOscillator::warpOff, 1.0f, 1.0f, 0.0f);
    const auto out = renderOsc (osc, 48000, (float) hz);

    // At width 1 the centre voice reaches both channels equally, so left minus right holds the
    // two outer voices only.
    std::vector<float> outer (out.l.size());
    for (size_t i = 0; i < outer.size(); ++i)
        outer[i] = out.l[i] - out.r[i];

    const double low = voicetest::peakFrequencyNear (outer, fs, hz * std::exp2 (-38.0 / 1200.0), 10.0);
    const double high = voicetest::peakFrequencyNear (outer, fs, hz * std::exp2 (38.0 / 1200.0), 10.0);
    EXPECT_NEAR (voicetest::centsBetween (low, hz), -38.0, 0.5);
    EXPECT_NEAR (voicetest::centsBetween (high, hz), 38.0, 0.5);
    EXPECT_LT (voicetest::magnitudeAt (outer, fs, hz), 0.02 * voicetest::magnitudeAt (outer, fs, high));
}

TEST (WavetableOscillator, HighNotesCarryNoAliasing)
{
    // A full saw at 5 kHz: level 7 keeps harmonics 1 to 4, all under Nyquist, and nothing else
    // may appear in the spectrum (linear interpolation of 2048 points per cycle adds images far
    // below -80 dB).
    auto osc = makeOsc (voicetest::makeSawTable());
    osc.setVoicing (1, WavetableOscillator::warpOff, 0.0f, 0.0f, 0.0f);
    constexpr int order = 14, n = 1 << order;
    const double hz = fs * 1707.0 / n;   // about 5 kHz, on a bin
    const auto out = renderOsc (osc, n, (float) hz);

    std::vector<std::complex<float>> in ((size_t) n), spectrum ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.35875 - 0.48829 * std::cos (2 * voicetest::pi * i / n) + 0.14128 * std::cos (4 * voicetest::pi * i / n)
                         - 0.01168 * std::cos (6 * voicetest::pi * i / n);
        in[(size_t) i] = { (float) (w * out.l[(size_t) i]), 0.0f };
    }
    juce::dsp::FFT (order).perform (in.data(), spectrum.data(), false);

    double harmonicPower = 0.0, otherPower = 0.0;
    for (int bin = 1; bin < n / 2; ++bin)
    {
        const double p = std::norm (spectrum[(size_t) bin]);
        bool nearHarmonic = false;
        for (int h = 1; h * 1707 < n / 2; ++h)
            nearHarmonic = nearHarmonic || std::abs (bin - h * 1707) <= 4;
        (nearHarmonic ? harmonicPower : otherPower) += p;
    }

    EXPECT_LT (10.0 * std::log10 (otherPower / harmonicPower), -80.0);
}

TEST (WavetableOscillator, APhaseRoundedUpToOneReadsTheGuardSampleNotThePastTheLevel)
{
    // Level 1 of the only frame follows level 0 in memory; it is NaN here, so a read past
    // level 0's guard sample would show.
    auto table = voicetest::makeConstantTable (1, [] (int, int l) { return l == 0 ? 0.25f : std::numeric_limits<float>::quiet_NaN(); });

    // FM: phase 0 pushed back by a hair wraps to 1 - tiny, which rounds to exactly 1.0.
    {
        auto osc = makeOsc (table);
        osc.setVoicing (1, WavetableOscillator::warpFm, 0.0f, 0.0f, 1.0f);
        osc.phases[0].phase = 0.0f;
        std::vector<float> fm (32, -1.0e-10f);
        const auto out = renderOsc (osc, 32, 20.0f, 0.0f, 1.0f, 0.0f, fm.data());
        EXPECT_TRUE (voicetest::allFinite (out.l) && voicetest::allFinite (out.r));
        EXPECT_FLOAT_EQ (out.l[0], 0.125f);
    }

    // PWM: a phase just under 1 maps to 1.0 after the slope.
    {
        auto osc = makeOsc (table);
        osc.setVoicing (1, WavetableOscillator::warpPwm, 0.0f, 0.0f, 0.7f);
        osc.phases[0].phase = std::nextafter (1.0f, 0.0f);
        const auto out = renderOsc (osc, 32, 20.0f);
        EXPECT_TRUE (voicetest::allFinite (out.l) && voicetest::allFinite (out.r));
    }
}

TEST (WavetableOscillator, WarpModesShapeTheCycle)
{
    auto saw = voicetest::makeSawTable (64);

    auto renderWith = [&] (int mode, float amount, const float* fm = nullptr)
    {
        auto osc = makeOsc (saw, 5);
        osc.setVoicing (1, mode, 0.0f, 0.0f, amount);
        return renderOsc (osc, 2048, 187.5f, 0.0f, 1.0f, 0.0f, fm).l;
    };

    const auto plain = renderWith (WavetableOscillator::warpOff, 0.0f);
    EXPECT_EQ (renderWith (WavetableOscillator::warpPwm, 0.0f), plain);    // h = 0.5: unchanged
    EXPECT_EQ (renderWith (WavetableOscillator::warpBend, 0.0f), plain);   // exponent 1
    EXPECT_EQ (renderWith (WavetableOscillator::warpFm, 1.0f), plain);     // FM without a modulator
    std::vector<float> silentModulator (2048, 0.0f);
    EXPECT_EQ (renderWith (WavetableOscillator::warpFm, 1.0f, silentModulator.data()), plain);

    for (int mode : { WavetableOscillator::warpSync, WavetableOscillator::warpBend, WavetableOscillator::warpPwm })
    {
        const auto warped = renderWith (mode, 0.8f);
        EXPECT_NE (warped, plain) << mode;
        EXPECT_TRUE (voicetest::allFinite (warped));
        EXPECT_LT (voicetest::peakOf (warped), 1.5f * voicetest::peakOf (plain) + 0.5f);
    }

    // SYNC restarts the fast wave with every main cycle: the output stays periodic at the note.
    const auto synced = renderWith (WavetableOscillator::warpSync, 0.6f);
    for (size_t i = 256; i + 256 < synced.size(); ++i)
        ASSERT_NEAR (synced[i], synced[i + 256], 1e-3f) << i;
}

TEST (WavetableOscillator, BlendsNeighbouringFramesAndOneFrameIgnoresPosition)
{
    auto twoFrames = voicetest::makeConstantTable (2, [] (int f, int) { return f == 0 ? 0.2f : 1.0f; });
    auto osc = makeOsc (twoFrames);
    osc.setVoicing (1, WavetableOscillator::warpOff, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (renderOsc (osc, 32, 100.0f, 0.25f).l[3], 0.5f * (0.2f + 0.25f * 0.8f));
    EXPECT_FLOAT_EQ (renderOsc (osc, 32, 100.0f, 1.0f).l[3], 0.5f);

    auto one = voicetest::makeSawTable();
    auto a = makeOsc (one, 9), b = makeOsc (one, 9);
    EXPECT_EQ (renderOsc (a, 256, 300.0f, 0.0f).l, renderOsc (b, 256, 300.0f, 1.0f).l);
}

TEST (WavetableOscillator, SilentWithoutATableAboveNyquistOrAtZeroLevel)
{
    struct Case { bool withTable; float hz; float level; };
    const Case cases[] = { { false, 440.0f, 1.0f }, { true, 24000.0f, 1.0f }, { true, 30000.0f, 1.0f }, { true, 440.0f, 0.0f },
                           { true, 440.0f, 0.00001f } };

    for (const auto& c : cases)
    {
        auto osc = makeOsc (c.withTable ? voicetest::makeSawTable() : nullptr);
        osc.setVoicing (8, WavetableOscillator::warpOff, 0.5f, 0.5f, 0.0f);
        const float phaseBefore = osc.phases[3].phase;
        const auto out = renderOsc (osc, 64, c.hz, 0.5f, c.level);
        EXPECT_EQ (voicetest::peakOf (out.l) + voicetest::peakOf (out.r), 0.0f) << c.hz;
        EXPECT_EQ (osc.phases[3].phase, phaseBefore);

        std::vector<float> mono (64, 7.0f);
        osc.renderMono (mono.data(), 64, c.hz, 0.5f);
        if (! c.withTable || c.hz >= 24000.0f)
        {
            EXPECT_EQ (voicetest::peakOf (mono), 0.0f);
        }
    }

    auto empty = makeOsc (std::make_shared<ravik::Wavetable>());
    EXPECT_EQ (voicetest::peakOf (renderOsc (empty, 64, 440.0f).l), 0.0f);
}

TEST (WavetableOscillator, MonoModulatorStartsAtVoiceZeroWithoutMovingIt)
{
    auto osc = makeOsc (voicetest::makeSineTable());
    osc.phases[0].phase = 0.25f;
    std::vector<float> first (32), second (32);
    osc.renderMono (first.data(), 32, 1500.0f, 0.0f);
    osc.renderMono (second.data(), 32, 1500.0f, 0.0f);

    EXPECT_EQ (osc.phases[0].phase, 0.25f);
    EXPECT_EQ (first, second);
    EXPECT_NEAR (first[0], 1.0f, 1e-3f);   // a sine table at a quarter cycle
}

TEST (SubOscillator, ShapesPitchAndRestart)
{
    ravik::SubOscillator sub;
    sub.prepare (fs);

    for (int shape : { 0, 1, 2 })
    {
        sub.resetPhase();
        std::vector<float> l (24000, 0.0f), r (24000, 0.0f);
        for (int start = 0; start < 24000; start += 32)
            sub.render (l.data() + start, r.data() + start, 32, 55.0f, 0.7f, shape);

        EXPECT_EQ (l, r);
        EXPECT_NEAR (voicetest::peakOf (l), 0.7f, 0.01f) << shape;
        EXPECT_LT (std::abs (voicetest::centsBetween (voicetest::estimateFrequency (l, fs, 55.0), 55.0)), 1.0) << shape;
    }

    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    sub.resetPhase();
    sub.render (l.data(), r.data(), 32, 55.0f, 1.0f, ravik::SubOscillator::triangle);
    EXPECT_FLOAT_EQ (l[0], 1.0f);   // the triangle starts at its top
}

TEST (NoiseSource, ColourTiltsTheSpectrum)
{
    auto bandRatio = [] (float colour)
    {
        ravik::NoiseSource noise;
        noise.rng.setSeed (11);
        noise.prepare (fs);
        std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
        noise.render (l.data(), r.data(), (int) l.size(), colour, 1.0f);
        EXPECT_EQ (l, r);
        EXPECT_LT (voicetest::peakOf (l), 2.0f * (colour + 1.0f) + 1.0f);

        // Energy below about 500 Hz against energy of the first difference (high band).
        double low = 0.0, high = 0.0, smooth = 0.0;
        for (size_t i = 1; i < l.size(); ++i)
        {
            smooth += 0.065 * (l[i] - smooth);
            low += smooth * smooth;
            high += (double) (l[i] - l[i - 1]) * (l[i] - l[i - 1]);
        }
        return low / high;
    };

    const double dark = bandRatio (-1.0f), darker = bandRatio (-0.01f), white = bandRatio (0.0f), bright = bandRatio (1.0f);
    EXPECT_GT (darker, 10.0 * white);   // colour just below 0: the low part alone, heavily smoothed
    EXPECT_GT (dark, 2.0 * white);
    EXPECT_LT (bright, white);
}

// Unwarped voices are read several at a time in vector lanes; FM with a silent modulator reads
// the same phases one voice at a time through the scalar path. Both must give the same samples
// for every unison count (lanes left over, groups of four, one or two voices read alone), on one
// frame and between two, over spans that are not whole chunks.
TEST (WavetableOscillator, UnwarpedVoicesInVectorLanesMatchTheScalarRead)
{
    const auto table = ravik::makeBasicsTable();
    const std::vector<float> silence (1000, 0.0f);

    for (int voices = 1; voices <= WavetableOscillator::maxVoices; ++voices)
    {
        for (float position : { 0.0f, 0.48f })
        {
            auto plain = makeOsc (table, 5 + voices);
            auto scalar = makeOsc (table, 5 + voices);
            plain.setVoicing (voices, WavetableOscillator::warpOff, 0.35f, 0.8f, 0.0f);
            scalar.setVoicing (voices, WavetableOscillator::warpFm, 0.35f, 0.8f, 0.0f);

            for (const double hz : { 61.7, 1234.5 })
            {
                const auto a = renderOsc (plain, 1000, (float) hz, position, 0.9f, -0.3f);
                const auto b = renderOsc (scalar, 1000, (float) hz, position, 0.9f, -0.3f, silence.data());
                ASSERT_EQ (a.l, b.l) << voices << " voices at " << hz << " Hz, position " << position;
                ASSERT_EQ (a.r, b.r) << voices << " voices at " << hz << " Hz, position " << position;
            }

            for (int v = 0; v < voices; ++v)
                EXPECT_EQ (plain.phases[v].phase, scalar.phases[v].phase);
        }
    }
}

} // namespace
