/*
 * Ties a page's widgets to processor parameters and supplies the styling, row arithmetic and panel
 * drawing that pages share. A page styles a choice first and attaches it second, then drops its
 * attachments before the widgets die. Layout and painting depend on the same fixed insets:
 * captionedInner leaves free the band into which drawPanel paints the caption, and captionFits
 * measures against that band, so a change to one has to be carried into the others.
 */
#include "PageWidgets.h"

#include "ArtColours.h"
#include "NeonPainters.h"
#include "RavikPalette.h"

#include <cmath>

namespace ravik_editor
{

void PageAttachments::attach (juce::ComboBox& box, const juce::String& parameterId)
{
    // An ID the state does not know leaves the box untitled and untied, without any error. The box
    // needs its items beforehand, because juce's attachment selects by position among the items
    // present as soon as it is made.
    if (auto* parameter = state.getParameter (parameterId))
    {
        box.setTitle (parameter->getName (64));
        combos.push_back (std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, box));
    }
}

void PageAttachments::attach (juce::Button& button, const juce::String& parameterId)
{
    if (auto* parameter = state.getParameter (parameterId))
        buttons.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, button));
}

void PageAttachments::clear()
{
    // Destroying an attachment takes it off its widget's listeners, so the widgets must still be
    // alive here.
    combos.clear();
    buttons.clear();
}

OnOffButton::OnOffButton() : juce::TextButton ("OFF")
{
    setClickingTogglesState (true);
}

void OnOffButton::setState (bool on)
{
    setToggleState (on, juce::dontSendNotification);
    showState();
}

void OnOffButton::clicked()
{
    // A toggling juce button has already flipped its state when clicked() runs, so the caption
    // follows the new state.
    showState();
    juce::TextButton::clicked();
}

void OnOffButton::buttonStateChanged()
{
    showState();
    juce::TextButton::buttonStateChanged();
}

void OnOffButton::showState()
{
    const juce::String caption = getToggleState() ? "ON" : "OFF";
    if (getButtonText() != caption)
        setButtonText (caption);
}

ParameterBar::ParameterBar (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Colour colour,
                            const juce::String& tooltip)
    : juce::Slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft)
{
    setColour (juce::Slider::trackColourId, withAlpha (colour, 0.45f));
    setColour (juce::Slider::textBoxTextColourId, colour.brighter (0.4f));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setTooltip (tooltip);
    if (auto* parameter = state.getParameter (parameterId))
    {
        setTitle (parameter->getName (64));
        // The attachment installs its own text functions on the slider, so the custom one below
        // must be set after it or it would be overwritten. The lambda keeps a plain pointer, so
        // the parameter has to outlive the bar.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *this);
        // The value reads in the parameter's own text and unit, as on the dials.
        textFromValueFunction = [parameter] (double value) {
            auto text = parameter->getText (parameter->convertTo0to1 ((float) value), 16);
            if (parameter->getLabel().isNotEmpty())
                text << " " << parameter->getLabel();
            return text;
        };
        updateText();
    }
}

ParameterBar::~ParameterBar()
{
    attachment.reset();
}

void returnKeyboardFocusToEditor (juce::Component& child)
{
    // The parent search starts above child, so the case where child is itself the editor is tested
    // first.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&child);
    if (editor == nullptr)
        editor = child.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor != nullptr && editor->isShowing() && editor->getWantsKeyboardFocus())
        editor->grabKeyboardFocus();
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

juce::Colour withAlpha (juce::Colour colour, float fraction)
{
    return art::withAlphaFraction (colour, fraction);
}

void styleChoice (juce::ComboBox& box, const juce::StringArray& items, juce::Colour colour, const juce::String& tooltip)
{
    // Item IDs start at 1 because juce keeps 0 for no selection. The list is appended, so styling
    // the same box twice would double its items.
    box.addItemList (items, 1);
    box.setColour (juce::ComboBox::textColourId, colour.brighter (0.3f));
    box.setTooltip (tooltip);
    box.setDescription (tooltip);
}

void styleSectionLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (boldFont (fontHeight));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
}

juce::Label* addSectionLabel (juce::Component& page, OwnedWidgets& list, const juce::String& text, juce::Colour colour, float fontHeight)
{
    auto label = std::make_unique<juce::Label>();
    // The raw pointer stays valid after the move, since only ownership passes to list; it dangles
    // once list drops the label.
    auto* raw = label.get();
    styleSectionLabel (*raw, text, colour, fontHeight);
    page.addAndMakeVisible (*raw);
    list.push_back (std::move (label));
    return raw;
}

juce::TextButton* buttonWithCaption (std::initializer_list<juce::TextButton*> buttons, const juce::String& caption) noexcept
{
    for (auto* b : buttons)
        if (b != nullptr && b->getButtonText() == caption)
            return b;
    return nullptr;
}

void styleToggle (juce::TextButton& button, juce::Colour onColour, const juce::String& tooltip)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, withAlpha (onColour, 0.85f));
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
}

void layoutRow (juce::Rectangle<int> row, const std::vector<juce::Component*>& components, int gap)
{
    const int n = (int) components.size();
    if (n == 0)
        return;

    // Cells are whole pixels: a 300 px row with five entries and gap 8 gives (300 - 32) / 5 = 53,
    // leaving 3 px unused at the right. A null entry still uses up its full cell and gap, which
    // makes it a spacer.
    const int cell = (row.getWidth() - gap * (n - 1)) / n;
    for (auto* component : components)
    {
        const auto slot = row.removeFromLeft (juce::jmax (0, cell));
        if (component != nullptr)
            component->setBounds (slot);
        row.removeFromLeft (gap);
    }
}

juce::Rectangle<int> centredBox (juce::Rectangle<int> cell, int w, int h)
{
    return { cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h };
}

int percentOf (int length, float fraction)
{
    return (int) ((float) length * fraction);
}

juce::Rectangle<int> captionedInner (juce::Rectangle<int> panel, juce::Component* label)
{
    // Content starts 8 + 1 + 18 = 27 px below the panel's top and ends 8 px above its bottom, so a
    // 155 px panel leaves 120 px.
    auto inner = panel.reduced (12, 8);
    const auto labelSlot = inner.removeFromTop (juce::jmin (1, inner.getHeight()));
    // The caption is painted into the band; its label stays as the section's name only, hidden
    // (a visible label one pixel high would be a text nobody can read).
    if (label != nullptr)
    {
        label->setBounds (labelSlot);
        label->setVisible (false);
    }
    inner.removeFromTop (18);
    return inner;
}

void place (juce::Component* c, juce::Rectangle<int> r)
{
    if (c != nullptr)
        c->setBounds (r);
}

int captionWidth (const juce::String& caption)
{
    // drawSectionHeader: a 17 px dot lead-in, 10.5 px bold text tracked by 2 px per letter.
    const juce::Font font (10.5f, juce::Font::bold);
    return (int) std::ceil (17.0f + font.getStringWidthFloat (caption) + 2.0f * (float) caption.length());
}

bool captionFits (const juce::String& caption, juce::Rectangle<int> panel)
{
    // The 24 px are the 12 px insets drawPanel leaves at either side of the caption.
    return captionWidth (caption) <= panel.getWidth() - 24;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> panel, const juce::String& caption, juce::Colour panelColour)
{
    if (panel.getWidth() < 1 || panel.getHeight() < 1)
        return;

    const auto r = panel.toFloat();
    g.setColour (RavikPalette::panelFill.withAlpha ((juce::uint8) 184));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (panelColour.withAlpha ((juce::uint8) 76));
    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);

    if (caption.isNotEmpty())
        nui::drawSectionHeader (g, { panel.getX() + 12, panel.getY() + 6, juce::jmax (0, panel.getWidth() - 24),
                                     juce::jmin (juce::jmax (0, panel.getHeight() - 12), 16) },
                                caption, panelColour);
}

} // namespace ravik_editor
