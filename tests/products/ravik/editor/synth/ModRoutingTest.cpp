/*
 * Checks modulation routing from the editor's side, where a route is a source, a destination and
 * an amount parameter sharing one slot number. Drops on a ring knob, right clicks and edits in the
 * matrix page all work on these parameters, and the tests read them back to see the result.
 * Gesture counters confirm that a change is wrapped in one begin and one end per parameter. One
 * test sends presses through the real window, while others call the knob's handlers directly.
 */
#include "ParameterIds.h"
#include "SoundPageTestSupport.h"

using namespace ravik_test;

namespace
{
ModRingKnob& ringKnob (RavikEditor& e, size_t index)
{
    return *e.getSynthPage().getRingKnobs().at (index);
}

// Positions in the page's list of ring knobs, not destination numbers. Both pan positions lead to
// destination 10, while cutoff happens to have 8 for both; the last test pins this order.
constexpr size_t aPan = 2, bPan = 5, cutoff = 8;

// Slots count from 1, and the list holds all three parameters of each, so a gesture counter built
// on it also notices writes to routes a test expects to stay untouched.
juce::StringArray routeIds()
{
    juce::StringArray ids;
    for (int n = 1; n <= ravik::numModSlots; ++n)
        ids.addArray ({ ravik::modSourceId (n), ravik::modDestId (n), ravik::modAmountId (n) });
    return ids;
}

juce::DragAndDropTarget::SourceDetails dragOf (const juce::String& description)
{
    return { description, nullptr, {} };
}

// Calls mouseDown on the target directly, bypassing hit testing. The separate event component
// imitates a press that began on a child and reached the target as a mouse listener.
void mouseDownOn (juce::Component& target, juce::Component& listenerEventSource, bool right)
{
    const auto mods = right ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                            : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (5.0f, 5.0f);
    const juce::MouseEvent event (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &listenerEventSource,
                                  &listenerEventSource, juce::Time::getCurrentTime(), at,
                                  juce::Time::getCurrentTime(), 1, false);
    target.mouseDown (event);
}
} // namespace

TEST (ModRouting, DropsFillTheFirstFreeRouteAsOneGesturePerParameter)
{
    EditorRig rig (false);
    auto& p = rig.processor;
    auto& knob = ringKnob (*rig.editor, cutoff);
    ASSERT_EQ (knob.getDestination(), 8);

    EXPECT_TRUE (knob.isInterestedInDragSource (dragOf ("modsrc:5")));
    EXPECT_FALSE (knob.isInterestedInDragSource (dragOf ("lane:5")));

    // The counter is created just before the drag, so it sees the gestures of the drop and nothing
    // from the setup.
    GestureCounter gestures (p.apvts, routeIds());
    knob.itemDragEnter (dragOf ("modsrc:5"));
    EXPECT_TRUE (knob.isDragHovering());
    knob.itemDropped (dragOf ("modsrc:5"));
    EXPECT_FALSE (knob.isDragHovering());

    EXPECT_EQ (raw (p, "mod1Src"), 5.0f);
    EXPECT_EQ (raw (p, "mod1Dst"), 8.0f);
    EXPECT_EQ (raw (p, "mod1Amt"), 30.0f);
    for (const auto* id : { "mod1Src", "mod1Dst", "mod1Amt" })
    {
        EXPECT_EQ (gestures.begins[id], 1) << id;
        EXPECT_EQ (gestures.ends[id], 1) << id;
    }

    // Dropping the same source again isn't merged with route 1: it takes the next free slot, and
    // the knob then counts two routes.
    knob.itemDropped (dragOf ("modsrc:5"));
    EXPECT_EQ (raw (p, "mod2Src"), 5.0f);
    EXPECT_EQ (raw (p, "mod2Dst"), 8.0f);
    EXPECT_EQ (knob.countRoutes(), 2);

    // Every route busy: a further drop writes nothing.
    for (int n = 3; n <= 12; ++n)
        setRaw (p, ravik::modSourceId (n), 1.0f);
    // Routes 3 to 12 were given a source but no destination, which shows that a source other than
    // 0 is enough to make a slot busy. This counter starts after those writes, so it must stay at
    // zero.
    GestureCounter later (p.apvts, routeIds());
    knob.itemDropped (dragOf ("modsrc:6"));
    EXPECT_EQ (later.totalWrites(), 0);
    EXPECT_TRUE (later.begins.empty());
}

