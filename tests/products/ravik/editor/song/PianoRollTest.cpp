/*
 * Checks the piano roll as a view and editor of one lane of a song. Each test publishes a song to
 * the processor, lets the roll load it, sends made-up mouse and key events, then looks at the
 * roll's own lanes, its undo stack and the snapshot the engine holds. Edits change the roll's copy
 * first and are then published as a new song, which the rig counts through onChange. Most
 * positions are worked out from the view that setView fixes, in seconds per pixel and rows of 12
 * pixels per semitone, so changing either shifts the expected numbers.
 */
#include "PianoRoll.h"
#include "RavikTestHome.h"

#include <gtest/gtest.h>

namespace
{

using ravik::PianoRoll;
using ravik::Song;
using ravik::SongLane;
using ravik::SongNote;

SongNote makeNote (double start, double length, int note, float velocity = 0.8f)
{
    SongNote n;
    n.start = start;
    n.length = length;
    n.note = note;
    n.velocity = velocity;
    return n;
}

// Each inner list becomes one lane, named L1, L2 and so on. An empty inner list gives a lane
// without notes, which is different from a song without lanes.
std::shared_ptr<Song> makeSong (std::vector<std::vector<SongNote>> laneNotes, double tempo = 120.0)
{
    auto song = std::make_shared<Song>();
    song->tempo = tempo;
    int i = 0;
    for (auto& notes : laneNotes)
    {
        SongLane lane;
        lane.name = "L" + juce::String (++i);
        lane.notes = std::move (notes);
        song->lanes.push_back (std::move (lane));
    }
    return song;
}

/** A roll of a fixed size over a processor with a published song, and synthetic mouse input. */
struct RollRig
{
    explicit RollRig (std::shared_ptr<Song> song, int width = 1000, int height = 260)
    {
        processor.setSong (std::move (song));
        roll.setSize (width, height);
        // The song and the size must be set before this, because the first load fits the view to
        // both. onChange is attached afterwards, so publications starts at 0 and counts later
        // edits.
        roll.reload (false);
        roll.onChange = [this] { ++publications; };
    }

    ~RollRig() { processor.setSong (nullptr); }

    juce::MouseEvent event (juce::Point<float> at, juce::Point<float> downAt, juce::ModifierKeys mods = {},
                            int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        // The event counts as a drag when the position differs from the press point, so clicks
        // pass the same point twice.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &roll, &roll, now, downAt, now, clicks, at != downAt);
    }

    /** Press at a point, drag by an offset, release. */
    void drag (juce::Point<float> from, juce::Point<float> by, juce::ModifierKeys mods = {})
    {
        roll.mouseDown (event (from, from, mods));
        roll.mouseDrag (event (from + by, from, mods));
        roll.mouseUp (event (from + by, from, mods));
    }

    /** Centre of the bar of note i of the active lane. */
    juce::Point<float> centreOf (int i) const
    {
        const auto& n = roll.getLanes()[(size_t) roll.getActiveLane()].notes[(size_t) i];
        const float x = (float) ((n.start - roll.getViewStart()) / roll.getSecondsPerPixel());
        const float top = (float) roll.getHeight() * 0.5f - ((float) n.note + 0.5f - roll.getCentreNote()) * 12.0f;
        return { x + 2.0f, top + 6.0f };
    }

    const SongNote& note (int i) const { return roll.getLanes()[(size_t) roll.getActiveLane()].notes[(size_t) i]; }

    RavikProcessor processor;
    // Refers to the processor, so it is declared after it and destroyed first.
    PianoRoll roll { processor, juce::Colour (0xFF2FDCC6) };
    int publications = 0;
};

TEST (PianoRoll, FirstLoadFitsTheViewToTheNotes)
{
    struct Case { int width; double expected; };
    // At 1000 px the view spans 1000 × 0.004 = 4 s, enough for the last note, which ends at 3.0 s.
    // At 100 px even 3 s would need 0.03 s per pixel, but the zoom stops at 0.02 and the end stays
    // out of view. The centre is halfway between pitches 50 and 70.
    for (const auto c : { Case { 1000, 0.004 }, Case { 100, 0.02 } })
    {
        RollRig rig (makeSong ({ { makeNote (0.5, 2.5, 50), makeNote (1.0, 0.5, 70) } }), c.width);
        EXPECT_NEAR (rig.roll.getSecondsPerPixel(), c.expected, 1e-12) << c.width;
        EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 60.0f);
        EXPECT_EQ (rig.roll.getViewStart(), 0.0);
    }

