/*
 * Builds mono impulse responses as sums of decaying sines. A preset function turns its parameters
 * into a list of modes, then renderModalImpulse draws them into one buffer, scales the sum and
 * adds the direct spike. Nothing is kept between calls: the shared tables are constant, and the
 * jitter generator is local to the call that uses it.
 */
#include "BodyImpulseResponses.h"

#include <cmath>
#include <cstdint>

namespace ravik
{

namespace
{
    constexpr float pluckBaseFrequency[16] = { 100.0f, 196.0f, 226.0f, 288.0f, 341.0f, 404.0f, 480.0f, 561.0f,
                                               668.0f, 792.0f, 947.0f, 1121.0f, 1339.0f, 1590.0f, 1894.0f, 2260.0f };
    // Only the ratios between these matter to the finished response, since the renderer rescales
    // the summed modes to a given peak.
    constexpr float pluckBaseAmplitude[16] = { 1.0f, 0.85f, 0.55f, 0.42f, 0.36f, 0.30f, 0.26f, 0.22f,
                                               0.18f, 0.15f, 0.12f, 0.10f, 0.08f, 0.06f, 0.05f, 0.04f };

    struct Wood
    {
        float tiltDbPerOctave;
        float decayScale;
    };

    // SPRUCE, MAPLE, MAHOGANY, ROSEWOOD
    constexpr Wood woods[4] = { { -1.4f, 1.0f }, { -0.8f, 0.75f }, { -2.6f, 1.0f }, { -1.6f, 1.45f } };

    /** 48-bit linear congruential generator; u in [0, 1) from the upper 32 bits. */
    class SoundboardJitter
    {
    public:
        explicit SoundboardJitter (std::uint64_t seed) noexcept : state (seed & mask) {}

        double next() noexcept
        {
            // The 64-bit product may wrap without harm: 2^48 divides 2^64, so the mask still
            // leaves the right remainder.
            state = (state * 25214903917ull + 11ull) & mask;
            return static_cast<double> (static_cast<std::uint32_t> (state >> 16)) * (1.0 / 4294967296.0);
        }

    private:
        static constexpr std::uint64_t mask = (1ull << 48) - 1ull;
        std::uint64_t state;
    };
}

juce::AudioBuffer<float> renderModalImpulse (double sampleRate, const std::vector<BodyMode>& modes,
                                             double lengthSeconds, float peak)
{
    const int length = std::max (256, static_cast<int> (sampleRate * lengthSeconds));
    juce::AudioBuffer<float> response (1, length);
    response.clear();
    float* out = response.getWritePointer (0);

    for (const auto& mode : modes)
    {
        // Written as a negation so that a NaN frequency is skipped too. A decay of zero would
        // divide by zero below, and a negative one would grow.
        if (! (mode.frequency < 0.45 * sampleRate) || mode.decaySeconds <= 0.0f)
            continue;

        // 6.907755 is ln 1000, so after decaySeconds the gain has fallen to a thousandth, or 60
        // dB.
        const double decayPerSample = std::exp (-6.907755 / (sampleRate * mode.decaySeconds));
        const double phaseStep = juce::MathConstants<double>::twoPi * mode.frequency / sampleRate;
        double phase = mode.frequency * 2.399963;
        double gain = mode.amplitude;

        for (int j = 0; j < length; ++j)
        {
            out[j] += static_cast<float> (std::sin (phase) * gain);
            gain *= decayPerSample;
            phase += phaseStep;

            if (std::abs (gain) < 1.0e-6)
                break;
        }
    }

    // The floor keeps the division finite when no mode was drawn and the buffer is silent.
    const float largest = std::max (response.getMagnitude (0, 0, length), 1.0e-9f);
    response.applyGain (peak / largest);
    // Added after the scaling, so the spike does not count towards the peak: a peak of 0.3 gives a
    // spike of 0.85.
    out[0] += 1.0f - peak * 0.5f;
    return response;
}

std::vector<BodyMode> pluckBodyModes (float size, int wood)
{
    const Wood& w = woods[(wood >= 0 && wood < 4) ? wood : 0];
    std::vector<BodyMode> modes;
    modes.reserve (16);

    for (int i = 0; i < 16; ++i)
    {
        BodyMode mode;
        mode.frequency = (1.22f - 0.4f * size) * pluckBaseFrequency[i];

        // The tilt pivots at 100 Hz. A spruce mode at 400 Hz lies two octaves up, so it gets -2.8
        // dB, a gain of about 0.72; modes below 100 Hz are raised slightly.
        const float octaves = std::log2 (mode.frequency / 100.0f);
        const float tiltDb = octaves * w.tiltDbPerOctave;
        const float tiltGain = tiltDb > -100.0f ? std::pow (10.0f, tiltDb * 0.05f) : 0.0f;

        mode.decaySeconds = (0.55f - static_cast<float> (i) * 0.49f / 15.0f) * w.decayScale;
        mode.amplitude = tiltGain * pluckBaseAmplitude[i];
        modes.push_back (mode);
    }

    return modes;
}

std::vector<BodyMode> soundboardModes (float board)
{
    SoundboardJitter jitter (7331);
    std::vector<BodyMode> modes;
    modes.reserve (42);

    double spacing = (1.35 - 0.6 * board) * 62.0;

    // spacing is the running centre frequency, starting at 83.7 Hz for board 0 and 46.5 Hz for
    // board 1. Within that range the 5200 Hz limit ends the list before the count does.
    for (int i = 0; spacing < 5200.0 && i < 42; ++i)
    {
        const double u = jitter.next();
        BodyMode mode;
        // Shifts the mode by at most 0.5 % either way; spacing itself stays unjittered, so the
        // shifts do not add up.
        mode.frequency = static_cast<float> (((u - 0.5) * 0.01 + 1.0) * spacing);
        mode.decaySeconds = (0.9f - static_cast<float> (i) * 0.85f / 41.0f) * (0.55f * board + 0.8f);
        mode.amplitude = 0.9f / (0.11f * static_cast<float> (i) + 1.0f);
        modes.push_back (mode);

        spacing *= 1.24 - static_cast<double> (i) * 0.14 / 41.0;
    }

    return modes;
}

juce::AudioBuffer<float> makePluckBodyImpulse (double sampleRate, float size, int wood)
{
    return renderModalImpulse (sampleRate, pluckBodyModes (size, wood), 0.5, 0.3f);
}

juce::AudioBuffer<float> makeSoundboardImpulse (double sampleRate, float board)
{
    return renderModalImpulse (sampleRate, soundboardModes (board), 0.8, 0.22f);
}

} // namespace ravik
