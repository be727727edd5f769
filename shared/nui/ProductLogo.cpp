#include "ProductLogo.h"

namespace nui
{
namespace logodata
{
extern const unsigned char bytes[];
extern const int size;
} // namespace logodata

juce::Image productLogo()
{
    // The cache keys memory images by their address, so every caller shares one decoded copy.
    return juce::ImageCache::getFromMemory (logodata::bytes, logodata::size);
}

juce::MemoryBlock productLogoBytes()
{
    return { logodata::bytes, (size_t) logodata::size };
}

} // namespace nui
