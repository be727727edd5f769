#pragma once

#include "CaptureTypes.h"
#include "LaneInstrument.h"

#include <memory>

namespace ravik::capture
{

/** The sound a song lane plays for a fit result, or null when the result is not ok or leaves
    nothing to play (neither a table, nor a sample set, nor a PLUCK or HAMMER model). Parameter
    values are taken from the result's params by exact id; a result with sample zones always
    plays them, with a short gate-like amplitude envelope. */
std::shared_ptr<LaneInstrument> makeLaneInstrument (const CaptureResult& result);

} // namespace ravik::capture
