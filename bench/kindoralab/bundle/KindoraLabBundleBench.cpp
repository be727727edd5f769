#include "BundleBench.h"

namespace
{
// Factory start, stereo white noise at -6 dBFS, 48 kHz, 512-sample blocks.
const bool registered = qrlbench::registerBundleBenchmark (
    "BM_KindoraLabBundle", qrlbench::HostedPlugin::vst3 (QRL_BUNDLE_MODULE, "KindoraLab"),
    qrlbench::HostedPlugin::lv2 ("https://github.com/michaelwillis/dragonfly-reverb", "Dragonfly Hall"));
} // namespace
