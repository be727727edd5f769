#include "ParameterIds.h"
#include "SoundPageTestSupport.h"

#include <cmath>

using namespace ravik_test;

namespace
{
std::shared_ptr<ravik::Wavetable> sineTable (int frames, const juce::String& name, float lastFrameGain = 1.0f)
{
    std::vector<ravik::Wavetable::Frame> raw ((size_t) frames);
    for (size_t f = 0; f < raw.size(); ++f)
        for (int i = 0; i < ravik::Wavetable::frameLength; ++i)
            raw[f][(size_t) i] = (f + 1 == raw.size() ? lastFrameGain : 1.0f)
                                 * std::sin (juce::MathConstants<float>::twoPi * (float) i / 2048.0f);
    auto table = std::make_shared<ravik::Wavetable>();
    table->build (raw);
    table->name = name;
    return table;
}

juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

bool same (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** A shown wave view for oscillator A over a fresh processor. */
struct WaveRig
{
    WaveRig() { view.setBounds (0, 0, 200, 120); }
    RavikProcessor processor;
    WaveView view { processor, 0, juce::Colour (0xFF2FDCC6) };
};
} // namespace

TEST (SoundDisplays, WaveViewRepaintsForANewTableObjectEvenWithEqualParameters)
{
    WaveRig rig;
    auto& p = rig.processor;
    setRaw (p, "aTable", 5.0f);
    p.setCapturedTable (sineTable (4, "ONE"));

    // Hidden: the timer does nothing at all.
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getLastSignature(), -1.0f);
    EXPECT_EQ (rig.view.getRepaintCount(), 0);

    OnDesktop shown (rig.view);
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getRepaintCount(), 1);
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getRepaintCount(), 1); // nothing changed

    // Many replacements with equal parameters: each new object repaints, whatever its address.
    for (int i = 0; i < 20; ++i)
    {
        p.setCapturedTable (sineTable (4, "ONE"));
        rig.view.timerCallback();
        EXPECT_EQ (rig.view.getRepaintCount(), 2 + i);
    }
}

TEST (SoundDisplays, WaveViewCaptions)
{
    WaveRig rig;
    auto& p = rig.processor;

    // Table values outside 0..5 read the nearest slot.
    EXPECT_EQ (WaveView::slotForTableValue (-3.0f), 0);
    EXPECT_EQ (WaveView::slotForTableValue (2.7f), 2);
    EXPECT_EQ (WaveView::slotForTableValue (9.0f), 5);

    setRaw (p, "aTable", 5.0f);
    p.setCapturedTable (std::make_shared<ravik::Wavetable>()); // a table with no frames draws as none
    EXPECT_TRUE (rig.view.captionText().isEmpty());
    EXPECT_TRUE (rig.view.fmCaptionText().isEmpty());
    const auto none = paintOf (rig.view);

    p.setCapturedTable (sineTable (1, "SOLO"));
    setRaw (p, "aPos", 73.0f);
    EXPECT_EQ (rig.view.captionText(), "SOLO  1/1");
    EXPECT_FALSE (same (none, paintOf (rig.view)));

    p.setCapturedTable (sineTable (64, "PAD"));
    setRaw (p, "aPos", 0.0f);
    EXPECT_EQ (rig.view.captionText(), "PAD  1/64");
    setRaw (p, "aPos", 100.0f);
    EXPECT_EQ (rig.view.captionText(), "PAD  64/64");

    struct FmCase { float warp, amount; const char* caption; };
    for (const auto& c : { FmCase { 4.0f, 0.1f, "" }, FmCase { 4.0f, 0.2f, "FM 0%" }, FmCase { 4.0f, 40.0f, "FM 40%" },
                           FmCase { 4.0f, 57.0f, "FM 57%" }, FmCase { 4.0f, 100.0f, "FM 100%" },
                           FmCase { 1.0f, 40.0f, "" } })
    {
        setRaw (p, "aWarp", c.warp);
        setRaw (p, "aWarpAmt", c.amount);
        EXPECT_EQ (rig.view.fmCaptionText(), juce::String (c.caption)) << c.warp << " " << c.amount;
    }
}

