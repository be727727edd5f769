#pragma once

#include "CaptureTypes.h"
#include "Song.h"

#include <vector>

namespace ravik::capture
{

/** A SAMPLE kit cut from a drum stem: for kick, snare and hat the loudest hit of the class
    becomes one zone on the class's note. */
CaptureResult buildDrumKit (const CaptureStem& stem, const std::vector<SongNote>& hits);

} // namespace ravik::capture
