/*
 * Checks the capture page's texts, colours, layout and button states without running a capture.
 * The page's static functions are fed from tables. The other tests build an EditorRig with simple
 * mode off, set the engine's values or the page's switches directly, and read the widgets back in
 * editor coordinates. No message loop runs here, so a test that changes engine values calls the
 * editor's refresh itself before reading. Message boxes are caught through the editor's
 * onMessageBox hook, which records their titles.
 */
#include "EditorTestSupport.h"

namespace
{

using ravik_test::EditorRig;
using ravik_test::inEditor;

// The stem is recognised by a word inside the file's own name, in upper or lower case, once the
// folder and the extension are cut off. So "/m/other.drums" is matched as "other" and gives
// sep-other, while "/models/drums/mix.onnx" is matched as "mix" and gives an empty id, meaning no
// model.
TEST (RavikCapturePage, SeparatorFileNamesTable)
{
    struct Case { const char* path; const char* id; };
    const Case cases[] = {
        { "/m/MyVOCALS.onnx", "sep-vocals" },
        { "/m/drums.onnx", "sep-drums" },
        { "/m/Bass_v2.onnx", "sep-bass" },
        { "/m/other-stem.onnx", "sep-other" },
        { "/m/mix.onnx", "" },
        { "/models/drums/mix.onnx", "" },        // the folder's name does not count
        { "/models/drums/vocal.onnx", "sep-vocals" },
        { "/m/.bass", "sep-bass" },               // a leading dot is not an extension
        { "/m/other.drums", "sep-other" },        // the extension is cut before matching
    };
    for (const auto& c : cases)
        EXPECT_EQ (CapturePage::separatorModelFor (juce::File (c.path)), juce::String (c.id)) << c.path;
}

TEST (RavikCapturePage, FitAndStatusTextsTable)
{
    // A score below zero means there is none, and the FIT part is left out. Verdict 0 adds no
    // word, 1 adds REFUSED and 2 adds ACCEPTED. The dash belongs to the message: 64 with verdict 2
    // and an empty message ends at "ACCEPTED" with nothing hanging after it.
    struct FitCase { int score, verdict; const char* message; const char* expected; };
    const FitCase fits[] = {
        { 64, 0, "Playing sampled zones from the source.", "FIT 64/100 - Playing sampled zones from the source." },
        { -1, 0, "Playing sampled zones from the source.", "Playing sampled zones from the source." },
        { 64, 2, "", "FIT 64/100 / ACCEPTED" },
        { 10, 1, "x", "FIT 10/100 / REFUSED - x" },
    };
    for (const auto& c : fits)
        EXPECT_EQ (CapturePage::fitDetailText (c.score, c.verdict, c.message), juce::String (c.expected));

    const juce::Colour coral (0xFFFF777F), dim (0xFF8A8AA6);
    // The status colour follows the capture's state, whatever the words of its status line.
    using State = ravik::capture::CaptureState;
    // Coral needs both a failed state and an idle engine; the other rows expect the dim colour.
    struct StatusCase { State state; bool busy; juce::Colour expected; };
    const StatusCase statuses[] = {
        { State::failed, false, coral },
        { State::failed, true, dim },       // a new job runs: the old failure is not drawn
        { State::cancelled, false, dim },
        { State::done, false, dim },
        { State::listening, true, dim },
        { State::idle, false, dim },
    };
    for (const auto& c : statuses)
        EXPECT_EQ (CapturePage::captureStatusColour (c.state, c.busy), c.expected) << (int) c.state;

    // The frame's fit line and FORCE caption follow the engine.
    EditorRig rig (false);
    auto& capture = rig.processor.captureEngine;
    // The state uses the same numbers as the verdicts above. The line is empty only in the row
    // with neither a score nor a state: score -1 with state 1 still reads "FIT SCORE -- / 100 /
    // REFUSED". The override adds its warning to the end and leaves the verdict as it is.
    struct LineCase { int score, state; bool force; const char* expected; };
    const LineCase lines[] = {
        { 72, 2, false, "FIT SCORE 72 / 100 / ACCEPTED" },
        { 72, 2, true, "FIT SCORE 72 / 100 / ACCEPTED / WARNING / LOW FIT OVERRIDE" },
        { -1, 0, false, "" },
        { -1, 1, false, "FIT SCORE -- / 100 / REFUSED" },
    };
    for (const auto& c : lines)
    {
        capture.fitScore.store (c.score);
        capture.songBuildState.store (c.state);
        capture.lowFitOverride.store (c.force);
        // The labels are refreshed by hand because no timer runs between the stores and the check.
        rig.editor->updateFitLabels();
        EXPECT_EQ (rig.editor->getFitText(), juce::String (c.expected));
    }
    capture.lowFitOverride.store (false);
}

TEST (RavikCapturePage, ImportSetNeedsAllFourNames)
{
    EditorRig rig (false);
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-sep-set").getChildFile ("drums");
    folder.createDirectory();
    juce::Array<juce::File> files;
    // These names cover vocals, bass and other. The fourth, mix.onnx, matches no stem, so the set
    // has no drums model although it has four files. If the folder's name counted, mix.onnx would
    // pass for the drums model and the import would go ahead.
    for (const auto* name : { "MyVOCALS.onnx", "bass.onnx", "other-stem.onnx", "mix.onnx" })
    {
        files.add (folder.getChildFile (name));
        // The files have to exist on disk; their content is plain text and no model.
        files.getReference (files.size() - 1).replaceWithText ("not a model");
    }

    juce::StringArray boxes;
    // The hook records the title, so the test can check which explanation the user gets.
    rig.editor->onMessageBox = [&boxes] (const juce::String& title, const juce::String&) { boxes.add (title); };

    // Every file sits in a folder named "drums", yet none of them is a drums model.
    rig.editor->getCapturePage().importSeparatorModelSet (files);
    EXPECT_EQ (boxes, juce::StringArray ("Need four models"));
    {
        // The model rows are read under the manager's lock. An incomplete set is refused as a
        // whole: the three files that do match must not start importing either.
        const juce::ScopedLock sl (rig.processor.modelManager.lock);
        for (const auto& m : rig.processor.modelManager.models)
            EXPECT_NE (m.status, ravik::capture::ModelStatus::Importing) << m.id;
    }
    folder.getParentDirectory().deleteRecursively();
}

TEST (RavikCapturePage, LayoutAtDefaultSizeAndTheWrap)
{
    EditorRig rig (false);
    rig.editor->selectTab (RavikEditor::captureTab);
    rig.editor->getCapturePage().setAdvancedModelsShown (true);
    auto& e = *rig.editor;

    // The numbers are for the rig's 1360 by 800. The page keeps a margin of 54 on both sides: the
    // status label starts at 54 and is 1252 wide, so it ends at 1306, which is 1360 - 54. The
    // import button ends there too, at 1126 + 180.
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureButton ("LOAD SONG")), juce::Rectangle<int> (54, 240, 120, 30));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getStemSelector()), juce::Rectangle<int> (580, 241, 200, 28));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureButton ("SEND TO SONG")), juce::Rectangle<int> (1132, 240, 120, 30));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureStatusLabel()), juce::Rectangle<int> (54, 280, 1252, 18));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureProgressBar()), juce::Rectangle<int> (54, 320, 1252, 14));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureButton ("RE-FIT")), juce::Rectangle<int> (678, 346, 90, 26));
    EXPECT_EQ (inEditor (e, e.getCapturePage().getImportSetButton()), juce::Rectangle<int> (1126, 389, 180, 24));
    // The lookup returns a pointer, so the test stops here instead of reading through a null one
    // below.
    ASSERT_NE (e.getCapturePage().getModelButton (0), nullptr);
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getModelButton (0)), juce::Rectangle<int> (54, 415, 90, 24));
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getModelLabel (0)), juce::Rectangle<int> (154, 414, 518, 26)); // two columns: one would run off the page
    EXPECT_TRUE (e.getCapturePage().getModelButton (0)->isVisible());
    EXPECT_EQ (e.getCapturePage().getCaptureButton ("HIDE MODELS"), e.getCapturePage().getCaptureButton ("HIDE MODELS"));
    // The button that shows or hides the models is found by its current caption: HIDE MODELS while
    // they are shown, ADVANCED MODELS once they are hidden.
    ASSERT_NE (e.getCapturePage().getCaptureButton ("HIDE MODELS"), nullptr);

    // At the default width the button row ends at 1132 + 120 = 1252, which does not fit into 1200.
    // The row wraps: TRANSCRIBE sits at 276, 36 below the first row's 240, and the stem selector
    // returns to the left margin at 54.
    e.setSize (1200, 800);
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getCaptureButton ("TRANSCRIBE")).getY(), 276);
    EXPECT_EQ (inEditor (e, *e.getCapturePage().getStemSelector()).getX(), 54);

    e.getCapturePage().setAdvancedModelsShown (false);
    EXPECT_FALSE (e.getCapturePage().getModelButton (0)->isVisible());
    EXPECT_FALSE (e.getCapturePage().getImportSetButton().isVisible());
    ASSERT_NE (e.getCapturePage().getCaptureButton ("ADVANCED MODELS"), nullptr);
}

