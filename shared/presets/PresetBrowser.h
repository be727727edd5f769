#pragma once

#include "ApplyPreset.h"
#include "PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace nui
{

/** The preset bar of every product editor: a "PRESETS" title, search field, tag filter, the
    preset list with previous and next, a favourite star, RND and a "..." menu for saving,
    exporting and deleting; preset files dropped anywhere on it are imported. Lists factory
    presets, then user presets, and applies the chosen one with applyPreset. Files and favourites
    are kept by a PresetStore, which tests use on its own; the store operations here delegate
    to it. Message thread only. */
class PresetBrowser : public juce::Component,
                      public juce::FileDragAndDropTarget
{
public:
    /** Presets of productName live in its folder under the user's application data. */
    PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String productName, juce::Colour accentColour,
                   std::vector<Preset> factory, juce::CriticalSection* stateLock = nullptr);

    /** The same, working in presetRoot instead (tests, other hosts of the bar). stateLock: see
        setStateLock. */
    PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String productName, juce::Colour accentColour,
                   std::vector<Preset> factory, juce::File presetRoot, juce::CriticalSection* stateLock = nullptr);

    ~PresetBrowser() override;

    //==============================================================================
    // Store operations
    juce::File presetRoot() const { return store.presetRoot(); }
    void saveFavourites() { store.saveFavourites(); }
    void loadUserPresets() { store.loadUserPresets(); }
    void writeUserPreset (const Preset& preset) { store.writeUserPreset (preset); }
    bool importPresetFile (const juce::File& file) { return store.importPresetFile (file); }

    /** The line the last refused drop showed in the preset list ("Couldn't import <file>:
        <reason>."), empty when none was refused. */
    const juce::String& importNotice() const noexcept { return notice; }

    /** Exports the current sound into the chosen file; an empty File (cancelled) does nothing. */
    void writeExportFile (const juce::File& chosen);

    /** Removes the selected user preset: its file, its entry in the user list and any favourite. */
    void deleteUserPreset();

    /** Records the preset's name in the tree's "presetName" (under the state lock when set). */
    void storePresetName (const Preset& preset);

    /** The processor's state lock, held while the browser reads or writes the live tree, so a
        host saving on its own thread never sees it half-changed. Null (the default) edits the
        tree without a lock. The lock must outlive the browser. */
    void setStateLock (juce::CriticalSection* lock) noexcept { stateLock = lock; }

    //==============================================================================
    // What the bar's controls, dialogs and choosers trigger
    /** Applies visible preset `index`, selects it, stores its name and calls onPresetChanged. */
    void selectPreset (int index);
    void selectNext();
    void selectPrevious();

    /** Adds or removes the selected preset's name from the favourites, keeping the selection. */
    void toggleFavourite();

    /** Hands every preset parameter a normalised value in [0.12, 0.88) and clears "presetName";
        the button seeds rng from the tick counter. */
    void randomiseParameters();
    void randomiseParameters (juce::Random& rng);

    /** The save dialog's Save: captures the current sound as a user preset (an empty name is
        "Untitled", an empty tag "User"), then lists and selects it. */
    void saveCurrentSound (const juce::String& name, const juce::String& tag);

    /** Where the export chooser starts: the desktop, named after the selected preset (or
        "<product> Sound"). */
    juce::File suggestedExportFile() const;

    /** The "..." menu and what its items do (1 save, 2 export, 3 delete). */
    juce::PopupMenu buildMoreMenu() const;
    void handleMoreMenuResult (int result);

    /** The editor's simple-view switch: hides the search, filter, star, RND and menu when
        compact, and lays the row out again. */
    void setCompact (bool shouldBeCompact);

    /** Rebuilds the visible list from the search text and the tag filter; nothing stays
        selected. */
    void refreshPresetList();

    /** The selected visible preset, or nullptr. */
    const Preset* selectedPreset() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    std::function<void()> onPresetChanged;

    juce::AudioProcessorValueTreeState& apvts;
    juce::String productName;
    juce::Colour accent;
    std::vector<Preset> factoryPresets;

    /** Owns the user presets and the favourites, in step with the disk. */
    PresetStore store;
    const std::vector<Preset>& userPresets() const noexcept { return store.userPresets(); }
    const juce::StringArray& favourites() const noexcept { return store.favourites(); }

    std::vector<Preset> visiblePresets;

    juce::Label titleLabel;
    juce::TextEditor searchBox;
    juce::ComboBox tagFilter;
    juce::ComboBox presetList;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, favButton, rndButton { "RND" },
                     saveButton { "SAVE" }, delButton { "DEL" }, expButton { "EXP" }, moreButton { "..." };

    int selectedIndex = -1;
    bool dropHighlight = false;
    bool compact = false;

    std::unique_ptr<juce::AlertWindow> saveDialog;
    std::unique_ptr<juce::FileChooser> exportChooser;

    static constexpr int allTagsId = 1;
    static constexpr int favouritesTagId = 2;

private:
    void showImportNotice (const juce::String& text);

    juce::CriticalSection* stateLock = nullptr;
    juce::String notice;

    template <typename Edit>
    void underStateLock (Edit&& edit)
    {
        if (stateLock == nullptr)
            return edit();

        const juce::ScopedLock sl (*stateLock);
        edit();
    }

    void styleButton (juce::TextButton& button, bool togglesOnClick);
    void rebuildTagFilter();
    void updateFavouriteButton();
    void showSaveDialog();
    void captureUserPreset (int result);
    void exportPreset();
    void makeExportChooser (const juce::File& suggested);
    void restoreSelection();
    void showMoreMenu();

    /** The factory presets, then the user presets: the order of the list. */
    std::array<const std::vector<Preset>*, 2> listsInOrder() const { return { &factoryPresets, &store.userPresets() }; }

    /** Marks visible preset `index` as selected without applying it. */
    void showSelection (int index);

    /** The first visible preset of that name and kind, -1 when there is none. */
    int findVisible (const juce::String& name, bool factory) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace nui
