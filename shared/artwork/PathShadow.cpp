#include "PathShadow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace art
{
namespace
{

/** Reciprocal of a box width in 16.16 fixed point, for the running-sum averages. */
inline juce::uint32 boxScale (int radius) noexcept
{
    return (juce::uint32) ((65536.0 / (double) (2 * radius + 1)) + 0.5);
}

/** One box pass along a line of n samples spaced `stride` apart, from src into dst. */
void boxLine (const juce::uint8* src, juce::uint8* dst, int n, int stride, int radius) noexcept
{
    const auto scale = boxScale (radius);
    juce::uint32 sum = 0;

    for (int i = 0; i < juce::jmin (radius, n); ++i)
        sum += src[i * stride];

    for (int i = 0; i < n; ++i)
    {
        if (i + radius < n)
            sum += src[(i + radius) * stride];

        dst[i * stride] = (juce::uint8) ((sum * scale + 32768u) >> 16);

        if (i - radius >= 0)
            sum -= src[(i - radius) * stride];
    }
}

/** One vertical box pass over whole rows at once, so memory is read row by row. */
void boxColumns (const juce::uint8* src, juce::uint8* dst, int width, int height, int radius,
                 std::vector<juce::uint32>& sums) noexcept
{
    const auto scale = boxScale (radius);
    std::fill (sums.begin(), sums.end(), 0u);

    for (int r = 0; r < juce::jmin (radius, height); ++r)
        for (int x = 0; x < width; ++x)
            sums[(size_t) x] += src[r * width + x];

    for (int y = 0; y < height; ++y)
    {
        if (y + radius < height)
        {
            const auto* add = src + (y + radius) * width;
            for (int x = 0; x < width; ++x)
                sums[(size_t) x] += add[x];
        }

        auto* out = dst + y * width;
        for (int x = 0; x < width; ++x)
            out[x] = (juce::uint8) ((sums[(size_t) x] * scale + 32768u) >> 16);

        if (y - radius >= 0)
        {
            const auto* sub = src + (y - radius) * width;
            for (int x = 0; x < width; ++x)
                sums[(size_t) x] -= sub[x];
        }
    }
}

} // namespace

std::array<int, 3> shadowBoxRadii (int radius) noexcept
{
    const int target = 4 * juce::jmax (1, radius);
    const auto spread = [] (int k) { return k * (k + 1); };

    int k = 1;
    while (3 * spread (k + 1) <= target)
        ++k;

    std::array<int, 3> radii { k, k, k };

    // Widen single boxes while that brings the total spread closer to the target.
    for (int i : { 1, 0, 2 })
    {
        const int now = spread (radii[0]) + spread (radii[1]) + spread (radii[2]);
        const int widened = now - spread (radii[(size_t) i]) + spread (radii[(size_t) i] + 1);

        if (std::abs (widened - target) < std::abs (now - target))
            ++radii[(size_t) i];
    }
    return radii;
}

void boxBlurSingleChannel (juce::Image& image, const std::array<int, 3>& radii)
{
    const int width = image.getWidth();
    const int height = image.getHeight();

    if (width <= 0 || height <= 0)
        return;

    std::vector<juce::uint8> a ((size_t) width * (size_t) height), b (a.size());

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (a.data() + (size_t) y * (size_t) width, data.getLinePointer (y), (size_t) width);
    }

    std::vector<juce::uint8> row ((size_t) width);

    for (int y = 0; y < height; ++y)
    {
        auto* line = a.data() + (size_t) y * (size_t) width;
        boxLine (line, row.data(), width, 1, radii[0]);
        boxLine (row.data(), line, width, 1, radii[1]);
        boxLine (line, row.data(), width, 1, radii[2]);
        std::memcpy (line, row.data(), (size_t) width);
    }

    std::vector<juce::uint32> sums ((size_t) width);
    boxColumns (a.data(), b.data(), width, height, radii[0], sums);
    boxColumns (b.data(), a.data(), width, height, radii[1], sums);
    boxColumns (a.data(), b.data(), width, height, radii[2], sums);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        std::memcpy (data.getLinePointer (y), b.data() + (size_t) y * (size_t) width, (size_t) width);
}

void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset)
{
    drawPathShadow (g, path, colour, radius, offset, g.getClipBounds());
}

void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset, juce::Rectangle<int> limit)
{
    limit = limit.getIntersection (g.getClipBounds());

    if (radius <= 0 || path.isEmpty() || g.isClipEmpty() || limit.isEmpty())
        return;

    const auto radii = shadowBoxRadii (radius);
    const int reach = radii[0] + radii[1] + radii[2];

    // Mask pixels farther than `reach` from the clip cannot change a visible pixel.
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded (reach + 1)
                          .getIntersection (limit.expanded (reach));

    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true,
                      juce::SoftwareImageType());
    {
        juce::Graphics maskGraphics (mask);
        maskGraphics.setColour (juce::Colours::white);
        maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) (offset.x - area.getX()),
                                                                        (float) (offset.y - area.getY())));
    }

    boxBlurSingleChannel (mask, radii);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (limit);
    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

} // namespace art
