/*
 * Runs PresetStore against real files in a temporary folder. User presets are one file each in
 * "User" below the root, and favourites are lines in favorites.txt at the root. Save, import and
 * delete work on both the disk and the lists in memory, and the lists may change only if the disk
 * step succeeded. To see what really reached the disk, tests read the bytes or open a second store
 * on the same root and call loadUserPresets.
 */
#include "PresetFileFormat.h"
#include "PresetStore.h"
#include "PresetModelTestSupport.h"

using namespace nui;
using presettest::fileBytes;

namespace
{
// The members are filled in the order name, tag, factory, values; false marks a user preset.
Preset userPreset (const juce::String& name, std::vector<PresetValue> values = { { "mix", 1 } }, juce::String tag = "User")
{
    return Preset { name, std::move (tag), false, std::move (values) };
}

// Adds the outer braces, so the raw strings in the tests list just the members.
juce::String presetJson (const juce::String& members)
{
    return "{" + members + "}";
}

juce::StringArray namesOf (const std::vector<Preset>& presets)
{
    juce::StringArray names;
    for (auto& p : presets)
        names.add (p.name);
    return names;
}

// Includes folders as well as files, so anything left behind by a save would break a comparison.
// Sorting makes the result independent of the order in which the file system lists entries.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// The store's root is a subfolder of the temporary folder. That leaves room beside it for files to
// import, which a scan of "User" cannot pick up by accident.
class PresetStoreTest : public ::testing::Test
{
protected:
    // Names the folder without creating it, so a test can check whether the store did.
    juce::File root() const { return temp.folder.getChildFile ("Ravik"); }
    juce::File user() const { return root().getChildFile ("User"); }
    // Stores share nothing but the folder, so a second one sees what a restarted program would
    // see.
    PresetStore makeStore() const { return PresetStore (root(), "Ravik"); }

    // Writes plain UTF-8 with no byte-order mark and leaves line ends alone, so the file holds
    // exactly the given text.
    juce::File putUserFile (const juce::String& fileName, const juce::String& text) const
    {
        user().createDirectory();
        const auto file = user().getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    juce::File putOutsideFile (const juce::String& fileName, const juce::String& text) const
    {
        const auto file = temp.folder.getChildFile ("outside").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    presettest::TemporaryFolder temp;
};
} // namespace

TEST (PresetStoreRoot, DefaultsToTheProductFolderUnderApplicationData)
{
    // Stands outside the fixture because it concerns the real application data folder; the body
    // does no more than compare paths.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Quorlane")
                              .getChildFile ("Dovetone Fix");
    EXPECT_EQ (PresetStore::defaultPresetRoot ("Dovetone Fix"), expected);
}

//==============================================================================
TEST_F (PresetStoreTest, SavingWritesTheReferenceFileAndARescanReadsItBack)
{
    auto store = makeStore();
    ASSERT_TRUE (store.saveUserPreset (userPreset ("PWM Drift", { { "aPos", 26 }, { "lfo1Rate", 0.35f } })));

    EXPECT_EQ (fileBytes (user().getChildFile ("PWM Drift.qrlpreset")).toStdString(), std::string (presettest::pwmDriftFileBytes));
    // Exactly one entry means that no temporary file was left next to the preset.
    EXPECT_EQ (fileNamesIn (user()), juce::StringArray ({ "PWM Drift.qrlpreset" }));

    // A new store has to get its values from the file, not from the list the save filled.
    auto reopened = makeStore();
    reopened.loadUserPresets();
    ASSERT_EQ (reopened.userPresets().size(), 1u);
    const auto& p = reopened.userPresets()[0];
    EXPECT_EQ (p.name, "PWM Drift");
    EXPECT_EQ (p.tag, "User");
    EXPECT_FALSE (p.factory);
    ASSERT_EQ (p.values.size(), 2u);
    EXPECT_EQ (p.values[1].id, "lfo1Rate");
    EXPECT_EQ (p.values[1].value, 0.35f);
}

TEST_F (PresetStoreTest, SavingAnExistingNameReplacesItAtTheEndOfTheList)
{
    auto store = makeStore();
    store.saveUserPreset (userPreset ("A", { { "mix", 1 } }));
    store.saveUserPreset (userPreset ("B"));
    store.saveUserPreset (userPreset ("A", { { "mix", 2 } }));

    // The second save of "A" drops the old entry and appends the new one, giving B, A. The file
    // keeps its name and takes the new value.
    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "B", "A" }));
    EXPECT_EQ (store.userPresets()[1].values[0].value, 2.0f);
    EXPECT_EQ (fileNamesIn (user()), juce::StringArray ({ "A.qrlpreset", "B.qrlpreset" }));
    EXPECT_TRUE (fileBytes (user().getChildFile ("A.qrlpreset")).contains ("\"mix\": 2.0"));
}

