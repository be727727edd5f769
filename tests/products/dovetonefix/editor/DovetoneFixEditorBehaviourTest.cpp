/*
 * Drives the editor as a user or host would and checks what its widgets then report. Each test
 * opens an EditorRig, reaches the private widgets through a probe, changes parameters or feeds
 * audio to the processor, then reads button texts, receipts, traces, markers or timers.
 * Clock-driven updates are stepped by hand with tick(). A changed parameter reaches the view
 * through messages, so tests that set one and expect the view to follow run the message loop
 * first.
 */
#include "EditorRig.h"
#include "DovetoneFixStatus.h"
#include "RepairSignals.h"

#include <cmath>

using namespace dovetone_test;

namespace
{

// The order matters: the AUTO test pairs these IDs by index with an array of suggested values.
// "level" and "output" are absent because AUTO must leave them alone.
constexpr const char* autoIds[] = { "fix", "nr", "declick", "declip", "hum", "room",
                                    "boxy", "harsh", "body", "air", "width" };

// Snapshots the normalised value of each ranged parameter under its ID. Two snapshots compare
// equal only if both the IDs and the exact floats match, so even a tiny change shows.
std::map<juce::String, float> allValues (juce::AudioProcessorValueTreeState& state)
{
    std::map<juce::String, float> values;
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

/** Feeds the processor a few seconds of voice with a heavy 70 Hz body over hiss and mains hum. */
void playTestSignal (DovetoneFixProcessor& processor)
{
    using namespace repair_signals;
    const int n = (int) (3.0 * rate);
    const auto& speech = sharedSpeech().clean;
    const auto body = sine (n, 70.0, 0.2);
    Signal voice ((size_t) n);
    // The speech clip repeats if it is shorter than three seconds. The body's gain is 8 * |s|
    // capped at 1: a sample of 0.05 lets through 0.4 of the body and 0.125 or more lets through
    // all of it. In pauses the body vanishes.
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const float s = speech[i % speech.size()];
        voice[i] = s + body[i] * std::min (1.0f, 8.0f * std::abs (s));   // the body follows the voice
    }
    // Hiss and hum are added after the voice is shaped, so they carry on through its pauses.
    const auto input = sum (sum (voice, whiteNoise (n, 0.02, 3u)), sine (n, 50.0, 0.05));

    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    runBlocks (input, 2, 512, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

/** After a rebase every target whose span fits inside its range is centred on the parameter. */
void expectDialCentredOnParameters (nui::HeroDial& dial, juce::AudioProcessorValueTreeState& state)
{
    // Counts the targets really checked. Without it the helper would pass when every target was
    // skipped.
    int centred = 0;
    for (const auto& target : dial.getTargets())
    {
        auto* p = state.getParameter (target.parameterId);
        const auto& range = p->getNormalisableRange();
        // lo may be the larger end, hence min and max. A span that touches an end of the range is
        // skipped, since cutting it there moves its middle: 85 to 105 cut at 100 has its middle at
        // 92.5, not 95.
        if (std::min (target.lo, target.hi) > range.start && std::max (target.lo, target.hi) < range.end)
        {
            EXPECT_NEAR (0.5f * (target.lo + target.hi), plainValue (state, target.parameterId), 0.01f) << target.parameterId;
            ++centred;
        }
    }
    EXPECT_GT (centred, 0);
}

} // namespace

TEST (DovetoneFixEditorAuto, SilenceAsksForSignalAndChangesNothing)
{
    EditorRig rig (true, false);
    DovetoneFixEditorProbe p (*rig.editor);
    // Taken after the editor is open, so the later comparison shows only what applyAutoSuggest()
    // did.
    const auto before = allValues (rig.processor.apvts);

    rig.editor->applyAutoSuggest();

    EXPECT_EQ (p.autoButton().getDisplayText(), "NEED SIGNAL");
    EXPECT_TRUE (p.autoButton().isFlashing());
    EXPECT_EQ (allValues (rig.processor.apvts), before);
    EXPECT_TRUE (p.autoText().isEmpty());
    EXPECT_FALSE (rig.editor->areToolsVisible());
}

TEST (DovetoneFixEditorAuto, HeardSignalSetsTheSuggestionAndReportsIt)
{
    EditorRig rig (true, false);
    DovetoneFixEditorProbe p (*rig.editor);
    // Two settings outside the suggestion get distinct values, so that an AUTO which overwrote
    // them would be noticed.
    setPlain (rig.processor.apvts, "level", 33.0f);
    setPlain (rig.processor.apvts, "output", -2.0f);
    playTestSignal (rig.processor);

    // No audio runs between this call and applyAutoSuggest(), so both work from the same engine
    // state.
    const auto expected = rig.processor.engine.autoSuggest();
    ASSERT_TRUE (expected.ok);
    rig.editor->applyAutoSuggest();

    // Must stay in the order of autoIds.
    const float values[] = { expected.fix,  expected.nr,   expected.declick, expected.declip,
                             expected.hum,  expected.room, expected.boxy,    expected.harsh,
                             expected.body, expected.air,  expected.width };
    // AUTO sets values to one decimal: a suggestion of 12.34 becomes 123.4, rounds to 123 and is
    // expected as 12.3. The tolerance is half a step plus a little for float error.
    for (size_t i = 0; i < std::size (autoIds); ++i)
        EXPECT_NEAR (plainValue (rig.processor.apvts, autoIds[i]), std::round (values[i] * 10.0f) / 10.0f, 0.051f) << autoIds[i];

    EXPECT_NEAR (plainValue (rig.processor.apvts, "level"), 33.0f, 1.0e-3f);
    EXPECT_NEAR (plainValue (rig.processor.apvts, "output"), -2.0f, 1.0e-3f);

    // The rig starts with the tools folded away, so they show here only if AUTO opened them. One
    // of the four tool values above 5 is enough.
    const bool toolWanted = expected.nr > 5.0f || expected.declick > 5.0f || expected.declip > 5.0f || expected.hum > 5.0f;
    EXPECT_EQ (rig.editor->areToolsVisible(), toolWanted);

    const auto summary = dovetone::autoSummary (dovetone::autoProblems (expected));
    EXPECT_EQ (p.autoButton().getDisplayText(), summary);
    EXPECT_EQ (p.dial().getReceipt(), "AUTO: " + summary);

    // The receipt holds for six seconds whatever the engine reports, then the status returns.
    p.tick();
    EXPECT_EQ (p.dial().getReceipt(), "AUTO: " + summary);
    // The two shifts add up: 5900 ms is still within the six seconds, 5900 + 200 = 6100 ms is past
    // them.
    p.backdateAuto (5900);
    p.tick();
    EXPECT_EQ (p.dial().getReceipt(), "AUTO: " + summary);
    p.backdateAuto (200);
    p.tick();
    EXPECT_TRUE (p.autoText().isEmpty());
    EXPECT_TRUE (p.dial().getReceipt().startsWith ("LEVEL ")) << p.dial().getReceipt();

    expectDialCentredOnParameters (p.dial(), rig.processor.apvts);
}

TEST (DovetoneFixEditorStatus, SilentInputPromptsForVocal)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);
    p.tick();
    EXPECT_EQ (p.dial().getReceipt(), "PLAY VOCAL TO SEE THE FIX");

