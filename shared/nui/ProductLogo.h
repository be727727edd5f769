#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nui
{

/** The suite's emblem (1024 x 1024, with alpha), decoded once and then shared through the
    framework's image cache; editors draw it with drawLogoBadge. Message thread. */
juce::Image productLogo();

} // namespace nui