TEST_F (PresetStoreTest, FileNamesDropIllegalCharactersButTheNameMemberKeepsThem)
{
    auto store = makeStore();
    ASSERT_TRUE (store.saveUserPreset (userPreset ("a/b:c")));

    // The slash and the colon are dropped, not replaced, so "a/b:c" becomes "abc". The full name
    // survives in the JSON, where a scan finds it.
    const auto file = user().getChildFile ("abc.qrlpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (fileBytes (file).contains ("\"name\": \"a/b:c\","));
}

TEST_F (PresetStoreTest, ScanListsNamedPresetFilesDirectlyInTheUserFolder)
{
    // The leading digits fix the order of the files, and the list is expected in that same order.
    putUserFile ("1 good.qrlpreset", presetJson (R"("format":"quorlane-preset-1","name":"Good","tag":"Pads","values":{"a":1})"));
    putUserFile ("2 notag.qrlpreset", presetJson (R"("name":"No Tag","values":{"a":1})"));
    // A scan accepts another format and another plugin, although an import refuses the format.
    putUserFile ("3 other.qrlpreset", presetJson (R"("format":"quorlane-preset-2","plugin":"Elsewhere","name":"Other Format","values":{"zz":1})"));
    putUserFile ("4 empty.qrlpreset", presetJson (R"("name":"Empty Values","values":{})"));
    // This file and the next two have no name, no closing brace and an array as root. A scan
    // passes over such files without stopping.
    putUserFile ("5 noname.qrlpreset", presetJson (R"("values":{"a":1})"));
    putUserFile ("6 broken.qrlpreset", "{ \"name\": \"Broken\", ");
    putUserFile ("7 array.qrlpreset", "[{\"name\":\"Array\"}]");
    // The content would be valid; the added mebibyte of spaces is what puts it over the size
    // limit.
    putUserFile ("8 big.qrlpreset", presetJson (R"("name":"Big","values":{"a":1})") + juce::String::repeatedString (" ", 1024 * 1024));
    putUserFile ("wrong.json", presetJson (R"("name":"Json Extension","values":{"a":1})"));
    // Presets in subfolders are left out, since the scan looks at "User" itself and no deeper.
    user().getChildFile ("sub").createDirectory();
    putUserFile ("sub/deep.qrlpreset", presetJson (R"("name":"Deep","values":{"a":1})"));

    auto store = makeStore();
    store.loadUserPresets();

    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "Good", "No Tag", "Other Format", "Empty Values" }));
    ASSERT_EQ (store.userPresets().size(), 4u);
    EXPECT_EQ (store.userPresets()[0].tag, "Pads");
    // A file without a tag is listed as "User".
    EXPECT_EQ (store.userPresets()[1].tag, "User");
    // An empty values object is fine in a scan, while an import would refuse it.
    EXPECT_TRUE (store.userPresets()[3].values.empty());
    for (auto& p : store.userPresets())
        EXPECT_FALSE (p.factory);
}

TEST_F (PresetStoreTest, ScanWithoutAUserFolderListsNothingAndCreatesNothing)
{
    auto store = makeStore();
    store.loadUserPresets();
    EXPECT_TRUE (store.userPresets().empty());
    // Loading is a pure read: it must not create the root on the way.
    EXPECT_FALSE (root().exists());
}

