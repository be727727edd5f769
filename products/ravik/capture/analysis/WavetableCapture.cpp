/*
 * Turns a pitched recording into wavetable frames. The layout sets the search ranges, the loudest
 * window goes to yinPeriod, and the period found there fixes both how many frames are taken and
 * how much audio each one reads. captureWavetable builds the table from those frames.
 */
#include "WavetableCapture.h"

#include "MonoMix.h"
#include "YinPitch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravik::capture
{

WavetableCaptureLayout wavetableCaptureLayout (int count, double sampleRate) noexcept
{
    WavetableCaptureLayout layout;
    // At 44100 Hz the lags run from 22 to 1470, provided the recording has at least 4410 samples;
    // a shorter one lowers maxLag to a third of its length.
    layout.minLag = std::max (2, (int) (sampleRate / 2000.0));
    layout.maxLag = std::min ((int) (sampleRate / 30.0), count / 3);
    // Three times maxLag covers the two times maxLag samples that yinPeriod requires.
    layout.window = std::min (3 * layout.maxLag, count);
    layout.step = std::max (256, count / 64);
    return layout;
}

int wavetableCaptureFrameCount (int count, float period) noexcept
{
    // Written as a negation so that a NaN period also gives one frame.
    if (! (period > 0.0f))
        return 1;
    // Allows one frame per two periods: 4100 samples with a period of 100 give 3996 / 100 * 0.5 =
    // 19.98, cut to 19.
    const double frames = (double) (count - (int) period - 4) / period * 0.5;
    return std::clamp ((int) frames, 1, 64);
}

std::vector<Wavetable::Frame> captureWavetableFrames (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int n = audio.getNumSamples();
    if (n < 1024 || sampleRate <= 0.0)
        return {};

    const auto m = meanOfChannels (audio);
    const auto layout = wavetableCaptureLayout (n, sampleRate);

    // The loudest window, judged on every fourth sample.
    int offset = 0;
    double loudest = 0.0;
    for (int o = 0; o + layout.window <= n; o += layout.step)
    {
        double energy = 0.0;
        // The bound keeps o + 4 * j within the window, at most o + window - 1.
        for (int j = 0; j <= (layout.window - 1) / 4; ++j)
            energy += (double) m[(size_t) (o + 4 * j)] * (double) m[(size_t) (o + 4 * j)];
        // In a silent recording no window beats 0, so the offset stays at the start.
        if (energy > loudest)
        {
            loudest = energy;
            offset = o;
        }
    }

    const float period = yinPeriod (m.data() + offset, layout.window, layout.minLag, layout.maxLag);
    // Covers yinPeriod's 0 for no clear pitch, and an interpolated period that falls below the
    // search range.
    if (! (period >= (float) layout.minLag))
        return {};

    const int frameCount = wavetableCaptureFrameCount (n, period);
    // The last frame starts two periods and four samples before the end, so its one-period read
    // and the neighbours used for interpolation stay inside the recording.
    const double span = (double) n - 2.0 * period - 4.0;
    std::vector<Wavetable::Frame> frames ((size_t) frameCount);

    for (int f = 0; f < frameCount; ++f)
    {
        // The first frame starts at 0 and the last at span; the test avoids dividing by zero when
        // there is only one frame.
        const double q = frameCount > 1 ? (double) f / (frameCount - 1) * span : 0.0;
        auto& frame = frames[(size_t) f];
        double sum = 0.0;
        for (int k = 0; k < Wavetable::frameLength; ++k)
        {
            // Four-point Catmull-Rom read of one period spread over 2048 points.
            const double x = q + k * (double) period / Wavetable::frameLength;
            const int i = (int) x;
            const float t = (float) (x - i);
            const float y0 = m[(size_t) i];
            const float ym = m[(size_t) std::max (i - 1, 0)];
            const float y1 = m[(size_t) std::min (i + 1, n - 1)];
            const float y2 = m[(size_t) std::min (i + 2, n - 1)];
            const float c1 = 0.5f * (y1 - ym);
            const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
            frame[(size_t) k] = ((c3 * t + c2) * t + c1) * t + y0;
            sum += frame[(size_t) k];
        }

        const float mean = (float) (sum / Wavetable::frameLength);
        for (auto& v : frame)
            v -= mean;
    }

    return frames;
}

std::shared_ptr<Wavetable> captureWavetable (const juce::AudioBuffer<float>& audio, double sampleRate,
                                             const juce::String& name)
{
    const auto frames = captureWavetableFrames (audio, sampleRate);
    if (frames.empty())
        return nullptr;

    auto table = std::make_shared<Wavetable>();
    table->build (frames);
    table->name = name;
    return table;
}

} // namespace ravik::capture
