/*
 * Converts the ramp time into a per-sample step and unsettles the switch.
 */
#include "EffectSwitch.h"

namespace ravik
{

void EffectSwitch::prepare (double sampleRate) noexcept
{
    step = static_cast<float> (1.0 / std::max (1.0, rampSeconds * sampleRate));
    level = 0.0f;
    settled = false;
}

} // namespace ravik
