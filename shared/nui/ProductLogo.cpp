/*
 * Looks the embedded PNG up in JUCE's ImageCache, decoding it on a miss.
 */
#include "ProductLogo.h"

#include "NuiAssets.h"

namespace nui
{

juce::Image productLogo()
{
    return juce::ImageCache::getFromMemory (nuiassets::logo_png, nuiassets::logo_pngSize);
}

} // namespace nui
