/*
 * Checks the preset browser's lists, its current preset name and the files it writes, against a
 * temporary folder and a live parameter state. The fixture puts a user preset and a favourites
 * file on disk, then each test builds a browser over that folder and compares its members with
 * what the files hold. One factory preset shares its name with the user preset, so lookups need
 * both the name and the factory flag.
 */
#include "PresetBrowser.h"
#include "PresetFileFormat.h"
#include "PresetTestSupport.h"

#include <atomic>
#include <thread>

using namespace nui;
using presettest::fileBytes;

namespace
{
class PresetBrowserTest : public ::testing::Test
{
protected:
    // The files must be on disk before a browser is made, because the browser reads the folder
    // during construction.
    PresetBrowserTest()
    {
        user.createDirectory();
        user.getChildFile ("Mine.qrlpreset")
            .replaceWithText (presetfile::writeText ("Ravik", "Mine", "User", { { "mix", 10 } }), false, false, nullptr);
        // The null line ending leaves the text as given, so the file holds two names split by CRLF
        // and nothing after the last.
        root.getChildFile ("favorites.txt").replaceWithText ("Mine\r\nFactory One", false, false, nullptr);
    }

    std::unique_ptr<PresetBrowser> makeBrowser()
    {
        std::vector<Preset> factory { Preset { "Factory One", "Lead", true, { { "mix", 90 } } },
                                      Preset { "Mine", "Bass", true, { { "mix", 20 } } } };
        return std::make_unique<PresetBrowser> (processor.apvts, "Ravik", juce::Colours::orange, std::move (factory), root);
    }

    // Returns -1 when nothing matches, the same value selectedIndex has when nothing is selected.
    int indexOfVisible (const PresetBrowser& browser, const juce::String& name, bool factory)
    {
        for (size_t i = 0; i < browser.visiblePresets.size(); ++i)
            if (browser.visiblePresets[i].name == name && browser.visiblePresets[i].factory == factory)
                return (int) i;
        return -1;
    }

    // The order of these members matters: root is built from temp, and user from root. Destruction
    // runs backwards, so the processor goes before the folder.
    presettest::TemporaryFolder temp;
    juce::File root = temp.folder.getChildFile ("Ravik");
    juce::File user = root.getChildFile ("User");
    presettest::TestProcessor processor;
};
} // namespace

TEST_F (PresetBrowserTest, ConstructionReadsTheFolderAndListsFactoryThenUserPresets)
{
    auto browser = makeBrowser();

    EXPECT_EQ (browser->presetRoot(), root);
    EXPECT_EQ (browser->favourites(), juce::StringArray ({ "Mine", "Factory One" }));
    ASSERT_EQ (browser->userPresets().size(), 1u);

    ASSERT_EQ (browser->visiblePresets.size(), 3u);
    EXPECT_EQ (indexOfVisible (*browser, "Factory One", true), 0);
    EXPECT_EQ (indexOfVisible (*browser, "Mine", true), 1);
    EXPECT_EQ (indexOfVisible (*browser, "Mine", false), 2);
    EXPECT_EQ (browser->selectedIndex, -1);
}

TEST_F (PresetBrowserTest, DeleteActsOnlyOnASelectedUserPreset)
{
    auto browser = makeBrowser();

    browser->deleteUserPreset(); // nothing selected
    browser->selectedIndex = indexOfVisible (*browser, "Mine", true);
    browser->deleteUserPreset(); // a factory preset of the same name
    EXPECT_EQ (browser->userPresets().size(), 1u);
    EXPECT_TRUE (user.getChildFile ("Mine.qrlpreset").existsAsFile());

    browser->selectedIndex = indexOfVisible (*browser, "Mine", false);
    browser->deleteUserPreset();

    EXPECT_TRUE (browser->userPresets().empty());
    EXPECT_FALSE (user.getChildFile ("Mine.qrlpreset").exists());
    // Deleting the user preset takes its name out of the favourites, although the factory "Mine"
    // is still listed.
    EXPECT_EQ (browser->favourites(), juce::StringArray ({ "Factory One" }));
    EXPECT_EQ (fileBytes (root.getChildFile ("favorites.txt")), "Factory One");
    EXPECT_EQ (browser->visiblePresets.size(), 2u);
    EXPECT_EQ (browser->selectedIndex, -1);
}

TEST_F (PresetBrowserTest, ExportWritesTheCurrentSoundAndCancelWritesNothing)
{
    auto browser = makeBrowser();
    processor.setValue ("mix", 42.0f);
    processor.setValue ("bypass", 1.0f);

    // The preset name in the exported text comes from the file's stem, "My Sound".
    const auto chosen = temp.folder.getChildFile ("Desktop").getChildFile ("My Sound.qrlpreset");
    chosen.getParentDirectory().createDirectory();
    browser->writeExportFile (chosen);

    EXPECT_EQ (fileBytes (chosen), presetfile::writeText ("Ravik", "My Sound", "Exported", captureCurrentSound (processor.apvts)));
    EXPECT_TRUE (fileBytes (chosen).contains ("\"mix\": 42.0,"));
    EXPECT_FALSE (fileBytes (chosen).contains ("bypass"));

    // An empty File stands for a cancelled chooser. The folder still holds only the earlier
    // export.
    browser->writeExportFile (juce::File());
    EXPECT_EQ (temp.folder.getChildFile ("Desktop").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (browser->userPresets().size(), 1u);
}

TEST_F (PresetBrowserTest, StorePresetNameSetsTheStatePropertyAndNotifiesOnlyOnChange)
{
    auto browser = makeBrowser();

    struct Counter : juce::ValueTree::Listener
    {
        // The comparison adds 1 for the preset name property and 0 for other properties.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { count += (id == presetName); }
        int count = 0;
    } counter;
    processor.apvts.state.addListener (&counter);

    Preset solarLead;
    solarLead.name = "Solar Lead";
    browser->storePresetName (solarLead);
    browser->storePresetName (solarLead);
    EXPECT_EQ (processor.apvts.state.getProperty (presetName).toString(), "Solar Lead");
    EXPECT_EQ (counter.count, 1);

    // The counter lives on this test's stack while the state belongs to the fixture, so it must be
    // detached before it goes out of scope.
    processor.apvts.state.removeListener (&counter);
}

TEST_F (PresetBrowserTest, StorePresetNameWaitsForTheStateLock)
{
    juce::CriticalSection stateLock;
    std::vector<Preset> factory { Preset { "Factory One", "Lead", true, { { "mix", 90 } } } };
    PresetBrowser browser (processor.apvts, "Ravik", juce::Colours::orange, std::move (factory), root, &stateLock);

    Preset named;
    named.name = "Locked Out";
    std::atomic<bool> stored { false };
    std::thread writer;
    {
        // The store runs on a second thread because a CriticalSection is re-entrant: the thread
        // holding it would pass straight through. The sleep gives the writer time to reach the
        // lock.
        const juce::ScopedLock held (stateLock);
        writer = std::thread ([&] { browser.storePresetName (named); stored = true; });
        juce::Thread::sleep (50);
        EXPECT_FALSE (stored.load());
        EXPECT_NE (processor.apvts.state.getProperty (presetName).toString(), "Locked Out");
    }
    // The join comes after the scope has released the lock; joining inside it would deadlock.
    writer.join();
    EXPECT_TRUE (stored.load());
    EXPECT_EQ (processor.apvts.state.getProperty (presetName).toString(), "Locked Out");
}
