#pragma once

#include "Preset.h"

#include <vector>

namespace htune
{

/** The 28 built-in presets, a new list on each call, in browser order. */
std::vector<Preset> makeFactoryPresets();

/** The name of the preset a new processor starts with. */
extern const char* const defaultPresetName;

} // namespace htune
