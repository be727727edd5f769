/*
 * Drives the knob widget and its helpers through the same inputs a user or host would give them,
 * then reads back parameter, text, bounds or pixels. A change travels two ways: setReal alters a
 * parameter and the knob's label must follow, while text put in the label with a synchronous
 * notification must reach the parameter and come back reformatted. The drag slider gets hand-built
 * mouse events instead. Some cases leave state for the next one, so their order matters. Tests
 * that depend on timers or queued messages run the JUCE message loop for a short while.
 */
#include "NeonKnob.h"
#include "ValueText.h"
#include "EffectEditorLayout.h"
#include "FineSlider.h"
#include "TypedNumber.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const juce::Colour accent (0xffff5560);

TEST (TypedNumber, KeepsOnlyTheAllowedCharactersAndReadsTheLeadingNumber)
{
    // The filter runs before the number is read. In "1e3 Hz" it drops the space and the unit and
    // leaves "1e3", so 1000. The comma has to be in the set: if it were dropped, "3,5" would read
    // as 35 instead of stopping at 3.
    const juce::String knobChars ("0123456789.,-+eE");

    // The flag decides what text without a digit means: with true, "-" gives no value, and with
    // false, a lone "." counts as 0.
    const std::tuple<const char*, bool, std::optional<double>> cases[] = {
        { "-6 dB", true, -6.0 },
        { "1e3", true, 1000.0 },
        { "1e3 Hz", true, 1000.0 },
        { "  +4.5dB", true, 4.5 },
        { "3,5", true, 3.0 },          // a comma ends the number
        { "12.5.7", true, 12.5 },
        { "junk", true, std::nullopt },
        { "none", true, std::nullopt },// keeps only "e": not a number
        { "", true, std::nullopt },
        { "-", true, std::nullopt },
        { ".", false, 0.0 },
    };

    // Optionals are compared, so an empty result never passes for a typed 0.
    for (const auto& [text, requireDigit, expected] : cases)
        EXPECT_EQ (nui::readTypedNumber (text, knobChars, requireDigit), expected) << "'" << text << "'";
}

//==============================================================================
struct NeonKnobTest : public ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so parameters start from their defaults.
    // Being a member, the processor also outlives the knobs made in the test bodies, which are
    // attached to its state.
    nuitest::KitTestProcessor processor;
};

TEST_F (NeonKnobTest, LayoutOfNameKnobAndValue)
{
    nui::NeonKnob knob (processor.state, "gain", "GAIN", accent);

    // Name and value take 16 px each, at the top and the bottom. That leaves rows 16 to 94 for the
    // knob, and an inset of 2 px on each side makes it 76 by 74 at (2, 18).
    knob.setSize (80, 110);
    EXPECT_EQ (knob.getNameLabel().getBounds(), juce::Rectangle<int> (0, 0, 80, 16));
    EXPECT_EQ (knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 94, 80, 16));
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (2, 18, 76, 74));

    // With too little height the name is served first, the value gets the 4 px left over, and the
    // knob's area must end up empty instead of negative.
    knob.setSize (80, 20);
    EXPECT_EQ (knob.getNameLabel().getHeight(), 16);
    EXPECT_EQ (knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 16, 80, 4));
    EXPECT_TRUE (knob.getSlider().getBounds().isEmpty());
}

TEST_F (NeonKnobTest, ShowsTheParameterOwnTextWithItsUnit)
{
    nui::NeonKnob gain (processor.state, "gain", "GAIN", accent);
    nui::NeonKnob mix (processor.state, "mix", "MIX", accent);

    EXPECT_EQ (gain.getValueLabel().getText(), "0.0 dB");
    EXPECT_EQ (mix.getValueLabel().getText(), "100");   // no unit, no trailing space, no needless digit

    // Host automation reaches the text through the attachment.
    processor.setReal ("gain", -3.5f);
    // The label is read straight after the change without running the message loop, so on this
    // thread the update has to arrive synchronously.
    EXPECT_EQ (gain.getValueLabel().getText(), "-3.5 dB");
    EXPECT_NEAR (gain.getSlider().getValue(), -3.5, 1.0e-4);

    EXPECT_EQ (gain.getTitle(), "GAIN control");
    EXPECT_EQ (gain.getSlider().getTitle(), "GAIN");
}

