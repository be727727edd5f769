#pragma once

#include "MidiDragButton.h"
#include "PageWidgets.h"
#include "PianoRoll.h"
#include "RavikProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** The SONG page: play and follow controls, lanes (choice, mute, solo), stem levels, note
    editing in the piano roll, MIDI drag, WAV export, and lane sounds swapped with the front
    panel. The lane EDIT PATCH loaded and the editor's messages belong to its host, the frame. */
class SongPage : public juce::Component
{
public:
    /** What the page asks of the editor frame. */
    struct Host
    {
        virtual ~Host() = default;
        virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) = 0;
        /** Sets a parameter from a value in its own units as one host gesture. */
        virtual void setParameterValue (const juce::String& parameterId, float value) = 0;
        /** The lane selector picked another lane. */
        virtual void songLaneChanged() = 0;
        /** The lane whose instrument EDIT PATCH last loaded; -1 none. */
        virtual int getEditedLane() const = 0;
        virtual void setEditedLane (int lane) = 0;
    };

    SongPage (RavikProcessor& processorToEdit, Host& hostToUse);
    ~SongPage() override;

    void resized() override;

    /** Lane list, tempo line, MUTE and SOLO states, enabled buttons and the roll's lane. */
    void refreshSongPage();

    /** The editor's timer: PLAY or STOP, and undo and redo enabled by the roll's history. */
    void refreshFromTimer();

    /** PLAY reads STOP while the song plays, by itself or with the host. */
    void updatePlayButton();

    /** RENDER: asks where to write the active lane (or, with Shift, the whole song). */
    void renderSongOrLane();

    /** Completion of the render dialog: renders lane k (-1: the song) into the chosen file. */
    void onRenderFileChosen (const juce::File& chosen, int lane);

    /** The file RENDER suggests: "ravik-" + the lane's name stripped to safe characters (or
        "song" for the whole song; an empty result becomes "LANE" + (k + 1)) + ".wav". */
    static juce::String renderFileName (const juce::String& laneName, int lane, bool wholeSong);

    /** The selector item of a lane: its name (or "LANE " + (i + 1)), with " · PATCH" when the lane
        carries its own instrument. */
    static juce::String laneItemText (const ravik::SongLane& lane, int index);

    /** EDIT PATCH: the selected lane's own instrument onto the front panel. */
    void editLanePatch();

    /** SAVE TO LANE: the front-panel patch into the lane EDIT PATCH loaded. */
    void saveLanePatch();

    ravik::PianoRoll* getPianoRoll() noexcept { return pianoRoll.get(); }
    juce::ComboBox* getLaneSelector() noexcept { return laneSelector; }
    juce::TextButton* getSongButton (const juce::String& caption) noexcept;
    juce::Slider* getMixMinusSlider() noexcept { return mixMinusSlider; }
    juce::Slider* getStemSlider() noexcept { return stemSlider; }
    juce::Label* getBpmLabel() noexcept { return bpmLabel; }
    MidiDragButton* getSongDragButton() noexcept { return songDragButton; }
    /** The file the last render dialog suggested (for tests). */
    const juce::File& getSuggestedRenderFile() const noexcept { return suggestedRenderFile; }
    /** Render dialogs go through here when set (tests): the dialog's title and suggested file. */
    std::function<void (const juce::String& title, const juce::File& suggested, int lane)> onRenderDialog;

private:
    using PageList = ravik_editor::OwnedWidgets;

    RavikProcessor& processor;
    Host& host;

    PageList songMain;   // owns the page's widgets; each is reached through its named pointer
    std::unique_ptr<ravik::PianoRoll> pianoRoll;
    juce::TextButton* playButton = nullptr;
    juce::TextButton* followHostButton = nullptr;
    juce::TextButton* muteButton = nullptr;
    juce::TextButton* soloButton = nullptr;
    juce::TextButton* renderButton = nullptr;
    juce::TextButton* undoButton = nullptr;
    juce::TextButton* redoButton = nullptr;
    juce::TextButton* quantButton = nullptr;
    juce::TextButton* editPatchButton = nullptr;
    juce::TextButton* saveToLaneButton = nullptr;
    juce::ComboBox* laneSelector = nullptr;
    juce::Slider* mixMinusSlider = nullptr;
    juce::Slider* stemSlider = nullptr;
    juce::Label* songTitleLabel = nullptr;
    juce::Label* mixMinusLabel = nullptr;
    juce::Label* stemLabel = nullptr;
    juce::Label* bpmLabel = nullptr;
    MidiDragButton* songDragButton = nullptr;
    std::unique_ptr<juce::FileChooser> renderChooser;
    juce::File suggestedRenderFile;

    juce::TextButton* addSongButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick,
                                     bool toggles);
    juce::Slider* addLevelSlider (const juce::String& tooltip, double initial, std::function<void (float)> onChange);
    juce::Label* addSectionLabel (PageList& list, const juce::String& text, juce::Colour colour, float fontHeight);
    void toggleLaneBit (juce::TextButton& button, bool solo);
    void buildSongPage();
    void layoutSongPage (juce::Rectangle<int> page);

    // The host's operations under the names the page's code uses.
    void updateLaneStatus() { host.songLaneChanged(); }
    void setParameterValue (const juce::String& parameterId, float value) { host.setParameterValue (parameterId, value); }
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        host.showMessage (icon, title, text);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongPage)
};
