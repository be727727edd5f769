/*
 * Checks a strip that shows the target note, a needle and a cents text. Readings go in through
 * update, one call per tick, and the readout keeps its smoothed cents and shown flag between
 * calls, so the number and order of updates matter. Layout, needle position and cents text are
 * static functions, which lets the paint tests work out where to sample pixels. Tests that feed
 * readings by hand stop the timer first, so that only their own updates count.
 */
#include "HalvioTuneLiteProcessor.h"
#include "KitPixels.h"
#include "TunerReadout.h"

#include <gtest/gtest.h>

TEST (TunerReadout, NeedleAndTextFollowTheReadingTickByTick)
{
    struct Reading { bool voiced; float confidence, detected, target; };
    struct Case
    {
        const char* what;
        std::vector<Reading> ticks;
        bool shown;
        float cents;
        const char* note;
        // Null leaves the text unchecked.
        const char* centsText;
    };
    // Each tick moves the cents 35 percent of the way to the reading: 30 c from rest gives 10.5,
    // and a second tick adds 19.5 * 0.35 = 6.825 for 17.325, shown as 17c. The note name comes
    // from the rounded target, so 60.5 reads as 60, C4.
    const Case cases[] {
        { "30 c sharp, one tick", { { true, 0.9f, 69.3f, 69.0f } }, true, 10.5f, "A4", nullptr },
        { "30 c sharp, two ticks", { { true, 0.9f, 69.3f, 69.0f }, { true, 0.9f, 69.3f, 69.0f } }, true, 10.5f + 19.5f * 0.35f, "A4", "17c" },
        { "flat shows a minus", { { true, 0.9f, 59.8f, 60.0f } }, true, -7.0f, "C4", "-7c" },
        { "80 c is pinned at 60", std::vector<Reading> (40, { true, 0.9f, 60.8f, 60.0f }), true, 60.0f, "C4", "60c" },
        { "confidence of exactly 0.35 hides", { { true, 0.35f, 60.3f, 60.0f } }, false, 0.0f, "--", nullptr },
        { "unvoiced hides", { { false, 0.9f, 60.3f, 60.0f } }, false, 0.0f, "--", nullptr },
        { "hidden keeps the last values", { { true, 0.9f, 64.2f, 64.0f }, { false, 0.0f, 0.0f, 0.0f } }, false, 7.0f, "--", nullptr },
        { "target rounds half to even", { { true, 0.9f, 60.5f, 60.5f } }, true, 0.0f, "C4", "0c" },
        { "low notes", { { true, 0.9f, 11.0f, 11.0f } }, true, 0.0f, "B-1", "0c" },
        { "negative notes keep a positive class", { { true, 0.9f, -1.0f, -1.0f } }, true, 0.0f, "B-1", "0c" },
    };

    for (const auto& c : cases)
    {
        TunerReadout readout (nullptr, juce::Colour (0xffe6192e));
        readout.stopTimer();
        for (const auto& r : c.ticks)
            readout.update (r.voiced, r.confidence, r.detected, r.target);

        EXPECT_EQ (readout.isShown(), c.shown) << c.what;
        EXPECT_NEAR (readout.getCents(), c.cents, 0.02f) << c.what;
        EXPECT_EQ (readout.noteText(), juce::String (c.note)) << c.what;
        if (c.centsText != nullptr)
        {
            EXPECT_EQ (TunerReadout::centsText (readout.getCents()), juce::String (c.centsText)) << c.what;
        }
    }
}

TEST (TunerReadout, NeedleMovesAThirdOfTheWayTowardTheHalfwayPoint)
{
    const auto bar = TunerReadout::layoutFor (260.0f, 30.0f).bar;
    // The bar runs from 64 to 214 with its centre at 139, and 30 c of 60 lies at 176.5. The first
    // tick gives 10.5 c and x = 152.125, a step of 13.125, which is 0.35 of 37.5.
    const float halfway = bar.getCentreX() + bar.getWidth() * 0.25f;
    float cents = 0.0f;
    for (int tick = 0; tick < 4; ++tick)
    {
        const float before = TunerReadout::needleX (bar, cents);
        cents += (30.0f - cents) * 0.35f;
        EXPECT_NEAR (TunerReadout::needleX (bar, cents) - before, (halfway - before) * 0.35f, 1e-3f);
    }
    EXPECT_FLOAT_EQ (TunerReadout::needleX (bar, 60.0f), bar.getRight());
    EXPECT_FLOAT_EQ (TunerReadout::needleX (bar, -60.0f), bar.getX());
}

