/*
 * Computes the factory wavetables from formulas and hands them to a bank. Each frames function
 * writes raw single-cycle frames, where the frame number sets the morph position and the sample
 * number the phase; the matching build function turns them into a named Wavetable. buildAllTables
 * runs the builds and returns them in slot order. The make functions read one set held for the
 * whole process, so the first call pays for all six tables.
 */
#include "FactoryWavetables.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace ravik
{

namespace
{
    constexpr int frameLength = Wavetable::frameLength;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // Has to agree with Wavetable::frameLength, or a frame would no longer hold exactly one cycle.
    constexpr float inverseLength = 1.0f / 2048.0f;

    using Frames = std::vector<Wavetable::Frame>;

    float clampBipolar (float x) noexcept { return std::min (1.0f, std::max (-1.0f, x)); }
    float clampUnit (float x) noexcept { return std::min (1.0f, std::max (0.0f, x)); }

    // The 63 is factory::numFrames - 1, so the morph runs from exactly 0 to exactly 1; the two
    // have to change together.
    float morphPosition (int frame) noexcept { return (float) frame / 63.0f; }
    float phaseOf (int sample) noexcept { return (float) sample * inverseLength; }

    // The additive generators sum partials straight into these frames, so they rely on every
    // sample starting at 0.
    Frames silentFrames (int count) { return Frames ((size_t) count, Wavetable::Frame {}); }

    /** sin ((j * (n * 2pi)) / 2048) for harmonics 1..N: the same in every frame of an additive
        generator, so each row is evaluated once instead of once per frame. */
    class HarmonicSines
    {
    public:
        explicit HarmonicSines (int highestHarmonic) : values ((size_t) highestHarmonic * frameLength)
        {
            for (int n = 1; n <= highestHarmonic; ++n)
            {
                const float w = (float) n * twoPi;
                float* out = values.data() + (size_t) (n - 1) * frameLength;
                for (int j = 0; j < frameLength; ++j)
                    out[j] = std::sin (((float) j * w) * inverseLength);
            }
        }

        // harmonic counts from 1 and is not checked; it must not exceed the highestHarmonic given
        // to the constructor.
        const float* row (int harmonic) const noexcept { return values.data() + (size_t) (harmonic - 1) * frameLength; }

    private:
        std::vector<float> values;
    };

    std::shared_ptr<Wavetable> buildTable (const Frames& frames, const char* name)
    {
        auto table = std::make_shared<Wavetable>();
        table->build (frames);
        table->name = name;
        return table;
    }
} // namespace

namespace factory
{

// Crossfades sine, triangle, saw, square and narrow pulse over four equal quarters of d. Frame 21
// has d = 1/3, so k = (0.333 - 0.25) * 4 = 0.33 and each sample is two thirds triangle, one third
// saw.
Frames basicsFrames()
{
    auto frames = silentFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const float d = morphPosition (i);
        for (int j = 0; j < frameLength; ++j)
        {
            const float t = phaseOf (j);
            const float sine = std::sin (t * twoPi);
            const float triangle = std::abs (t - 0.5f) * 4.0f - 1.0f;
            const float saw = (t + t) - 1.0f;
            const float square = t < 0.5f ? 1.0f : -1.0f;
            // The clamp holds the width at 0.5 until d passes 0.75, so the last quarter starts
            // from a plain square; at d = 1 the width is 0.15.
            const float pulse = t < 0.5f - 0.35f * clampUnit ((d - 0.75f) * 4.0f) ? 1.0f : -1.0f;

            float a, b, k;
            if (d < 0.25f)       { a = sine;     b = triangle; k = d * 4.0f; }
            else if (d < 0.5f)   { a = triangle; b = saw;      k = (d - 0.25f) * 4.0f; }
            else if (d < 0.75f)  { a = saw;      b = square;   k = (d - 0.5f) * 4.0f; }
            else                 { a = square;   b = pulse;    k = (d - 0.75f) * 4.0f; }

            frames[(size_t) i][(size_t) j] = (b - a) * k + a;
        }
    }
    return frames;
}

Frames pulseFrames()
{
    auto frames = silentFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const float d = morphPosition (i);
        const float w = 0.5f - d * 0.48f;
        // Ends near 0.005 and so never reaches 0, as u and v divide by it.
        const float s = 0.08f - d * 0.074999996f;
        const float h = w * 0.5f;
        for (int j = 0; j < frameLength; ++j)
        {
            const float t = phaseOf (j);
            // The limits on u and v keep the level within 0.7 - 0.3 and 0.7 + 0.3, so sign alone
            // decides high or low. In frame 0 (w = 0.5, h = 0.25), t = 0.25 gives u = v = 1 and
            // 0.7; t = 0.75 gives u = 1, v = -1 and -1.0.
            const float u = clampBipolar (((w - std::abs (t - h)) + h) / s);
            const float v = clampBipolar ((std::abs ((t - 0.5f) - h) - (0.5f - h)) / s);
            const float sign = t < w ? 1.0f : -1.0f;
            frames[(size_t) i][(size_t) j] = ((u - v) * 0.5f * 0.3f + 0.7f) * sign;
        }
    }
    return frames;
}

