// Paints every style at its product's default size in both views and writes the pictures to
// <test binary folder>/gallery for people to look at.
#include "ArtTestSupport.h"

namespace
{
using namespace arttest;

// The style picks the painter, and the band and three colours go straight to it; the name is used
// just for file names and failure messages.
struct Product
{
    int style;
    const char* name;
    int width, height;
    float band;
    juce::uint32 primary, secondary, tertiary;
};

// Styles 5 and 6 share size, band and colours, so their pictures differ by style alone.
const Product products[] = {
    { 0, "generic", 1300, 640, 96.0f, 0xff2fdcc6, 0xff32baff, 0xff54e08a },
    { 1, "dabro4track", 1320, 720, 100.0f, 0xffff5560, 0xffa066ff, 0xff9aa6c8 },
    { 2, "quorlaneloud", 1140, 660, 96.0f, 0xff54e08a, 0xff2fdcc6, 0xffbfff4a },
    { 3, "kindoralab", 1280, 620, 96.0f, 0xff6a90ff, 0xffa066ff, 0xffff5aa3 },
    { 4, "dovetonefix", 1220, 720, 96.0f, 0xff2fdcc6, 0xff32baff, 0xff54e08a },
    { 5, "halviotune", 1300, 640, 96.0f, 0xffd4af37, 0xff32baff, 0xff54e08a },
    { 6, "halviotune-noir", 1300, 640, 96.0f, 0xffd4af37, 0xff32baff, 0xff54e08a },
    { 7, "ravik", 1360, 800, 96.0f, 0xff20e6ff, 0xffa066ff, 0xff54e08a },
};

// ASSERT macros return from the function they stand in, which must therefore be void. A failed
// save ends here and the gallery goes on with the next picture.
void save (const juce::Image& image, const juce::String& name)
{
    // The folder is found from the running program, so the working directory does not matter.
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("gallery");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name + ".png");
    // An output stream opened on an existing file continues at its end, so without this a second
    // run would append its picture to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

TEST (ArtworkGallery, EveryStyleInBothViews)
{
    for (const auto& p : products)
        for (bool simple : { false, true })
        {
            const juce::Rectangle<float> area (0.0f, 0.0f, (float) p.width, (float) p.height);
            const auto image = paintImage (p.width, p.height, [&] (juce::Graphics& g) {
                art::paintHeroArt (g, area, juce::Colour (p.primary), juce::Colour (p.secondary), juce::Colour (p.tertiary),
                                   p.band, p.style, simple);
            });

            // Every style covers its whole window opaquely.
            for (auto pt : { juce::Point<int> (1, 1), juce::Point<int> (p.width / 2, 60), juce::Point<int> (p.width / 2, p.height / 2),
                             juce::Point<int> (p.width - 2, p.height - 2) })
                EXPECT_EQ (image.getPixelAt (pt.x, pt.y).getAlpha(), 255) << p.name;

            // For example, style 5 in the simple view becomes style5-halviotune-simple.png. The
            // alpha checks above do not stop the test, so a failing picture is still written for
            // viewing.
            save (image, juce::String ("style") + juce::String (p.style) + "-" + p.name + (simple ? "-simple" : "-pro"));
        }
}

} // namespace
