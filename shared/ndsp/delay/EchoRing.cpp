/*
 * Sizes and clears the echo rings and runs the feedback loop, in groups of four where the delay
 * allows.
 */
#include "EchoRing.h"


namespace ndsp
{

void EchoRing::prepare (int maximumDelay)
{
    // A delay of N needs N + 1 slots: 1000 gives 1001, and setDelay then clamps at 1000.
    totalSize = std::max (4, maximumDelay + 1);
    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (totalSize), 0.0f);
    // Reapplies the delay because a smaller ring may no longer hold it.
    setDelay (delay);
    reset();
}

void EchoRing::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    readPositions.fill (0);
    writePositions.fill (0);
}

// The input must not overlap wet, which is written before the input is read.
void EchoRing::processFeedback (int channel, const float* input, float* wet, int n, float feedback) noexcept
{
    int j = 0;
    if (canRunFour())
    {
        // Four reads lie at least four samples back, so none of them is among the four writes.
        float feedbackIn[4];
        for (; j + 4 <= n; j += 4)
        {
            popFour (channel, wet + j);
            for (int k = 0; k < 4; ++k)
                feedbackIn[k] = input[j + k] + feedback * wet[j + k];
            pushFour (channel, feedbackIn);
        }
    }
    for (; j < n; ++j)
    {
        wet[j] = pop (channel);
        push (channel, input[j] + feedback * wet[j]);
    }
}

} // namespace ndsp
