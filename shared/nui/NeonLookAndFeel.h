#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "NeonPainters.h"

namespace nui
{

/** The fixed colours of the kit. Only a product's accent and secondary colours vary; everything
    else every widget draws comes from here. */
namespace palette
{
    inline const juce::Colour window    { 0xff140a2e }; // editor background
    inline const juce::Colour ink       { 0xff0a0418 }; // hero plate, combo inner face, badge disc
    inline const juce::Colour dark      { 0xff0d0d14 }; // tracks, switch track, gradient low end
    inline const juce::Colour mid       { 0xff23232f }; // gradient mid stop, combo and popup face
    inline const juce::Colour switchOff { 0xff2c2c40 }; // outline of a switch that is off
    inline const juce::Colour steel     { 0xff4a4a5e }; // gradient high end, knob ticks, screws
    inline const juce::Colour muted     { 0xff8a8aa6 }; // off thumb, dim text
    inline const juce::Colour paleSteel { 0xff9aa6c8 }; // title and badge gradient stop
    inline const juce::Colour warmWhite { 0xfffdf6ff }; // title and badge gradient start
    inline const juce::Colour text      { 0xfff4f4ff };
    inline const juce::Colour editBack  { 0xff0a0a10 }; // label background while typing
    inline const juce::Colour dim       { 0xff5b5b74 }; // captions of readouts
    inline const juce::Colour lampInk   { 0xff0b0b12 }; // lamp wells and text on lit faces
    inline const juce::Colour alert     { 0xffff2e9a }; // negative correlation, over-range
    inline const juce::Colour coral     { 0xffff5560 }; // over the ceiling, clip
    inline const juce::Colour green     { 0xff54e08a }; // on target
    inline const juce::Colour amber     { 0xffffd24d }; // near target
} // namespace palette

/** The accent and secondary colour each product hands to its look and feel. */
struct ProductColours
{
    juce::Colour accent, secondary;
};

namespace accents
{
    inline const ProductColours ravik        { juce::Colour (0xff2fdcc6), juce::Colour (0xffa066ff) };
    inline const ProductColours halvioTune   { juce::Colour (0xffe6192e), juce::Colour (0xffff5560) };
    inline const ProductColours dovetoneFix  { juce::Colour (0xff2fdcc6), juce::Colour (0xff32baff) };
    inline const ProductColours dabro4Track  { juce::Colour (0xffff5560), juce::Colour (0xffa066ff) };
    inline const ProductColours quorlaneLoud { juce::Colour (0xff54e08a), juce::Colour (0xff2fdcc6) };
    inline const ProductColours kindoraLab   { juce::Colour (0xffa066ff), juce::Colour (0xffff5aa3) };
} // namespace accents

/** The shared look of all editors: almost black blue-violet backgrounds, off-white type, dark
    shaded bodies and fine luminous outlines in the product's accent colour. A rotary slider is
    painted as a knob, or as the large hero dial if its properties carry "heroDial" = true.
    Holds only its two colours; it must outlive every component that uses it. */
class NeonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Slider property that switches drawRotarySlider to the hero style. */
    static constexpr const char* heroDialProperty = "heroDial";
    /** Radius of the opaque plate a hero dial is drawn on, for a rotary slider of this size. */
    static float heroPlateRadius (int width, int height) noexcept;

    NeonLookAndFeel (juce::Colour accentColour, juce::Colour secondaryColour);
    explicit NeonLookAndFeel (const ProductColours& colours);
    ~NeonLookAndFeel() override;

    juce::Colour getAccent() const noexcept     { return accent; }
    juce::Colour getSecondary() const noexcept  { return secondary; }

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    /** The combo boxes' face, so lists read like the box they open from. */
    juce::Font getPopupMenuFont() override;
    /** Menus open inside the window of the component they belong to (a plug-in's window has
        no say over the screen around it), unless the caller chose a parent itself. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Sliders
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Where a rotary slider's value arc starts, as a proportion of its travel: at zero for a
        range that spans zero (pan, transpose, a bipolar amount), so zero reads as off; at the
        minimum otherwise. */
    static double arcOriginProportion (juce::Slider& slider);

    /** Perceived brightness (0..1) above which a button colour tints the button face. */
    static bool isLitColour (juce::Colour colour) noexcept;

private:
    juce::Colour accent, secondary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeonLookAndFeel)
};

} // namespace nui
