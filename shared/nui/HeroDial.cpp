/*
 * Lets one dial from 0 to 100 drive several parameters, each along its own target from lo to hi. A
 * drag or a typed number opens the host gestures, changes the dial and so runs
 * sendDialToParameters. In the other direction the timer averages the parameters back into the
 * dial, unless the mouse holds it. resized places the dial, value and status line, and leaves the
 * status bounds in the component's properties for painting.
 */
#include "HeroDial.h"

#include "NeonLookAndFeel.h"
#include "TypedNumber.h"

#include "ndsp_Math.h"

#include <cmath>

namespace nui
{

namespace
{
const juce::Identifier receiptX ("receiptX"), receiptY ("receiptY"), receiptW ("receiptW"), receiptH ("receiptH");

constexpr float glowStep = 0.06544985f;   // 96 ticks of 83 ms per breath
constexpr float fullTurn = 6.2831855f;
// The glow's radius as a share of the dial's width: the least, and how much a breath adds.
constexpr float minGlowShare = 0.42f;
constexpr float glowShareSwing = 0.02f;
} // namespace

HeroDial::HeroDial (juce::AudioProcessorValueTreeState& stateToUse, juce::String titleText, juce::String receiptText,
                    juce::Colour accentColour, std::vector<Target>&& targetsToDrive)
    : state (stateToUse),
      title (std::move (titleText)),
      receipt (std::move (receiptText)),
      accent (accentColour),
      glowColour (accentColour),
      targets (std::move (targetsToDrive))
{
    for (const auto& target : targets)
    {
        // params and spans share the index of targets. An unknown ID yields a null entry, which
        // stays in place to keep the three lists aligned.
        params.push_back (state.getParameter (target.parameterId));
        // The signed width is kept as first given, since rebaseTargets may clip lo and hi and
        // would otherwise shrink the span on repeated calls.
        spans.push_back (target.hi - target.lo);
    }

    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.getProperties().set (NeonLookAndFeel::heroDialProperty, true);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    dial.setColour (juce::Slider::rotarySliderFillColourId, accent);
    dial.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    dial.setRange (0.0, 100.0, 0.1);
    dial.setDoubleClickReturnValue (true, 50.0);
    dial.setTooltip (title + ": one knob that dials in the whole sound. Switch to PRO for full control.");
    addAndMakeVisible (dial);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (juce::Font (20.0f, juce::Font::bold));
    valueLabel.setColour (juce::Label::textColourId, accent.brighter (0.2f));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, palette::editBack);
    valueLabel.setColour (juce::Label::textWhenEditingColourId, palette::text);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, glowColour.withAlpha ((juce::uint8) 153));
    // A double-click opens the editor, a single click does not, and losing focus keeps the typed
    // text.
    valueLabel.setEditable (false, true, false);
    valueLabel.setTooltip ("Double-click to type an exact amount (0-100). Shift-drag the knob for fine moves.");
    valueLabel.setAccessible (false);
    valueLabel.onEditorShow = [this] { showValueEditor(); };
    valueLabel.onTextChange = [this] { applyTypedValue(); };
    addAndMakeVisible (valueLabel);

    dial.onDragStart = [this] { beginGestures(); };
    dial.onDragEnd = [this] { endGestures(); };
    dial.onValueChange = [this] { sendDialToParameters(); };

    // The dial takes its position from the parameters before the text is made from it, and sends
    // nothing back.
    syncFromParameters();
    updateValueText();
    startTimer (timerIntervalMs);
}

HeroDial::~HeroDial()
{
    // No parameter may be left inside an open host gesture.
    endGestures();
    stopTimer();
}

float HeroDial::currentRealValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // Snapping gives the value on the parameter's own steps, in the same units as lo and hi.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

void HeroDial::sendDialToParameters()
{
    // A dial position derived from the parameters must not be written back, or their average would
    // overwrite the individual values.
    if (syncing)
        return;

    const float t = (float) dial.getValue() / 100.0f;

    // With the dial at 25, a target from 2 to 6 gets 3 and a reversed one from 6 to 2 gets 5.
    for (size_t i = 0; i < targets.size(); ++i)
        if (auto* parameter = params[i])
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (targets[i].lo + (targets[i].hi - targets[i].lo) * t));

    updateValueText();
}

