#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <memory>
#include <vector>

/** What Ravik's pages share to build and place their widgets: parameter attachments kept for a
    page's lifetime, the styling of its choices and captions, row layouts and the panel art. */
namespace ravik_editor
{

/** The parameter attachments of one page. */
class PageAttachments
{
public:
    explicit PageAttachments (juce::AudioProcessorValueTreeState& stateToUse) : state (stateToUse) {}

    /** Ties a choice to a parameter and takes the parameter's name as the box's title. */
    void attach (juce::ComboBox& box, const juce::String& parameterId);
    void attach (juce::Button& button, const juce::String& parameterId);

    /** Lets go of every widget; a page calls it first thing in its destructor, while the widgets
        the attachments listen to still exist. */
    void clear();

private:
    juce::AudioProcessorValueTreeState& state;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> combos;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttons;
};

/** A clicking switch whose caption says its state: "ON" while on, "OFF" while off, whether the
    click, the host or a preset changed it. */
class OnOffButton : public juce::TextButton
{
public:
    OnOffButton();

    /** Sets the state without a click notification, and the caption with it. */
    void setState (bool on);

private:
    void clicked() override;
    void buttonStateChanged() override;
    void showState();
};

/** A parameter as a flat bar that shows its value as text and is dragged sideways: for rows too
    low for a dial (LFO rates, matrix amounts). */
class ParameterBar : public juce::Slider
{
public:
    ParameterBar (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Colour colour,
                  const juce::String& tooltip);
    ~ParameterBar() override;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

/** After a file dialog closes the keyboard belongs to no one: the editor that holds `child`
    takes it back, so its shortcuts and the playable keys answer without a click first. */
void returnKeyboardFocusToEditor (juce::Component& child);

juce::Font boldFont (float height);

/** Alpha replaced by a fraction, rounded to the nearest byte. */
juce::Colour withAlpha (juce::Colour colour, float fraction);

/** A choice's items, text colour and tooltip (also its accessible description). */
void styleChoice (juce::ComboBox& box, const juce::StringArray& items, juce::Colour colour, const juce::String& tooltip);

/** A bold, left-aligned caption. */
void styleSectionLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float fontHeight);

/** The widgets a page owns through a list and reaches through named pointers. */
using OwnedWidgets = std::vector<std::unique_ptr<juce::Component>>;

/** A section caption (styleSectionLabel) shown on page and owned by list. */
juce::Label* addSectionLabel (juce::Component& page, OwnedWidgets& list, const juce::String& text, juce::Colour colour, float fontHeight);

/** The first of buttons (null entries skipped) whose caption is `caption`; null when none. */
juce::TextButton* buttonWithCaption (std::initializer_list<juce::TextButton*> buttons, const juce::String& caption) noexcept;

/** A clicking toggle whose "on" fill is the given colour. */
void styleToggle (juce::TextButton& button, juce::Colour onColour, const juce::String& tooltip);

/** Places components side by side in a row, gap apart; empty slots keep only their gap. */
void layoutRow (juce::Rectangle<int> row, const std::vector<juce::Component*>& components, int gap);

/** A box of the given size centred in a cell (its size kept even when the cell is smaller). */
juce::Rectangle<int> centredBox (juce::Rectangle<int> cell, int w, int h);

int percentOf (int length, float fraction);

/** The inner part of a captioned panel: reduced by (12, 8), a 1 px slot for the section label
    (hidden: the caption itself is painted) and the 18 px caption band skipped. */
juce::Rectangle<int> captionedInner (juce::Rectangle<int> panel, juce::Component* label);

void place (juce::Component* c, juce::Rectangle<int> r);

/** The width a caption drawn by drawPanel takes, its dot lead-in included. */
int captionWidth (const juce::String& caption);

/** Whether a caption drawn by drawPanel fits its panel's caption band. */
bool captionFits (const juce::String& caption, juce::Rectangle<int> panel);

/** A rounded page panel with an optional caption in the panel's colour. */
void drawPanel (juce::Graphics& g, juce::Rectangle<int> panel, const juce::String& caption, juce::Colour panelColour);

} // namespace ravik_editor
