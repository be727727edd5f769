/*
 * Edits a song's notes on a scrolling, zooming grid and publishes finished edits to the engine.
 * reload copies the published lanes into a working copy, the mouse and key handlers change that
 * copy, and commit builds a new Song from it. Undo and redo hold whole copies of the lanes, so the
 * old state has to be saved before an edit is committed. selectedNote is an index into the active
 * lane and must be reset when that lane's notes are replaced. Hit testing and painting share the
 * same coordinate conversions, so clicks land on what is drawn.
 */
#include "PianoRoll.h"

#include <algorithm>
#include <cmath>

namespace ravik
{

namespace
{
    // Rounds halves away from zero, as the grid and the pitch rows expect.
    double roundHalfAway (double x) noexcept { return x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5); }

    bool isBlackKey (int note) noexcept
    {
        // The second modulo keeps negative notes in 0 to 11: -1 gives -1, then 11, a white key.
        switch (((note % 12) + 12) % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }
}

PianoRoll::PianoRoll (RavikProcessor& processorToEdit, juce::Colour rollColour)
    : processor (processorToEdit), colour (rollColour)
{
    setWantsKeyboardFocus (true);
    setTitle ("Song piano roll");
    setDescription ("Editable MIDI notes. Tab selects notes; arrow keys move them; Shift plus arrows changes length or velocity.");
    // The component has no size yet, so the first fit of the view relies on the minimum width in
    // reload.
    reload (false);
    startTimer (repaintIntervalMs);
}

PianoRoll::~PianoRoll()
{
    stopTimer();
}

//==============================================================================
float PianoRoll::rowTop (int note) const noexcept
{
    // centreNote sits at half the height, and the extra 0.5 moves from a row's middle to its top
    // edge. Higher notes get smaller y values.
    return (float) getHeight() * 0.5f - ((float) note + 0.5f - centreNote) * (float) rowHeight;
}

float PianoRoll::noteX (double seconds) const noexcept
{
    // With the view starting at 1 s and 0.01 s per pixel, a note at 2 s lands at x = 100.
    return (float) ((seconds - viewStart) / secondsPerPixel);
}

float PianoRoll::noteWidth (double length) const noexcept
{
    // Very short notes keep a width of 4 px so they can still be seen and grabbed; a 0.02 s note
    // at 0.01 s per pixel would otherwise be 2 px wide.
    return (float) std::max (length / secondsPerPixel, 4.0);
}

int PianoRoll::pitchAtY (float y) const
{
    // Inverse of rowTop: the middle of a row gives its note exactly, and rounding assigns the half
    // row on either side to the same note.
    const double rows = ((double) getHeight() * 0.5 - (double) y) / rowHeight + (double) centreNote;
    return juce::jlimit (0, 127, (int) roundHalfAway (rows));
}

double PianoRoll::gridStep() const
{
    // A quarter of a beat, 0.125 s at tempo 120. The floor of 20 avoids a division by zero and
    // caps the step at 0.75 s.
    return 60.0 / std::max (tempo, 20.0) / 4.0;
}

double PianoRoll::snapToGrid (double seconds) const
{
    const double g = gridStep();
    // At tempo 120, 0.3 s is 2.4 steps and snaps to 0.25 s. The result can be negative, so callers
    // clamp start times themselves.
    return roundHalfAway (seconds / g) * g;
}

void PianoRoll::setView (double startSeconds, double zoomSecondsPerPixel, float centre)
{
    viewStart = std::max (startSeconds, 0.0);
    secondsPerPixel = juce::jlimit (0.0005, 0.2, zoomSecondsPerPixel);
    centreNote = centre;
    repaint();
}

int PianoRoll::noteAt (juce::Point<float> position, bool& inResizeZone) const
{
    inResizeZone = false;
    if (! hasActiveLane())
        return -1;

    const auto& notes = lanes[(size_t) activeLane].notes;
    // Searched backwards, so where notes overlap the later one in the lane is picked.
    for (int i = (int) notes.size() - 1; i >= 0; --i)
    {
        const auto& n = notes[(size_t) i];
        const float x0 = noteX (n.start);
        const float w = noteWidth (n.length);
        const float top = rowTop (n.note);
        // The target reaches 2 px beyond the bar on both sides, which makes narrow notes easier to
        // hit.
        if (position.x >= x0 - 2.0f && position.x < x0 - 2.0f + std::max (w + 4.0f, 0.0f)
            && position.y >= top - 1.0f && position.y < top + 13.0f)
        {
            // The resize zone is the last 30 percent of the bar, at most 8 px: 6 px of a 20 px
            // note, 8 px of a 40 px one. The margin to the right of the bar belongs to it too.
            inResizeZone = position.x > x0 + w - std::min (0.3f * w, 8.0f);
            return i;
        }
    }
    return -1;
}

//==============================================================================
void PianoRoll::updateTitle()
{
    // activeLane is used as an index here, so it has to be clamped before this is called.
    setTitle (lanes.empty() ? juce::String ("Song piano roll") : lanes[(size_t) activeLane].name + " piano roll");
}

void PianoRoll::clampActiveLane()
{
    // An empty song is handled apart because the upper limit would be -1.
    activeLane = lanes.empty() ? 0 : juce::jlimit (0, (int) lanes.size() - 1, activeLane);
}

void PianoRoll::reload (bool keepView)
{
    lanes.clear();
    auto song = processor.engine.songSnapshot();

    if (song == nullptr)
    {
        loadedSong.reset();
        undoStack.clear();
        redoStack.clear();
        dragOrigin.clear();
    }
    else
    {
        // Songs are compared by pointer. commit stores the song it publishes in loadedSong, so
        // reloading after the roll's own edit keeps the undo history, while a song from elsewhere
        // drops it: its snapshots would bring back notes of another song.
        const bool changed = song != loadedSong;
        if (changed)
        {
            undoStack.clear();
            redoStack.clear();
            dragOrigin.clear();
        }
        loadedSong = song;
        lanes = song->lanes;
        tempo = song->tempo;

        if (changed && ! keepView && ! lanes.empty() && ! lanes.front().notes.empty())
        {
            // The whole song is fitted into the width, counting at least 4 s and 200 px, so a
            // short song starts at 0.02 s per pixel in a small view. A 180 s song in 800 px would
            // need 0.225 and is held at 0.08, showing its first 64 s.
            double end = 4.0;
            for (const auto& lane : lanes)
                for (const auto& n : lane.notes)
                    end = std::max (end, n.start + n.length);
            viewStart = 0.0;
            secondsPerPixel = juce::jlimit (0.002, 0.08, end / std::max (getWidth(), 200));
            // activeLane may still refer to a lane of the previous song, so it is clamped before
            // it is used for centring.
            clampActiveLane();
            centreOnActiveLane();
        }
    }

    clampActiveLane();
    updateTitle();
    // The old index may point at a different note, or at none, in the freshly copied lanes.
    selectedNote = -1;
    repaint();
}

void PianoRoll::centreOnActiveLane()
{
    // The pitch range of the lane being edited; with no notes there, that of the whole song.
    int lo = 127, hi = -1;
    const auto take = [&lo, &hi] (const SongLane& lane) {
        for (const auto& n : lane.notes)
        {
            lo = std::min (lo, (int) n.note);
            hi = std::max (hi, (int) n.note);
        }
    };
    if (hasActiveLane())
        take (lanes[(size_t) activeLane]);
    if (hi < 0)
        for (const auto& lane : lanes)
            take (lane);
    // Notes from 48 to 72 centre on 60. With no notes in the whole song the centre stays as it
    // was.
    if (hi >= 0)
        centreNote = juce::jlimit (24.0f, 108.0f, (float) (lo + hi) / 2.0f);
}

void PianoRoll::setActiveLane (int lane)
{
    // The comparison comes after clamping, so a request that ends up on the same lane leaves the
    // pitch view alone.
    const int previous = activeLane;
    activeLane = lane;
    clampActiveLane();
    // Another lane comes into view where its notes are, not where the last one's were.
    if (activeLane != previous)
        centreOnActiveLane();
    updateTitle();
    selectedNote = -1;
    repaint();
}

void PianoRoll::commit()
{
    // A new Song is built for each commit and the published one is left unchanged, since snapshots
    // of it may still be held elsewhere.
    auto next = std::make_shared<Song>();
    if (auto published = processor.engine.songSnapshot())
    {
        // Both stems are copied whole, so the new song owns everything it plays.
        next->mixMinus = published->mixMinus;
        next->fullMix = published->fullMix;
        next->sampleRate = published->sampleRate;
    }
    next->tempo = tempo;
    next->lanes = lanes;
    // Only the published copy is sorted. The working lanes keep their order, so selectedNote still
    // refers to the same note after a commit. The stable sort leaves notes with equal starts in
    // their existing order.
    for (auto& lane : next->lanes)
        std::stable_sort (lane.notes.begin(), lane.notes.end(),
                          [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });

    // Recorded so that a reload finding this song published sees no change and keeps the undo
    // history.
    loadedSong = next;
    processor.setSong (next);
    editPending = false;
    if (onChange)
        onChange();
}

void PianoRoll::pushUndo()
{
    // Must run before the edit, as it saves the lanes as they are now. The oldest snapshot goes
    // once the limit is passed, and redo is cleared because its states no longer follow from the
    // new edit.
    undoStack.push_back (lanes);
    if ((int) undoStack.size() > maxUndoSnapshots)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void PianoRoll::undo()
{
    if (undoStack.empty())
        return;
    // The current lanes move to the redo stack before they are replaced, so no copy is needed. The
    // restored state may have fewer lanes, hence the clamp before the commit.
    redoStack.push_back (std::move (lanes));
    lanes = std::move (undoStack.back());
    undoStack.pop_back();
    selectedNote = -1;
    clampActiveLane();
    commit();
    repaint();
}

void PianoRoll::redo()
{
    if (redoStack.empty())
        return;
    // The limit needs no check here: redo entries come from undo steps already counted against it,
    // and a new edit clears them.
    undoStack.push_back (std::move (lanes));
    lanes = std::move (redoStack.back());
    redoStack.pop_back();
    selectedNote = -1;
    clampActiveLane();
    commit();
    repaint();
}

void PianoRoll::quantiseActiveLane()
{
    if (! hasActiveLane() || lanes[(size_t) activeLane].notes.empty())
        return;
    pushUndo();
    const double g = gridStep();
    // Only starts move; lengths stay as they are. At tempo 120 a note at 0.3 s goes to 0.25 s.
    for (auto& n : lanes[(size_t) activeLane].notes)
        n.start = std::max (roundHalfAway (n.start / g) * g, 0.0);
    commit();
    repaint();
}

void PianoRoll::ensureSketchLane()
{
    // The new lane exists only in the working copy until the next commit publishes it, so a mere
    // click on an empty roll does not change the engine's song.
    if (! lanes.empty())
        return;
    SongLane sketch;
    sketch.name = "SKETCH";
    sketch.colour = colour.getARGB();
    lanes.push_back (std::move (sketch));
    activeLane = 0;
    updateTitle();
}

void PianoRoll::removeNote (int index)
{
    // The index is not checked here: callers pass a hit from noteAt or a selection they have
    // tested. They also save the undo state first, then reset the selection and commit.
    auto& notes = lanes[(size_t) activeLane].notes;
    notes.erase (notes.begin() + index);
}

//==============================================================================
void PianoRoll::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    mouseDownPos = e.position;

    // The ruler is tested first, so a note scrolled beneath it cannot be grabbed there.
    if (e.position.y < (float) rulerHeight)
    {
        // dragMode tells mouseDrag and mouseUp what the gesture does: 0 nothing, 1 pan, 2 move, 3
        // resize, 4 velocity, 5 seek.
        dragMode = 5;
        processor.engine.requestSeek (std::max ((double) e.position.x * secondsPerPixel + viewStart, 0.0));
        repaint();
        return;
    }

    ensureSketchLane();
    bool resizeZone = false;
    const int hit = noteAt (e.position, resizeZone);
    selectedNote = hit;

    if (hit < 0)
    {
        dragMode = 1;
        panStartTime = viewStart;
        panStartCentre = centreNote;
    }
    else if (e.mods.isAltDown())
    {
        // Deleting is complete on mouse down, so it saves and commits here, and mode 0 keeps
        // mouseUp from adding a second undo step.
        pushUndo();
        removeNote (hit);
        selectedNote = -1;
        dragMode = 0;
        commit();
    }
    else
    {
        // The note's starting values are kept so that mouseDrag can apply the total distance to
        // them; adding to the live note would build up rounding from snapping.
        dragNote = lanes[(size_t) activeLane].notes[(size_t) hit];
        // Held aside rather than pushed to the undo stack, because a click without a drag should
        // leave no undo step.
        dragOrigin = lanes;
        // Shift wins over the resize zone, so velocity can be changed from anywhere on the note.
        dragMode = e.mods.isShiftDown() ? 4 : (resizeZone ? 3 : 2);
    }
    repaint();
}

void PianoRoll::mouseDrag (const juce::MouseEvent& e)
{
    const double dx = (double) (e.position.x - mouseDownPos.x);
    const double dy = (double) (e.position.y - mouseDownPos.y);
    // The index is tested again on each move because a reload during the drag clears the selection
    // and may change the lanes.
    const bool noteDrag = dragMode >= 2 && dragMode <= 4 && hasActiveLane() && selectedNote >= 0
                          && selectedNote < (int) lanes[(size_t) activeLane].notes.size();

    if (dragMode == 1)
    {
        // The content follows the pointer: dragging right shows earlier time, dragging down shows
        // higher notes.
        viewStart = std::max (panStartTime - dx * secondsPerPixel, 0.0);
        centreNote = juce::jlimit (24.0f, 108.0f, panStartCentre + (float) (dy / rowHeight));
    }
    else if (noteDrag)
    {
        auto& n = lanes[(size_t) activeLane].notes[(size_t) selectedNote];
        const bool free = e.mods.isCommandDown();
        if (dragMode == 2)
        {
            double t = dragNote.start + dx * secondsPerPixel;
            if (! free)
                t = snapToGrid (t);
            n.start = std::max (t, 0.0);
            // y grows downwards, so dy is negated to make an upward drag raise the pitch.
            n.note = juce::jlimit (0, 127, dragNote.note + (int) roundHalfAway (-dy / rowHeight));
        }
        else if (dragMode == 3)
        {
            double len = dragNote.length + dx * secondsPerPixel;
            // The end of the note is snapped, not its length. At tempo 120 a start of 0.1 s with a
            // length of 0.3 s ends at 0.4 s, which snaps to 0.375 s and leaves a length of 0.275
            // s.
            if (! free)
                len = snapToGrid (n.start + len) - n.start;
            n.length = std::max (len, 0.03);
        }
        else
        {
            // Each pixel is worth 0.008, so 50 px upwards turns 0.5 into 0.9. The lower limit
            // keeps a dragged note from reaching velocity 0.
            n.velocity = juce::jlimit (0.05f, 1.0f, dragNote.velocity - (float) (dy * 0.008));
        }
        // The change stays in the working copy while dragging; mouseUp publishes it once, as a
        // single undo step.
        editPending = true;
    }
    else if (dragMode == 5)
    {
        processor.engine.requestSeek (std::max ((double) e.position.x * secondsPerPixel + viewStart, 0.0));
    }
    repaint();
}

void PianoRoll::mouseUp (const juce::MouseEvent&)
{
    // editPending is set only by a note drag, so plain clicks, panning and seeking publish
    // nothing.
    if (editPending && dragMode >= 2 && dragMode <= 4)
    {
        undoStack.push_back (std::move (dragOrigin));
        if ((int) undoStack.size() > maxUndoSnapshots)
            undoStack.erase (undoStack.begin());
        redoStack.clear();
        commit();
    }
    dragOrigin.clear();
    dragMode = 0;
}

void PianoRoll::mouseDoubleClick (const juce::MouseEvent& e)
{
    bool resizeZone = false;
    // noteAt returns -1 when there is no lane, so the test may come before the sketch lane is
    // made.
    const int hit = noteAt (e.position, resizeZone);
    ensureSketchLane();
    clampActiveLane();
    // Saved after the sketch lane exists, so undoing the first note leaves an empty lane rather
    // than none.
    pushUndo();

    auto& notes = lanes[(size_t) activeLane].notes;
    if (hit < 0)
    {
        const double g = gridStep();
        SongNote n;
        // The start goes to the nearest grid line, which may lie to the right of the pointer. The
        // length is half a beat, 0.25 s at tempo 120.
        n.start = std::max (roundHalfAway (((double) e.position.x * secondsPerPixel + viewStart) / g) * g, 0.0);
        n.length = 60.0 / std::max (tempo, 20.0) / 2.0;
        n.note = pitchAtY (e.position.y);
        n.velocity = 0.8f;
        notes.push_back (n);
        selectedNote = (int) notes.size() - 1;
    }
    else
    {
        notes.erase (notes.begin() + hit);
        selectedNote = -1;
    }
    commit();
    repaint();
}

void PianoRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Shift with the wheel scrolls the pitch (a notch is about three rows; up goes higher);
    // a sideways wheel or swipe moves through time; the plain wheel zooms time.
    if (e.mods.isShiftDown() || (wheel.deltaY == 0.0f && wheel.deltaX != 0.0f))
    {
        if (e.mods.isShiftDown())
        {
            // Some systems report Shift with the wheel as sideways movement, so whichever axis has
            // a value is used.
            const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
            centreNote = juce::jlimit (24.0f, 108.0f, centreNote + delta * 12.0f);
        }
        else
        {
            viewStart = std::max (0.0, viewStart - (double) wheel.deltaX * 120.0 * secondsPerPixel);
        }
        repaint();
        return;
    }

