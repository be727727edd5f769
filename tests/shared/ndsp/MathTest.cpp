#include <gtest/gtest.h>
#include "ndsp_Math.h"

#include <cmath>
#include <limits>

TEST (ApproximatelyEqual, MagnitudeRule)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float eps = std::numeric_limits<float>::epsilon();
    constexpr float tiny = std::numeric_limits<float>::min();

    struct Case { float a, b; bool equal; };
    const Case cases[] = {
        { 0.0f, 0.0f, true },
        { 0.0f, tiny, true },                 // absolute tolerance at zero
        { 0.0f, 3.0f * tiny, false },
        { 1000.0f, std::nextafter (1000.0f, inf), true },   // one step at the larger magnitude
        { 1000.0f, 1000.0f + 1000.0f * 2.0f * eps, false },
        { 0.5f, std::nextafter (0.5f, inf), true },
        { 0.5f, 0.5001f, false },
        { inf, inf, true },
        { inf, 3.4e38f, false },              // non-finite values compare exactly
        { std::nanf (""), std::nanf (""), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ndsp::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST (NdspMath, SineOfCycleFollowsTheSine)
{
    float worst = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float phase = static_cast<float> (i) / 100000.0f;
        worst = std::max (worst, std::abs (ndsp::sineOfCycle (phase) - static_cast<float> (std::sin (2.0 * 3.14159265358979 * phase))));
    }
    EXPECT_LT (worst, 1.0e-5f);
}

// As exact as the library's sine of the float angle: a delay time set from it moves by under a
// millionth of its modulation depth, so the audio it reads differs far below -100 dB.
TEST (NdspMath, FineSineOfCycleIsAsCloseAsTheLibrarySine)
{
    float worst = 0.0f, libraryWorst = 0.0f;
    for (int i = 0; i < 1000000; ++i)
    {
        const float phase = static_cast<float> (i) / 1000000.0f;
        const double exact = std::sin (2.0 * 3.14159265358979323846 * static_cast<double> (phase));
        worst = std::max (worst, static_cast<float> (std::abs (ndsp::fineSineOfCycle (phase) - exact)));
        libraryWorst = std::max (libraryWorst, static_cast<float> (std::abs (std::sin (6.28318531f * phase) - exact)));
    }
    EXPECT_LT (worst, 3.0e-7f);
    EXPECT_LT (worst, 1.5f * libraryWorst);
}

// The four-lane forms (the reverb tank's, the modulators') give the scalar forms' float for every
// phase.
TEST (NdspMath, SineOfCycleOnFourLanesEqualsTheScalarForm)
{
    struct Form { const char* name; __m128 (*lanes) (__m128); float (*scalar) (float); };
    const Form forms[] { { "sineOfCycle", ndsp::sineOfCycle4, ndsp::sineOfCycle },
                         { "fineSineOfCycle", ndsp::fineSineOfCycle4, ndsp::fineSineOfCycle } };
    constexpr int steps = 1 << 20;
    for (const auto& form : forms)
        for (int i = 0; i < steps; i += 4)
        {
            float phases[4], lanes[4];
            for (int k = 0; k < 4; ++k)
                phases[k] = static_cast<float> (i + k) / static_cast<float> (steps);
            _mm_storeu_ps (lanes, form.lanes (_mm_loadu_ps (phases)));
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (lanes[k], form.scalar (phases[k])) << form.name << " " << phases[k];
        }
}
