#include "SoundPageTestSupport.h"

using namespace ravik_test;

namespace
{
juce::String sectionTitleAtTop (RavikEditor& e)
{
    // The first strip of the rack is the one in the top-left corner.
    const FxRackPage::Section* top = nullptr;
    const auto before = [] (juce::Rectangle<int> a, juce::Rectangle<int> b) {
        return a.getY() < b.getY() || (a.getY() == b.getY() && a.getX() < b.getX());
    };
    for (const auto& s : e.getFxPage().getSections())
        if (! s->frame.isEmpty() && (top == nullptr || before (s->frame, top->frame)))
            top = s.get();
    return top != nullptr ? top->title : juce::String();
}
} // namespace

TEST (RavikFxRack, ArrowsReorderTheRackAndStopAtTheEnds)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::fxTab);
    const auto& sections = e.getFxPage().getSections();
    ASSERT_EQ (sections.size(), 8u);
    EXPECT_EQ (p.fxOrderString(), "0,1,2,3,4,5,6,7");
    EXPECT_EQ (sectionTitleAtTop (e), "DISTORT");

    sections[0]->upButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (p.fxOrderString(), "0,1,2,3,4,5,6,7"); // the first cannot move earlier

    const auto defaultWord = p.engine.effectOrder();
    sections[0]->downButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (p.fxOrderString(), "1,0,2,3,4,5,6,7");
    EXPECT_NE (p.engine.effectOrder(), defaultWord); // the audio side's packed order follows
    EXPECT_EQ (sectionTitleAtTop (e), "CHORUS"); // the rack relaid out at once
    EXPECT_EQ (sections[1]->frame.getPosition(), juce::Point<int>());

    sections[7]->downButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (p.fxOrderString(), "1,0,2,3,4,5,6,7"); // nor the last later

    // A restored order shows at the next layout.
    p.setFxOrderString ("7,6,5,4,3,2,1,0");
    e.resized();
    EXPECT_EQ (sectionTitleAtTop (e), "WIDTH");
}

TEST (RavikFxRack, SectionsHoldTheirWidgetsInOrder)
{
    EditorRig rig (false);
    const auto& sections = rig.editor->getFxPage().getSections();
    const int widgetCounts[] = { 4, 4, 4, 4, 4, 3, 2, 2 };
    const char* const titles[] = { "DISTORT", "CHORUS", "PHASER", "DELAY", "REVERB", "EQ", "COMP", "WIDTH" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (sections[(size_t) i]->id, i);
        EXPECT_EQ (sections[(size_t) i]->title, titles[i]);
        EXPECT_EQ ((int) sections[(size_t) i]->widgets().size(), widgetCounts[i]) << titles[i];
    }

    // EQ: its switch (no parameter of its own), then its two knobs.
    EXPECT_EQ (sections[5]->widgets()[0], sections[5]->onButton.get());
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NE (dynamic_cast<nui::NeonKnob*> (sections[5]->widgets()[i]), nullptr);

    // DELAY: ON, then the nine tempo divisions starting at 1/4, no FREE.
    auto* delayChoice = dynamic_cast<juce::ComboBox*> (sections[3]->widgets()[1]);
    ASSERT_NE (delayChoice, nullptr);
    EXPECT_EQ (delayChoice->getNumItems(), 9);
    EXPECT_EQ (delayChoice->getItemText (0), "1/4");
    EXPECT_EQ (delayChoice->getItemText (8), "1/16T");

    // Every strip's widgets are children of the page.
    for (const auto& section : sections)
        for (auto* w : section->widgets())
            EXPECT_EQ (w->getParentComponent(), &rig.editor->getFxPage()) << section->title;
}

TEST (RavikInstrumentPage, EngineButtonsAreARadioGroupWritingOneGesture)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::instrumentTab);

    for (const int engine : { 2, 2, 1, 0 })
    {
        GestureCounter gestures (p.apvts, { "engine" });
        e.getInstrumentPage().getEngineButton (engine).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (raw (p, "engine"), (float) engine);
        EXPECT_EQ (gestures.begins["engine"], 1) << engine;
        EXPECT_EQ (gestures.ends["engine"], 1) << engine;
        EXPECT_EQ (gestures.writes["engine"], 1) << engine;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (e.getInstrumentPage().getEngineButton (i).getToggleState(), i == engine) << engine << " " << i;
    }
}

TEST (RavikInstrumentPage, HostEngineChangeShowsOnSynthWithinOneTick)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::synthTab);
    for (auto* c : e.getSynthPage().getWavetableOnly())
        EXPECT_TRUE (shownInEditor (e, *c));

    setRaw (p, "engine", 1.0f); // the host, not the editor
    e.timerCallback();
    for (auto* c : e.getSynthPage().getWavetableOnly())
        EXPECT_FALSE (shownInEditor (e, *c));
    EXPECT_TRUE (shownInEditor (e, e.getSynthPage().getEditOnInstrumentButton()));
    EXPECT_TRUE (e.getInstrumentPage().getEngineButton (1).getToggleState());
    EXPECT_FALSE (e.getInstrumentPage().getEngineButton (0).getToggleState());

    // Filter, envelopes, voice and macros stay, and so do both envelope curves.
    auto& synth = e.getSynthPage();
    EXPECT_TRUE (shownInEditor (e, synth.getFilterMode()));
    EXPECT_TRUE (shownInEditor (e, synth.getMacro (1)));
    EXPECT_TRUE (shownInEditor (e, synth.getCutoff()));
    for (int n = 0; n < 2; ++n)
        EXPECT_TRUE (shownInEditor (e, synth.getEnvelopeCurve (n)));

    // The pluck and hammer controls stay on their page whatever the engine.
    e.selectTab (RavikEditor::instrumentTab);
    for (auto* c : e.getInstrumentPage().getChildren())
        if (dynamic_cast<juce::Label*> (c) == nullptr) // the panel captions are painted, their labels hidden
            EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (shownInEditor (e, e.getInstrumentPage().getDropZone()));
}

