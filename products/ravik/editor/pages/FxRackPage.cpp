/*
 * Builds and lays out one strip of controls per rack effect and keeps the strips in the order held
 * by the processor. The constructor makes a Section for each effect, and the processor's
 * comma-separated order string decides where it goes: moveEffect rewrites that string, then
 * resized reads it back, sets the frames and fills laidOut, which paint walks to draw the panels
 * and titles. The EQ takes its own path, since its switch is derived from two gain parameters:
 * eqSwitchClicked writes the gains and refreshFromTimer brings the switch back in line when they
 * change elsewhere.
 */
#include "FxRackPage.h"

#include "NeonPainters.h"
#include "ParameterGesture.h"
#include "ParameterIds.h"
#include "RavikPalette.h"

using namespace ravik_editor;

namespace
{
using Palette = RavikPalette;
}

// The pointers are borrowed from the Section, which keeps ownership, so the list is good only
// while the Section lives. A strip without a choice gives a shorter list, not a null entry.
std::vector<juce::Component*> FxRackPage::Section::widgets() const
{
    std::vector<juce::Component*> list;
    if (onButton != nullptr)
        list.push_back (onButton.get());
    if (choice != nullptr)
        list.push_back (choice.get());
    for (const auto& knob : knobs)
        list.push_back (knob.get());
    return list;
}

FxRackPage::FxRackPage (RavikProcessor& processorToEdit) : processor (processorToEdit)
{
    // The page itself lets clicks through; its child controls still receive theirs.
    setInterceptsMouseClicks (false, true);

    using Knobs = std::vector<std::pair<juce::String, juce::String>>;
    // The first argument is the number that stands for the effect in the processor's order string.
    // It must match the tokens there, since resized finds a strip by comparing the two.
    addSection (0, "DISTORT", "dstOn", Knobs { { "dstDrive", "DRIVE" }, { "dstMix", "MIX" } }, "dstChar",
                ravik::distortionCharacterNames(), "Saturation character. All of them run oversampled (Eco 2x / HQ 4x).");
    addSection (1, "CHORUS", "choOn", Knobs { { "choRate", "RATE" }, { "choDepth", "DEPTH" }, { "choMix", "MIX" } }, {}, {}, {});
    addSection (2, "PHASER", "phsOn", Knobs { { "phsRate", "RATE" }, { "phsDepth", "DEPTH" }, { "phsMix", "MIX" } }, {}, {}, {});
    addSection (3, "DELAY", "dlyOn", Knobs { { "dlyFb", "FEEDBACK" }, { "dlyMix", "MIX" } }, "dlySync",
                ravik::delayTimeNames(), "Delay time, locked to host tempo.");
    addSection (4, "REVERB", "rvbOn", Knobs { { "rvbSize", "SIZE" }, { "rvbShim", "SHIMMER" }, { "rvbMix", "MIX" } }, {}, {}, {});
    // The empty switch parameter id is what makes addSection treat this strip as the EQ and wire
    // its button to the gains.
    addSection (5, "EQ", {}, Knobs { { "eqLow", "LOW" }, { "eqHigh", "HIGH" } }, {}, {}, {});
    addSection (6, "COMP", "cmpOn", Knobs { { "cmpAmt", "AMOUNT" } }, {}, {}, {});
    addSection (7, "WIDTH", "widOn", Knobs { { "widAmt", "AMOUNT" } }, {}, {}, {});
}

FxRackPage::~FxRackPage()
{
    // The attachments member is declared before sections, so it would be destroyed after the
    // buttons and choices it is tied to. Clearing it here releases them while they still exist.
    attachments.clear();
}