Frames harmoniaFrames()
{
    constexpr int harmonics = 64;
    const HarmonicSines sines (harmonics);
    auto frames = silentFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const float d = morphPosition (i);
        // A falling exponent strengthens the upper partials: they drop as n^-1.9 in the first
        // frame and n^-0.7 in the last.
        const float e = 1.9f - d * 1.2f;
        // trunc rounds the negative product towards 0, so m is 2 in frame 0, 6 in frame 31 and 11
        // in frame 63. It is never 0, which n % m depends on.
        const int m = (int) (2.0f - std::trunc (d * -9.0f));
        auto& frame = frames[(size_t) i];
        for (int n = 1; n <= harmonics; ++n)
        {
            float a = 1.0f / std::pow ((float) n, e);
            if (n % m == 0)
                a *= 0.12f;
            const float phi = n % 3 == 0 ? d * 1.5707964f : 0.0f;

            if (phi == 0.0f)
            {
                // x + 0 is x, so the unshifted partial is the shared row, bit for bit.
                const float* row = sines.row (n);
                for (int j = 0; j < frameLength; ++j)
                    frame[(size_t) j] += a * row[j];
            }
            else
            {
                const float w = (float) n * twoPi;
                for (int j = 0; j < frameLength; ++j)
                    frame[(size_t) j] += a * std::sin (((float) j * w) * inverseLength + phi);
            }
        }
    }
    return frames;
}

Frames voxFrames()
{
    constexpr int harmonics = 96;
    const HarmonicSines sines (harmonics);
    auto frames = silentFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const float d = morphPosition (i);
        // The two peaks are centred on harmonic numbers, not on fixed frequencies, so they move
        // with the played pitch.
        const float f1 = 9.0f - d * 5.5f;
        const float f2 = 22.0f - d * 13.0f;
        auto& frame = frames[(size_t) i];
        for (int n = 1; n <= harmonics; ++n)
        {
            const float x1 = ((float) n - f1) / 1.6f;
            const float x2 = ((float) n - f2) / 2.4f;
            const float g1 = std::exp ((x1 * x1) * -0.5f);
            const float g2 = std::exp ((x2 * x2) * -0.5f);
            // The 0.15 keeps partials away from both peaks audible. In frame 0, n = 9 sits on the
            // first peak and gets about (2.2 + 0.15) / 9 = 0.26.
            const float a = ((g2 * 0.6f + g1) * 2.2f + 0.15f) * (1.0f / (float) n);
            const float* row = sines.row (n);
            for (int j = 0; j < frameLength; ++j)
                frame[(size_t) j] += a * row[j];
        }
    }
    return frames;
}

