/*
 * Turns a transition width and a stopband level into allpass coefficients and runs them as a 2x
 * interpolator and a 2x decimator. The designs pass through prepare, which packs them into SSE
 * lanes and records their delays; up and down then pick, by section count, a kernel compiled for
 * that length. Filter states and the last decimation step persist between calls, so a signal may
 * be cut into blocks anywhere without changing the result. Until a non-empty design has been
 * loaded, up and down return without writing their output.
 */
#include "HalfBandStage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ndsp
{

namespace
{

constexpr double pi = 3.14159265358979323846;

/** One chain of allpass sections, y = a x + s, s' = x - a y, kept in registers across the block
    because the section count is a template argument. Lanes run independent chains. */
template <int Sections>
struct ChainKernel
{
    __m128 c[Sections];
    __m128 s[Sections];

    ChainKernel (const __m128* coefficients, const __m128* states) noexcept
    {
        for (int k = 0; k < Sections; ++k)
        {
            c[k] = coefficients[k];
            s[k] = states[k];
        }
    }

    void save (__m128* states) const noexcept
    {
        for (int k = 0; k < Sections; ++k)
            states[k] = s[k];
    }

    // Each section's output feeds the next, with one state per section. For c = 0.5 and a cleared
    // state, the input 1, 0 gives y = 0.5 and leaves s = 0.75, then gives y = 0.75 and leaves s =
    // -0.375. One step spans two samples of the higher rate, which is why a single state realises
    // z^-2.
    __m128 step (__m128 x) noexcept
    {
        for (int k = 0; k < Sections; ++k)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (c[k], x), s[k]);
            s[k] = _mm_sub_ps (x, _mm_mul_ps (c[k], y));
            x = y;
        }
        return x;
    }
};

template <int Sections>
void upKernel (__m128* coefficients, __m128* states, const float* inL, const float* inR,
               float* outL, float* outR, int n) noexcept
{
    ChainKernel<Sections> chains (coefficients, states);
    for (int i = 0; i < n; ++i)
    {
        const float l = inL[i];
        const float r = inR != nullptr ? inR[i] : 0.0f;
        // Both chains of a channel take the same input sample. Each output sample comes from one
        // unity-gain chain, so no scaling is needed here, unlike the halved sum in downKernel.
        const __m128 y = chains.step (_mm_setr_ps (l, l, r, r));
        // chain 0 gives the even output sample, chain 1 the odd one
        _mm_storel_pi (reinterpret_cast<__m64*> (outL + 2 * i), y);
        if (outR != nullptr)
            _mm_storeh_pi (reinterpret_cast<__m64*> (outR + 2 * i), y);
    }
    chains.save (states);
}

template <int Sections>
void downKernel (__m128* coefficients, __m128* states, __m128& previous, const float* inL, const float* inR,
                 float* outL, float* outR, int n) noexcept
{
    ChainKernel<Sections> chains (coefficients, states);
    const __m128 half = _mm_set1_ps (0.5f);
    __m128 prev = previous;
    for (int i = 0; i < n; ++i)
    {
        // Both samples of the pair are loaded before anything is stored, and output i never passes
        // input 2i, so decimating in place works: step 3 reads 6 and 7, then writes 3.
        __m128 x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (inL + 2 * i));
        if (inR != nullptr)
            x = _mm_loadh_pi (x, reinterpret_cast<const __m64*> (inR + 2 * i));
        const __m128 y = chains.step (x);
        // the even input through chain 0 plus the odd input of the step before through chain 1
        const __m128 sum = _mm_mul_ps (half, _mm_add_ps (y, _mm_shuffle_ps (prev, prev, _MM_SHUFFLE (3, 3, 1, 1))));
        // The odd sample has to arrive one higher-rate sample late, so its chain output waits here
        // for one step. The shuffle above moves lanes 1 and 3 onto lanes 0 and 2, where the chain
        // 0 results sit.
        prev = y;
        outL[i] = _mm_cvtss_f32 (sum);
        if (outR != nullptr)
            outR[i] = _mm_cvtss_f32 (_mm_movehl_ps (sum, sum));
    }
    // The first output of the next block needs the last odd sample of this one.
    previous = prev;
    chains.save (states);
}

using UpKernel = void (*) (__m128*, __m128*, const float*, const float*, float*, float*, int) noexcept;
using DownKernel = void (*) (__m128*, __m128*, __m128&, const float*, const float*, float*, float*, int) noexcept;

// Indexed by sections per chain. Entry 0 is never called because up and down return first, and
// load caps the count at maxSectionsPerChain, so raising that limit means extending both tables.
constexpr UpKernel upKernels[] = { nullptr, upKernel<1>, upKernel<2>, upKernel<3>, upKernel<4>,
                                   upKernel<5>, upKernel<6>, upKernel<7>, upKernel<8> };
constexpr DownKernel downKernels[] = { nullptr, downKernel<1>, downKernel<2>, downKernel<3>, downKernel<4>,
                                       downKernel<5>, downKernel<6>, downKernel<7>, downKernel<8> };
static_assert (std::size (upKernels) == HalfBandStage::maxSectionsPerChain + 1);

} // namespace

