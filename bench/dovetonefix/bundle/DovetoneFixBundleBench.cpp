#include "BundleBench.h"

namespace
{
// Factory start, stereo white noise at -6 dBFS, 48 kHz, 512-sample blocks.
const bool registered = qrlbench::registerBundleBenchmark (
    "BM_DovetoneFixBundle", qrlbench::HostedPlugin::vst3 (QRL_BUNDLE_MODULE, "DovetoneFix"),
    qrlbench::HostedPlugin::lv2 ("urn:zamaudio:ZamCompX2", "ZamCompX2"));
} // namespace
