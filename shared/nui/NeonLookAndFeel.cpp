/*
 * Draws the buttons, switches, menus, combo boxes and rotary dials from gradients, strokes and
 * ellipses, with no images. The constructor sets default colours by id, and the drawing methods
 * then mix fixed palette shades with the accent or with a colour looked up on the component, so a
 * single control can be recoloured. The small helpers at the top hold the shared geometry and body
 * shading. The dial is the largest part: its sizes derive from one radius, and its layers are
 * painted from back to front, so their order decides what stays visible.
 */
#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Angles run clockwise from twelve o'clock, as in the framework's rotary sliders and arcs, while
// cos and sin start at three o'clock; subtracting a quarter turn reconciles them. Angle 0 gives
// (cx, cy - radius) and halfPi gives (cx + radius, cy).
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::cos (angle - halfPi), cy + radius * std::sin (angle - halfPi) };
}

juce::Rectangle<float> circleBox (float cx, float cy, float radius)
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

// The end points are in drawing coordinates, not relative to a shape, so callers pass the extent
// of what they are about to fill.
juce::ColourGradient bodyGradient (juce::Colour top, float x1, float y1, float x2, float y2)
{
    juce::ColourGradient gradient (top, x1, y1, palette::dark, x2, y2, false);
    gradient.addColour (0.5, palette::mid);
    return gradient;
}

// Rounded ends reach half the thickness beyond both angles, so even an arc of almost no length
// leaves a dot.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}
} // namespace

NeonLookAndFeel::NeonLookAndFeel (juce::Colour accentColour, juce::Colour secondaryColour)
    : accent (accentColour), secondary (secondaryColour)
{
    setColour (juce::ResizableWindow::backgroundColourId, palette::window);
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::Slider::textBoxTextColourId, palette::text);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::ComboBox::backgroundColourId, palette::mid);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::outlineColourId, accent);
    setColour (juce::PopupMenu::backgroundColourId, palette::mid);
    setColour (juce::PopupMenu::textColourId, palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, secondary.withAlpha ((juce::uint8) 102));
}

NeonLookAndFeel::NeonLookAndFeel (const ProductColours& colours)
    : NeonLookAndFeel (colours.accent, colours.secondary)
{
}

NeonLookAndFeel::~NeonLookAndFeel() = default;

bool NeonLookAndFeel::isLitColour (juce::Colour colour) noexcept
{
    // Brightness of the background decides whether a button looks lit. A text button passes its on
    // or off colour according to its toggle state, so an on colour at or below 0.3 would never
    // light up.
    return colour.getPerceivedBrightness() > 0.3f;
}

//==============================================================================
void NeonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float width = (float) button.getWidth(), height = (float) button.getHeight();
    // The half-pixel inset keeps the antialiased edge inside the component, and the clamps cover
    // buttons smaller than a pixel.
    const juce::Rectangle<float> face (0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f));
    const float radius = juce::jmin (0.3f * (height - 1.0f), 7.0f);

    g.setGradientFill (bodyGradient (palette::steel.darker (0.1f), 0.5f, 0.5f, 0.5f, height - 0.5f));
    g.fillRoundedRectangle (face, radius);

    const bool lit = isLitColour (backgroundColour);

    if (lit)
    {
        g.setColour (backgroundColour.withAlpha ((juce::uint8) 56));
        g.fillRoundedRectangle (face, radius);
    }

    // Hover and press are separate overlays on the same face, so a lit button that is both gets
    // all three layers.
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRoundedRectangle (face, radius);
    }

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 46));
        g.fillRoundedRectangle (face, radius);
    }

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.2f : 0.08f));
    // The top highlight starts and stops where the rounded corners do: a 60 x 30 button has a
    // radius of 7 and a line from x = 7.5 to 52.5.
    g.drawLine (radius + 0.5f, 1.5f, width - 0.5f - radius, 1.5f, 1.0f);
}

juce::Font NeonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A 24 px button would get 8.2 and is raised to 11, a 36 px one gets 12.2, and from about 40
    // px the size stays at 13.5.
    return juce::Font (juce::jlimit (11.0f, 13.5f, 0.34f * (float) buttonHeight), juce::Font::bold);
}

void NeonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool)
{
    const float width = (float) button.getWidth(), height = (float) button.getHeight();
    // The colour comes from the text button's id although this is a toggle button, so set that id
    // to recolour a switch.
    const juce::Colour on = button.findColour (juce::TextButton::buttonOnColourId);
    const bool isOn = button.getToggleState();

    const float ht = juce::jmin (22.0f, height);
    const juce::Rectangle<float> track (width * 0.5f - 20.0f, (height - ht) * 0.5f, 40.0f, ht);
    const float corner = ht * 0.5f;

    g.setColour (isOn ? on.withAlpha ((juce::uint8) 56) : palette::dark);
    g.fillRoundedRectangle (track, corner);
    g.setColour (isOn ? on.withAlpha ((juce::uint8) 153) : palette::switchOff);
    g.drawRoundedRectangle (track, corner, 1.3f);

    const float thumbSize = ht - 6.0f;
    // Both positions leave 3 px to the track's end. At full height the thumb is 16 px wide,
    // starting 3 px into the 40 px track when off and 21 px when on, where it ends at 37.
    const float thumbLeft = isOn ? track.getX() + 37.0f - thumbSize : track.getX() + 3.0f;
    const juce::Rectangle<float> thumb (thumbLeft, track.getY() + 3.0f, thumbSize, thumbSize);

    if (isOn)
    {
        g.setColour (on.withAlpha (shouldDrawButtonAsHighlighted ? 0.7f : 0.5f));
        g.fillEllipse (thumb.expanded (4.0f));
        g.setColour (on);
    }
    else
    {
        g.setColour (palette::muted);
    }

    g.fillEllipse (thumb);
}

//==============================================================================
void NeonLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette::mid);
    g.setColour (accent.withAlpha ((juce::uint8) 102));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font NeonLookAndFeel::getPopupMenuFont()
{
    return juce::Font (14.0f, juce::Font::bold);
}

juce::Component* NeonLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // An explicit parent wins. Otherwise the menu is placed inside the target's top-level
    // component, and only without a target does null let it open as its own desktop window.
    if (auto* parent = options.getParentComponent())
        return parent;
    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();
    return nullptr;
}

//==============================================================================
void NeonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                    int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;

    g.setGradientFill (bodyGradient (palette::steel.darker (0.1f), 0.0f, 0.0f, 0.0f, h));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 7.0f);

    g.setColour (palette::ink.withAlpha ((juce::uint8) 217));
    g.fillRoundedRectangle (4.0f, 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f), 5.0f);

    juce::Path arrow;
    arrow.addTriangle (w - 23.0f, h * 0.5f - 3.0f, w - 13.0f, h * 0.5f - 3.0f, w - 18.0f, h * 0.5f + 4.0f);
    // The outline colour paints the arrow here; no outline is drawn with it.
    g.setColour (box.findColour (juce::ComboBox::outlineColourId).brighter (0.2f));
    g.fillPath (arrow);
}

juce::Font NeonLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f, juce::Font::bold);
}

void NeonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (12, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}

//==============================================================================
double NeonLookAndFeel::arcOriginProportion (juce::Slider& slider)
{
    // A range that crosses zero grows its arc from zero, others from the low end. With linear
    // mapping, -12 to 12 gives 0.5 and -24 to 6 gives 0.8, while 0 to 10 and -10 to 0 both give 0.
    // Asking the slider for the proportion keeps the origin right on skewed ranges too.
    const double low = slider.getMinimum(), high = slider.getMaximum();
    if (! (low < 0.0 && high > 0.0))
        return 0.0;
    return juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (0.0));
}

float NeonLookAndFeel::heroPlateRadius (int width, int height) noexcept
{
    // Must use the same 10 px inset as drawRotarySlider, which relies on this radius being 1.03
    // times its own r. A 110 x 130 area gives r = 50 and a plate radius of 51.5.
    const float w = (float) juce::jmax (width - 10, 0);
    const float h = (float) juce::jmax (height - 10, 0);
    return 1.03f * (juce::jmin (w, h) * 0.5f);
}

