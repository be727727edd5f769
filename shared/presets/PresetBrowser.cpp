#include "PresetBrowser.h"

namespace nui
{

PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String name, juce::Colour accentColour,
                              std::vector<Preset> factory)
    : PresetBrowser (state, name, accentColour, std::move (factory), PresetStore::defaultPresetRoot (name))
{
}

PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String name, juce::Colour accentColour,
                              std::vector<Preset> factory, juce::File root)
    : apvts (state),
      productName (std::move (name)),
      accent (accentColour),
      factoryPresets (std::move (factory)),
      store (std::move (root), productName)
{
    store.loadFavourites();
    store.loadUserPresets();
    rebuildTagFilter();
    refreshPresetList();
}

PresetBrowser::~PresetBrowser() = default;

const Preset* PresetBrowser::selectedPreset() const
{
    if (selectedIndex < 0 || selectedIndex >= (int) visiblePresets.size())
        return nullptr;

    return &visiblePresets[(size_t) selectedIndex];
}

void PresetBrowser::writeExportFile (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    store.writeExportFile (chosen, captureCurrentSound (apvts));
}

void PresetBrowser::deleteUserPreset()
{
    const auto* selected = selectedPreset();
    if (selected == nullptr || selected->factory)
        return;

    store.deleteUserPreset (selected->name);
    rebuildTagFilter();
    refreshPresetList();
}

void PresetBrowser::storePresetName (const Preset& preset)
{
    if (apvts.state.isValid())
        apvts.state.setProperty (presetName, preset.name, nullptr);
}

void PresetBrowser::rebuildTagFilter()
{
    // The tag filter's items come with the bar's widgets.
}

void PresetBrowser::refreshPresetList()
{
    // Until the search field and tag filter exist, every preset passes.
    visiblePresets = factoryPresets;
    visiblePresets.insert (visiblePresets.end(), store.userPresets().begin(), store.userPresets().end());
    selectedIndex = -1;
}

} // namespace nui
