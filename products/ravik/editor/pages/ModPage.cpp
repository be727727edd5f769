#include "ModPage.h"

#include "ParameterIds.h"
#include "RavikPalette.h"

using namespace ravik_editor;

namespace
{
using Palette = RavikPalette;
}

//==============================================================================
ModPage::Envelope::Envelope (RavikProcessor& processor, int number) : curve (processor, number)
{
    styleSectionLabel (title, "ENV " + juce::String (number), Palette::magenta, 11.0f);
    const char* const stageLabels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    const juce::String ids[] = { ravik::envAttackId (number), ravik::envDecayId (number), ravik::envSustainId (number),
                                 ravik::envReleaseId (number) };
    for (int i = 0; i < 4; ++i)
        stages[(size_t) i] = std::make_unique<nui::NeonKnob> (processor.apvts, ids[i], stageLabels[i], Palette::magenta);
}

ModPage::Lfo::Lfo (RavikProcessor& processor, PageAttachments& attachments, int number)
    : scope (processor, number, Palette::cyan),
      rate (processor.apvts, ravik::lfoRateId (number), "RATE", Palette::cyan)
{
    styleSectionLabel (title, "LFO " + juce::String (number), Palette::cyan, 11.0f);
    styleChoice (sync, ravik::lfoSyncNames(), Palette::cyan, "FREE runs at the rate knob - note values lock to host tempo.");
    attachments.attach (sync, ravik::lfoSyncId (number));
    styleChoice (shape, ravik::lfoShapeNames(), Palette::cyan, "LFO shape.");
    attachments.attach (shape, ravik::lfoShapeId (number));
}

ModPage::Route::Route (RavikProcessor& processor, PageAttachments& attachments, int number)
    : amount (processor.apvts, ravik::modAmountId (number), "AMT", Palette::accent)
{
    styleChoice (source, ravik::modSourceNames(), Palette::accent, "Modulation source.");
    attachments.attach (source, ravik::modSourceId (number));
    styleChoice (destination, ravik::modDestNames(), Palette::accent, "Modulation destination.");
    attachments.attach (destination, ravik::modDestId (number));
}

//==============================================================================
ModPage::ModPage (RavikProcessor& processorToEdit)
    : processor (processorToEdit),
      envelope3 (processor, 3),
      envelope4 (processor, 4),
      macro1 (processor.apvts, "macro1", "MACRO 1", Palette::amber),
      macro2 (processor.apvts, "macro2", "MACRO 2", Palette::amber)
{
    setInterceptsMouseClicks (false, true);

    for (auto* envelope : { &envelope3, &envelope4 })
    {
        addAndMakeVisible (envelope->title);
        for (auto& knob : envelope->stages)
            addAndMakeVisible (*knob);
    }

    for (int n = 1; n <= 4; ++n)
    {
        auto& lfo = *(lfos[(size_t) n - 1] = std::make_unique<Lfo> (processor, attachments, n));
        for (auto* c : std::initializer_list<juce::Component*> { &lfo.title, &lfo.rate, &lfo.sync, &lfo.shape })
            addAndMakeVisible (c);
    }

    styleSectionLabel (macrosTitle, "MACROS", Palette::amber, 11.0f);
    addAndMakeVisible (macrosTitle);
    addAndMakeVisible (macro1);
    addAndMakeVisible (macro2);

    styleSectionLabel (matrixTitle, "MOD MATRIX - 12 ROUTES (or drag chips onto ringed knobs)", Palette::accent, 11.0f);
    addAndMakeVisible (matrixTitle);
    for (int n = 1; n <= 12; ++n)
    {
        auto& route = *(routes[(size_t) n - 1] = std::make_unique<Route> (processor, attachments, n));
        addAndMakeVisible (route.source);
        addAndMakeVisible (route.destination);
        addAndMakeVisible (route.amount);
    }

    addAndMakeVisible (envelope3.curve);
    addAndMakeVisible (envelope4.curve);
    for (auto& lfo : lfos)
        addAndMakeVisible (lfo->scope);
}

ModPage::~ModPage()
{
    attachments.clear();
}

