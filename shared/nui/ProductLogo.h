#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nui
{

/** Resource name under which the logo sits in the image cache. */
constexpr const char* productLogoName = "logo.png";

/** The suite's logo (a square picture carried in the program), decoded once and then served from
    the framework's image cache. A null image only if the embedded bytes cannot be decoded. */
juce::Image productLogo();

/** The embedded bytes, as they are stored. */
juce::MemoryBlock productLogoBytes();

} // namespace nui
