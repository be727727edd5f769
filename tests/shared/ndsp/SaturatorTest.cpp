#include <gtest/gtest.h>

#include "MeasurementSignals.h"
#include "Saturator.h"
#include "ndsp_Math.h"

#include <cmath>
#include <limits>

namespace
{

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    return measure::makeBuffer (channels, samples, [=] (int, int) { return value; });
}

} // namespace

// Each curve against its definition, worked out in double: tanh; the tube's tanh with a +0.18
// bias and that bias's output taken off again (the code keeps tanh(0.18) to six decimals, hence
// the looser tolerance, and its output at 0 stays within that of silence); the tape cubic
// 1.5 u - 0.5 u^3 clipped at |u| = 1; the transformer's atan(1.3 u) scaled by 2/pi.
TEST (Saturator, CurvesShapeTheDrivenInput)
{
    const auto tanhCurve = [] (double u) { return std::tanh (u); };
    const auto tube = [] (double u) { return std::tanh (u + 0.18) - std::tanh (0.18); };
    const auto tape = [] (double u) { return u > 1.0 ? 1.0 : (u < -1.0 ? -1.0 : 1.5 * u - 0.5 * u * u * u); };
    const auto transformer = [] (double u) { return std::atan (1.3 * u) * 2.0 / juce::MathConstants<double>::pi; };

    struct Case { float x, drive; int curve; double expected; double tolerance; };
    const Case cases[] = {
        { 0.5f, 2.0f, 0, tanhCurve (1.0), 2.0e-7 },
        { 0.5f, 2.0f, 7, tanhCurve (1.0), 2.0e-7 },     // unknown curves are tanh
        { 0.5f, 2.0f, -1, tanhCurve (1.0), 2.0e-7 },
        { 0.0f, 1.0f, 1, tube (0.0), 1.0e-5 },           // the bias is taken off: silence stays silent
        { 0.5f, 3.0f, 1, tube (1.5), 1.0e-5 },
        { -0.5f, 3.0f, 1, tube (-1.5), 1.0e-5 },
        { 0.5f, 1.0f, 2, tape (0.5), 2.0e-7 },
        { 2.0f, 1.0f, 2, tape (2.0), 0.0 },
        { -0.5f, 3.0f, 2, tape (-1.5), 0.0 },
        { 1.0f, 1.0f, 3, transformer (1.0), 2.0e-6 },
        { 0.4f, 1.0f, 3, transformer (0.4), 2.0e-6 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ndsp::Saturator::shape (c.x, c.drive, c.curve), c.expected, c.tolerance)
            << "x " << c.x << " drive " << c.drive << " curve " << c.curve;

    // The tube curve is asymmetric (its point of symmetry sits at u = -0.18), the others are odd.
    EXPECT_GT (std::abs (ndsp::Saturator::shape (0.5f, 3.0f, 1) + ndsp::Saturator::shape (-0.5f, 3.0f, 1)), 0.05f);
    for (const int curve : { 0, 2, 3 })
        EXPECT_FLOAT_EQ (ndsp::Saturator::shape (0.3f, 2.0f, curve), -ndsp::Saturator::shape (-0.3f, 2.0f, curve)) << curve;
}

// The normaliser keeps a full-scale input at full scale, whatever the curve and drive.
TEST (Saturator, FullScaleStaysAtFullScale)
{
    for (int curve = 0; curve < 4; ++curve)
        for (float maxDrive : { 1.0f, 4.0f, 12.0f })
            for (float driveDb : { 0.0f, -6.0f })
            {
                ndsp::Saturator saturator;
                saturator.setSampleRate (48000.0);
                saturator.setModel (curve);
                saturator.setDrive (1.0f, maxDrive);
                saturator.setDriveDb (driveDb);

                auto positive = constant (2, 1, 1.0f);
                saturator.process (positive);
                EXPECT_NEAR (positive.getSample (0, 0), 1.0f, 1.0e-6f) << curve << " " << maxDrive << " " << driveDb;

                if (curve == ndsp::Saturator::tubeCurve)
                    continue;   // asymmetric: only the positive side is normalised

                saturator.reset();
                auto negative = constant (2, 1, -1.0f);
                saturator.process (negative);
                EXPECT_NEAR (negative.getSample (1, 0), -1.0f, 1.0e-6f) << curve << " " << maxDrive << " " << driveDb;
            }
}

TEST (Saturator, SettersClampAndSetTheGain)
{
    ndsp::Saturator saturator;
    saturator.setModel (7);
    EXPECT_EQ (saturator.curve, 3);
    saturator.setModel (-2);
    EXPECT_EQ (saturator.curve, 0);

    saturator.setDrive (0.25f, 9.0f);
    EXPECT_FLOAT_EQ (saturator.mix, 0.25f);
    EXPECT_FLOAT_EQ (saturator.drive, 3.0f);

    struct Case { float dB; float preGain; };
    const Case cases[] = {
        { 0.0f, 1.0f }, { -6.0206f, 0.5f }, { 12.0412f, 4.0f },
        { -100.0f, 0.0f }, { -150.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        saturator.setDriveDb (c.dB);
        EXPECT_NEAR (saturator.preGain, c.preGain, 1.0e-5f) << c.dB;
    }

    // The normaliser follows the decibel setter: 1 / tanh(3 x 0.5).
    saturator.setDriveDb (-6.0206f);
    EXPECT_NEAR (saturator.normaliser, 1.0f / std::tanh (1.5f), 1.0e-5f);

    // No drive left at all: nothing to normalise.
    saturator.setDriveDb (-120.0f);
    EXPECT_EQ (saturator.normaliser, 1.0f);
}

TEST (Saturator, ZeroAmountLeavesAudioUnchangedAndClearsTheDcState)
{
    ndsp::Saturator saturator;
    saturator.setSampleRate (48000.0);
    saturator.setModel (ndsp::Saturator::tubeCurve);
    saturator.setDrive (1.0f, 4.0f);
    auto dc = constant (2, 256, 0.5f);
    saturator.process (dc);
    ASSERT_NE (saturator.dcOutput[0], 0.0f);

    saturator.setDrive (0.0f, 8.0f);
    EXPECT_EQ (saturator.mix, 0.0f);

    auto noise = measure::whiteNoise (2, 512, 0.9f, 5);
    auto untouched = noise;
    saturator.process (noise);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (noise.getSample (ch, i), untouched.getSample (ch, i));
        EXPECT_EQ (saturator.dcInput[ch], 0.0f);
        EXPECT_EQ (saturator.dcOutput[ch], 0.0f);
    }
}

TEST (Saturator, TapeClipsToExactlyTheNormaliser)
{
    ndsp::Saturator unity;
    unity.setModel (ndsp::Saturator::tapeCurve);
    unity.setDrive (1.0f, 1.0f);
    EXPECT_EQ (unity.normaliser, 1.0f);
    auto one = constant (1, 1, 1.0f);
    unity.process (one);
    EXPECT_EQ (one.getSample (0, 0), 1.0f);

    // Drive 2 with a quarter of pre-gain: k = 0.5, shape(1) = 0.6875, normaliser 1 / 0.6875.
    ndsp::Saturator saturator;
    saturator.setModel (ndsp::Saturator::tapeCurve);
    saturator.setDrive (1.0f, 2.0f);
    saturator.setDriveDb (-12.0412f);
    const float normaliser = saturator.normaliser;
    EXPECT_NEAR (normaliser, 1.0f / 0.6875f, 1.0e-4f);

    const float inputs[] = { 2.0f, 2.5f, 3.0f, 10.0f, -2.5f, -10.0f };
    auto block = measure::makeBuffer (1, 6, [&] (int, int i) { return inputs[i]; });
    saturator.process (block);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (block.getSample (0, i), std::copysign (normaliser, inputs[i]), 1.0e-6f) << inputs[i];
}

// The asymmetric curve adds DC; a 10 Hz high-pass on the added part lets a constant input return
// to its dry value.
TEST (Saturator, TubeDcDecaysWithA10HzTimeConstant)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        ndsp::Saturator saturator;
        saturator.setSampleRate (rate);
        saturator.setModel (ndsp::Saturator::tubeCurve);
        saturator.setDrive (1.0f, 3.0f);

        constexpr float input = 0.5f;
        auto block = constant (2, static_cast<int> (rate * 0.5), input);
        saturator.process (block);

        const float added = block.getSample (0, 0) - input;
        ASSERT_GT (std::abs (added), 0.05f);
        const int timeConstant = static_cast<int> (std::lround (rate / (2.0 * measure::pi * 10.0)));
        EXPECT_NEAR ((block.getSample (0, timeConstant) - input) / added, std::exp (-1.0f), 0.01f) << rate;
        EXPECT_NEAR (block.getSample (1, block.getNumSamples() - 1), input, 1.0e-4f * std::abs (added)) << rate;
    }
}

