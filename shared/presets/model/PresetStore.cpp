/*
 * Mirrors a product's user presets and favourites between disk and memory, where a change is
 * written out first and reaches the lists after that succeeds. Listed presets and their files sit
 * in two parallel vectors, so each push or erase on one is paired with the same on the other. An
 * import is read, parsed and checked, then follows the ordinary save path, in which
 * writeUserPreset chooses the file and saveUserPreset updates the lists. Favourites are plain
 * names with no link to the presets, so deleting a preset has to remove its name separately.
 */
#include "PresetStore.h"

#include "PresetFileFormat.h"

namespace nui
{

PresetStore::PresetStore (juce::File presetRoot, juce::String productName)
    : root (std::move (presetRoot)), product (std::move (productName))
{
}

juce::File PresetStore::defaultPresetRoot (const juce::String& productName)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quorlane")
        .getChildFile (productName);
}

//==============================================================================
void PresetStore::loadFavourites()
{
    // Cleared before the file is looked for, so a missing file gives an empty list and not the
    // names of an earlier load.
    favouriteNames.clear();

    const auto file = favouritesFile();
    if (! file.existsAsFile())
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    // Trimming only decides whether a line is blank; the name is stored with its own spaces,
    // because favourites are matched against the exact text.
    for (auto& line : lines)
        if (line.trim().isNotEmpty())
            favouriteNames.add (line);
}

bool PresetStore::saveFavourites() const
{
    root.createDirectory();
    return presetfile::replaceFileContents (favouritesFile(), favouriteNames.joinIntoString ("\r\n"));
}

bool PresetStore::replaceFavourites (const juce::StringArray& names)
{
    // saveFavourites writes the member itself, so the new names must be in place before the call;
    // the old ones are held for the way back.
    auto previous = std::exchange (favouriteNames, names);

    if (saveFavourites())
        return true;

    favouriteNames = std::move (previous);
    return false;
}

bool PresetStore::toggleFavourite (const juce::String& name)
{
    auto names = favouriteNames;

    if (names.contains (name))
        names.removeString (name);
    else
        names.add (name);

    return replaceFavourites (names);
}

//==============================================================================
void PresetStore::loadUserPresets()
{
    users.clear();
    files.clear();

    const auto folder = userFolder();
    if (! folder.isDirectory())
        return;

    auto found = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + presetfile::extension);
    // The order matters beyond display: among duplicates of one name, indexOfUserPreset returns
    // the first, and that one's file is the one a later save writes to.
    found.sort();

    for (auto& file : found)
    {
        const auto text = presetfile::readFileText (file);
        if (! text)
            continue;

        auto contents = presetfile::parseText (*text, "User");
        if (! contents || contents->preset.name.isEmpty())
            continue;

        // Both lists grow only after the last reason to skip a file, which keeps their indices
        // aligned.
        users.push_back (std::move (contents->preset));
        files.push_back (file);
    }
}

juce::String PresetStore::fileText (const Preset& preset) const
{
    return presetfile::writeText (product, preset.name, preset.tag, preset.values);
}

int PresetStore::indexOfUserPreset (const juce::String& name) const
{
    for (size_t i = 0; i < users.size(); ++i)
        if (users[i].name == name)
            return (int) i;

    return -1;
}

juce::File PresetStore::writeUserPreset (const Preset& preset)
{
    const auto folder = userFolder();
    folder.createDirectory();

    juce::File target;

    if (const auto existing = indexOfUserPreset (preset.name); existing >= 0)
    {
        target = files[(size_t) existing];
    }
    else
    {
        // A file already there belongs to another preset whose name makes the same legal name
        // (or to nothing we can read): never overwrite it.
        target = folder.getChildFile (juce::File::createLegalFileName (preset.name) + "." + presetfile::extension);
        // Example: "A/B" and "AB" both give the legal name "AB". If the first already holds that
        // file, the second is written to "AB (2)".
        if (target.exists())
            target = target.getNonexistentSibling (true);
    }

    return presetfile::replaceFileContents (target, fileText (preset)) ? target : juce::File();
}

bool PresetStore::saveUserPreset (Preset preset)
{
    preset.factory = false;

    const auto written = writeUserPreset (preset);
    if (written == juce::File())
        return false;

    // Other listed presets of this name (hand-placed duplicates) have files of their own: they
    // leave the list only when their file is gone too.
    for (size_t i = users.size(); i-- > 0;)
    {
        if (users[i].name != preset.name)
            continue;

        // The order of the two tests protects the new preset: the file just written is recognised
        // first and so is not deleted.
        if (files[i] == written || files[i].deleteFile())
        {
            // The loop runs from the back, so an erase shifts only entries that were already
            // visited.
            users.erase (users.begin() + (std::ptrdiff_t) i);
            files.erase (files.begin() + (std::ptrdiff_t) i);
        }
    }

    users.push_back (std::move (preset));
    files.push_back (written);
    return true;
}

bool PresetStore::importPresetFile (const juce::File& file, juce::String* whyRefused)
{
    juce::String reason;
    // Returns false so that each check can report and leave in one statement. An empty argument
    // means the reader or parser has already put its words into reason.
    const auto refuse = [&reason, whyRefused] (const juce::String& why)
    {
        if (whyRefused != nullptr)
            *whyRefused = why.isNotEmpty() ? why : reason;
        return false;
    };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return refuse ("it cannot be found");
    if (! file.hasFileExtension (presetfile::extension))
        return refuse (juce::String ("it is not a .") + presetfile::extension + " file");

    const auto text = presetfile::readFileText (file, &reason);
    if (! text)
        return refuse ({});

    auto contents = presetfile::parseText (*text, "Imported", &reason);
    if (! contents)
        return refuse ({});
    if (contents->format != presetfile::formatId)
        return refuse ("it is not a Quorlane preset");
    if (contents->preset.name.isEmpty())
        return refuse ("it has no name");
    if (contents->preset.values.empty())
        return refuse ("it holds no values");

    // A preset already listed under the imported name is replaced, as with any other save.
    if (! saveUserPreset (std::move (contents->preset)))
        return refuse ("it could not be saved");
    return true;
}

bool PresetStore::deleteUserPreset (const juce::String& name)
{
    // Stays true when no preset has this name, so deleting an unknown name succeeds. One failed
    // file does not stop the loop from trying the rest.
    bool allDeleted = true;

    for (size_t i = users.size(); i-- > 0;)
    {
        if (users[i].name != name)
            continue;

        // deleteFile is permanent and succeeds for a file that is already gone.
        if (files[i].deleteFile())
        {
            users.erase (users.begin() + (std::ptrdiff_t) i);
            files.erase (files.begin() + (std::ptrdiff_t) i);
        }
        else
        {
            allDeleted = false;
        }
    }

    // The favourite belongs to the name, so it goes only when no listed preset still carries that
    // name.
    if (allDeleted && favouriteNames.contains (name))
    {
        auto names = favouriteNames;
        names.removeString (name);
        replaceFavourites (names);
    }

    return allDeleted;
}

bool PresetStore::writeExportFile (const juce::File& file, const std::vector<PresetValue>& values) const
{
    if (file.getFullPathName().isEmpty())
        return false;

    const auto text = presetfile::writeText (product, file.getFileNameWithoutExtension(), "Exported", values);
    return presetfile::replaceFileContents (file, text);
}

} // namespace nui
