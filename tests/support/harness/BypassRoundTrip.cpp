/*
 * Plays one prepared processor through three stretches without preparing it again, so what it
 * holds at one bypass switch can still be there at the next. One lambda runs them through a shared
 * buffer: noise with the bypass off, silence with it on, silence with it off. Only the last
 * stretch is metered, and its peak decides the result.
 */
#include "BypassRoundTrip.h"

namespace qrltest
{

BypassRoundTripResult checkBypassRoundTrip (const ProcessorFactory& factory, const BypassRoundTripOptions& options)
{
    BypassRoundTripResult result;
    auto processor = factory();
    if (processor == nullptr)
    {
        result.fail ("the factory made no processor");
        return result;
    }

    auto* bypass = processor->getBypassParameter();
    if (bypass == nullptr)
    {
        result.fail ("no bypass parameter");
        return result;
    }

    const auto& setup = options.setup;
    const int channels = prepareForRun (*processor, setup, result);
    const int blockSize = setup.blockSize;
    // Rounds up to whole blocks, at least one, so each bypass switch falls between blocks: 0.25 s
    // at 48000 Hz in blocks of 512 is 23.4, hence 24 blocks.
    const auto blocksOf = [&] (double seconds) { return juce::jmax (1, (int) std::ceil (seconds * setup.sampleRate / blockSize)); };

    const int inputs = juce::jmax (1, processor->getMainBusNumInputChannels());
    const auto burst = whiteNoise (inputs, blocksOf (options.burstSeconds) * blockSize, 0.5f, 2024);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    const auto run = [&] (int blocks, const juce::AudioBuffer<float>* source, float* peak)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Processing is in place, so the buffer still holds the previous output; uncleared, it
            // would be fed back in during the silent stretches.
            buffer.clear();
            if (source != nullptr)
                for (int ch = 0; ch < juce::jmin (inputs, channels); ++ch)
                    buffer.copyFrom (ch, 0, *source, ch, b * blockSize, blockSize);

            midi.clear();
            processor->processBlock (buffer, midi);

            if (peak != nullptr)
                for (int ch = 0; ch < processor->getMainBusNumOutputChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // A NaN or infinite sample makes the peak infinite, since a plain maximum
                        // could lose a NaN; the limit then fails.
                        const float v = std::abs (buffer.getSample (ch, i));
                        *peak = std::isfinite (v) ? juce::jmax (*peak, v) : std::numeric_limits<float>::infinity();
                    }
        }
    };

    bypass->setValueNotifyingHost (0.0f);
    run (blocksOf (options.burstSeconds), &burst, nullptr);

    bypass->setValueNotifyingHost (1.0f);
    run (blocksOf (options.bypassedSeconds), nullptr, nullptr);

    bypass->setValueNotifyingHost (0.0f);
    float peak = 0.0f;
    run (blocksOf (options.afterSeconds), nullptr, &peak);

    result.peakAfterDb = juce::Decibels::gainToDecibels (peak, -200.0f);
    if (! (result.peakAfterDb < options.limitDb))
        result.fail ("after the bypass went off the output reached " + juce::String (result.peakAfterDb, 1)
                     + " dBFS (limit " + juce::String (options.limitDb, 1) + " dBFS)");

    return result;
}

} // namespace qrltest
