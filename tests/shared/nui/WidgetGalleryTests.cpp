// Paints every kit widget in its main states, writes the pictures to <test binary folder>/gallery
// for people to look at, and checks the pixels whose colours the look fixes.
#include "AbControls.h"
#include "BypassVeil.h"
#include "FineSlider.h"
#include "HeroDial.h"
#include "MacroButton.h"
#include "MeterReadout.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"
#include "NeonPainters.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace palette = nui::palette;

const auto colours = nui::accents::ravik;
const juce::Colour accent = colours.accent;

juce::File galleryFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("gallery");
    folder.createDirectory();
    return folder;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = galleryFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

/** A stand-in editor surface carrying the look and feel, as product editors do. */
struct Surface : public juce::Component
{
    explicit Surface (int width, int height) { setLookAndFeel (&lookAndFeel); setSize (width, height); }
    ~Surface() override { deleteAllChildren(); setLookAndFeel (nullptr); }

    template <typename T>
    T& place (T* child, juce::Rectangle<int> bounds)
    {
        addAndMakeVisible (child);
        child->setBounds (bounds);
        return *child;
    }

    nui::NeonLookAndFeel lookAndFeel { colours.accent, colours.secondary };
};

struct Gallery : public ::testing::Test
{
    nuitest::KitTestProcessor processor;
};

nui::FineSlider* makeRotary (double position, bool hero)
{
    auto* slider = new nui::FineSlider();
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider->setRange (0.0, 1.0);
    slider->setValue (position, juce::dontSendNotification);
    slider->getProperties().set ("heroDial", hero);
    return slider;
}

TEST_F (Gallery, RotarySlidersInKnobAndHeroStyle)
{
    // Each slider is 110 px square: centre (55, 55) plus its offset, radius 50.
    Surface surface (560, 240);
    const double positions[] = { 0.0, 0.5, 1.0 };

    for (int i = 0; i < 3; ++i)
    {
        surface.place (makeRotary (positions[i], false), { 10 + 120 * i, 10, 110, 110 });
        surface.place (makeRotary (positions[i], true), { 10 + 120 * i, 125, 110, 110 });
    }
    surface.place (makeRotary (0.7, false), { 380, 10, 10, 10 });   // collapsed, must not fail
    surface.place (makeRotary (0.7, false), { 400, 10, 150, 60 });  // wide: radius from the height

    const auto image = nuitest::paintComponent (surface);
    save (image, "rotary_sliders");

    // Top of the track, radius 0.93 r: dark at position 0 (no value arc, no glow), the value arc's
    // core colour at position 1.
    EXPECT_TRUE (nuitest::pixelNear (image, 65, 18, palette::dark, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 305, 18, accent.brighter (0.2f), 6));

    // Just outside the knob-style track only the hero style has its plate (radius 1.03 r).
    EXPECT_TRUE (nuitest::pixelNear (image, 65, 15, palette::window, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 65, 130, palette::ink.darker (0.15f), 4));

    // The cap at the centre keeps its dark gradient away from the pointer.
    const auto cap = palette::dark.interpolatedWith (palette::mid.brighter (0.05f), 4.5f / 33.0f)
                         .overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 18));   // under the gloss
    EXPECT_TRUE (nuitest::pixelNear (image, 65 + 12, 65 - 12, cap, 5));
}

