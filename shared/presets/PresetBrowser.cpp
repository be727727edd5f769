/*
 * Runs a preset bar: browsing, searching, starring, randomising, saving, deleting, exporting and
 * importing by drag and drop. Factory and user presets are filtered into visiblePresets, a list of
 * copies, and selectedIndex and the combo box ids refer to positions in it. Each rebuild of that
 * list therefore drops the selection, and actions that want it back look the preset up again by
 * name and kind. Choosing a preset sets the parameters, updates the display, stores the name in
 * the processor's state and then calls onPresetChanged. Dialogs and menus answer later, so their
 * callbacks first check that the browser still exists.
 */
#include "PresetBrowser.h"

namespace nui
{

namespace
{
    const juce::String starOn = juce::String::charToString ((juce::juce_wchar) 0x2605);
    const juce::String starOff = juce::String::charToString ((juce::juce_wchar) 0x2606);
    const juce::String presetExtension = ".qrlpreset";

    const juce::Colour textColour { 0xfff4f4ff };
    const juce::Colour placeholderColour { 0xff5b5b74 };

    // Randomised values stay inside the range's middle so nothing lands on an extreme.
    constexpr float randomLow = 0.12f;
    constexpr float randomSpan = 0.76f;} // namespace

// Delegates with the default folder for this name. The name is copied, not moved, because the same
// call uses it twice and C++ does not fix the order in which arguments are evaluated.
PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String name, juce::Colour accentColour,
                              std::vector<Preset> factory, juce::CriticalSection* lock)
    : PresetBrowser (state, name, accentColour, std::move (factory), PresetStore::defaultPresetRoot (name), lock)
{
}

// The store is built from productName because name has already been moved from. Members are
// initialised in declaration order, so productName must stay declared before store.
PresetBrowser::PresetBrowser (juce::AudioProcessorValueTreeState& state, juce::String name, juce::Colour accentColour,
                              std::vector<Preset> factory, juce::File root, juce::CriticalSection* lock)
    : apvts (state),
      productName (std::move (name)),
      accent (accentColour),
      factoryPresets (std::move (factory)),
      store (std::move (root), productName),
      stateLock (lock)
{
    // A dark accent would be hard to read as text, so one whose perceived brightness is below 0.55
    // after the first lift is brightened again.
    auto titleColour = accent.brighter (0.1f);
    if (titleColour.getPerceivedBrightness() < 0.55f)
        titleColour = titleColour.brighter (0.7f);

    titleLabel.setText ("PRESETS", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (10.5f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    searchBox.setTextToShowWhenEmpty ("search...", placeholderColour);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0a0a10));
    searchBox.setColour (juce::TextEditor::textColourId, textColour);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2c2c40));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, accent.withAlpha ((juce::uint8) 0xb2));
    // Each keystroke refilters the list, which also drops the selection; the parameters keep their
    // values.
    searchBox.onTextChange = [this] { refreshPresetList(); };
    addAndMakeVisible (searchBox);

    tagFilter.setColour (juce::ComboBox::textColourId, accent.brighter (0.1f));
    tagFilter.onChange = [this] { refreshPresetList(); };
    addAndMakeVisible (tagFilter);

    presetList.setColour (juce::ComboBox::textColourId, textColour);
    presetList.setTextWhenNothingSelected ("Init");
    presetList.onChange = [this]
    {
        // Item ids are list positions plus one, so nothing selected (id 0) becomes -1 and is
        // ignored. Code in this class updates the box with dontSendNotification, so rebuilding the
        // list or showing a selection does not apply a preset from here.
        const int index = presetList.getSelectedId() - 1;
        if (index >= 0 && index < (int) visiblePresets.size())
            selectPreset (index);
    };
    addAndMakeVisible (presetList);

    favButton.setButtonText (starOff);

    struct ButtonSetup
    {
        juce::TextButton& button;
        const char* tooltip;
        std::function<void()> action;
    };
    const ButtonSetup buttons[] = {
        { prevButton, "Previous preset", [this] { selectPrevious(); } },
        { nextButton, "Next preset", [this] { selectNext(); } },
        { favButton, "Toggle favorite", [this] { toggleFavourite(); } },
        { rndButton, "Randomize the sound", [this] { randomiseParameters(); } },
        { saveButton, "Save current settings as a user preset", [this] { showSaveDialog(); } },
        { delButton, "Delete the selected user preset", [this] { deleteUserPreset(); } },
        { expButton, "Export the current sound as a .qrlpreset file (drop one anywhere here to import)",
          [this] { exportPreset(); } },
        { moreButton, "Save / export / delete preset", [this] { showMoreMenu(); } },
    };
    for (const auto& b : buttons)
    {
        // Only the star button holds an on state. Comparing addresses picks it out because
        // ButtonSetup keeps a reference to the button itself, not a copy.
        styleButton (b.button, &b.button == &favButton);
        b.button.setTooltip (b.tooltip);
        b.button.onClick = b.action;
        addAndMakeVisible (b.button);
    }
    // Must follow the loop, which makes every button visible. These three actions are reached
    // through the menu of moreButton instead.
    saveButton.setVisible (false);
    expButton.setVisible (false);
    delButton.setVisible (false);

    // The order matters: the tag filter is built from the loaded presets, the list is filtered by
    // the chosen tag and marked with the favourites, and restoreSelection searches the finished
    // list.
    store.loadFavourites();
    store.loadUserPresets();
    rebuildTagFilter();
    refreshPresetList();
    restoreSelection();
}

