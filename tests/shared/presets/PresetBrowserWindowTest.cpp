/*
 * Drives the preset bar through its public members and button callbacks, then checks three places
 * that must agree: the bar's widgets and indices, the processor's parameters and state, and the
 * files in the preset folder. The fixture prepares two user presets and a favourites file, and
 * makeBrowser builds a bar over them with a fixed factory list. Parameters, state and folder
 * belong to the fixture, so a second bar made in the same test behaves like a reopened editor. The
 * parameterised tests at the end check exact child positions for several bar sizes.
 */
#include "PresetBrowser.h"
#include "PresetFileFormat.h"
#include "PresetTestSupport.h"

#include <map>

// The preset bar's own behaviour: filtering, selection, navigation, favourites, randomising,
// saving, dropping, deleting and layout, against a real parameter tree and a temporary preset
// folder. Dialogs and choosers are bypassed by calling the operations they trigger.
namespace
{

using nui::PresetBrowser;

// Identifies a preset by name and origin, since "Mine" exists both as a factory and as a user
// preset and the name alone could not tell them apart.
struct Listed
{
    juce::String name;
    bool factory;
    bool operator== (const Listed& other) const { return name == other.name && factory == other.factory; }
};

// GoogleTest uses this operator to print a failed comparison, for example "Mine (user)" rather
// than raw bytes.
std::ostream& operator<< (std::ostream& os, const Listed& l)
{
    return os << l.name << (l.factory ? "" : " (user)");
}

class PresetBarTest : public ::testing::Test
{
protected:
    // "Mine" repeats a factory name, and "Wobble" carries the tag "bass" beside the factory tag
    // "Bass", so the tests can tell apart equal names and tags that differ only in case.
    PresetBarTest()
    {
        user.createDirectory();
        writeFile (user.getChildFile ("Mine.qrlpreset"), "Mine", "User", { { "mix", 10 } });
        writeFile (user.getChildFile ("Wobble.qrlpreset"), "Wobble", "bass", { { "voices", 2 } });
        root.getChildFile ("favorites.txt").replaceWithText ("Glass Pad", false, false, nullptr);
    }

    // Writes a valid preset file, then swaps the format id in its text. With the default argument
    // the swap changes nothing; another id gives a file that is well formed but of a foreign
    // format. ASSERT_TRUE leaves only this helper on failure, not the calling test.
    static void writeFile (const juce::File& file, const juce::String& name, const juce::String& tag,
                           const std::vector<PresetValue>& values, const juce::String& format = nui::presetfile::formatId)
    {
        auto text = nui::presetfile::writeText ("Ravik", name, tag, values);
        text = text.replace (nui::presetfile::formatId, format);
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // The order fixes the indices used in the tests: 0 to 3 here, then the user presets "Mine" at
    // 4 and "Wobble" at 5 in the unfiltered list. List ids are one higher than these indices.
    static std::vector<Preset> factoryList()
    {
        return { Preset { "Solar Lead", "Lead", true, { { "cutoff", 5000 }, { "mix", 80 } } },
                 Preset { "Deep Sub", "Bass", true, { { "cutoff", 200 }, { "mode", 2 } } },
                 Preset { "Glass Pad", "Pad", true, { { "mix", 30 } } },
                 Preset { "Mine", "Bass", true, { { "mix", 20 } } } };
    }

    // The callback is attached after construction, so presetChanges counts only what happens to a
    // finished bar. Each call reads the folder and the stored preset name afresh.
    std::unique_ptr<PresetBrowser> makeBrowser()
    {
        auto b = std::make_unique<PresetBrowser> (processor.apvts, "Ravik", juce::Colour (0xff2fdcc6), factoryList(), root);
        b->onPresetChanged = [this] { ++presetChanges; };
        b->setSize (1020, 40);
        return b;
    }

    static std::vector<Listed> listed (const PresetBrowser& b)
    {
        std::vector<Listed> out;
        for (const auto& p : b.visiblePresets)
            out.push_back ({ p.name, p.factory });
        return out;
    }

    // Searches the visible presets only, so -1 can mean that the current filter hides the preset
    // as well as that it does not exist.
    static int indexOf (const PresetBrowser& b, const juce::String& name, bool factory)
    {
        for (size_t i = 0; i < b.visiblePresets.size(); ++i)
            if (b.visiblePresets[i].name == name && b.visiblePresets[i].factory == factory)
                return (int) i;
        return -1;
    }

    // The text comparison is case-sensitive, so "Bass" and "bass" choose different entries. The
    // synchronous notification runs the filter's handler before this returns, which lets callers
    // check the list at once.
    static void chooseTag (PresetBrowser& b, const juce::String& tag)
    {
        for (int i = 0; i < b.tagFilter.getNumItems(); ++i)
            if (b.tagFilter.getItemText (i) == tag)
                return b.tagFilter.setSelectedItemIndex (i, juce::sendNotificationSync);
        FAIL() << "no tag " << tag;
    }

    // The false argument keeps setText from sending its own change message, so the handler runs
    // once, by the direct call, and not again later.
    static void typeSearch (PresetBrowser& b, const juce::String& text)
    {
        b.searchBox.setText (text, false);
        b.searchBox.onTextChange(); // the editor posts this asynchronously
    }

    // With nothing selected the list shows its "Init" placeholder.
    static bool showsInit (const PresetBrowser& b)
    {
        return b.presetList.getSelectedId() == 0 && b.presetList.getTextWhenNothingSelected() == "Init";
    }

    // A missing property reads as an empty string, the same as a name that was cleared.
    juce::String storedName() { return processor.apvts.state.getProperty (presetName).toString(); }

    presettest::TemporaryFolder temp;
    juce::File root = temp.folder.getChildFile ("Ravik");
    juce::File user = root.getChildFile ("User");
    presettest::TestProcessor processor;
    // Shared by all bars made in one test, so tests that build several reset it or compare it with
    // an earlier value.
    int presetChanges = 0;
};

//==============================================================================
TEST_F (PresetBarTest, ConstructionBuildsTheRowWithoutApplyingAnything)
{
    // The value is set before the bar exists, so a constructor that applied a preset or the
    // defaults would be caught by the check on 66 below.
    processor.setValue ("mix", 66.0f);
    auto b = makeBrowser();

    EXPECT_EQ (b->titleLabel.getText(), "PRESETS");
    EXPECT_TRUE (showsInit (*b));
    EXPECT_EQ (b->searchBox.getTextToShowWhenEmpty(), "search...");
    EXPECT_EQ (b->favButton.getButtonText(), juce::String::charToString (0x2606));
    EXPECT_TRUE (b->favButton.getClickingTogglesState());
    EXPECT_EQ (b->moreButton.getTooltip(), "Save / export / delete preset");
    EXPECT_EQ (b->rndButton.getTooltip(), "Randomize the sound");
    for (auto* hidden : { &b->saveButton, &b->expButton, &b->delButton })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getButtonText();
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 66.0f);
    EXPECT_EQ (presetChanges, 0);

