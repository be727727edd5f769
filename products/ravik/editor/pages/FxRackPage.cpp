#include "FxRackPage.h"

#include "NeonPainters.h"
#include "ParameterIds.h"
#include "RavikPalette.h"

using namespace ravik_editor;

namespace
{
using Palette = RavikPalette;
}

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
    setInterceptsMouseClicks (false, true);

    using Knobs = std::vector<std::pair<juce::String, juce::String>>;
    addSection (0, "DISTORT", "dstOn", Knobs { { "dstDrive", "DRIVE" }, { "dstMix", "MIX" } }, "dstChar",
                ravik::distortionCharacterNames(), "Saturation character. All of them run oversampled (Eco 2x / HQ 4x).");
    addSection (1, "CHORUS", "choOn", Knobs { { "choRate", "RATE" }, { "choDepth", "DEPTH" }, { "choMix", "MIX" } }, {}, {}, {});
    addSection (2, "PHASER", "phsOn", Knobs { { "phsRate", "RATE" }, { "phsDepth", "DEPTH" }, { "phsMix", "MIX" } }, {}, {}, {});
    addSection (3, "DELAY", "dlyOn", Knobs { { "dlyFb", "FEEDBACK" }, { "dlyMix", "MIX" } }, "dlySync",
                ravik::delayTimeNames(), "Delay time, locked to host tempo.");
    addSection (4, "REVERB", "rvbOn", Knobs { { "rvbSize", "SIZE" }, { "rvbShim", "SHIMMER" }, { "rvbMix", "MIX" } }, {}, {}, {});
    addSection (5, "EQ", {}, Knobs { { "eqLow", "LOW" }, { "eqHigh", "HIGH" } }, {}, {}, {});
    addSection (6, "COMP", "cmpOn", Knobs { { "cmpAmt", "AMOUNT" } }, {}, {}, {});
    addSection (7, "WIDTH", "widOn", Knobs { { "widAmt", "AMOUNT" } }, {}, {}, {});
}

FxRackPage::~FxRackPage()
{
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

    const auto makeArrow = [this, effectId] (juce::TextButton& button, const char* utf8Text, const char* tooltip, int step) {
        button.setButtonText (juce::String (juce::CharPointer_UTF8 (utf8Text)));
        button.setTooltip (tooltip);
        button.onClick = [this, effectId, step] { moveEffect (effectId, step); };
        addAndMakeVisible (button);
    };
    makeArrow (section->upButton, "\xe2\x96\xb2", "Move this effect earlier in the rack.", -1);
    makeArrow (section->downButton, "\xe2\x96\xbc", "Move this effect later in the rack.", +1);

    if (onParameterId.isNotEmpty())
    {
        section->onButton = std::make_unique<juce::TextButton> ("ON");
        styleToggle (*section->onButton, Palette::accent, {});
        addAndMakeVisible (*section->onButton);
        attachments.attach (*section->onButton, onParameterId);
    }

    if (choiceParameterId.isNotEmpty())
    {
        section->choice = std::make_unique<juce::ComboBox>();
        styleChoice (*section->choice, choiceItems, Palette::accent, choiceTooltip);
        addAndMakeVisible (*section->choice);
        attachments.attach (*section->choice, choiceParameterId);
    }

    for (const auto& [id, label] : knobs)
    {
        section->knobs.push_back (std::make_unique<nui::NeonKnob> (processor.apvts, id, label, Palette::accent));
        addAndMakeVisible (*section->knobs.back());
    }

    sections.push_back (std::move (section));
}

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
    resized();
    repaint();
}

void FxRackPage::resized()
{
    auto page = getLocalBounds();
    const auto order = juce::StringArray::fromTokens (processor.fxOrderString(), ",", {});
    const int stripHeight = page.getHeight() / juce::jmax (1, (int) sections.size());

    laidOut.clear();
    for (auto& section : sections)
        section->frame = {};

    for (const auto& token : order)
    {
        auto found = std::find_if (sections.begin(), sections.end(),
                                   [&token] (const auto& s) { return juce::String (s->id) == token; });
        if (found == sections.end())
            continue;

        auto& section = **found;
        const auto strip = page.removeFromTop (juce::jmin (page.getHeight(), stripHeight));
        const int x = strip.getX(), y = strip.getY(), w = strip.getWidth(), s = strip.getHeight();
        section.frame = { x, y + 3, w, juce::jmax (0, s - 6) };
        laidOut.push_back (&section);

        const int L = juce::jmax (0, s - 18);
        section.upButton.setBounds (x + 14, y + 11, 26, juce::jmax (0, L / 2 - 4));
        section.downButton.setBounds (x + 14, y + 11 + L / 2, 26, juce::jmax (0, L - L / 2 - 4));

        const auto widgets = section.widgets();
        const int n = (int) widgets.size();
        const int cell = juce::jmin ((w - 164) / juce::jmax (1, n), 150);
        for (int i = 0; i < n; ++i)
        {
            auto* widget = widgets[(size_t) i];
            const juce::Rectangle<int> cellArea (x + 152 + i * cell, y + 9, juce::jmax (0, cell), L);
            if (dynamic_cast<juce::ComboBox*> (widget) != nullptr || dynamic_cast<juce::TextButton*> (widget) != nullptr)
                widget->setBounds (centredBox (cellArea, juce::jmax (0, juce::jmin (cell - 6, 120)), 26));
            else
                widget->setBounds (cellArea.getX() + 2, y + 9, juce::jmax (0, cell - 4), L);
        }
    }
}

void FxRackPage::paint (juce::Graphics& g)
{
    for (const auto* section : laidOut)
    {
        const auto r = section->frame;
        drawPanel (g, r, {}, Palette::accent);
        const int inner = juce::jmax (0, r.getWidth() - 24);
        const int shift = juce::jmin (inner, 38);
        nui::drawSectionHeader (g, { r.getX() + 12 + shift, r.getY() + 6, inner - shift,
                                     juce::jmin (juce::jmax (0, r.getHeight() - 12), 16) },
                                section->title, Palette::accent);
    }
}
