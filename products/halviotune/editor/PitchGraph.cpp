/*
 * Draws detected and target pitch as a scrolling plot and lets the user drag notes to new pitches.
 * Each timer tick moves points from the engine's FIFO into history, groups them into segments,
 * re-reads the overrides from the processor and then shifts the view. Painting and mouse handling
 * share viewStart, zoom and centreNote, which map positions and notes to pixels. A press chooses a
 * bar or a pan, dragging changes only an offset or the view, and the release commits the edit.
 * Edits are made on the local overrides list and reach the processor only when the list is
 * published.
 */
#include "PitchGraph.h"

#include "GraphOverrideState.h"
#include "HalvioTuneLiteProcessor.h"
#include "NoteNames.h"

#include <algorithm>
#include <cmath>

namespace htune
{

namespace
{
    /** Each channel moved toward white, keeping alpha: c' = 255 - (255 - c) / factor. */
    juce::Colour towardWhite (juce::Colour c, float factor)
    {
        // Dividing the distance to 255 by a factor above 1 brightens the channel: with 1.1, a
        // value of 100 gives 255 - 155 / 1.1, which rounds to 114. 255 stays 255.
        const auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / factor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    bool isBlackKey (int note)
    {
        // C++ gives a remainder the sign of the dividend, so 12 is added and the remainder taken
        // again: -1 becomes 11, not -1. Rows below note 0 can be drawn, so negative input does
        // occur.
        const int pc = ((note % 12) + 12) % 12;
        return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    }

    bool isC (int note) { return ((note % 12) + 12) % 12 == 0; }

    // Under the default rounding mode, halves go to the even neighbour: 60.5 gives 60 and 61.5
    // gives 62.
    int roundHalfEven (double v) { return (int) std::nearbyint (v); }
}

PitchGraph::PitchGraph (HalvioTuneLiteProcessor& p, juce::Colour accentColour)
    : processor (p), accent (accentColour)
{
    clearButton.setTooltip ("Remove every graph override.");
    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    clearButton.setColour (juce::TextButton::textColourOffId, accent.withAlpha ((juce::uint8) 204));
    addAndMakeVisible (clearButton);

    // Reserved once so neither the 30000 cap nor a full tick on top of it reallocates.
    history.reserve ((size_t) (historyLimit + maxPointsPerTick));
    // Resized rather than reserved, because pop() is handed the raw data pointer and needs
    // elements that already exist.
    incoming.resize ((size_t) maxPointsPerTick);
    refreshOverrides();

    clearButton.onClick = [this] { clearOverrides(); };
    startTimer (timerIntervalMs);
}

PitchGraph::~PitchGraph()
{
    // Ends the callbacks before the members they use are destroyed.
    stopTimer();
}

//==============================================================================
float PitchGraph::plotWidth() const noexcept  { return juce::jmax ((float) getWidth() - plotLeft, 0.0f); }
float PitchGraph::plotHeight() const noexcept { return juce::jmax (juce::jmax ((float) getHeight() - headerHeight, 0.0f) - 8.0f, 0.0f); }
// Thirty rows fill the plot until they would be thinner than 11 pixels; then fewer fit. A 480
// pixel plot has rows of 16, a 200 pixel one has rows of 11 and shows about 18. The floor also
// keeps divisions by the row height away from zero.
float PitchGraph::rowHeight() const noexcept  { return juce::jmax (plotHeight() / 30.0f, 11.0f); }

float PitchGraph::xForPosition (double position) const noexcept
{
    // zoom is position units per pixel, so a smaller zoom shows more detail. With viewStart 8 and
    // zoom 0.01, position 10 lies 200 pixels right of plotLeft.
    return (float) ((position - viewStart) / zoom) + plotLeft;
}

double PitchGraph::positionForX (float x) const noexcept
{
    // The exact inverse of xForPosition(); change the two together.
    return (double) (x - plotLeft) * zoom + viewStart;
}

float PitchGraph::rowCentre (float note) const noexcept
{
    // centreNote sits at the middle of the plot, and the minus sign puts higher notes further up,
    // since y grows downward.
    return plotHeight() * 0.5f + plotTop - (note - centreNote) * rowHeight();
}

juce::Rectangle<float> PitchGraph::barFor (const GraphOverride& item, int noteOffset) const noexcept
{
    // Painting and hit testing both take their rectangles from here, so a bar is grabbed where it
    // is drawn. The 6 pixel minimum keeps short notes visible and clickable when zoomed out.
    const float left = xForPosition (item.start);
    const float width = juce::jmax (xForPosition (item.end) - left, 6.0f);
    const float row = rowHeight();
    const float top = rowCentre ((float) (item.note + noteOffset)) - 0.42f * row;
    return { left, top, width, 0.84f * row };
}

void PitchGraph::setView (double newViewStart, double newZoom, float newCentreNote)
{
    viewStart = newViewStart;
    // The same limits as in mouseWheelMove(). They keep zoom above zero, which xForPosition()
    // divides by.
    zoom = juce::jlimit (0.002, 0.25, newZoom);
    centreNote = newCentreNote;
    // With the centre marked valid, recentre() eases away from it instead of replacing it, unless
    // the mean is more than 1.5 notes off.
    centreValid = true;
    repaint();
}

//==============================================================================
void PitchGraph::refreshOverrides()
{
    overrides = processor.getGraphOverrides();
}

void PitchGraph::publishOverrides()
{
    processor.setGraphOverrides (overrides);
}

void PitchGraph::clearOverrides()
{
    processor.setGraphOverrides ({});
    // The local list is emptied as well, because the next refresh may not come until new points
    // arrive.
    overrides.clear();
    repaint();
}

//==============================================================================
void PitchGraph::buildSegments (const std::vector<GraphPoint>& points, std::vector<GraphOverride>& out)
{
    // Rebuilds the list from scratch in one pass. A run stays open while confident points round to
    // the same note, and it ends at its last confident point.
    out.clear();
    bool open = false;
    int note = 60;
    double start = 0.0, end = 0.0, previous = 0.0;

    const auto emitIfLongEnough = [&]
    {
        if (end - start >= minSegmentLength)
            out.push_back ({ start, end, note });
    };

    for (const auto& p : points)
    {
        const double position = (double) p.position;
        // Measured from the previous point whatever its confidence, so a few weak points in close
        // succession do not split a note. For the first point no run is open, so its step from 0.0
        // is not used.
        const double step = position - previous;

        if (p.confidence > 0.25f)
        {
            const int rounded = roundHalfEven ((double) p.targetNote);

            if (open && rounded == note && step <= segmentGap)
            {
                end = position;
            }
            else
            {
                // A new note or a long gap closes the old run at its own last point, and the new
                // run starts at this one, so the space between them belongs to neither.
                if (open)
                    emitIfLongEnough();

                note = rounded;
                start = end = position;
                open = true;
            }
        }
        else if (open && step > segmentGap)
        {
            emitIfLongEnough();
            open = false;
        }

        previous = position;
    }

    // The last run has no later point to close it, so it is emitted here. This is how a note still
    // being sung gets its segment.
    if (open)
        emitIfLongEnough();
}

void PitchGraph::timerCallback()
{
    auto& fifo = processor.getEngine().getGraphFifo();
    // Takes at most maxPointsPerTick, the size of incoming; whatever is left in the FIFO waits for
    // the next tick.
    const int read = fifo.pop (incoming.data(), juce::jmin (fifo.getNumReady(), maxPointsPerTick));

    for (int i = 0; i < read; ++i)
    {
        const auto& p = incoming[(size_t) i];

        // A jump back of more than a little means the transport restarted earlier: what was
        // recorded from there on is stale.
        if (! history.empty() && (double) p.position < (double) history.back().position - rewindTolerance)
            history.erase (std::remove_if (history.begin(), history.end(),
                                           [&p] (const GraphPoint& h) { return h.position >= p.position; }),
                           history.end());

        history.push_back (p);
    }

    // Drops the oldest points from the front and keeps the order: with a limit of 30000, a history
    // of 30010 loses its first 10.
    if (history.size() > (size_t) historyLimit)
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) (history.size() - (size_t) historyLimit));