    // A song whose first lane is empty keeps the view that was there.
    RollRig rig (makeSong ({ { makeNote (0.0, 1.0, 60) } }));
    rig.roll.setView (3.0, 0.01, 72.0f);
    // The second lane has notes, but the first is the active one, so there is nothing to fit the
    // view to.
    rig.processor.setSong (makeSong ({ {}, { makeNote (0.0, 30.0, 40) } }));
    rig.roll.reload (false);
    EXPECT_EQ (rig.roll.getViewStart(), 3.0);
    EXPECT_EQ (rig.roll.getSecondsPerPixel(), 0.01);
    EXPECT_EQ (rig.roll.getCentreNote(), 72.0f);
}

TEST (PianoRoll, DoubleClickAddsAGridNoteAndRemovesAHitOne)
{
    RollRig rig (makeSong ({ {} }));
    rig.roll.setView (0.0, 0.02, 60.0f);
    // x 103 at 0.02 s per pixel is 2.06 s, which lands on the grid line at 2.0 s. y 130 is the
    // middle of the 260 px roll, in the row of the centre note.
    const juce::Point<float> at { 103.0f, 130.0f };
    rig.roll.mouseDoubleClick (rig.event (at, at, {}, 2));

    ASSERT_EQ (rig.roll.getLanes()[0].notes.size(), 1u);
    EXPECT_DOUBLE_EQ (rig.note (0).start, 2.0);
    // Two grid steps: at 120 BPM a quarter of a beat is 60 / 120 / 4 = 0.125 s.
    EXPECT_DOUBLE_EQ (rig.note (0).length, 0.25);
    EXPECT_EQ (rig.note (0).note, rig.roll.pitchAtY (130.0f));
    EXPECT_FLOAT_EQ (rig.note (0).velocity, 0.8f);
    EXPECT_EQ (rig.roll.getSelectedNote(), 0);
    EXPECT_EQ (rig.publications, 1);
    EXPECT_EQ (rig.processor.engine.songSnapshot()->lanes[0].notes.size(), 1u);

    const auto hit = rig.centreOf (0);
    rig.roll.mouseDoubleClick (rig.event (hit, hit, {}, 2));
    EXPECT_TRUE (rig.roll.getLanes()[0].notes.empty());
    EXPECT_EQ (rig.roll.getSelectedNote(), -1);
    // Adding and removing are separate undo steps.
    EXPECT_EQ (rig.roll.getUndoStack().size(), 2u);
}

TEST (PianoRoll, EditingWithoutASongStartsASketchLane)
{
    // With no song there is no lane to edit, so the first added note has to create both and
    // publish them.
    RollRig rig (nullptr);
    const juce::Point<float> at { 200.0f, 100.0f };
    rig.roll.mouseDoubleClick (rig.event (at, at, {}, 2));
    ASSERT_EQ (rig.roll.getLanes().size(), 1u);
    EXPECT_EQ (rig.roll.getLanes()[0].name, "SKETCH");
    ASSERT_NE (rig.processor.engine.songSnapshot(), nullptr);
    EXPECT_EQ (rig.processor.engine.songSnapshot()->lanes[0].notes.size(), 1u);
}

TEST (PianoRoll, QuantiseSnapsStartsAndKeepsLengths)
{
    // The grid step is 0.125 s and its midpoint 0.0625 s, so 0.06 goes back to 0 and 0.07 goes on
    // to 0.125. Both notes move in one undo step.
    RollRig rig (makeSong ({ { makeNote (0.06, 0.2, 62), makeNote (0.07, 0.3, 60) } }));
    rig.roll.quantiseActiveLane();
    EXPECT_DOUBLE_EQ (rig.note (0).start, 0.0);
    EXPECT_DOUBLE_EQ (rig.note (1).start, 0.125);
    EXPECT_DOUBLE_EQ (rig.note (0).length, 0.2);
    EXPECT_DOUBLE_EQ (rig.note (1).length, 0.3);
    EXPECT_EQ (rig.roll.getUndoStack().size(), 1u);
}