//==============================================================================
TEST_F (PresetStoreTest, ImportRefusesAnythingButANamedPresetOfTheRightFormat)
{
    // Shared by the rows that fail for their extension or size, so the content cannot be the cause
    // there.
    const auto good = R"("format":"quorlane-preset-1","name":"N","values":{"a":1})";
    // Has the right extension but is a folder, so being present on disk is not enough to be
    // imported.
    juce::File folderNamedLikeAPreset = temp.folder.getChildFile ("folder.qrlpreset");
    folderNamedLikeAPreset.createDirectory();

    // The reason shows which check stopped the file. The empty path has no extension either, yet
    // is reported as not found, so existence is tested before the extension.
    const struct { const char* label; juce::File file; const char* reason; } cases[] = {
        { "wrong extension", putOutsideFile ("p.json", presetJson (good)), "it is not a .qrlpreset file" },
        { "no extension", putOutsideFile ("qrlpreset", presetJson (good)), "it is not a .qrlpreset file" },
        { "format differs in its last digit", putOutsideFile ("p1.qrlpreset", presetJson (R"("format":"quorlane-preset-2","name":"N","values":{"a":1})")), "it is not a Quorlane preset" },
        { "format missing", putOutsideFile ("p2.qrlpreset", presetJson (R"("name":"N","values":{"a":1})")), "it is not a Quorlane preset" },
        { "name missing", putOutsideFile ("p3.qrlpreset", presetJson (R"("format":"quorlane-preset-1","values":{"a":1})")), "it has no name" },
        { "name empty", putOutsideFile ("p4.qrlpreset", presetJson (R"("format":"quorlane-preset-1","name":"","values":{"a":1})")), "it has no name" },
        { "values empty", putOutsideFile ("p5.qrlpreset", presetJson (R"("format":"quorlane-preset-1","name":"N","values":{}})")), "it holds no values" },
        { "values missing", putOutsideFile ("p6.qrlpreset", presetJson (R"("format":"quorlane-preset-1","name":"N")")), "it holds no values" },
        { "not json", putOutsideFile ("p7.qrlpreset", "format quorlane-preset-1"), "it is not a preset file" },
        { "over one mebibyte", putOutsideFile ("p8.qrlpreset", presetJson (good) + juce::String::repeatedString (" ", 1024 * 1024)), "it is larger than 1 MB" },
        { "missing file", temp.folder.getChildFile ("missing.qrlpreset"), "it cannot be found" },
        { "folder", folderNamedLikeAPreset, "it cannot be found" },
        { "empty path", juce::File(), "it cannot be found" },
    };

    auto store = makeStore();
    for (auto& c : cases)
    {
        // Fresh for every row, so a reason left over from the row before cannot pass.
        juce::String why;
        EXPECT_FALSE (store.importPresetFile (c.file, &why)) << c.label;
        EXPECT_EQ (why, c.reason) << c.label;
    }

    EXPECT_TRUE (store.userPresets().empty());
    // Refused files leave no trace: the "User" folder is not even created.
    EXPECT_FALSE (user().exists());
}

TEST_F (PresetStoreTest, ImportStoresThePresetUnderThisProductAndReplacesItsName)
{
    auto store = makeStore();
    store.saveUserPreset (userPreset ("Keys", { { "mix", 1 } }));
    store.saveUserPreset (userPreset ("Other"));

    // The upper-case extension is accepted, so its check ignores case. The file also names another
    // plugin, which is no obstacle as long as the format matches.
    const auto source = putOutsideFile ("From Friend.QRLPRESET",
                                        presetJson (R"("format":"quorlane-preset-1","plugin":"Kindora Lab","name":"Keys","values":{"mix":7,"foreign":3})"));
    const auto sourceBytes = fileBytes (source);

    ASSERT_TRUE (store.importPresetFile (source));

    // An import replaces a name just as a save does: the old "Keys" goes and the new one joins at
    // the end.
    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "Other", "Keys" }));
    const auto& imported = store.userPresets().back();
    EXPECT_EQ (imported.tag, "Imported");
    EXPECT_FALSE (imported.factory);
    // The value "foreign" is kept; the store does not filter values by id.
    ASSERT_EQ (imported.values.size(), 2u);

    const auto stored = fileBytes (user().getChildFile ("Keys.qrlpreset"));
    // The stored copy is written anew with this store's product name, not copied from the source.
    EXPECT_TRUE (stored.contains ("\"plugin\": \"Ravik\",")) << stored;
    EXPECT_TRUE (stored.contains ("\"tag\": \"Imported\",")) << stored;
    EXPECT_TRUE (stored.contains ("\"mix\": 7.0,")) << stored;
    EXPECT_EQ (fileBytes (source), sourceBytes) << "the imported file is left as it was";

    // A later scan gives the same tag: it is now written into the file.
    auto reopened = makeStore();
    reopened.loadUserPresets();
    // A scan lists by file, so "Keys" comes first again. The order that saves and imports produce
    // lasts only until the next load.
    EXPECT_EQ (namesOf (reopened.userPresets()), juce::StringArray ({ "Keys", "Other" }));
    EXPECT_EQ (reopened.userPresets()[0].tag, "Imported");
}

