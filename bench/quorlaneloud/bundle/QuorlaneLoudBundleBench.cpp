#include "BundleBench.h"

namespace
{
// Factory start, stereo white noise at -6 dBFS, 48 kHz, 512-sample blocks.
const bool registered = qrlbench::registerBundleBenchmark (
    "BM_QuorlaneLoudBundle", qrlbench::HostedPlugin::vst3 (QRL_BUNDLE_MODULE, "QuorlaneLoud"),
    qrlbench::HostedPlugin::lv2 ("http://gareus.org/oss/lv2/dpl#stereo", "x42 dpl"));
} // namespace
