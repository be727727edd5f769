#pragma once

#include "Wavetable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace ravik::capture
{

/** Lag range and step of the capture for a recording of `count` samples. */
struct WavetableCaptureLayout
{
    int minLag = 0, maxLag = 0, window = 0, step = 0;
};

WavetableCaptureLayout wavetableCaptureLayout (int count, double sampleRate) noexcept;

/** Number of single-period frames taken from `count` samples with period `period`. */
int wavetableCaptureFrameCount (int count, float period) noexcept;

/** The raw frames of captureWavetable, each of zero mean, before the table is built; empty when
    there is no table to make. */
std::vector<Wavetable::Frame> captureWavetableFrames (const juce::AudioBuffer<float>& audio, double sampleRate);

/** A new table of up to 64 one-period frames spread evenly over the recording, each resampled to
    2048 points, so the frames follow the note from start to end; named `name`. Null when the
    recording is under 1024 samples or has no stable pitch. */
std::shared_ptr<Wavetable> captureWavetable (const juce::AudioBuffer<float>& audio, double sampleRate,
                                             const juce::String& name);

} // namespace ravik::capture