TEST (SoundDisplays, QuietFramesAreNotBlownUp)
{
    WaveRig rig;
    auto& p = rig.processor;
    setRaw (p, "aTable", 5.0f);
    p.setCapturedTable (sineTable (2, "Q", 0.05f)); // frame 2 peaks at 0.05 after normalising

    // Topmost bright trace pixel, left of the caption.
    const auto topOfTrace = [&rig] {
        const auto image = paintOf (rig.view);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 20; x < 120; ++x)
                if (image.getPixelAt (x, y).getGreen() > 150)
                    return y;
        return image.getHeight();
    };

    setRaw (p, "aPos", 0.0f);
    EXPECT_LT (topOfTrace(), 20); // the loud frame fills the view
    setRaw (p, "aPos", 100.0f);
    EXPECT_GT (topOfTrace(), 45); // the quiet one is drawn as if its peak were 0.3
}

TEST (SoundDisplays, LfoScopeShapesAndDot)
{
    // TRI climbs from the bottom to the top over the first half cycle; S&H is fixed, 16 steps.
    EXPECT_FLOAT_EQ (LfoScope::shapeValue (1, 0.0f), -1.0f);
    EXPECT_FLOAT_EQ (LfoScope::shapeValue (1, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ (LfoScope::shapeValue (3, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ (LfoScope::shapeValue (3, 0.4f), -1.0f);
    int steps = 0;
    for (int i = 1; i < 97; ++i)
        steps += LfoScope::shapeValue (4, (float) i / 96.0f) != LfoScope::shapeValue (4, (float) (i - 1) / 96.0f) ? 1 : 0;
    EXPECT_GE (steps, 14);
    EXPECT_LE (steps, 16);
    for (int k = 0; k < 16; ++k)
    {
        const float v = LfoScope::shapeValue (4, ((float) k + 0.5f) / 16.0f);
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
    }

    EXPECT_EQ (LfoScope::dotY (1.5f, 40.0f), LfoScope::dotY (1.0f, 40.0f));
    EXPECT_EQ (LfoScope::dotY (-7.0f, 40.0f), LfoScope::dotY (-1.0f, 40.0f));
    EXPECT_LT (LfoScope::dotY (1.0f, 40.0f), LfoScope::dotY (0.0f, 40.0f));

    RavikProcessor p;
    LfoScope scope (p, 1, juce::Colour (0xFF20E6FF));
    scope.setBounds (0, 0, 96, 32);
    EXPECT_EQ (scope.getLastValue(), -2.0f);
    std::atomic<float> output { 0.0f }; // stands in for the engine's LFO 1
    scope.setOutputSource ([&output] { return output.load(); });
    setRaw (p, ravik::lfoShapeId (1), 4.0f);
    const auto first = paintOf (scope);
    EXPECT_TRUE (same (first, paintOf (scope))); // the S&H picture is the same on every paint

    output = 1.5f;
    const auto over = paintOf (scope);
    output = 1.0f;
    EXPECT_TRUE (same (over, paintOf (scope)));

    // Hidden scopes leave their state alone; shown ones follow the LFO.
    scope.timerCallback();
    EXPECT_EQ (scope.getLastValue(), -2.0f);
    OnDesktop shown (scope);
    scope.timerCallback();
    EXPECT_EQ (scope.getLastValue(), 1.0f);
    EXPECT_EQ (scope.getLastShape(), 4.0f);
    output = 0.99f; // under the 0.02 threshold
    scope.timerCallback();
    EXPECT_EQ (scope.getLastValue(), 1.0f);
}

TEST (SoundDisplays, EnvelopeCurveShape)
{
    RavikProcessor p;
    AdsrCurve curve (p, 2);
    curve.setBounds (0, 0, 100, 60);

    curve.timerCallback();
    EXPECT_EQ (curve.getLastSignature(), -1.0f); // hidden: no work

    // Sustain 0 puts the sustain segment on the bottom line; times under 1 ms count as 1 ms.
    setRaw (p, ravik::envSustainId (2), 0.0f);
    setRaw (p, ravik::envAttackId (2), 0.0f);
    const auto bounds = curve.curvePath (100.0f, 60.0f).getBounds();
    EXPECT_NEAR (bounds.getBottom(), 54.0f, 0.01f); // 4 px over the frame's bottom line
    EXPECT_NEAR (bounds.getY(), 16.0f, 0.01f);      // under the 10 px band of the name "ENV 2"
    EXPECT_NEAR (bounds.getX(), 6.0f, 0.01f);
    EXPECT_NEAR (bounds.getRight(), 94.0f, 0.01f);

    OnDesktop shown (curve);
    curve.timerCallback();
    EXPECT_GE (curve.getLastSignature(), 0.0f);
}
