#pragma once

#include "RavikProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The CAPTURE-LITE zone: a dropped or chosen audio file becomes the CAPTURED wavetable, either
    read as a stack of single-cycle frames or, when it is not one, captured from the note it holds
    (its first 20 seconds). Oscillator A then selects CAPTURED. The outcome is shown in the zone. */
class WavetableDropZone : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          public juce::SettableTooltipClient
{
public:
    static constexpr int capturedSlot = 5;

    explicit WavetableDropZone (RavikProcessor& processor);
    ~WavetableDropZone() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Imports one file into the CAPTURED slot; the outcome is the message text. */
    void importFile (const juce::File& file);

    const juce::String& getMessage() const noexcept { return message; }
    bool isDragOver() const noexcept { return dragOver; }

    /** The bottom line naming the CAPTURED table; empty while the slot is empty. */
    juce::String capturedSlotLine() const;

private:
    RavikProcessor& processor;
    juce::Colour colour { 0xFF2FDCC6 };
    juce::String message { "DROP A WAV: a 2048-frame wavetable stack, or any single synth/instrument note" };
    bool dragOver = false;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableDropZone)
};
