/*
 * Checks the level meter and the VU meter at two depths. Many tests feed amplitudes straight into
 * the ballistics objects, one step per tick, and compare bar, needle, peak and lamp state with
 * expected figures. Others build the components themselves, call timerCallback and mouseDown
 * directly, and watch the source polling, the reference switch and the repaint flag. A last test
 * checks the VU face geometry over a range of sizes. Clicking the VU reference needs a paint
 * first, since its area is empty until then.
 */
#include <gtest/gtest.h>

#include "LevelMeter.h"
#include "VuMeter.h"

#include "KitPixels.h"

#include <cmath>

namespace
{

// Amplitude 1 is 0 dB: -6 dB gives about 0.501 and -18 dB about 0.126.
float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }

//==============================================================================
struct ClipCase
{
    float amplitude;
    bool lit;
};

class LevelClipThreshold : public ::testing::TestWithParam<ClipCase> {};

TEST_P (LevelClipThreshold, LampLightsFromMinusPointOneDb)
{
    nui::LevelBallistics b;
    b.step (GetParam().amplitude);
    EXPECT_EQ (b.clipLit(), GetParam().lit) << "amplitude " << GetParam().amplitude;
    EXPECT_EQ (b.clipTicks, GetParam().lit ? 45 : 0);
}

// The limit of -0.1 dB is an amplitude of about 0.98855, so 0.989 and 0.988 sit on either side of
// it. A negative level does not light the lamp, so the sign is not dropped, and a NaN must leave
// it dark as well.
INSTANTIATE_TEST_SUITE_P (Amplitudes, LevelClipThreshold,
                          ::testing::Values (ClipCase { 1.0f, true },     // 0 dBFS
                                             ClipCase { 0.989f, true },   // -0.096 dB
                                             ClipCase { 0.988f, false },  // -0.105 dB
                                             ClipCase { 1.5f, true },     // over full scale
                                             ClipCase { 0.5f, false },
                                             ClipCase { 0.0f, false },
                                             ClipCase { -1.0f, false },
                                             ClipCase { std::nanf (""), false }));

TEST (LevelBallistics, ClipLampHoldsFortyFiveTicksThenGoesOut)
{
    nui::LevelBallistics b;
    b.step (1.0f);
    // The loud step loads 45 and each silent step takes one off, so the lamp is still lit at 1
    // after step 44 and out at 0 after step 45.
    for (int tick = 1; tick <= 44; ++tick)
    {
        b.step (0.0f);
        ASSERT_TRUE (b.clipLit()) << "tick " << tick;
    }
    b.step (0.0f);
    EXPECT_FALSE (b.clipLit());
}

TEST (LevelBallistics, BarFallsAQuarterPerTickWhileThePeakHoldsThenFalls)
{
    nui::LevelBallistics b;
    b.step (dbToGain (-12.0f));
    // The bar maps -60..0 dB to 0..1, so -12 dB is (60 - 12) / 60 = 0.8.
    const float loud = 48.0f / 60.0f;
    ASSERT_NEAR (b.barLevel, loud, 1e-5f);
    ASSERT_NEAR (b.peakLevel, loud, 1e-5f);

    float expectedBar = loud;
    float expectedPeak = loud;
    for (int tick = 1; tick <= 60; ++tick)
    {
        b.step (0.0f);
        expectedBar *= 0.75f;
        // The bar is lowered first because the marker may not fall below the bar of the same tick.
        // From tick 30 the marker loses 0.012 per tick; by tick 60 that is 31 falls, or 0.372,
        // leaving about 0.428.
        if (tick >= 30)
            expectedPeak = std::max (expectedPeak - 0.012f, expectedBar);

        ASSERT_NEAR (b.barLevel, expectedBar, 1e-5f) << "tick " << tick;
        ASSERT_NEAR (b.peakLevel, expectedPeak, 1e-5f) << "tick " << tick;
        if (tick <= 29)
        {
            ASSERT_NEAR (b.peakLevel, loud, 1e-6f) << "the marker holds for 29 ticks, tick " << tick;
        }
    }
    EXPECT_LT (b.peakLevel, loud - 0.3f);
}

