#pragma once

#include "MidiDragButton.h"
#include "RavikPalette.h"
#include "RavikProcessor.h"

#include "CapturePage.h"
#include "FxRackPage.h"
#include "InstrumentPage.h"
#include "ModPage.h"
#include "SongPage.h"
#include "SynthPage.h"

#include "AbControls.h"
#include "BypassVeil.h"
#include "FittedEditor.h"
#include "HeroDial.h"
#include "LevelMeter.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"
#include "PresetBrowser.h"
#include "VuMeter.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>
#include <vector>

/** The window of Quorlane Ravik (standalone and plug-in): a painted frame with a header (logo,
    title, SYN and OUT meters, A/B cluster), the preset bar and the SIMPLE / PRO switch, a bottom
    bar (KEYS, voice line, tagline, VU meter) and the playable keyboard. Simple mode shows one
    drop panel for a song capture; Pro mode shows six workspace tabs over the page of the chosen
    one, each page a component of its own that the frame places and shows. The selected tab rides
    in the plug-in state as "uiTab"; the window size is kept in the editor settings file.
    Everything here runs on the message thread. */
class RavikEditor : public nui::FittedEditor,
                    public juce::DragAndDropContainer,
                    public juce::FileDragAndDropTarget,
                    public juce::ChangeListener,
                    public juce::Timer,
                    public CapturePage::Host,
                    public SongPage::Host
{
public:
    /** The editor's palette; every widget of the product takes its colours from here. */
    using Palette = RavikPalette;

    enum Tab
    {
        synthTab = 0,
        modTab,
        fxTab,
        instrumentTab,
        captureTab,
        songTab,
        tabCount
    };

    static constexpr int timerIntervalMs = 250;
    static constexpr int defaultWidth = 1360, defaultHeight = 800;
    static constexpr int minWidth = 1200, maxWidth = 1900;
    static constexpr int minHeight = 700, maxHeight = 1100;
    static constexpr const char* uiTabProperty = "uiTab";

    /** The heights of the frame's horizontal bands, from the top of the screen opening down:
        the header (logo, title, meters, A/B), the preset row, the tab row with the gaps above and
        below the page, the keyboard and the bottom bar. At the default height and above they
        have their full size; towards the minimum height they give up room in turn (the header
        first), so the page keeps the height its controls need (348 px in Pro mode with the
        keyboard shown) while the decoration gets shorter. They depend on the window height and the mode only. */
    struct FrameBands
    {
        int header = 96, modeRow = 48, tabRow = 34, gapAbovePage = 8, gapBelowPage = 8, keyboard = 64, bottomBar = 64;

        /** The header's inset above and below its contents (the title, meters and A/B). */
        int headerMargin() const noexcept { return juce::jlimit (4, 10, (header - 76) / 2); }
        /** The height of the header's contents. */
        int headerContent() const noexcept { return juce::jmax (0, header - 2 * headerMargin()); }
        /** How much the header gave up against its full height. */
        int headerGiven() const noexcept { return 96 - header; }
    };
    static FrameBands frameBandsFor (int windowHeight, bool simple) noexcept;

    explicit RavikEditor (RavikProcessor& processorToEdit);
    ~RavikEditor() override;

    // Component, drag target, change listener, timer --------------------------------------------
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // Frame operations ---------------------------------------------------------------------------
    /** Opens a workspace (clamped to 0..5), stores it as "uiTab" and recolours the tab row. */
    void selectTab (int tab);

    /** Decides every widget's visibility from the mode, the tab, the capture state and the song. */
    void updateVisibility();

    /** Whether a song with at least one lane is published. */
    bool hasSongLanes() const;

    /** The Simple lane line, the lane the keyboard plays and the lane-stepping controls. */
    void updateLaneStatus();

    /** The song transport plays (its own or, when following, the host's). */
    bool songIsPlaying() const;

    /** The capture's fit verdict as one line; empty while nothing was scored. */
    juce::String fitResultText() const;

    /** Keeps the fit line and the FORCE caption in step with the capture engine. */
    void updateFitLabels() override;

    /** FORCE: flips the capture's low-fit override (read when the next song is built). */
    void toggleLowFitOverride();

    /** Whether a file name has one of the song extensions capture reads. */
    static bool isSongFileName (const juce::String& fileName);

    /** The progress line of a running Simple capture. */
    static juce::String progressLine (const juce::String& status, const juce::String& emptyStatus, float progress,
                                      int fitScore);

    /** The voice line: voices, then the engine's name. */
    static juce::String voiceLineText (int activeVoices, int engineIndex);

    /** The process-wide editor settings file (window size); created on first use. */
    static juce::PropertiesFile& editorSettings();

    // The pages ----------------------------------------------------------------------------------
    SynthPage& getSynthPage() noexcept { return synthPage; }
    ModPage& getModPage() noexcept { return modPage; }
    FxRackPage& getFxPage() noexcept { return fxPage; }
    InstrumentPage& getInstrumentPage() noexcept { return instrumentPage; }
    CapturePage& getCapturePage() noexcept { return capturePage; }
    SongPage& getSongPage() noexcept { return songPage; }
    /** The page of a tab. */
    juce::Component& getPage (int tab) noexcept;

    // Painting helpers ---------------------------------------------------------------------------
    void paintSimplePanel (juce::Graphics& g, juce::Rectangle<float> panel, float progress, bool running);

    /** Keeps the size-only part of the backdrop in an image rebuilt on resize (on by default). */
    void setBackdropCaching (bool shouldCache);

    // Read access for the layout, the painting and tests ----------------------------------------
    int getCurrentTab() const noexcept { return currentTab; }
    bool isSimpleMode() const noexcept { return simpleMode; }
    int getLaneIndex() const noexcept { return laneIndex; }
    bool isKeyboardShown() const noexcept { return keyboardShown; }
    bool isSummaryShown() const noexcept { return summaryShown; }
    bool isResultShown() const noexcept { return resultShown; }
    bool isSimpleCaptureRunning() const noexcept { return simpleCaptureRunning; }
    int getLastEngine() const noexcept { return lastEngine; }
    const juce::String& getFitText() const noexcept override { return fitText; }
    juce::Rectangle<int> getDropPanelBounds() const noexcept { return dropPanelBounds; }
    juce::Rectangle<int> getPageBounds() const noexcept { return pageBounds; }

    nui::LevelMeter& getSynthMeter() noexcept { return synthMeter; }
    nui::LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    nui::PresetBrowser& getPresetBar() noexcept { return *presetBar; }
    nui::AbControls& getAbControls() noexcept { return *abControls; }
    nui::HeroDial& getShapeDial() noexcept { return *shapeDial; }
    nui::ModeToggle& getModeSwitch() noexcept { return *modeSwitch; }
    nui::MacroButton& getForceButton() noexcept { return forceButton; }
    nui::VuMeter& getVuMeter() noexcept { return *vuMeter; }
    juce::TextButton& getTabButton (int tab) noexcept { return *tabButtons[(size_t) juce::jlimit (0, 5, tab)]; }
    juce::Label& getTagline() noexcept { return tagline; }
    juce::TextButton& getLoadSongButton() noexcept { return loadSongButton; }
    juce::Label& getProgressLabel() noexcept { return progressLabel; }
    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getSummaryLabel() noexcept { return summaryLabel; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::Label& getLaneStatusLabel() noexcept { return laneStatusLabel; }
    juce::TextButton& getPrevLaneButton() noexcept { return prevLaneButton; }
    juce::TextButton& getNextLaneButton() noexcept { return nextLaneButton; }
    juce::MidiKeyboardComponent& getKeyboard() noexcept { return *keyboard; }
    juce::TextButton& getKeysButton() noexcept { return keysButton; }
    juce::Label& getVoiceLine() noexcept { return voiceLine; }
    MidiDragButton& getDragMidiButton() noexcept { return *dragMidiButton; }
    nui::BypassVeil& getBypassVeil() noexcept { return *bypassVeil; }

    /** Ends the Simple capture's result display as OK does. */
    void closeNotice();

    /** The frame's part of starting a song capture: in Simple mode the drop panel shows the
        progress line, the bar and CANCEL; the song is awaited and an earlier failure line goes. */
    void markSongCaptureStarted();

    /** The frame's part of a finished Simple capture: the result line, the notice with OK, the
        keyboard switched on and the first lane playing. */
    void showCaptureResult (const juce::String& resultLine);

    // Song capture ------------------------------------------------------------------------------
    /** LOAD SONG: an asynchronous chooser for one song file; a chosen file goes to loadSong. */
    void chooseSongFile() override;

    /** Completion of the song chooser: loads the chosen file when it exists as a file. */
    void songChosen (const juce::File& chosen);

    /** Starts a whole-song capture of an existing file. While a capture runs nothing changes. */
    void loadSong (const juce::File& file);

    /** Asks the running capture to stop at its next check. */
    void cancelCapture() override;

    /** Builds the Song of the latest capture and publishes it, or explains why none qualifies. */
    void rebuildSongFromCapture() override;

    /** Presents a song capture the engine finished (its song, when it made one, is published by
        the processor): applies the fit, shows the result or the failure line. */
    void showFinishedCapture();

    /** After a song build: the fit onto the front panel and the result shown; `manual` is REBUILD
        SONG, which also falls back to the selected stem's song and always shows SONG. */
    void presentSongBuild (bool built, bool manual);

    /** Presents a finished song capture in the mode it was started in. */
    void showCaptureSummary();

    /** Plays the strongest captured note through the current patch on the keyboard state, and
        releases it after the note's length. */
    void playSynthNote() override;

    /** Sets a parameter from a value in its own units (snapped and clamped by its range) as one
        host gesture; an unknown id does nothing. */
    void setParameterValue (const juce::String& parameterId, float value) override;

    /** APPLY FIT: the selected stem's fit onto the front panel (table, sample set, parameters). */
    void applyFit() override;

    /** SEND TO SONG: the selected stem's instruments as the published song. */
    void sendStemToSong() override;

    /** PLAY REAL: the strongest captured note straight from its stem. */
    void playRealNote() override;

    /** The lane whose instrument EDIT PATCH last loaded; -1 none. */
    int getEditedLane() const noexcept override { return editedLane; }
    void setEditedLane (int lane) override { editedLane = lane; }

    /** The note PLAY SYNTH holds, -1 when none. */
    int getPendingSynthNote() const noexcept { return pendingSynthNote; }

    /** Every message box of the editor goes through here; tests observe it through onMessageBox. */
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) override;
    std::function<void (const juce::String& title, const juce::String& text)> onMessageBox;

    /** The SONG page's lane selector moved: the keyboard lane and the Simple line follow. */
    void songLaneChanged() override { updateLaneStatus(); }

    /** The first dropped file with a song extension, empty when none. */
    static juce::String firstSongFile (const juce::StringArray& files);

private:
    RavikProcessor& processor;

    nui::NeonLookAndFeel lookAndFeel { Palette::accent, Palette::violet };
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Image logo;
    nui::LevelMeter synthMeter { Palette::accent, "SYN" };
    nui::LevelMeter outputMeter { Palette::green, "OUT" };
    std::unique_ptr<nui::PresetBrowser> presetBar;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::HeroDial> shapeDial;
    std::unique_ptr<nui::ModeToggle> modeSwitch;
    nui::MacroButton forceButton { "FORCE", Palette::violet };
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::BypassVeil> bypassVeil;
    std::array<std::unique_ptr<juce::TextButton>, tabCount> tabButtons;
    juce::Label tagline;
    juce::TextButton loadSongButton { "LOAD SONG" };
    juce::Label progressLabel;
    double progressValue = 0.0;
    juce::Rectangle<int> dropPanelBounds;
    std::unique_ptr<juce::ProgressBar> progressBar;
    juce::TextButton cancelButton { "CANCEL" };
    juce::Label summaryLabel;
    juce::TextButton okButton { "OK" };
    juce::Label laneStatusLabel;
    juce::TextButton prevLaneButton { "<" };
    juce::TextButton nextLaneButton { ">" };
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    juce::TextButton keysButton { "KEYS" };
    juce::Label voiceLine;
    std::unique_ptr<MidiDragButton> dragMidiButton;

    // The Pro pages; the frame shows the current tab's and places it in the page rectangle.
    SynthPage synthPage { processor };
    ModPage modPage { processor };
    FxRackPage fxPage { processor };
    InstrumentPage instrumentPage { processor };
    CapturePage capturePage { processor, *this };
    SongPage songPage { processor, *this };

    juce::Rectangle<int> pageBounds;

    // Editor state.
    bool simpleMode = true;
    int currentTab = 0;
    int laneIndex = -1;
    bool keyboardShown = true;
    bool summaryShown = false;
    bool simpleCaptureRunning = false;
    bool songCaptureStarted = false;
    bool resultShown = false;
    bool awaitingSongCapture = false;
    int seenFinishedCaptures = 0;    // the engine's count of ended captures this editor has shown
    bool laneLineShowsPlaying = false;
    int lastEngine = -1;
    bool failureLineShown = false;   // a Simple capture ended without instruments; cleared at the next start
    juce::String fitText;
    std::unique_ptr<juce::FileChooser> songChooser;
    int editedLane = -1;
    int pendingSynthNote = -1;        // held by PLAY SYNTH until its delayed release
    uint32_t synthNoteGeneration = 0; // tells a delayed release whether its note is still the held one
    void releasePendingSynthNote();

    // The backdrop, logo badge and title depend only on the size: kept in an image.
    bool cacheBackdrop = true;
    juce::Image backdropCache;
    float backdropScale = 0.0f;

    /** What the shade-and-hints image was painted from; a change repaints it. */
    struct SceneKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        bool simple = false, hints = false;
        juce::Rectangle<int> dropPanel, loadSong, progressLabel;
        bool loadSongShown = false, lanes = false, warning = false;
        juce::String fitText;
        bool operator== (const SceneKey& other) const;
    };
    juce::Image sceneCache;
    SceneKey sceneKey;
    SceneKey currentSceneKey (float scale) const;
    void paintScene (juce::Graphics& g, int w, int h, bool withSimpleHints);

    void paintBackdrop (juce::Graphics& g, int w, int h);
    void paintContentShade (juce::Graphics& g, int w, int h);
    void paintSimpleHints (juce::Graphics& g);
    void layoutSimple (juce::Rectangle<int> rest, int contentWidth);
    void layoutPro (juce::Rectangle<int> rest, int contentWidth, const FrameBands& bands);
    void stepLane (int delta);
    void pollOnlyWhileShown();
    int engineIndex() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavikEditor)
};
