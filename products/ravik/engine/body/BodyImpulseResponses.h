#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ravik
{

/** One exponentially decaying sine of a body response. */
struct BodyMode
{
    float frequency = 100.0f;   // Hz
    float decaySeconds = 0.5f;  // time to fall by 60 dB
    float amplitude = 1.0f;
};

/** Sums the modes into one channel of trunc(sampleRate x lengthSeconds) samples (at least 256),
    scales the modal part to peak at exactly `peak` and adds a direct spike of 1 - peak / 2 at the
    first sample. Modes at or above 0.45 x sampleRate are left out. Deterministic. */
juce::AudioBuffer<float> renderModalImpulse (double sampleRate, const std::vector<BodyMode>& modes,
                                             double lengthSeconds, float peak);

/** The guitar-like body of the PLUCK engine: size 0 to 1 ("pkBody" x 0.01), wood index of "pkWood"
    (an unknown index sounds as spruce). 0.5 s long. */
juce::AudioBuffer<float> makePluckBodyImpulse (double sampleRate, float size, int wood);

/** The piano soundboard of the HAMMER engine: board 0 to 1 ("hmBoard" x 0.01). 0.8 s long; the mode
    jitter comes from a fixed-seed generator, so equal inputs give equal responses. */
juce::AudioBuffer<float> makeSoundboardImpulse (double sampleRate, float board);

/** The mode lists behind the two responses, exposed so that their shape can be checked. */
std::vector<BodyMode> pluckBodyModes (float size, int wood);
std::vector<BodyMode> soundboardModes (float board);

} // namespace ravik