    // PRO leaves the receipt alone.
    EditorRig pro (false);
    DovetoneFixEditorProbe q (*pro.editor);
    const auto before = q.dial().getReceipt();
    q.tick();
    EXPECT_EQ (q.dial().getReceipt(), before);
}

TEST (DovetoneFixEditorKeys, BTogglesBypassWithAnyModifiers)
{
    EditorRig rig (false);
    auto* bypass = rig.processor.apvts.getParameter ("bypass");
    // The test counts toggles from "off", so it stops here if bypass starts on.
    ASSERT_LT (bypass->getValue(), 0.5f);

    EXPECT_TRUE (rig.editor->keyPressed (juce::KeyPress ('b')));
    EXPECT_GT (bypass->getValue(), 0.5f);
    EXPECT_TRUE (rig.editor->keyPressed (juce::KeyPress ('B', juce::ModifierKeys::shiftModifier, 'B')));
    EXPECT_LT (bypass->getValue(), 0.5f);

    // Returning false tells JUCE the key was not used, so it can be passed on; the space bar in
    // particular must not be swallowed.
    for (const auto key : { juce::KeyPress ('a'), juce::KeyPress ('n'), juce::KeyPress (juce::KeyPress::spaceKey) })
        EXPECT_FALSE (rig.editor->keyPressed (key));
    EXPECT_LT (bypass->getValue(), 0.5f);
}