TEST (PianoRoll, PublishedLanesAreSortedWhileTheRollKeepsItsOrder)
{
    RollRig rig (makeSong ({ { makeNote (0.0, 0.2, 60), makeNote (0.1, 0.2, 62) } }));
    rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    // Moves the first note from 0.0 to 0.125 s, past the second one at 0.1 s. The roll leaves it
    // at index 0, so the selection, which is an index, still means the same note. The published
    // copy is sorted by start and has pitch 62 first.
    rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_DOUBLE_EQ (rig.note (0).start, 0.125);
    EXPECT_EQ (rig.roll.getSelectedNote(), 0);
    const auto published = rig.processor.engine.songSnapshot();
    ASSERT_EQ (published->lanes[0].notes.size(), 2u);
    EXPECT_EQ (published->lanes[0].notes[0].note, 62);
    EXPECT_EQ (published->lanes[0].notes[1].note, 60);
    EXPECT_DOUBLE_EQ (published->tempo, 120.0);
}

TEST (PianoRoll, SlowTempoFloorsDifferForGridAndArrowKeys)
{
    RollRig rig (makeSong ({ { makeNote (1.0, 0.5, 60) } }, 10.0));
    // At 10 BPM a quarter of a beat would be 1.5 s. The grid gives 0.75 s, the value for 20 BPM,
    // so slower tempos do not widen it further.
    EXPECT_DOUBLE_EQ (rig.roll.gridStep(), 0.75);
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // The arrow key moves by 0.375 s, the value for 40 BPM and half the grid step, so the two must
    // not share one limit.
    EXPECT_DOUBLE_EQ (rig.note (0).start, 1.375);
}

TEST (PianoRoll, KeyboardEditsTable)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        double start, length;
        int note;
        float velocity;
    };
    const auto shift = juce::ModifierKeys::shiftModifier;
    // Values expected after the second press. Plain arrows move the note by 0.125 s or one
    // semitone; with Shift they change its length by 0.125 s or its velocity by 0.05.
    const Case cases[] = {
        { "left", juce::KeyPress (juce::KeyPress::leftKey), 0.875, 0.5, 60, 0.8f },
        { "shift right", juce::KeyPress (juce::KeyPress::rightKey, shift, 0), 1.0, 0.625, 60, 0.8f },
        { "up", juce::KeyPress (juce::KeyPress::upKey), 1.0, 0.5, 61, 0.8f },
        { "shift down", juce::KeyPress (juce::KeyPress::downKey, shift, 0), 1.0, 0.5, 60, 0.75f },
    };
    for (const auto& c : cases)
    {
        RollRig rig (makeSong ({ { makeNote (1.0, 0.5, 60), makeNote (2.0, 0.5, 64) } }));
        // The first arrow only selects.
        EXPECT_TRUE (rig.roll.keyPressed (c.key)) << c.name;
        EXPECT_EQ (rig.roll.getSelectedNote(), 0);
        // Selecting is no edit: nothing is published until the second press.
        EXPECT_EQ (rig.publications, 0);
        EXPECT_TRUE (rig.roll.keyPressed (c.key));
        EXPECT_DOUBLE_EQ (rig.note (0).start, c.start) << c.name;
        EXPECT_DOUBLE_EQ (rig.note (0).length, c.length) << c.name;
        EXPECT_EQ (rig.note (0).note, c.note) << c.name;
        EXPECT_NEAR (rig.note (0).velocity, c.velocity, 1e-6) << c.name;
        EXPECT_EQ (rig.publications, 1) << c.name;
        EXPECT_EQ (rig.roll.getUndoStack().size(), 1u) << c.name;
    }

    RollRig rig (makeSong ({ { makeNote (0.0, 0.5, 60), makeNote (1.0, 0.5, 62), makeNote (2.0, 0.5, 64) } }));
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (rig.roll.getSelectedNote(), 0);
    // Going back from the first note wraps round to the last, index 2.
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, shift, 0)));
    EXPECT_EQ (rig.roll.getSelectedNote(), 2);
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (rig.roll.getLanes()[0].notes.size(), 2u);
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    EXPECT_EQ (rig.roll.getLanes()[0].notes.size(), 3u);
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 'y')));
    EXPECT_EQ (rig.roll.getLanes()[0].notes.size(), 2u);
    // False tells JUCE that the key was not used, so it can be offered to other components.
    EXPECT_FALSE (rig.roll.keyPressed (juce::KeyPress ('x', {}, 'x')));
}

