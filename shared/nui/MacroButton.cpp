/*
 * Draws a two-line button, toggles the bound parameter on a click and animates a glow. Mouse
 * handlers only set flags; the timer step eases the glow towards them, counts down a flash and
 * notices parameter changes made elsewhere. Painting records the lit state and glow colours it
 * used, and the timer compares against that record to decide whether to repaint. The second line
 * has two texts: the one on screen, and the one to return to when a flash ends.
 */
#include "MacroButton.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

MacroButton::MacroButton (juce::String captionText, juce::Colour accentColour)
    : caption (std::move (captionText)), accent (accentColour)
{
    startTimer (timerIntervalMs);
}

MacroButton::~MacroButton()
{
    stopTimer();
}

void MacroButton::setText (const juce::String& text)
{
    normalText = text;

    if (flashRemainingMs < 1)
        displayText = text;

    repaint();
}

void MacroButton::flash (const juce::String& text, int milliseconds)
{
    // Outside a flash the shown text is the one to return to; during one it is the old flash
    // message, which must not outlive the new flash.
    if (normalText.isEmpty() && flashRemainingMs < 1)
        normalText = displayText;

    displayText = text;
    // At least 1, so that a zero or negative time still counts as a flash and the timer can end
    // it.
    flashRemainingMs = juce::jmax (milliseconds, 1);
    repaint();
}

void MacroButton::bindParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The pointer is borrowed, so the parameter must outlive the button. No repaint is needed
    // here: if the new parameter is on, the next timer step sees the difference.
    param = state.getParameter (parameterId);
}

bool MacroButton::isOn() const noexcept
{
    // The value is normalised to 0..1; exactly 0.5 counts as off, as it does in mouseUp.
    return param != nullptr && param->getValue() > 0.5f;
}

void MacroButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MacroButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MacroButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void MacroButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;

    // The release arrives here even when the mouse was dragged off the button, so letting go
    // outside cancels the click.
    const bool inside = e.position.x >= 0.0f && e.position.x < (float) getWidth()
                     && e.position.y >= 0.0f && e.position.y < (float) getHeight();

    if (inside)
    {
        if (param != nullptr)
        {
            const float newValue = param->getValue() > 0.5f ? 0.0f : 1.0f;
            // The gesture pair lets the host record the toggle as one complete user edit.
            param->beginChangeGesture();
            param->setValueNotifyingHost (newValue);
            param->endChangeGesture();
        }

        // Runs after the toggle, so the handler sees the new state in isOn(). The button is still
        // used afterwards, so the handler must not delete it.
        if (onClick)
            onClick();
    }

    repaint();
}

void MacroButton::timerCallback()
{
    if (flashRemainingMs >= 1)
    {
        // Counts nominal steps, not clock time: 100 ms goes 67, 34, 1, -32 and so ends on the
        // fourth step. Late timer calls lengthen the flash.
        flashRemainingMs -= timerIntervalMs;

        if (flashRemainingMs <= 0)
        {
            flashRemainingMs = 0;
            displayText = normalText;
            repaint();
        }
    }

    const bool on = isOn();
    const float target = (on || hovered || pressed) ? 1.0f : 0.0f;
    // Each step closes 18 % of the remaining distance: from 0 towards 1 it gives 0.18, then about
    // 0.33.
    glow += (target - glow) * 0.18f;

    // The host may switch the parameter at any time; the glow only shows on an unlit face.
    if (on != paintedOn || (! on && ! (glowShades() == paintedShades)))
        repaint();
}

// Colours have 8-bit channels, so comparing these shades instead of the glow itself stops the
// repaints once the remaining movement is too small to alter a colour. The outline's alpha runs
// from about 0.41 at rest to 0.6 at full glow.
MacroButton::GlowShades MacroButton::glowShades() const
{
    const float v = 0.25f + 0.75f * glow;
    return { palette::steel.darker (0.1f - 0.05f * glow), accent.withAlpha (0.35f + 0.25f * v),
             juce::Colours::white.withAlpha (0.08f + 0.06f * glow) };
}