std::vector<double> HalfBandStage::design (double transitionWidth, double stopbandDb)
{
    // Elliptic half-band by the allpass method: the selectivity k follows from the transition
    // band, the nome q from k, and the order from q and the stopband ripple.
    const double wt = 2.0 * pi * std::clamp (transitionWidth, 1.0e-4, 0.5);
    // The cap at -10 dB keeps ds at about 0.316 or below, so the division for k1 stays well away
    // from zero.
    const double ds = std::pow (10.0, std::min (stopbandDb, -10.0) / 20.0);

    const double k = std::pow (std::tan ((pi - wt) / 4.0), 2.0);
    const double kRoot = std::sqrt (std::sqrt (1.0 - k * k));
    const double e = 0.5 * (1.0 - kRoot) / (1.0 + kRoot);
    const double q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);

    const double k1 = ds * ds / (1.0 - ds * ds);
    // Width 0.05 at -90 dB gives q of about 0.0473 and a quotient of about 14.5, so the order
    // starts at 15. That would mean seven coefficients, an odd count, so it becomes 17: eight
    // coefficients, four sections per chain.
    int order = static_cast<int> (std::ceil (std::log (k1 * k1 / 16.0) / std::log (q)));
    order = std::max (order, 3);
    if (order % 2 == 0)
        ++order;
    if (((order - 1) / 2) % 2 != 0)
        order += 2;   // an even coefficient count: both chains equally long

    const int count = (order - 1) / 2;
    // An empty design makes load set zero sections, which turns up and down into no-ops.
    if (count / 2 > maxSectionsPerChain)
        return {};

    std::vector<double> coefficients;
    coefficients.reserve (static_cast<size_t> (count));
    for (int i = 1; i <= count; ++i)
    {
        double numerator = 0.0;
        // A theta-function series in the nome; the powers of q shrink so fast that for q near 0.05
        // it ends within about ten terms.
        for (int m = 0; m < 64; ++m)
        {
            const double term = ((m % 2 == 0) ? 1.0 : -1.0) * std::pow (q, m * (m + 1))
                                * std::sin ((2 * m + 1) * pi * i / order);
            numerator += term;
            if (std::abs (term) < 1.0e-100)
                break;
        }
        numerator *= 2.0 * std::pow (q, 0.25);

        double denominator = 0.0;
        for (int m = 1; m < 64; ++m)
        {
            const double term = ((m % 2 == 0) ? 1.0 : -1.0) * std::pow (q, m * m) * std::cos (2.0 * pi * m * i / order);
            denominator += term;
            if (std::abs (term) < 1.0e-100)
                break;
        }
        denominator = 1.0 + 2.0 * denominator;

        const double w = numerator / denominator;
        const double ap = std::sqrt ((1.0 - w * w * k) * (1.0 - w * w / k)) / (1.0 + w * w);
        // Since ap lies between 0 and 1, so does the coefficient, and the section is stable; ap =
        // 1/3 gives 0.5. Coefficients rise with i, and their order matters because load deals them
        // alternately to the two chains.
        coefficients.push_back ((1.0 - ap) / (1.0 + ap));
    }
    return coefficients;
}

double HalfBandStage::lowFrequencyDelay (const std::vector<double>& coefficients)
{
    // A section (a + z^-2) / (1 + a z^-2) delays low frequencies by 2 (1 - a) / (1 + a) samples;
    // chain 1 adds one sample; the half-band sum of the two chains delays by their mean.
    double chainDelay[2] { 0.0, 1.0 };
    // For coefficients 0.2 and 0.6, chain 0 delays by 1.333 and chain 1 by 1 + 0.5, so the result
    // is about 1.417 samples.
    for (size_t i = 0; i < coefficients.size(); ++i)
        chainDelay[i % 2] += 2.0 * (1.0 - coefficients[i]) / (1.0 + coefficients[i]);
    return 0.5 * (chainDelay[0] + chainDelay[1]);
}

void HalfBandStage::load (Chains& chains, const std::vector<double>& coefficients)
{
    chains.sections = std::min (static_cast<int> (coefficients.size() / 2), maxSectionsPerChain);
    for (int k = 0; k < chains.sections; ++k)
    {
        const auto a0 = static_cast<float> (coefficients[static_cast<size_t> (2 * k)]);
        const auto a1 = static_cast<float> (coefficients[static_cast<size_t> (2 * k + 1)]);
        // Left and right share coefficients: even entries go to chain 0 in lanes 0 and 2, odd
        // entries to chain 1 in lanes 1 and 3.
        chains.coefficients[k] = _mm_setr_ps (a0, a1, a0, a1);
    }
}

void HalfBandStage::prepare (const std::vector<double>& upCoefficients, const std::vector<double>& downCoefficients)
{
    load (upChains, upCoefficients);
    load (downChains, downCoefficients);
    upDelay = lowFrequencyDelay (upCoefficients);
    downDelay = lowFrequencyDelay (downCoefficients);
    // States left from earlier coefficients would otherwise ring through the new filters.
    reset();
}

void HalfBandStage::reset() noexcept
{
    std::fill (std::begin (upChains.states), std::end (upChains.states), _mm_setzero_ps());
    std::fill (std::begin (downChains.states), std::end (downChains.states), _mm_setzero_ps());
    previousDown = _mm_setzero_ps();
}

void HalfBandStage::up (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    if (upChains.sections <= 0)
        return;
    upKernels[upChains.sections] (upChains.coefficients, upChains.states, inLeft, inRight, outLeft, outRight, n);
}

void HalfBandStage::down (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    if (downChains.sections <= 0)
        return;
    downKernels[downChains.sections] (downChains.coefficients, downChains.states, previousDown,
                                      inLeft, inRight, outLeft, outRight, n);
}

} // namespace ndsp
