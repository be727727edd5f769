#include "EchoRing.h"


namespace ndsp
{

void EchoRing::prepare (int maximumDelay)
{
    totalSize = std::max (4, maximumDelay + 1);
    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (totalSize), 0.0f);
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

} // namespace ndsp