    // With no new points nothing has changed, so the rebuild and the repaint are skipped.
    if (read <= 0)
        return;

    hasData = true;
    buildSegments (history, segments);
    refreshOverrides();
    recentre();
    autoscroll();
    // New points change only what lies below the header strip.
    repaint (0, (int) headerHeight, getWidth(), juce::jmax (getHeight() - (int) headerHeight, 0));
}

void PitchGraph::recentre()
{
    double sum = 0.0;
    int count = 0;

    // Walks back from the newest point and averages the detected notes of up to 200 confident
    // ones, so the view follows recent singing.
    for (auto it = history.rbegin(); it != history.rend() && count < 200; ++it)
        if (it->confidence > 0.25f)
        {
            sum += (double) it->detectedNote;
            ++count;
        }

    // The centre holds still during a drag, as moving it would slide the rows under the pointer.
    if (count == 0 || dragMode != none)
        return;

    const float mean = (float) (sum / count);

    // The first centre, or a mean more than 1.5 notes away, is taken at once.
    if (! centreValid || std::abs (mean - centreNote) > 1.5f)
    {
        centreNote = mean;
        centreValid = true;
    }
    else if (count > 4)
    {
        // Small differences close by 35 percent a tick, so the plot glides: from 60 toward a mean
        // of 61 it moves to 60.35.
        centreNote += (mean - centreNote) * 0.35f;
    }
}

