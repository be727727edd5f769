#pragma once

namespace htune
{

/** The key guessed from a pitch-class histogram. scale uses the numbering of the scale
    parameter: 1 major, 2 minor, 0 when nothing was found. */
struct KeyGuess
{
    bool found = false;
    int root = 0;
    int scale = 0;
};

/** Pearson correlation between a 12-weight key profile and the histogram rotated so that bin
    `root` comes first; -1 when either has no variance. */
float correlateKeyProfile (const float histogram[12], const float profile[12], int root) noexcept;

/** The best of the 24 major and minor keys for the histogram (ties keep the lower root, and major
    before minor); not found when the bins sum to less than 8. */
KeyGuess guessKey (const float histogram[12]) noexcept;

/** The major and minor tonal-hierarchy weights, tonic first. */
extern const float majorKeyProfile[12];
extern const float minorKeyProfile[12];

} // namespace htune