TEST_F (NeonKnobTest, TypedValuesInTheParameterOwnUnits)
{
    // One typed entry and the real value the parameter must hold afterwards.
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };

    // The rows share one processor and run in order. "99" leaves gain at 24, and the two ignored
    // entries after it expect that same 24, so moving or removing rows changes what they prove. In
    // the last two rows the "k" multiplies by a thousand: 7.2 becomes 7200.
    const Case cases[] = {
        { "gain", "-6 dB", -6.0f },
        { "gain", "+4.5dB", 4.5f },
        { "gain", "99", 24.0f },         // clamped to the range
        { "gain", "junk", 24.0f },       // ignored
        { "gain", "none", 24.0f },       // a word with an "e" is not a number
        { "freq", "1e3", 1000.0f },
        { "freq", "1e6", 20000.0f },
        { "lowpass", "1e3", 800.0f },    // the range maximum is lower
        { "lowpass", "250.4 Hz", 250.0f },  // snapped to the interval
        { "freq", "7.2 kHz", 7200.0f },     // the kHz the knob shows reads back
        { "freq", "7.2k", 7200.0f },
    };

    for (const auto& c : cases)
    {
        nui::NeonKnob knob (processor.state, c.id, "K", accent);
        // The synchronous notification runs the label's listeners inside setText, so the parameter
        // can be checked in the next statement.
        knob.getValueLabel().setText (c.typed, juce::sendNotificationSync);

        EXPECT_NEAR (processor.getReal (c.id), c.expected, 1.0e-3f) << c.id << " typed '" << c.typed << "'";
        // This holds for ignored input too: after "junk" the label must show the unchanged
        // parameter again, not the word that was typed.
        EXPECT_EQ (knob.getValueLabel().getText(), nui::valuetext::forParameter (*knob.getParameter()))
            << "the typed text is replaced by the knob's formatting of the parameter";
    }
}

TEST_F (NeonKnobTest, DoubleClickReturnsToTheDefaultInRealUnits)
{
    nui::NeonKnob knob (processor.state, "freq", "FREQ", accent);
    // Moves away from the default of 1000 first, so that the double click has something to undo.
    processor.setReal ("freq", 5000.0f);

    auto& slider = knob.getSlider();
    // The knob was never given a size, so the slider needs bounds of its own for the click at (40,
    // 40) to land inside it. The last argument of the event is the click count.
    slider.setBounds (0, 0, 80, 80);
    slider.mouseDoubleClick (nuitest::mouseEventAt (slider, { 40.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, { 40.0f, 40.0f }, 2));

    EXPECT_NEAR (processor.getReal ("freq"), 1000.0f, 0.5f);   // not the middle of the skewed range
}

TEST_F (NeonKnobTest, AutomationDuringTypingWaitsUntilTheEditEnds)
{
    nui::NeonKnob knob (processor.state, "gain", "GAIN", accent);
    knob.setSize (80, 110);
    auto& label = knob.getValueLabel();

    // Opening the editor is what puts the label in the state under test; the assertion stops here
    // if that fails, since the rest would then prove nothing.
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    processor.setReal ("gain", 6.0f);
    EXPECT_EQ (label.getText(), "0.0 dB");

    // Passing true discards the editor's contents, so the old "0.0 dB" is not written back over
    // the automated 6 dB.
    label.hideEditor (true);
    // Gives a refresh that was put on the message queue the chance to run before the text is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (label.getText(), "6.0 dB");
}

// An id the processor does not know leaves the parameter pointer null, so each path that uses it
// has to cope: the first text, the default for a double click, and typed input.
TEST_F (NeonKnobTest, UnknownParameterTurnsButMovesNothing)
{
    nui::NeonKnob knob (processor.state, "nothing", "GHOST", accent);

    EXPECT_EQ (knob.getParameter(), nullptr);
    EXPECT_TRUE (knob.getValueLabel().getText().isEmpty());
    EXPECT_FALSE (knob.getSlider().isDoubleClickReturnEnabled());

    knob.getValueLabel().setText ("5", juce::sendNotificationSync);
    EXPECT_EQ (knob.getValueLabel().getText(), "5");   // neither read nor replaced
}

//==============================================================================
struct FineSliderTest : public ::testing::Test
{
    // A range of 0 to 100 makes the value equal to the percentage of the sweep, so expected values
    // follow directly from pixels: 24 of 240 px is 10.
    FineSliderTest()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (0.0, 100.0);
        slider.setBounds (0, 0, 100, 100);
    }

    // Only x varies. The rotary style adds horizontal and vertical movement, so keeping y at the
    // height of the press leaves the horizontal distance as the whole drag.
    void down (float x, juce::ModifierKeys mods = {})
    {
        slider.mouseDown (nuitest::mouseEventAt (slider, { x, 50.0f }, mods.withFlags (juce::ModifierKeys::leftButtonModifier), start));
    }

    void drag (float x, juce::ModifierKeys mods = {})
    {
        // Each drag event carries the same press position, as real events within one gesture do,
        // while the modifiers may differ from one event to the next.
        slider.mouseDrag (nuitest::mouseEventAt (slider, { x, 50.0f }, mods.withFlags (juce::ModifierKeys::leftButtonModifier), start));
    }

    nui::FineSlider slider;
    const juce::Point<float> start { 50.0f, 50.0f };
    const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
};

