#pragma once

#include "Preset.h"

namespace nui
{

/** One product's presets on disk: the preset root with "favorites.txt" and the "User" folder of
    ".qrlpreset" files, and the in-memory user list and favourites that follow them.

    The lists change only when the disk did: a write or delete that fails leaves them as they were.
    Each user preset remembers the file it came from or was written to, so two names that make the
    same legal file name never share, overwrite or delete each other's file. Message thread only;
    no errors are shown, operations report success as a bool. */
class PresetStore
{
public:
    /** Works in presetRoot (created on demand); productName fills the files' "plugin" member. */
    PresetStore (juce::File presetRoot, juce::String productName);

    /** The application-data folder, then "Quorlane", then the product's name. */
    static juce::File defaultPresetRoot (const juce::String& productName);

    const juce::File& presetRoot() const noexcept { return root; }
    juce::File userFolder() const { return root.getChildFile ("User"); }
    juce::File favouritesFile() const { return root.getChildFile ("favorites.txt"); }
    const juce::String& productName() const noexcept { return product; }

    //==============================================================================
    const juce::StringArray& favourites() const noexcept { return favouriteNames; }
    bool isFavourite (const juce::String& name) const { return favouriteNames.contains (name); }

    /** Replaces the favourites with the non-blank lines of "favorites.txt" (duplicates kept). */
    void loadFavourites();

    /** Writes the favourites, CR LF between names, creating the preset root if missing. */
    bool saveFavourites() const;

    /** Adds the name at the end, or removes every occurrence of it, and saves. When the save
        fails the favourites stay as they were and false is returned. */
    bool toggleFavourite (const juce::String& name);

    //==============================================================================
    const std::vector<Preset>& userPresets() const noexcept { return users; }

    /** The file a listed user preset lives in (index into userPresets()). */
    juce::File userPresetFile (size_t index) const { return index < files.size() ? files[index] : juce::File(); }

    /** Replaces the user list with the named presets of "User" / "*.qrlpreset", in file-name order.
        Unreadable, oversized and non-object files are skipped. */
    void loadUserPresets();

    /** Writes the preset into "User" without touching the lists: into the file of the listed user
        preset of that name, else into a new file named after it (made unique if taken). Returns
        the file written, or an empty File on failure. */
    juce::File writeUserPreset (const Preset& preset);

    /** Saving: writes the preset, then replaces the listed presets of that name by it at the end
        of the list. False, with nothing changed, when the write failed. */
    bool saveUserPreset (Preset preset);

    /** Adds a ".qrlpreset" file of the right format, with a name and at least one value, to the
        user presets (stored under this product's name). False when refused or not written;
        whyRefused (when given) then says why, in words that follow "Couldn't import <file>: ". */
    bool importPresetFile (const juce::File& file, juce::String* whyRefused = nullptr);

    /** Deletes the user presets of that name from disk, then from the list and the favourites.
        A preset whose file could not be deleted stays listed; false then. */
    bool deleteUserPreset (const juce::String& name);

    /** Writes values as an export: name = the file's name without extension, tag "Exported".
        An empty File (a cancelled chooser) does nothing. */
    bool writeExportFile (const juce::File& file, const std::vector<PresetValue>& values) const;

private:
    juce::String fileText (const Preset& preset) const;
    int indexOfUserPreset (const juce::String& name) const;
    bool replaceFavourites (const juce::StringArray& names);

    juce::File root;
    juce::String product;
    juce::StringArray favouriteNames;
    std::vector<Preset> users;
    std::vector<juce::File> files; // parallel to users
};

} // namespace nui
