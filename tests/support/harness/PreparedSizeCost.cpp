/*
 * Measures how the CPU cost of small process calls depends on the block size the processor was
 * prepared for. One processor serves the whole check: its settings are applied once, then playCost
 * prepares it anew and plays the same noise for each measurement. The cheapest time of each kind
 * feeds a ratio, which is kept as the worst seen and compared with the allowed limit.
 */
#include "PreparedSizeCost.h"

#include <ctime>
#include <limits>

namespace qrltest
{

namespace
{
    // Reads the clock of the calling thread alone, so time spent waiting or in other threads is
    // not counted. Only differences between two readings are used.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** CPU seconds of the calling thread to play `input` in calls of callSize after preparing
        for `prepared`. */
    double playCost (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, double rate,
                     int prepared, int callSize, HarnessResult& result)
    {
        // Preparing happens before the clock is read, so its cost stays out of the result. Layout
        // and settings are passed empty here, since the caller has already applied the settings.
        const int channels = prepareForRun (processor, { rate, prepared, {}, {} }, result);
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> block (channels, callSize);
        juce::MidiBuffer midi;

        const double start = threadCpuSeconds();
        for (int offset = 0; offset < total; offset += callSize)
        {
            const int n = juce::jmin (callSize, total - offset);
            // The view refers to the memory of `block` and is shorter for the last call: 11025
            // samples in calls of 32 make 344 full calls and one of 17.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
            // The copy falls inside the timed stretch, but costs both measurements the same number
            // of copies. Channels beyond the input's last one repeat that last channel.
            for (int ch = 0; ch < channels; ++ch)
                view.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), offset, n);
            processor.processBlock (view, midi);
        }
        return threadCpuSeconds() - start;
    }
} // namespace

PreparedSizeCostResult checkPreparedSizeCost (const ProcessorFactory& factory, const PreparedSizeCostOptions& options)
{
    PreparedSizeCostResult result;
    auto processor = factory();
    if (processor == nullptr)
    {
        result.fail ("the factory made no processor");
        return result;
    }
    applySettings (*processor, options.settings, result);

    for (const double rate : options.sampleRates)
    {
        const auto input = lowPassedNoise (2, (int) (options.seconds * rate), rate, 4000.0, 0.4f, 64);
        for (const int callSize : options.callSizes)
        {
            // Both start at the largest double so that the first repeat replaces them.
            double large = std::numeric_limits<double>::max(), matching = large;
            for (int r = 0; r < options.repeats; ++r)
            {
                // Taking the minimum drops repeats that were slowed by interference, and
                // alternating the two prepares spreads any drift in machine speed over both.
                large = juce::jmin (large, playCost (*processor, input, rate, options.largePrepare, callSize, result));
                matching = juce::jmin (matching, playCost (*processor, input, rate, callSize, callSize, result));
            }

            // The floor of one microsecond keeps a zero clock difference from dividing by zero.
            // With 4 ms against 1 ms the ratio is 4, which fails a limit of 3.
            const double ratio = large / juce::jmax (matching, 1.0e-6);
            // Kept for passing cases as well, so the caller can see how close to the limit a run
            // came.
            result.worstRatio = juce::jmax (result.worstRatio, ratio);
            if (ratio > options.largestRatio)
                result.fail (juce::String (rate, 0) + " Hz, calls of " + juce::String (callSize) + ": prepared for "
                             + juce::String (options.largePrepare) + " it costs " + juce::String (ratio, 2)
                             + " times what it costs prepared for the call size ("
                             + juce::String (1000.0 * large, 1) + " ms against " + juce::String (1000.0 * matching, 1)
                             + " ms of CPU for " + juce::String (options.seconds, 2) + " s of audio)");
        }
    }

    return result;
}

} // namespace qrltest
