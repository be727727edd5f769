#pragma once

#include "RavikProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The DRAG MIDI button: dragging it 8 px or more writes the published song (one lane, or every
    lane with Shift) as a MIDI file into the temporary folder and hands that file to the
    operating system's drag, so it can be dropped into a DAW. One gesture exports one file; a
    file that could not be written completely is removed and nothing is dragged. Clicking does
    nothing. Message thread only. */
class MidiDragButton : public juce::TextButton
{
public:
    /** Starts the system drag of the files (the target may move them) and calls onDone when it
        ends; false when no drag could start. Replaceable for tests and embedders. */
    using ExternalDrag = std::function<bool (const juce::StringArray& files, bool canMoveFiles,
                                             std::function<void()> onDone)>;

    static constexpr int dragThresholdPx = 8;
    static constexpr juce::int64 staleFileAgeMs = 24 * 60 * 60 * 1000;

    explicit MidiDragButton (RavikProcessor& processorToUse);
    ~MidiDragButton() override;

    void mouseDrag (const juce::MouseEvent& e) override;

    /** The lane to export (the owning page sets it); negative exports every lane. */
    void setLane (int newLane) noexcept { lane = newLane; }
    int getLane() const noexcept { return lane; }
    bool isDragStarted() const noexcept { return dragStarted; }

    /** Replaces the system drag; an empty function restores it. */
    void setExternalDrag (ExternalDrag drag);

    /** Writes the export of `exportLane` and starts the drag; what mouseDrag does once the
        threshold is passed. Returns whether a drag started. */
    bool exportAndDrag (int exportLane);

    /** The folder exports go to: $TMPDIR when it is set, else the system's temporary folder. */
    static juce::File exportFolder();

    /** Whether a file name is one of this product's exports ("Ravik-" [ "ALL-" ] digits ".mid"). */
    static bool isExportFileName (const juce::String& name);

    /** Deletes this product's exports in the folder last changed more than staleFileAgeMs before
        `now`; younger ones may still be read by a DAW and are kept. Returns how many went. */
    static int removeStaleExports (const juce::File& folder, juce::Time now);

private:
    int lane = -1;
    RavikProcessor& processor;
    bool dragStarted = false;
    ExternalDrag externalDrag;

    static ExternalDrag systemDrag();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragButton)
};