void FxRackPage::addSection (int effectId, const juce::String& title, const juce::String& onParameterId,
                             const std::vector<std::pair<juce::String, juce::String>>& knobs,
                             const juce::String& choiceParameterId, const juce::StringArray& choiceItems,
                             const juce::String& choiceTooltip)
{
    auto section = std::make_unique<Section>();
    section->id = effectId;
    section->title = title;

    // The click handler captures the effect's id, not its place, so an arrow keeps moving the same
    // effect after the rack has been reordered.
    const auto makeArrow = [this, effectId] (juce::TextButton& button, const char* utf8Text, const char* tooltip, int step) {
        button.setButtonText (juce::String (juce::CharPointer_UTF8 (utf8Text)));
        button.setTooltip (tooltip);
        button.onClick = [this, effectId, step] { moveEffect (effectId, step); };
        addAndMakeVisible (button);
    };
    makeArrow (section->upButton, "\xe2\x96\xb2", "Move this effect earlier in the rack.", -1);
    makeArrow (section->downButton, "\xe2\x96\xbc", "Move this effect later in the rack.", +1);

    // The EQ gets a switch too; only the wiring below differs.
    section->onButton = std::make_unique<OnOffButton>();
    styleToggle (*section->onButton, Palette::accent, {});
    section->onButton->setTitle (title + " on/off");
    addAndMakeVisible (*section->onButton);
    if (onParameterId.isNotEmpty())
    {
        attachments.attach (*section->onButton, onParameterId);
    }
    else
    {
        // This raw pointer stays valid when the unique_ptr is moved into sections at the end,
        // because the Section itself does not move on the heap.
        eqSection = section.get();
        section->onButton->setTooltip ("The EQ runs while a gain is off 0 dB. OFF sets both to 0 dB; ON brings back the gains it set aside.");
        section->onButton->onClick = [this] { eqSwitchClicked(); };
        section->onButton->setState (eqIsActive());
    }

    if (choiceParameterId.isNotEmpty())
    {
        section->choice = std::make_unique<juce::ComboBox>();
        styleChoice (*section->choice, choiceItems, Palette::accent, choiceTooltip);
        addAndMakeVisible (*section->choice);
        attachments.attach (*section->choice, choiceParameterId);
    }

    // Knobs are handed the parameter tree and their id directly, so they do not go through
    // attachments as the switch and the choice do.
    for (const auto& [id, label] : knobs)
    {
        section->knobs.push_back (std::make_unique<nui::NeonKnob> (processor.apvts, id, label, Palette::accent));
        addAndMakeVisible (*section->knobs.back());
    }

    sections.push_back (std::move (section));
}

// Finds the effect's token and shifts it by step. With the order "0,1,2,3", effect 2 and step -1,
// position is 2 and target 1, giving "0,2,1,3". An effect missing from the order, or a target past
// either end, leaves the order untouched.
void FxRackPage::moveEffect (int effectId, int step)
{
    auto tokens = juce::StringArray::fromTokens (processor.fxOrderString(), ",", {});
    const int position = tokens.indexOf (juce::String (effectId));
    if (position < 0)
        return;

    const int target = position + step;
    if (target < 0 || target >= tokens.size())
        return;

    tokens.move (position, target);
    processor.setFxOrderString (tokens.joinIntoString (","));
    // The layout reads the order just stored, so this has to come after setFxOrderString. The
    // repaint is needed because panels and titles are drawn by the page and not by child
    // components.
    resized();
    repaint();
}

// A gain within 0.05 of zero counts as off, so a leftover of 0.04 does not light the switch;
// either gain at 0.05 or beyond, up or down, does.
bool FxRackPage::eqIsActive() const
{
    return std::abs (rawParameterValue (processor.apvts, "eqLow")) >= 0.05f
           || std::abs (rawParameterValue (processor.apvts, "eqHigh")) >= 0.05f;
}

// Reads the toggle state as the state the click asked for. With gains of 3 and -2, OFF stores both
// and writes zeros, and the next ON writes 3 and -2 back. The stored pair is kept until the next
// OFF replaces it.
void FxRackPage::eqSwitchClicked()
{
    auto& button = *eqSection->onButton;
    if (! button.getToggleState())
    {
        // Both gains must be read before the zeros are written, or there would be nothing to bring
        // back.
        setAsideLow = rawParameterValue (processor.apvts, "eqLow");
        setAsideHigh = rawParameterValue (processor.apvts, "eqHigh");
        writeParameterGesture (processor.apvts, "eqLow", 0.0f);
        writeParameterGesture (processor.apvts, "eqHigh", 0.0f);
    }
    else if (std::abs (setAsideLow) >= 0.05f || std::abs (setAsideHigh) >= 0.05f)
    {
        writeParameterGesture (processor.apvts, "eqLow", setAsideLow);
        writeParameterGesture (processor.apvts, "eqHigh", setAsideHigh);
    }
    // With nothing set aside there is nothing to switch on: the switch shows what the gains say.
    button.setState (eqIsActive());
}

void FxRackPage::refreshFromTimer()
{
    // Sets the switch only when it disagrees with the gains, so a quiet timer tick changes
    // nothing; a hidden page skips the check.
    if (eqSection != nullptr && isVisible())
        if (const bool active = eqIsActive(); active != eqSection->onButton->getToggleState())
            eqSection->onButton->setState (active);
}

