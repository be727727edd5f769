#pragma once

#include "RavikProcessor.h"

/** The shape of one envelope (1..4) drawn from its attack, decay, sustain and release; times on a
    square-root scale so short and long stages both stay readable. Repaints only on change. */
class AdsrCurve : public juce::Component,
                  public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 125;

    AdsrCurve (RavikProcessor& processor, int envelopeNumber);
    ~AdsrCurve() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The curve path in a w x h view (open, from the start point to the end of release). */
    juce::Path curvePath (float w, float h) const;

    /** The band over the curve that holds the envelope's name: none in a view under 30 px. */
    static float nameBandHeight (float height);

    float getLastSignature() const noexcept { return lastSignature; }
    int getEnvelopeNumber() const noexcept { return envelope; }

private:
    RavikProcessor& processor;
    int envelope = 1;
    juce::Colour colour { 0xFFE85AD0 };
    float lastSignature = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdsrCurve)
};
