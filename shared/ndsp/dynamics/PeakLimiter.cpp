#include "PeakLimiter.h"

#include "EnvelopeFollower.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void PeakLimiter::prepare (double newSampleRate, float newCeiling, float newReleaseMs) noexcept
{
    sampleRate = newSampleRate;
    ceiling = newCeiling;
    setRelease (newReleaseMs);
    reset();
}

void PeakLimiter::setRelease (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    releaseCoefficient = EnvelopeFollower::coefficientFor (releaseMs, 1.0f, sampleRate);
}

void PeakLimiter::reset() noexcept
{
    gain = 1.0f;
    minGain.store (1.0f);
}

void PeakLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels < 1)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = channels == 2 ? buffer.getWritePointer (1) : nullptr;
    const float limit = std::abs (finiteOrZero (ceiling));
    float smallestGain = 1.0f;

    // The gain is a local copy over the block: as a member it would be stored and loaded again
    // around every write to the audio.
    float g = gain;
    const float release = releaseCoefficient;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
        const float peak = std::max (std::abs (xL), std::abs (xR));

        const float target = peak > limit ? limit / peak : 1.0f;
        if (target < g)
            g = target;
        else
        {
            const float released = (g - target) * release + target;
            // Near the target the float step rounds back onto itself (about 1e-4 under unity
            // after any limiting) and would stall there for good; the target is taken then.
            g = released == g ? target : released;
        }

        // The clamp only absorbs the last bit of rounding in (ceiling / peak) x peak.
        left[i] = std::clamp (xL * g, -limit, limit);
        if (right != nullptr)
            right[i] = std::clamp (xR * g, -limit, limit);

        smallestGain = std::min (smallestGain, g);
    }
    gain = g;

    minGain.store (smallestGain);
}

} // namespace ndsp
