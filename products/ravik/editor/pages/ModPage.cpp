/*
 * Shows two envelopes, four LFOs, two macros and a twelve-route modulation matrix, with their
 * controls tied to the processor's parameters. Envelope, Lfo and Route each bundle the controls
 * for one numbered item and derive the parameter ids from that number; the page creates them, adds
 * their controls as children and positions them. The layout works from the envelope strip down to
 * the LFO and matrix panels, and takes the heading rectangles from controls already placed.
 * Painting then uses only those stored rectangles, so it depends on an earlier resized.
 */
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
    // Same order as stageLabels: the loop below pairs the two arrays by index, and the layout
    // relies on it to show attack, decay, sustain and release from left to right.
    const juce::String ids[] = { ravik::envAttackId (number), ravik::envDecayId (number), ravik::envSustainId (number),
                                 ravik::envReleaseId (number) };
    for (int i = 0; i < 4; ++i)
        stages[(size_t) i] = std::make_unique<nui::NeonKnob> (processor.apvts, ids[i], stageLabels[i], Palette::magenta);
}

// The scope and the rate control bind themselves from the number; the two choices are tied through
// the page's attachments, so the page must clear those before the choices go away.
ModPage::Lfo::Lfo (RavikProcessor& processor, PageAttachments& attachments, int number)
    : scope (processor, number, Palette::cyan),
      rate (processor.apvts, ravik::lfoRateId (number), Palette::cyan, "LFO " + juce::String (number) + " rate.")
{
    styleSectionLabel (title, "LFO " + juce::String (number), Palette::cyan, 11.0f);
    styleChoice (sync, ravik::lfoSyncNames(), Palette::cyan, "FREE runs at the rate knob - note values lock to host tempo.");
    attachments.attach (sync, ravik::lfoSyncId (number));
    styleChoice (shape, ravik::lfoShapeNames(), Palette::cyan, "LFO shape.");
    attachments.attach (shape, ravik::lfoShapeId (number));
}

// Like an Lfo, it ties its choices through the page's attachments, while the amount control is
// given its parameter id directly. The number counts from 1.
ModPage::Route::Route (RavikProcessor& processor, PageAttachments& attachments, int number)
    : amount (processor.apvts, ravik::modAmountId (number), Palette::accent,
              "Route " + juce::String (number) + " amount: how far the source moves the destination.")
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
    // The page's own surface ignores the mouse, and its children still respond.
    setInterceptsMouseClicks (false, true);

    for (auto* envelope : { &envelope3, &envelope4 })
    {
        // Added as a hidden child; the strip's visible caption is painted by the page.
        addChildComponent (envelope->title);
        for (auto& knob : envelope->stages)
            addAndMakeVisible (*knob);
    }

    for (int n = 1; n <= 4; ++n)
    {
        // Numbers run from 1 for the parameter ids and slots from 0, so LFO 1 lives in lfos[0].
        // The object is on the heap and keeps its address, which the references taken here and in
        // the layout need.
        auto& lfo = *(lfos[(size_t) n - 1] = std::make_unique<Lfo> (processor, attachments, n));
        for (auto* c : std::initializer_list<juce::Component*> { &lfo.title, &lfo.rate, &lfo.sync, &lfo.shape })
            addAndMakeVisible (c);
    }

    styleSectionLabel (macrosTitle, "MACROS", Palette::amber, 11.0f);
    addChildComponent (macrosTitle);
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

    // Curves and scopes are added last, which places them in front of the children added before
    // them.
    addAndMakeVisible (envelope3.curve);
    addAndMakeVisible (envelope4.curve);
    for (auto& lfo : lfos)
        addAndMakeVisible (lfo->scope);
}

ModPage::~ModPage()
{
    // Runs before any member is destroyed, so the choices are released while they still exist.
    attachments.clear();
}

