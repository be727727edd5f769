/*
 * Feeds synthetic sample blocks through the spectrum view and its analyser and compares the
 * decibel levels, fading and marker readings with worked numbers. A reader callback fills a buffer
 * of fftSize floats, and calling timerCallback() directly stands in for the timer, so one call is
 * one analysis step and no test waits for real time. The smoothing is recursive, so a result
 * depends on how many steps came before it. The idle tests skip the view: they write into the
 * analyser's sample buffer and watch whether analyse() reports visible movement.
 */
#include <gtest/gtest.h>

#include "SpectrumView.h"

#include <cmath>

namespace
{

constexpr int fftSize = nui::SpectrumAnalyser::fftSize;

// The sine makes exactly `bin` cycles in fftSize samples, so it sits on a bin centre and its level
// can be predicted. The captures are by value, so the returned reader stays valid after this call.
// The product starts with a double, so the division by fftSize is not an integer one.
std::function<void (float*, int)> sineReader (int bin, float amplitude = 1.0f)
{
    return [bin, amplitude] (float* dest, int count)
    {
        for (int n = 0; n < count; ++n)
            dest[n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * n / fftSize);
    };
}

void silence (float* dest, int count) { std::fill (dest, dest + count, 0.0f); }

void tick (nui::SpectrumView& view, int times)
{
    for (int i = 0; i < times; ++i)
        view.timerCallback();
}

TEST (SpectrumView, FullScaleSineOnABinCentreReadsZeroDb)
{
    for (int bin : { 20, 100, 511 })
    {
        nui::SpectrumView view (juce::Colours::aqua);
        view.setSources (sineReader (bin), [] { return 48000.0; });
        // The rise closes 55 % of the gap per step, so after 40 steps the remainder of the first
        // 90 dB (0.45 to the power 40) is far below the tolerance.
        tick (view, 40);

        const auto& db = view.getAnalyser().getSpectrumDb();
        EXPECT_NEAR (db[(size_t) bin], 0.0f, 0.05f) << "bin " << bin;
        // The Hann window spreads a bin-centred sine over its neighbours at half amplitude.
        EXPECT_NEAR (db[(size_t) bin - 1], -6.02f, 0.1f);
        EXPECT_NEAR (db[(size_t) bin + 1], -6.02f, 0.1f);
        EXPECT_LT (db[(size_t) bin + 4], -60.0f);
        EXPECT_GT (view.getAnalyser().getActivity(), 0.99f);
    }
}

TEST (SpectrumView, HalfScaleSineReadsMinusSixDb)
{
    nui::SpectrumView view (juce::Colours::aqua);
    view.setSources (sineReader (64, 0.5f), {});
    tick (view, 40);
    // Half amplitude is 20 log10 (0.5) = -6.02 dB.
    EXPECT_NEAR (view.getAnalyser().getSpectrumDb()[64], -6.02f, 0.05f);
}

TEST (SpectrumView, RisesFastFallsSlowAndFadesToThePlaceholder)
{
    nui::SpectrumView view (juce::Colours::aqua);
    view.setSources (sineReader (100), {});

    view.timerCallback();
    // This must stay a reference: the loop below reads db[100] again after further steps and
    // expects the new levels.
    const auto& db = view.getAnalyser().getSpectrumDb();
    // Bins start at -90 dB and this one heads for 0 dB: -90 + 90 x 0.55 = -40.5 dB.
    EXPECT_NEAR (db[100], -90.0f + 90.0f * 0.55f, 0.05f) << "first step rises 55 % of the way";
    // An empty bin heads for -100 dB, below its start: -90 - 10 x 0.12 = -91.2 dB.
    EXPECT_NEAR (db[900], -90.0f + (-100.0f + 90.0f) * 0.12f, 0.01f) << "an empty bin falls 12 %";
    EXPECT_NEAR (view.getAnalyser().getActivity(), 0.35f, 1e-5f);

    tick (view, 40);
    view.setSources (silence, {});

    int ticksUntilQuiet = 0;
    float previousActivity = view.getAnalyser().getActivity();
    // From about 0 dB the bin needs 10 steps to pass -72 dB (100 x 0.88^10 - 100 = -72.1).
    // Activity then shrinks by 0.65 a step and is under 0.02 some ten steps later, so 200 only
    // stops a fade that never ends.
    while (view.getAnalyser().getActivity() > 0.02f && ticksUntilQuiet < 200)
    {
        const float before = db[100];
        view.timerCallback();
        ++ticksUntilQuiet;
        // The fall is a share of the remaining distance, not a fixed step: 0 dB goes to -12, then
        // to -22.56.
        ASSERT_NEAR (db[100], before + (-100.0f - before) * 0.12f, 1e-3f);

        const float activity = view.getAnalyser().getActivity();
        // Activity is only sure to be fading once no bin is above -72 dB, so the exact factor is
        // checked from there on. It is 1 - 0.35, the same easing as the rise but toward 0.
        if (*std::max_element (db.begin(), db.end()) <= -72.0f)
        {
            ASSERT_NEAR (activity, previousActivity * 0.65f, 1e-5f);
        }
        previousActivity = activity;
    }
    EXPECT_LT (ticksUntilQuiet, 200);
    EXPECT_LE (view.getAnalyser().getActivity(), 0.02f);
}

TEST (SpectrumView, WithoutAReaderTheSpectrumAndActivityStay)
{
    nui::SpectrumView view (juce::Colours::aqua);
    view.setSources (sineReader (100), {});
    tick (view, 10);
    // A copy, unlike the references elsewhere, because it has to keep the state from before the
    // next ten ticks.
    const auto before = view.getAnalyser().getSpectrumDb();
    const float activity = view.getAnalyser().getActivity();

    view.setSources ({}, {});
    tick (view, 10);
    EXPECT_EQ (view.getAnalyser().getSpectrumDb(), before);
    EXPECT_FLOAT_EQ (view.getAnalyser().getActivity(), activity);
}

TEST (SpectrumView, NonFiniteSamplesDoNotPoisonTheSpectrum)
{
    nui::SpectrumView view (juce::Colours::aqua);
    view.setSources ([] (float* dest, int count)
                     {
                         sineReader (100) (dest, count);
                         // One NaN reaches all bins through the transform, and since a smoothed
                         // level is computed from the previous one, it would stay there for good.
                         // Several ticks are run so that such a leftover would show.
                         dest[7] = std::numeric_limits<float>::quiet_NaN();
                         dest[9] = std::numeric_limits<float>::infinity();
                     }, {});
    tick (view, 5);
    for (float v : view.getAnalyser().getSpectrumDb())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SpectrumView, AnalysisRunsOnTheMessageThreadTimerOnly)
{
    nui::SpectrumView view (juce::Colours::aqua);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 33);

