/*
 * Plays a generated signal through one loaded VST3 instance and compares each main output sample
 * with the input shifted by the reported latency. The instance is loaded and configured once, then
 * released and prepared again for each pairing of sample rate and block size. A load or settings
 * failure ends the check early, while a failure in one pairing is recorded and the next pairing
 * still runs, so one result can carry several messages.
 */
#include "NullCheck.h"

#include <cmath>

namespace qrltest
{

// At 48 kHz a phrase is 7200 samples and a pause 4800, so the pattern repeats every 12000 samples
// and sample 7200 is the first quiet one. The pause gain of 0.0018 is about 55 dB down rather than
// zero, so the pauses still carry signal to compare.
juce::AudioBuffer<float> phrasesAndPauses (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    const int phrase = (int) (0.15 * sampleRate), pause = (int) (0.1 * sampleRate);

    for (int ch = 0; ch < channels; ++ch)
    {
        // The seed moves with the channel, which gives each channel its own noise while a repeated
        // run gets the same samples.
        const auto noise = lowPassedNoise (1, numSamples, sampleRate, 3000.0, 0.3f, 31 + ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const bool speaking = i % (phrase + pause) < phrase;
            out.setSample (ch, i, noise.getSample (0, i) * (speaking ? 1.0f : 0.0018f));
        }
    }
    return out;
}

HarnessResult checkVst3Null (Vst3Bundle& bundle, const Vst3NullOptions& options)
{
    HarnessResult result;
    auto p = bundle.load();
    if (p == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    applySettings (*p, options.settings, result);
    if (! result.passed)
        return result;

    const int inputs = p->getMainBusNumInputChannels();
    const int outputs = p->getMainBusNumOutputChannels();
    const int channels = juce::jmax (1, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    // Decibels to a linear ratio: -90 dB becomes about 3.2e-5, later multiplied by the input's
    // peak.
    const double limit = std::pow (10.0, options.thresholdDb / 20.0);

    for (const double rate : options.sampleRates)
    {
        for (const int blockSize : options.blockSizes)
        {
            const auto what = juce::String (rate, 0) + " Hz, blocks of " + juce::String (blockSize) + ": ";
            p->releaseResources();
            p->setRateAndBufferSizeDetails (rate, blockSize);
            p->prepareToPlay (rate, blockSize);
            letHostCatchUp (*p);

            // Read only after the prepare, because both the length of the run and the shift used
            // in the comparison derive from it.
            const int latency = p->getLatencySamples();
            // The extra latency samples let the last of the requested audio come out: 0.4 s at 48
            // kHz with a latency of 256 plays 19456 samples.
            const int total = (int) (options.seconds * rate) + latency;
            // The buffer is wide enough for all buses, but only the main input channels get
            // signal; the rest stay silent.
            juce::AudioBuffer<float> input (channels, total);
            input.clear();
            const auto signal = phrasesAndPauses (inputs, total, rate);
            for (int ch = 0; ch < inputs; ++ch)
                input.copyFrom (ch, 0, signal, ch, 0, total);

            const auto output = processThrough (*p, input, blockSize, channels);
            // A latency that moved leaves no single shift to compare against, so this pairing is
            // failed and skipped.
            if (p->getLatencySamples() != latency)
            {
                result.fail (what + "the reported latency moved from " + juce::String (latency) + " to "
                             + juce::String (p->getLatencySamples()) + " while playing");
                continue;
            }

            const float peak = input.getMagnitude (0, total);
            double worst = 0.0;
            int worstAt = 0, worstChannel = 0;
            for (int ch = 0; ch < outputs; ++ch)
            {
                // With more outputs than inputs the last input serves the extra outputs, so both
                // sides of a mono-to-stereo instance are held against channel 0.
                const float* in = input.getReadPointer (juce::jmin (ch, inputs - 1));
                const float* out = output.getReadPointer (ch);
                for (int n = 0; n < total; ++n)
                {
                    const double expected = n >= latency ? in[n - latency] : 0.0;
                    const double error = std::abs ((double) out[n] - expected);
                    // Written as a negated comparison so that a NaN error enters the branch too.
                    // It is stored as infinity, which no later finite error can replace and which
                    // exceeds the limit below.
                    if (! (error <= worst))
                    {
                        worst = std::isfinite (error) ? error : std::numeric_limits<double>::infinity();
                        worstAt = n;
                        worstChannel = ch;
                    }
                }
            }

            if (worst > limit * peak)
                result.fail (what + "differs from the input delayed by the reported " + juce::String (latency)
                             + " samples by " + juce::String (20.0 * std::log10 (worst / peak), 1)
                             + " dB of its peak (channel " + juce::String (worstChannel) + ", sample "
                             + juce::String (worstAt) + ")");
        }
    }

    return result;
}

} // namespace qrltest