TEST_F (PresetStoreTest, HostilePresetsImportQuicklyOrAreRefusedWithAReason)
{
    auto store = makeStore();
    // Returns the elapsed milliseconds, so a step hands over its own result through a captured
    // variable.
    const auto timed = [] (auto&& step)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    // A 1 MB name imports, is written back and reads back whole, in well under a second.
    const auto longName = juce::String::repeatedString ("n\u00e9", 1000000 / 3);
    // The name is 666,666 characters but 999,999 bytes in UTF-8, which with the JSON around it
    // stays just under the limit of 1,048,576. No common file system takes a file name of that
    // length, so the full name has to come from the JSON member.
    const auto named = putOutsideFile ("long.qrlpreset", presetJson (R"("format":"quorlane-preset-1","name":")" + longName + R"(","values":{"a":1})"));
    bool imported = false;
    EXPECT_LT (timed ([&] { imported = store.importPresetFile (named); }), 1000.0);
    ASSERT_TRUE (imported);
    EXPECT_EQ (store.userPresets().back().name, longName);

    // 60,000 values are more than any preset holds: refused at once, with the reason.
    juce::MemoryOutputStream many;
    many << R"({"format":"quorlane-preset-1","name":"Many","values":{)";
    for (int i = 0; i < 60000; ++i)
        many << (i > 0 ? "," : "") << "\"p" << i << "\":" << i;
    many << "}}";
    // The text is about 878,000 bytes and so passes the size check. It is the number of values
    // that gets it refused.
    const auto crowded = putOutsideFile ("many.qrlpreset", many.toString());
    juce::String why;
    EXPECT_LT (timed ([&] { imported = store.importPresetFile (crowded, &why); }), 1000.0);
    EXPECT_FALSE (imported);
    EXPECT_EQ (why, "it holds too many values");

    // A byte-order mark alone is no preset.
    const auto bomOnly = temp.folder.getChildFile ("bom.qrlpreset");
    ASSERT_TRUE (bomOnly.replaceWithData ("\xef\xbb\xbf", 3));
    // With the mark removed nothing is left to parse, so the reason is the same as for text that
    // is not JSON.
    EXPECT_FALSE (store.importPresetFile (bomOnly, &why));
    EXPECT_EQ (why, "it is not a preset file");
    // Just the preset with the long name was added; both refusals left the list alone.
    EXPECT_EQ (store.userPresets().size(), 1u);
}

//==============================================================================
TEST_F (PresetStoreTest, ExportNamesThePresetAfterTheChosenFile)
{
    auto store = makeStore();
    const std::vector<PresetValue> sound { { "mix", 12.5f } };

    // The part after the last dot is removed, so "v1.2 final" keeps its inner dot. A file chosen
    // without an extension is written under that very name.
    const struct { const char* fileName; const char* name; } cases[] = {
        { "My Sound.qrlpreset", "My Sound" },
        { "v1.2 final.qrlpreset", "v1.2 final" },
        { "no extension", "no extension" },
    };

    for (auto& c : cases)
    {
        const auto file = temp.folder.getChildFile ("Desktop").getChildFile (c.fileName);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (store.writeExportFile (file, sound)) << c.fileName;
        // Expects the text that writeText gives for the derived name and the tag "Exported", byte
        // for byte.
        EXPECT_EQ (fileBytes (file), presetfile::writeText ("Ravik", c.name, "Exported", sound)) << c.fileName;
    }

    EXPECT_FALSE (store.writeExportFile (juce::File(), sound));
    // An export goes to the chosen file alone: it adds no list entry and creates no preset root.
    EXPECT_TRUE (store.userPresets().empty());
    EXPECT_FALSE (root().exists());
}

//==============================================================================
TEST_F (PresetStoreTest, FavouritesAreWrittenWithCrLfBetweenNamesOnly)
{
    auto store = makeStore();

    // Saving an empty list still creates the file, with zero bytes and not a lone line break.
    ASSERT_TRUE (store.saveFavourites());
    EXPECT_TRUE (store.favouritesFile().existsAsFile());
    EXPECT_EQ (store.favouritesFile().getSize(), 0);

    store.toggleFavourite ("A");
    store.toggleFavourite (juce::String::fromUTF8 ("B\xc3\xa9"));
    // The break stands between names, so adding a second one does not leave an empty line at the
    // end.
    EXPECT_EQ (fileBytes (store.favouritesFile()).toStdString(), std::string ("A\r\nB\xc3\xa9"));

    // The same call removes a name that is already in the list.
    store.toggleFavourite ("A");
    EXPECT_EQ (store.favourites(), juce::StringArray ({ juce::String::fromUTF8 ("B\xc3\xa9") }));
}