void ModPage::resized()
{
    auto page = getLocalBounds();
    const int w = page.getWidth(), h = page.getHeight();

    envelopeStrip = page.removeFromTop (percentOf (h, 0.36f));
    {
        auto inner = captionedInner (envelopeStrip, &envelope3.title);
        envelope4.title.setBounds ({});
        const int d = juce::jmin (inner.getWidth(), inner.getWidth() / 2 - 6);
        const juce::Rectangle<int> halves[] = { inner.removeFromLeft (d), inner.withTrimmedLeft (12) };
        for (int n = 0; n < 2; ++n)
        {
            auto& envelope = n == 0 ? envelope3 : envelope4;
            auto half = halves[n];
            const int curveWidth = juce::jmin (half.getWidth() / 4, 110);
            place (&envelope.curve, { half.getX(), half.getY() + 8, curveWidth, juce::jmax (0, half.getHeight() - 16) });
            half.removeFromLeft (curveWidth);
            half.removeFromLeft (8);
            layoutRow (half, { envelope.stages[0].get(), envelope.stages[1].get(), envelope.stages[2].get(),
                               envelope.stages[3].get() }, 8);
        }
    }

    page.removeFromTop (10);
    lfoPanel = page.removeFromLeft (percentOf (w, 0.42f));
    page.removeFromLeft (10);
    matrixPanel = page;

    {
        auto inner = lfoPanel.reduced (12, 8);
        inner.removeFromTop (18);
        const int rowHeight = inner.getHeight() / 4;
        for (int n = 0; n < 4; ++n)
        {
            auto& lfo = *lfos[(size_t) n];
            auto row = juce::Rectangle<int> (inner.getX(), inner.getY() + rowHeight * n, inner.getWidth(), rowHeight)
                           .reduced (0, 4);
            place (&lfo.title, row.removeFromLeft (44));
            const int G = row.getWidth();
            const int scopeWidth = juce::jmin (G / 4, 96);
            place (&lfo.scope, { row.getX(), row.getY() + 2, scopeWidth, juce::jmax (0, row.getHeight() - 4) });
            row.removeFromLeft (scopeWidth);
            row.removeFromLeft (6);
            place (&lfo.rate, row.removeFromLeft (juce::jmin (row.getWidth() / 3, 86)));
            row.removeFromLeft (6);
            const int syncWidth = juce::jmax (0, (row.getWidth() - 6) / 2);
            place (&lfo.sync, centredBox (row.removeFromLeft (syncWidth), syncWidth, 24));
            row.removeFromLeft (6);
            place (&lfo.shape, centredBox (row, row.getWidth(), 24));
        }
    }

    {
        auto inner = captionedInner (matrixPanel, &matrixTitle);
        macrosTitle.setBounds ({});
        const int macroHeight = juce::jmin (inner.getHeight() / 4, 74);
        const int half = inner.getWidth() / 2;
        place (&macro1, { inner.getX() + 10, inner.getY(), juce::jmax (0, half - 20), macroHeight });
        place (&macro2, { inner.getX() + half + 10, inner.getY(), juce::jmax (0, inner.getWidth() - half - 20), macroHeight });
        inner.removeFromTop (macroHeight);
        inner.removeFromTop (4);

        const int q = inner.getHeight() / 6;
        const int c = inner.getWidth() / 2 - 8;
        const int comboCell = percentOf (c, 0.34f);
        for (int n = 0; n < 12; ++n)
        {
            auto& route = *routes[(size_t) n];
            const int column = n / 6, rowIndex = n % 6;
            const int x = inner.getX() + column * inner.getWidth() / 2 + 4;
            const juce::Rectangle<int> band (x, inner.getY() + q * rowIndex + 3, juce::jmax (0, c), juce::jmax (0, q - 6));
            const int comboWidth = comboCell - 4;
            place (&route.source, centredBox (band.withX (x).withWidth (comboCell), comboWidth, 24));
            place (&route.destination, centredBox (band.withX (x + comboCell + 4).withWidth (comboCell), comboWidth, 24));
            const int amountX = x + 2 * comboCell + 8;
            place (&route.amount, band.withX (amountX).withWidth (juce::jmax (0, x + c - amountX)));
        }
    }
}

void ModPage::paint (juce::Graphics& g)
{
    drawPanel (g, envelopeStrip, "ENV 3 / ENV 4 + MACROS", Palette::magenta);
    drawPanel (g, lfoPanel, "LFO 1-4", Palette::cyan);
    drawPanel (g, matrixPanel, "MOD MATRIX", Palette::accent);
}