void PitchGraph::autoscroll()
{
    if (dragMode != none || isMouseButtonDown() || history.empty())
        return;

    const double span = (double) plotWidth() * zoom;
    const double newest = (double) history.back().position;

    // Scrolls when the newest point passes 92 percent of the width or lies before the view, and
    // puts it at 85 percent, so the view moves in steps rather than on every tick. With a span of
    // 10 and viewStart 0, a point at 9.3 moves viewStart to 0.8.
    if (newest > viewStart + 0.92 * span || viewStart > newest)
        viewStart = newest - 0.85 * span;
}

//==============================================================================
juce::String PitchGraph::barLabel (double position)
{
    // Four position units make a bar, counted from 1: position 8 is bar 3. Using floor puts -1 in
    // bar 0, where truncation would put it in bar 1.
    const auto bar = (int) std::floor (position / 4.0) + 1;
    return bar == 1 ? juce::String ("BAR 1") : juce::String (bar);
}

void PitchGraph::resized()
{
    const int w = getWidth(), h = getHeight();
    const int buttonWidth = juce::jmin (w, 72);
    clearButton.setBounds (w - buttonWidth + 4, 1, juce::jmax (buttonWidth - 8, 0), juce::jmax (juce::jmin (h, 26) - 2, 0));
}

void PitchGraph::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xe60c0c10));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);

    // Ticks repaint only the plot, so the header's text is laid out only when it is uncovered.
    if (g.clipRegionIntersects ({ 0, 0, getWidth(), (int) headerHeight }))
        paintHeader (g);

    // paintBody() narrows the clip region, and this restores it on return.
    juce::Graphics::ScopedSaveState saved (g);
    paintBody (g);
}