    // Factory presets first, favourites starred, user presets marked.
    ASSERT_EQ (b->presetList.getNumItems(), 6);
    // Item 2 is the third factory preset. Item 4 is the first user preset, after four factory
    // entries, and its trailing mark sets it apart from the factory "Mine" at item 3.
    EXPECT_EQ (b->presetList.getItemText (2), juce::String::charToString (0x2605) + " Glass Pad");
    EXPECT_EQ (b->presetList.getItemText (4), "Mine  *");

    // "All", "Favorites", then the distinct tags sorted without regard to case; tags differing
    // in case are both kept.
    ASSERT_EQ (b->tagFilter.getNumItems(), 7);
    EXPECT_EQ (b->tagFilter.getItemText (0), "All");
    EXPECT_EQ (b->tagFilter.getItemText (1), "Favorites");
    // The two tags are equal when case is ignored, so their relative order is left open. Sorting
    // the pair with case puts "Bass" first and makes the comparison stable.
    juce::StringArray bassTags { b->tagFilter.getItemText (2), b->tagFilter.getItemText (3) };
    bassTags.sort (false);
    EXPECT_EQ (bassTags, juce::StringArray ({ "Bass", "bass" }));
    EXPECT_EQ (b->tagFilter.getItemText (4), "Lead");
    EXPECT_EQ (b->tagFilter.getItemText (5), "Pad");
    EXPECT_EQ (b->tagFilter.getItemText (6), "User");
    EXPECT_EQ (b->tagFilter.getSelectedId(), PresetBrowser::allTagsId);
}

TEST_F (PresetBarTest, FilterAndSearch)
{
    struct Case
    {
        const char* tag;
        const char* search;
        std::vector<Listed> expected;
    };
    // The tag filter matches exactly, while the search is trimmed and ignores case. Both must
    // hold: "Deep Sub" matches the search "sub" but is tagged "Bass", so the "Lead" filter with
    // that search yields nothing.
    const Case cases[] = {
        { "All", "", { { "Solar Lead", true }, { "Deep Sub", true }, { "Glass Pad", true }, { "Mine", true },
                       { "Mine", false }, { "Wobble", false } } },
        { "Favorites", "", { { "Glass Pad", true } } },
        { "Bass", "", { { "Deep Sub", true }, { "Mine", true } } },
        { "bass", "", { { "Wobble", false } } },
        { "All", "bass", { { "Deep Sub", true }, { "Mine", true }, { "Wobble", false } } }, // tags match too
        { "All", "  GLASS ", { { "Glass Pad", true } } },
        { "Lead", "sub", {} },
        { "Favorites", "lead", {} },
        { "All", "zzz", {} },
    };

    auto b = makeBrowser();
    // One bar runs through the whole table, so each case also checks that nothing of the previous
    // filter or search is left behind.
    for (const auto& c : cases)
    {
        chooseTag (*b, c.tag);
        typeSearch (*b, c.search);
        EXPECT_EQ (listed (*b), c.expected) << c.tag << " / '" << c.search << "'";
        EXPECT_EQ (b->presetList.getNumItems(), (int) c.expected.size());
    }
}

TEST_F (PresetBarTest, TypingClearsTheSelectionButKeepsTheSound)
{
    auto b = makeBrowser();
    b->selectPreset (indexOf (*b, "Solar Lead", true));
    ASSERT_EQ (storedName(), "Solar Lead");
    ASSERT_EQ (b->presetList.getSelectedId(), 1);

    // "Solar Lead" still matches "sol" and stays in the list at index 0, yet the selection goes.
    // Only the bar's selection is cleared; the parameters and the stored name keep describing the
    // sound that is playing.
    typeSearch (*b, "sol");
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_EQ (b->presetList.getSelectedId(), 0);
    EXPECT_TRUE (showsInit (*b));
    EXPECT_EQ (storedName(), "Solar Lead");
    EXPECT_FLOAT_EQ (processor.valueOf ("cutoff"), 5000.0f);
}

TEST_F (PresetBarTest, ChoosingFromTheListAppliesAndReports)
{
    auto b = makeBrowser();
    processor.setValue ("bypass", 1.0f);

    // Id 2 means index 1, because id 0 is what a ComboBox reports for no selection. "Deep Sub"
    // names cutoff and mode but not mix, so mix goes to its default of 50, while bypass stays
    // outside what a preset touches.
    b->presetList.setSelectedId (2, juce::sendNotificationSync); // "Deep Sub"
    EXPECT_EQ (b->selectedIndex, 1);
    EXPECT_FLOAT_EQ (processor.valueOf ("cutoff"), 200.0f);
    EXPECT_FLOAT_EQ (processor.valueOf ("mode"), 2.0f);
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 50.0f) << "unnamed parameters return to default";
    EXPECT_FLOAT_EQ (processor.valueOf ("bypass"), 1.0f);
    EXPECT_EQ (storedName(), "Deep Sub");
    EXPECT_EQ (presetChanges, 1);
    EXPECT_FALSE (b->delButton.isEnabled()) << "a factory preset";

