#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dovetone
{

/** Finds clicks (spikes in the second difference, against its running mean) and clipped
    stretches (flat runs at the held peak level), and redraws each marked run with a cubic
    Hermite curve from the good samples around it. The output is delayed by a fixed 192 samples
    so that a run can be seen to end before any of it is played. Publishes the click rate and
    the share of clipped samples for AUTO; it measures whatever the amounts.

    Needs: prepare (rate, channels) off the audio thread; setDeclick and setDeclip every block;
    process on every processed block (it always delays). Channels beyond the prepared count pass
    unchanged and undelayed. */
class ClickClipRepair
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int latencySamples = 192;
    static constexpr int historySize = 4096;
    static constexpr int longestRun = 98;   // runs closing later than this are left alone

    void prepare (double sampleRate, int channels);

    /** Clears the rings and detectors and the meters' running sums; the published values keep
        their last figures. */
    void reset() noexcept;

    /** The "declick" fraction d: repairs clicks above 0.001, detection threshold 14 - 9 d times
        the mean curvature. */
    void setDeclick (float fraction) noexcept;

    /** The "declip" fraction c: repairs clipping above 0.001, flat-top threshold 0.985 - 0.135 c
        of the held peak. */
    void setDeclip (float fraction) noexcept;

    /** Repairs in place on min (buffer channels, prepared channels) channels, delayed by 192. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Click onsets per second over a leaky 2-second count. Any thread. */
    float getClickRate() const noexcept { return clickRate.load(); }

    /** Smoothed share of clipped samples, 0..1. Any thread. */
    float getClipFraction() const noexcept { return clipFraction.load(); }

private:
    struct ClickChannel
    {
        std::vector<float> history;   // input ring, indexed by sample counter AND 4095
        float prev1 = 0.0f, prev2 = 0.0f;
        float avgCurvature = 0.0001f;
        float peakHold = 0.001f;
        int64_t runStart = -1;
        int quietCount = 0;
        bool lastWasClick = false;
    };

    void rebuildRun (ClickChannel& channel, int64_t first, int64_t closing) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int64_t sampleCounter = 0;
    float declickAmount = 0.0f;
    float declipAmount = 0.0f;
    float clickThreshold = 14.0f;
    float clipThreshold = 0.985f;
    float peakDecay = 0.99995f;
    float rateDecay = 0.99999f;
    float clickAccumulator = 0.0f;
    float clipShare = 0.0f;
    std::atomic<float> clickRate { 0.0f };
    std::atomic<float> clipFraction { 0.0f };
    std::array<ClickChannel, maxChannels> channels;
};

} // namespace dovetone