    const double old = secondsPerPixel;
    // The exponent makes zooming proportional: a deltaY of 0.25 multiplies the scale by about 0.9,
    // and the same amount back restores it unless a limit was hit.
    const double z = juce::jlimit (0.0005, 0.2, old * std::pow (1.15, -3.0 * (double) wheel.deltaY));
    const double x = (double) e.position.x;
    // Keeps the time under the pointer in place. At x = 100 with a view start of 2 s, going from
    // 0.01 to 0.009 s per pixel moves the start to 2.1 s, and the pointer stays at 3 s. Near the
    // song's start the clamp at 0 takes priority.
    viewStart = std::max (x * old + viewStart - x * z, 0.0);
    secondsPerPixel = z;
    repaint();
}

bool PianoRoll::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool laneOk = hasActiveLane();
    const int n = laneOk ? (int) lanes[(size_t) activeLane].notes.size() : 0;

    if (code == juce::KeyPress::tabKey && n > 0)
    {
        const int s = mods.isShiftDown() ? 1 : 0;
        // Adding n before the modulo keeps the index in range at both ends. With five notes, Tab
        // goes from -1 to 0 and from 4 back to 0.
        selectedNote = ((selectedNote + n + 1 - 2 * s) % n + n) % n;
        repaint();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        selectedNote = -1;
        repaint();
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        processor.engine.setPlaying (! processor.engine.isPlaying());
        return true;
    }

    const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                       || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    if (arrow && n > 0)
    {
        // With nothing selected, the first arrow press only selects a note; nothing is edited or
        // added to the undo stack.
        if (selectedNote < 0 || selectedNote >= n)
        {
            selectedNote = 0;
        }
        else
        {
            pushUndo();
            auto& note = lanes[(size_t) activeLane].notes[(size_t) selectedNote];
            // Arrow keys move by a sixteenth without snapping, so an off-grid note keeps its
            // offset. The tempo floor of 40 limits the step to 0.375 s.
            const double k = 60.0 / std::max (tempo, 40.0) / 4.0;
            const bool shift = mods.isShiftDown();
            if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
            {
                const double step = code == juce::KeyPress::leftKey ? -k : k;
                if (shift)
                    note.length = std::max (note.length + step, 0.03);
                else
                    note.start = std::max (note.start + step, 0.0);
            }
            else
            {
                const int dir = code == juce::KeyPress::upKey ? 1 : -1;
                if (shift)
                    note.velocity = juce::jlimit (0.05f, 1.0f, note.velocity + 0.05f * (float) dir);
                else
                    note.note = juce::jlimit (0, 127, note.note + dir);
            }
            commit();
        }
        repaint();
        return true;
    }

    // Combinations with modifiers are not taken here and fall through to the checks below.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        && ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown()
        && laneOk && selectedNote >= 0 && selectedNote < n)
    {
        pushUndo();
        removeNote (selectedNote);
        selectedNote = -1;
        commit();
        repaint();
        return true;
    }

    if (mods.isCommandDown())
    {
        if (code == 'Z' || code == 'z')
        {
            if (mods.isShiftDown())
                redo();
            else
                undo();
            return true;
        }
        if (code == 'Y' || code == 'y')
        {
            redo();
            return true;
        }
    }

    const auto character = key.getTextCharacter();
    if (character == 'Q' || character == 'q')
    {
        quantiseActiveLane();
        return true;
    }
    // Returning false lets JUCE offer the unused key to the parent components.
    return false;
}