PresetBrowser::~PresetBrowser() = default;

//==============================================================================
const Preset* PresetBrowser::selectedPreset() const
{
    // selectedIndex is -1 when nothing is selected. The returned pointer leads into visiblePresets
    // and dangles once refreshPresetList runs, so callers copy what they need beyond that.
    if (selectedIndex < 0 || selectedIndex >= (int) visiblePresets.size())
        return nullptr;

    return &visiblePresets[(size_t) selectedIndex];
}

void PresetBrowser::writeExportFile (const juce::File& chosen)
{
    // A cancelled file chooser yields an empty file, which ends the export here.
    if (chosen.getFullPathName().isEmpty())
        return;

    store.writeExportFile (chosen, captureCurrentSound (apvts));
}

void PresetBrowser::deleteUserPreset()
{
    const auto* selected = selectedPreset();
    if (selected == nullptr || selected->factory)
        return;

    // The name is still read from visiblePresets here, so the refresh has to come afterwards.
    // Deleting leaves the parameters alone: the sound stays while the selection goes.
    store.deleteUserPreset (selected->name);
    rebuildTagFilter();
    refreshPresetList();
}

// Writes the name that restoreSelection reads when a browser is next built. The null undo manager
// keeps the change out of the undo history.
void PresetBrowser::storePresetName (const Preset& preset)
{
    underStateLock ([this, &preset]
                    {
                        if (apvts.state.isValid())
                            apvts.state.setProperty (presetName, preset.name, nullptr);
                    });
}

//==============================================================================
void PresetBrowser::styleButton (juce::TextButton& button, bool togglesOnClick)
{
    // The button flips its own state on a click, before its action runs; updateFavouriteButton
    // then sets it to what the store says.
    if (togglesOnClick)
        button.setClickingTogglesState (true);

    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d0d14));
    button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 0xe6));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff8a8aa6));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0a0418));
}

// Collects the distinct tags of both lists and gives them ids from favouritesTagId + 1 upwards,
// which is how refreshPresetList tells a tag from the two fixed entries. It goes back to "All"
// silently, so callers must run refreshPresetList afterwards.
void PresetBrowser::rebuildTagFilter()
{
    tagFilter.clear (juce::dontSendNotification);
    tagFilter.addItem ("All", allTagsId);
    tagFilter.addItem ("Favorites", favouritesTagId);

    juce::StringArray tags;
    // Tags are compared with case, so "Bass" and "bass" become two entries, in line with the exact
    // comparison in refreshPresetList. Only the sorting ignores case.
    for (const auto* list : listsInOrder())
        for (const auto& p : *list)
            if (p.tag.isNotEmpty())
                tags.addIfNotAlreadyThere (p.tag, false);

    tags.sort (true);

    int id = favouritesTagId + 1;
    for (const auto& tag : tags)
        tagFilter.addItem (tag, id++);

    tagFilter.setSelectedId (allTagsId, juce::dontSendNotification);
}

