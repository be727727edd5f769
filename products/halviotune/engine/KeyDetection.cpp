/*
 * Guesses a musical key by sliding the major and minor profiles over a pitch-class histogram and
 * keeping the best correlation. guessKey first requires enough total weight, then scores both
 * profiles at every root through correlateKeyProfile.
 */
#include "KeyDetection.h"

#include <cmath>

namespace htune
{

const float majorKeyProfile[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
const float minorKeyProfile[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

float correlateKeyProfile (const float histogram[12], const float profile[12], int root) noexcept
{
    double meanProfile = 0.0, meanHistogram = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        meanProfile += profile[k];
        meanHistogram += histogram[k];
    }
    meanProfile /= 12.0;
    meanHistogram /= 12.0;

    // The double modulo brings negative roots into range too: -1 becomes 11.
    const int start = ((root % 12) + 12) % 12;
    double cross = 0.0, profilePower = 0.0, histogramPower = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const double a = profile[k] - meanProfile;
        const double b = histogram[(start + k) % 12] - meanHistogram;
        cross += a * b;
        profilePower += a * a;
        histogramPower += b * b;
    }

    const double den = std::sqrt (profilePower * histogramPower);
    // A flat histogram has no power, so this returns -1 instead of dividing by zero.
    return den > 1.0e-9 ? (float) (cross / den) : -1.0f;
}

KeyGuess guessKey (const float histogram[12]) noexcept
{
    KeyGuess guess;
    float total = 0.0f;
    for (int k = 0; k < 12; ++k)
        total += histogram[k];

    // Written as a negation so that a NaN total is turned down as well.
    if (! (total >= 8.0f))
        return guess;

    // Starts below the -1 fallback, so root 0 major is taken first and later candidates must beat
    // it strictly.
    float best = -2.0f;
    for (int root = 0; root < 12; ++root)
    {
        const float major = correlateKeyProfile (histogram, majorKeyProfile, root);
        if (major > best)
        {
            best = major;
            guess.root = root;
            guess.scale = 1;
        }

        const float minor = correlateKeyProfile (histogram, minorKeyProfile, root);
        if (minor > best)
        {
            best = minor;
            guess.root = root;
            guess.scale = 2;
        }
    }

    guess.found = true;
    return guess;
}

} // namespace htune
