#include "AccuracySupport.h"
#include "FactoryWavetables.h"
#include "WavetableCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace accuracy;

double harmonic (const float* cycle, int h)
{
    double re = 0.0, im = 0.0;
    for (int k = 0; k < ravik::Wavetable::frameLength; ++k)
    {
        re += cycle[k] * std::cos (6.283185307179586 * h * k / ravik::Wavetable::frameLength);
        im += cycle[k] * std::sin (6.283185307179586 * h * k / ravik::Wavetable::frameLength);
    }
    return std::hypot (re, im);
}

TEST (RavikWavetableCaptureAccuracy, FactoryFramePlayedAndCapturedAgain)
{
    // One voice playing a factory frame (as a table of that frame alone, so the voice's table
    // position does not matter), no effects; the capture is taken from the held part of the note
    // and its middle frame compared with the frame it was played from.
    struct Case { const char* name; ravik::Wavetable::Frame frame; int note; };
    const Case cases[] = {
        { "BASICS 40", ravik::factory::basicsFrames()[40], 57 },
        { "HARMONIA 20", ravik::factory::harmoniaFrames()[20], 50 },
        { "VOX 10", ravik::factory::voxFrames()[10], 62 },
        { "PULSE 30", ravik::factory::pulseFrames()[30], 45 },
    };

    for (const auto& c : cases)
    {
        auto table = std::make_shared<ravik::Wavetable>();
        table->build ({ c.frame });

        auto lane = std::make_shared<ravik::LaneInstrument>();
        lane->kind = ravik::LaneInstrument::wavetable;
        lane->table = table;
        lane->posScan = 0.0f;
        lane->env1A = 5.0f;
        lane->env1S = 100.0f;
        lane->env1R = 50.0f;
        const auto audio = capturetest::renderSong (*oneLane ({ { 0.1, 1.4, c.note, 0.8f } }, lane), 1.6);

        juce::AudioBuffer<float> held (2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            held.copyFrom (ch, 0, audio, ch, (int) (0.3 * capturetest::materialRate), 48000);
        const auto captured = ravik::capture::captureWavetable (held, capturetest::materialRate, c.name);
        ASSERT_NE (captured, nullptr) << c.name;

        const float* source = table->levelData (0, 0);
        const float* frame = captured->levelData (captured->numFrames / 2, 0);
        // The voice adds products of its own about 45 dB under the fundamental, so harmonics
        // quieter than -30 dB are reported, not held to 1 dB.
        double worst = 0.0, worstQuiet = 0.0;
        for (int h = 2; h <= 8; ++h)
        {
            const double want = 20.0 * std::log10 (harmonic (source, h) / harmonic (source, 1));
            const double got = 20.0 * std::log10 (harmonic (frame, h) / harmonic (frame, 1));
            if (want > -30.0)
            {
                worst = std::max (worst, std::abs (got - want));
                EXPECT_NEAR (got, want, 1.0) << c.name << " harmonic " << h;
            }
            else if (want > -60.0)
            {
                worstQuiet = std::max (worstQuiet, std::abs (got - want));
            }
        }
        figure ("wavetable capture %s note %d: %d frames, harmonics 2-8 above -30 dB within %.2f dB of the source "
                "frame, those from -60 to -30 dB within %.2f dB", c.name, c.note, captured->numFrames, worst, worstQuiet);
    }
}

} // namespace