TEST (RavikSynthPage, SubLineText)
{
    struct Case { float level, octave, hz; const char* text; };
    for (const auto& c : { Case { 0.4f, 0.0f, 261.63f, "" }, Case { 1.0f, 0.0f, 261.63f, "SUB 130.8 Hz  C3" },
                           Case { 1.0f, 1.0f, 261.63f, "SUB 65.4 Hz  C2" }, Case { 1.0f, 0.0f, 0.0f, "SUB: play a note" } })
        EXPECT_EQ (SynthPage::subLineText (c.level, c.octave, c.hz), juce::String (c.text));

    // The timer reads the last note only while a voice sounds.
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::synthTab);
    setRaw (p, "subLevel", juce::jmax (1.0f, p.apvts.getParameter ("subLevel")->getNormalisableRange().end));
    setRaw (p, "subOct", 0.0f);
    e.timerCallback();
    EXPECT_EQ (e.getSynthPage().getSubLine().getText(), "SUB: play a note");

    // Middle C held through the processor: the engine reports a sounding voice and its note.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    p.processBlock (block, notes);
    ASSERT_GT (p.engine.activeVoiceCount(), 0);
    e.timerCallback();
    EXPECT_EQ (e.getSynthPage().getSubLine().getText(), "SUB 130.8 Hz  C3");
    p.releaseResources();
}

TEST (RavikSynthPage, TooltipsUseNeutralWording)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto* filterMode = &e.getSynthPage().getFilterMode();
    EXPECT_EQ (filterMode->getTooltip(), "Per-voice filter type. LADDER is the 4-pole tanh ladder-style filter.");
    EXPECT_TRUE (e.getInstrumentPage().getEngineButton (1).getTooltip().startsWith (
        "Extended Karplus-Strong string with a real body IR - build the guitar"));
}

TEST (RavikFxRack, SwitchesSayTheirStateAndTheEqSwitchSetsItsGainsAside)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::fxTab);
    const auto& sections = e.getFxPage().getSections();

    // A switch reads what it is, however it got there: a click, or the host.
    auto& delay = *sections[3]->onButton;
    EXPECT_EQ (delay.getButtonText(), delay.getToggleState() ? "ON" : "OFF");
    setRaw (p, "dlyOn", 0.0f);
    EXPECT_EQ (delay.getButtonText(), "OFF");
    delay.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (raw (p, "dlyOn"), 1.0f);
    EXPECT_EQ (delay.getButtonText(), "ON");

    // The EQ: on while a gain is off 0 dB; OFF flattens both as gestures, ON brings them back.
    auto& eq = *sections[5]->onButton;
    setRaw (p, "eqLow", 0.0f);
    setRaw (p, "eqHigh", 0.0f);
    e.timerCallback();
    EXPECT_EQ (eq.getButtonText(), "OFF");
    eq.triggerClick(); // nothing set aside: nothing to switch on
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (eq.getToggleState());

    setRaw (p, "eqLow", 3.0f);
    setRaw (p, "eqHigh", -2.5f);
    e.timerCallback();
    EXPECT_EQ (eq.getButtonText(), "ON");
    {
        GestureCounter gestures (p.apvts, { "eqLow", "eqHigh" });
        eq.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (gestures.begins["eqLow"], 1);
        EXPECT_EQ (gestures.begins["eqHigh"], 1);
    }
    EXPECT_EQ (raw (p, "eqLow"), 0.0f);
    EXPECT_EQ (raw (p, "eqHigh"), 0.0f);
    EXPECT_EQ (eq.getButtonText(), "OFF");
    eq.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NEAR (raw (p, "eqLow"), 3.0f, 1.0e-4f);
    EXPECT_NEAR (raw (p, "eqHigh"), -2.5f, 1.0e-4f);
    EXPECT_EQ (eq.getButtonText(), "ON");
}

TEST (RavikFxRack, DraggingAStripDialMovesItsParameter)
{
    // A real drag through the window, on the dial of DISTORT's MIX knob.
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& p = rig.processor;
    e.selectTab (RavikEditor::fxTab);
    OnDesktop shown (e);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& slider = e.getFxPage().getSections()[0]->knobs.back()->getSlider();
    const auto at = e.getLocalPoint (&slider, slider.getLocalBounds().getCentre()).toFloat();
    ASSERT_EQ (e.getComponentAt (at.roundToInt()), &slider);

    setRaw (p, "dstMix", 50.0f);
    const auto before = raw (p, "dstMix");
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, left, 1.0f, 0.0f, now);
    for (int step = 1; step <= 10; ++step)
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at - juce::Point<float> (0.0f, 4.0f * (float) step),
                                left, 1.0f, 0.0f, now + 10 * step);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at - juce::Point<float> (0.0f, 40.0f),
                            juce::ModifierKeys(), 1.0f, 0.0f, now + 120);
    EXPECT_GT (raw (p, "dstMix"), before + 5.0f); // dragged up: more
}