// Rebuilds visiblePresets and the combo box from the stored lists. A preset must pass the
// favourites or tag filter as well as the search, and the order of listsInOrder is kept.
void PresetBrowser::refreshPresetList()
{
    visiblePresets.clear();

    const int filterId = tagFilter.getSelectedId();
    const bool favouritesOnly = filterId == favouritesTagId;
    // The id decides, not the text, so a preset tag that happens to read "Favorites" is still
    // filtered as a tag.
    const juce::String tag = filterId > favouritesTagId ? tagFilter.getText() : juce::String();
    const auto search = searchBox.getText().trim().toLowerCase();

    for (const auto* list : listsInOrder())
    {
        for (const auto& p : *list)
        {
            if (favouritesOnly && ! store.isFavourite (p.name))
                continue;
            if (tag.isNotEmpty() && p.tag != tag)
                continue;
            // Either the name or the tag may contain the search text, in any case: "ba" finds a
            // preset called "Bass" and also one tagged "Bass".
            if (search.isNotEmpty() && ! p.name.toLowerCase().contains (search) && ! p.tag.toLowerCase().contains (search))
                continue;

            visiblePresets.push_back (p);
        }
    }

    presetList.clear (juce::dontSendNotification);
    for (size_t i = 0; i < visiblePresets.size(); ++i)
    {
        const auto& p = visiblePresets[i];
        // A leading star marks a favourite and a trailing asterisk a user preset. This is display
        // text only; lookups use the plain name.
        const auto text = (store.isFavourite (p.name) ? starOn + " " : juce::String()) + p.name + (p.factory ? "" : "  *");
        presetList.addItem (text, (int) i + 1);
    }

    // The old index may now point at a different preset or past the end, so the selection is
    // dropped. Callers that want it back search with findVisible.
    selectedIndex = -1;
    favButton.setToggleState (false, juce::dontSendNotification);
    favButton.setButtonText (starOff);
}

// Name and kind together identify a preset, since a factory and a user preset may share a name.
// Returns -1 also when the preset exists but the current filter hides it.
int PresetBrowser::findVisible (const juce::String& name, bool factory) const
{
    for (size_t i = 0; i < visiblePresets.size(); ++i)
        if (visiblePresets[i].name == name && visiblePresets[i].factory == factory)
            return (int) i;

    return -1;
}

// Updates the display only and leaves the parameters alone, which lets restoreSelection use it
// without changing the sound. The index must be valid, as it is used here unchecked.
void PresetBrowser::showSelection (int index)
{
    selectedIndex = index;
    presetList.setSelectedId (index + 1, juce::dontSendNotification);
    delButton.setEnabled (! visiblePresets[(size_t) index].factory);
    updateFavouriteButton();
}

void PresetBrowser::selectPreset (int index)
{
    if (index < 0 || index >= (int) visiblePresets.size())
        return;

    // A copy, so the preset stays intact even if a reaction to the parameter changes were to
    // rebuild visiblePresets. The callback comes last and thus sees the new parameters, selection
    // and stored name.
    const auto preset = visiblePresets[(size_t) index];
    applyPreset (apvts, preset);
    showSelection (index);
    storePresetName (preset);

    if (onPresetChanged)
        onPresetChanged();
}

void PresetBrowser::selectNext()
{
    const int n = (int) visiblePresets.size();
    if (n == 0)
        return;

    // Wraps at the end: with 5 presets, index 4 leads to 0. With nothing selected it starts at the
    // first.
    selectPreset (selectedIndex < 0 ? 0 : (selectedIndex + 1) % n);
}

void PresetBrowser::selectPrevious()
{
    const int n = (int) visiblePresets.size();
    if (n == 0)
        return;

    // Adding n first avoids a negative remainder: with 5 presets, index 0 gives (0 - 1 + 5) % 5 =
    // 4. With nothing selected it starts at the last.
    selectPreset (selectedIndex < 0 ? n - 1 : (selectedIndex - 1 + n) % n);
}