TEST (ModRouting, RightClickOnEitherPanKnobClearsEveryRouteAimedAtPanAndKeepsAmounts)
{
    EditorRig rig (false);
    auto& p = rig.processor;
    auto& e = *rig.editor;

    // Three kinds of route: one active on pan, one aimed at pan with its source OFF, and one
    // active on another destination. A right click must clear the first two and leave the third
    // alone.
    const auto aimAtPan = [&p] {
        setRaw (p, "mod1Src", 5.0f); setRaw (p, "mod1Dst", 10.0f); setRaw (p, "mod1Amt", -40.0f);
        setRaw (p, "mod4Src", 0.0f); setRaw (p, "mod4Dst", 10.0f); setRaw (p, "mod4Amt", 20.0f); // OFF source
        setRaw (p, "mod7Src", 6.0f); setRaw (p, "mod7Dst", 8.0f);                               // elsewhere
    };

    for (const auto index : { aPan, bPan })
    {
        for (const bool overInner : { false, true })
        {
            // The routes are set again on each pass because the right click of the pass before
            // cleared them.
            aimAtPan();
            auto& knob = ringKnob (e, index);
            EXPECT_EQ (knob.countRoutes(), 1); // an OFF source neither counts nor draws
            // Both pan knobs share destination 10, so the other one reports the same route and a
            // click on either clears it for both.
            EXPECT_EQ (ringKnob (e, index == aPan ? bPan : aPan).countRoutes(), 1);

            // A left press changes nothing.
            mouseDownOn (knob, knob, false);
            EXPECT_EQ (raw (p, "mod1Src"), 5.0f);

            GestureCounter gestures (p.apvts, routeIds());
            // The knob gets the event in both cases; what changes is whether it started on the
            // inner slider or on the knob itself. The casts give both branches of the conditional
            // one common type.
            auto& target = overInner ? static_cast<juce::Component&> (knob.getInnerKnob().getSlider())
                                     : static_cast<juce::Component&> (knob);
            mouseDownOn (knob, target, true);

            // Route 4 is cleared too, although it did not count above, so clearing goes by
            // destination and ignores whether the source is OFF.
            for (const auto* id : { "mod1Src", "mod1Dst", "mod4Src", "mod4Dst" })
            {
                EXPECT_EQ (raw (p, id), 0.0f) << id << overInner;
                EXPECT_EQ (gestures.begins[id], 1) << id;
                EXPECT_EQ (gestures.ends[id], 1) << id;
            }
            EXPECT_EQ (raw (p, "mod1Amt"), -40.0f);
            EXPECT_EQ (raw (p, "mod4Amt"), 20.0f);
            EXPECT_EQ (raw (p, "mod7Dst"), 8.0f);
            // Looking up with count avoids adding an entry, which the index operator would do.
            // Zero means that no gesture was opened on route 7's source.
            EXPECT_EQ (gestures.begins.count ("mod7Src"), 0u);
        }
    }
}

TEST (ModRouting, RightPressOverTheInnerKnobReachesTheRingKnob)
{
    // A real press through the window's peer, aimed at the inner slider that covers the knob.
    EditorRig rig (false);
    auto& p = rig.processor;
    auto& e = *rig.editor;
    // The synth page has to be the selected tab and the editor on the desktop before the press, as
    // a component has no peer until its window exists.
    e.selectTab (RavikEditor::synthTab);
    OnDesktop shown (e);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& knob = ringKnob (e, aPan);
    auto& slider = knob.getInnerKnob().getSlider();
    const auto at = e.getLocalPoint (&slider, slider.getLocalBounds().getCentre()).toFloat();
    // Makes sure that the slider is the component hit at this point; otherwise a press could reach
    // the ring knob directly and the test would prove nothing about the path through the child.
    ASSERT_EQ (e.getComponentAt (at.roundToInt()), &slider);

    // Sends a press and, 5 ms later, a release at the same spot. The peer reads button state from
    // the modifiers, so the empty set in the second event is what lets the button go.
    const auto press = [peer, at] (juce::ModifierKeys mods) {
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 1.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 1.0f, 0.0f,
                                now + 5);
    };

    setRaw (p, "mod2Src", 7.0f);
    setRaw (p, "mod2Dst", 10.0f);
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (raw (p, "mod2Src"), 7.0f); // the left button keeps its knob handling

    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (raw (p, "mod2Src"), 0.0f);
    EXPECT_EQ (raw (p, "mod2Dst"), 0.0f);
}