TEST (PianoRoll, UndoHistoryKeepsSixtyFourSnapshotsAndRoundTrips)
{
    RollRig rig (makeSong ({ { makeNote (0.0, 0.5, 60) } }));
    rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    // 65 edits, one more than the history holds. Each raises the pitch by one, from 60 to 125, so
    // the pitch tells how many edits are in force. The Tab before them adds no step.
    for (int i = 0; i < 65; ++i)
        rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig.note (0).note, 125);
    EXPECT_EQ (rig.roll.getUndoStack().size(), 64u);

    // 64 undos go from 125 to 61 and not to 60, because the snapshot from before the first edit
    // was dropped.
    for (int i = 0; i < 64; ++i)
        rig.roll.undo();
    EXPECT_EQ (rig.note (0).note, 61);   // the oldest edit fell off the history
    EXPECT_TRUE (rig.roll.getUndoStack().empty());
    for (int i = 0; i < 64; ++i)
        rig.roll.redo();
    EXPECT_EQ (rig.note (0).note, 125);
    EXPECT_EQ (rig.processor.engine.songSnapshot()->lanes[0].notes[0].note, 125);

    // Its own publications keep the history; a song from elsewhere clears it.
    rig.roll.reload (false);
    EXPECT_EQ (rig.roll.getUndoStack().size(), 64u);
    rig.processor.setSong (makeSong ({ { makeNote (0.0, 0.5, 40) } }));
    rig.roll.reload (false);
    EXPECT_TRUE (rig.roll.getUndoStack().empty());
    EXPECT_EQ (rig.note (0).note, 40);
}

TEST (PianoRoll, MouseDragsEditOnceAtRelease)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    {
        RollRig rig (makeSong ({ { makeNote (1.0, 1.0, 60, 0.8f) } }));
        rig.roll.setView (0.0, 0.02, 60.0f);
        // 25 px upwards are 2.08 rows of 12 px, which makes two semitones. The drag is published
        // once, at release, not at each move.
        rig.drag (rig.centreOf (0), { 0.0f, -25.0f });
        EXPECT_EQ (rig.note (0).note, 62);
        EXPECT_DOUBLE_EQ (rig.note (0).start, 1.0);
        EXPECT_EQ (rig.publications, 1);
        EXPECT_EQ (rig.roll.getUndoStack().size(), 1u);
        // The undo stack holds the lanes as they were before the edit: first step, first lane,
        // first note, still at pitch 60.
        EXPECT_EQ (rig.roll.getUndoStack()[0][0].notes[0].note, 60);

        // 3 px at 0.02 s per pixel are 0.06 s. Without snapping the note goes to 1.06; the next
        // drag adds the same again, and 1.12 snaps to the nearest grid line, 1.125.
        rig.drag (rig.centreOf (0), { 3.0f, 0.0f }, ctrl);   // unsnapped: follows the mouse
        EXPECT_NEAR (rig.note (0).start, 1.06, 1e-9);
        rig.drag (rig.centreOf (0), { 3.0f, 0.0f });          // snapped back to the grid
        EXPECT_NEAR (rig.note (0).start, 1.125, 1e-9);
    }

    struct VelocityCase { float dy; float expected; };
    // Dragging up raises the velocity and dragging down lowers it. Both drags overshoot, so they
    // show the limits: 1.0 at the top and 0.05 at the bottom, which keeps a note from reaching
    // velocity 0.
    for (const auto c : { VelocityCase { -50.0f, 1.0f }, VelocityCase { 100.0f, 0.05f } })
    {
        RollRig rig (makeSong ({ { makeNote (1.0, 1.0, 60, 0.8f) } }));
        rig.roll.setView (0.0, 0.02, 60.0f);
        rig.drag (rig.centreOf (0), { 0.0f, c.dy }, shift);
        EXPECT_NEAR (rig.note (0).velocity, c.expected, 1e-6) << c.dy;
        EXPECT_EQ (rig.note (0).note, 60);
    }

    // Alt-click deletes with one undo step.
    RollRig rig (makeSong ({ { makeNote (1.0, 1.0, 60) } }));
    rig.roll.setView (0.0, 0.02, 60.0f);
    const auto at = rig.centreOf (0);
    rig.roll.mouseDown (rig.event (at, at, juce::ModifierKeys::altModifier));
    rig.roll.mouseUp (rig.event (at, at, juce::ModifierKeys::altModifier));
    EXPECT_TRUE (rig.roll.getLanes()[0].notes.empty());
    EXPECT_EQ (rig.roll.getUndoStack().size(), 1u);
    EXPECT_EQ (rig.publications, 1);
}

