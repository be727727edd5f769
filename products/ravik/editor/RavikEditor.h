#pragma once

#include "MidiDragButton.h"
#include "PianoRoll.h"
#include "RavikProcessor.h"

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

#include "AdsrCurve.h"
#include "LfoScope.h"
#include "ModRingKnob.h"
#include "ModSourceChip.h"
#include "WaveView.h"
#include "WavetableDropZone.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>
#include <vector>

/** The window of Quorlane Ravik (standalone and plug-in): a painted frame with a header (logo,
    title, SYN and OUT meters, A/B cluster), the preset bar and the SIMPLE / PRO switch, a bottom
    bar (KEYS, voice line, tagline, VU meter) and the playable keyboard. Simple mode shows one
    drop panel for a song capture; Pro mode shows six workspace tabs over the page of the chosen
    one. The selected tab rides in the plug-in state as "uiTab"; the window size is kept in the
    editor settings file. Everything here runs on the message thread. */
class RavikEditor : public nui::FittedEditor,
                    public juce::DragAndDropContainer,
                    public juce::FileDragAndDropTarget,
                    public juce::ChangeListener,
                    public juce::Timer
{
public:
    /** The editor's palette; every widget of the product takes its colours from here. */
    struct Palette
    {
        static inline const juce::Colour accent { 0xFF2FDCC6 };
        static inline const juce::Colour amber { 0xFFFFD24D };
        static inline const juce::Colour cyan { 0xFF20E6FF };
        static inline const juce::Colour panelFill { 0xFF15151F };
        static inline const juce::Colour coral { 0xFFFF5560 };
        static inline const juce::Colour violet { 0xFFA066FF };
        static inline const juce::Colour background { 0xFF0A0A10 };
        static inline const juce::Colour pink { 0xFFFF2E9A };
        static inline const juce::Colour textBright { 0xFFF4F4FF };
        static inline const juce::Colour orange { 0xFFFF823D };
        static inline const juce::Colour green { 0xFF54E08A };
        static inline const juce::Colour magenta { 0xFFE85AD0 };
        static inline const juce::Colour dimText { 0xFF8A8AA6 };
        static inline const juce::Colour luthier { 0xFFFFB24A };
    };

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

    /** A page's widgets in build order; the layout addresses them by position. */
    using PageList = std::vector<std::unique_ptr<juce::Component>>;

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
    void updateFitLabels();

    /** FORCE: flips the capture's low-fit override (read when the next song is built). */
    void toggleLowFitOverride();

    /** Places components side by side in a row, gap apart; empty slots keep only their gap. */
    static void layoutRow (juce::Rectangle<int> row, const std::vector<juce::Component*>& components, int gap);

    /** Whether a file name has one of the song extensions capture reads. */
    static bool isSongFileName (const juce::String& fileName);

    /** The progress line of a running Simple capture. */
    static juce::String progressLine (const juce::String& status, const juce::String& emptyStatus, float progress,
                                      int fitScore);

    /** The voice line: voices, then the engine's name. */
    static juce::String voiceLineText (int activeVoices, int engineIndex);

    /** The process-wide editor settings file (window size); created on first use. */
    static juce::PropertiesFile& editorSettings();

    // Widget factories the page builders use ----------------------------------------------------
    nui::NeonKnob* addKnob (PageList& list, const juce::String& parameterId, const juce::String& label,
                            juce::Colour colour);
    juce::ComboBox* addChoice (PageList& list, const juce::String& parameterId, const juce::StringArray& items,
                               juce::Colour colour, const juce::String& tooltip);
    juce::Label* addSectionLabel (PageList& list, const juce::String& text, juce::Colour colour, float fontHeight);

    /** A ring knob for one modulation destination, added hidden and kept in the ring-knob list. */
    ModRingKnob* addModKnob (const juce::String& parameterId, const juce::String& label, juce::Colour colour,
                             int destination);

    // Sound pages (SYNTH, MOD, FX rack, INSTRUMENT), built once from the constructor ------------
    void buildSynthPage();
    void buildModPage();
    void buildFxPage();
    void buildInstrumentPage();

    /** One rack section: its arrows, ON switch, choice and knobs, in the order the layout uses. */
    struct FxSection
    {
        int id = 0;
        juce::String title;
        std::vector<juce::Component*> widgets;   // ON switch, choice, knobs (not owned)
        juce::TextButton* upButton = nullptr;    // owned by the FX list
        juce::TextButton* downButton = nullptr;  // owned by the FX list
        juce::Rectangle<int> frame;              // set by the FX layout
    };

    void addFxSection (int effectId, const juce::String& title, const juce::String& onParameterId,
                       const std::vector<std::pair<juce::String, juce::String>>& knobs,
                       const juce::String& choiceParameterId, const juce::StringArray& choiceItems,
                       const juce::String& choiceTooltip);

    /** Moves an effect one place earlier (-1) or later (+1) in the processor's rack order. */
    void moveEffect (int effectId, int step);

    /** The SYNTH page's SUB line for a sub level, a sub-octave choice and a note frequency. */
    static juce::String subLineText (float subLevel, float subOctave, float noteHz);

    const PageList& getSynthMain() const noexcept { return synthMain; }
    const PageList& getSynthRingKnobs() const noexcept { return synthRingKnobs; }
    const PageList& getSynthChips() const noexcept { return synthChips; }
    const std::vector<juce::Component*>& getSynthWavetableOnly() const noexcept { return synthWavetableOnly; }
    const PageList& getSynthEnvelopeCurves() const noexcept { return synthEnvelopeCurves; }
    const PageList& getModMain() const noexcept { return modMain; }
    const PageList& getModEnvelopeCurves() const noexcept { return modEnvelopeCurves; }
    const PageList& getModLfoScopes() const noexcept { return modLfoScopes; }
    const PageList& getFxMain() const noexcept { return fxMain; }
    const std::vector<FxSection>& getFxSections() const noexcept { return fxSections; }
    const PageList& getInstrumentMain() const noexcept { return instrumentMain; }
    juce::TextButton& getEngineButton (int engine) noexcept
    {
        return static_cast<juce::TextButton&> (*instrumentEngineButtons[(size_t) juce::jlimit (0, 3, engine)]);
    }
    WaveView& getWaveView (int oscillator) noexcept { return oscillator == 0 ? *waveViewA : *waveViewB; }
    WavetableDropZone& getDropZone() noexcept { return *dropZone; }
    juce::Label& getSubLine() noexcept { return *subLine; }
    juce::Rectangle<int> getOscAPanel() const noexcept { return oscAPanel; }
    juce::Rectangle<int> getOscBPanel() const noexcept { return oscBPanel; }
    juce::Rectangle<int> getSubNoisePanel() const noexcept { return subNoisePanel; }
    juce::Rectangle<int> getFilterPanel() const noexcept { return filterPanel; }
    juce::Rectangle<int> getEnvelopePanel() const noexcept { return envelopePanel; }
    juce::Rectangle<int> getModEnvelopeStrip() const noexcept { return modEnvelopeStrip; }
    juce::Rectangle<int> getLfoPanel() const noexcept { return lfoPanel; }
    juce::Rectangle<int> getMatrixPanel() const noexcept { return matrixPanel; }
    juce::Rectangle<int> getPluckPanel() const noexcept { return pluckPanel; }
    juce::Rectangle<int> getHammerPanel() const noexcept { return hammerPanel; }
    juce::Rectangle<int> getCaptureLiteArea() const noexcept { return captureLiteArea; }

    // Painting helpers ---------------------------------------------------------------------------
    void paintSimplePanel (juce::Graphics& g, juce::Rectangle<float> panel, float progress, bool running);
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> panel, const juce::String& caption,
                    juce::Colour panelColour);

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
    const juce::String& getFitText() const noexcept { return fitText; }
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
    juce::TextButton& getEditOnInstrumentButton() noexcept { return editOnInstrumentButton; }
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
    void chooseSongFile();

    /** Completion of the song chooser: loads the chosen file when it exists as a file. */
    void songChosen (const juce::File& chosen);

    /** Starts a whole-song capture of an existing file. While a capture runs nothing changes. */
    void loadSong (const juce::File& file);

    /** Asks the running capture to stop at its next check. */
    void cancelCapture();

    /** Builds the Song of the latest capture and publishes it, or explains why none qualifies. */
    void rebuildSongFromCapture();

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
    void playSynthNote();

    /** Sets a parameter from a value in its own units (snapped and clamped by its range) as one
        host gesture; an unknown id does nothing. */
    void setParameterValue (const juce::String& parameterId, float value);

    /** APPLY FIT: the selected stem's fit onto the front panel (table, sample set, parameters). */
    void applyFit();

    /** SEND TO SONG: the selected stem's instruments as the published song. */
    void sendStemToSong();

    /** PLAY REAL: the strongest captured note straight from its stem. */
    void playRealNote();

    /** The lane whose instrument EDIT PATCH last loaded; -1 none. */
    int getEditedLane() const noexcept { return editedLane; }

    /** The note PLAY SYNTH holds, -1 when none. */
    int getPendingSynthNote() const noexcept { return pendingSynthNote; }

    // CAPTURE page ----------------------------------------------------------------------------
    /** Builds the CAPTURE page's widgets into its lists (once, from the constructor). */
    void buildCapturePage();

    /** Places the CAPTURE page inside the page rectangle. */
    void layoutCapturePage (juce::Rectangle<int> page);

    /** Rereads the capture engine into the page: stems, enabled states, status and fit lines. */
    void refreshCapturePage();

    /** Shows or hides the optional model rows. */
    void setAdvancedModelsShown (bool shown);

    /** Completion of IMPORT 4-STEM SET: imports the four separator models named by the files. */
    void importSeparatorModelSet (const juce::Array<juce::File>& chosen);

    /** Which separator model ("sep-vocals", "sep-drums", "sep-bass", "sep-other") a file's name
        asks for; empty when none. Only the file name counts, never its folders. */
    static juce::String separatorModelFor (const juce::File& file);

    /** The capture page's status colour: coral for a failed capture once idle, dim otherwise. */
    static juce::Colour captureStatusColour (ravik::capture::CaptureState state, bool busy);

    /** The fit detail line for a score (-1: none), a verdict (1 refused, 2 accepted) and a message. */
    static juce::String fitDetailText (int score, int verdict, const juce::String& message);

    /** Every message box of the editor goes through here; tests observe it through onMessageBox. */
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);
    std::function<void (const juce::String& title, const juce::String& text)> onMessageBox;

    juce::ComboBox* getStemSelector() noexcept { return stemSelector; }
    juce::Label* getCaptureStatusLabel() noexcept { return captureStatusLabel; }
    juce::Label* getFitLabel() noexcept { return fitLabel; }
    /** A CAPTURE page button by its caption; null when there is none. */
    juce::TextButton* getCaptureButton (const juce::String& caption) noexcept;
    juce::ProgressBar* getCaptureProgressBar() noexcept { return captureProgressBar.get(); }
    juce::Component* getModelButton (int i) noexcept { return i >= 0 && i < (int) captureModelButtons.size() ? captureModelButtons[(size_t) i].get() : nullptr; }
    juce::Label* getModelLabel (int i) noexcept { return i >= 0 && i < (int) captureModelLabels.size() ? dynamic_cast<juce::Label*> (captureModelLabels[(size_t) i].get()) : nullptr; }
    juce::TextButton& getImportSetButton() noexcept { return importStemSetButton; }
    juce::Rectangle<int> getLowerCaptureArea() const noexcept { return lowerCaptureArea; }

    // SONG page -------------------------------------------------------------------------------
    /** Builds the SONG page's widgets and its piano roll (once, from the constructor). */
    void buildSongPage();

    /** Places the SONG page inside the page rectangle. */
    void layoutSongPage (juce::Rectangle<int> page);

    /** Lane list, tempo line, MUTE and SOLO states, enabled buttons and the roll's lane. */
    void refreshSongPage();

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
    juce::TextButton editOnInstrumentButton { "EDIT ON THE INSTRUMENT TAB" };
    std::unique_ptr<MidiDragButton> dragMidiButton;
    juce::TextButton importStemSetButton { "IMPORT 4-STEM SET" };

    // Page lists: filled by the page builders, addressed whole by the visibility rules.
    PageList synthMain, synthRingKnobs, synthChips, synthEnvelopeCurves;
    std::vector<juce::Component*> synthWavetableOnly;
    PageList modMain, modEnvelopeCurves, modLfoScopes;
    PageList fxMain;
    PageList instrumentMain, instrumentEngineButtons;
    PageList captureMain, captureModelButtons, captureModelLabels;
    PageList songMain;
    std::unique_ptr<WaveView> waveViewA, waveViewB;
    juce::Label* subLine = nullptr;
    nui::NeonKnob* macroKnob1 = nullptr;
    nui::NeonKnob* macroKnob2 = nullptr;
    std::vector<FxSection> fxSections;
    std::unique_ptr<WavetableDropZone> dropZone;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;

    // Rectangles the page layouts store for painting (empty until a page places them).
    juce::Rectangle<int> pageBounds;
    juce::Rectangle<int> oscAPanel, oscBPanel, subNoisePanel, filterPanel, envelopePanel;
    juce::Rectangle<int> modEnvelopeStrip, lfoPanel, matrixPanel;
    juce::Rectangle<int> pluckPanel, hammerPanel, captureLiteArea;
    juce::Rectangle<int> lowerCaptureArea;
    struct FxSlotPanel
    {
        juce::Rectangle<int> bounds;
        juce::String name;
    };
    std::vector<FxSlotPanel> fxSlotPanels;

    // Editor state.
    bool simpleMode = true;
    int currentTab = 0;
    int laneIndex = -1;
    bool keyboardShown = true;
    bool summaryShown = false;
    bool simpleCaptureRunning = false;
    bool songCaptureStarted = false;
    bool resultShown = false;
    bool advancedModelsShown = false;
    bool awaitingSongCapture = false;
    int seenFinishedCaptures = 0;    // the engine's count of ended captures this editor has shown
    bool laneLineShowsPlaying = false;
    int lastEngine = -1;
    bool failureLineShown = false;   // a Simple capture ended without instruments; cleared at the next start
    juce::String fitText;
    std::unique_ptr<juce::FileChooser> songChooser;
    std::unique_ptr<juce::FileChooser> modelChooser;
    std::unique_ptr<juce::FileChooser> renderChooser;
    juce::File suggestedRenderFile;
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
    juce::TextButton* addSongButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick,
                                     bool toggles);
    juce::Slider* addLevelSlider (const juce::String& tooltip, double initial, std::function<void (float)> onChange);
    void toggleLaneBit (juce::TextButton& button, bool solo);
    juce::ComboBox* stemSelector = nullptr;
    juce::Label* captureStatusLabel = nullptr;
    juce::Label* fitLabel = nullptr;
    juce::Label* fitDetailLabel = nullptr;
    juce::Label* optionalModelsLabel = nullptr;
    juce::TextButton* captureLoadButton = nullptr;
    juce::TextButton* rebuildButton = nullptr;
    juce::TextButton* captureCancelButton = nullptr;
    juce::TextButton* advancedButton = nullptr;
    juce::TextButton* transcribeButton = nullptr;
    juce::TextButton* fitButton = nullptr;
    juce::TextButton* applyFitButton = nullptr;
    juce::TextButton* sendToSongButton = nullptr;
    juce::TextButton* playRealButton = nullptr;
    juce::TextButton* playSynthButton = nullptr;
    juce::TextButton* refitButton = nullptr;
    double captureProgressValue = 0.0;
    std::unique_ptr<juce::ProgressBar> captureProgressBar;
    int lastSyncedStem = -1;
    juce::TextButton* addCaptureButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick);
    void refreshModelRows();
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
    void paintProPanels (juce::Graphics& g);
    void layoutSimple (juce::Rectangle<int> rest, int contentWidth);
    void layoutPro (juce::Rectangle<int> rest, int contentWidth);
    void layoutSynthPage (juce::Rectangle<int> page);
    void layoutModPage (juce::Rectangle<int> page);
    void layoutFxPage (juce::Rectangle<int> page);
    void layoutInstrumentPage (juce::Rectangle<int> page);
    void updateEngineButtons (int engine);
    void updateSubLine();
    void stepLane (int delta);
    void pollOnlyWhileShown();
    int engineIndex() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavikEditor)
};