    // Id 5 is index 4, the user preset. Its mix of 10 against the factory preset's 20 shows that
    // the right "Mine" was applied.
    b->presetList.setSelectedId (5, juce::sendNotificationSync); // user "Mine"
    EXPECT_TRUE (b->delButton.isEnabled());
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 10.0f);
}

TEST_F (PresetBarTest, NavigationWrapsBothWays)
{
    auto b = makeBrowser();
    const int n = (int) b->visiblePresets.size();

    struct Step
    {
        juce::TextButton PresetBrowser::* button;
        int expected;
    };
    // With six presets the index runs from -1 to 5, 0, 1, 0 and back to 5. The first step is the
    // special case: going back from "nothing selected" lands on the last preset, not the one
    // before it.
    const Step steps[] = {
        { &PresetBrowser::prevButton, n - 1 },   // nothing selected: the last
        { &PresetBrowser::nextButton, 0 },       // wraps to the first
        { &PresetBrowser::nextButton, 1 },
        { &PresetBrowser::prevButton, 0 },
        { &PresetBrowser::prevButton, n - 1 },   // wraps to the last
    };
    int changes = 0;
    for (const auto& s : steps)
    {
        ((*b).*(s.button)).onClick();
        EXPECT_EQ (b->selectedIndex, s.expected);
        EXPECT_EQ (b->presetList.getSelectedId(), s.expected + 1);
        EXPECT_EQ (storedName(), b->visiblePresets[(size_t) s.expected].name);
        EXPECT_EQ (presetChanges, ++changes);
    }

    // An empty search leaves the full list but clears the selection, which brings the bar back to
    // index -1 for the next step.
    typeSearch (*b, "");
    b->nextButton.onClick();
    EXPECT_EQ (b->selectedIndex, 0) << "next with nothing selected: the first";

    // With an empty list there is no index to wrap to, so both buttons must do nothing. The one
    // extra change counted below comes from the earlier step onto the first preset.
    typeSearch (*b, "nothing matches");
    b->nextButton.onClick();
    b->prevButton.onClick();
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_EQ (presetChanges, changes + 1);
}

TEST_F (PresetBarTest, FavouritesToggleOnTheSelectedPreset)
{
    auto b = makeBrowser();
    const auto star = juce::String::charToString (0x2605);

    // Calling onClick directly skips the flip that a real click would give a toggling button. The
    // toggle states checked in this test are therefore the ones the bar sets itself.
    b->favButton.onClick();
    EXPECT_EQ (b->favourites(), juce::StringArray ({ "Glass Pad" })) << "no selection: nothing";

    b->selectPreset (indexOf (*b, "Deep Sub", true));
    b->favButton.onClick();
    EXPECT_EQ (b->favourites(), juce::StringArray ({ "Glass Pad", "Deep Sub" }));
    // Names are written in the order they were marked, split by CRLF with no line end after the
    // last.
    EXPECT_EQ (presettest::fileBytes (root.getChildFile ("favorites.txt")), "Glass Pad\r\nDeep Sub");
    EXPECT_EQ (b->selectedIndex, indexOf (*b, "Deep Sub", true)) << "still selected";
    EXPECT_TRUE (b->favButton.getToggleState());
    EXPECT_EQ (b->favButton.getButtonText(), star);
    EXPECT_EQ (b->presetList.getText(), star + " Deep Sub");

    // One mark covers both presets of a shared name; the selection stays on the one chosen.
    b->selectPreset (indexOf (*b, "Mine", false));
    // Favourites are stored by name alone, so marking the user "Mine" stars the factory one too.
    // The rebuilt list must still find the selected preset by name and origin, or the selection
    // would jump to the factory entry, which comes first.
    b->favButton.onClick();
    EXPECT_EQ (b->presetList.getItemText (indexOf (*b, "Mine", true)), star + " Mine");
    EXPECT_EQ (b->presetList.getItemText (indexOf (*b, "Mine", false)), star + " Mine  *");
    EXPECT_EQ (b->selectedIndex, indexOf (*b, "Mine", false));
    EXPECT_TRUE (b->delButton.isEnabled());

    // In the "Favorites" view, removing the mark takes the preset out and selects nothing.
    chooseTag (*b, "Favorites");
    // "Deep Sub" was marked above, so it is visible in this view until the button is pressed
    // again. It then drops out of the list, and the button has to fall back to its unselected
    // look.
    b->selectPreset (indexOf (*b, "Deep Sub", true));
    b->favButton.onClick();
    EXPECT_EQ (indexOf (*b, "Deep Sub", true), -1);
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_FALSE (b->favButton.getToggleState());
    EXPECT_EQ (b->favButton.getButtonText(), juce::String::charToString (0x2606));
}