    int reads = 0;
    bool allOnMessageThread = true;
    view.setSources ([&] (float* dest, int count)
                     {
                         ++reads;
                         allOnMessageThread = allOnMessageThread
                                              && juce::MessageManager::getInstance()->isThisTheMessageThread();
                         EXPECT_EQ (count, fftSize);
                         silence (dest, count);
                     }, {});

    // The component needs a size, or painting would have no area to draw and the check on reads
    // would prove nothing.
    view.setSize (300, 120);
    juce::Image image (juce::Image::ARGB, 300, 120, true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    EXPECT_EQ (reads, 0) << "painting never pulls samples";

    // The test never runs the message loop, so the real timer cannot add reads: three direct calls
    // give exactly three.
    tick (view, 3);
    EXPECT_EQ (reads, 3);
    EXPECT_TRUE (allOnMessageThread);
}

TEST (SpectrumView, SampleRateAndAxisTop)
{
    // The top is half the sample rate, capped at 20 kHz: 44100 / 2 = 22050 gives 20000, while
    // 32000 / 2 = 16000 stays.
    const std::pair<double, double> cases[] = {
        { 48000.0, 20000.0 }, { 44100.0, 20000.0 }, { 32000.0, 16000.0 }, { 8000.0, 4000.0 },
    };
    for (const auto& [rate, top] : cases)
        EXPECT_DOUBLE_EQ (nui::SpectrumView::axisTopHz (rate), top) << rate;

    nui::SpectrumView view (juce::Colours::aqua);
    EXPECT_DOUBLE_EQ (view.currentSampleRate(), 48000.0) << "no source";
    view.setSources ({}, [] { return 2000.0; });
    EXPECT_DOUBLE_EQ (view.currentSampleRate(), 8000.0) << "floored at 8 kHz";
}

TEST (SpectrumView, MarkerColumnWidth)
{
    struct Case { float plotWidth; int markers; float expected; };
    // The width is the smaller of 35 % of the plot and 34 px a marker plus 6. With no markers it
    // must be 0, not the 6 px of padding.
    const Case cases[] = {
        { 284.0f, 6, 99.4f },   // 0.35 x 284 is below 34 x 6 + 6
        { 584.0f, 2, 74.0f },   // 34 x 2 + 6 is below 0.35 x 584
        { 584.0f, 0, 0.0f },
        { 0.0f, 3, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (nui::SpectrumView::markerColumnWidth (c.plotWidth, c.markers), c.expected, 1e-3f)
            << c.plotWidth << " px, " << c.markers << " markers";
}

TEST (SpectrumView, MarkerBarLength)
{
    // A bar is full at 12 dB of reduction, so -6 gives 0.5 and -20 is clamped to 1. The reading of
    // -0.05 must give exactly 0, although -0.05 / -12 would be 0.004.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f }, { -0.05f, 0.0f }, { -6.0f, 0.5f }, { -10.0f, 10.0f / 12.0f }, { -20.0f, 1.0f },
    };
    for (const auto& [value, fraction] : cases)
        EXPECT_NEAR (nui::SpectrumView::markerBarFraction (value), fraction, 1e-6f) << value;
}

TEST (SpectrumView, MarkersTakeDeeperReadingsAtOnceAndRecoverEased)
{
    nui::SpectrumView view (juce::Colours::aqua);
    float reduction = -6.0f;
    // The source captures by reference, so changing `reduction` below changes what the next tick
    // reads.
    view.addMarker ("ESS", [&reduction] { return reduction; });
    view.addMarker ("NONE", {});

    view.timerCallback();
    const auto& m = view.getMarkers();
    EXPECT_FLOAT_EQ (m[0].value, -6.0f);
    EXPECT_FLOAT_EQ (m[1].value, 0.0f) << "no source reads 0";

    reduction = 0.0f;
    view.timerCallback();
    // Recovery closes 15 % of the gap to the new reading per tick: -6 x 0.85 = -5.1. The history
    // stores this eased value, not the raw 0.
    EXPECT_NEAR (m[0].value, -6.0f * 0.85f, 1e-5f);
    EXPECT_FLOAT_EQ (m[0].history[0], -6.0f);
    EXPECT_NEAR (m[0].history[1], -5.1f, 1e-5f);

    // Two ticks have already run, so these 46 complete the 48 history slots. `filled` is checked
    // before each tick and turns true only with the last write, when the write index wraps to 0.
    for (int i = 2; i < 48; ++i)
    {
        EXPECT_FALSE (m[0].filled);
        view.timerCallback();
    }
    EXPECT_TRUE (m[0].filled);
    EXPECT_EQ (m[0].writeIndex, 0);
}

} // namespace

// Silence settles: the smoothed spectrum falls to the floor it would reach through the transform,
// but nothing of that fall shows below the display floor, so analysis reports no visible movement
// from the first step (the view does not repaint); a signal moves it at once.
TEST (SpectrumAnalyserIdle, SilenceSettlesUnseenAndSignalMovesAgain)
{
    nui::SpectrumAnalyser analyser;
    std::fill (analyser.sampleBuffer(), analyser.sampleBuffer() + nui::SpectrumAnalyser::fftSize, 0.0f);
    // The levels start 10 dB above the floor and lose 12 % of that gap per step, so about 73 steps
    // bring them within 0.001 dB; 400 leaves ample room.
    for (int tick = 0; tick < 400; ++tick)
        ASSERT_FALSE (analyser.analyse()) << "tick " << tick;
    for (float dB : analyser.getSpectrumDb())
        ASSERT_NEAR (dB, nui::SpectrumAnalyser::floorDb, 1.0e-3f);

    for (int i = 0; i < nui::SpectrumAnalyser::fftSize; ++i)
        analyser.sampleBuffer()[i] = 0.5f * std::sin (0.1f * static_cast<float> (i));
    EXPECT_TRUE (analyser.analyse());
}

// The curve fades with the activity and then stops counting as movement: once it is too faint to
// be drawn, the bins still falling below the display floor change nothing on screen.
TEST (SpectrumAnalyserIdle, AFadedCurveStopsMoving)
{
    nui::SpectrumAnalyser analyser;
    auto* samples = analyser.sampleBuffer();
    for (int i = 0; i < nui::SpectrumAnalyser::fftSize; ++i)
        samples[i] = 0.5f * std::sin (0.1f * static_cast<float> (i));
    for (int tick = 0; tick < 20; ++tick)
        analyser.analyse();

    std::fill (samples, samples + nui::SpectrumAnalyser::fftSize, 0.0f);
    int moving = 0;
    // analyse() runs first in the condition, so the loop counts only steps that reported movement
    // and ends at the first that did not. The cap keeps a curve that never settles from hanging
    // the test.
    while (analyser.analyse() && moving < 1000)
        ++moving;
    EXPECT_LT (moving, 1000);
    EXPECT_LE (analyser.getActivity(), nui::SpectrumAnalyser::hiddenCurveActivity);
    // One still step could be chance, so the curve must stay still while its bins go on falling.
    for (int tick = 0; tick < 50; ++tick)
        ASSERT_FALSE (analyser.analyse());
}

// A marker's reading carries its unit and fits its cell (down to a cell of the narrowest column
// the view gives: 34 px a marker, 30 px inside).
TEST (SpectrumViewMarkers, ReadingsCarryTheirUnitAndFit)
{
    EXPECT_EQ (nui::SpectrumView::markerValueText (0.0f), "0.0dB");
    EXPECT_EQ (nui::SpectrumView::markerValueText (-3.26f), "-3.3dB");
    // The font is chosen for the text, so lengths from "0.0dB" to "-12.3dB" are tried. The minimum
    // height below keeps a text from passing the width check by shrinking without limit.
    for (const float value : { 0.0f, -3.2f, -12.3f, -24.0f })
    {
        const auto text = nui::SpectrumView::markerValueText (value);
        const auto font = nui::SpectrumView::markerValueFont (text, 30.0f);
        EXPECT_LE (font.getStringWidthFloat (text), 30.0f) << text;
        EXPECT_GE (font.getHeight(), 6.5f) << text;
    }
}
