#pragma once

namespace ravik::capture
{

/** Pitch period of the signal at x, in samples with a fractional part, or 0 when it has no clear
    pitch. Reads x[0 .. 2 maxLag - 1] and needs count >= 2 maxLag and at least three lags.

    A YIN estimator whose cumulative normalisation starts at minLag rather than at lag 1, so the
    lags below the search range do not weigh on the normalised difference. */
float yinPeriod (const float* x, int count, int minLag, int maxLag);

} // namespace ravik::capture