//==============================================================================
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override {}
    // Counts only the start of each gesture, so one begin and end pair adds one to the parameter's
    // index.
    void parameterGestureChanged (int index, bool starting) override { if (starting) ++begun[index]; }
    std::map<int, int> begun;
};

TEST_F (PresetBarTest, RandomiseStaysInsideTheMiddleAndLeavesExcludedSwitchesAlone)
{
    auto b = makeBrowser();
    b->selectPreset (indexOf (*b, "Solar Lead", true));
    const int changesBefore = presetChanges;
    // The excluded switches are set to 1 after the preset was chosen, so a randomiser that reset
    // or rolled them would show up as a 0 in one of the rounds.
    for (const auto* id : { "bypass", "hq", "simple", "sync" })
        processor.setValue (id, 1.0f);

    GestureCounter gestures;
    for (auto* p : processor.getParameters())
        p->addListener (&gestures);

    std::vector<float> previousSound;
    for (juce::int64 seed = 1; seed <= 300; ++seed)
    {
        // A generator seeded with the round number makes each failure repeatable from the seed
        // alone.
        juce::Random rng (seed);
        b->randomiseParameters (rng);

        auto& cutoff = processor.parameter ("cutoff"); // continuous: the value handed over is kept
        // Bounds are on the normalised value, with the lower one included and the upper one not.
        ASSERT_GE (cutoff.getValue(), 0.12f);
        ASSERT_LT (cutoff.getValue(), 0.88f);

        // Stepped parameters snap what they were handed to their steps.
        for (const auto* id : { "mix", "mode", "voices", "Bypass" })
        {
            // The limits must be snapped the same way as the value. With whole steps from 0 to 2,
            // for example, 0.12 becomes 0.24 and snaps to 0, while 0.88 becomes 1.76 and snaps to
            // 2, so such a parameter may reach both ends. The small slack covers float rounding in
            // the conversion.
            auto& p = processor.parameter (id);
            const float lowest = p.convertTo0to1 (p.convertFrom0to1 (0.12f));
            const float highest = p.convertTo0to1 (p.convertFrom0to1 (0.88f));
            ASSERT_GE (p.getValue(), lowest - 1e-6f) << id;
            ASSERT_LE (p.getValue(), highest + 1e-6f) << id;
        }
        for (const auto* id : { "bypass", "hq", "simple", "sync" })
            ASSERT_FLOAT_EQ (processor.valueOf (id), 1.0f) << id;

        // Compares the whole captured sound with that of the round before, since a single stepped
        // parameter can easily roll the same value twice.
        std::vector<float> sound;
        for (auto& v : captureCurrentSound (processor.apvts))
            sound.push_back (v.value);
        EXPECT_NE (sound, previousSound) << "seed " << seed;
        previousSound = sound;
    }

    // Every preset parameter got a gesture of its own each time, changed or not; excluded none.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // 300 is one gesture for each seed. The map's index operator creates a zero entry for a
        // parameter that never began a gesture, so the excluded ones compare as 0.
        EXPECT_EQ (gestures.begun[p->getParameterIndex()], isPresetParameter (ranged->getParameterID()) ? 300 : 0)
            << ranged->getParameterID();
        // The counter is local to this test, so it has to be detached from the fixture's
        // parameters before it is destroyed.
        p->removeListener (&gestures);
    }

    // Randomising clears the stored name, because the sound no longer belongs to a preset. The
    // empty name is also what keeps the reopened bar below from selecting "Solar Lead" again.
    EXPECT_EQ (storedName(), "");
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_TRUE (showsInit (*b));
    EXPECT_FALSE (b->favButton.getToggleState());
    EXPECT_EQ (presetChanges, changesBefore) << "randomising is not a preset change";

    // The button seeds from the clock; its values obey the same bounds.
    b->rndButton.onClick();
    EXPECT_GE (processor.parameter ("cutoff").getValue(), 0.12f);
    EXPECT_LT (processor.parameter ("cutoff").getValue(), 0.88f);

    auto reopened = makeBrowser();
    EXPECT_EQ (reopened->selectedIndex, -1) << "a reopened editor selects nothing after randomising";
}

