#pragma once

#include "PresetStore.h"

#include <functional>
#include <memory>

namespace nui
{

/** The preset bar of every product editor. This holds the preset lists and the store
    operations; files and favourites are kept by a PresetStore, which tests use on its own. */
class PresetBrowser : public juce::Component
{
public:
    /** Presets of productName live in its folder under the user's application data. */
    PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String productName, juce::Colour accentColour,
                   std::vector<Preset> factory);

    /** The same, working in presetRoot instead (tests, other hosts of the bar). */
    PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String productName, juce::Colour accentColour,
                   std::vector<Preset> factory, juce::File presetRoot);

    ~PresetBrowser() override;

    //==============================================================================
    // Store operations
    juce::File presetRoot() const { return store.presetRoot(); }
    void saveFavourites() { store.saveFavourites(); }
    void loadUserPresets() { store.loadUserPresets(); }
    void writeUserPreset (const Preset& preset) { store.writeUserPreset (preset); }
    bool importPresetFile (const juce::File& file) { return store.importPresetFile (file); }

    /** Exports the current sound into the chosen file; an empty File (cancelled) does nothing. */
    void writeExportFile (const juce::File& chosen);

    /** Deletes the selected user preset from disk, the user list and the favourites. */
    void deleteUserPreset();

    void storePresetName (const Preset& preset);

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
    int selectedIndex = -1;
    bool compact = false;

    /** The selected visible preset, or nullptr. */
    const Preset* selectedPreset() const;

private:
    void rebuildTagFilter();
    void refreshPresetList();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace nui
