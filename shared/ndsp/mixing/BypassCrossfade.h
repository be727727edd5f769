#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** The hand-over between an engine's processed signal and its latency-aligned dry signal when
    its bypass switch moves, in either direction: a linear fade of fadeSeconds, so neither edge
    clicks. Every effect engine drives its bypass through one of these.

    Per block the engine asks begin() what to do, runs its chain when told, and passes the
    processed block and the aligned dry block to apply(). Once fully bypassed an engine may stop
    its chain; on the way back the chain restarts from clean state (nothing it held from before
    the bypass plays again), the dry signal covers the samples the chain needs to refill, and
    the fade starts after them. An engine whose chain keeps running while bypassed skips the
    restart and fades at once.

    Audio thread only; no allocation. */
class BypassCrossfade
{
public:
    static constexpr double fadeSeconds = 0.005;

    /** What begin() asks of the engine for the coming block. */
    struct Plan
    {
        bool runChain = true;       // the processed path is heard (at least partly) in this block
        bool restartChain = false;  // clear the chain's signal state before running it
    };

    void prepare (double sampleRate) noexcept;

    /** Forgets the history: the next block takes the side it asks for at once, without a fade
        (a host preparing a bypassed instance hears pure dry from the first sample). */
    void reset() noexcept;

    /** bypass: the switch for this block. refillSamples: what a restarted chain needs before
        its output counts (its latency). chainKeepsRunning: the engine runs its chain while
        bypassed, so it never needs a restart. */
    Plan begin (bool bypass, int refillSamples, bool chainKeepsRunning = false) noexcept;

    /** True unless the block will be the processed signal alone: the engine must fill the dry
        block given to apply(). Valid after begin(). */
    bool needsDry() const noexcept { return ! (share >= 1.0f && target >= 1.0f && hold == 0); }

    /** Fully on the dry side: the block is the dry signal only. */
    bool isDry() const noexcept { return share <= 0.0f && target <= 0.0f; }

    /** processed = dry + share x (processed - dry) per sample, the share moving towards the
        switch's side by one fade step per sample (after any refill hold). Works on the channels
        both buffers have, over the processed block's length. */
    void apply (juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& dry) noexcept;

    /** The processed signal's share reached by the last apply(), 0..1. */
    float processedShare() const noexcept { return share; }

private:
    float share = 1.0f;       // of the processed signal
    float target = 1.0f;
    float step = 1.0f;        // per sample
    int hold = 0;             // samples of dry still to play before fading in
    bool fresh = true;
    bool chainStopped = false;
};

} // namespace ndsp