TEST_F (Gallery, SwitchesButtonsCombosAndPopups)
{
    Surface surface (420, 130);

    auto& off = surface.place (new juce::ToggleButton ("off"), { 10, 10, 60, 30 });
    auto& on = surface.place (new juce::ToggleButton ("on"), { 80, 10, 60, 30 });
    for (auto* b : { &off, &on })
        b->setColour (juce::TextButton::buttonOnColourId, accent);
    on.setToggleState (true, juce::dontSendNotification);
    surface.place (new juce::ToggleButton ("tall"), { 150, 0, 60, 50 }).setToggleState (true, juce::dontSendNotification);

    auto& unlit = surface.place (new juce::TextButton ("A/B"), { 10, 60, 80, 26 });
    auto& lit = surface.place (new juce::TextButton ("MATCH"), { 100, 60, 80, 26 });
    for (auto* b : { &unlit, &lit })
        nui::styleToggleButton (*b, accent);
    lit.setToggleState (true, juce::dontSendNotification);

    auto& combo = surface.place (new juce::ComboBox(), { 200, 60, 120, 30 });
    combo.addItem ("PHONE", 1);
    combo.setSelectedId (1, juce::dontSendNotification);

    auto image = nuitest::paintComponent (surface);
    {
        juce::Graphics g (image);
        g.setOrigin (330, 10);
        g.reduceClipRegion (0, 0, 80, 100);   // it fills the whole clip, as a menu window would
        surface.lookAndFeel.drawPopupMenuBackground (g, 80, 100);
    }
    save (image, "switches_buttons_combos");

    // Thumbs: grey when off at the left, the on colour at the right.
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 21, 10 + 15, palette::muted, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 80 + 39, 10 + 15, accent, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 80 + 14, 10 + 15, palette::window.overlaidWith (accent.withAlpha ((juce::uint8) 56)), 5));
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 34, 10 + 15, palette::dark, 4));   // off track
    // A taller switch keeps a 22 px track centred: its thumb centre is at the component's middle;
    // with no on colour of its own it takes the look and feel's.
    EXPECT_TRUE (nuitest::pixelNear (image, 150 + 39, 25, surface.lookAndFeel.findColour (juce::TextButton::buttonOnColourId), 4));

    // Button faces: the gradient's middle stop, tinted by a lit colour only.
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 4, 60 + 13, palette::mid, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 100 + 4, 60 + 13, palette::mid.overlaidWith (accent.withAlpha ((juce::uint8) 56)), 5));

    // Combo: accent arrow, deep inner face.
    EXPECT_TRUE (nuitest::pixelNear (image, 200 + 102, 60 + 13, accent.brighter (0.2f), 6));
    EXPECT_TRUE (nuitest::pixelNear (image, 200 + 8, 60 + 15, palette::mid.overlaidWith (palette::ink.withAlpha ((juce::uint8) 217)), 5));

    // Popup background with its accent outline.
    EXPECT_TRUE (nuitest::pixelNear (image, 370, 60, palette::mid, 2));
    EXPECT_TRUE (nuitest::pixelNear (image, 330, 60, palette::mid.overlaidWith (accent.withAlpha ((juce::uint8) 102)), 5));
}

TEST_F (Gallery, Painters)
{
    juce::Image image (juce::Image::ARGB, 520, 200, true);
    juce::Image logo (juce::Image::ARGB, 64, 64, true);
    logo.clear (logo.getBounds(), juce::Colour (0xffff2e9a));

    {
        juce::Graphics g (image);
        g.fillAll (palette::window);
        nui::drawGlowTitle (g, { 10, 10, 360, 76 }, "QUORLANE", "THE KIT", accent, colours.secondary, juce::Colour (0xff54e08a));
        nui::drawLogoBadge (g, logo, { 400, 10, 100, 100 }, accent);
        nui::drawSectionHeader (g, { 10, 120, 200, 20 }, "DYNAMICS", accent);
        nui::drawScrew (g, { 260.0f, 150.0f }, 10.0f, 0.0f);
        nui::drawScrew (g, { 300.0f, 150.0f }, 10.0f, 0.7f);

        juce::Path quad;
        nui::addRoundedQuad (quad, { 340, 125 }, { 500, 130 }, { 480, 190 }, { 350, 185 }, 6.0f, 18.0f);
        g.setColour (colours.secondary.withAlpha (0.6f));
        g.fillPath (quad);

        g.setColour (palette::text);
        nui::drawTrackedText (g, "TRACKED", { 10, 160, 200, 30 }, juce::Font (14.0f, juce::Font::bold), juce::Justification::centred, 6.0f);
    }
    save (image, "painters");

    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 10, 10, 360, 42 }, palette::window), 300);   // title drawn
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 10, 52, 360, 20 }, palette::window), 50);    // subtitle drawn
    EXPECT_TRUE (nuitest::pixelNear (image, 450, 60, juce::Colour (0xffff2e9a), 4));                    // image inside the badge
    EXPECT_TRUE (nuitest::pixelNear (image, 450, 44, palette::ink, 4));                                 // badge disc around it
    EXPECT_TRUE (nuitest::pixelNear (image, 430, 20, palette::window, 2));                              // outside the 40 px badge
    EXPECT_TRUE (nuitest::pixelNear (image, 13, 129, accent, 4));                                       // header dot
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 27, 120, 180, 20 }, palette::window), 30);   // caption drawn
    EXPECT_TRUE (nuitest::pixelNear (image, 260, 145, palette::steel.interpolatedWith (palette::dark, 0.375f), 8)); // screw head
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 10, 160, 200, 30 }, palette::window), 60);   // tracked text drawn
}

