#include "GrooveModulators.h"

#include "ndsp_Math.h"

#include <gtest/gtest.h>

#include <cmath>

// The pan's gains come from a polynomial, not the library's sine and cosine: on a full-scale
// input both channels stay within 1e-5 (-100 dB of full scale) of sqrt 2 x the double-precision
// cosine and sine of the pan angle, at the stage's depth and at full depth, over whole cycles.
TEST (AutoPan, GainsStayWithinMinus100DbOfTheExactConstantPowerLaw)
{
    for (const float depth : { 0.1f, 0.4f, 1.0f })
    {
        dabro::AutoPan pan;
        pan.prepare (48000.0);
        pan.depth = depth;
        pan.increment = 1.0 / 3001.0;

        juce::AudioBuffer<float> block (2, 6002);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, block.getNumSamples());
        pan.process (block);

        double phase = 0.0, worst = 0.0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float s = ndsp::fineSineOfCycle (static_cast<float> (phase));
            phase += pan.increment;
            if (phase >= 1.0 - 1.0e-9)
                phase = std::max (0.0, phase - 1.0);
            const double angle = (static_cast<double> (s) * depth + 1.0) * juce::MathConstants<double>::pi * 0.25;
            worst = std::max (worst, std::abs (block.getSample (0, i) - std::sqrt (2.0) * std::cos (angle)));
            worst = std::max (worst, std::abs (block.getSample (1, i) - std::sqrt (2.0) * std::sin (angle)));
        }
        EXPECT_LT (worst, 1.0e-5) << "depth " << depth;
    }
}
