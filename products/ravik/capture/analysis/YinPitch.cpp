#include "YinPitch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravik::capture
{

namespace
{
    constexpr int chunk = 64; // terms summed in float before they are added to the double sums

    /** The squared difference of the first b samples against the same run shifted by each lag
        a..b, stored from index 0. Sample outer and lag inner, so the inner loop runs over contiguous lags without a reduction and vectorises;
        each run of 64 terms is summed in float, the runs in double. */
    __attribute__ ((target_clones ("avx2", "default")))
    void differenceFunction (const float* x, int a, int b, double* d, float* partial)
    {
        const int lags = b - a + 1;
        std::fill (d, d + lags, 0.0);

        for (int j0 = 0; j0 < b; j0 += chunk)
        {
            std::fill (partial, partial + lags, 0.0f);
            const int j1 = std::min (j0 + chunk, b);

            for (int j = j0; j < j1; ++j)
            {
                const float xj = x[j];
                const float* y = x + j + a;
                for (int k = 0; k < lags; ++k)
                {
                    const float diff = xj - y[k];
                    partial[k] += diff * diff;
                }
            }

            for (int k = 0; k < lags; ++k)
                d[k] += (double) partial[k];
        }
    }
} // namespace

float yinPeriod (const float* x, int count, int minLag, int maxLag)
{
    const int a = minLag, b = maxLag;
    if (x == nullptr || a < 1 || b - a + 1 < 3 || count < 2 * b)
        return 0.0f;

    const int lags = b - a + 1;
    std::vector<double> diff ((size_t) lags);
    std::vector<float> partial ((size_t) lags);
    differenceFunction (x, a, b, diff.data(), partial.data());

    // Normalised difference over lags a..b, stored at index t - a.
    std::vector<double> norm ((size_t) lags);
    double running = 0.0;
    for (int k = 0; k < lags; ++k)
    {
        running += diff[(size_t) k];
        norm[(size_t) k] = running > 0.0 ? (double) (k + 1) * diff[(size_t) k] / running : 1.0;
    }

    int pick = -1;
    for (int k = 1; k <= lags - 2; ++k)
    {
        if (norm[(size_t) k] < 0.15 && norm[(size_t) k] <= norm[(size_t) k + 1])
        {
            pick = k;
            break;
        }
    }

    if (pick < 0)
    {
        pick = (int) (std::min_element (norm.begin(), norm.end()) - norm.begin());
        if (norm[(size_t) pick] > 0.5)
            return 0.0f;
    }

    if (pick > 0 && pick < lags - 1)
    {
        const double before = norm[(size_t) pick - 1], here = norm[(size_t) pick], after = norm[(size_t) pick + 1];
        const double q = before - 2.0 * here + after;
        if (std::abs (q) > 1e-9)
            return (float) ((double) (pick + a) + 0.5 * (before - after) / q);
    }
    return (float) (pick + a);
}

} // namespace ravik::capture
