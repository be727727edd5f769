// Placement of the SYNTH, MOD, FX rack and INSTRUMENT pages inside the page rectangle. Widgets
// are found by their position in the page lists the builders fill.
#include "RavikEditor.h"

namespace
{
/** A box of the given size centred in a cell (its size kept even when the cell is smaller). */
juce::Rectangle<int> centredBox (juce::Rectangle<int> cell, int w, int h)
{
    // When the box is larger than the cell the offset goes negative and the box overhangs both
    // sides: a 120 px box in a 100 px cell starts 10 px left of it.
    return { cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h };
}

// The cast drops the fraction, so a share is never rounded up: 52% of 501 px is 260.52 and gives
// 260. Callers hand the leftover pixel to whichever area takes the remainder.
int percentOf (int length, float fraction)
{
    return (int) ((float) length * fraction);
}

/** The inner part of a captioned panel: reduced by (12, 8), a 1 px slot for the section label
    (the caption itself is painted) and the 18 px caption band skipped. */
juce::Rectangle<int> captionedInner (juce::Rectangle<int> panel, juce::Component* label)
{
    // A 300 x 120 panel becomes 276 x 104 here, then loses 1 px and 18 px from the top, so the
    // caller gets 276 x 85 to fill. The cuts clamp to what is left, so a very low panel yields an
    // empty area rather than a negative height.
    auto inner = panel.reduced (12, 8);
    const auto labelSlot = inner.removeFromTop (juce::jmin (1, inner.getHeight()));
    if (label != nullptr)
        label->setBounds (labelSlot);
    inner.removeFromTop (18);
    return inner;
}

// Tolerates a null widget, so members that live outside the page lists, such as the wave views and
// the sub readout, can be passed straight in.
void place (juce::Component* c, juce::Rectangle<int> r)
{
    if (c != nullptr)
        c->setBounds (r);
}
} // namespace

