/*
 * Exercises the SONG page against a real processor and engine: choosing a lane, muting, levels,
 * rendering, editing a lane's patch and the piano roll. A song is published through the processor,
 * the page is operated through its own controls or methods, and results are read from the engine
 * or a fresh song snapshot. Dialogs are replaced by callbacks, so refusals can be checked without
 * a window. The last test also writes a picture into the working directory.
 */
#include "EditorTestSupport.h"

namespace
{

using ravik_test::EditorRig;
using ravik_test::inEditor;

/** Pro mode on SONG over a song of three lanes: "BASS" with its own instrument, an unnamed lane
    and "Lead Gtr #2". */
struct SongRig : EditorRig
{
    SongRig() : EditorRig (false)
    {
        auto song = std::make_shared<ravik::Song>();
        // The second decimal is there to show rounding: the page must read 97.3.
        song->tempo = 97.26;
        for (const auto* name : { "BASS", "", "Lead Gtr #2" })
        {
            ravik::SongLane lane;
            lane.name = name;
            // All three lanes get the same notes, and the piano roll test counts on the first
            // being 40.
            lane.notes = { { 0.0, 0.5, 40, 0.8f }, { 0.5, 0.5, 43, 0.8f } };
            song->lanes.push_back (lane);
        }
        auto instrument = std::make_shared<ravik::LaneInstrument>();
        instrument->kind = ravik::LaneInstrument::pluck;
        instrument->cutoff = 3000.0f;
        instrument->posScan = 7.5f;
        // push_back stored copies, so the instrument is put into the lane inside the song. Only
        // this lane has one, which makes it the only lane whose patch can be edited.
        song->lanes[0].instrument = instrument;
        processor.setSong (song);
        editor->selectTab (RavikEditor::songTab);
        // Messages are collected as "title / text" instead of being shown. The callback keeps a
        // pointer to this rig, so the rig must stay where it was built.
        editor->onMessageBox = [this] (const juce::String& title, const juce::String& text) { boxes.add (title + " / " + text); };
    }

    // The synchronous notification runs the page's handler before returning, so a test can check
    // the result on the next line.
    void selectLane (int lane) { editor->getSongPage().getLaneSelector()->setSelectedItemIndex (lane, juce::sendNotificationSync); }

    juce::StringArray boxes;
};

// Parameters hold values from 0 to 1, so the range converts them back to real units. The id must
// name a ranged parameter.
float parameterValue (RavikProcessor& processor, const char* id)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
    return p->convertFrom0to1 (p->getValue());
}

TEST (RavikSongPage, EveryLaneIsListedAndTheSelectorIsTheLane)
{
    SongRig rig;
    auto& e = *rig.editor;
    auto* selector = e.getSongPage().getLaneSelector();
    ASSERT_EQ (selector->getNumItems(), 3);
    // A lane with its own instrument carries the PATCH mark, and an unnamed one is listed by its
    // number counted from one.
    EXPECT_EQ (selector->getItemText (0), juce::String (juce::CharPointer_UTF8 ("BASS  \xc2\xb7 PATCH")));
    EXPECT_EQ (selector->getItemText (1), "LANE 2");
    EXPECT_EQ (e.getSongPage().getBpmLabel()->getText(), "97.3 BPM GRID");

    rig.selectLane (2);
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 2);
    EXPECT_EQ (e.getSongPage().getPianoRoll()->getActiveLane(), 2);
    EXPECT_EQ (e.getSongPage().getSongDragButton()->getLane(), 2);

    auto* mute = e.getSongPage().getSongButton ("MUTE");
    // triggerClick only posts the click, so the message loop must run briefly before the engine
    // sees it.
    mute->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Mutes are a bit mask with one bit per lane: lane 2 is 1 << 2 = 4.
    EXPECT_EQ (rig.processor.engine.laneMutes(), uint64_t (1) << 2);
    EXPECT_TRUE (mute->getToggleState());
    mute->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rig.processor.engine.laneMutes(), 0u);
    EXPECT_FALSE (mute->getToggleState());

    rig.selectLane (1);
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 1);
}

