#pragma once

namespace nui
{

/** Peak ballistics of the level meter, one step per poll: instant rise, a quarter of the way down
    per step, a peak marker that holds for 29 steps and then falls, and a clip lamp that stays lit
    for 45 steps after a level of -0.1 dBFS or more. Kept apart from the component so the timing
    can be checked without painting. */
struct LevelBallistics
{
    static constexpr float floorDb = -60.0f;
    static constexpr float clipThresholdDb = -0.1f;
    static constexpr int holdSteps = 30;
    static constexpr int clipSteps = 45;
    static constexpr float peakFallPerStep = 0.012f;

    float barLevel = 0.0f;      // bar height, 0..1 over -60..0 dBFS
    float peakLevel = 0.0f;     // peak-hold marker, 0..1
    int holdTicks = 0;          // steps left before the marker falls (may go negative)
    int clipTicks = 0;          // steps left for the clip lamp
    float shownValue = -100.0f; // the level printed in the readout, dBFS

    /** One poll with the linear amplitude v (1 = 0 dBFS). */
    void step (float v) noexcept;

    bool clipLit() const noexcept { return clipTicks > 0; }
};

} // namespace nui