//==============================================================================
void RavikEditor::layoutSynthPage (juce::Rectangle<int> page)
{
    // The indices below are only valid for fully built lists, so a resize that arrives before
    // buildSynthPage has run changes nothing. 48 is two oscillators of 11 entries, 3 for sub and
    // noise, 5 for the filter, 10 for two envelopes, 5 for the voice column and the sub readout at
    // index 47. Adding or moving a widget in the builder means updating this count and the
    // positions used below.
    if (synthMain.size() < 48 || synthRingKnobs.size() < 10 || synthEnvelopeCurves.size() < 2)
        return;

    const auto main = [this] (int i) { return synthMain[(size_t) i].get(); };
    const auto ring = [this] (int i) { return synthRingKnobs[(size_t) i].get(); };
    const int w = page.getWidth(), h = page.getHeight();

    // The oscillators take 52% of the height but at least 200 px, capped at the page: a height of
    // 300 gives 200 instead of 156, and a height of 150 gives all 150, leaving nothing for the
    // lower panels.
    auto strip = page.removeFromTop (juce::jmin (h, juce::jmax (200, percentOf (h, 0.52f))));
    oscAPanel = strip.removeFromLeft ((w - 10) / 2);
    strip.removeFromLeft (10);
    oscBPanel = strip;

    for (int osc = 0; osc < 2; ++osc)
    {
        // Ring knobs are filed in a list of their own, so each oscillator has two bases.
        // Oscillator B starts at main entry 11 and ring knob 3.
        const int m = osc * 11; // first main-list entry of this oscillator
        const int r = osc * 3;  // first ring knob of this oscillator
        auto inner = captionedInner (osc == 0 ? oscAPanel : oscBPanel, main (m));

        auto header = inner.removeFromTop (26);
        place (main (m + 10), header.removeFromLeft (juce::jmin (44, header.getWidth())).reduced (0, 1));
        header.removeFromLeft (8);
        const int rest = header.getWidth();
        // The table choice gets a little under half and the warp choice the rest. With 300 px left
        // the table is 110 wide and warp 182; with 200 px the 90 px floor applies and warp gets
        // 102.
        const int tableWidth = juce::jmin (rest, juce::jmax (90, rest / 2 - 40));
        place (main (m + 1), { header.getX(), header.getY() + 1, tableWidth, 24 });
        place (main (m + 2), { header.getX() + tableWidth + 8, header.getY() + 1, juce::jmax (0, rest - tableWidth - 8), 24 });

        inner.removeFromTop (6);
        auto body = inner;
        const int B = body.getHeight();
        // The view takes 27% of the inner width, held between 110 and 210 px, and spans both knob
        // rows. It must be cut from the body before the rows are split, or the knobs would lie
        // over it.
        const int viewWidth = juce::jlimit (110, 210, percentOf (inner.getWidth(), 0.27f));
        place (osc == 0 ? waveViewA.get() : waveViewB.get(),
               { inner.getX(), body.getY() + 4, viewWidth, juce::jmax (0, B - 8) });
        body.removeFromLeft (viewWidth);
        body.removeFromLeft (10);

        const auto topRow = body.removeFromTop (B / 2);
        // Ring and plain knobs are interleaved here, so screen order differs from list order:
        // POSITION, WARP, LEVEL, PAN, UNISON, then DETUNE to FINE in the row below.
        layoutRow (topRow, { ring (r), main (m + 3), ring (r + 1), ring (r + 2), main (m + 4) }, 8);
        layoutRow (body, { main (m + 5), main (m + 6), main (m + 7), main (m + 8), main (m + 9) }, 8);
    }

    // An empty panel is left out of the union so that its position cannot pull the button away
    // from the visible one. The button is centred across both panels, with its top edge 13 px
    // below their middle.
    const auto u = oscAPanel.isEmpty() ? oscBPanel : oscBPanel.isEmpty() ? oscAPanel : oscAPanel.getUnion (oscBPanel);
    editOnInstrumentButton.setBounds (u.getX() + u.getWidth() / 2 - 140, u.getY() + u.getHeight() / 2 + 13, 280, 34);

    page.removeFromTop (10);
    auto bottom = page;
    subNoisePanel = bottom.removeFromLeft (percentOf (w, 0.24f));
    bottom.removeFromLeft (10);
    // This share is taken from what remains after the sub panel and gap, not from the page width.
    // A page 1010 px wide gives 242 for sub and noise, 46% of the remaining 758 (348) for the
    // filter, and 400 for the envelopes.
    filterPanel = bottom.removeFromLeft (percentOf (bottom.getWidth(), 0.46f));
    bottom.removeFromLeft (10);
    envelopePanel = bottom;

    {
        auto inner = captionedInner (subNoisePanel, main (22));
        auto row = inner.removeFromTop (24);
        const int half = inner.getWidth() / 2;
        place (main (23), { row.getX() + 2, row.getY(), juce::jmax (0, half - 4), row.getHeight() });
        place (main (24), { row.getX() + half + 2, row.getY(), juce::jmax (0, row.getWidth() - half - 4), row.getHeight() });
        inner.removeFromTop (4);
        layoutRow (inner, { ring (6), ring (7), main (25) }, 8);
        // The readout sits up in the caption band, not in the content area. Starting 156 px from
        // the right edge and being 144 wide, it ends 12 px short of the edge, in line with the
        // panel inset.
        place (subLine, { subNoisePanel.getRight() - 156, subNoisePanel.getY() + 7, 144, 14 });
    }

    {
        auto inner = captionedInner (filterPanel, main (26));
        // Cutting the row from the top leaves the width of inner unchanged, so the order in which
        // these calls are evaluated does not matter. The choice is a third of the width but at
        // least 120 px, where there is room.
        place (main (27), inner.removeFromTop (24).withWidth (juce::jmin (inner.getWidth(), juce::jmax (120, inner.getWidth() / 3))));
        inner.removeFromTop (4);
        layoutRow (inner, { ring (8), ring (9), main (28), main (29), main (30) }, 8);
    }

    {
        auto inner = captionedInner (envelopePanel, main (31));
        auto chipRow = inner.removeFromTop (20);
        // The empty check avoids a division by zero. Eight chips in 400 px get 50 px each; in 500
        // px they stop at 52 and the rest of the row stays free.
        const int chipCell = synthChips.empty() ? 0 : juce::jmin (chipRow.getWidth() / (int) synthChips.size(), 52);
        for (auto& chip : synthChips)
            chip->setBounds (chipRow.removeFromLeft (chipCell).reduced (2, 0));
        inner.removeFromTop (4);

        // The ENV 2 and VOICE labels get no area because all three groups share one panel and its
        // single label slot. They still occupy entries 36 and 41, which the positions after them
        // depend on.
        main (36)->setBounds ({});
        main (41)->setBounds ({});

        // The voice column is cut from the right first, at two fifths of the width up to 180 px:
        // 400 gives 160, 500 gives 180. The envelope rows then share what is left.
        auto column = inner.removeFromRight (juce::jmin (2 * inner.getWidth() / 5, 180));
        place (main (42), { column.getX() + 4, column.getY(), juce::jmax (0, column.getWidth() - 8), 24 });
        column.removeFromTop (24);
        column.removeFromTop (2);
        const auto upper = column.removeFromTop (column.getHeight() / 2);
        layoutRow (upper, { main (43), main (44) }, 4);
        layoutRow (column, { main (45), main (46) }, 4);

        inner.removeFromRight (8);
        auto rows = inner;
        for (int n = 0; n < 2; ++n)
        {
            // The first pass removes the upper half from rows, so the second pass finds just the
            // lower half there, including the odd pixel.
            const auto row = n == 0 ? rows.removeFromTop (rows.getHeight() / 2) : rows;
            auto part = row;
            const int curveWidth = juce::jmin (part.getWidth() / 4, 92);
            place (synthEnvelopeCurves[(size_t) n].get(),
                   { part.getX(), part.getY() + 8, curveWidth, juce::jmax (0, part.getHeight() - 16) });
            part.removeFromLeft (curveWidth);
            part.removeFromLeft (6);
            // The second envelope starts at 37, not 36, because its section label lies between the
            // two groups of four knobs.
            const int first = n == 0 ? 32 : 37;
            layoutRow (part, { main (first), main (first + 1), main (first + 2), main (first + 3) }, 4);
        }
    }
}