TEST (LevelBallistics, RiseIsInstantAndThePeakFollowsALouderBar)
{
    nui::LevelBallistics b;
    b.step (dbToGain (-30.0f));
    for (int i = 0; i < 10; ++i)
        b.step (0.0f);
    b.step (dbToGain (-6.0f));
    EXPECT_NEAR (b.barLevel, 0.9f, 1e-5f);
    EXPECT_NEAR (b.peakLevel, 0.9f, 1e-5f);
    // The hold is started afresh at 30, whatever the earlier peak had left.
    EXPECT_EQ (b.holdTicks, 30);
}

TEST (LevelBallistics, LevelsAboveFullScaleFillTheBarAndReadPositive)
{
    nui::LevelBallistics b;
    b.step (dbToGain (3.5f));
    EXPECT_FLOAT_EQ (b.barLevel, 1.0f);
    EXPECT_NEAR (b.shownValue, 3.5f, 1e-4f);
    EXPECT_EQ (nui::LevelMeter::readoutText (b.shownValue), "3.5");
}

TEST (LevelMeter, ReadoutText)
{
    const std::pair<float, const char*> cases[] = {
        { -100.0f, "--" }, { -60.0f, "--" }, { -59.5f, "--" }, { -59.4f, "-59.4" },
        { -12.34f, "-12.3" }, { 0.0f, "0.0" }, { 1.44f, "1.4" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (nui::LevelMeter::readoutText (value), juce::String (text)) << value;
}

TEST (LevelMeter, PollsItsSourceOnlyWhenOneIsSet)
{
    nui::LevelMeter meter (juce::Colours::cyan, "OUT");
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);

    // With no source the callback must not take a step, so the figure stays at its starting value
    // of -100.
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getBallistics().shownValue, -100.0f) << "no source: nothing moves";
    EXPECT_FLOAT_EQ (meter.getBallistics().barLevel, 0.0f);

    int calls = 0;
    meter.setSource ([&calls] { ++calls; return 0.5f; });
    meter.timerCallback();
    meter.timerCallback();
    EXPECT_EQ (calls, 2);
    EXPECT_NEAR (meter.getBallistics().shownValue, -6.02f, 0.01f);
}

//==============================================================================
void stepFor (nui::VuBallistics& b, float level, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        b.step (level);
}

TEST (VuBallistics, ScaleMapping)
{
    // The position is the voltage ratio to +3 VU, 10^((vu - 3) / 20): 0 VU gives 10^-0.15 = 0.708
    // and -20 VU gives 10^-1.15 = 0.0708. Values above +3 are held at 1.
    EXPECT_FLOAT_EQ (nui::VuBallistics::positionForVu (3.0f), 1.0f);
    EXPECT_NEAR (nui::VuBallistics::positionForVu (0.0f), 0.708f, 0.001f);
    EXPECT_NEAR (nui::VuBallistics::positionForVu (-20.0f), 0.0708f, 0.0001f);
    EXPECT_FLOAT_EQ (nui::VuBallistics::positionForVu (10.0f), 1.0f);
    EXPECT_NEAR (nui::VuBallistics::angleForPosition (0.0f), -0.72f, 1e-6f);
    EXPECT_NEAR (nui::VuBallistics::angleForPosition (1.0f), 0.72f, 1e-6f);
}

TEST (VuBallistics, SilenceRestsJustAboveTheStartWithTheLampOff)
{
    nui::VuBallistics b;
    stepFor (b, 0.0f, 200);
    // 0.0056 is 10^(-45 / 20), the position of -42 VU, which is -60 dBFS at the -18 reference.
    EXPECT_NEAR (b.needle, 0.0056f, 0.0002f);
    EXPECT_FALSE (b.peakLit());
}

TEST (VuBallistics, StepToZeroVuSettlesLikeADampedSpring)
{
    // From rest in silence to exactly 0 VU (-18 dBFS): 99 % after 13 steps of 1/60 s, a small
    // overshoot, and within 1 % of the target for good from step 28.
    nui::VuBallistics b;
    stepFor (b, 0.0f, 200);
    const float target = nui::VuBallistics::positionForVu (0.0f);

    int firstNear = -1, lastOutside = 0;
    float highest = 0.0f;
    for (int tick = 1; tick <= 120; ++tick)
    {
        b.step (dbToGain (-18.0f));
        highest = std::max (highest, b.needle);
        // firstNear keeps the first tick to reach 99 %, while lastOutside is overwritten on each
        // tick outside the 1 % band and so ends as the last one.
        if (firstNear < 0 && b.needle >= 0.99f * target)
            firstNear = tick;
        if (std::abs (b.needle - target) > 0.01f * target)
            lastOutside = tick;
    }
    EXPECT_EQ (firstNear, 13);
    EXPECT_GT (highest, target * 1.03f);
    EXPECT_LT (highest, target * 1.08f);
    EXPECT_EQ (lastOutside, 27);
    EXPECT_TRUE (b.peakLit()) << "0 VU is at the lamp's threshold";
}