TEST (RavikSongPage, TransportAndLevelsStartFromTheEngine)
{
    EditorRig first (false);
    first.processor.engine.setFollowHost (true);
    first.processor.engine.setStemGains (0.3f, 0.6f);
    // The engine was changed after the rig's first editor was built, so a new one is needed to
    // show what the constructor reads. The reference e is taken only afterwards, as the old editor
    // is destroyed here.
    first.editor = std::make_unique<RavikEditor> (first.processor);   // a reopened editor
    auto& e = *first.editor;
    EXPECT_TRUE (e.getSongPage().getSongButton ("FOLLOW HOST")->getToggleState());
    EXPECT_NEAR (e.getSongPage().getMixMinusSlider()->getValue(), 0.3, 1e-6);
    EXPECT_NEAR (e.getSongPage().getStemSlider()->getValue(), 0.6, 1e-6);

    // The two levels travel together in setStemGains, so moving one slider must pass on the
    // other's value unchanged: 0.3 stays.
    e.getSongPage().getStemSlider()->setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (first.processor.engine.fullMixLevel(), 0.5f);
    EXPECT_FLOAT_EQ (first.processor.engine.mixMinusLevel(), 0.3f);

    // The host plays and the engine follows it: PLAY reads STOP though the song is not started.
    first.processor.engine.setHostTransport (true, 0.0, 0.0);
    e.getSongPage().updatePlayButton();
    // Buttons are looked up by their present text, so finding STOP is itself the proof that the
    // label changed.
    ASSERT_NE (e.getSongPage().getSongButton ("STOP"), nullptr);
    first.processor.engine.setHostTransport (false, 0.0, 0.0);
    e.getSongPage().updatePlayButton();
    EXPECT_NE (e.getSongPage().getSongButton ("PLAY"), nullptr);
}