TEST (DovetoneFixEditorTraces, ProofTogglesTheTraceSetAndModeKeepsIt)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);
    // Reads the traces afresh on each call, so it can be used again after every toggle. The joined
    // string checks names, count and order at once.
    const auto names = [&p] {
        juce::StringArray result;
        for (const auto& t : p.traces().traces)
            result.add (t.name);
        return result.joinIntoString (",");
    };

    EXPECT_EQ (p.traces().title, "COMP GR SHAPE");
    EXPECT_EQ (names(), "COMP");
    EXPECT_FALSE (p.spectrum().isVisible());

    rig.editor->toggleProof();
    EXPECT_EQ (p.traces().title, "ESS / HARSH / COMP");
    EXPECT_EQ (names(), "ESS,HARSH,COMP");
    EXPECT_TRUE (p.spectrum().isVisible());
    EXPECT_EQ (p.proofButton().getDisplayText(), "PROOF ON");

    rig.editor->toggleProof();
    EXPECT_EQ (names(), "COMP");

    // To PRO and back with proof off: the traces stay as the last toggle left them.
    setPlain (rig.processor.apvts, "simple", 0.0f);
    // Gives the pending messages 50 ms to switch the view. The ASSERT that follows stops the test
    // if it has not switched, as the trace checks would then prove nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_FALSE (rig.editor->isSimpleView());
    EXPECT_EQ (names(), "COMP");
    setPlain (rig.processor.apvts, "simple", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (rig.editor->isSimpleView());
    EXPECT_EQ (p.traces().title, "COMP GR SHAPE");
    EXPECT_EQ (names(), "COMP");
}

TEST (DovetoneFixEditorMarkers, EssAndHarshReadOnlyInProof)
{
    EditorRig rig (false);
    DovetoneFixEditorProbe p (*rig.editor);
    for (const char* id : { "harsh", "fix", "level" })
        setPlain (rig.processor.apvts, id, 100.0f);

    // Loud bright noise makes the de-harsh and de-ess stages cut.
    rig.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on every run.
    juce::Random random (11);
    // 200 blocks of 512 samples are 102400 samples, about 2.1 s at 48 kHz.
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));
        rig.processor.processBlock (block, midi);
    }
    const auto& engine = rig.processor.engine;
    const float harsh = engine.getHarshReductionDb(), ess = engine.getEssReductionDb();
    // Reductions are negative dB, so min picks the deeper cut: with -3 and 0 it gives -3. If
    // neither stage cut, the zeros expected below would show nothing.
    ASSERT_LT (std::min (harsh, ess), -0.1f) << "the test signal must make a stage cut";

    const auto& markers = p.spectrum().getMarkers();
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0].name, "ESS");
    EXPECT_EQ (markers[1].name, "HARSH");
    EXPECT_EQ (markers[2].name, "COMP");
    // With proof off both sources give 0 although a stage is cutting, while COMP follows the
    // engine.
    EXPECT_EQ (markers[0].source(), 0.0f);
    EXPECT_EQ (markers[1].source(), 0.0f);
    EXPECT_EQ (markers[2].source(), engine.getLevelerReductionDb());

    rig.editor->toggleProof();
    // No block has run since the readings were taken, so exact equality holds; only the proof
    // switch has changed.
    EXPECT_EQ (markers[0].source(), ess);
    EXPECT_EQ (markers[1].source(), harsh);
}

TEST (DovetoneFixEditorPresets, ChosenPresetRebasesTheDial)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);
    const auto presets = DovetoneFixProcessor::makeFactoryPresets();
    ASSERT_GE (presets.size(), 2u);

    // No message loop runs before the check, so the dial must already be rebased when
    // selectPreset() returns.
    p.presets().selectPreset (1);
    expectDialCentredOnParameters (p.dial(), rig.processor.apvts);
}

TEST (DovetoneFixEditorLayout, CellButtonFollowsItsParameter)
{
    EditorRig rig (false);
    DovetoneFixEditorProbe p (*rig.editor);
    setPlain (rig.processor.apvts, "cell", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (p.cellButton().isOn());
}

// What a view hides rests: its timers stop until the view shows it again (proof brings the
// spectrum back in SIMPLE).
TEST (DovetoneFixEditorIdle, HiddenWidgetsRestUntilTheirViewReturns)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);
    // Lists the running timers in a fixed order, so one comparison covers all seven widgets and a
    // failure shows which one differs.
    const auto running = [&p] {
        return juce::String (p.dial().isTimerRunning() ? "dial " : "") + (p.spectrum().isTimerRunning() ? "spectrum " : "")
               + (p.vu().isTimerRunning() ? "vu " : "") + (p.tubes().isTimerRunning() ? "tubes " : "")
               + (p.inMeter().isTimerRunning() ? "in " : "") + (p.outMeter().isTimerRunning() ? "out " : "")
               + (p.cellButton().isTimerRunning() ? "cell" : "");
    };

    EXPECT_EQ (running(), "dial ");
    rig.editor->toggleProof();
    EXPECT_EQ (running(), "dial spectrum ");
    // Proof goes off again so that the spectrum running in PRO below is due to the view alone.
    rig.editor->toggleProof();

    setPlain (rig.processor.apvts, "simple", 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_FALSE (rig.editor->isSimpleView());
    EXPECT_EQ (running(), "spectrum vu tubes in out cell");

    setPlain (rig.processor.apvts, "simple", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (running(), "dial ");
}