TEST (PianoRoll, HitBoxesAndResizeZone)
{
    // 0.05 s at 0.02 s per pixel would be 2.5 px, less than the smallest drawn width of 4 px, so
    // this note tests the widened box.
    RollRig rig (makeSong ({ { makeNote (1.0, 0.05, 60) } }));
    rig.roll.setView (0.0, 0.02, 60.0f);
    const float top = 130.0f - 6.0f;   // row of note 60 at the centre of a 260 px roll
    bool resize = false;

    // Drawn 4 px wide (from x 50), hit from 48 up to 56; the resize zone is its last 1.2 px.
    EXPECT_EQ (rig.roll.noteAt ({ 48.0f, top }, resize), 0);
    EXPECT_FALSE (resize);
    // The hit area reaches 2 px past the bar on either side. What lies past the right end belongs
    // to the resize zone, so a tiny note can still be stretched.
    EXPECT_EQ (rig.roll.noteAt ({ 55.9f, top + 12.9f }, resize), 0);
    EXPECT_TRUE (resize);
    // The bar ends at 54, so the zone starts at 52.8: 52.7 still moves the note and 52.9 resizes
    // it.
    EXPECT_EQ (rig.roll.noteAt ({ 52.7f, top }, resize), 0);
    EXPECT_FALSE (resize);
    EXPECT_EQ (rig.roll.noteAt ({ 52.9f, top }, resize), 0);
    EXPECT_TRUE (resize);
    EXPECT_EQ (rig.roll.noteAt ({ 56.0f, top }, resize), -1);
    // Vertically the margin is 1 px around the 12 px row: 1.1 px above the row misses, 12.9 px
    // below its top still hits and 13.0 misses.
    EXPECT_EQ (rig.roll.noteAt ({ 50.0f, top - 1.1f }, resize), -1);
    EXPECT_EQ (rig.roll.noteAt ({ 50.0f, top + 13.0f }, resize), -1);
}

TEST (PianoRoll, RulerClickSeeksTheSong)
{
    RollRig rig (makeSong ({ { makeNote (0.0, 1.0, 60) } }));
    rig.roll.setView (10.0, 0.02, 60.0f);
    // y 5 lies in the ruler, so the press is a seek and not an edit. x 50 stands for 10 + 50 ×
    // 0.02 = 11 s.
    const juce::Point<float> at { 50.0f, 5.0f };
    rig.roll.mouseDown (rig.event (at, at));
    rig.roll.mouseUp (rig.event (at, at));
    EXPECT_TRUE (rig.processor.engine.isSeekPending());
    EXPECT_EQ (rig.publications, 0);
    EXPECT_TRUE (rig.roll.getUndoStack().empty());
}

TEST (PianoRoll, OpensAndFollowsTheActiveLanesNotes)
{
    // A bass two octaves under a lead: the middle of both shows neither.
    RollRig rig (makeSong ({ { makeNote (0.0, 1.0, 36), makeNote (1.0, 1.0, 40) },
                             { makeNote (0.0, 1.0, 84), makeNote (1.0, 1.0, 88) } }));
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 38.0f); // lane 1 is active at first

    rig.roll.setActiveLane (1);
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 86.0f);
    rig.roll.setView (0.0, 0.01, 70.0f);
    rig.roll.setActiveLane (1); // the same lane again: the view the user chose stays
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 70.0f);
}

TEST (PianoRoll, ShiftWheelScrollsThePitchAndThePlainWheelZoomsTime)
{
    RollRig rig (makeSong ({ { makeNote (0.0, 1.0, 60) } }));
    rig.roll.setView (1.0, 0.01, 60.0f);
    const auto at = juce::Point<float> (300.0f, 100.0f);
    juce::MouseWheelDetails notch {};
    // A quarter of a wheel unit. With Shift it moves the centre by 3 semitones, from 60 to 63, and
    // leaves the zoom alone.
    notch.deltaY = 0.25f;

    rig.roll.mouseWheelMove (rig.event (at, at, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)), notch);
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 63.0f); // up: higher notes come into view
    EXPECT_EQ (rig.roll.getSecondsPerPixel(), 0.01);

    juce::MouseWheelDetails sideways {};
    // A negative deltaX moves to later times: the view start goes from 1.0 to 1.3 s, which is 30
    // px at 0.01 s per pixel. This runs before the zoom step, since the expected distance depends
    // on that scale.
    sideways.deltaX = -0.25f;
    rig.roll.mouseWheelMove (rig.event (at, at), sideways);
    EXPECT_NEAR (rig.roll.getViewStart(), 1.3, 1e-9); // later in time, same zoom and pitch
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 63.0f);

    rig.roll.mouseWheelMove (rig.event (at, at), notch);
    EXPECT_LT (rig.roll.getSecondsPerPixel(), 0.01); // the plain wheel still zooms in
    EXPECT_FLOAT_EQ (rig.roll.getCentreNote(), 63.0f);
}

} // namespace
