#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "FrameTimer.h"
#include "VuBallistics.h"

namespace nui
{

/** Analogue-style VU meter for an editor's output: a cream face with a printed scale, a
    spring-damped needle stepped every 16 ms on the message thread, a PEAK lamp and a clickable
    reference figure that flips 0 VU between -18 and -14 dBFS. A click elsewhere clears the lamp.
    The reference is not saved: a new meter always starts at -18 dBFS. */
class VuMeter : public juce::Component,
                public juce::SettableTooltipClient,
                public FrameTimer
{
public:
    static constexpr int stepIntervalMs = 16;

    explicit VuMeter (juce::Colour accent);
    ~VuMeter() override;

    /** Current linear output level (1 = 0 dBFS), called on the message thread; it must only read
        an atomic that the audio thread writes. Silence when empty. */
    std::function<float()> source;

    void mouseDown (const juce::MouseEvent&) override;

    /** One needle step, with a repaint only when the picture would change; the timer calls it,
        tests may call it by hand. */
    void timerCallback() override;

    /** Whether the needle, the PEAK lamp or the reference moved since the last paint. */
    bool hasChangedSincePaint() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    const VuBallistics& getBallistics() const noexcept { return ballistics; }

    /** The area clicks on the reference figure hit, as of the latest paint; empty until then. */
    juce::Rectangle<float> getReferenceArea() const noexcept { return refArea; }

    /** The reference figure, for example "0=-18dBFS". */
    static juce::String referenceText (float referenceDb);

    /** Where the face, the needle's pivot and hub, the scale and the reference figure go for a
        meter of this size. The pivot and its hub sit inside the face; the scale is as large as
        the face allows and fans out wider (up to about 57 degrees a side) on a short, wide face;
        the reference figure sits bottom left, clear of the needle at rest. */
    struct Geometry
    {
        juce::Rectangle<float> face;
        juce::Point<float> pivot;
        float radius = 0.0f;     // of the scale arc
        float halfSpan = 0.72f;  // of the needle's swing either side of upright, radians
        float hubRadius = 0.0f;
        juce::Rectangle<float> reference;
        float referenceFontHeight = 7.5f;
        float angleFor (float position) const noexcept { return (2.0f * position - 1.0f) * halfSpan; }
    };
    static Geometry geometryFor (int width, int height);
    /** The needle's furthest travel below the scale's start (silence with the needle resting). */
    static constexpr float restPosition = -0.02f;

private:
    juce::Colour accent;
    VuBallistics ballistics;
    juce::Rectangle<float> refArea;
    float paintedNeedle = -1.0f; // nothing painted yet
    bool paintedPeak = false;
    float paintedReferenceDb = 0.0f;
    Geometry geometry; // worked out once per size, not on every needle step

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};

} // namespace nui