TEST_F (FineSliderTest, FullSweepTakes240PixelsOr1400WithShift)
{
    down (50.0f);
    drag (170.0f);
    EXPECT_NEAR (slider.getValue(), 50.0, 1.0e-6);   // 120 of 240 px
    // Ends the first gesture, so the second press starts afresh from the value set below.
    slider.mouseUp (nuitest::mouseEventAt (slider, { 170.0f, 50.0f }, {}, start));

    slider.setValue (0.0);
    down (50.0f, shift);
    drag (190.0f, shift);
    EXPECT_NEAR (slider.getValue(), 10.0, 1.0e-6);   // 140 of 1400 px
}

TEST_F (FineSliderTest, ShiftInMidDragChangesTheRateFromThatPointWithoutAJump)
{
    down (50.0f);
    drag (98.0f);                  // 48 px at 240: 20
    EXPECT_NEAR (slider.getValue(), 20.0, 1.0e-6);

    // The change of rate has to take the current position and value as its new origin. If the
    // whole 48 px were measured again at 1400, the value would fall from 20 to about 3.4.
    drag (98.0f, shift);           // pressing Shift alone moves nothing
    EXPECT_NEAR (slider.getValue(), 20.0, 1.0e-6);
    drag (168.0f, shift);          // 70 px at 1400: +5
    EXPECT_NEAR (slider.getValue(), 25.0, 1.0e-6);

    drag (192.0f);                 // released: 24 px at 240: +10
    EXPECT_NEAR (slider.getValue(), 35.0, 1.0e-6);
    // The release of Shift set a new origin at x 168 with value 25, so returning to that x must
    // give exactly 25 again.
    drag (168.0f);                 // and back again
    EXPECT_NEAR (slider.getValue(), 25.0, 1.0e-6);
}

} // namespace