TEST (VuBallistics, OverloadHitsTheStopReboundsAndSettlesAtFullScale)
{
    nui::VuBallistics b;
    int firstPast = -1;
    bool hitStop = false;
    for (int tick = 1; tick <= 45; ++tick)
    {
        // +6 VU lies past the end of the scale, so the needle aims for 1.0 and only its overshoot
        // carries it to the stop.
        b.step (dbToGain (-12.0f)); // +6 VU
        if (firstPast < 0 && b.needle >= 1.0f)
            firstPast = tick;
        // Exact equality works because the needle is placed on the stop itself when it would go
        // past; its speed is already reversed in that same step.
        if (b.needle == nui::VuBallistics::highStop)
        {
            hitStop = true;
            EXPECT_LT (b.needleVelocity, 0.0f) << "bounces back";
        }
        EXPECT_LE (b.needle, nui::VuBallistics::highStop);
    }
    EXPECT_EQ (firstPast, 13);
    EXPECT_TRUE (hitStop);
    EXPECT_NEAR (b.needle, 1.0f, 0.002f);
    EXPECT_TRUE (b.peakLit());
}

TEST (VuBallistics, ReferenceSwitchMovesZeroVuAndTheLamp)
{
    nui::VuBallistics b;
    stepFor (b, dbToGain (-12.0f), 60);
    EXPECT_NEAR (b.needle, 1.0f, 0.002f) << "+6 VU at -18";

    b.flipReference();
    EXPECT_FLOAT_EQ (b.referenceDb, -14.0f);
    stepFor (b, dbToGain (-12.0f), 120);
    EXPECT_NEAR (b.needle, nui::VuBallistics::positionForVu (2.0f), 0.002f) << "+2 VU at -14";
    EXPECT_TRUE (b.peakLit());

    // -18 dBFS reads -4 VU: the lamp goes out 40 steps after the level dropped below 0 VU.
    for (int tick = 1; tick <= 40; ++tick)
    {
        b.step (dbToGain (-18.0f));
        // The lamp stays on for 39 steps at the lower level and goes out on the fortieth.
        EXPECT_EQ (b.peakLit(), tick < 40) << "tick " << tick;
    }
    stepFor (b, dbToGain (-18.0f), 120);
    EXPECT_NEAR (b.needle, nui::VuBallistics::positionForVu (-4.0f), 0.002f);

    b.flipReference();
    EXPECT_FLOAT_EQ (b.referenceDb, -18.0f);
}

TEST (VuMeter, ClickOnTheReferenceFlipsItAndElsewhereClearsTheLamp)
{
    nui::VuMeter meter (juce::Colours::orange);
    meter.setBounds (0, 0, 160, 100);
    EXPECT_EQ (meter.getTimerInterval(), 16);
    EXPECT_EQ (nui::VuMeter::referenceText (-18.0f), "0=-18dBFS");

    meter.source = [] { return dbToGain (-12.0f); };
    meter.timerCallback();
    ASSERT_TRUE (meter.getBallistics().peakLit());

    auto click = [&meter] (juce::Point<float> at) { meter.mouseDown (nuitest::mouseEventAt (meter, at)); };

    // The same point lies inside the reference area once that has been painted, yet here it counts
    // as elsewhere: it clears the lamp and leaves the reference.
    click ({ 20.0f, 85.0f }); // before any paint the reference area is empty
    EXPECT_FLOAT_EQ (meter.getBallistics().referenceDb, -18.0f);
    EXPECT_FALSE (meter.getBallistics().peakLit());

    nuitest::paintComponent (meter);
    const auto ref = meter.getReferenceArea();
    EXPECT_EQ (ref, juce::Rectangle<float> (9.0f, 79.0f, 44.0f, 14.0f));

    // Lights the lamp again after the first click cleared it, so that the next check can tell
    // whether a click on the figure touches it.
    meter.timerCallback();
    click (ref.getCentre());
    EXPECT_FLOAT_EQ (meter.getBallistics().referenceDb, -14.0f);
    EXPECT_TRUE (meter.getBallistics().peakLit()) << "a click on the figure leaves the lamp alone";
    click (ref.getCentre());
    EXPECT_FLOAT_EQ (meter.getBallistics().referenceDb, -18.0f);
}

