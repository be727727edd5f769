/*
 * Converts each polled amplitude to dB, moves the bar, then sets the peak marker against the new
 * bar, which keeps the marker from ever sitting below it.
 */
#include "LevelBallistics.h"

#include <algorithm>
#include <cmath>

namespace nui
{

void LevelBallistics::step (float v) noexcept
{
    // A broken source (NaN, infinity) reads as silence rather than poisoning the bar for good.
    const float dB = (std::isfinite (v) && v > 0.0f) ? std::max (20.0f * std::log10 (v), floorDb)
                                                      : floorDb;
    shownValue = dB;
    // Half scale is -30 dB: (-30 + 60) / 60 = 0.5; levels above 0 dBFS stop at 1.
    const float target = std::clamp ((dB - floorDb) / -floorDb, 0.0f, 1.0f);

    if (target > barLevel)
        barLevel = target;
    else
        barLevel += (target - barLevel) * 0.25f;

    if (barLevel >= peakLevel)
    {
        peakLevel = barLevel;
        holdTicks = holdSteps;
    }
    else
    {
        --holdTicks;
        if (holdTicks <= 0)
            peakLevel = std::max (peakLevel - peakFallPerStep, barLevel);
    }

    if (shownValue >= clipThresholdDb)
        clipTicks = clipSteps;
    else if (clipTicks > 0)
        --clipTicks;
}

} // namespace nui