namespace
{

TEST_F (NeonKnobTest, ActivityEasesUpFastDownSlowAndGlowsOnlyAboveTheThreshold)
{
    nui::NeonKnob knob (processor.state, "gain", "GAIN", accent);
    knob.setSize (80, 110);
    // The picture without activity is the reference for the glow checks below.
    const auto quiet = nuitest::paintComponent (knob);

    float level = 1.0f;
    // The source reads the local variable by reference, so assigning to it steers the following
    // steps. They are called by hand, and since the message loop is not run here, no timer tick
    // can come between them.
    knob.setActivitySource ([&level] { return level; });
    // Rising covers 55 % of the remaining distance per step: 0 to 0.55, then 0.55 + 0.45 * 0.55 =
    // 0.7975.
    knob.stepActivity();
    EXPECT_NEAR (knob.getActivity(), 0.55f, 1.0e-6f);
    knob.stepActivity();
    EXPECT_NEAR (knob.getActivity(), 0.55f + 0.45f * 0.55f, 1.0e-6f);

    // The glow shows behind the knob, near its edge where the dial does not cover it.
    const auto lit = nuitest::paintComponent (knob);
    // Looks at a 6 px strip along the left edge, beside the dial, and counts pixels that differ
    // from the quiet background by more than the tolerance of 3.
    EXPECT_GT (nuitest::countPixelsDifferentFrom (lit, { 0, 16, 6, 78 }, quiet.getPixelAt (2, 50), 3), 0);

    level = 0.0f;
    const float before = knob.getActivity();
    // Falling keeps 88 % per step, so 0.7975 becomes about 0.702.
    knob.stepActivity();
    EXPECT_NEAR (knob.getActivity(), before * 0.88f, 1.0e-6f);

    level = 7.0f; // clamped to 1
    knob.stepActivity();
    EXPECT_LE (knob.getActivity(), 1.0f);

    // Each step builds on the previous level, so a single NaN let in would stay there for good.
    level = std::numeric_limits<float>::quiet_NaN();
    knob.stepActivity();
    EXPECT_TRUE (std::isfinite (knob.getActivity()));

    // Removing the source drops the level to zero at once, without the slow fall, and the strip
    // must look quiet again.
    knob.setActivitySource ({});
    EXPECT_FALSE (knob.hasActivitySource());
    EXPECT_EQ (knob.getActivity(), 0.0f);
    EXPECT_TRUE (nuitest::countPixelsDifferentFrom (nuitest::paintComponent (knob), { 0, 16, 6, 78 }, quiet.getPixelAt (2, 50), 3) == 0);
}

TEST_F (NeonKnobTest, ActivityTimerRunsOnlyWithASource)
{
    nui::NeonKnob knob (processor.state, "gain", "GAIN", accent);
    knob.setActivitySource ([] { return 1.0f; });
    // From zero, n steps reach 1 - 0.45^n, so passing 0.9 takes at least three timer ticks within
    // these 150 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_GT (knob.getActivity(), 0.9f);

    knob.setActivitySource ({});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
    EXPECT_EQ (knob.getActivity(), 0.0f);
}

} // namespace

