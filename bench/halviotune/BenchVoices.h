#pragma once

#include <cmath>
#include <vector>

// The test voice of the HalvioTune benchmarks, shared with the peer comparison.
namespace bench_voices
{

constexpr int loopSeconds = 4;

/** A sung-like voice: ten partials with a 5.5 Hz vibrato of +-15 cents, slightly sharp. */
inline std::vector<float> sungVoice (double hz, double rate = 48000.0)
{
    const int n = (int) (loopSeconds * rate);
    std::vector<float> out ((size_t) n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double f = hz * std::pow (2.0, (30.0 + 15.0 * std::sin (6.283185307 * 5.5 * t)) / 1200.0);
        double s = 0.0;
        for (int k = 1; k <= 10; ++k)
            s += std::sin (6.283185307 * phase * k) / k;
        out[(size_t) i] = (float) (0.2 * s);
        phase += f / rate;
        phase -= std::floor (phase);
    }
    return out;
}

} // namespace bench_voices