TEST (Saturator, ChannelsFromTheNinthOnSkipTheDcBlocker)
{
    ndsp::Saturator saturator;
    saturator.setSampleRate (48000.0);
    saturator.setModel (ndsp::Saturator::tubeCurve);
    saturator.setDrive (1.0f, 3.0f);

    auto block = constant (9, 24000, 0.5f);
    saturator.process (block);

    const float shaped = ndsp::Saturator::shape (0.5f, saturator.drive, 1) * saturator.normaliser;
    EXPECT_NEAR (block.getSample (7, 23999), 0.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (block.getSample (8, 0), shaped);
    EXPECT_FLOAT_EQ (block.getSample (8, 23999), shaped);
}

// The block path against the unit written out one sample at a time (finite dry sample, the
// curve through shape, the normalised difference, the DC blocker with its overflow guard, the
// guarded mix), bit for bit, for every curve on one, two and three channels across blocks of
// odd lengths; the input holds NaN, infinity and full-range swings whose DC step overflows.
TEST (Saturator, BlocksEqualTheSampleBySampleUnitToTheBit)
{
    for (int curve = 0; curve < 4; ++curve)
        for (const int channels : { 1, 2, 3 })
        {
            ndsp::Saturator saturator;
            saturator.setSampleRate (44100.0);
            saturator.setModel (curve);
            saturator.setDrive (0.7f, 8.0f);
            saturator.setDriveDb (3.0f);

            juce::Random random (curve * 10 + channels);
            auto block = measure::makeBuffer (channels, 3000, [&] (int, int) { return 1.5f * (2.0f * random.nextFloat() - 1.0f); });
            block.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
            block.setSample (channels - 1, 200, std::numeric_limits<float>::infinity());
            for (int i = 400; i < 410; ++i)
                block.setSample (channels - 1, i, i % 2 == 0 ? 3.4e38f : -3.4e38f);

            // The reference, on a copy, with the unit's settings.
            auto expected = block;
            const float k = saturator.preGain * saturator.drive;
            for (int ch = 0; ch < channels; ++ch)
            {
                float previousIn = 0.0f, previousOut = 0.0f;
                for (int i = 0; i < 3000; ++i)
                {
                    const float x = ndsp::finiteOrZero (expected.getSample (ch, i));
                    float added = ndsp::Saturator::shape (x, k, curve) * saturator.normaliser - x;
                    if (curve == ndsp::Saturator::tubeCurve)
                    {
                        const float y = added - previousIn + saturator.dcCoefficient * previousOut;
                        previousIn = added;
                        previousOut = ndsp::finiteOrZero (y);
                        added = previousOut;
                    }
                    expected.setSample (ch, i, ndsp::finiteOrZero (x + saturator.mix * added));
                }
            }

            for (int start = 0, b = 0; start < 3000; ++b)
            {
                const int n = std::min (1 + (b * 89) % 250, 3000 - start);
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, start, n);
                saturator.process (view);
                start += n;
            }

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i))
                        << "curve " << curve << ", " << channels << " channels, channel " << ch << " sample " << i;
        }
}