TEST_F (Gallery, KnobsAndHeroDial)
{
    Surface surface (720, 320);
    processor.setReal ("gain", -6.0f);
    processor.setReal ("mix", 35.0f);

    surface.place (new nui::NeonKnob (processor.state, "gain", "GAIN", accent), { 10, 10, 80, 110 });
    surface.place (new nui::NeonKnob (processor.state, "mix", "MIX", colours.secondary), { 100, 10, 80, 110 });
    surface.place (new nui::NeonKnob (processor.state, "freq", "FREQ", accent.interpolatedWith (colours.secondary, 0.5f)), { 190, 10, 80, 110 });

    auto& dial = surface.place (new nui::HeroDial (processor.state, "PUNCH", "AUTO: FOLLOWING THE VOCAL", accent,
                                                   { { "a", 0.0f, 10.0f }, { "b", 100.0f, 50.0f } }),
                                { 300, 10, 320, 300 });
    dial.getDial().setValue (64.0, juce::sendNotificationSync);

    const auto image = nuitest::paintComponent (surface);
    save (image, "knobs_and_hero_dial");

    // Knob captions and value texts are drawn.
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 10, 10, 80, 16 }, palette::window), 20);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 10, 104, 80, 16 }, palette::window), 20);
    // Title, status line and amount of the hero dial.
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 300, 10, 320, 26 }, palette::window), 50);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 300, 260, 320, 22 }, palette::window), 50);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 300, 286, 320, 24 }, palette::window), 50);
    EXPECT_EQ (dial.getValueLabel().getText(), "64%");
}

TEST_F (Gallery, HeroDialReceiptSetAfterALayoutWithoutOne)
{
    Surface surface (320, 300);
    auto& dial = surface.place (new nui::HeroDial (processor.state, "AIR", {}, accent, { { "a", 0.0f, 10.0f } }), { 0, 0, 320, 300 });
    const auto before = nuitest::paintComponent (surface);
    dial.setReceipt ("NOW FOLLOWING");
    const auto after = nuitest::paintComponent (surface);
    save (after, "hero_dial_late_receipt");

    // The fallback place near the bottom, pushed below the dial (bottom 256): rows 262..272.
    const juce::Rectangle<int> fallback (0, 262, 320, 14);
    EXPECT_EQ (nuitest::countPixelsDifferentFrom (before, fallback, palette::window, 2), 0);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (after, fallback, palette::window), 30);
}

TEST_F (Gallery, MacroButtons)
{
    Surface surface (520, 80);
    auto& off = surface.place (new nui::MacroButton ("MAKE IT HIT", accent), { 10, 10, 160, 60 });
    auto& on = surface.place (new nui::MacroButton ("CELL FX", accent), { 180, 10, 160, 60 });
    auto& flashing = surface.place (new nui::MacroButton ("AUTO", colours.secondary), { 350, 10, 160, 60 });

    off.setText ("");
    on.setText ("OLD PHONE CALL");
    on.bindParameter (processor.state, "cell");
    processor.setReal ("cell", 1.0f);
    flashing.setText ("LISTENING");
    flashing.flash ("SET FOR VOCAL", 1400);

    const auto image = nuitest::paintComponent (surface);
    save (image, "macro_buttons");

    // Lit face: accent gradient; unlit: the body gradient near its middle stop.
    const auto litMiddle = accent.brighter (0.25f).interpolatedWith (accent.darker (0.35f), 25.5f / 50.0f);
    EXPECT_TRUE (nuitest::pixelNear (image, 180 + 8, 10 + 30, litMiddle, 6));
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 8, 10 + 30, palette::mid.interpolatedWith (palette::dark, 0.02f), 5));
    EXPECT_TRUE (nuitest::pixelNear (image, 180 + 20, 10 + 19, juce::Colours::white, 6));   // lamp of a lit button
    // Texts drawn: the one-line caption, and both lines of the others.
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 30, 20, 120, 40 }, palette::mid, 40), 30);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 370, 42, 120, 17 }, palette::mid, 40), 20);
}