//==============================================================================
TEST_F (PresetBarTest, SavingWritesListsAndSelectsTheNewPreset)
{
    auto b = makeBrowser();
    // The new preset will be tagged "User" and would be hidden under "Lead", so saving has to
    // return the filter to "All" before it can select the preset.
    chooseTag (*b, "Lead");
    processor.setValue ("mix", 42.0f);

    // Name and tag are trimmed: the name becomes "My Bass", and a tag of spaces only falls back to
    // "User". An empty name becomes "Untitled" further down.
    b->saveCurrentSound ("  My Bass ", "  ");

    const auto file = user.getChildFile ("My Bass.qrlpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presettest::fileBytes (file),
               nui::presetfile::writeText ("Ravik", "My Bass", "User", captureCurrentSound (processor.apvts)));
    EXPECT_EQ (b->tagFilter.getSelectedId(), PresetBrowser::allTagsId) << "saving resets the filter";
    ASSERT_NE (b->selectedPreset(), nullptr);
    EXPECT_EQ (b->selectedPreset()->name, "My Bass");
    EXPECT_FALSE (b->selectedPreset()->factory);
    EXPECT_EQ (b->presetList.getText(), "My Bass  *");
    EXPECT_EQ (storedName(), "My Bass");
    EXPECT_EQ (presetChanges, 1);
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 42.0f);

    b->saveCurrentSound ("", "Keys");
    EXPECT_EQ (b->userPresets().back().name, "Untitled");
    EXPECT_EQ (b->userPresets().back().tag, "Keys");
    EXPECT_EQ (b->tagFilter.getSelectedId(), PresetBrowser::allTagsId);
    // Index 4 follows "All", "Favorites" and the two spellings of bass, and comes before "Lead".
    EXPECT_EQ (b->tagFilter.getItemText (4), "Keys") << "the new tag is listed in order";

    // Saving again under a name replaces that preset at the end of the user list.
    const auto count = b->userPresets().size();
    processor.setValue ("mix", 12.0f);
    // The user list was Mine, Wobble, My Bass, Untitled. Saving "My Bass" again removes the old
    // entry and appends the new one, so the count stays at four and the order changes.
    b->saveCurrentSound ("My Bass", "User");
    EXPECT_EQ (b->userPresets().size(), count);
    EXPECT_EQ (b->userPresets().back().name, "My Bass");

    // A search that hides the new preset leaves nothing selected.
    typeSearch (*b, "zzz");
    b->saveCurrentSound ("Hidden", "User");
    EXPECT_EQ (b->selectedIndex, -1);
    EXPECT_TRUE (user.getChildFile ("Hidden.qrlpreset").existsAsFile());
}

TEST_F (PresetBarTest, SavingUnderAFactoryNameSelectsAndKeepsTheSavedSound)
{
    auto b = makeBrowser();
    b->selectPreset (indexOf (*b, "Solar Lead", true));
    // The factory preset has a cutoff of 5000. If saving selected by name alone it would find the
    // factory entry first and load 5000 over the tweak.
    processor.setValue ("cutoff", 777.0f); // a tweak of the factory sound

    b->saveCurrentSound ("Solar Lead", "Lead");

    ASSERT_NE (b->selectedPreset(), nullptr);
    EXPECT_FALSE (b->selectedPreset()->factory) << "the list shows the user preset just saved";
    EXPECT_EQ (b->presetList.getText(), "Solar Lead  *");
    EXPECT_NEAR (processor.valueOf ("cutoff"), 777.0f, 0.5f) << "the tweak is not replaced by the factory preset";
}

TEST_F (PresetBarTest, DroppingImportsAndSelectsThePresetTheFileHolds)
{
    auto b = makeBrowser();
    const auto drops = temp.folder.getChildFile ("drops");
    drops.createDirectory();

    const auto a = drops.getChildFile ("a.qrlpreset");
    // The upper-case extension checks that imports ignore its case.
    const auto second = drops.getChildFile ("B.QRLPRESET");
    // Its stem names a factory preset, but the file holds another one.
    const auto misnamed = drops.getChildFile ("Deep Sub.qrlpreset");
    writeFile (a, "Alpha", "Imported", { { "mix", 1 } });
    writeFile (second, "Beta", "Keys", { { "mix", 2 } });
    writeFile (misnamed, "Night Drive", "Lead", { { "cutoff", 3000 }, { "mix", 3 } });

    // None of the dropped presets is tagged "Pad", so the import has to reset the filter to show
    // and select them.
    chooseTag (*b, "Pad");
    b->fileDragEnter ({ a.getFullPathName() }, 0, 0);
    EXPECT_TRUE (b->dropHighlight);

    // The three files are imported in order and the last is selected and applied. Its name comes
    // from the file's contents: going by the stem would select the factory "Deep Sub" with a
    // cutoff of 200 instead of 3000.
    b->filesDropped ({ a.getFullPathName(), second.getFullPathName(), misnamed.getFullPathName() }, 5, 5);

    EXPECT_FALSE (b->dropHighlight);
    for (const auto* name : { "Alpha", "Beta", "Night Drive" })
        EXPECT_GE (indexOf (*b, name, false), 0) << name;
    EXPECT_EQ (b->tagFilter.getSelectedId(), PresetBrowser::allTagsId);
    ASSERT_NE (b->selectedPreset(), nullptr);
    EXPECT_EQ (b->selectedPreset()->name, "Night Drive");
    EXPECT_FALSE (b->selectedPreset()->factory);
    EXPECT_EQ (storedName(), "Night Drive");
    EXPECT_FLOAT_EQ (processor.valueOf ("cutoff"), 3000.0f);
    EXPECT_TRUE (a.existsAsFile()) << "the dropped file stays where it was";
}

