#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** The on/off switch of one effect of the chain, without clicks and without stale audio.

    Switching fades the effect's own contribution in or out over rampSeconds: while it moves, the
    output is the input plus the ramp times the difference the effect makes, sample by sample, so
    the signal never jumps at a toggle; the effect's input follows the same ramp. An effect that has faded out completely stops running;
    when it is switched on again its state (delay lines, feedback, envelopes) is cleared first, so
    it never plays what it held before it went off. After prepare or reset the first block takes
    the switch's position at once, as a freshly loaded sound should. */
class EffectSwitch
{
public:
    static constexpr double rampSeconds = 0.005;

    void prepare (double sampleRate) noexcept;

    /** Back to "take the switch as it is" on the next block. */
    void reset() noexcept { settled = false; }

    /** Audio thread. clearUnit () is called, before runUnit, when the effect starts from fully off;
        runUnit () processes channels 0 and 1 of mix in place. dryScratch holds at least two
        channels of mix's length and is overwritten while a ramp runs. */
    template <typename Clear, typename Run>
    void process (juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& dryScratch, bool on,
                  Clear&& clearUnit, Run&& runUnit) noexcept
    {
        const float target = on ? 1.0f : 0.0f;

        if (! settled)
        {
            settled = true;
            level = target;
            clearUnit();
        }

        if (level == 0.0f && target == 0.0f)
            return;

        if (level == 0.0f)
            clearUnit();

        if (level == 1.0f && target == 1.0f)
        {
            runUnit();
            return;
        }

        // The unit hears its input through the same ramp as its output: what it delays or
        // feeds back then starts and ends smoothly too, not with the audio cut at the toggle.
        const int n = mix.getNumSamples();
        const float start = level;

        for (int ch = 0; ch < 2; ++ch)
        {
            dryScratch.copyFrom (ch, 0, mix, ch, 0, n);
            float* in = mix.getWritePointer (ch);
            float g = start;

            for (int i = 0; i < n; ++i)
            {
                g = moveTowards (g, target);
                in[i] *= g;
            }
        }

        runUnit();

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* dry = dryScratch.getReadPointer (ch);
            float* out = mix.getWritePointer (ch);
            float g = start;

            for (int i = 0; i < n; ++i)
            {
                g = moveTowards (g, target);
                out[i] = dry[i] + g * (out[i] - dry[i]);
            }

            level = g;
        }
    }

    /** 0 fully off to 1 fully on. */
    float currentLevel() const noexcept { return level; }

private:
    float moveTowards (float g, float target) const noexcept
    {
        return target > g ? std::min (target, g + step) : std::max (target, g - step);
    }

    float level = 0.0f;
    float step = 1.0f;
    bool settled = false;
};

} // namespace ravik