TEST_F (Gallery, StripReadoutAndModeToggle)
{
    Surface surface (640, 110);
    auto& strip = surface.place (new nui::AbControls (processor.state, "bypass", "match", accent), { 10, 10, 600, 40 });
    strip.addHqToggle (processor.state);
    strip.addMonitorSelector (processor.state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    strip.resized();
    processor.setReal ("match", 1.0f);
    strip.readout.setSources ([] { return -14.6f; }, [] { return -0.5f; }, [] { return -0.5f; });
    strip.readout.timerCallback();

    auto& idle = surface.place (new nui::MeterReadout (accent), { 330, 60, 300, 40 });
    juce::ignoreUnused (idle);

    auto& toggle = surface.place (new nui::ModeToggle (processor.state, "simple", accent), { 10, 65, 120, 30 });
    juce::ignoreUnused (toggle);

    const auto image = nuitest::paintComponent (surface);
    save (image, "strip_readout_mode_toggle");

    // Readout (at x 294 in the strip): background, then the correlation bar of -0.5 filling half
    // of the left half in the alarm colour; its right half stays dark.
    const int rx = 10 + 284, ry = 10;
    EXPECT_TRUE (nuitest::pixelNear (image, rx + 150, ry + 2, palette::window.overlaidWith (palette::ink.withAlpha ((juce::uint8) 178)), 4));
    const auto cells = nui::MeterReadout::cellsFor (316, 40);
    const auto bar = juce::Rectangle<float> (cells[2].getX() + 2.0f, cells[2].getY() + 0.42f * cells[2].getHeight(),
                                             cells[2].getWidth() - 4.0f, 5.0f);
    const int barY = ry + (int) bar.getCentreY();
    EXPECT_TRUE (nuitest::pixelNear (image, rx + (int) (bar.getX() + 0.35f * bar.getWidth()), barY, palette::alert, 6));
    EXPECT_TRUE (nuitest::pixelNear (image, rx + (int) (bar.getX() + 0.8f * bar.getWidth()), barY, palette::dark, 6));

    // Values drawn in their aim colours: green loudness, red true peak.
    const auto countNear = [&image] (juce::Rectangle<int> area, juce::Colour c)
    {
        return area.getWidth() * area.getHeight() - nuitest::countPixelsDifferentFrom (image, area, c, 40);
    };
    EXPECT_GT (countNear ({ rx + (int) cells[0].getX(), ry + 15, (int) cells[0].getWidth(), 12 }, palette::green), 5);
    EXPECT_GT (countNear ({ rx + (int) cells[1].getX(), ry + 15, (int) cells[1].getWidth(), 12 }, palette::coral), 5);
    // The idle readout shows grey dashes.
    EXPECT_GT (countNear ({ 330 + (int) cells[0].getX(), 75, 80, 12 }, palette::muted), 3);

    // MATCH is lit, A/B is not.
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 52 + 4, 10 + 7 + 13, palette::mid.overlaidWith (accent.withAlpha ((juce::uint8) 56)), 5));
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 4, 10 + 7 + 13, palette::mid, 4));

    // Mode toggle: SIMPLE lit, PRO not, the dark rounded ground between them.
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 6, 65 + 15, palette::mid.overlaidWith (accent.withAlpha ((juce::uint8) 56)), 5));
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 64, 65 + 15, palette::mid, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 10 + 59, 65 + 15, palette::window.overlaidWith (palette::dark.withAlpha ((juce::uint8) 140)), 4));
}

TEST_F (Gallery, BypassVeil)
{
    processor.setReal ("bypass", 1.0f);
    Surface surface (600, 300);
    surface.place (new nui::MacroButton ("UNDER THE VEIL", accent), { 200, 60, 200, 60 });
    surface.place (new nui::BypassVeil (processor.state, "bypass"), surface.getLocalBounds());

    const auto image = nuitest::paintComponent (surface);
    save (image, "bypass_veil");

    const juce::Colour grey (0xff8a8f9a);
    const auto veiled = palette::window.overlaidWith (juce::Colours::black.withAlpha (0.42f)).overlaidWith (grey.withAlpha (0.08f));
    EXPECT_TRUE (nuitest::pixelNear (image, 10, 10, veiled, 4));
    EXPECT_TRUE (nuitest::pixelNear (image, 154, 172, veiled.overlaidWith (juce::Colours::black.withAlpha (0.72f)), 4));
    const auto messageArea = juce::Rectangle<int> (162, 166, 276, 12);
    EXPECT_GT (messageArea.getWidth() * messageArea.getHeight()
                   - nuitest::countPixelsDifferentFrom (image, messageArea, juce::Colour (0xffc9ccd4), 60), 20);
}

} // namespace