void PitchGraph::paintHeader (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (towardWhite (accent, 1.1f));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("PITCH GRAPH", juce::Rectangle<float> (12.0f, 0.0f, juce::jmax (w - 24.0f, 0.0f), juce::jmin (h, 26.0f)),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.setFont (juce::Font (9.0f));
    // The extra 76 pixels taken off the width keep the hint clear of the clear button at the
    // right.
    g.drawText ("DRAG  /  DBL-CLICK  /  WHEEL", juce::Rectangle<float> (12.0f, 0.0f, juce::jmax (w - 24.0f - 76.0f, 0.0f), juce::jmin (h, 26.0f)),
                juce::Justification::centredRight, false);
}

void PitchGraph::paintBody (juce::Graphics& g) const
{
    // Rows and bars are placed without regard to the header, so the clip is what keeps them from
    // being drawn over it.
    g.reduceClipRegion (0, 26, getWidth(), juce::jmax (getHeight() - 26, 0));

    // Drawn from back to front: grid, then bars, then the detected trace with the target trace on
    // top.
    paintRows (g);
    paintBeatLines (g);

    if (hasData || ! history.empty())
    {
        paintBars (g);
        paintTrace (g, false);
        paintTrace (g, true);
    }
    else
    {
        // The hint sits on a plate of the graph's own ground, so the grid does not run through it.
        const juce::Font font (13.0f, juce::Font::bold);
        const auto plot = juce::Rectangle<float> (plotLeft, plotTop, plotWidth(), plotHeight());
        const auto plate = juce::Rectangle<float> (juce::jmin (plot.getWidth(), font.getStringWidthFloat (hintText) + 24.0f),
                                                   juce::jmin (plot.getHeight(), font.getHeight() + 8.0f))
                               .withCentre (plot.getCentre());
        g.setColour (juce::Colour (0xff0c0c10));
        g.fillRoundedRectangle (plate, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (font);
        g.drawText (hintText, plot, juce::Justification::centred, false);
    }
}

void PitchGraph::paintRows (juce::Graphics& g) const
{
    const float row = rowHeight();
    const float width = plotWidth();
    // Half the number of rows that fit, with a spare row on each side for partly visible ones. A
    // 330 pixel plot has rows of 11, so around note 60 the loop runs from 44 to 76.
    const float half = plotHeight() / (2.0f * row);
    const int first = (int) std::floor (centreNote - half) - 1;
    const int last = (int) std::ceil (centreNote + half) + 1;

    for (int n = first; n <= last; ++n)
    {
        const float y = rowCentre ((float) n);

        if (isBlackKey (n))
        {
            g.setColour (juce::Colours::white.withAlpha (0.028f));
            g.fillRect (plotLeft, y - row * 0.5f, width, row);
        }

        g.setColour (juce::Colours::white.withAlpha (isC (n) ? 0.12f : 0.05f));
        // The line lies on the row's lower edge, the border with the note below.
        g.drawHorizontalLine ((int) (y + row * 0.5f), plotLeft, plotLeft + width);

        // The pitch axis: every C (an octave apart is never crowded), E and G once rows have room,
        // every note once rows are tall.
        const int pitchClass = ((n % 12) + 12) % 12;
        // Every note is labelled once the plot is 480 pixels high, as 480 / 30 gives rows of 16.
        if ((isC (n) && row >= 2.0f) || (row >= 9.0f && (pitchClass == 4 || pitchClass == 7)) || row >= 16.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (isC (n) ? 0.55f : 0.25f));
            g.setFont (juce::Font (8.0f, juce::Font::bold));
            g.drawText (noteName (n), juce::Rectangle<float> (4.0f, y - 6.0f, 26.0f, 12.0f), juce::Justification::centredLeft, false);
        }
    }
}

void PitchGraph::paintBeatLines (juce::Graphics& g) const
{
    const double lastPosition = (double) plotWidth() * zoom + viewStart;

    for (double q = std::floor (viewStart); q <= lastPosition; q += 1.0)
    {
        // The absolute value lets bars before position 0 match too, and the tolerance absorbs
        // floating point error.
        const bool bar = std::abs (std::fmod (q, 4.0)) < 1e-6;
        g.setColour (juce::Colours::white.withAlpha (bar ? 0.14f : 0.05f));
        const float x = xForPosition (q);
        g.drawVerticalLine ((int) x, plotTop, plotTop + plotHeight());

        // The time axis: each bar's number beside its line, along the foot of the plot.
        if (bar && x >= plotLeft && plotHeight() >= 40.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.setFont (juce::Font (8.0f, juce::Font::bold));
            g.drawText (barLabel (q), juce::Rectangle<float> (x + 3.0f, plotTop + plotHeight() - 11.0f, 40.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

void PitchGraph::paintBars (juce::Graphics& g) const
{
    const float right = plotLeft + plotWidth();
    const auto visible = [right] (juce::Rectangle<float> bar) { return bar.getRight() >= plotLeft && bar.getX() <= right; };

    for (size_t i = 0; i < segments.size(); ++i)
    {
        // The bar is drawn at its dragged pitch while the list keeps the old note until the button
        // is released.
        const bool dragged = dragMode == segmentDrag && dragIndex == (int) i;
        const auto bar = barFor (segments[i], dragged ? dragOffset : 0);
        if (! visible (bar))
            continue;

        g.setColour (accent.withAlpha (dragged ? 0.40f : 0.16f));
        g.fillRoundedRectangle (bar, 4.0f);
        g.setColour (accent.withAlpha (dragged ? 0.95f : 0.45f));
        g.drawRoundedRectangle (bar, 4.0f, dragged ? 1.6f : 1.0f);
    }

    // Drawn after the segments so that overrides lie on top, matching mouseDown(), which tests
    // them first.
    for (size_t i = 0; i < overrides.size(); ++i)
    {
        const bool dragged = dragMode == overrideDrag && dragIndex == (int) i;
        const int offset = dragged ? dragOffset : 0;
        const auto bar = barFor (overrides[i], offset);
        if (! visible (bar))
            continue;

        g.setColour (accent.withAlpha ((juce::uint8) 140));
        g.fillRoundedRectangle (bar, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 230));
        g.drawRoundedRectangle (bar, 4.0f, 1.4f);

        if (bar.getWidth() > 44.0f && bar.getHeight() >= 14.0f)
        {
            g.setFont (juce::Font (8.5f, juce::Font::bold));
            g.drawText (noteName (overrides[i].note + offset), bar, juce::Justification::centred, false);
        }
    }
}

void PitchGraph::paintTrace (juce::Graphics& g, bool target) const
{
    const float width = plotWidth();
    juce::Path path;
    bool open = false;
    float lastX = 0.0f;

    for (const auto& p : history)
    {
        const float x = xForPosition ((double) p.position);
        const bool counts = p.confidence > 0.3f && x >= 30.0f && x <= 38.0f + width;

        if (! counts)
        {
            // A weak or out-of-range point breaks the line, so the trace does not bridge the gap
            // with a false glide.
            open = false;
            continue;
        }

        // Points less than a pixel from the last one drawn add nothing visible and are skipped,
        // which keeps the path small when a long history is squeezed into the view.
        if (open && x - lastX < 1.0f)
            continue;

        const float y = rowCentre (target ? p.targetNote : p.detectedNote);

        if (open)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);

        open = true;
        lastX = x;
    }

    if (path.isEmpty())
        return;

    if (target)
        g.setColour (juce::Colour ((juce::uint8) (255.0f - (255.0f - (float) accent.getRed()) * 0.8f),
                                   (juce::uint8) (255.0f - (255.0f - (float) accent.getGreen()) * 0.8f),
                                   (juce::uint8) (255.0f - (255.0f - (float) accent.getBlue()) * 0.8f),
                                   accent.getAlpha()));
    else
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 89));

    g.strokePath (path, juce::PathStrokeType (target ? 2.0f : 1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

//==============================================================================
void PitchGraph::mouseDown (const juce::MouseEvent& e)
{
    // dragIndex is an index into this list, so the list is brought up to date before a bar is
    // picked.
    refreshOverrides();
    dragOffset = 0;
    dragStartY = e.position.y;

    const float x = e.position.x, y = e.position.y;
    const auto hit = [x, y] (juce::Rectangle<float> bar)
    {
        // Adds 2 pixels above and below to make thin bars easier to hit: a bar from y 100 to 110
        // accepts 98 up to, but not including, 112.
        return x >= bar.getX() && x < bar.getRight() && y >= bar.getY() - 2.0f && y < bar.getY() - 2.0f + (bar.getHeight() + 4.0f);
    };

    // Runs backward so that, where bars overlap, the one painted last and so seen on top is
    // chosen.
    for (int i = (int) overrides.size() - 1; i >= 0; --i)
        if (hit (barFor (overrides[(size_t) i])))
        {
            dragMode = overrideDrag;
            dragIndex = i;
            return;
        }

    for (int i = (int) segments.size() - 1; i >= 0; --i)
        if (hit (barFor (segments[(size_t) i])))
        {
            dragMode = segmentDrag;
            dragIndex = i;
            return;
        }

    dragMode = pan;
    panStartView = viewStart;
    panStartX = x;
}

void PitchGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == pan)
    {
        // Worked out from the values saved at the press, not from the last event, so rounding
        // errors do not add up. Dragging 50 pixels right at zoom 0.01 moves the view 0.5 earlier.
        viewStart = panStartView - (double) (e.position.x - panStartX) * zoom;
        repaint();
    }
    else if (dragMode == segmentDrag || dragMode == overrideDrag)
    {
        // Upward movement raises the note in whole semitones, two octaves at most: 25 pixels up
        // with rows of 11 is 2.27, so 2.
        dragOffset = juce::jlimit (-24, 24, roundHalfEven ((double) ((dragStartY - e.position.y) / rowHeight())));
        repaint();
    }
}

void PitchGraph::mouseUp (const juce::MouseEvent&)
{
    // Must come before the resets, since it reads the drag mode, index and offset.
    commitDrag();
    dragIndex = -1;
    dragMode = none;
    dragOffset = 0;
    repaint();
}

void PitchGraph::commitDrag()
{
    if (dragIndex < 0)
        return;

    if (dragOffset != 0)
    {
        if (dragMode == overrideDrag && dragIndex < (int) overrides.size())
        {
            // Bounded here so repeated drags cannot walk a note off the MIDI range.
            auto& item = overrides[(size_t) dragIndex];
            item.note = juce::jlimit (0, maxOverrideNote, item.note + dragOffset);
            publishOverrides();
        }
        else if (dragMode == segmentDrag && dragIndex < (int) segments.size())
        {
            const auto segment = segments[(size_t) dragIndex];
            // The new override replaces those it overlaps. The comparisons are strict, so
            // neighbours that only touch remain: a segment from 4 to 6 removes an override from 5
            // to 7 but keeps one from 6 to 8.
            overrides.erase (std::remove_if (overrides.begin(), overrides.end(),
                                             [&segment] (const GraphOverride& o) { return o.start < segment.end && o.end > segment.start; }),
                             overrides.end());
            overrides.push_back ({ segment.start, segment.end, juce::jlimit (0, maxOverrideNote, segment.note + dragOffset) });
            publishOverrides();
        }
    }

    // Shows what the processor now holds, even after a press that moved nothing.
    refreshOverrides();
}

void PitchGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    refreshOverrides();
    const double t = positionForX (e.position.x);
    const auto before = overrides.size();

    // Only the time is compared, with 0.1 of slack at each end, so a double click at any height
    // removes the overrides at that position.
    overrides.erase (std::remove_if (overrides.begin(), overrides.end(),
                                     [t] (const GraphOverride& o) { return o.start - 0.1 <= t && t <= o.end + 0.1; }),
                     overrides.end());

    // Publishes only if something was removed, so a double click on an empty spot leaves the
    // processor alone.
    if (overrides.size() != before)
    {
        publishOverrides();
        repaint();
    }
}

void PitchGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double oldZoom = zoom;
    // Wheel up shrinks zoom and so magnifies; a deltaY of 0.5 multiplies it by 0.8.
    const double newZoom = juce::jlimit (0.002, 0.25, zoom * std::pow (1.25, -2.0 * (double) wheel.deltaY));
    const double offset = (double) (e.position.x - plotLeft);
    // Keeps the position under the pointer in place. At 200 pixels with viewStart 8, going from
    // zoom 0.01 to 0.008 gives viewStart 8.4, and 8.4 + 1.6 is still 10. It uses the clamped zoom,
    // so at a limit the view does not drift.
    viewStart = offset * oldZoom + viewStart - offset * newZoom;
    zoom = newZoom;
    repaint();
}

} // namespace htune