void PresetBrowser::toggleFavourite()
{
    const auto* selected = selectedPreset();
    if (selected == nullptr)
        return;

    // Name and kind are copied because the refresh below clears the list that selected points
    // into.
    const auto name = selected->name;
    const bool factory = selected->factory;

    store.toggleFavourite (name);
    refreshPresetList();

    // Keep the very preset that was selected: a factory and a user preset may share the name.
    if (const int index = findVisible (name, factory); index >= 0)
    {
        selectedIndex = index;
        presetList.setSelectedId (index + 1, juce::dontSendNotification);
    }

    // If the star was removed while the list shows only favourites, the preset is no longer
    // visible, selectedIndex stays -1 and the button goes off.
    updateFavouriteButton();
}

// Favourites are looked up by name alone, so a factory and a user preset of the same name share
// one star.
void PresetBrowser::updateFavouriteButton()
{
    const auto* selected = selectedPreset();
    const bool on = selected != nullptr && store.isFavourite (selected->name);
    favButton.setToggleState (on, juce::dontSendNotification);
    favButton.setButtonText (on ? starOn : starOff);
}

void PresetBrowser::randomiseParameters()
{
    // Seeds from the clock so that each press gives a new sound. The overload takes the generator
    // from its caller, so a fixed seed gives repeatable values.
    juce::Random rng (juce::Time::getHighResolutionTicks());
    randomiseParameters (rng);
}

void PresetBrowser::randomiseParameters (juce::Random& rng)
{
    // The largest float below 0.88. nextFloat stays under 1, but the sum could still round up to
    // 0.88, and the jmin below prevents that. A draw of 0.5 gives 0.12 + 0.38 = 0.5.
    const float highest = std::nextafter (randomLow + randomSpan, 0.0f);

    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ! isPresetParameter (ranged->getParameterID()))
            continue;

        const float value = juce::jmin (randomLow + randomSpan * rng.nextFloat(), highest);
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (value);
        ranged->endChangeGesture();
    }

    // The sound no longer belongs to a preset, so the selection is cleared and an empty name is
    // stored. Otherwise a browser built later would show the old preset's name for a random sound.
    selectedIndex = -1;
    presetList.setSelectedId (0, juce::dontSendNotification);
    delButton.setEnabled (false);
    updateFavouriteButton();
    storePresetName (Preset { {}, {}, false, {} });
}

//==============================================================================
void PresetBrowser::showSaveDialog()
{
    saveDialog = std::make_unique<juce::AlertWindow> ("Save Preset", "Name your preset and pick a tag.",
                                                      juce::MessageBoxIconType::NoIcon);
    saveDialog->addTextEditor ("name", "My Preset", "Name");
    saveDialog->addTextEditor ("tag", "User", "Tag");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog may be replaced (which dismisses it) or outlive nothing: only the dialog still
    // held, of a browser still alive, acts on its result.
    auto* dialog = saveDialog.get();
    // The final false leaves deletion to saveDialog, which owns the window; its text fields are
    // still needed after it closes. The captured dialog pointer is only compared, never followed,
    // so it may be stale.
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                           [safe = juce::Component::SafePointer<PresetBrowser> (this), dialog] (int result)
                                           {
                                               if (safe != nullptr && safe->saveDialog.get() == dialog)
                                                   safe->captureUserPreset (result);
                                           }),
                                 false);
}

// The fields are read before the dialog is destroyed, and the reset runs for a cancel as well.
void PresetBrowser::captureUserPreset (int result)
{
    if (result == 1 && saveDialog != nullptr)
        saveCurrentSound (saveDialog->getTextEditorContents ("name"), saveDialog->getTextEditorContents ("tag"));

    saveDialog.reset();
}

void PresetBrowser::saveCurrentSound (const juce::String& nameText, const juce::String& tagText)
{
    Preset preset;
    // Blank input counts as none: a name of only spaces becomes "Untitled".
    preset.name = nameText.trim().isEmpty() ? juce::String ("Untitled") : nameText.trim();
    preset.tag = tagText.trim().isEmpty() ? juce::String ("User") : tagText.trim();
    preset.factory = false;
    preset.values = captureCurrentSound (apvts);

    // A failed write changes nothing on disk or in the lists, so there is nothing new to show.
    if (! store.saveUserPreset (preset))
        return;

    // The new preset may bring a new tag, so the filter is rebuilt first. That resets it to "All"
    // but leaves the search text, which can still hide the preset; findVisible then returns -1 and
    // nothing is selected.
    rebuildTagFilter();
    refreshPresetList();

    // The saved user preset, never a factory preset that happens to share its name.
    if (const int index = findVisible (preset.name, false); index >= 0)
        selectPreset (index);
}

