#include "CaptureEngine.h"

namespace ravik::capture
{

namespace
{
    constexpr int jobStopTimeoutMs = 15000;
}

CaptureEngine::CaptureEngine (ModelManager& modelManager) : models (modelManager)
{
}

CaptureEngine::~CaptureEngine()
{
    // Jobs work on the members below; they must be gone before any of those is destroyed.
    pool.removeAllJobs (true, jobStopTimeoutMs);
}

} // namespace ravik::capture
