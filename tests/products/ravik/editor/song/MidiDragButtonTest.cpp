/*
 * Checks the button that exports lanes as a MIDI file and starts a drag of that file to another
 * program. The rig replaces the system drag with a function that records the files and keeps the
 * completion callback, so a test decides when the drop ends. TMPDIR is pointed at a folder of the
 * rig, which makes exports land where they can be counted. A test that uses both builds the rig
 * first, since the folder must exist, and on leaving the variable is restored before the folder is
 * deleted.
 */
#include "MidiDragButton.h"
#include "RavikTestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace
{

/** TMPDIR pointed at a folder of the test's own for as long as it lives. */
struct ScopedTmpDir
{
    explicit ScopedTmpDir (const juce::File& path)
    {
        // The value is copied at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;
        ::setenv ("TMPDIR", path.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTmpDir()
    {
        // A TMPDIR that was set but empty counts as unset here and is removed. The environment
        // belongs to the whole process, so nested instances must end in reverse order.
        if (previous.isNotEmpty())
            ::setenv ("TMPDIR", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    juce::String previous;
};

struct DragRig
{
    DragRig()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ravik-drag", {});
        folder.createDirectory();

        // Two lanes of 400 notes each. The amount matters to the short-write test, where the
        // exported file has to be larger than 200 bytes.
        auto song = std::make_shared<ravik::Song>();
        for (const auto* name : { "VOCALS", "BASS" })
        {
            ravik::SongLane lane;
            lane.name = name;
            for (int i = 0; i < 400; ++i)
                lane.notes.push_back ({ 0.1 * i, 0.05, 40 + i % 30, 0.7f });
            song->lanes.push_back (lane);
        }
        processor.setSong (song);

        button.setBounds (0, 0, 100, 30);
        // Returning true reports that the drag has started. The callback is stored without being
        // called, so the button stays in its dragging state until a test calls finish.
        button.setExternalDrag ([this] (const juce::StringArray& files, bool canMove, std::function<void()> done) {
            dragged.addArray (files);
            movable = canMove;
            finish = std::move (done);
            return true;
        });
    }

    ~DragRig()
    {
        processor.setSong (nullptr);
        folder.deleteRecursively();
    }

    // The press point is fixed at (10, 10) and dx, dy are measured from it, not from the previous
    // event. Two calls in a row therefore describe one gesture moving on.
    juce::MouseEvent dragTo (float dx, float dy, juce::ModifierKeys mods = {})
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> down (10.0f, 10.0f);
        return juce::MouseEvent (source, down + juce::Point<float> (dx, dy), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &button, &button, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1,
                                 true);
    }

    juce::Array<juce::File> exports() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    RavikProcessor processor;
    // Takes the processor in its initialiser, so it must be declared after it; it is also
    // destroyed before it.
    MidiDragButton button { processor };
    juce::File folder;
    juce::StringArray dragged;
    bool movable = false;
    std::function<void()> finish;
};

} // namespace

TEST (MidiDragButton, OneFilePerGestureFromEightPixels)
{
    DragRig rig;
    ScopedTmpDir tmp (rig.folder);
    rig.button.setLane (1);

    rig.button.mouseDrag (rig.dragTo (5.0f, 0.0f));
    // The distance is measured along the diagonal: the square root of 4² + 5² is about 6.4, under
    // the limit of 8, though the two offsets add up to 9.
    rig.button.mouseDrag (rig.dragTo (4.0f, 5.0f)); // 6.4 px
    EXPECT_TRUE (rig.dragged.isEmpty());

    // Exactly 8 pixels is enough. The move to 30 pixels belongs to the same gesture and must not
    // export a second file.
    rig.button.mouseDrag (rig.dragTo (8.0f, 0.0f));
    rig.button.mouseDrag (rig.dragTo (30.0f, 0.0f));
    ASSERT_EQ (rig.dragged.size(), 1);
    EXPECT_TRUE (rig.movable);
    EXPECT_TRUE (rig.button.isDragStarted());

    const juce::File file (rig.dragged[0]);
    EXPECT_EQ (file.getParentDirectory(), rig.folder);
    EXPECT_TRUE (MidiDragButton::isExportFileName (file.getFileName()));
    EXPECT_FALSE (file.getFileName().contains ("ALL-"));
    juce::FileInputStream in (file);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    // One track, although the song has two lanes: without Shift the export holds the lane chosen
    // by setLane.
    EXPECT_EQ (read.getNumTracks(), 1);

    // The next gesture, after the drop, exports again; Shift exports every lane.
    rig.finish();
    EXPECT_FALSE (rig.button.isDragStarted());
    rig.button.mouseDrag (rig.dragTo (0.0f, 9.0f, juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (rig.dragged.size(), 2);
    EXPECT_TRUE (juce::File (rig.dragged[1]).getFileName().startsWith ("Ravik-ALL-"));
    EXPECT_NE (rig.dragged[0], rig.dragged[1]);
}

TEST (MidiDragButton, NothingWithoutASong)
{
    DragRig rig;
    ScopedTmpDir tmp (rig.folder);
    // A song without lanes and no song at all are separate cases; both must return false before a
    // file is written.
    rig.processor.setSong (std::make_shared<ravik::Song>());
    EXPECT_FALSE (rig.button.exportAndDrag (-1));
    rig.processor.setSong (nullptr);
    EXPECT_FALSE (rig.button.exportAndDrag (-1));
    EXPECT_TRUE (rig.dragged.isEmpty());
    EXPECT_TRUE (rig.exports().isEmpty());
}

TEST (MidiDragButton, UnwritableFolderDragsNothingAndLeavesNothing)
{
    DragRig rig;
    // A file cannot be created beneath a plain file, whatever rights the user has, so this export
    // fails even when the tests run as root.
    const auto plainFile = rig.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    ScopedTmpDir tmp (plainFile);

    EXPECT_EQ (MidiDragButton::exportFolder(), plainFile);
    EXPECT_FALSE (rig.button.exportAndDrag (0));
    EXPECT_TRUE (rig.dragged.isEmpty());
    EXPECT_FALSE (rig.button.isDragStarted());
    EXPECT_EQ (rig.exports().size(), 1); // only the plain file itself
    EXPECT_EQ (plainFile.loadFileAsString(), "x");
}

TEST (MidiDragButton, ShortWriteIsRemovedAndNotDragged)
{
    DragRig rig;
    ScopedTmpDir tmp (rig.folder);

    // A file size limit makes the write come up short, as a full disk would.
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Just the soft limit changes. The hard limit stays, which allows an ordinary user to raise
    // the soft one again afterwards.
    small.rlim_cur = 200;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    const bool started = rig.button.exportAndDrag (-1);

    // Both settings apply to the whole process, so they are put back before the first expectation;
    // otherwise the test's own output to a file could be cut off as well. The limit goes back
    // first, while the signal is still ignored.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (started);
    EXPECT_TRUE (rig.dragged.isEmpty());
    EXPECT_TRUE (rig.exports().isEmpty());
    EXPECT_FALSE (rig.button.isDragStarted());
}

TEST (MidiDragButton, StaleExportsGoFreshOnesAndOtherNamesStay)
{
    DragRig rig;
    const auto now = juce::Time::getCurrentTime();
    const auto old = now - juce::RelativeTime::hours (25);

    struct Entry
    {
        const char* name;
        bool old, removed;
    };
    // Two conditions must both hold for removal: the age, and a name of Ravik- or Ravik-ALL-,
    // digits and .mid. The last three entries are old enough but fail on the name, and the third
    // has the right name but is new.
    const Entry entries[] = {
        { "Ravik-1734251234567.mid", true, true },
        { "Ravik-ALL-1734251234568.mid", true, true },
        { "Ravik-1734251234569.mid", false, false },
        { "Ravik-notes.mid", true, false },
        { "Ravik-123.midi", true, false },
        { "Other-1734251234567.mid", true, false },
    };
    for (const auto& e : entries)
    {
        const auto file = rig.folder.getChildFile (e.name);
        ASSERT_TRUE (file.replaceWithText ("MThd"));
        if (e.old)
            ASSERT_TRUE (file.setLastModificationTime (old));
    }

    EXPECT_EQ (MidiDragButton::removeStaleExports (rig.folder, now), 2);
    for (const auto& e : entries)
        EXPECT_EQ (rig.folder.getChildFile (e.name).exists(), ! e.removed) << e.name;

    // An export clears the old ones on its way.
    ASSERT_TRUE (rig.folder.getChildFile ("Ravik-42.mid").replaceWithText ("MThd"));
    ASSERT_TRUE (rig.folder.getChildFile ("Ravik-42.mid").setLastModificationTime (old));
    ScopedTmpDir tmp (rig.folder);
    // The clean-up works on the export folder, so TMPDIR has to point at the rig's folder by this
    // line.
    EXPECT_TRUE (rig.button.exportAndDrag (0));
    EXPECT_FALSE (rig.folder.getChildFile ("Ravik-42.mid").exists());
}