// Paints plate, track, value arc, knob and pointer in that order. Moving a step changes what
// covers what; the knob body, for instance, hides the inner ends of the ticks.
void NeonLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    const float w = (float) juce::jmax (width - 10, 0);
    const float h = (float) juce::jmax (height - 10, 0);
    const float cx = (float) x + 5.0f + w * 0.5f;
    const float cy = (float) y + 5.0f + h * 0.5f;
    const float r = juce::jmin (w, h) * 0.5f;
    // With NeonKnob's limits of 1.25 pi and 2.75 pi, a position of 0.5 gives 2 pi, which points
    // straight up.
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::Colour fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    const bool hero = (bool) slider.getProperties().getWithDefault (heroDialProperty, false);
    // Thickness t serves both the arc and the pointer, and k is the knob's outer radius. For r =
    // 50 a normal dial has t = 4.25 and k = 33, a hero dial t = 2.75 and k = 40: a thinner ring
    // around a larger knob.
    const float t = (hero ? 0.055f : 0.085f) * r;
    const float arcRadius = 0.93f * r;
    const float k = (hero ? 0.8f : 0.66f) * r;

    if (hero)
    {
        const auto plate = circleBox (cx, cy, heroPlateRadius (width, height));

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
        g.fillEllipse (plate.translated (0.0f, 0.035f * r).expanded (0.02f * r));

        g.setGradientFill (juce::ColourGradient (palette::ink.darker (0.15f), cx, cy - r,
                                                 palette::ink.brighter (0.06f), cx, cy + r, false));
        g.fillEllipse (plate);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
        g.drawEllipse (plate.reduced (1.2f), 1.0f);
    }

    g.setColour (palette::dark);
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, t);

    const float origin = (float) arcOriginProportion (slider);
    const float originAngle = rotaryStartAngle + origin * (rotaryEndAngle - rotaryStartAngle);

    // At the origin nothing is drawn, since the rounded ends would otherwise show as a lit dot.
    if (std::abs (sliderPos - origin) > 0.001f)
    {
        // The value may lie before the origin, so the angles are sorted: -6 on a -12 to 12 range
        // lights the stretch from 0.25 to 0.5.
        const float from = juce::jmin (originAngle, valueAngle), to = juce::jmax (originAngle, valueAngle);
        // The glow is four translucent strokes, from t + 10.4 wide at 0.4 alpha down to t + 2.6 at
        // 0.1. They overlap in the middle, building up to about 0.7 there, and fade to 0.4 at the
        // rim.
        for (int n = 4; n >= 1; --n)
        {
            g.setColour (fill.withAlpha ((float) n * 0.1f));
            strokeArc (g, cx, cy, arcRadius, from, to, t + 2.6f * (float) n);
        }

        g.setColour (fill.brighter (0.2f));
        strokeArc (g, cx, cy, arcRadius, from, to, t);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    g.fillEllipse (circleBox (cx, cy, k).translated (0.0f, 0.07f * r).expanded (0.03f * r));

    // Forty ticks 9 degrees apart, alternately light and dark, form the ribbed edge. They ignore
    // the value, so only the pointer and arc move.
    for (int i = 0; i < 40; ++i)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float) i / 40.0f;
        g.setColour ((i % 2) == 0 ? palette::steel.withAlpha ((juce::uint8) 140)
                                  : palette::dark.withAlpha ((juce::uint8) 178));
        g.drawLine (juce::Line<float> (onCircle (cx, cy, 0.99f * k, angle), onCircle (cx, cy, 0.86f * k, angle)), 1.4f);
    }

    const auto body = circleBox (cx, cy, 0.86f * k);
    // The gradient spans the full k although the body reaches only 0.86 of it, so the body never
    // quite shows the end colours.
    g.setGradientFill (bodyGradient (palette::steel, cx, cy - k, cx, cy + k));
    g.fillEllipse (body);
    // This faint tint uses the look-and-feel's accent, while the arc and pointer follow the
    // slider's own fill colour.
    g.setColour (accent.withAlpha ((juce::uint8) 11));
    g.fillEllipse (body);

    g.setColour (palette::steel.withAlpha ((juce::uint8) 115));
    g.drawEllipse (circleBox (cx, cy, 0.88f * k), 1.2f);

    // Dark at the top and lighter below, the reverse of the body, which makes the cap look sunken.
    g.setGradientFill (juce::ColourGradient (palette::dark, cx, cy - 0.5f * k,
                                             palette::mid.brighter (0.05f), cx, cy + 0.5f * k, false));
    g.fillEllipse (circleBox (cx, cy, 0.6f * k));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    g.fillEllipse (cx - 0.54f * k, cy - 0.54f * k, 1.08f * k, juce::jmin (1.08f * k, 0.5f * k));

    // Shares valueAngle with the arc, so the pointer and the arc's moving end agree.
    const auto pointerStart = onCircle (cx, cy, 0.12f * k, valueAngle);
    const auto pointerEnd = onCircle (cx, cy, 0.8f * k, valueAngle);
    const juce::Line<float> pointer (pointerStart, pointerEnd);

    // Three strokes of shrinking width give a halo, a coloured core and a white centre; drawn the
    // other way round, the wide ones would cover the narrow.
    g.setColour (fill.withAlpha ((juce::uint8) 89));
    g.drawLine (pointer, 2.2f * t);
    g.setColour (fill.brighter (0.6f));
    g.drawLine (pointer, t);
    g.setColour (juce::Colours::white);
    g.drawLine (pointer, 0.4f * t);

    g.setColour (fill.withAlpha ((juce::uint8) 153));
    g.fillEllipse (circleBox (pointerEnd.x, pointerEnd.y, 1.3f * t));
    g.setColour (juce::Colours::white);
    g.fillEllipse (circleBox (pointerEnd.x, pointerEnd.y, 0.55f * t));
}

} // namespace nui