void HeroDial::syncFromParameters()
{
    if (params.empty())
        return;

    float sum = 0.0f;
    int count = 0;

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& target = targets[i];

        // A target of no width has no position and would divide by zero.
        if (params[i] == nullptr || ndsp::approximatelyEqual (target.lo, target.hi))
            continue;

        const float real = currentRealValue (*params[i]);
        // A parameter moved beyond its target counts as the nearer end.
        sum += juce::jlimit (0.0f, 1.0f, (real - target.lo) / (target.hi - target.lo));
        ++count;
    }

    if (count > 0)
    {
        const juce::ScopedValueSetter<bool> settingFromParameters (syncing, true);
        dial.setValue (100.0 * (double) sum / (double) count, juce::dontSendNotification);
    }
}

// Moves each target around its parameter's present value without changing the parameter. With a
// range of 0 to 10, a span of 4 and a value of 9, the target 7 to 11 slides to 6 to 10, and that
// parameter then counts as 75 on the dial.
void HeroDial::rebaseTargets()
{
    for (size_t i = 0; i < targets.size(); ++i)
    {
        auto* parameter = params[i];

        if (parameter == nullptr || ndsp::approximatelyEqual (spans[i], 0.0f))
            continue;

        const float real = currentRealValue (*parameter);
        const auto& range = parameter->getNormalisableRange();
        const float start = range.start, end = range.end;

        const float half = spans[i] * 0.5f;
        const float a = real - half, b = real + half;
        // A reversed target has a above b; the range check needs them sorted, while lo and hi keep
        // their direction.
        const float low = juce::jmin (a, b), high = juce::jmax (a, b);

        float shift = 0.0f;

        if (start > low)
            shift = start - low;
        else if (end < high)
            shift = end - high;

        // After the shift this clips only a span wider than the parameter's range.
        targets[i].lo = juce::jlimit (start, end, a + shift);
        targets[i].hi = juce::jlimit (start, end, b + shift);
    }

    syncFromParameters();
    updateValueText();
}

void HeroDial::beginGestures()
{
    // Keeps begin and end calls paired: a second begin, or an end without a begin, reaches no
    // parameter.
    if (gestureOpen)
        return;

    gestureOpen = true;

    for (auto* parameter : params)
        if (parameter != nullptr)
            parameter->beginChangeGesture();
}

void HeroDial::endGestures()
{
    if (! gestureOpen)
        return;

    gestureOpen = false;

    for (auto* parameter : params)
        if (parameter != nullptr)
            parameter->endChangeGesture();
}

void HeroDial::showValueEditor()
{
    if (auto* editor = valueLabel.getCurrentTextEditor())
    {
        editor->setJustification (juce::Justification::centred);
        editor->setInputRestrictions (6, "0123456789.");
        // Replaces the rounded percentage with the dial's value to one decimal, without the % sign
        // that the input filter excludes.
        editor->setText (juce::String (dial.getValue(), 1), false);
        editor->selectAll();
    }
}

void HeroDial::applyTypedValue()
{
    if (const auto typed = readTypedNumber (valueLabel.getText(), "0123456789.", false))
    {
        beginGestures();
        // The notification must be synchronous, so that sendDialToParameters runs before the
        // gestures close.
        dial.setValue (juce::jlimit (0.0, 100.0, *typed), juce::sendNotificationSync);
        endGestures();
    }

    // Needed even when the dial did not move: unreadable text gives way to the current value, and
    // 250 becomes 100%.
    updateValueText();
}

void HeroDial::updateValueText()
{
    // The timer comes through here too and would otherwise replace text while it is being typed.
    if (valueLabel.isBeingEdited())
        return;

    valueLabel.setText (juce::String (juce::roundToInt (dial.getValue())) + "%", juce::dontSendNotification);
}

void HeroDial::setReceipt (const juce::String& text)
{
    // Editors set the status line on every timer step; an unchanged line costs nothing.
    if (text == receipt)
        return;

    const auto before = receiptArea();
    receipt = text;
    repaint (before.getUnion (receiptArea()));
}

