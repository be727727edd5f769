#pragma once

#include "RavikProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

namespace ravik
{

/** The SONG page's note editor. It draws every lane of the published song over a keyboard grid
    and a time ruler, and edits the notes of one lane (the active lane) in a private copy. Each
    finished edit is published as a new song through the processor, so playback only ever sees
    whole edits; a mouse drag changes the copy live and publishes once, on release. The roll
    recognises the songs it published itself and keeps its undo history and view across them; a
    song from anyone else starts a fresh history. Message thread only. */
class PianoRoll : public juce::Component,
                  private juce::Timer
{
public:
    static constexpr int rowHeight = 12;
    static constexpr int rulerHeight = 14;
    static constexpr int maxUndoSnapshots = 64;
    static constexpr int repaintIntervalMs = 41;

    using Lanes = std::vector<SongLane>;

    PianoRoll (RavikProcessor& processorToEdit, juce::Colour colour);
    ~PianoRoll() override;

    /** Called after every publication. */
    std::function<void()> onChange;

    /** Copies the published song into the roll; keepView stops the view from refitting. */
    void reload (bool keepView);

    void setActiveLane (int lane);

    /** Publishes the edited lanes as a new song (each lane's notes sorted by start). */
    void commit();

    void pushUndo();
    void undo();
    void redo();
    void quantiseActiveLane();

    int pitchAtY (float y) const;
    /** Index of the active lane's note under the point (the topmost one), or -1. */
    int noteAt (juce::Point<float> position, bool& inResizeZone) const;
    double snapToGrid (double seconds) const;
    /** A sixteenth note at the edited tempo (floored at 20 BPM). */
    double gridStep() const;

    // Read access for the SONG page, the frame's timer and tests ---------------------------------
    const Lanes& getLanes() const noexcept { return lanes; }
    const std::vector<Lanes>& getUndoStack() const noexcept { return undoStack; }
    const std::vector<Lanes>& getRedoStack() const noexcept { return redoStack; }
    int getActiveLane() const noexcept { return activeLane; }
    int getSelectedNote() const noexcept { return selectedNote; }
    double getTempo() const noexcept { return tempo; }
    double getViewStart() const noexcept { return viewStart; }
    double getSecondsPerPixel() const noexcept { return secondsPerPixel; }
    float getCentreNote() const noexcept { return centreNote; }

    /** Centres the pitch view on the active lane's notes (the song's, when that lane has none). */
    void centreOnActiveLane();
    bool isEditPending() const noexcept { return editPending; }

    /** Sets the view directly (tests and the layout). */
    void setView (double startSeconds, double zoomSecondsPerPixel, float centre);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;

    float rowTop (int note) const noexcept;
    float noteX (double seconds) const noexcept;
    float noteWidth (double length) const noexcept;
    bool hasActiveLane() const noexcept { return activeLane >= 0 && activeLane < (int) lanes.size(); }
    void ensureSketchLane();
    void clampActiveLane();
    void updateTitle();
    void removeNote (int index);

    RavikProcessor& processor;
    juce::Colour colour;
    Lanes lanes;
    double tempo = 120.0;
    int activeLane = 0;
    int selectedNote = -1;
    // The song last loaded or published here. Held (not just its address) so that a later song
    // can never be mistaken for it by landing at the same address.
    std::shared_ptr<const Song> loadedSong;
    double viewStart = 0.0;
    double secondsPerPixel = 0.02;
    float centreNote = 60.0f;
    int dragMode = 0;   // 0 none, 1 pan, 2 move, 3 resize, 4 velocity, 5 seek
    juce::Point<float> mouseDownPos;
    SongNote dragNote { 0.0, 0.25, 60, 0.8f };
    double panStartTime = 0.0;
    float panStartCentre = 60.0f;
    bool editPending = false;
    std::vector<Lanes> undoStack, redoStack;
    Lanes dragOrigin;

    // Paint batches of the active lane's narrow bars, kept so a paint reuses their storage.
    std::array<juce::RectangleList<float>, 256> activeFills;
    juce::RectangleList<float> outlines;
    std::bitset<256> usedAlphas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
};

} // namespace ravik
