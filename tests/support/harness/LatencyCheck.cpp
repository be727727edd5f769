/*
 * Measures a processor's real delay and compares it with the latency it reports, for each sample
 * rate and mode. A low-passed noise burst after half a second of silence goes through one fresh
 * instance, and the lag where output best correlates with input is the measured delay. A second
 * fresh instance, bypassed, gets the same input and must return it delayed by its reported
 * latency, sample by sample. Most failures are recorded and the loop moves on, but a missing
 * processor or main bus ends the check.
 */
#include "LatencyCheck.h"

#include <cmath>

namespace qrltest
{

namespace
{
    // Both the length of the noise played and the window correlated, so the sums cover the burst
    // and nothing else.
    constexpr int burstLength = 4096;

    /** The lag (0..maxLag) where sum in[n] out[n + lag] over the burst is largest in magnitude,
        refined by the parabola through it and its neighbours. */
    double correlationPeak (const float* in, const float* out, int burstStart, int total, int maxLag)
    {
        std::vector<double> c ((size_t) maxLag + 1, 0.0);
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            // Stops early enough that n + lag stays inside the output.
            const int end = juce::jmin (burstStart + burstLength, total - lag);
            for (int n = burstStart; n < end; ++n)
                sum += (double) in[n] * (double) out[n + lag];
            // The magnitude is kept so that an output with inverted polarity still gives its peak
            // at the right lag.
            c[(size_t) lag] = std::abs (sum);
        }

        int best = 0;
        // A strict comparison keeps the smallest lag on a tie, so a silent output measures as 0.
        for (int lag = 1; lag <= maxLag; ++lag)
            if (c[(size_t) lag] > c[(size_t) best])
                best = lag;

        // At either end of the range one neighbour is missing, so no parabola can be fitted and
        // the whole lag is returned.
        if (best == 0 || best == maxLag)
            return best;

        const double before = c[(size_t) best - 1], at = c[(size_t) best], after = c[(size_t) best + 1];
        // A true peak curves downwards; a flat top would divide by zero. With 6, 10 and 8 around
        // lag 100, curve is -6 and the shift 0.5 * -2 / -6, giving 100.17, towards the larger
        // neighbour.
        const double curve = before - 2.0 * at + after;
        return curve < 0.0 ? best + 0.5 * (before - after) / curve : best;
    }

    juce::String describe (double rate, int mode)
    {
        return juce::String (rate, 0) + " Hz, mode " + juce::String (mode) + ": ";
    }
} // namespace

LatencyResult checkLatency (const ProcessorFactory& factory, const LatencyOptions& options)
{
    LatencyResult result;

    for (const double rate : options.sampleRates)
    {
        const int silence = (int) (0.5 * rate);
        const int longest = (int) (options.longestLatencySeconds * rate);
        // Leaves room for the whole burst to come out even at the longest latency, with one block
        // to spare.
        const int total = silence + burstLength + longest + options.blockSize;

        for (size_t mode = 0; mode < options.modes.size(); ++mode)
        {
            const auto what = describe (rate, (int) mode);
            RunSetup setup { rate, options.blockSize, options.layout, options.modes[mode] };

            auto processor = factory();
            if (processor == nullptr)
            {
                result.fail (what + "the factory made no processor");
                return result;
            }

            const int channels = prepareForRun (*processor, setup, result);
            const int inputs = processor->getMainBusNumInputChannels();
            const int outputs = processor->getMainBusNumOutputChannels();
            if (inputs < 1 || outputs < 1)
            {
                result.fail (what + "no main input or output to measure");
                return result;
            }

            // Channels beyond the main inputs, such as a sidechain's, stay silent.
            juce::AudioBuffer<float> input (channels, total);
            input.clear();
            // Low-passed noise correlates smoothly from one lag to the next, which the parabola
            // relies on for fractions of a sample.
            const auto burst = lowPassedNoise (inputs, burstLength, rate, 4000.0, 0.5f, 4096);
            for (int ch = 0; ch < inputs; ++ch)
                input.copyFrom (ch, silence, burst, ch, 0, burstLength);

            const auto output = processThrough (*processor, input, options.blockSize, channels);
            // Read after the render, because processThrough has by then let a hosted plug-in's
            // latency notice reach the host.
            const int reported = processor->getLatencySamples();

            // The render is only long enough for lags up to longest. Outside that range nothing
            // can be measured, so the bypass part of this mode is skipped too.
            if (reported < 0 || reported > longest)
            {
                result.fail (what + "reported latency " + juce::String (reported) + " is out of the measurable range");
                continue;
            }

            // The search runs 2048 samples past the reported latency to catch a signal later than
            // claimed: a report of 1000 searches lags 0 to 3048, if longest allows.
            const double measured = correlationPeak (input.getReadPointer (0), output.getReadPointer (0), silence,
                                                     total, juce::jmin (longest, reported + 2048));
            result.measurements.push_back ({ rate, (int) mode, reported, measured });

            if (std::abs (measured - reported) > options.peakTolerance)
                result.fail (what + "reports " + juce::String (reported) + " samples but the signal is "
                             + juce::String (measured, 2) + " samples late");

            // Bypassed: a pure delay of the reported latency.
            auto bypassed = factory();
            auto* bypass = bypassed->getBypassParameter();
            if (bypass == nullptr)
            {
                result.fail (what + "no bypass parameter");
                continue;
            }

            bypass->setValueNotifyingHost (1.0f);
            // Appended after the mode's own settings, so a bypass setting wins when both name the
            // same parameter.
            setup.settings.insert (setup.settings.end(), options.bypassSettings.begin(), options.bypassSettings.end());
            const int bypassChannels = prepareForRun (*bypassed, setup, result);
            // Set before preparing so the processor prepares bypassed, and again here in case a
            // setting moved it.
            bypass->setValueNotifyingHost (1.0f);

            const auto dry = processThrough (*bypassed, input, options.blockSize, bypassChannels);
            const int bypassLatency = bypassed->getLatencySamples();
            if (bypassLatency != reported)
                result.fail (what + "bypassed, the latency reported is " + juce::String (bypassLatency)
                             + " instead of " + juce::String (reported));

            float worst = 0.0f;
            int worstAt = -1, worstChannel = 0;
            for (int ch = 0; ch < outputs; ++ch)
            {
                // With fewer inputs than outputs, the last input is the reference for the extra
                // outputs: a mono input is expected on both stereo channels.
                const float* in = input.getReadPointer (juce::jmin (ch, inputs - 1));
                const float* out = dry.getReadPointer (ch);
                for (int n = 0; n < total; ++n)
                {
                    // Until the latency has passed, silence is expected; with a latency of 100,
                    // output sample 24100 must match input sample 24000.
                    const float expected = n >= bypassLatency ? in[n - bypassLatency] : 0.0f;
                    const float error = std::abs (out[n] - expected);
                    // Written as a negation so that a NaN error enters too. It is stored as
                    // infinity, which no later finite error can replace.
                    if (! (error <= worst))
                    {
                        worst = std::isfinite (error) ? error : std::numeric_limits<float>::infinity();
                        worstAt = n;
                        worstChannel = ch;
                    }
                }
            }

            if (worst > options.bypassTolerance)
                result.fail (what + "bypassed output differs from the input delayed by " + juce::String (bypassLatency)
                             + " samples by " + juce::String (worst) + " (channel " + juce::String (worstChannel)
                             + ", sample " + juce::String (worstAt) + ")");
        }
    }

    return result;
}

} // namespace qrltest