//==============================================================================
void RavikEditor::layoutModPage (juce::Rectangle<int> page)
{
    // 66 is 10 envelope entries, 16 for four LFOs, 3 for the macros, the matrix label, and 36 for
    // twelve routes of three widgets.
    if (modMain.size() < 66 || modEnvelopeCurves.size() < 2 || modLfoScopes.size() < 4)
        return;

    const auto item = [this] (int i) { return modMain[(size_t) i].get(); };
    const int w = page.getWidth(), h = page.getHeight();

    modEnvelopeStrip = page.removeFromTop (percentOf (h, 0.36f));
    {
        auto inner = captionedInner (modEnvelopeStrip, item (0));
        item (5)->setBounds ({});
        const int d = juce::jmin (inner.getWidth(), inner.getWidth() / 2 - 6);
        // A braced list is evaluated left to right, so the second half is trimmed from what the
        // first cut left over. A width of 400 gives 194, a 12 px gap and 194.
        const juce::Rectangle<int> halves[] = { inner.removeFromLeft (d), inner.withTrimmedLeft (12) };
        for (int n = 0; n < 2; ++n)
        {
            auto half = halves[n];
            const int curveWidth = juce::jmin (half.getWidth() / 4, 110);
            place (modEnvelopeCurves[(size_t) n].get(),
                   { half.getX(), half.getY() + 8, curveWidth, juce::jmax (0, half.getHeight() - 16) });
            half.removeFromLeft (curveWidth);
            half.removeFromLeft (8);
            const int first = n == 0 ? 1 : 6;
            layoutRow (half, { item (first), item (first + 1), item (first + 2), item (first + 3) }, 8);
        }
    }

    page.removeFromTop (10);
    lfoPanel = page.removeFromLeft (percentOf (w, 0.42f));
    page.removeFromLeft (10);
    matrixPanel = page;

    {
        // Unlike the other panels this one has no label entry for its caption. The list holds one
        // label per LFO, placed at the left of its row, so just the caption band is skipped.
        auto inner = lfoPanel.reduced (12, 8);
        inner.removeFromTop (18);
        const int rowHeight = inner.getHeight() / 4;
        for (int n = 0; n < 4; ++n)
        {
            // Each LFO files label, rate, sync and shape in that order, so the fourth one uses
            // entries 22 to 25.
            const int first = 10 + 4 * n;
            auto row = juce::Rectangle<int> (inner.getX(), inner.getY() + rowHeight * n, inner.getWidth(), rowHeight)
                           .reduced (0, 4);
            place (item (first), row.removeFromLeft (44));
            const int G = row.getWidth();
            const int scopeWidth = juce::jmin (G / 4, 96);
            place (modLfoScopes[(size_t) n].get(), { row.getX(), row.getY() + 2, scopeWidth, juce::jmax (0, row.getHeight() - 4) });
            row.removeFromLeft (scopeWidth);
            row.removeFromLeft (6);
            place (item (first + 1), row.removeFromLeft (juce::jmin (row.getWidth() / 3, 86)));
            row.removeFromLeft (6);
            const int syncWidth = juce::jmax (0, (row.getWidth() - 6) / 2);
            place (item (first + 2), centredBox (row.removeFromLeft (syncWidth), syncWidth, 24));
            row.removeFromLeft (6);
            place (item (first + 3), centredBox (row, row.getWidth(), 24));
        }
    }

    {
        auto inner = captionedInner (matrixPanel, item (29));
        item (26)->setBounds ({});
        // The macros take a quarter of the height up to 74 px; the six matrix rows divide the
        // remainder.
        const int macroHeight = juce::jmin (inner.getHeight() / 4, 74);
        const int half = inner.getWidth() / 2;
        place (item (27), { inner.getX() + 10, inner.getY(), juce::jmax (0, half - 20), macroHeight });
        place (item (28), { inner.getX() + half + 10, inner.getY(), juce::jmax (0, inner.getWidth() - half - 20), macroHeight });
        inner.removeFromTop (macroHeight);
        inner.removeFromTop (4);

        const int q = inner.getHeight() / 6;
        const int c = inner.getWidth() / 2 - 8;
        // With an inner width of 600, c is 292 and a combo cell 99, holding a 95 px combo. The
        // amount knob then starts 206 px into the column and gets the remaining 86 px.
        const int comboCell = percentOf (c, 0.34f);
        for (int n = 0; n < 12; ++n)
        {
            // Routes run down the left column and then the right: n = 7 is column 1, row 1, and
            // uses entries 51 to 53.
            const int column = n / 6, rowIndex = n % 6;
            const int x = inner.getX() + column * inner.getWidth() / 2 + 4;
            const juce::Rectangle<int> band (x, inner.getY() + q * rowIndex + 3, juce::jmax (0, c), juce::jmax (0, q - 6));
            const int first = 30 + 3 * n;
            const int comboWidth = comboCell - 4;
            place (item (first), centredBox (band.withX (x).withWidth (comboCell), comboWidth, 24));
            place (item (first + 1), centredBox (band.withX (x + comboCell + 4).withWidth (comboCell), comboWidth, 24));
            const int amountX = x + 2 * comboCell + 8;
            place (item (first + 2), band.withX (amountX).withWidth (juce::jmax (0, x + c - amountX)));
        }
    }
}