// Recolours the glow, the dial's fill and the edit outline; the title and the value text keep the
// constructor's accent.
void HeroDial::setAccent (juce::Colour colour)
{
    glowColour = colour;
    dial.setColour (juce::Slider::rotarySliderFillColourId, colour);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, colour.withAlpha ((juce::uint8) 153));
    repaint();
}

juce::Rectangle<int> HeroDial::receiptTextArea() const
{
    auto status = getReceiptBounds();

    if (status.getWidth() < 1 || status.getHeight() < 1)
    {
        // Used when resized reserved no status strip, as with a receipt that was empty then. The
        // 50 px are the value's 24, a gap of 4 and a line of 22, so the text lands just above the
        // value.
        const int fallback = juce::jmin (50, getHeight());
        status = { 0, getHeight() - fallback, getWidth(), juce::jmin (22, fallback) };
    }

    // The fallback strip may overlap the dial, so the text is pushed to at least 6 px below it.
    status.setY (juce::jmax (status.getY(), dial.getBottom() + 6));
    return status;
}

juce::Rectangle<int> HeroDial::receiptArea() const
{
    // The shadow is drawn a pixel lower; a glyph's edge may reach a pixel past its box.
    const auto status = receiptTextArea();
    return status.getUnion (status.translated (0, 1)).expanded (2);
}

float HeroDial::widestGlowRadius() const
{
    return (minGlowShare + glowShareSwing) * (float) dial.getWidth();
}

// Sized for the widest glow rather than the current one, so a shrinking glow leaves no rim behind.
// A 210 px dial has a widest radius of 92.4.
juce::Rectangle<int> HeroDial::glowArea() const
{
    const auto dialBounds = dial.getBounds().toFloat();
    const float widest = widestGlowRadius();
    return juce::Rectangle<float> (2.0f * widest, 2.0f * widest).withCentre (dialBounds.getCentre())
               .getSmallestIntegerContainer().expanded (1);
}

bool HeroDial::isGlowVisible() const
{
    // Under another look and feel no plate can be assumed to cover the glow.
    if (dynamic_cast<NeonLookAndFeel*> (&dial.getLookAndFeel()) == nullptr)
        return true;

    // The plate is opaque; a glow ending a pixel inside its edge is never seen.
    return widestGlowRadius() + 1.0f > NeonLookAndFeel::heroPlateRadius (dial.getWidth(), dial.getHeight());
}

juce::Rectangle<int> HeroDial::getReceiptBounds() const
{
    const auto& props = getProperties();
    return { (int) props.getWithDefault (receiptX, 0), (int) props.getWithDefault (receiptY, 0),
             (int) props.getWithDefault (receiptW, 0), (int) props.getWithDefault (receiptH, 0) };
}

// Centres the component across the editor at a height derived from the editor's size, then fits it
// into the area. For a 1000 x 700 editor at the origin, an area of 1000 x 500 from y 100 and a
// receipt, size is 201 and the bounds are 315, 244, 371 x 349.
void HeroDial::placeIn (juce::Rectangle<int> area, juce::Rectangle<int> editorBounds)
{
    const int extra = receipt.isNotEmpty() ? 148 : 78;
    const float editorWidth = (float) editorBounds.getWidth();

    int size = juce::jmax (84, area.getHeight() - extra);
    size = juce::jmin (size, area.getWidth() - 56, (int) (editorWidth * 0.13f * 1.55f), 210);

    int height = size + extra;
    int width = juce::jmax (320, size + 170);
    int x = (int) ((float) editorBounds.getX() + 0.5f * editorWidth) - width / 2;

    const int centreY = (int) ((float) editorBounds.getY() + 0.6f * (float) editorBounds.getHeight()
                               - editorWidth * 0.13f * 0.32f);
    int y = centreY - size / 2 - 34;

    // The bottom edge is corrected first and the top last, so the top wins if both cannot hold.
    if (y + height > area.getBottom())
        y = area.getBottom() - height;

    y = juce::jmax (y, area.getY());

    // Too tall for the area: it takes the full height and is centred across the area instead of
    // the editor.
    if (height > area.getHeight())
    {
        y = area.getY();
        height = area.getHeight();
        width = juce::jmin (width, area.getWidth());
        x = area.getX() + (area.getWidth() - width) / 2;
    }

    setBounds (x, y, width, height);
}