TEST (VuMeter, RepaintsOnlyWhileThePictureMoves)
{
    nui::VuMeter meter (juce::Colours::orange);
    meter.setBounds (0, 0, 160, 100);
    EXPECT_TRUE (meter.hasChangedSincePaint()) << "nothing painted yet";

    float level = 0.0f;
    meter.source = [&level] { return level; };
    // 600 painted steps let the motion die out. The extra step after the last paint is the one
    // being judged: the flag tells whether it changed anything since that paint.
    const auto settle = [&meter] {
        for (int step = 0; step < 600; ++step)
        {
            meter.timerCallback();
            nuitest::paintComponent (meter);
        }
        meter.timerCallback();
    };
    settle();
    EXPECT_FALSE (meter.hasChangedSincePaint()) << "a needle at rest";

    level = dbToGain (-18.0f);
    meter.timerCallback();
    EXPECT_TRUE (meter.hasChangedSincePaint());

    // On a steady tone the motion dies away and the repaints stop.
    settle();
    EXPECT_FALSE (meter.hasChangedSincePaint());

    meter.mouseDown (nuitest::mouseEventAt (meter, meter.getReferenceArea().getCentre()));
    EXPECT_TRUE (meter.hasChangedSincePaint()) << "the reference flipped";
}

} // namespace

namespace
{

// What a user reads on the meter stays clear of the needle and on the face, at the sizes the
// editors give it: the hub is whole, the reference figure fits and the resting needle misses it,
// and every scale figure is inside the face.
TEST (VuMeterGeometry, PivotFigureAndScaleStayOnTheFace)
{
    for (const auto& size : { juce::Point<int> (150, 60), juce::Point<int> (160, 100), juce::Point<int> (132, 52),
                              juce::Point<int> (200, 80), juce::Point<int> (110, 90), juce::Point<int> (260, 70) })
    {
        const auto geo = nui::VuMeter::geometryFor (size.x, size.y);
        const auto where = juce::String (size.x) + "x" + juce::String (size.y);
        const auto hub = juce::Rectangle<float> (2.0f * geo.hubRadius, 2.0f * geo.hubRadius).withCentre (geo.pivot);
        EXPECT_TRUE (geo.face.contains (hub)) << where;

        const juce::Font refFont (geo.referenceFontHeight, juce::Font::bold);
        EXPECT_LE (refFont.getStringWidthFloat (nui::VuMeter::referenceText (-18.0f)), geo.reference.getWidth()) << where;
        EXPECT_GE (geo.referenceFontHeight, 6.0f) << where;

        const float rest = geo.angleFor (nui::VuMeter::restPosition);
        // Angles are measured from straight up, negative to the left: x adds the sine and y
        // subtracts the cosine because y grows downwards.
        const juce::Line<float> needle (geo.pivot, { geo.pivot.x + (geo.radius + 3.0f) * std::sin (rest),
                                                     geo.pivot.y - (geo.radius + 3.0f) * std::cos (rest) });
        juce::Path needlePath;
        needlePath.startNewSubPath (needle.getStart());
        needlePath.lineTo (needle.getEnd());
        // The bounds of a slanted line cover much ground the line never touches, so an overlap
        // alone is no hit; the needle's point nearest the figure's centre must also lie inside the
        // figure's area.
        EXPECT_FALSE (needlePath.getBounds().intersects (geo.reference)
                      && geo.reference.contains (needle.findNearestPointTo (geo.reference.getCentre()))) << where;
        EXPECT_FALSE (geo.reference.intersects (hub)) << where;

        // The two ends of the scale lean furthest out. Each figure is taken as a 16 by 9 px box
        // centred 7 px beyond the arc.
        for (const float position : { 0.0f, 1.0f })
        {
            const float a = geo.angleFor (position);
            const juce::Point<float> centre (geo.pivot.x + (geo.radius + 7.0f) * std::sin (a),
                                             geo.pivot.y - (geo.radius + 7.0f) * std::cos (a));
            EXPECT_TRUE (geo.face.contains (juce::Rectangle<float> (16.0f, 9.0f).withCentre (centre))) << where << " end " << position;
        }
        EXPECT_GT (geo.radius, 0.3f * (float) size.y) << where << ": a scale a user can read";
    }
}

} // namespace
