#pragma once

namespace nui
{

/** Needle physics of the VU meter: a damped spring (natural frequency 13 rad/s, about 0.62 of
    critical damping) stepped at a fixed 1/60 s, soft stops that bounce the needle back at 30 % of
    its speed, a PEAK lamp held for 40 steps at or above 0 VU, and the 0 VU reference (-18 or
    -14 dBFS). Kept apart from the component so settling can be checked without painting. */
struct VuBallistics
{
    static constexpr float floorDb = -60.0f;
    static constexpr float stiffness = 169.0f;
    static constexpr float damping = 16.12f;
    static constexpr float stepRate = 60.0f;
    static constexpr float lowStop = -0.015f;
    static constexpr float highStop = 1.03f;
    static constexpr float stopRebound = -0.3f;
    static constexpr int peakSteps = 40;

    float needle = 0.0f;          // position on the 0..1 scale
    float needleVelocity = 0.0f;  // scale units per second
    int peakTicks = 0;            // steps the PEAK lamp stays lit
    float referenceDb = -18.0f;   // the dBFS level that reads 0 VU

    /** Scale position of a level in VU: the amplitude relative to +3 VU, clamped to 0..1. */
    static float positionForVu (float vu) noexcept;

    /** Needle angle in radians (0 = straight up, clockwise positive) for a scale position. */
    static float angleForPosition (float position) noexcept { return position * 1.44f - 0.72f; }

    /** One step with the linear level x (1 = 0 dBFS). */
    void step (float x) noexcept;

    /** Flips the reference between -18 and -14 dBFS. */
    void flipReference() noexcept { referenceDb = referenceDb < -16.0f ? -14.0f : -18.0f; }

    void clearPeak() noexcept { peakTicks = 0; }
    bool peakLit() const noexcept { return peakTicks > 0; }
};

} // namespace nui
