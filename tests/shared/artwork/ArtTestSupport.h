#pragma once

#include <HeroArt.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace arttest
{

/** One fill that reached the renderer: the fill in force and the bounds of what was filled. */
struct Fill
{
    juce::FillType fill;
    juce::Rectangle<float> bounds;

    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

/** The software renderer, recording every fill it draws (lines and ellipses arrive as paths). */
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void setFill (const juce::FillType& newFill) override
    {
        current = newFill;
        LowLevelGraphicsSoftwareRenderer::setFill (newFill);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        fills.push_back ({ current, r.toFloat() });
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        fills.push_back ({ current, r });
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        fills.push_back ({ current, path.getBoundsTransformed (transform) });
        LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    /** Solid fills whose colour is exactly this one. */
    std::vector<Fill> solidFillsOf (juce::Colour colour) const
    {
        std::vector<Fill> found;
        for (const auto& f : fills)
            if (! f.isGradient() && f.colour() == colour)
                found.push_back (f);
        return found;
    }

    /** Gradient fills that have this colour at one of their stops. */
    std::vector<Fill> gradientFillsWith (juce::Colour colour) const
    {
        std::vector<Fill> found;
        for (const auto& f : fills)
            if (f.isGradient())
                for (int i = 0; i < f.fill.gradient->getNumColours(); ++i)
                    if (f.fill.gradient->getColour (i) == colour)
                    {
                        found.push_back (f);
                        break;
                    }
        return found;
    }

    std::vector<Fill> fills;

private:
    juce::FillType current;
};

inline juce::Image blankImage (int width, int height, juce::Colour background = juce::Colour (0xff204060))
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    return image;
}

/** Paints with a fresh context into a new image of the given size. */
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                               juce::Colour background = juce::Colour (0xff204060))
{
    auto image = blankImage (width, height, background);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Paints into an image through the recording renderer and returns what it recorded. */
inline std::vector<Fill> recordFills (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                                      juce::Image* imageOut = nullptr)
{
    auto image = blankImage (width, height);
    RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        paint (g);
    }
    if (imageOut != nullptr)
        *imageOut = image;
    return renderer.fills;
}

/** Smallest rectangle holding every pixel that differs between two equal-sized images (empty
    when they are identical). */
inline juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> bounds;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right >= 0)
        bounds = { left, top, right - left + 1, bottom - top + 1 };
    return bounds;
}

inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                ++count;
        }
    return count;
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** The accent colours that the gallery and the checks paint with. */
inline const juce::Colour primary { 0xff2fdcc6 };
inline const juce::Colour secondary { 0xff32baff };
inline const juce::Colour tertiary { 0xff54e08a };

} // namespace arttest
