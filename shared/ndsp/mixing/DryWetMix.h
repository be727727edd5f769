#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** An engine's MIX control: out = dry + mix x (wet - dry), with the mix glided per sample over
    rampSeconds so that automating it does not step once per block (zipper noise). At a settled
    mix of 1 the wet block is left untouched. The dry block must be aligned in time with the wet
    one. Audio thread only; no allocation. */
class DryWetMix
{
public:
    static constexpr double rampSeconds = 0.02;

    void prepare (double sampleRate) noexcept;

    /** Jumps to `mix` (0..1) with no glide: what a freshly prepared engine starts at. */
    void reset (float mix) noexcept;

    /** The control for the coming block (clamped to 0..1). */
    void setTarget (float mix) noexcept;

    /** True when apply() would leave the wet block as it is, so no dry block is needed. */
    bool isFullyWet() const noexcept;

    /** Blends in place over the wet block's length, on the channels both buffers have. */
    void apply (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry) noexcept;

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value { 1.0f };
};

} // namespace ndsp
