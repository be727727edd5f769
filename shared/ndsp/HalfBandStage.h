#pragma once

#include <array>
#include <vector>

#include <xmmintrin.h>

namespace ndsp
{

/** One 2x step of an oversampler: an IIR half-band low-pass built from two parallel chains of
    first-order allpass sections (in z^-2), run in polyphase form, so each chain works at the lower
    rate and every multiply does useful work. Both channels and both chains run together in the
    four lanes of one SSE register (left chain 0, left chain 1, right chain 0, right chain 1).

    The half-band pair is power-complementary: its passband deviates from unity by about the square
    of the stopband amplitude, far below float resolution at the attenuations used here.

    Threads: prepare allocates nothing but is meant for the message thread, audio stopped; reset, up
    and down are real-time safe. */
class HalfBandStage
{
public:
    static constexpr int maxSectionsPerChain = 8;

    /** The allpass coefficients (in the order the chains alternate: chain 0, chain 1, chain 0, ...)
        of the elliptic half-band meeting the transition width (normalised to the higher rate) and the
        stopband attenuation (negative dB). The order is raised where needed so that both chains have
        the same number of sections, which only adds attenuation. Empty when the asked-for width and
        attenuation need more than maxSectionsPerChain sections per chain. */
    static std::vector<double> design (double transitionWidth, double stopbandDb);

    /** The delay of a design at low frequencies, in samples of the higher rate. */
    static double lowFrequencyDelay (const std::vector<double>& coefficients);

    /** Takes designs for the interpolating (up) and decimating (down) filters. */
    void prepare (const std::vector<double>& upCoefficients, const std::vector<double>& downCoefficients);

    void reset() noexcept;

    /** n samples per channel in, 2n out. inRight and outRight may be null (mono). */
    void up (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    /** 2n samples per channel in, n out; the output may alias the input. */
    void down (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    /** Delays at low frequencies of the up and down filters, in samples of the higher rate. */
    double getUpDelay() const noexcept { return upDelay; }
    double getDownDelay() const noexcept { return downDelay; }

private:
    struct Chains
    {
        __m128 coefficients[maxSectionsPerChain] {};
        __m128 states[maxSectionsPerChain] {};
        int sections = 0;
    };

    static void load (Chains& chains, const std::vector<double>& coefficients);

    Chains upChains, downChains;
    __m128 previousDown {};   // the last decimation step's chain outputs; lanes 1 and 3 are used
    double upDelay = 0.0, downDelay = 0.0;
};

} // namespace ndsp
