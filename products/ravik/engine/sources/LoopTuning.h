#pragma once

namespace ravik
{

/** Tuning of a string loop: an integer delay line, a first-order fractional-delay allpass, a
    one-pole loss low-pass y += c (x - y), an optional first-order dispersion allpass and a loop
    gain. The loop's resonance lies where the loop response at the pole itself is 1, which for a
    lossy loop is not quite where the phase on the unit circle comes round; solving at the pole
    keeps heavily damped strings in tune as well. */
struct LoopTuning
{
    int delay = 2;                // integer delay in samples
    double fraction = 0.0;        // the part of a period the allpass adds, in samples
    double allpassCoef = 1.0;     // fractional-delay allpass (a + z^-1) / (1 + a z^-1)

    /** The delay and allpass coefficient that put the loop's fundamental at angular frequency w
        (radians per sample). dispersionCoef is used only when hasDispersion. The delay is kept
        within minDelay..maxDelay. */
    static LoopTuning solve (double w, double loopGain, double lossCoef, bool hasDispersion, double dispersionCoef,
                             int minDelay, int maxDelay) noexcept;
};

} // namespace ravik