TEST (ModRouting, MatrixEditShowsAsAnArcWithinOneTick)
{
    EditorRig rig (false);
    auto& p = rig.processor;
    auto& knob = ringKnob (*rig.editor, cutoff);
    EXPECT_EQ (ModRingKnob::timerIntervalMs, 250);

    // The matrix writes the same parameters: route 3 = LFO 1 -> CUTOFF.
    auto& matrixSource = rig.editor->getModPage().getRoute (3).source;
    auto& matrixDest = rig.editor->getModPage().getRoute (3).destination;
    // Synchronous notification makes the change reach the parameter before the call returns, so it
    // can be checked right below. Item indexes count from 0 and match the parameter values: index
    // 5 gives source 5.
    matrixSource.setSelectedItemIndex (5, juce::sendNotificationSync);
    matrixDest.setSelectedItemIndex (8, juce::sendNotificationSync);
    setRaw (p, "mod3Amt", 50.0f);
    EXPECT_EQ (raw (p, "mod3Src"), 5.0f);
    EXPECT_EQ (raw (p, "mod3Dst"), 8.0f);
    EXPECT_EQ (knob.countRoutes(), 1);

    // The arc is drawn over the knob: compare the knob's pixels with and without the route.
    knob.setBounds (0, 0, 80, 90);
    knob.setVisible (true);
    const auto snapshot = [&knob] {
        juce::Image image (juce::Image::ARGB, 80, 90, true);
        juce::Graphics g (image);
        knob.paintEntireComponent (g, true);
        return image;
    };
    const auto withArc = snapshot();
    // Setting just the source to OFF removes the arc, while destination and amount keep their
    // values, so the two pictures differ by the route alone.
    setRaw (p, "mod3Src", 0.0f);
    const auto without = snapshot();

    // Counts differing pixels among the 7200 of the 80 by 90 image. The limit of 10 asks for a
    // visible arc without fixing its exact shape.
    int differing = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 80; ++x)
            differing += withArc.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 10);
}

TEST (ModRouting, ChipsNameTheirSourcesAndCarryTheDescription)
{
    EditorRig rig (false);
    const auto& chips = rig.editor->getSynthPage().getChips();
    const std::vector<std::pair<int, juce::String>> expected { { 3, "ENV3" }, { 4, "ENV4" }, { 5, "LFO1" }, { 6, "LFO2" },
                                                               { 7, "LFO3" }, { 8, "LFO4" }, { 11, "M1" },  { 12, "M2" } };
    // Stops the test on a size mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ (chips.size(), expected.size());
    for (size_t i = 0; i < chips.size(); ++i)
    {
        // The cast is unchecked, so it relies on the page putting nothing but ModSourceChip
        // objects in this list.
        auto& chip = static_cast<ModSourceChip&> (*chips[i]);
        EXPECT_EQ (chip.getSource(), expected[i].first);
        EXPECT_EQ (chip.getName(), expected[i].second);
        // This is the text that a ring knob accepts as a drop, so a changed prefix here would
        // break the drag between chip and knob.
        EXPECT_EQ (chip.dragDescription(), "modsrc:" + juce::String (expected[i].first));
        EXPECT_EQ (chip.getTooltip(), "Drag onto a ringed knob to route " + expected[i].second + " to it.");
    }

    // Ring knob destinations, in the order the page lists them.
    const int destinations[] = { 1, 3, 10, 2, 4, 10, 11, 12, 8, 9 };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (ringKnob (*rig.editor, i).getDestination(), destinations[i]) << i;
}