TEST_F (PresetBarTest, DroppingAFileNamedLikeAFactoryPresetSelectsTheImportedOne)
{
    auto b = makeBrowser();
    const auto file = temp.folder.getChildFile ("Glass Pad.qrlpreset");
    writeFile (file, "Glass Pad", "Pad", { { "mix", 77 } });

    b->filesDropped ({ file.getFullPathName() }, 0, 0);
    ASSERT_NE (b->selectedPreset(), nullptr);
    EXPECT_FALSE (b->selectedPreset()->factory);
    // 77 is the imported value; the factory "Glass Pad" would have set 30.
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 77.0f);
}

TEST_F (PresetBarTest, RefusedDropsChangeNothing)
{
    auto b = makeBrowser();
    b->selectPreset (indexOf (*b, "Deep Sub", true));
    chooseTag (*b, "Bass");
    // Changing the tag clears the selection, so it is made again. Index 0 under "Bass" is "Deep
    // Sub", and the filter and selection must both survive the refused drop.
    b->selectPreset (0);
    const auto before = listed (*b);
    const int changes = presetChanges;

    const auto text = temp.folder.getChildFile ("notes.txt");
    text.replaceWithText ("hello", false, false, nullptr);
    const auto otherFormat = temp.folder.getChildFile ("Other.qrlpreset");
    writeFile (otherFormat, "Other", "Lead", { { "mix", 5 } }, "quorlane-preset-2");
    const auto empty = temp.folder.getChildFile ("Empty.qrlpreset");
    // No values at all: the file has the right format but nothing to apply, which is refused with
    // a reason of its own.
    writeFile (empty, "Empty", "Lead", {});

    b->fileDragEnter ({ text.getFullPathName() }, 0, 0);
    // Six paths go in, but the notice counts only three. The text file comes first and is still
    // not the one named, so files without the preset extension are passed over rather than
    // reported.
    b->filesDropped ({ text.getFullPathName(), otherFormat.getFullPathName(), empty.getFullPathName(),
                       temp.folder.getChildFile ("missing.qrlpreset").getFullPathName(), "relative.qrlpreset", "" },
                     0, 0);

    EXPECT_FALSE (b->dropHighlight);
    EXPECT_EQ (listed (*b), before);
    EXPECT_EQ (b->tagFilter.getText(), "Bass");
    EXPECT_EQ (b->selectedIndex, 0);
    EXPECT_EQ (presetChanges, changes);
    EXPECT_EQ (b->userPresets().size(), 2u);

    // The refusal is not silent: the list says which file and why (the first of three here).
    EXPECT_EQ (b->importNotice(), "Couldn't import Other.qrlpreset: it is not a Quorlane preset. (and 2 more)");
    EXPECT_EQ (b->presetList.getText(), b->importNotice());

    // A new drop replaces the earlier notice, and with a single refusal there is no count at the
    // end.
    b->filesDropped ({ empty.getFullPathName() }, 0, 0);
    EXPECT_EQ (b->presetList.getText(), "Couldn't import Empty.qrlpreset: it holds no values.");
}

TEST_F (PresetBarTest, DragInterestAndHighlight)
{
    auto b = makeBrowser();
    // One matching file among others is enough, and case does not matter. In the next check
    // "/tmp/qrlpreset" has the word as its whole name, not as an extension, so it does not count.
    EXPECT_TRUE (b->isInterestedInFileDrag ({ "/tmp/x.txt", "/tmp/Y.QrlPreset" }));
    EXPECT_FALSE (b->isInterestedInFileDrag ({ "/tmp/x.txt", "/tmp/qrlpreset" }));
    EXPECT_FALSE (b->isInterestedInFileDrag ({}));

    b->fileDragEnter ({ "/tmp/y.qrlpreset" }, 0, 0);
    EXPECT_TRUE (b->dropHighlight);
    b->fileDragExit ({ "/tmp/y.qrlpreset" });
    EXPECT_FALSE (b->dropHighlight);

    // Highlighted, the bar is washed with the accent; otherwise it paints nothing itself.
    b->setSize (200, 40);
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends the Graphics object before the image's pixels are read.
        juce::Graphics g (image);
        b->dropHighlight = true;
        b->paint (g);
    }
    // Row 0 lies on the outline, which must be at least 0xbf (191) opaque, while the middle shows
    // the faint wash at about 0x1f (31). The tolerance of 1 allows for rounding when the colour is
    // blended.
    EXPECT_GE (image.getPixelAt (100, 0).getAlpha(), 0xbf) << "outline";
    EXPECT_NEAR (image.getPixelAt (100, 20).getAlpha(), 0x1f, 1);
    juce::Image plain (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (plain);
        b->dropHighlight = false;
        b->paint (g);
    }
    EXPECT_EQ (plain.getPixelAt (100, 20).getAlpha(), 0);
}

