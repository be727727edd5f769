#include "PathShadow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace art
{
namespace
{

/** One vertical box pass of radius k over whole rows at once (rows are contiguous, so the inner
    loops are plain vector code), from src into dst; rows beyond either end count as 0.

    Sums of at most 255 x (2k + 1) stay within 16 bits for the radii used here, and the average
    round(sum / (2k + 1)) is taken as the high half of (sum + k) x ceil(65536 / (2k + 1)), which
    keeps a flat area exactly at its level. */
void boxColumns (const juce::uint8* __restrict src, juce::uint8* __restrict dst, int width, int height, int radius,
                 std::vector<juce::uint16>& sumStore) noexcept
{
    const int boxWidth = 2 * radius + 1;
    const auto scale = (juce::uint32) ((65536 + boxWidth - 1) / boxWidth);
    const auto bias = (juce::uint16) radius;
    juce::uint16* __restrict sums = sumStore.data();
    std::fill (sums, sums + width, (juce::uint16) 0);

    for (int r = 0; r < juce::jmin (radius, height); ++r)
        for (int x = 0; x < width; ++x)
            sums[x] = (juce::uint16) (sums[x] + src[r * width + x]);

    for (int y = 0; y < height; ++y)
    {
        if (y + radius < height)
        {
            const auto* __restrict add = src + (y + radius) * width;
            for (int x = 0; x < width; ++x)
                sums[x] = (juce::uint16) (sums[x] + add[x]);
        }

        auto* __restrict out = dst + y * width;
        for (int x = 0; x < width; ++x)
            out[x] = (juce::uint8) (((juce::uint32) (juce::uint16) (sums[x] + bias) * scale) >> 16);

        if (y - radius >= 0)
        {
            const auto* __restrict sub = src + (y - radius) * width;
            for (int x = 0; x < width; ++x)
                sums[x] = (juce::uint16) (sums[x] - sub[x]);
        }
    }
}

} // namespace

std::array<int, 3> shadowBoxRadii (int radius) noexcept
{
    // Capped so that a box stays under 150 wide and its 16-bit sums cannot overflow; a shadow
    // that wide is far beyond any window anyway.
    const int target = 4 * juce::jlimit (1, 4096, radius);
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

    // Horizontal passes run as vertical ones over the transposed mask: a column pass works on
    // whole rows at once, which the compiler turns into vector code, while a running sum along
    // a row is one long dependency chain.
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* line = data.getLinePointer (y);
            for (int x = 0; x < width; ++x)
                a[(size_t) x * (size_t) height + (size_t) y] = line[x];
        }
    }

    std::vector<juce::uint16> sums ((size_t) juce::jmax (width, height));
    boxColumns (a.data(), b.data(), height, width, radii[0], sums);
    boxColumns (b.data(), a.data(), height, width, radii[1], sums);
    boxColumns (a.data(), b.data(), height, width, radii[2], sums);

    for (int x = 0; x < width; ++x)
    {
        const auto* column = b.data() + (size_t) x * (size_t) height;
        for (int y = 0; y < height; ++y)
            a[(size_t) y * (size_t) width + (size_t) x] = column[y];
    }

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

    // The blurred mask becomes the shadow's own premultiplied colour image over the limit, which
    // is then blended as it stands: no clip of its own to save, build and restore per piece.
    const auto visible = limit.getIntersection (area);
    if (visible.isEmpty())
        return;

    juce::Image shade (juce::Image::ARGB, visible.getWidth(), visible.getHeight(), false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (shade, juce::Image::BitmapData::writeOnly);
        const auto argb = colour.getPixelARGB();

        for (int y = 0; y < visible.getHeight(); ++y)
        {
            const auto* in = source.getLinePointer (visible.getY() - area.getY() + y) + (visible.getX() - area.getX());
            auto* out = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));

            for (int x = 0; x < visible.getWidth(); ++x)
            {
                auto pixel = argb;
                pixel.multiplyAlpha ((int) in[x]);
                out[x] = pixel;
            }
        }
    }

    // Images are blended at the alpha of the current colour, so make that opaque first.
    g.setColour (juce::Colours::black);
    g.drawImageAt (shade, visible.getX(), visible.getY());
}

void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset, const juce::RectangleList<int>& limits)
{
    if (radius <= 0 || path.isEmpty() || g.isClipEmpty())
        return;

    const auto radii = shadowBoxRadii (radius);
    const int margin = 2 * (radii[0] + radii[1] + radii[2]);
    const auto clip = g.getClipBounds();
    // Work of one mask: its pixels, plus a fixed share for building, blurring setup and drawing.
    const auto cost = [margin] (juce::Rectangle<int> r) {
        return (juce::int64) (r.getWidth() + margin) * (juce::int64) (r.getHeight() + margin) + 4096;
    };

    juce::RectangleList<int> parts;
    juce::int64 separate = 0;
    for (const auto& limit : limits)
    {
        const auto part = limit.getIntersection (clip);
        if (! part.isEmpty())
        {
            parts.addWithoutMerging (part);
            separate += cost (part);
        }
    }

    if (parts.isEmpty())
        return;

    const auto bounds = parts.getBounds();
    if (parts.getNumRectangles() > 1 && cost (bounds) <= separate)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (parts);
        drawPathShadow (g, path, colour, radius, offset, bounds);
        return;
    }

    for (const auto& part : parts)
        drawPathShadow (g, path, colour, radius, offset, part);
}

} // namespace art
