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

    const VuBallistics& getBallistics() const noexcept { return ballistics; }

    /** The area clicks on the reference figure hit, as of the latest paint; empty until then. */
    juce::Rectangle<float> getReferenceArea() const noexcept { return refArea; }

    /** The reference figure, for example "0=-18dBFS". */
    static juce::String referenceText (float referenceDb);

private:
    juce::Colour accent;
    VuBallistics ballistics;
    juce::Rectangle<float> refArea;
    float paintedNeedle = -1.0f; // nothing painted yet
    bool paintedPeak = false;
    float paintedReferenceDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};

} // namespace nui