void PianoRoll::timerCallback()
{
    auto& engine = processor.engine;
    // Repaints only while the playhead may be moving or a drag is unfinished; other changes to the
    // view ask for their own repaint.
    if (engine.isPlaying() || (engine.followsHost() && engine.isHostPlaying()) || editPending)
        repaint();
}

//==============================================================================
void PianoRoll::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto white = [] (int alpha) { return juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) alpha); };

    g.setColour (juce::Colour (0xFF05090C));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    // Key rows: shaded black keys, a line and a name under every C.
    const juce::Font smallFont (9.0f);
    g.setFont (smallFont);
    // Only rows within the height are visited, from the lowest visible note up to the highest.
    for (int n = pitchAtY (h); n <= pitchAtY (0.0f); ++n)
    {
        const float top = rowTop (n);
        if (isBlackKey (n))
        {
            g.setColour (white (7));
            g.fillRect (0.0f, top, w, (float) rowHeight);
        }
        else if (n % 12 == 0)
        {
            g.setColour (white (26));
            // The line lies on the lower edge of the C row, between B and C. Note 60 is labelled
            // C4.
            g.fillRect (0.0f, top + rowHeight - 0.4f, w, 0.8f);
            g.setColour (white (89));
            g.drawText ("C" + juce::String (n / 12 - 1), juce::Rectangle<float> (3.0f, top - 1.0f, 26.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Beat and bar lines.
    const double beat = 60.0 / std::max (tempo, 20.0);
    // Starts at the beat line at or before the left edge, so lines stay tied to song time when
    // scrolling: a view start of 1.3 s with 0.5 s beats begins at 1.0 s.
    const double t0 = std::floor (viewStart / beat) * beat;
    for (double t = t0;; t += beat)
    {
        const float x = noteX (t);
        if (x >= w)
            break;
        if (x < 0.0f)
            continue;
        // Axis-aligned lines are filled as thin rectangles: the same pixels as a stroked line
        // without building a path for each of the many lines a zoomed-out view has.
        const bool bar = std::abs (std::fmod (t / beat, 4.0)) < 0.01;
        const float thickness = bar ? 1.0f : 0.6f;
        g.setColour (white (bar ? 36 : 13));
        g.fillRect (x - thickness * 0.5f, (float) rulerHeight, thickness, h - (float) rulerHeight);
    }

    // Ruler with a time label every four beats.
    g.setColour (white (15));
    g.fillRect (0.0f, 0.0f, w, (float) rulerHeight);
    g.setColour (white (102));
    float labelsEnd = 0.0f;
    for (double t = t0;; t += 4.0 * beat)
    {
        const float x = noteX (t);
        if (x >= w)
            break;
        // Zoomed far out the labels would pile onto each other; those that would overlap the
        // previous one are left out.
        if (x >= 20.0f && x >= labelsEnd)
        {
            // The label box begins 2 px after x and is 44 px wide, so the next one may start 46 px
            // on.
            labelsEnd = x + 46.0f;
            g.drawText (juce::String (t, 1) + "s", juce::Rectangle<float> (x + 2.0f, 0.0f, 44.0f, 13.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Notes: the inactive lanes faint in their own colour, the active lane by velocity and outlined.
    // Bars only a few pixels wide look the same with square corners, and a song zoomed out has
    // thousands of them: those are drawn as plain rectangles (the inactive lanes' in one batch
    // per lane), which keeps a full paint of a long song within a frame.
    constexpr float roundedFromWidth = 8.0f;
    const auto outline = colour.brighter (0.4f).withAlpha ((juce::uint8) 204);
    const auto drawLane = [&] (int li) {
        const bool active = li == activeLane;
        const auto& notes = lanes[(size_t) li].notes;
        const auto laneColour = juce::Colour (lanes[(size_t) li].colour).withAlpha ((juce::uint8) 76);
        juce::RectangleList<float> narrow;
        for (int i = 0; i < (int) notes.size(); ++i)
        {
            const auto& n = notes[(size_t) i];
            const float x0 = noteX (n.start);
            const float nw = noteWidth (n.length);
            // Notes outside the view are skipped before any drawing, in time here and in pitch
            // below.
            if (x0 + nw < 0.0f || x0 > w)
                continue;
            const float top = rowTop (n.note) + 1.0f;
            if (top > h || top + 10.0f < 0.0f)
                continue;
            const juce::Rectangle<float> bar (x0, top, nw, 10.0f);
            const bool rounded = nw >= roundedFromWidth;
            if (! active)
            {
                if (rounded)
                {
                    g.setColour (laneColour);
                    g.fillRoundedRectangle (bar, 2.5f);
                }
                else
                {
                    narrow.addWithoutMerging (bar);
                }
                continue;
            }

            // Even the quietest notes stay visible: velocity 0.05 gives an alpha of about 0.32,
            // and 0.8 gives about 0.71. The limit also keeps the alpha index used below within 0
            // to 255.
            const float a = juce::jlimit (0.0f, 1.0f, (n.velocity * 0.6f + 0.35f) * 0.85f);
            g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
            const bool selected = i == selectedNote;
            if (rounded)
            {
                g.fillRoundedRectangle (bar, 2.5f);
                g.setColour (selected ? juce::Colours::white : outline);
                g.drawRoundedRectangle (bar, 2.5f, selected ? 1.4f : 0.8f);
            }
            else if (selected)
            {
                g.fillRect (bar);
                g.setColour (juce::Colours::white);
                g.drawRect (bar, 1.4f);
            }
            else
            {
                // Batched by fill alpha; the outlines go into one batch of thin edges.
                const auto alphaIndex = (size_t) juce::roundToInt (255.0f * a);
                activeFills[alphaIndex].addWithoutMerging (bar);
                const float t = 0.8f;
                outlines.addWithoutMerging ({ bar.getX(), bar.getY(), bar.getWidth(), t });
                outlines.addWithoutMerging ({ bar.getX(), bar.getBottom() - t, bar.getWidth(), t });
                // The side edges leave out the top and bottom strips, so the translucent outline
                // covers each corner only once.
                outlines.addWithoutMerging ({ bar.getX(), bar.getY() + t, t, bar.getHeight() - 2.0f * t });
                outlines.addWithoutMerging ({ bar.getRight() - t, bar.getY() + t, t, bar.getHeight() - 2.0f * t });
                usedAlphas.set (alphaIndex);
            }
        }
        if (! narrow.isEmpty())
        {
            g.setColour (laneColour);
            g.fillRectList (narrow);
        }
    };
    // The batches outlive a single paint, so they must be emptied first or the last frame's notes
    // would be drawn again.
    for (auto& list : activeFills)
        list.clear();
    outlines.clear();
    usedAlphas.reset();
    for (int li = 0; li < (int) lanes.size(); ++li)
        drawLane (li);
    // The fills are drawn before the outlines, so the edges stay on top. Alphas with no notes are
    // skipped.
    for (size_t alphaIndex = 0; alphaIndex < activeFills.size(); ++alphaIndex)
        if (usedAlphas.test (alphaIndex))
        {
            g.setColour (colour.withAlpha ((juce::uint8) alphaIndex));
            g.fillRectList (activeFills[alphaIndex]);
        }
    if (! outlines.isEmpty())
    {
        g.setColour (outline);
        g.fillRectList (outlines);
    }

    const float playX = noteX (processor.engine.songPosition());
    if (playX >= 0.0f && playX <= w)
    {
        g.setColour (white (191));
        g.fillRect (playX - 0.6f, 0.0f, 1.2f, h);
    }

    // A single lane without notes also shows the hint, as after a first click that made the sketch
    // lane.
    if (lanes.empty() || (lanes.size() == 1 && lanes.front().notes.empty()))
    {
        g.setColour (white (89));
        g.setFont (juce::Font (13.0f));
        g.drawText ("No song yet - drop a track on Ravik. Double-click to sketch notes.", getLocalBounds(),
                    juce::Justification::centred, false);
    }

    g.setColour (colour.withAlpha ((juce::uint8) 89));
    // The half-pixel inset keeps the 1 px border wholly inside the component, and the minimum of 0
    // covers a component without a size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 8.0f, 1.0f);
}

} // namespace ravik