TEST_F (PresetBarTest, MenuOffersDeleteOnlyForASelectedUserPreset)
{
    auto b = makeBrowser();
    // Builds a fresh menu on each call, because the enabled state is fixed when the menu is built
    // and would not follow a later selection.
    auto deleteEnabled = [&b]
    {
        const auto menu = b->buildMoreMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == 3)
                return it.getItem().isEnabled;
        // Reached only if the menu has no item with id 3. Returning true makes the first two
        // checks fail in that case instead of passing by accident.
        return true;
    };

    juce::StringArray texts;
    const auto menu = b->buildMoreMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_EQ (texts, juce::StringArray ({ "Save user preset...", "Export .qrlpreset...", "Delete user preset" }));

    EXPECT_FALSE (deleteEnabled()) << "nothing selected";
    b->selectPreset (indexOf (*b, "Mine", true));
    EXPECT_FALSE (deleteEnabled()) << "a factory preset";
    b->selectPreset (indexOf (*b, "Mine", false));
    EXPECT_TRUE (deleteEnabled());
}

TEST_F (PresetBarTest, DeletingFromTheMenuRemovesThePresetAndKeepsTheSound)
{
    auto b = makeBrowser();
    chooseTag (*b, "User");
    b->selectPreset (indexOf (*b, "Mine", false));
    ASSERT_FLOAT_EQ (processor.valueOf ("mix"), 10.0f);

    // Id 3 is the delete item. The call goes straight to the result handler, so no menu has to be
    // shown.
    b->handleMoreMenuResult (3);

    EXPECT_FALSE (user.getChildFile ("Mine.qrlpreset").exists());
    EXPECT_EQ (indexOf (*b, "Mine", false), -1);
    EXPECT_GE (indexOf (*b, "Mine", true), 0) << "the factory preset of that name stays";
    EXPECT_EQ (b->tagFilter.getSelectedId(), PresetBrowser::allTagsId);
    EXPECT_EQ (b->selectedIndex, -1);
    // Deleting removes the file and the list entry, but the parameters and the stored name stay as
    // they were, so the sound in use is not disturbed.
    EXPECT_EQ (storedName(), "Mine");
    EXPECT_FLOAT_EQ (processor.valueOf ("mix"), 10.0f);

    b->handleMoreMenuResult (3); // nothing selected now
    b->handleMoreMenuResult (0); // menu dismissed
    EXPECT_EQ (b->userPresets().size(), 1u);
}

TEST_F (PresetBarTest, ExportSuggestsTheSelectedNameOnTheDesktop)
{
    auto b = makeBrowser();
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // With nothing selected the suggestion is built from the product name given to the
    // constructor.
    EXPECT_EQ (b->suggestedExportFile(), desktop.getChildFile ("Ravik Sound.qrlpreset"));

    // The slash and colon are dropped from the file name, which gives "abc"; the preset just saved
    // is the selected one.
    b->saveCurrentSound ("a/b:c", "User");
    EXPECT_EQ (b->suggestedExportFile(), desktop.getChildFile ("abc.qrlpreset"));
}

TEST_F (PresetBarTest, RestoringShowsTheAppliedPresetWithoutApplyingIt)
{
    struct Case
    {
        const char* stored;
        const char* appliedFirst;   // which same-named preset is on the parameters
        bool appliedFactory;
        Listed expected;
    };
    // The stored name picks the candidates and the parameter values decide between presets that
    // share it: mix is 10 for the user "Mine" and 20 for the factory one. An empty expected name
    // means that nothing is selected.
    const Case cases[] = {
        { "Deep Sub", "Deep Sub", true, { "Deep Sub", true } },
        { "Mine", "Mine", false, { "Mine", false } },
        { "Mine", "Mine", true, { "Mine", true } },
        { "Mine", "Deep Sub", true, { "Mine", true } },   // neither matches: the first of the name
        { "Gone", "Deep Sub", true, { "", true } },
        { "", "Deep Sub", true, { "", true } },
    };

    for (const auto& c : cases)
    {
        {
            // This bar only puts a preset's values on the parameters and is gone before the next
            // one is built. Selecting also stores the preset's name, so the property must be
            // overwritten afterwards, not before.
            auto setup = makeBrowser();
            setup->selectPreset (indexOf (*setup, c.appliedFirst, c.appliedFactory));
        }
        processor.apvts.state.setProperty (presetName, c.stored, nullptr);
        const auto mixBefore = processor.valueOf ("mix");
        // The setup bar's selection raised the counter, so it is cleared to count only what
        // restoring does.
        presetChanges = 0;

        auto b = makeBrowser();
        const auto* selected = b->selectedPreset();
        if (juce::String (c.expected.name).isEmpty())
        {
            EXPECT_EQ (selected, nullptr) << c.stored;
        }
        else
        {
            ASSERT_NE (selected, nullptr) << c.stored;
            EXPECT_EQ ((Listed { selected->name, selected->factory }), c.expected) << c.stored;
            EXPECT_EQ (b->presetList.getSelectedId(), b->selectedIndex + 1);
            EXPECT_EQ (b->delButton.isEnabled(), ! selected->factory);
        }
        EXPECT_FLOAT_EQ (processor.valueOf ("mix"), mixBefore);
        EXPECT_EQ (presetChanges, 0);
    }
}