TEST (TunerReadout, GeometryAtBothWidths)
{
    struct Case { float w; juce::Rectangle<float> note, bar, cents; };
    // Only the bar stretches with the width. The cents box keeps its 34 and a right margin of 8,
    // so it starts at 170 - 42 = 128.
    const Case cases[] {
        { 170, { 8, 3, 52, 24 }, { 64, 3 + 0.32f * 24, 60, 0.36f * 24 }, { 128, 3, 34, 24 } },
        { 260, { 8, 3, 52, 24 }, { 64, 3 + 0.32f * 24, 150, 0.36f * 24 }, { 218, 3, 34, 24 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = TunerReadout::layoutFor (c.w, 30.0f);
        EXPECT_EQ (layout.noteText, c.note) << c.w;
        EXPECT_EQ (layout.bar, c.bar) << c.w;
        EXPECT_EQ (layout.centsText, c.cents) << c.w;
    }

    // The fixed parts take 110 of the width and 6 of the height, so plain subtraction would go
    // negative here; the sizes must stop at zero.
    const auto tiny = TunerReadout::layoutFor (10.0f, 4.0f);
    EXPECT_EQ (tiny.bar.getWidth(), 0.0f);
    EXPECT_EQ (tiny.noteText.getHeight(), 0.0f);
}

TEST (TunerReadout, PaintsTheNeedleInAccentNearPitchAndAlertFarOff)
{
    const juce::Colour accent (0xffe6192e);
    TunerReadout readout (nullptr, accent);
    readout.stopTimer();
    readout.setSize (260, 30);
    const auto bar = TunerReadout::layoutFor (260.0f, 30.0f).bar;

    readout.update (true, 0.9f, 60.0f, 60.0f);
    auto image = nuitest::paintComponent (readout, juce::Colours::black);
    EXPECT_TRUE (nuitest::pixelNear (image, (int) bar.getCentreX(), (int) bar.getCentreY(), accent, 12));

    // The 100 c error is held at 60, and forty ticks bring the needle to the right end. The sample
    // lies one pixel inside, as getRight is already past the bar.
    for (int i = 0; i < 40; ++i)
        readout.update (true, 0.9f, 61.0f, 60.0f);
    image = nuitest::paintComponent (readout, juce::Colours::black);
    EXPECT_TRUE (nuitest::pixelNear (image, (int) bar.getRight() - 1, (int) bar.getCentreY(), juce::Colour (0xffff2e9a), 40));
    // Both start true so that a call that leaves either one unchanged fails the check.
    bool self = true, children = true;
    readout.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "click-through";
}

TEST (TunerReadout, ReadsThePublishedValuesOfTheCorrector)
{
    // Declared first so that it outlives the readout, which is given a pointer to it.
    HalvioTuneLiteProcessor processor;
    TunerReadout readout (&processor, juce::Colour (0xffe6192e));
    readout.timerCallback();
    EXPECT_FALSE (readout.isShown()) << "an idle corrector publishes nothing voiced";
}

// Idle, the strip is labelled: "TUNER" stands where the cents go (it used to be an unlabelled
// "--" box).
TEST (TunerReadout, IdleStripSaysWhatItIs)
{
    TunerReadout readout (nullptr, juce::Colour (0xffe6192e));
    readout.stopTimer();
    readout.setSize (170, 30);
    readout.update (false, 0.0f, 0.0f, 0.0f);
    const auto image = nuitest::paintComponent (readout);
    const auto area = TunerReadout::layoutFor (170.0f, 30.0f).centsText.getSmallestIntegerContainer();
    // The background sample, so the caption must leave this corner free.
    const auto ground = image.getPixelAt (area.getX() + 1, area.getY() + 1);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, area, ground, 20), 10) << "the caption is drawn";
    EXPECT_LE (juce::Font (8.5f, juce::Font::bold).getStringWidthFloat (TunerReadout::idleCaption), (float) area.getWidth());
}