TEST_F (PresetStoreTest, FavouritesLoadDropsBlankLinesAndKeepsEverythingElse)
{
    root().createDirectory();
    // CR LF, a lone LF and a lone CR all end a line. Lines of nothing but spaces or tabs are
    // dropped, but the others are not trimmed, so "A", " A" and "A" with a tab remain three
    // different names.
    root().getChildFile ("favorites.txt").replaceWithText ("A\r\n\r\n   \r\n A\nB\rC\r\nA\t\r\n\t", false, false, nullptr);

    auto store = makeStore();
    store.loadFavourites();

    EXPECT_EQ (store.favourites(), juce::StringArray ({ "A", " A", "B", "C", "A\t" }));
    EXPECT_TRUE (store.isFavourite ("A"));
    EXPECT_TRUE (store.isFavourite (" A"));
    EXPECT_FALSE (store.isFavourite ("a"));

    // Toggling a duplicated name off removes every occurrence.
    store.toggleFavourite ("A");
    EXPECT_FALSE (store.isFavourite ("A"));
}

TEST_F (PresetStoreTest, DeleteRemovesTheFileTheListEntryAndTheFavourite)
{
    auto store = makeStore();
    store.saveUserPreset (userPreset ("Gone"));
    store.saveUserPreset (userPreset ("Stays"));
    store.toggleFavourite ("Gone");
    store.toggleFavourite ("Stays");

    ASSERT_TRUE (store.deleteUserPreset ("Gone"));

    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "Stays" }));
    EXPECT_EQ (store.favourites(), juce::StringArray ({ "Stays" }));
    EXPECT_EQ (fileNamesIn (user()), juce::StringArray ({ "Stays.qrlpreset" }));
    // The favourites file is rewritten as part of the delete; otherwise the name would return with
    // the next load.
    EXPECT_EQ (fileBytes (store.favouritesFile()), "Stays");
}

//==============================================================================
// A failed write or delete leaves the lists as they were: they say what the disk holds.
TEST_F (PresetStoreTest, FailedWritesChangeNoList)
{
    auto store = makeStore();
    ASSERT_TRUE (store.saveUserPreset (userPreset ("Old", { { "mix", 1 } })));

    // The preset's file turns into a folder that cannot be replaced.
    const auto oldFile = user().getChildFile ("Old.qrlpreset");
    oldFile.deleteFile();
    // create also makes the missing parent, so "Old.qrlpreset" becomes a folder with something in
    // it.
    oldFile.getChildFile ("blocker").create();

    EXPECT_FALSE (store.saveUserPreset (userPreset ("Old", { { "mix", 2 } })));
    // The list still holds the old value, so the new preset was not entered ahead of the write.
    ASSERT_EQ (store.userPresets().size(), 1u);
    EXPECT_EQ (store.userPresets()[0].values[0].value, 1.0f);

    // The "User" folder is a file: nothing can be written into it.
    user().deleteRecursively();
    // With a file in this place the folder cannot be created, so saving and importing both fail,
    // whatever the preset's name.
    ASSERT_TRUE (user().replaceWithText ("not a folder"));

    EXPECT_FALSE (store.saveUserPreset (userPreset ("New")));
    EXPECT_FALSE (store.importPresetFile (putOutsideFile ("x.qrlpreset",
                                                          presetJson (R"("format":"quorlane-preset-1","name":"X","values":{"a":1})"))));
    // "Old" stays listed although the test removed its folder: a failed save does not rescan the
    // disk.
    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "Old" }));
}

TEST_F (PresetStoreTest, FailedFavouriteSaveKeepsTheFavourites)
{
    // favorites.txt would have to lie inside this file, so it cannot be written.
    temp.folder.getChildFile ("Ravik").replaceWithText ("the preset root is a file");
    auto store = makeStore();

    EXPECT_FALSE (store.toggleFavourite ("A"));
    // The name is not kept in memory either, so the list does not claim something the disk lacks.
    EXPECT_TRUE (store.favourites().isEmpty());
}