// A parameter left with the framework's default text shows three significant digits and kHz
// from 1000 Hz on; one with its own format keeps it.
TEST (NeonKnobValueText, ThreeSignificantDigitsAndKilohertz)
{
    struct Case
    {
        double value;
        const char* unit;
        // Decimals the parameter's step justifies. They limit the three significant digits: 8 %
        // with one decimal reads "8.0", not "8.00". The limit does not carry over unchanged to
        // kHz, where 1000 Hz with none still reads "1.00 kHz".
        int stepDecimals;
        const char* expected;
    };
    // Values that round to zero must lose their sign, so -0.01 dB reads "0.0 dB".
    const Case cases[] = {
        { 6800.0, "Hz", 1, "6.80 kHz" }, { 19557.0, "Hz", 1, "19.6 kHz" }, { 999.0, "Hz", 1, "999 Hz" },
        { 1000.0, "Hz", 0, "1.00 kHz" }, { 280.0, "ms", 2, "280 ms" },     { 1.0, "Hz", 3, "1.00 Hz" },
        { 70.0, "%", 1, "70.0 %" },      { 8.0, "%", 1, "8.0 %" },         { 100.0, "%", 1, "100 %" },
        { 0.0, "dB", 1, "0.0 dB" },      { -0.01, "dB", 1, "0.0 dB" },     { -12.5, "dB", 1, "-12.5 dB" },
        { 0.0, "st", 0, "0 st" },        { 0.25, "", 3, "0.250" },         { 3.0, "", 0, "3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nui::valuetext::compact (c.value, c.unit, c.stepDecimals), c.expected) << c.value << " " << c.unit;

    using namespace juce;
    AudioParameterFloat plain (ParameterID { "p", 1 }, "P", NormalisableRange<float> (20.0f, 20000.0f, 0.1f), 6800.0f,
                               AudioParameterFloatAttributes().withLabel ("Hz"));
    EXPECT_TRUE (nui::valuetext::usesDefaultFormat (plain));
    EXPECT_EQ (nui::valuetext::forParameter (plain), "6.80 kHz");

    // The parameter's own function supplies just the number. It is not turned into kHz, but the
    // label's unit is still added after it.
    AudioParameterFloat own (ParameterID { "o", 1 }, "O", NormalisableRange<float> (20.0f, 20000.0f, 0.1f), 6800.0f,
                             AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (
                                 [] (float v, int) { return String (roundToInt (v)); }));
    EXPECT_FALSE (nui::valuetext::usesDefaultFormat (own));
    EXPECT_EQ (nui::valuetext::forParameter (own), "6800 Hz");

    AudioParameterInt steps (ParameterID { "i", 1 }, "I", -24, 24, 3);
    EXPECT_EQ (nui::valuetext::forParameter (steps), "3");
}

// In a slot much taller than wide the name, knob and value stay together in the middle.
TEST_F (NeonKnobTest, TallSlotKeepsNameKnobAndValueTogether)
{
    nui::NeonKnob knob (processor.state, "gain", "GAIN", accent);
    // The 80 px width limits the knob to 76 px. With 16 px for each text and two gaps of 2 px the
    // group is 112 px high, leaving 144 px above and below.
    knob.setSize (80, 400);
    const auto name = knob.getNameLabel().getBounds(), slider = knob.getSlider().getBounds(),
               value = knob.getValueLabel().getBounds();
    EXPECT_EQ (slider.getHeight(), 76);
    EXPECT_EQ (slider.getY(), name.getBottom() + 2);
    EXPECT_EQ (value.getY(), slider.getBottom() + 2);
    EXPECT_NEAR (name.getY(), 400 - value.getBottom(), 1);
}

// The shared knob panel of the effect editors: in a low window the tubes give way before the
// knobs do; in a tall one they keep their full height.
TEST (EffectEditorLayout, TubesGiveWayBeforeTheKnobs)
{
    juce::Component tubes;
    // Owns the components, while the second list passes plain pointers to the layout in the same
    // order.
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<juce::Component*> knobs;
    for (int i = 0; i < 9; ++i)
        knobs.push_back (owned.emplace_back (std::make_unique<juce::Component>()).get());

    struct Case { int middleHeight, tubeHeight, knobHeight; };
    // Caption, tubes and knob leave the same 62 px in each case: 400 - 24 - 54 - 260, 220 - 24 -
    // 38 - 96 and 180 - 24 - 24 - 70. A change to one of these heights therefore has to be made up
    // in another.
    for (const auto& c : { Case { 400, 54, 260 }, Case { 220, 38, 96 }, Case { 180, 24, 70 } })
    {
        // The call sets the bounds of the tubes and knobs itself. The same components serve all
        // three heights, so nothing may depend on their earlier bounds.
        const auto placed = nui::effectlayout::placeKnobPanel ({ 30, 178, 1080, c.middleHeight }, tubes, knobs);
        EXPECT_EQ (placed.caption.getHeight(), 24) << c.middleHeight;
        EXPECT_EQ (tubes.getHeight(), c.tubeHeight) << c.middleHeight;
        EXPECT_EQ (knobs[0]->getHeight(), c.knobHeight) << c.middleHeight;
        EXPECT_EQ (knobs[8]->getRight(), tubes.getRight()) << c.middleHeight;
    }
}