void FxRackPage::resized()
{
    auto page = getLocalBounds();
    const auto order = juce::StringArray::fromTokens (processor.fxOrderString(), ",", {});
    // Rounds up, so eight sections in three columns give (8 + 2) / 3 = 3 rows. The count comes
    // from the sections, not from the order string.
    const int rows = ((int) sections.size() + columns - 1) / columns;
    constexpr int gap = 10;
    // The gaps are taken off before dividing: a page 920 px wide gives (920 - 20) / 3 = 300 px per
    // strip.
    const int stripWidth = (page.getWidth() - gap * (columns - 1)) / columns;
    const int stripHeight = (page.getHeight() - gap * (rows - 1)) / juce::jmax (1, rows);

    // Cleared first so that a section whose id is absent from the order ends up with an empty
    // frame and is not painted.
    laidOut.clear();
    for (auto& section : sections)
        section->frame = {};

    int slot = 0;
    for (const auto& token : order)
    {
        auto found = std::find_if (sections.begin(), sections.end(),
                                   [&token] (const auto& s) { return juce::String (s->id) == token; });
        // An unknown token is skipped without using up a slot, so it leaves no hole in the grid.
        if (found == sections.end())
            continue;

        auto& section = **found;
        // Slot 4, for example, falls in column 1 of row 1.
        const int column = slot % columns, row = slot / columns;
        ++slot;
        section.frame = { page.getX() + column * (stripWidth + gap), page.getY() + row * (stripHeight + gap),
                          juce::jmax (0, stripWidth), juce::jmax (0, stripHeight) };
        laidOut.push_back (&section);

        // Left: the title (painted) over the two arrows; right: the switch, the choice and the knobs.
        auto inner = section.frame.reduced (10, 6);
        auto arm = inner.removeFromLeft (armWidth);
        // Leaves room for the title that paint draws in this corner.
        arm.removeFromTop (20);
        auto arrows = centredBox (arm, armWidth, 26);
        section.upButton.setBounds (arrows.removeFromLeft (armWidth / 2).reduced (2, 0));
        section.downButton.setBounds (arrows.reduced (2, 0));
        inner.removeFromLeft (6);

        // The switch, with the choice under it when the effect has one, in one column; the
        // choice is as wide as its longest item needs.
        const int switchWidth = 48;
        int columnWidth = switchWidth;
        if (section.choice != nullptr)
        {
            const juce::Font font (14.0f);
            int longest = 0;
            for (int i = 0; i < section.choice->getNumItems(); ++i)
                longest = juce::jmax (longest, font.getStringWidth (section.choice->getItemText (i)));
            // The choice gets 46 px beyond its longest text, so 90 px of text makes a column 136
            // px wide; the switch width is the lower limit.
            columnWidth = juce::jmax (switchWidth, longest + 46);
        }
        auto controlColumn = inner.removeFromLeft (columnWidth);
        // With a choice the pair sits a little low, clear of the title over the strip's corner.
        const int middle = controlColumn.getCentreY() + (section.choice != nullptr ? 9 : 0);
        if (section.choice != nullptr)
        {
            // The switch ends 2 px above middle and the choice starts 2 px below it, so the two 26
            // px controls are parted by 4 px.
            section.onButton->setBounds (controlColumn.getX(), middle - 28, switchWidth, 26);
            section.choice->setBounds (controlColumn.getX(), middle + 2, columnWidth, 26);
        }
        else
        {
            section.onButton->setBounds (controlColumn.getX(), middle - 13, switchWidth, 26);
        }
        inner.removeFromLeft (8);

        // Knobs share the remaining width up to 96 px each: in 240 px, three get 80 and two get
        // 96. The lower limit of 1 prevents a division by zero for a strip without knobs.
        const int knobWidth = juce::jmin (96, inner.getWidth() / juce::jmax (1, (int) section.knobs.size()));
        for (auto& knob : section.knobs)
            knob->setBounds (inner.removeFromLeft (knobWidth).reduced (2, 0));
    }
}

void FxRackPage::paint (juce::Graphics& g)
{
    // Works from the frames of the last layout, so resized must have run for anything to appear.
    // The panel gets an empty caption because the section header draws the title.
    for (const auto* section : laidOut)
    {
        const auto r = section->frame;
        drawPanel (g, r, {}, Palette::accent);
        nui::drawSectionHeader (g, { r.getX() + 12, r.getY() + 6, juce::jmax (0, r.getWidth() - 24),
                                     juce::jmin (juce::jmax (0, r.getHeight() - 12), 16) },
                                section->title, Palette::accent);
    }
}
