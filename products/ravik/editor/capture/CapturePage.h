#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** The CAPTURE page: the manual control room of a capture (song, stems, transcription, fitting,
    audition) and the optional model installs. What a capture does to the whole editor (loading a
    song, the song it becomes, auditions, messages) the page asks of its host, the editor frame. */
class CapturePage : public juce::Component
{
public:
    /** The editor operations the page's buttons lead to. */
    struct Host
    {
        virtual ~Host() = default;
        virtual void chooseSongFile() = 0;
        virtual void rebuildSongFromCapture() = 0;
        virtual void cancelCapture() = 0;
        virtual void applyFit() = 0;
        virtual void sendStemToSong() = 0;
        virtual void playRealNote() = 0;
        virtual void playSynthNote() = 0;
        virtual void updateFitLabels() = 0;
        virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) = 0;
        /** The fit verdict line the page repeats under its steps. */
        virtual const juce::String& getFitText() const = 0;
    };

    CapturePage (RavikProcessor& processorToEdit, Host& hostToUse);
    ~CapturePage() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Rereads the capture engine into the page: stems, enabled states, status and fit lines. */
    void refreshCapturePage();

    /** The editor's timer: progress, CANCEL, the status line and, when shown, the model rows. */
    void refreshFromTimer (float progress, bool busy);

    /** Shows or hides the optional model rows. */
    void setAdvancedModelsShown (bool shown);
    bool areAdvancedModelsShown() const noexcept { return advancedModelsShown; }

    /** Completion of IMPORT 4-STEM SET: imports the four separator models named by the files. */
    void importSeparatorModelSet (const juce::Array<juce::File>& chosen);

    /** Which separator model ("sep-vocals", "sep-drums", "sep-bass", "sep-other") a file's name
        asks for; empty when none. Only the file name counts, never its folders. */
    static juce::String separatorModelFor (const juce::File& file);

    /** The capture page's status colour: coral for a failed capture once idle, dim otherwise. */
    static juce::Colour captureStatusColour (ravik::capture::CaptureState state, bool busy);

    /** The fit detail line for a score (-1: none), a verdict (1 refused, 2 accepted) and a message. */
    static juce::String fitDetailText (int score, int verdict, const juce::String& message);

    juce::ComboBox* getStemSelector() noexcept { return stemSelector; }
    juce::Label* getCaptureStatusLabel() noexcept { return captureStatusLabel; }
    juce::Label* getFitLabel() noexcept { return fitLabel; }
    /** A page button by its caption; null when there is none. */
    juce::TextButton* getCaptureButton (const juce::String& caption) noexcept;
    juce::ProgressBar* getCaptureProgressBar() noexcept { return captureProgressBar.get(); }
    juce::Component* getModelButton (int i) noexcept { return i >= 0 && i < (int) captureModelButtons.size() ? captureModelButtons[(size_t) i].get() : nullptr; }
    juce::Label* getModelLabel (int i) noexcept { return i >= 0 && i < (int) captureModelLabels.size() ? dynamic_cast<juce::Label*> (captureModelLabels[(size_t) i].get()) : nullptr; }
    juce::TextButton& getImportSetButton() noexcept { return importStemSetButton; }
    juce::Rectangle<int> getLowerCaptureArea() const noexcept { return lowerCaptureArea; }

private:
    using PageList = ravik_editor::OwnedWidgets;

    RavikProcessor& processor;
    Host& host;

    juce::Label titleLabel;
    PageList captureMain, captureModelButtons, captureModelLabels;
    juce::TextButton importStemSetButton { "IMPORT 4-STEM SET" };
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
    std::unique_ptr<juce::FileChooser> modelChooser;
    bool advancedModelsShown = false;
    int lastSyncedStem = -1;
    juce::Rectangle<int> lowerCaptureArea;

    juce::TextButton* addCaptureButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick);
    juce::Label* addSectionLabel (PageList& list, const juce::String& text, juce::Colour colour, float fontHeight);
    void buildCapturePage();
    void layoutCapturePage (juce::Rectangle<int> page);
    void refreshModelRows();

    // The host's operations under the names the page's buttons use.
    void chooseSongFile() { host.chooseSongFile(); }
    void rebuildSongFromCapture() { host.rebuildSongFromCapture(); }
    void cancelCapture() { host.cancelCapture(); }
    void applyFit() { host.applyFit(); }
    void sendStemToSong() { host.sendStemToSong(); }
    void playRealNote() { host.playRealNote(); }
    void playSynthNote() { host.playSynthNote(); }
    void updateFitLabels() { host.updateFitLabels(); }
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        host.showMessage (icon, title, text);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapturePage)
};
