#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct SwitchOptions
{
    RunSetup setup;          // the settings before the switch are the setup's
    Settings switched;       // what the switch sets, at a block boundary
    Settings switchedBack;   // what it sets a while later (empty: no way back)
    double toneHz = 440.0;
    float toneLevel = 0.4f;
    double settleSeconds = 0.4;    // before the switch: latency, tails and glides settle
    double heldSeconds = 0.25;     // between the switch and the way back, and after it
};

struct SwitchResult : HarnessResult
{
    float steadyRoughness = 0.0f;  // the largest second difference while nothing moves
    float switchRoughness = 0.0f;  // the largest from the switch on
};

/** Plays a steady tone, makes the switch (and later the switch back) between two blocks, and
    measures the output's largest second difference: a tone's is small, a step's is its size. It
    must stay within 3 times what the steady output shows, plus `allowance`, so neither edge of
    the switch clicks. */
SwitchResult checkSwitchIsSmooth (const ProcessorFactory& factory, const SwitchOptions& options, float allowance = 0.004f);

/** The host's bypass switched on and off again with checkSwitchIsSmooth, from `settings` (which
    should make the processed signal differ from the dry one), at 44.1 and 96 kHz in 333-sample
    blocks; the message names the rate that clicked. */
HarnessResult checkBypassIsSmooth (const ProcessorFactory& factory, const Settings& settings);

} // namespace qrltest