void ModPage::resized()
{
    auto page = getLocalBounds();
    const int w = page.getWidth(), h = page.getHeight();

    // The strip is kept tall enough for its dials (a 24 px dial under its name, over its value).
    // Below it, the matrix needs 191 px for six rows of 24 px under its caption and headings;
    // where the page is short the strip gives up its share above its dials' 96 px.
    constexpr int stripNeeds = 96, matrixNeeds = 191;
    // The strip wants 36 percent of the height, gives way to the matrix, but does not drop below
    // 96 px unless the page itself is shorter. At 600 px it gets 216; at 300 px it gets 300 - 10 -
    // 191 = 99 instead of 108; at 280 px the matrix would leave it 79, so it stays at 96.
    envelopeStrip = page.removeFromTop (juce::jmin (h, juce::jmax (stripNeeds, juce::jmin (percentOf (h, 0.36f), h - 10 - matrixNeeds))));
    {
        auto inner = captionedInner (envelopeStrip, &envelope3.title);
        envelope4.title.setBounds ({});
        macrosTitle.setBounds ({});
        // Cut from the right before the envelopes are placed: a fifth of the strip, at most 200
        // px.
        auto macros = inner.removeFromRight (juce::jmin (inner.getWidth() / 5, 200));
        inner.removeFromRight (12);
        layoutRow (macros, { &macro1, &macro2 }, 8);

        const int d = juce::jmin (inner.getWidth(), inner.getWidth() / 2 - 6);
        // The braces are evaluated left to right, so the second entry sees inner after the first
        // half has been cut off. With 800 px, the first half takes 394 and the other 406 - 12 =
        // 394.
        const juce::Rectangle<int> halves[] = { inner.removeFromLeft (d), inner.withTrimmedLeft (12) };
        for (int n = 0; n < 2; ++n)
        {
            auto& envelope = n == 0 ? envelope3 : envelope4;
            auto half = halves[n];
            // The curve takes a quarter of its half, at most 110 px, and the four dials share the
            // rest.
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
    // The matrix gets whatever the LFO panel and the gap leave, so rounding does not open a gap at
    // the right edge.
    matrixPanel = page;

    // A row of 24 px controls, centred in its share of the height.
    const auto rowIn = [] (juce::Rectangle<int> band) {
        // A band under 24 px high keeps its own height, so rows on a short page get thinner and do
        // not overlap.
        return band.withSizeKeepingCentre (band.getWidth(), juce::jmin (24, band.getHeight()));
    };

    {
        auto inner = lfoPanel.reduced (12, 8);
        // Skips the panel caption; the next 12 px hold the column headings.
        inner.removeFromTop (18);
        const auto headings = inner.removeFromTop (12);
        const int rowHeight = inner.getHeight() / 4;
        for (int n = 0; n < 4; ++n)
        {
            auto& lfo = *lfos[(size_t) n];
            auto row = rowIn ({ inner.getX(), inner.getY() + rowHeight * n, inner.getWidth(), rowHeight });
            place (&lfo.title, row.removeFromLeft (44));
            // The widths are shares of what is left at each step. A 396 px row leaves 352 after
            // the title; the scope takes 88, the rate 86, and sync and shape get 80 each once the
            // 6 px gaps are taken out.
            const int G = row.getWidth();
            const int scopeWidth = juce::jmin (G / 4, 96);
            place (&lfo.scope, row.removeFromLeft (scopeWidth));
            row.removeFromLeft (6);
            place (&lfo.rate, row.removeFromLeft (juce::jmin (row.getWidth() / 3, 110)));
            row.removeFromLeft (6);
            const int syncWidth = juce::jmax (0, (row.getWidth() - 6) / 2);
            place (&lfo.sync, row.removeFromLeft (syncWidth));
            row.removeFromLeft (6);
            place (&lfo.shape, row);
        }
        // The four rows split the same width in the same way, so the first row's positions hold
        // for the whole column.
        const auto& first = *lfos[0];
        rateHeading = { first.rate.getX(), headings.getY(), first.rate.getWidth(), headings.getHeight() };
        syncHeading = { first.sync.getX(), headings.getY(), first.sync.getWidth(), headings.getHeight() };
        shapeHeading = { first.shape.getX(), headings.getY(), first.shape.getWidth(), headings.getHeight() };
    }

    {
        auto inner = captionedInner (matrixPanel, &matrixTitle);
        const auto headings = inner.removeFromTop (12);
        const int q = inner.getHeight() / 6;
        // The usable width of one of the two route columns, with 8 px held back as spacing.
        const int c = inner.getWidth() / 2 - 8;
        // The choices keep room for their longest item ("DELAY MIX") on a narrow page; the
        // amount bar gives the difference.
        constexpr int comboCellLeast = 108;
        // Each choice wants 36 percent of the column and at least 108 px, but the upper limit of c
        // / 2 - 8 wins on a very narrow page. A column of 400 gives 144, one of 277 gives 108 and
        // one of 200 gives 92.
        const int comboCell = juce::jmin (juce::jmax (0, c / 2 - 8), juce::jmax (percentOf (c, 0.36f), comboCellLeast));
        for (int n = 0; n < 12; ++n)
        {
            auto& route = *routes[(size_t) n];
            // Routes run down the first column and then the second: route 8 has n = 7, so it sits
            // in column 1, row 1.
            const int column = n / 6, rowIndex = n % 6;
            const int x = inner.getX() + column * inner.getWidth() / 2 + 4;
            const auto band = rowIn ({ x, inner.getY() + q * rowIndex, juce::jmax (0, c), q });
            const int comboWidth = comboCell - 4;
            place (&route.source, band.withWidth (comboWidth));
            place (&route.destination, band.withX (x + comboCell + 4).withWidth (comboWidth));
            // The amount bar starts after both choice cells and runs to the column's end. For a
            // column of 400 that is 400 - 296 = 104 px; the limit on comboCell keeps at least 8 px
            // for it while the column is 16 px or wider.
            const int amountX = x + 2 * comboCell + 8;
            place (&route.amount, band.withX (amountX).withWidth (juce::jmax (0, x + c - amountX)));
            // Headings are taken once per column from its top route, after its controls are
            // placed, because they copy those controls' x and width.
            if (rowIndex == 0)
            {
                const auto heading = [&headings] (const juce::Component& under) {
                    return juce::Rectangle<int> (under.getX(), headings.getY(), under.getWidth(), headings.getHeight());
                };
                sourceHeading[(size_t) column] = heading (route.source);
                destinationHeading[(size_t) column] = heading (route.destination);
                amountHeading[(size_t) column] = heading (route.amount);
            }
        }
    }
}

void ModPage::paint (juce::Graphics& g)
{
    drawPanel (g, envelopeStrip, "ENV 3 / ENV 4 + MACROS", Palette::magenta);
    drawPanel (g, lfoPanel, "LFO 1-4", Palette::cyan);
    drawPanel (g, matrixPanel, "MOD MATRIX", Palette::accent);

    // One font serves all the headings drawn below.
    g.setFont (boldFont (9.5f));
    const auto heading = [&g] (const char* text, juce::Rectangle<int> area, juce::Colour colour) {
        g.setColour (colour);
        g.drawText (text, area, juce::Justification::centredLeft, true);
    };
    heading ("RATE", rateHeading, withAlpha (Palette::cyan, 0.8f));
    heading ("SYNC", syncHeading, withAlpha (Palette::cyan, 0.8f));
    heading ("SHAPE", shapeHeading, withAlpha (Palette::cyan, 0.8f));
    // The matrix headings are drawn twice, once over each column of six routes.
    for (size_t column = 0; column < 2; ++column)
    {
        heading ("SOURCE", sourceHeading[column], withAlpha (Palette::accent, 0.8f));
        heading ("DESTINATION", destinationHeading[column], withAlpha (Palette::accent, 0.8f));
        heading ("AMOUNT", amountHeading[column], withAlpha (Palette::accent, 0.8f));
    }
}
