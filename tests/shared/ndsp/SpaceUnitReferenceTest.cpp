/*
 * Feeds the same noise to the unit and to a scalar model of its tank and demands equal floats. The
 * model takes its sizes, controls, LFO increments and pitch shifter from a copy of the prepared
 * unit, but keeps its own delay memory, positions and filter states, which start at zero. It must
 * therefore be built after prepare and setParameters and before the unit processes audio. From
 * then on both have to see the same blocks and the same freeze switch, because a single difference
 * would circulate in the feedback.
 */
#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "SpaceUnit.h"
#include "ndsp_Math.h"

#include <array>
#include <vector>

using namespace effect_signals;

namespace
{
// The tank written plainly, one sample at a time through every line, on the unit's own fields
// after prepare and setParameters: the form the unit's vector code must reproduce float for float.
struct PlainTank
{
    // Held by value, so a later change to the tested unit, such as freeze, has to be made here
    // too.
    ndsp::SpaceUnit settings;   // sizes, controls and the shimmer's shifter
    std::array<std::vector<float>, ndsp::SpaceUnit::numLines> lines;
    std::array<int, ndsp::SpaceUnit::numLines> writes {};
    std::array<float, ndsp::SpaceUnit::numLines> damp {}, phases {};
    std::vector<float> preDelay, returns, shimmerIn;
    int preDelayPosition = 0, returnPosition = 0;
    float highPassIn = 0.0f, highPassOut = 0.0f;

    explicit PlainTank (const ndsp::SpaceUnit& prepared) : settings (prepared)
    {
        for (size_t k = 0; k < lines.size(); ++k)
            lines[k].assign (prepared.lines[k].size(), 0.0f);
        preDelay.assign (prepared.preDelayRing.size(), 0.0f);
        returns.assign (static_cast<size_t> (prepared.returnDelay), 0.0f);
        shimmerIn.assign (static_cast<size_t> (prepared.maxBlock), 0.0f);
    }

    // count may exceed neither maxBlock, the length of shimmerIn, nor returnDelay: the first loop
    // reads the return slots for the whole chunk before the second loop overwrites those same
    // slots.
    void chunk (float* left, float* right, int count)
    {
        auto& u = settings;
        // Freezing recirculates the tank at unity feedback with the damping filter bypassed.
        const float fb = u.freeze ? 1.0f : u.feedback, d = u.freeze ? 0.0f : u.damping;
        const int size = static_cast<int> (preDelay.size());
        // At the largest delay, size - 1, the second tap wraps onto the newest sample, but the
        // fraction is then 0 and that tap adds nothing.
        const float delayed = std::clamp (u.preDelaySamples, 0.0f, static_cast<float> (size - 1));
        const int whole = static_cast<int> (std::floor (delayed));
        const float fraction = delayed - static_cast<float> (whole);
        for (int i = 0; i < count; ++i)
        {
            const float x = right != nullptr ? (ndsp::finiteOrZero (left[i]) + ndsp::finiteOrZero (right[i])) * 0.5f : ndsp::finiteOrZero (left[i]);
            // While frozen, zeros go in place of both the input and the shimmer return, so the
            // pre-delay empties instead of holding old input back for the release.
            preDelay[static_cast<size_t> (preDelayPosition)] = u.freeze ? 0.0f : x + returns[static_cast<size_t> ((returnPosition + i) % u.returnDelay)];
            const int older = (preDelayPosition + whole) % size, oldest = (preDelayPosition + whole + 1) % size;
            const float p = preDelay[static_cast<size_t> (older)] + fraction * (preDelay[static_cast<size_t> (oldest)] - preDelay[static_cast<size_t> (older)]);
            // The write position steps downwards, so older samples lie at higher indices: a delay
            // of 3 reads three slots above the one just written.
            preDelayPosition = preDelayPosition == 0 ? size - 1 : preDelayPosition - 1;

            std::array<float, ndsp::SpaceUnit::numLines> w {};
            for (size_t k = 0; k < lines.size(); ++k)
            {
                // The sine is taken before the phase advances; swapping the two would shift the
                // modulation by one sample and break the exact match.
                const float s = ndsp::sineOfCycle (phases[k]);
                phases[k] += u.lfos[k].increment;
                if (phases[k] >= 1.0f)
                    phases[k] -= 1.0f;
                const int length = static_cast<int> (lines[k].size());
                // The delay is at least one sample because the slot at the write position still
                // holds the line's oldest value. With write position 2, delay 5.5 and length 100,
                // the position is -3.5, wraps to 96.5 and reads halfway between slots 96 and 97.
                float position = static_cast<float> (writes[k]) - std::max (static_cast<float> (u.lineLength[k]) * u.size + 4.0f * s, 1.0f);
                if (position < 0.0f)
                    position += static_cast<float> (length);
                // A tiny negative position plus the length can round to the length itself. The
                // index then stays on the last slot with f = 1, which yields slot 0, the correct
                // wrapped value.
                const int index = std::min (static_cast<int> (position), length - 1);
                const float f = position - static_cast<float> (index);
                const float a = lines[k][static_cast<size_t> (index)], b = lines[k][static_cast<size_t> ((index + 1) % length)];
                // One-pole low-pass: d is the share of the previous output that is kept, so d = 0
                // passes the read through.
                w[k] = (a + f * (b - a)) * (1.0f - d) + d * damp[k];
                damp[k] = w[k];
            }
            const float half = (w[0] + w[1] + w[2] + w[3]) * 0.5f;
            for (size_t k = 0; k < lines.size(); ++k)
            {
                // Subtracting half the sum mixes the four lines without changing their energy: (1,
                // 0, 0, 0) becomes (0.5, -0.5, -0.5, -0.5), whose squares still add up to 1. Only
                // fb and the interpolation and damping take level away.
                lines[k][static_cast<size_t> (writes[k])] = (w[k] - half) * fb + p;
                writes[k] = (writes[k] + 1) % static_cast<int> (lines[k].size());
            }
            const float side = (w[0] + w[2] - w[1] - w[3]) * (0.5f * (u.width + 0.5f));
            const float outLeft = (half + side) * 0.6f, outRight = (half - side) * 0.6f;
            left[i] = ndsp::finiteOrZero (outLeft);
            if (right != nullptr)
                right[i] = ndsp::finiteOrZero (outRight);
            shimmerIn[static_cast<size_t> (i)] = (outLeft + outRight) * 0.5f;
        }

        // The shifter works in place on the whole chunk, which is why the outputs are finished in
        // a second loop.
        float* shifted[] { shimmerIn.data() };
        if (u.shimmer > 0.001f)
            u.shimmerShifter.process (shifted, 1, count, 1.0f);
        for (int i = 0; i < count; ++i)
        {
            float send = 0.0f;
            if (u.shimmer > 0.001f)
            {
                const float v = shimmerIn[static_cast<size_t> (i)] * u.shimmer;
                left[i] = ndsp::finiteOrZero (left[i] + v);
                if (right != nullptr)
                    right[i] = ndsp::finiteOrZero (right[i] + v);
                send = 0.45f * v;
                // High-pass on the send: an unchanging send cancels against highPassIn, leaving
                // only the old output scaled by the coefficient.
                highPassOut = u.returnHighPassCoefficient * (highPassOut + send - highPassIn);
                highPassIn = send;
            }
            else
            {
                highPassIn = highPassOut = 0.0f;
            }
            // This overwrites the slot the first loop read for sample i, so the value re-enters
            // the tank exactly returnDelay samples later, whatever the chunk length.
            returns[static_cast<size_t> ((returnPosition + i) % u.returnDelay)] = u.shimmer > 0.001f ? highPassOut : 0.0f;
        }
        returnPosition = (returnPosition + count) % u.returnDelay;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // Keeps each chunk within both limits that chunk relies on.
        const int step = std::min (settings.maxBlock, settings.returnDelay);
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int start = 0; start < buffer.getNumSamples(); start += step)
            chunk (buffer.getWritePointer (0) + start, right != nullptr ? right + start : nullptr,
                   std::min (step, buffer.getNumSamples() - start));
    }
};
} // namespace