// Suggests a desktop file named after the selected preset, or after the product when none is
// selected. createLegalFileName drops characters a file name may not hold, so a name like "A/B"
// does not turn into a folder path.
juce::File PresetBrowser::suggestedExportFile() const
{
    const auto* selected = selectedPreset();
    const auto name = selected != nullptr ? selected->name : productName + " Sound";
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
        .getChildFile (juce::File::createLegalFileName (name) + presetExtension);
}

void PresetBrowser::makeExportChooser (const juce::File& suggested)
{
    // Held as a member because the chooser must outlive the call that opens it: launchAsync
    // returns at once, and destroying the chooser would close the dialog.
    exportChooser = std::make_unique<juce::FileChooser> ("Export preset", suggested, "*" + presetExtension, true);
}

void PresetBrowser::exportPreset()
{
    makeExportChooser (suggestedExportFile());
    // The browser may be closed while the dialog is open, so the callback holds a SafePointer,
    // which turns null when the component is deleted. The sound is captured when the file is
    // chosen, not when the dialog opens.
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe = juce::Component::SafePointer<PresetBrowser> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safe != nullptr)
                                        safe->writeExportFile (chooser.getResult());
                                });
}

// The ids must match the cases in handleMoreMenuResult; a menu dismissed without a choice reports
// 0 and falls to the default there. Deleting is offered only for a selected user preset, and
// deleteUserPreset checks again in case the selection has changed.
juce::PopupMenu PresetBrowser::buildMoreMenu() const
{
    const auto* selected = selectedPreset();

    juce::PopupMenu menu;
    menu.addItem (1, "Save user preset...");
    menu.addItem (2, "Export .qrlpreset...");
    menu.addItem (3, "Delete user preset", selected != nullptr && ! selected->factory);
    return menu;
}

void PresetBrowser::handleMoreMenuResult (int result)
{
    switch (result)
    {
        case 1: showSaveDialog(); break;
        case 2: exportPreset(); break;
        case 3: deleteUserPreset(); break;
        default: break;
    }
}

void PresetBrowser::showMoreMenu()
{
    // Drawn and placed by the bar's own look (inside the window, in the suite's face).
    auto menu = buildMoreMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&moreButton),
                                   [safe = juce::Component::SafePointer<PresetBrowser> (this)] (int result)
                                   {
                                       if (safe != nullptr)
                                           safe->handleMoreMenuResult (result);
                                   });
}

// Shows the stored preset without applying it, so parameter edits made since it was chosen survive
// reopening the editor.
void PresetBrowser::restoreSelection()
{
    juce::String name;
    // The name is copied out so that the lock covers only the read of the state, not the search
    // that follows.
    underStateLock ([this, &name]
                    {
                        if (apvts.state.isValid())
                            name = apvts.state.getProperty (presetName).toString();
                    });

    if (name.isEmpty())
        return;

    // A factory and a user preset may share the name: show the one whose values are on the
    // parameters, else the first of that name.
    int first = -1;
    for (size_t i = 0; i < visiblePresets.size(); ++i)
    {
        if (visiblePresets[i].name != name)
            continue;
        if (isPresetApplied (apvts, visiblePresets[i]))
        {
            showSelection ((int) i);
            return;
        }
        if (first < 0)
            first = (int) i;
    }

    if (first >= 0)
        showSelection (first);
}

void PresetBrowser::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    searchBox.setVisible (! compact);
    saveButton.setVisible (false);
    tagFilter.setVisible (! compact);
    // Matters most in compact mode, where resized returns before it reaches these two buttons.
    // Otherwise resized, called below, decides their visibility again from the width inside the
    // margins.
    const bool roomForExtras = ! compact && getWidth() >= 720;
    favButton.setVisible (roomForExtras);
    rndButton.setVisible (roomForExtras);
    moreButton.setVisible (! compact);
    expButton.setVisible (false);
    delButton.setVisible (false);
    // Called directly because the mode can change while the bounds stay the same.
    resized();
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    // The bar itself paints nothing except the highlight while files are dragged over it.
    if (! dropHighlight)
        return;

    const auto area = getLocalBounds().toFloat();
    g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0xbf));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 1.0f, 0.0f) },
                            8.0f, 1.2f);
}