//==============================================================================
void RavikEditor::layoutFxPage (juce::Rectangle<int> page)
{
    const auto order = juce::StringArray::fromTokens (processor.fxOrderString(), ",", {});
    // Height is divided by the number of sections, not by the tokens in the order string, so
    // strips keep their size when a token is skipped.
    const int stripHeight = page.getHeight() / juce::jmax (1, (int) fxSections.size());

    fxSlotPanels.clear();
    // Frames are cleared first so that a section the order string does not name ends up without
    // one instead of keeping its frame from the previous layout.
    for (auto& section : fxSections)
        section.frame = {};

    for (const auto& token : order)
    {
        auto found = std::find_if (fxSections.begin(), fxSections.end(),
                                   [&token] (const FxSection& s) { return juce::String (s.id) == token; });
        // The comparison is on exact text. An unknown token is passed over before a strip is cut,
        // so it leaves no gap in the rack.
        if (found == fxSections.end())
            continue;

        auto& section = *found;
        const auto strip = page.removeFromTop (juce::jmin (page.getHeight(), stripHeight));
        const int x = strip.getX(), y = strip.getY(), w = strip.getWidth(), s = strip.getHeight();
        section.frame = { x, y + 3, w, juce::jmax (0, s - 6) };
        fxSlotPanels.push_back ({ section.frame, section.title });

        // A 60 px strip gives L = 42: two arrows 17 px high, starting 11 and 32 px down, with 4 px
        // between them.
        const int L = juce::jmax (0, s - 18);
        section.upButton->setBounds (x + 14, y + 11, 26, juce::jmax (0, L / 2 - 4));
        section.downButton->setBounds (x + 14, y + 11 + L / 2, 26, juce::jmax (0, L - L / 2 - 4));

        const int n = (int) section.widgets.size();
        // 164 is the 152 px kept on the left, where the arrows sit, plus 12 px on the right. Four
        // widgets in a 644 px strip get 120 px each; the cap of 150 keeps sections with few
        // widgets from spreading out.
        const int cell = juce::jmin ((w - 164) / juce::jmax (1, n), 150);
        for (int i = 0; i < n; ++i)
        {
            auto* widget = section.widgets[(size_t) i];
            const juce::Rectangle<int> cellArea (x + 152 + i * cell, y + 9, juce::jmax (0, cell), L);
            // Choices and buttons keep a fixed height of 26 px, while other widgets, the knobs,
            // fill the cell. A new flat control type has to be named here or it will be stretched.
            if (dynamic_cast<juce::ComboBox*> (widget) != nullptr || dynamic_cast<juce::TextButton*> (widget) != nullptr)
                widget->setBounds (centredBox (cellArea, juce::jmax (0, juce::jmin (cell - 6, 120)), 26));
            else
                widget->setBounds (cellArea.getX() + 2, y + 9, juce::jmax (0, cell - 4), L);
        }
    }
}

