/*
 * Finds and sets parameters, prepares a processor, plays buffers through it block by block and
 * makes repeatable test noise. A run calls prepareForRun, whose returned channel count sizes the
 * buffers, and then processThrough. Both end by turning the message loop for hosted plug-ins, so a
 * latency notice has time to arrive before the caller reads it. Setup problems are recorded in a
 * HarnessResult and the run goes on, so one run can report several.
 */
#include "HarnessCommon.h"

#include <cmath>

namespace qrltest
{

void HarnessResult::fail (const juce::String& reason)
{
    passed = false;
    constexpr int kept = 8;

    // The first 8 reasons are kept in full, the ninth adds only the closing note, and later ones
    // change nothing but the count.
    if (failures < kept)
        message << (message.isEmpty() ? "" : "\n") << reason;
    else if (failures == kept)
        message << "\n(further failures not listed)";

    ++failures;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    // Ids are searched through the whole list before names, so a parameter whose name equals
    // another one's id cannot be picked first.
    for (auto* parameter : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == idOrName)
                return parameter;

    for (auto* parameter : processor.getParameters())
        if (parameter->getName (256) == idOrName)
            return parameter;

    return nullptr;
}

void applySettings (juce::AudioProcessor& processor, const Settings& settings, HarnessResult& result)
{
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (processor, setting.idOrName);
        if (parameter == nullptr)
        {
            result.fail ("no parameter \"" + setting.idOrName + "\"");
            continue;
        }

        // Only a ranged parameter knows its own units, so its value is converted; for others the
        // value is taken as already normalised and clamped to 0..1.
        const float normalised = [&]
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                return ranged->convertTo0to1 (setting.value);
            return juce::jlimit (0.0f, 1.0f, setting.value);
        }();

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

int prepareForRun (juce::AudioProcessor& processor, const RunSetup& setup, HarnessResult& result)
{
    // Resources are released first because a bus layout may only change while the processor is not
    // prepared.
    processor.releaseResources();

    if (setup.layout && ! processor.setBusesLayout (*setup.layout))
        result.fail ("the processor refused the layout it was given");

    // Settings go in before prepareToPlay, so whatever it sizes from a mode sees that mode already
    // chosen.
    applySettings (processor, setup.settings, result);
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);
    letHostCatchUp (processor);
    // Inputs and outputs share one buffer, so the larger side counts: 4 inputs with 2 outputs need
    // 4 channels.
    return juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

juce::AudioBuffer<float> processThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         int blockSize, int bufferChannels)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (bufferChannels, total);
    juce::AudioBuffer<float> block (bufferChannels, juce::jmax (1, blockSize));
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        // The view borrows the block's memory, so a shorter last block needs no new buffer: 1000
        // samples in blocks of 512 play as 512 and 488.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), bufferChannels, n);
        view.clear();
        for (int ch = 0; ch < juce::jmin (bufferChannels, input.getNumChannels()); ++ch)
            view.copyFrom (ch, 0, input, ch, start, n);

        midi.clear();
        processor.processBlock (view, midi);

        for (int ch = 0; ch < bufferChannels; ++ch)
            output.copyFrom (ch, start, view, ch, 0, n);
    }

    letHostCatchUp (processor);
    return output;
}

void letHostCatchUp (juce::AudioProcessor& processor)
{
    // A hosted plug-in runs its own message thread on Linux and tells the host of a new latency
    // through it; the host then hears of it on its message loop, which a real host keeps running.
    // Tests own that loop, so they turn it for a moment whenever a plug-in may have reported.
    if (dynamic_cast<juce::AudioPluginInstance*> (&processor) != nullptr)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
}

juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample and not per channel, so the same seed gives the same signal
        // whatever the channel count. With amplitude 0.5, a draw of 0.75 becomes 0.25.
        const float v = amplitude * (2.0f * random.nextFloat() - 1.0f);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}

juce::AudioBuffer<float> lowPassedNoise (int channels, int numSamples, double sampleRate, double cutoffHz,
                                         float amplitude, juce::int64 seed)
{
    auto b = whiteNoise (1, numSamples, 1.0f, seed);

    // Bilinear two-pole Butterworth low-pass.
    const double k = std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    const double q = std::sqrt (0.5);
    // For a 4000 Hz cutoff at 48000 Hz, k is about 0.268, norm 0.689 and b0 0.0495. The cutoff
    // must stay below half the sample rate, where the tangent runs off to infinity.
    const double norm = 1.0 / (1.0 + k / q + k * k);
    const double b0 = k * k * norm, b1 = 2.0 * b0, b2 = b0;
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    float* data = b.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = data[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        data[i] = (float) y;
    }

    // Filtering changes the peak, so the level is set afterwards; an empty or silent buffer is
    // left alone to avoid dividing by zero.
    const float peak = b.getMagnitude (0, 0, numSamples);
    if (peak > 0.0f)
        b.applyGain (amplitude / peak);

    juce::AudioBuffer<float> out (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        out.copyFrom (ch, 0, b, 0, 0, numSamples);
    return out;
}

} // namespace qrltest
