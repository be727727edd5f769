/*
 * Each channel keeps its own ring and write position, so process is called per channel and a
 * position carries over from block to block. Prepare must size the rings first.
 */
#include "FeedbackEcho.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

void FeedbackEcho::prepare (int channels, int maximumDelay)
{
    size = std::max (4, maximumDelay + 1);
    rings.setSize (std::clamp (channels, 1, 2), size, false, false, true);
    reset();
}

void FeedbackEcho::reset() noexcept
{
    rings.clear();
    positions.fill (0);
}

void FeedbackEcho::process (int channel, const float* input, float* wet, int n, float delay, float feedback) noexcept
{
    if (channel < 0 || channel >= rings.getNumChannels())
        return;

    // The clamp keeps whole below size, which the single wrap below relies on. A delay of 2.25
    // gives 0.75 of the sample two back plus 0.25 of the one three back.
    const float held = std::clamp (delay, 0.0f, static_cast<float> (size - 1));
    const int whole = static_cast<int> (std::floor (held));
    const float fraction = held - static_cast<float> (whole);
    float* ring = rings.getWritePointer (channel);
    int position = positions[static_cast<size_t> (channel)];

    for (int j = 0; j < n; ++j)
    {
        // position < size and whole < size, so one subtraction does what a modulo would.
        int first = position + whole;
        int second = first + 1;
        // Since second is first + 1, this one test covers both. With size 5, position 3 and whole
        // 4, slots 7 and 8 wrap to 2 and 3.
        if (second >= size)
        {
            if (first >= size)
                first -= size;
            if (second >= size)
                second -= size;
        }
        const float value1 = ring[first];
        const float value2 = ring[second];
        const float y = value1 + fraction * (value2 - value1);

        // The ring takes input[j] before wet[j] is written, so both pointers may name the same
        // buffer.
        ring[position] = input[j] + feedback * y;
        wet[j] = y;
        position = position == 0 ? size - 1 : position - 1;
    }
    positions[static_cast<size_t> (channel)] = position;
}

} // namespace dabro