//==============================================================================
void RavikEditor::layoutInstrumentPage (juce::Rectangle<int> page)
{
    if (instrumentMain.size() < 18 || instrumentEngineButtons.size() < 4 || dropZone == nullptr)
        return;

    const auto item = [this] (int i) { return instrumentMain[(size_t) i].get(); };
    const int w = page.getWidth();

    place (item (0), page.removeFromTop (16));
    auto engineRow = page.removeFromTop (40);
    const int engineCell = w / 4;
    for (int i = 0; i < 4; ++i)
        instrumentEngineButtons[(size_t) i]->setBounds (
            juce::Rectangle<int> (engineRow.getX() + i * engineCell, engineRow.getY(), engineCell, engineRow.getHeight())
                .reduced (4, 3));

    page.removeFromTop (10);
    // The share is of the height left after heading, engine row and gap. A 600 px page leaves 534,
    // so the panels get 331 and, after another gap, 193 remain for the capture area.
    auto panels = page.removeFromTop (percentOf (page.getHeight(), 0.62f));
    pluckPanel = panels.removeFromLeft ((w - 10) / 2);
    panels.removeFromLeft (10);
    hammerPanel = panels;

    {
        auto inner = captionedInner (pluckPanel, item (1));
        place (item (6), inner.removeFromTop (24).withWidth (juce::jmin (inner.getWidth(), juce::jmax (inner.getWidth() / 3, 130))));
        inner.removeFromTop (4);
        const auto upper = inner.removeFromTop (inner.getHeight() / 2);
        layoutRow (upper, { item (2), item (3), item (4) }, 8);
        // Entry 6 is the wood choice already placed above the knobs, hence the jump from 5 to 7.
        layoutRow (inner, { item (5), item (7), item (8) }, 8);
    }

    {
        auto inner = captionedInner (hammerPanel, item (9));
        auto toggles = inner.removeFromTop (24);
        const int half = toggles.getWidth() / 2;
        const int left = hammerPanel.getX() + 16;
        place (item (15), { left, toggles.getY(), juce::jmax (0, half - 8), 24 });
        place (item (16), { left + half, toggles.getY(), juce::jmax (0, toggles.getWidth() - half - 8), 24 });
        inner.removeFromTop (4);
        const auto upper = inner.removeFromTop (inner.getHeight() / 2);
        layoutRow (upper, { item (10), item (11), item (12) }, 8);
        layoutRow (inner, { item (13), item (14) }, 8);
    }

    page.removeFromTop (10);
    captureLiteArea = page;
    // The capture label is given no area; the 24 px kept free above the drop zone leaves room at
    // the top of the panel.
    item (17)->setBounds ({});
    dropZone->setBounds (captureLiteArea.reduced (12, 24));
}
