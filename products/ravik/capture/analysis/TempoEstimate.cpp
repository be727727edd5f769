/*
 * Estimates a tempo by trying 221 candidates and scoring how well the gaps between sorted note
 * starts fit each one's sixteenth grid. The score is averaged over the usable pairs and then
 * weighted towards 120.
 */
#include "TempoEstimate.h"

#include <algorithm>
#include <cmath>

namespace ravik::capture
{

double estimateTempo (const std::vector<SongNote>& notes)
{
    const int n = (int) notes.size();

    if (n < 4)
        return 120.0;

    std::vector<double> starts;
    starts.reserve ((size_t) n);
    for (const auto& note : notes)
        starts.push_back (note.start);
    std::sort (starts.begin(), starts.end());

    double best = 70.0;
    double bestValue = -1.0;

    for (int k = 0; k <= 220; ++k)
    {
        const double bpm = 70.0 + 0.5 * k;
        const double sixteenth = 60.0 / bpm * 0.25;
        double score = 0.0;
        int pairs = 0;

        for (int i = 0; i < n; ++i)
        {
            // The sorted order makes every gap non-negative and the next nine entries the nearest
            // later starts.
            for (int j = i + 1; j < std::min (i + 10, n); ++j)
            {
                const double d = starts[(size_t) j] - starts[(size_t) i];

                if (d < 0.06 || d > 4.0)
                    continue;

                const double g = std::clamp (std::round (d / sixteenth), 1.0, 64.0);
                const auto steps = (int) g;
                const double weight = steps % 4 == 0 ? 1.0 : steps % 2 == 0 ? 0.82 : 0.62;
                // At 120 BPM a sixteenth is 0.125 s, so a gap of 0.5 s gives g = 4, weight 1 and v
                // = 0, adding 1 / sqrt (4) = 0.5.
                const double v = std::abs (d - g * sixteenth) / (0.018 + 0.002 * std::sqrt (g));
                score += std::exp (-v * v / 2.0) * weight / std::sqrt (g);
                ++pairs;
            }
        }

        const double value = (pairs > 0 ? score / pairs : 0.0) * std::exp (-0.00012 * (bpm - 120.0) * (bpm - 120.0));

        // The strict comparison keeps the slower tempo on a tie.
        if (value > bestValue)
        {
            bestValue = value;
            best = bpm;
        }
    }

    return best;
}

} // namespace ravik::capture