//==============================================================================
struct LayoutCase
{
    int width;
    bool compact;
    // Pairs are listed from left to right; the bracketed children appear only in the cases that
    // show them, so the length differs between cases.
    std::vector<std::pair<int, int>> xAndWidth; // title, [search, filter,] prev, list, next, [fav, rnd,] more
    bool extrasVisible;
};

// Inherits the fixture's folder, processor and helpers, so each layout case runs with a full set
// of presets in the bar.
class PresetBarLayout : public PresetBarTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P (PresetBarLayout, PlacesTheRow)
{
    const auto& c = GetParam();
    auto b = makeBrowser();
    b->setSize (c.width, 40);
    b->setCompact (c.compact);

    // Builds the expected children in the same left-to-right order as the pairs in the case,
    // leaving out those the case hides.
    std::vector<juce::Component*> row { &b->titleLabel };
    if (! c.compact)
        row.insert (row.end(), { &b->searchBox, &b->tagFilter });
    row.insert (row.end(), { &b->prevButton, &b->presetList, &b->nextButton });
    if (c.extrasVisible)
        row.insert (row.end(), { &b->favButton, &b->rndButton });
    if (! c.compact)
        row.push_back (&b->moreButton);

    // An assertion, not an expectation, because the loop indexes both lists and a mismatch would
    // read past the end.
    ASSERT_EQ (row.size(), c.xAndWidth.size());
    for (size_t i = 0; i < row.size(); ++i)
    {
        EXPECT_EQ (row[i]->getX(), c.xAndWidth[i].first) << "child " << i;
        EXPECT_EQ (row[i]->getWidth(), c.xAndWidth[i].second) << "child " << i;
        EXPECT_EQ (row[i]->getY(), 6);
        EXPECT_EQ (row[i]->getHeight(), 28);
        EXPECT_TRUE (row[i]->isVisible()) << "child " << i;
    }
    EXPECT_EQ (b->favButton.isVisible(), c.extrasVisible);
    EXPECT_EQ (b->rndButton.isVisible(), c.extrasVisible);
    EXPECT_EQ (b->searchBox.isVisible(), ! c.compact);
    EXPECT_EQ (b->tagFilter.isVisible(), ! c.compact);
    EXPECT_EQ (b->moreButton.isVisible(), ! c.compact);
    // These three stay hidden at every width; their actions are offered through the menu.
    EXPECT_FALSE (b->saveButton.isVisible());
    EXPECT_FALSE (b->expButton.isVisible());
    EXPECT_FALSE (b->delButton.isVisible());
}

// Children sit 6 apart inside a margin of 10 on each side, and the list takes the remaining width.
// At 1020 it starts at 394 and is 460 wide, so next begins at 394 + 460 + 6 = 860, and the last
// button ends at 982 + 28 = 1010. At 260 the filter already ends at 250, the right margin, so the
// rest get zero width there but still count as visible.
INSTANTIATE_TEST_SUITE_P (
    Widths, PresetBarLayout,
    ::testing::Values (
        // W = 1000: wide and not narrow.
        LayoutCase { 1020, false, { { 10, 74 }, { 90, 150 }, { 246, 110 }, { 362, 26 }, { 394, 460 }, { 860, 26 },
                                    { 892, 34 }, { 932, 44 }, { 982, 28 } }, true },
        // W = 720: narrow and wide at once.
        LayoutCase { 740, false, { { 10, 52 }, { 68, 80 }, { 154, 96 }, { 256, 26 }, { 288, 286 }, { 580, 26 },
                                   { 612, 34 }, { 652, 44 }, { 702, 28 } }, true },
        // W = 680: no star, no RND.
        LayoutCase { 700, false, { { 10, 52 }, { 68, 80 }, { 154, 96 }, { 256, 26 }, { 288, 336 }, { 630, 26 },
                                   { 662, 28 } }, false },
        // Compact: the list takes what next and its gap leave.
        LayoutCase { 600, true, { { 10, 52 }, { 68, 26 }, { 100, 458 }, { 564, 26 } }, false },
        // Too short: what does not fit gets nothing.
        LayoutCase { 260, false, { { 10, 52 }, { 68, 80 }, { 154, 96 }, { 250, 0 }, { 250, 0 }, { 250, 0 },
                                   { 250, 0 } }, false }));

TEST_F (PresetBarTest, RowHeightFollowsTheBar)
{
    auto b = makeBrowser();
    // The margins above and below are equal: 6 + 28 + 6 = 40 and 4 + 22 + 4 = 30. At height 8 they
    // use up the whole bar, and at 4 they shrink to 2 each, so the row height stops at 0 and does
    // not go negative.
    const std::tuple<int, int, int> cases[] = { { 40, 6, 28 }, { 30, 4, 22 }, { 8, 4, 0 }, { 4, 2, 0 } };
    for (const auto& [height, top, rowHeight] : cases)
    {
        b->setSize (1020, height);
        EXPECT_EQ (b->presetList.getY(), top) << height;
        EXPECT_EQ (b->presetList.getHeight(), rowHeight) << height;
    }
}

} // namespace
