/*
 * Turns a drag gesture on the button into a MIDI file on disk and passes that file to a system
 * drag. mouseDrag waits for the threshold, then exportAndDrag takes a snapshot of the song, clears
 * old exports, writes and checks a new file, and starts the drag. The flag dragStarted ties these
 * steps together: while it is set, further mouse moves export nothing, and the drag's completion
 * callback clears it.
 */
#include "MidiDragButton.h"

#include "SongMidiFile.h"

#include <cmath>
#include <cstdlib>

MidiDragButton::MidiDragButton (RavikProcessor& processorToUse)
    : juce::TextButton ("DRAG MIDI"), processor (processorToUse), externalDrag (systemDrag())
{
}

MidiDragButton::~MidiDragButton() = default;

MidiDragButton::ExternalDrag MidiDragButton::systemDrag()
{
    return [] (const juce::StringArray& files, bool canMoveFiles, std::function<void()> onDone) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr,
                                                                          std::move (onDone));
    };
}

void MidiDragButton::setExternalDrag (ExternalDrag drag)
{
    externalDrag = drag ? std::move (drag) : systemDrag();
}

void MidiDragButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted)
        return;

    // The distance is rounded to whole pixels before the comparison, so 7.5 px counts as 8 and
    // starts the export.
    const auto distance = (int) std::lround (e.position.getDistanceFrom (e.mouseDownPosition));
    if (distance < dragThresholdPx)
        return;

    exportAndDrag (e.mods.isShiftDown() ? -1 : lane);
}

bool MidiDragButton::exportAndDrag (int exportLane)
{
    if (dragStarted)
        return false;

    const auto song = processor.engine.songSnapshot();
    if (song == nullptr || song->lanes.empty())
        return false;

    const auto folder = exportFolder();
    removeStaleExports (folder, juce::Time::getCurrentTime());

    // A lane index outside the song falls back to all lanes: with three lanes, 3 becomes -1.
    const int k = exportLane >= 0 && exportLane < (int) song->lanes.size() ? exportLane : -1;
    const auto file = ravik::makeSongMidiFile (*song, k);
    // A name taken already (two exports in one millisecond) moves on to the next millisecond:
    // the stream would append to an existing file.
    auto stamp = juce::Time::currentTimeMillis();
    juce::File target;
    do
        target = folder.getChildFile ("Ravik-" + juce::String (k < 0 ? "ALL-" : "") + juce::String (stamp++) + ".mid");
    while (target.exists());

    bool written = false;
    juce::int64 bytes = 0;
    {
        // The inner scope closes the stream before the size on disk is compared and the file is
        // handed over.
        juce::FileOutputStream out (target, 32768);
        if (! out.openedOk())
            return false;

        written = file.writeTo (out, 1);
        out.flush();
        bytes = out.getPosition();
        written = written && out.getStatus().wasOk();
    }

    // A short write (a full disk, a size limit) is not always an error of the stream: the size
    // on disk tells.
    written = written && target.getSize() == bytes;

    if (! written)
    {
        // A truncated file would reach the DAW as a broken song.
        target.deleteFile();
        return false;
    }

    // Set before the call, because onDone may run before externalDrag returns and its reset must
    // come last.
    dragStarted = true;
    // The button can be deleted while the drag is still running; the callback then finds a null
    // pointer.
    const juce::Component::SafePointer<MidiDragButton> safeThis (this);
    const bool started = externalDrag (juce::StringArray (target.getFullPathName()), true, [safeThis] {
        if (safeThis != nullptr)
            safeThis->dragStarted = false;
    });

    if (! started)
        dragStarted = false;
    return started;
}

juce::File MidiDragButton::exportFolder()
{
    if (const char* tmp = std::getenv ("TMPDIR"); tmp != nullptr && *tmp != 0
                                                   && juce::File::isAbsolutePath (juce::String::fromUTF8 (tmp)))
        return juce::File (juce::String::fromUTF8 (tmp));

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

bool MidiDragButton::isExportFileName (const juce::String& name)
{
    if (! name.startsWith ("Ravik-") || ! name.endsWith (".mid"))
        return false;

    auto stamp = name.substring (6, name.length() - 4);
    if (stamp.startsWith ("ALL-"))
        stamp = stamp.substring (4);
    // The check for an empty stamp is needed because containsOnly accepts an empty string, as
    // "Ravik-.mid" would give.
    return stamp.isNotEmpty() && stamp.containsOnly ("0123456789");
}

int MidiDragButton::removeStaleExports (const juce::File& folder, juce::Time now)
{
    if (! folder.isDirectory())
        return 0;

    int removed = 0;
    // The wildcard also matches names such as "Ravik-song.mid"; isExportFileName keeps those from
    // being deleted.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "Ravik-*.mid", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (! isExportFileName (file.getFileName()))
            continue;
        if (now.toMilliseconds() - entry.getModificationTime().toMilliseconds() > staleFileAgeMs && file.deleteFile())
            ++removed;
    }
    return removed;
}