// Lays the controls out from left to right, with the list taking what the others leave. At a width
// of 900, W is 880; title, search, tags and the previous button use 384 with their gaps, the
// reserve is 156, and the list gets 340.
void PresetBrowser::resized()
{
    const int W = juce::jmax (getWidth() - 20, 0);
    const int H = juce::jmax (getHeight(), 0);
    const int h = juce::jmax (juce::jmin (H - 8, 28), 0);
    const int top = (H - h) / 2;
    const bool narrow = W < 840;
    const bool wide = ! compact && W >= 720;

    int x = 10;
    int remaining = W;

    // Never hands out more than is left, so on a very narrow bar the later controls shrink to zero
    // width instead of running past the margin.
    auto place = [&] (juce::Component& c, int desired)
    {
        const int width = juce::jmin (desired, remaining);
        c.setBounds (x, top, width, h);
        x += width;
        remaining -= width;
    };
    auto gap = [&]
    {
        const int width = juce::jmin (6, remaining);
        x += width;
        remaining -= width;
    };

    place (titleLabel, narrow ? 52 : 74);
    gap();

    if (! compact)
    {
        place (searchBox, narrow ? 80 : 150);
        gap();
        // Wide enough for the longest tag ("Favorites") at the combo font.
        place (tagFilter, narrow ? 96 : 110);
        gap();
    }

    place (prevButton, 26);
    gap();

    // What the controls after the list take, gaps included, so none of them is squeezed.
    const int reserve = wide ? 6 + 26 + 6 + 34 + 6 + 44 + 6 + 28 : (compact ? 6 + 26 : 6 + 26 + 6 + 28);
    place (presetList, juce::jmax (0, remaining - reserve));
    gap();

    place (nextButton, 26);
    if (compact)
        return;

    gap();
    favButton.setVisible (wide);
    rndButton.setVisible (wide);
    if (wide)
    {
        place (favButton, 34);
        gap();
        place (rndButton, 44);
        gap();
    }

    saveButton.setVisible (false);
    place (moreButton, 28);
}

//==============================================================================
bool PresetBrowser::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One matching file is enough to accept the whole drag; filesDropped then judges each file
    // separately.
    for (const auto& path : files)
        if (path.endsWithIgnoreCase (presetExtension))
            return true;

    return false;
}

void PresetBrowser::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    repaint();
}

void PresetBrowser::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void PresetBrowser::filesDropped (const juce::StringArray& files, int, int)
{
    dropHighlight = false;
    repaint();

    bool anyAccepted = false;
    juce::String lastName;
    juce::StringArray refusals;

    for (const auto& path : files)
    {
        // juce::File expects an absolute path, so anything else is skipped without a message.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);
        juce::String why;
        // Every file is tried whatever its extension, but a failure is reported only for one with
        // the preset extension, so unrelated files dropped along with presets cause no message.
        if (store.importPresetFile (file, &why))
        {
            anyAccepted = true;
            // An accepted import is appended last; what counts is the name inside the file, not
            // the file's stem, which may belong to an unrelated preset.
            lastName = store.userPresets().back().name;
        }
        else if (path.endsWithIgnoreCase (presetExtension))
        {
            refusals.add ("Couldn't import " + file.getFileName() + ": " + why + ".");
        }
    }

    // The lists are rebuilt once after all files, and only the last accepted preset is selected,
    // so dropping several does not apply each in turn.
    if (anyAccepted)
    {
        rebuildTagFilter();
        refreshPresetList();

        if (const int index = findVisible (lastName, false); index >= 0)
            selectPreset (index);
    }

    // A refused file says why where the preset's name shows, until the next choice.
    if (! refusals.isEmpty())
        showImportNotice (refusals.size() == 1 ? refusals[0]
                                               : refusals[0] + " (and " + juce::String (refusals.size() - 1) + " more)");
}

// Replaces the text shown in the box without firing onChange or touching selectedIndex. It has to
// run after any selection made by the drop, which would overwrite it; the tooltip carries the
// whole text when the box is too narrow.
void PresetBrowser::showImportNotice (const juce::String& text)
{
    notice = text;
    presetList.setText (text, juce::dontSendNotification);
    presetList.setTooltip (text);
}

} // namespace nui