Frames digitalFrames()
{
    auto frames = silentFrames (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const float d = morphPosition (i);
        // A whole-number ratio makes the modulator end its cycle with the frame, so the loop has
        // no jump. It is 1 in frames 0 to 15 and reaches 5 only in frame 63.
        const float r = std::floor (d * 4.0f) + 1.0f;
        const float x = d * 6.3f + 0.2f;
        for (int j = 0; j < frameLength; ++j)
        {
            const float theta = ((float) j * twoPi) * inverseLength;
            frames[(size_t) i][(size_t) j] = std::sin (std::sin (theta * r) * x + theta);
        }
    }
    return frames;
}

Frames capturedPlaceholderFrames()
{
    auto frames = silentFrames (1);
    for (int j = 0; j < frameLength; ++j)
        frames[0][(size_t) j] = std::sin (((float) j * twoPi) * inverseLength);
    return frames;
}

std::shared_ptr<Wavetable> buildBasicsTable() { return buildTable (basicsFrames(), "BASICS"); }
std::shared_ptr<Wavetable> buildPulseTable() { return buildTable (pulseFrames(), "PULSE"); }
std::shared_ptr<Wavetable> buildHarmoniaTable() { return buildTable (harmoniaFrames(), "HARMONIA"); }
std::shared_ptr<Wavetable> buildVoxTable() { return buildTable (voxFrames(), "VOX"); }
std::shared_ptr<Wavetable> buildDigitalTable() { return buildTable (digitalFrames(), "DIGITAL"); }
std::shared_ptr<Wavetable> buildCapturedPlaceholderTable() { return buildTable (capturedPlaceholderFrames(), capturedPlaceholderName); }

TableSet buildAllTables()
{
    // The tables are independent and each build is deterministic, so building them side by side
    // gives the same values as one after another. Where no thread can be started, a task runs
    // on this thread when its result is asked for.
    constexpr auto policy = std::launch::async | std::launch::deferred;
    auto basics = std::async (policy, buildBasicsTable);
    auto pulse = std::async (policy, buildPulseTable);
    auto harmonia = std::async (policy, buildHarmoniaTable);
    auto vox = std::async (policy, buildVoxTable);
    auto digital = std::async (policy, buildDigitalTable);
    auto placeholder = buildCapturedPlaceholderTable();

    // get waits for its table and rethrows whatever the build threw. The order written here, not
    // the order of finishing, decides the slot.
    return { basics.get(), pulse.get(), harmonia.get(), vox.get(), digital.get(), std::move (placeholder) };
}

} // namespace factory

namespace
{
    // Built on first use and shared by every processor of the process: the tables never change.
    const factory::TableSet& sharedTables()
    {
        // Threads that arrive during the first build wait for it; if it throws, the next call
        // tries again.
        static const factory::TableSet tables = factory::buildAllTables();
        return tables;
    }
} // namespace

// Each make function returns another owner of the same object, so a write through the pointer
// would reach every holder. The build functions give a private table.
std::shared_ptr<Wavetable> makeBasicsTable() { return sharedTables()[WavetableBank::basics]; }
std::shared_ptr<Wavetable> makePulseTable() { return sharedTables()[WavetableBank::pulse]; }
std::shared_ptr<Wavetable> makeHarmoniaTable() { return sharedTables()[WavetableBank::harmonia]; }
std::shared_ptr<Wavetable> makeVoxTable() { return sharedTables()[WavetableBank::vox]; }
std::shared_ptr<Wavetable> makeDigitalTable() { return sharedTables()[WavetableBank::digital]; }
std::shared_ptr<Wavetable> makeCapturedPlaceholderTable() { return sharedTables()[WavetableBank::captured]; }

void installFactoryTables (WavetableBank& bank)
{
    bank.set (WavetableBank::basics, makeBasicsTable());
    bank.set (WavetableBank::pulse, makePulseTable());
    bank.set (WavetableBank::harmonia, makeHarmoniaTable());
    bank.set (WavetableBank::vox, makeVoxTable());
    bank.set (WavetableBank::digital, makeDigitalTable());
    bank.set (WavetableBank::captured, makeCapturedPlaceholderTable());
}

} // namespace ravik