TEST (RavikCapturePage, ButtonsFollowTheEngine)
{
    EditorRig rig (false);
    rig.editor->selectTab (RavikEditor::captureTab);
    // A fresh engine holds no song, stem or fit, so LOAD SONG is the one button in this test that
    // may be enabled.
    rig.editor->getCapturePage().refreshCapturePage();
    auto& e = *rig.editor;
    EXPECT_TRUE (e.getCapturePage().getCaptureButton ("LOAD SONG")->isEnabled());
    for (const auto* caption : { "REBUILD SONG", "TRANSCRIBE", "FIT INSTRUMENT", "APPLY FIT", "SEND TO SONG", "PLAY REAL", "PLAY SYNTH", "RE-FIT" })
        EXPECT_FALSE (e.getCapturePage().getCaptureButton (caption)->isEnabled()) << caption;
    EXPECT_EQ (e.getCapturePage().getStemSelector()->getNumItems(), 0);

    // SEND TO SONG with nothing fitted explains instead of publishing.
    juce::StringArray boxes;
    e.onMessageBox = [&boxes] (const juce::String& title, const juce::String&) { boxes.add (title); };
    // This calls the action directly, since the disabled button could not be clicked. The null
    // snapshot shows that nothing was published.
    e.sendStemToSong();
    EXPECT_EQ (boxes, juce::StringArray ("Almost ready"));
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);
}

} // namespace