// Stacks the strips upwards from the bottom and gives the dial what is left below the title. At
// 371 x 349 with a receipt the value starts at 325 and the status at 299; 253 px remain, and a
// dial of 210 starts at y 55.
void HeroDial::resized()
{
    const int width = getWidth();
    const int titleHeight = juce::jmin (34, getHeight());
    int bottom = getHeight();
    int remaining = getHeight() - titleHeight;

    auto takeFromBottom = [&] (int wanted)
    {
        // Capping at what remains lets later strips shrink to nothing in a low component instead
        // of going negative.
        const int taken = juce::jmin (wanted, remaining);
        bottom -= taken;
        remaining -= taken;
        return taken;
    };

    const int valueHeight = takeFromBottom (24);
    valueLabel.setBounds (0, bottom, width, valueHeight);

    juce::Rectangle<int> status;

    if (receipt.isNotEmpty())
    {
        takeFromBottom (4);
        const int statusHeight = takeFromBottom (22);
        status = { 0, bottom, width, statusHeight };
        takeFromBottom (12);
    }
    else
    {
        takeFromBottom (8);
    }

    const int d = remaining;
    const int size = juce::jmax (0, juce::jmin (d - 8, 210, width - 20));
    dial.setBounds ((width - size) / 2, titleHeight + (d - size) / 2, size, size);

    // Stored without a receipt too: the empty rectangle replaces old bounds and makes
    // receiptTextArea use its fallback.
    auto& props = getProperties();
    props.set (receiptX, status.getX());
    props.set (receiptY, status.getY());
    props.set (receiptW, status.getWidth());
    props.set (receiptH, status.getHeight());
}

void HeroDial::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const auto dialBounds = dial.getBounds().toFloat();

    // Maps the sine to 0..1, so the radius on a 210 px dial swings between 88.2 and 92.4.
    const float e = 0.5f + 0.5f * std::sin (glowPhase);
    const float glowAlpha = 0.02f + 0.018f * e;
    const float glowRadius = (minGlowShare + glowShareSwing * e) * dialBounds.getWidth();

    if (glowRadius > 0.0f)
    {
        const auto centre = dialBounds.getCentre();
        g.setGradientFill (juce::ColourGradient (glowColour.withAlpha (glowAlpha), centre,
                                                 glowColour.withAlpha (0.0f), centre.translated (glowRadius, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (centre));
    }

    const juce::Font titleFont (17.0f, juce::Font::bold);
    const juce::Rectangle<float> titleArea (0.0f, 0.0f, (float) width, (float) juce::jmax (0, juce::jmin (height, 34) - 8));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 166));
    drawTrackedText (g, title, titleArea.translated (0.0f, 1.2f), titleFont, juce::Justification::centred, 2.0f);
    g.setColour (accent.brighter (0.15f));
    drawTrackedText (g, title, titleArea, titleFont, juce::Justification::centred, 2.0f);

    if (receipt.isEmpty())
        return;

    const auto status = receiptTextArea();

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.drawFittedText (receipt, status.translated (0, 1), juce::Justification::centred, 1);
    g.setColour (palette::muted.brighter (0.35f));
    g.drawFittedText (receipt, status, juce::Justification::centred, 1);
}

void HeroDial::timerCallback()
{
    glowPhase += glowStep;

    // Subtracting a turn, rather than resetting to 0, keeps the breath free of a jump.
    if (glowPhase > fullTurn)
        glowPhase -= fullTurn;

    if (isGlowVisible())
        repaint (glowArea());

    // During a drag the dial leads. Parameters that snap to steps would average to a slightly
    // different position and pull the knob away from the mouse.
    if (! dial.isMouseButtonDown())
    {
        syncFromParameters();
        updateValueText();
    }
}

} // namespace nui
