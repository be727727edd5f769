#pragma once

#include "DabroParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace dabrotest
{

/** Raw parameter values for driving the engine directly: every amount 0, HQ on, switches off. */
struct EngineParams
{
    std::array<std::atomic<float>, dabro::numEngineParams> values {};
    dabro::RawParamTable table {};

    EngineParams()
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            values[i].store (0.0f);
            table[i] = &values[i];
        }
        set (dabro::hqIndex, 1.0f);
        set (dabro::syncIndex, 3.0f);
    }

    void set (dabro::ParamIndex index, float value) { values[static_cast<size_t> (index)].store (value); }
};

/** One drum hit of a rendered loop. */
struct Onset
{
    int sample;
    bool kick;          // else a snare
};

/** A drum loop: kicks on beats 1 and 3, snares on 2 and 4, closed hats on every eighth at
    -24 dB, starting `lead` samples in. Deterministic (fixed noise seed). */
struct DrumLoop
{
    juce::AudioBuffer<float> audio;
    std::vector<Onset> onsets;
};

inline DrumLoop renderDrumLoop (double sampleRate, double bpm, double seconds, int lead)
{
    DrumLoop loop;
    const int total = static_cast<int> (seconds * sampleRate) + lead;
    loop.audio.setSize (2, total);
    loop.audio.clear();
    juce::Random noise (1234);
    const double beat = 60.0 / bpm * sampleRate;
    const double twoPi = juce::MathConstants<double>::twoPi;

    auto add = [&] (int start, int length, auto&& voice) {
        for (int i = 0; i < length && start + i < total; ++i)
        {
            const float v = static_cast<float> (voice (static_cast<double> (i) / sampleRate));
            loop.audio.addSample (0, start + i, v);
            loop.audio.addSample (1, start + i, v);
        }
    };

    float lastNoise = 0.0f;
    for (int b = 0; lead + b * beat < total; ++b)
    {
        const int start = lead + static_cast<int> (std::lround (b * beat));
        const bool kick = (b % 2) == 0;
        loop.onsets.push_back ({ start, kick });
        if (kick)
        {
            // A falling 60 to 50 Hz sine with a 2 ms rise and an 80 ms decay.
            double phase = 0.0;
            add (start, static_cast<int> (0.5 * sampleRate), [&] (double t) {
                phase += twoPi * (50.0 + 10.0 * std::exp (-t / 0.03)) / sampleRate;
                return 0.9 * std::min (1.0, t / 0.002) * std::exp (-t / 0.08) * std::sin (phase);
            });
        }
        else
        {
            // A 200 Hz body and a noise burst, decaying over 60 ms.
            add (start, static_cast<int> (0.4 * sampleRate), [&] (double t) {
                const double env = std::min (1.0, t / 0.001) * std::exp (-t / 0.06);
                return env * (0.45 * std::sin (twoPi * 200.0 * t) + 0.5 * (2.0 * noise.nextFloat() - 1.0));
            });
        }
    }
    // Hats: differenced noise (mostly highs), 25 ms decay, peaking near -24 dB.
    for (int e = 0; lead + e * beat * 0.5 < total; ++e)
    {
        const int start = lead + static_cast<int> (std::lround (e * beat * 0.5));
        add (start, static_cast<int> (0.15 * sampleRate), [&] (double t) {
            const float n = 2.0f * noise.nextFloat() - 1.0f;
            const float high = 0.5f * (n - lastNoise);
            lastNoise = n;
            return 0.063 * std::exp (-t / 0.025) * high;
        });
    }
    return loop;
}

} // namespace dabrotest