// Rates from very low (short lines, so the unit's spans of samples get short) to 192 kHz, the
// smallest and largest size, shimmer off and on, mono and stereo, odd host blocks and a freeze
// switched on and off: the unit's output equals the plain tank's exactly.
TEST (SpaceUnitReference, MatchesThePlainTankExactly)
{
    struct Case { double rate; int channels; int block; float size, decay, damping, preDelayMs, shimmer, width; };
    const Case cases[] {
        { 48000.0, 2, 512, 0.85f, 0.78f, 0.25f, 25.0f, 0.24f, 1.0f },
        { 44100.0, 2, 61, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.3f },
        { 192000.0, 2, 333, 1.0f, 0.9f, 0.6f, 200.0f, 0.7f, 0.0f },
        { 8000.0, 1, 64, 0.0f, 0.5f, 0.3f, 3.0f, 0.5f, 1.0f },
        { 2000.0, 2, 7, 0.0f, 0.95f, 0.1f, 1.0f, 0.0f, 0.5f },
        { 1000.0, 2, 512, 0.0f, 0.9f, 0.2f, 2.0f, 0.4f, 0.8f },
    };
    for (const auto& c : cases)
    {
        ndsp::SpaceUnit unit;
        unit.prepare (c.rate, c.channels, c.block);
        unit.setParameters (c.size, c.decay, c.damping, c.preDelayMs, c.shimmer, c.width);
        PlainTank reference (unit);

        auto input = noise (c.channels, static_cast<int> (c.rate * 0.6), 0.7f, 17);
        for (int i = input.getNumSamples() / 2; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                input.setSample (ch, i, 0.0f);   // the tail after the input stops

        int blockNumber = 0;
        for (int start = 0; start < input.getNumSamples(); start += c.block, ++blockNumber)
        {
            const int n = std::min (c.block, input.getNumSamples() - start);
            // Blocks 30 to 39 of every 40 are frozen. In the first case the input stops at sample
            // 14400 and the freeze begins at 30 x 512 = 15360, so it catches the tail; the 1000 Hz
            // case has only two blocks and never freezes.
            const bool frozen = blockNumber % 40 >= 30;
            unit.freeze = reference.settings.freeze = frozen;
            auto ours = copyRange (input, start, n), theirs = copyRange (input, start, n);
            unit.process (ours);
            reference.process (theirs);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i))
                        << c.rate << " Hz, channel " << ch << ", sample " << start + i;
        }
    }
}