TEST_F (PresetStoreTest, FailedDeleteKeepsThePresetAndItsFavourite)
{
    // Put there by hand and loaded, so the store knows the preset from its file and not from a
    // save.
    putUserFile ("Stuck.qrlpreset", presetJson (R"("name":"Stuck","values":{"a":1})"));
    auto store = makeStore();
    store.loadUserPresets();
    store.toggleFavourite ("Stuck");

    const auto file = user().getChildFile ("Stuck.qrlpreset");
    file.deleteFile();
    file.getChildFile ("blocker").create(); // a non-empty folder cannot be deleted as a file

    EXPECT_FALSE (store.deleteUserPreset ("Stuck"));
    EXPECT_EQ (namesOf (store.userPresets()), juce::StringArray ({ "Stuck" }));
    EXPECT_TRUE (store.isFavourite ("Stuck"));

    file.deleteRecursively();
    // Once the blocking folder is gone there is no file left at all. The delete still succeeds,
    // because the preset is no longer on disk, and the entry and the favourite go with it.
    EXPECT_TRUE (store.deleteUserPreset ("Stuck"));
    EXPECT_TRUE (store.userPresets().empty());
    EXPECT_FALSE (store.isFavourite ("Stuck"));
}

//==============================================================================
// Names that make the same legal file name each keep their own file.
TEST_F (PresetStoreTest, CollidingNamesNeverOverwriteOrDeleteEachOther)
{
    auto store = makeStore();
    // "a/b", "ab" and "a:b" all reduce to "ab", so the second and third need file names of their
    // own.
    ASSERT_TRUE (store.saveUserPreset (userPreset ("a/b", { { "mix", 1 } })));
    ASSERT_TRUE (store.saveUserPreset (userPreset ("ab", { { "mix", 2 } })));
    ASSERT_TRUE (store.saveUserPreset (userPreset ("a:b", { { "mix", 3 } })));
    EXPECT_EQ (fileNamesIn (user()).size(), 3);

    // Saving again rewrites each preset's own file.
    ASSERT_TRUE (store.saveUserPreset (userPreset ("ab", { { "mix", 20 } })));
    EXPECT_EQ (fileNamesIn (user()).size(), 3);

    ASSERT_TRUE (store.deleteUserPreset ("a/b"));
    EXPECT_EQ (fileNamesIn (user()).size(), 2);

    auto reopened = makeStore();
    reopened.loadUserPresets();
    juce::StringArray found;
    // Pairs each name with its value, since the test does not fix which file name a colliding
    // preset receives. The pairs show that no preset took over another's content.
    for (auto& p : reopened.userPresets())
        found.add (p.name + "=" + juce::String (p.values[0].value));
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "a:b=3", "ab=20" }));
}

TEST_F (PresetStoreTest, AFileAlreadyAtTheTargetIsNeverOverwritten)
{
    // Not JSON, so the scan does not list it, but it occupies the file name that "Lead" would get.
    const auto foreign = putUserFile ("Lead.qrlpreset", "notes the user keeps here");
    auto store = makeStore();
    store.loadUserPresets();

    // The save succeeds under a different file name instead of failing or replacing the notes.
    ASSERT_TRUE (store.saveUserPreset (userPreset ("Lead")));

    EXPECT_EQ (fileBytes (foreign), "notes the user keeps here");
    EXPECT_EQ (fileNamesIn (user()).size(), 2);
    ASSERT_EQ (store.userPresets().size(), 1u);
    // userPresetFile takes an index into userPresets and tells which file that entry really uses.
    EXPECT_NE (store.userPresetFile (0), foreign);
}

TEST_F (PresetStoreTest, HandPlacedFilesAreAddressedByTheirOwnFile)
{
    // Two files carry the same name, neither under the name's legal file name.
    putUserFile ("first.qrlpreset", presetJson (R"("name":"Dup","values":{"a":1})"));
    putUserFile ("second.qrlpreset", presetJson (R"("name":"Dup","values":{"a":2})"));
    auto store = makeStore();
    store.loadUserPresets();
    ASSERT_EQ (store.userPresets().size(), 2u);

    // Saving the name replaces both entries by one, written into the first file.
    ASSERT_TRUE (store.saveUserPreset (userPreset ("Dup", { { "a", 9 } })));
    EXPECT_EQ (fileNamesIn (user()), juce::StringArray ({ "first.qrlpreset" }));
    ASSERT_EQ (store.userPresets().size(), 1u);

    // Deletes "first.qrlpreset", the file the save wrote to, and not one derived from the name.
    ASSERT_TRUE (store.deleteUserPreset ("Dup"));
    EXPECT_TRUE (fileNamesIn (user()).isEmpty());
}
