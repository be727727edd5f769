/*
 * Moves a meter needle like a damped spring: each step converts a linear sample level to a target
 * position, accelerates the needle toward it and confines it between two stops.
 */
#include "VuBallistics.h"

#include <algorithm>
#include <cmath>

namespace nui
{

float VuBallistics::positionForVu (float vu) noexcept
{
    // +3 VU is full scale.
    return std::clamp (std::pow (10.0f, vu / 20.0f) / std::pow (10.0f, 0.15f), 0.0f, 1.0f);
}

void VuBallistics::step (float x) noexcept
{
    // Zero, negative and non-finite input takes the floor, which keeps log10 defined.
    const float dBFS = (std::isfinite (x) && x > 0.0f) ? std::max (20.0f * std::log10 (x), floorDb)
                                                       : floorDb;
    const float vu = dBFS - referenceDb;
    const float target = positionForVu (vu);

    // Fixed step: the needle moves the same whatever the timer's real period.
    needleVelocity += ((target - needle) * stiffness - needleVelocity * damping) / stepRate;
    needle += needleVelocity / stepRate;

    if (needle < lowStop)
    {
        needle = lowStop;
        needleVelocity *= stopRebound;
    }
    if (needle > highStop)
    {
        needle = highStop;
        needleVelocity *= stopRebound;
    }

    // Reloaded on every step at or above 0 VU, so the countdown starts only after the level drops.
    if (vu >= 0.0f)
        peakTicks = peakSteps;
    else if (peakTicks > 0)
        --peakTicks;
}

} // namespace nui