// All sizes derive from the face, which is inset by 5 on each side. A 120 x 50 button has a 110 x
// 40 face with radius 20, a lamp 7.2 across and a text area 80 x 30 at (20, 10). Sizes are clamped
// at zero, so a tiny button yields empty rectangles, not negative ones.
MacroButton::Layout MacroButton::layoutFor (int width, int height)
{
    Layout layout;

    const float w = (float) juce::jmax (0, width - 10);
    const float h = (float) juce::jmax (0, height - 10);
    const float r = juce::jmin (20.0f, h * 0.5f);

    layout.face = { 5.0f, 5.0f, w, h };
    layout.cornerRadius = r;

    const float s = juce::jmin (0.18f * h, 9.0f);
    layout.lamp = { 5.0f + 0.55f * r + 0.05f * s, 5.0f + 0.55f * r - 0.15f * s, s, s };

    const float t = juce::jmax (0.0f, h - 10.0f);
    layout.textArea = { juce::roundToInt (9.0f + 0.55f * r), 10,
                        juce::roundToInt (juce::jmax (0.0f, w - 2.0f * (4.0f + 0.55f * r))), juce::roundToInt (t) };

    layout.singleLineFontSize = juce::jlimit (9.0f, 18.0f, 0.34f * h);

    // The caption gets 48 % of the text height but at least 12 while that fits; the second row
    // takes what remains. A height of 30 splits into 14.4, a gap of 3 and 11.6 after one pixel is
    // held back; a height of 14 leaves the second row nothing.
    const float c = juce::jmin (t, juce::jmax (12.0f, 0.48f * t));
    const float rest = t - c;
    const float gap = juce::jmin (rest, 3.0f);
    const float d = juce::jmax (0.0f, rest - gap - 1.0f);

    // The caption shares its line with the lamp: it starts past the lamp and is centred in what
    // is left of the face, so a long caption in a narrow button never runs under the lamp.
    const int captionLeft = juce::jmax (layout.textArea.getX(), (int) std::ceil (layout.lamp.getRight()) + 3);
    const int captionRight = juce::roundToInt (layout.face.getRight() - 6.0f);
    layout.captionRow = { captionLeft, 10, juce::jmax (0, captionRight - captionLeft), juce::roundToInt (c) };
    layout.secondRow = { layout.textArea.getX(), juce::roundToInt (10.0f + c + gap), layout.textArea.getWidth(), juce::roundToInt (d) };
    layout.captionFontSize = juce::jlimit (8.5f, 14.0f, 0.9f * c);
    layout.secondFontSize = juce::jlimit (6.5f, 9.5f, 0.85f * d);

    return layout;
}

juce::Font MacroButton::fittedFont (const juce::String& text, float size, int width)
{
    juce::Font font (size, juce::Font::bold);

    // The size is tested before each cut, so 7.1 can still become 6.6, while a start of 7 or less
    // is not shrunk. Text that is still too wide is left to drawFittedText.
    while (font.getStringWidthFloat (text) > (float) width - 1.0f && size > 7.0f)
    {
        size -= 0.5f;
        font.setHeight (size);
    }

    return font;
}

void MacroButton::paint (juce::Graphics& g)
{
    const auto layout = layoutFor (getWidth(), getHeight());
    const auto& face = layout.face;
    const float r = layout.cornerRadius;
    const bool on = isOn();
    const auto shades = glowShades();
    // Recorded on every paint, whatever caused it; otherwise the timer would compare with stale
    // colours and repaint needlessly or miss a change.
    paintedOn = on;
    paintedShades = shades;

    if (on)
        g.setGradientFill (juce::ColourGradient (accent.brighter (0.25f), 0.0f, face.getY(),
                                                 accent.darker (0.35f), 0.0f, face.getBottom(), false));
    else
    {
        juce::ColourGradient gradient (shades.faceTop, 0.0f, face.getY(),
                                       palette::dark, 0.0f, face.getBottom(), false);
        gradient.addColour (0.5, palette::mid);
        g.setGradientFill (gradient);
    }

    g.fillRoundedRectangle (face, r);

    if (pressed)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 38));
        g.fillRoundedRectangle (face, r);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 51 : 15)));
    g.drawLine (5.0f + r, 6.5f, 5.0f + face.getWidth() - r, 6.5f, 1.3f);

    if (on)
    {
        g.setColour (accent.brighter (0.5f));
        g.drawRoundedRectangle (face, r, 1.4f);
    }
    else if (hovered || pressed)
    {
        g.setColour (shades.outline);
        g.drawRoundedRectangle (face, r, 1.0f);
    }

    const auto& lamp = layout.lamp;

    if (on)
    {
        g.setColour (palette::lampInk.withAlpha ((juce::uint8) 153));
        g.fillEllipse (lamp.expanded (2.5f));
        g.setColour (juce::Colours::white);
        g.fillEllipse (lamp);
    }
    else
    {
        g.setColour (palette::lampInk.withAlpha ((juce::uint8) 140));
        g.fillEllipse (lamp.expanded (1.0f));
        g.setColour (shades.lampRing);
        g.drawEllipse (lamp, 1.0f);
    }

    // Restores the clip on both ways out of this method. The union is needed because the caption
    // row can reach further right than the text area: to 109 against 100 on a 120 x 50 button.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (layout.textArea.getUnion (layout.captionRow));

    const auto captionColour = on ? palette::lampInk.darker (0.3f) : palette::text;
    const auto secondColour = on ? palette::lampInk.darker (0.1f).withAlpha ((juce::uint8) 217) : palette::muted;

    // Without a second line the caption is centred in the whole text area at the larger
    // single-line size.
    if (displayText.isEmpty())
    {
        g.setColour (captionColour);
        g.setFont (fittedFont (caption, layout.singleLineFontSize, layout.textArea.getWidth()));
        g.drawFittedText (caption, layout.textArea, juce::Justification::centred, 1);
        return;
    }

    g.setColour (captionColour);
    g.setFont (fittedFont (caption, layout.captionFontSize, layout.captionRow.getWidth()));
    g.drawFittedText (caption, layout.captionRow, juce::Justification::centred, 1);

    g.setColour (secondColour);
    g.setFont (fittedFont (displayText, layout.secondFontSize, layout.secondRow.getWidth()));
    g.drawFittedText (displayText, layout.secondRow, juce::Justification::centred, 1);
}

void MacroButton::setCaption (const juce::String& newCaption)
{
    // Editors can set the same caption repeatedly without causing a repaint.
    if (newCaption == caption)
        return;
    caption = newCaption;
    repaint();
}

} // namespace nui
