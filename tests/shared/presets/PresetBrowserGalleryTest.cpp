#include "NeonLookAndFeel.h"
#include "PresetBrowser.h"
#include "PresetTestSupport.h"

// Pictures of the preset bar at its main widths, with the product look and feel, written to
// gallery/ next to the test binary for people to look at.
namespace
{

juce::Image paintBar (nui::PresetBrowser& bar, int width, bool compact)
{
    bar.setSize (width, 40);
    bar.setCompact (compact);
    juce::Image image (juce::Image::ARGB, width, 40, true);
    juce::Graphics g (image);
    g.fillAll (nui::palette::window);
    bar.paintEntireComponent (g, true);
    return image;
}

TEST (PresetBarGallery, WideNarrowCompactAndDropHighlight)
{
    presettest::TemporaryFolder temp;
    presettest::TestProcessor processor;
    nui::NeonLookAndFeel lookAndFeel (nui::accents::ravik);

    std::vector<Preset> factory { Preset { "Solar Lead", "Lead", true, { { "mix", 80 } } },
                                  Preset { "Deep Sub", "Bass", true, { { "mix", 20 } } } };
    nui::PresetBrowser bar (processor.apvts, "Ravik", nui::accents::ravik.accent, std::move (factory), temp.folder);
    bar.setLookAndFeel (&lookAndFeel);
    bar.selectPreset (0);
    bar.toggleFavourite();

    std::vector<juce::Image> rows { paintBar (bar, 1020, false), paintBar (bar, 740, false), paintBar (bar, 700, false),
                                    paintBar (bar, 600, true) };
    bar.setCompact (false);
    bar.fileDragEnter ({ "/tmp/dropped.qrlpreset" }, 0, 0);
    rows.push_back (paintBar (bar, 1020, false));
    bar.setLookAndFeel (nullptr);

    juce::Image sheet (juce::Image::ARGB, 1020, 48 * (int) rows.size(), true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        for (size_t i = 0; i < rows.size(); ++i)
            g.drawImageAt (rows[i], 0, 48 * (int) i);
    }

    // The drop highlight washes the whole bar, even where no child sits (right of "...").
    const auto& highlighted = rows.back();
    EXPECT_NE (highlighted.getPixelAt (1015, 20), rows.front().getPixelAt (1015, 20));

    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("gallery");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("preset_bar.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

} // namespace
