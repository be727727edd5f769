// Capture with the real Basic Pitch graph on a song rendered from recorded instruments (a
// General MIDI soundfont through fluidsynth): what the model finds in a stem is kept in the
// lanes the capture builds from it.

#include "CaptureEngine.h"
#include "ModelManager.h"
#include "OnnxRuntimeProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

namespace rc = ravik::capture;

const juce::File soundfont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// The folder comes from the build. This just forms the path, and SetUp tests whether the graph is
// there.
juce::File sharedBasicPitch()
{
    return juce::File (QRL_SHARED_MODELS_DIR).getChildFile ("basic-pitch").getChildFile ("nmp.onnx");
}

/** Notes of one General MIDI program written as a MIDI file and rendered at 48 kHz by fluidsynth.
    False when fluidsynth or the soundfont is missing. */
bool renderWithFluidsynth (const std::vector<ravik::SongNote>& notes, int program, bool drums, const juce::File& wav)
{
    juce::MidiMessageSequence track;
    // Must agree with the tempo event below: 500000 microseconds a beat is 2 beats a second, so a
    // note at 0.5 s lands on tick 960.
    const double ticksPerSecond = 960.0 * 2.0;   // 120 BPM, 960 ticks a beat
    // Channel 10 is percussion in General MIDI, so drums need no program change.
    const int channel = drums ? 10 : 1;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    if (! drums)
        track.addEvent (juce::MidiMessage::programChange (channel, program), 0.0);
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, n.note, n.velocity), n.start * ticksPerSecond);
        track.addEvent (juce::MidiMessage::noteOff (channel, n.note), (n.start + n.length) * ticksPerSecond);
    }
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);

    const auto midi = wav.withFileExtension ("mid");
    // An existing file is deleted first because a JUCE output stream would append to it.
    midi.deleteFile();
    {
        // The inner scope closes the stream, so the file is complete on disk before fluidsynth
        // opens it.
        juce::FileOutputStream out (midi);
        if (! out.openedOk() || ! file.writeTo (out))
            return false;
    }

    if (! soundfont.existsAsFile())
        return false;
    juce::ChildProcess fluidsynth;
    // Removing an old result makes the existence check at the end prove that this run wrote the
    // file.
    wav.deleteFile();
    if (! fluidsynth.start (juce::StringArray { "fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "48000", "-F",
                                                wav.getFullPathName(), soundfont.getFullPathName(), midi.getFullPathName() }))
        return false;
    // Reading the output to its end comes before the wait, since a child process can stall on a
    // full pipe.
    fluidsynth.readAllProcessOutput();
    return fluidsynth.waitForProcessToFinish (60000) && wav.existsAsFile();
}

/** F-measure with one-to-one matches at the same pitch and onsets within 50 ms. */
double noteF (const std::vector<ravik::SongNote>& played, const std::vector<ravik::SongNote>& found, int& matched)
{
    // Marks found notes already claimed, so that one found note cannot count for two played ones.
    // A played note takes the first free match in list order, not the nearest.
    std::vector<bool> used (found.size(), false);
    matched = 0;
    for (const auto& p : played)
        for (size_t j = 0; j < found.size(); ++j)
            if (! used[j] && found[j].note == p.note && std::abs (found[j].start - p.start) <= 0.05)
            {
                used[j] = true;
                ++matched;
                break;
            }
    // Twice the matches over the notes on both sides: 28 matches between 30 played and 40 found
    // give 56 / 70 = 0.8. Two empty lists count as perfect agreement, which also avoids 0 / 0.
    return played.empty() && found.empty() ? 1.0 : 2.0 * matched / (double) (played.size() + found.size());
}

class RealBasicPitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing graph or library skips the test rather than failing it, as both depend on the
        // machine. Failures after this point are real ones.
        if (! sharedBasicPitch().existsAsFile())
            GTEST_SKIP() << "the Basic Pitch graph is not at " << sharedBasicPitch().getFullPathName()
                         << " (the shared models folder beside the project)";
        if (! rc::OnnxRuntimeProbe())
            GTEST_SKIP() << "the inference library is not beside this binary";

        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-real-bp-" + juce::Uuid().toString());
        ASSERT_TRUE (root.getChildFile ("Models").createDirectory());
        // The graph is referred to where it lies, never copied.
        ASSERT_TRUE (sharedBasicPitch().createSymbolicLink (root.getChildFile ("Models").getChildFile ("nmp.onnx"), true));
        rc::ModelManager::Options o;
        o.modelsFolder = root.getChildFile ("Models");
        o.legacyFolder = root.getChildFile ("Legacy");
        o.basicPitchUrl = juce::URL();
        manager = std::make_unique<rc::ModelManager> (o);
        // The first wait lets work begun by the constructor finish, so that refresh starts from a
        // settled state. The second waits for the check of the linked graph.
        ASSERT_TRUE (manager->waitForBackgroundWork (60000));
        manager->refresh();
        ASSERT_TRUE (manager->waitForBackgroundWork (60000));
        ASSERT_TRUE (manager->isReady ("basicpitch"));
        engine = std::make_unique<rc::CaptureEngine> (*manager);
    }

    void TearDown() override
    {
        // This also runs after a skip, when the pointers are null and root is empty. Deleting the
        // folder removes the link to the graph, not the graph it points to.
        engine.reset();
        manager.reset();
        root.deleteRecursively();
    }

    juce::File root;
    std::unique_ptr<rc::ModelManager> manager;
    std::unique_ptr<rc::CaptureEngine> engine;
};

} // namespace

TEST_F (RealBasicPitch, ASoloPianosLanesKeepWhatTheModelFound)
{
    // A piano line over the middle register, a note every 0.3 s, with a few low notes under it.
    std::vector<ravik::SongNote> played;
    const int line[] = { 60, 64, 67, 72, 71, 67, 62, 65, 69, 74, 72, 69, 64, 67, 71, 76, 74, 71, 65, 69, 72, 77, 76, 72 };
    // The notes last 0.28 s of each 0.3 s step, so a short gap separates them. The last of the 24
    // starts at 0.5 + 0.3 x 23 = 7.4 s.
    for (int k = 0; k < 24; ++k)
        played.push_back ({ 0.5 + 0.3 * k, 0.28, line[k], 0.8f });
    // The low notes, 48, 50 and 52 in turn, start together with every fourth note of the line, so
    // the model has chords to resolve. They lie below the line's lowest note, 60, so a match
    // cannot mix up the two parts. In all 30 notes are played.
    for (int k = 0; k < 6; ++k)
        played.push_back ({ 0.5 + 1.2 * k, 1.1, 48 + (k % 3) * 2, 0.7f });
    std::sort (played.begin(), played.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });

    const auto wav = root.getChildFile ("piano.wav");
    if (! renderWithFluidsynth (played, 0, false, wav))
        GTEST_SKIP() << "fluidsynth or the General MIDI soundfont is not installed";

    engine->captureSong (wav.getFullPathName());

    std::vector<ravik::SongNote> inLanes;
    for (const auto& i : engine->copyInstruments())
    {
        int matched = 0;
        const double f = noteF (played, i.notes, matched);
        std::printf ("  lane %-28s %3d notes, %3d right (F %.2f against everything played)\n", i.name.toRawUTF8(),
                     (int) i.notes.size(), matched, f);
        // Drum lanes are printed but not counted, because their note numbers stand for drums, not
        // pitches.
        if (! i.isDrum)
            inLanes.insert (inLanes.end(), i.notes.begin(), i.notes.end());
    }

    // What the model finds in the stems the lanes came from.
    std::vector<ravik::SongNote> inStems;
    std::vector<rc::CaptureStem> stems;
    {
        // The stems are copied under the lock and transcribed after it is released, as inference
        // is slow.
        const juce::ScopedLock sl (engine->lock);
        stems = engine->stems;
    }
    for (const auto& stem : stems)
        if (stem.name.containsIgnoreCase ("register"))
        {
            auto found = engine->runBasicPitch (stem.audio, stem.sampleRate);
            int matched = 0;
            // The comma expression runs noteF first and then yields the count it filled in. Passed
            // as a separate argument, matched could be read before the call.
            std::printf ("  stem %-28s %3d notes, %3d right\n", stem.name.toRawUTF8(), (int) found.size(), (noteF (played, found, matched), matched));
            inStems.insert (inStems.end(), found.begin(), found.end());
        }

    // The notes are pooled and matched again, so a played note found in two stems counts once.
    int stemMatched = 0, laneMatched = 0;
    noteF (played, inStems, stemMatched);
    const double laneF = noteF (played, inLanes, laneMatched);
    std::printf ("  played %d; right in the stems' transcriptions %d, in the lanes %d (lane F %.2f)\n", (int) played.size(),
                 stemMatched, laneMatched, laneF);
    // The bar is relative to what the model found, not to what was played, so it measures what
    // building the lanes loses: with 25 right in the stems, the lanes must keep at least 20.
    EXPECT_GE (laneMatched, 0.8 * stemMatched);
}