TEST (RavikSongPage, RenderNamesAndRefusals)
{
    struct Case { const char* lane; int index; bool whole; const char* expected; };
    // Letters, digits, '_' and '-' are kept while spaces and '#' are dropped. If nothing is left,
    // the lane number stands in, index 3 giving LANE4, and a whole song ignores the lane's name.
    const Case cases[] = {
        { "Lead Gtr #2", 2, false, "ravik-LeadGtr2.wav" },
        { "", 0, true, "ravik-song.wav" },
        { "###", 3, false, "ravik-LANE4.wav" },
        { "bass_1-a", 0, false, "ravik-bass_1-a.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SongPage::renderFileName (c.lane, c.index, c.whole), juce::String (c.expected));

    SongRig rig;
    juce::String title;
    juce::File suggested;
    // The start value is no lane index, so the 2 expected below can only have come from the
    // callback.
    int lane = -5;
    rig.editor->getSongPage().onRenderDialog = [&] (const juce::String& t, const juce::File& f, int k) { title = t; suggested = f; lane = k; };
    rig.selectLane (2);
    rig.editor->getSongPage().renderSongOrLane();
    EXPECT_EQ (title, "Render lane as WAV");
    EXPECT_EQ (suggested.getFileName(), "ravik-LeadGtr2.wav");
    EXPECT_EQ (lane, 2);

    rig.processor.setSong (nullptr);
    rig.editor->getSongPage().refreshSongPage();
    rig.editor->getSongPage().renderSongOrLane();
    // The list must hold exactly this message, which also shows that the successful render above
    // raised none.
    EXPECT_EQ (rig.boxes, juce::StringArray ("Nothing to render / No active song lane to render."));
}

TEST (RavikSongPage, EditPatchAndSaveToLane)
{
    SongRig rig;
    auto& e = *rig.editor;
    rig.selectLane (1);
    EXPECT_FALSE (e.getSongPage().getSongButton ("EDIT PATCH")->isEnabled());
    // The direct call gets past the disabled button, so the method itself must refuse a lane
    // without an instrument.
    e.getSongPage().editLanePatch();
    EXPECT_EQ (e.getEditedLane(), -1);

    rig.selectLane (0);
    EXPECT_TRUE (e.getSongPage().getSongButton ("EDIT PATCH")->isEnabled());
    EXPECT_FALSE (e.getSongPage().getSongButton ("SAVE TO LANE")->isEnabled());
    e.getSongPage().editLanePatch();
    EXPECT_EQ (e.getEditedLane(), 0);
    // Editing copies the lane's instrument into the parameters: the pluck kind becomes engine 1,
    // and the cutoff follows within the rounding of its range.
    EXPECT_NEAR (parameterValue (rig.processor, "engine"), 1.0f, 1e-4);
    EXPECT_NEAR (parameterValue (rig.processor, "cutoff"), 3000.0f, 1.0f);
    EXPECT_TRUE (e.getSongPage().getSongButton ("SAVE TO LANE")->isEnabled());

    // Another lane cannot take this patch.
    rig.selectLane (2);
    e.getSongPage().saveLanePatch();
    EXPECT_EQ (rig.boxes.size(), 1);
    EXPECT_TRUE (rig.boxes[0].startsWith ("Pick this lane first"));

    rig.selectLane (0);
    e.setParameterValue ("cutoff", 5000.0f);
    e.getSongPage().saveLanePatch();
    const auto song = rig.processor.engine.songSnapshot();
    ASSERT_NE (song->lanes[0].instrument, nullptr);
    EXPECT_NEAR (song->lanes[0].instrument->cutoff, 5000.0f, 1.0f);
    // posScan was not edited and must survive the save with its old value, while the sample set is
    // the one the engine holds now.
    EXPECT_FLOAT_EQ (song->lanes[0].instrument->posScan, 7.5f);
    EXPECT_EQ (song->lanes[0].instrument->sampleSet, rig.processor.engine.sampleSetSnapshot());
    EXPECT_EQ (song->lanes.size(), 3u);
}

TEST (RavikSongPage, PianoRollEditsReachTheSongAndTheUndoButtons)
{
    SongRig rig;
    auto& e = *rig.editor;
    auto* roll = e.getSongPage().getPianoRoll();
    ASSERT_TRUE (roll->isVisible());
    rig.selectLane (2);
    // Tab picks the lane's first note and the up key raises it by a semitone, from 40 to 41.
    roll->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    roll->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig.processor.engine.songSnapshot()->lanes[2].notes[0].note, 41);
    // The undo buttons are refreshed by the timer. After one edit there is something to undo and
    // nothing to redo.
    e.timerCallback();
    EXPECT_TRUE (e.getSongPage().getSongButton (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb6")))->isEnabled());
    EXPECT_FALSE (e.getSongPage().getSongButton (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb7")))->isEnabled());
    // The page kept its lane through the roll's publication.
    EXPECT_EQ (e.getSongPage().getLaneSelector()->getSelectedItemIndex(), 2);
}

TEST (RavikSongPage, LayoutAtDefaultSize)
{
    SongRig rig;
    auto& e = *rig.editor;
    // These controls sit inside the page, so inEditor converts their bounds to editor coordinates
    // before they are compared.
    EXPECT_EQ (inEditor (e, *e.getSongPage().getSongButton ("PLAY")), juce::Rectangle<int> (54, 238, 66, 28));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getLaneSelector()), juce::Rectangle<int> (238, 239, 150, 26));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getSongButton ("QUANT")), juce::Rectangle<int> (594, 238, 62, 28));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getSongButton ("EDIT PATCH")), juce::Rectangle<int> (54, 274, 100, 24));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getMixMinusSlider()), juce::Rectangle<int> (350, 272, 140, 28));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getBpmLabel()), juce::Rectangle<int> (686, 272, 86, 28));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getSongDragButton()), juce::Rectangle<int> (1102, 274, 94, 24));
    EXPECT_EQ (inEditor (e, *e.getSongPage().getSongButton ("RENDER")), juce::Rectangle<int> (1202, 274, 104, 24));
    // The roll starts 88 px below the page's top at 220 and ends at 568, the bottom of the page.
    EXPECT_EQ (inEditor (e, *e.getSongPage().getPianoRoll()), juce::Rectangle<int> (54, 308, 1252, 260));
}

} // namespace

namespace
{

TEST (RavikSongPage, ShotWithLanesShowsTheActiveLaneNotes)
{
    SongRig rig;
    auto& e = *rig.editor;
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-shots");
    folder.createDirectory();
    const auto file = folder.getChildFile ("pro-song-lanes.png");
    // JUCE's FileOutputStream appends to an existing file, so a picture from an earlier run has to
    // be deleted first.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    // Somewhere inside the roll the first lane's bars show in the accent colour.
    const auto roll = inEditor (e, *e.getSongPage().getPianoRoll());
    int accentPixels = 0;
    // Every second pixel in both directions is enough to find the bars and reads a quarter of the
    // area.
    for (int y = roll.getY(); y < roll.getBottom(); y += 2)
        for (int x = roll.getX(); x < roll.getRight(); x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            // The accent colour is told by strong green and blue with little red. More than 20
            // hits are asked for, so a few stray pixels do not pass as notes.
            accentPixels += (c.getGreen() > 150 && c.getBlue() > 130 && c.getRed() < 90) ? 1 : 0;
        }
    EXPECT_GT (accentPixels, 20);
}

} // namespace
