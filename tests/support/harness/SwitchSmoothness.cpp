/*
 * Measures whether changing parameters between two blocks puts a step into a processor's output.
 * checkSwitchIsSmooth plays one unbroken sine through the settling time, the switch and the
 * optional way back, records the whole output, and afterwards compares the second differences from
 * before the switch with those after it. checkBypassIsSmooth repeats that for the bypass parameter
 * at two rates.
 */
#include "SwitchSmoothness.h"

#include <cmath>

namespace qrltest
{

namespace
{
    // Reads two samples behind each position, hence the start at 2 or later. With a larger `from`
    // the first differences reach back before it, so a step exactly on that sample counts too.
    float roughness (const juce::AudioBuffer<float>& b, int channels, int from, int to)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = b.getReadPointer (ch);
            for (int i = juce::jmax (2, from); i < to; ++i)
                worst = juce::jmax (worst, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
        }
        return worst;
    }
} // namespace

SwitchResult checkSwitchIsSmooth (const ProcessorFactory& factory, const SwitchOptions& options, float allowance)
{
    SwitchResult result;
    auto processor = factory();
    if (processor == nullptr)
    {
        result.fail ("the factory made no processor");
        return result;
    }

    const int channels = prepareForRun (*processor, options.setup, result);
    const double rate = options.setup.sampleRate;
    const int blockSize = options.setup.blockSize;
    // Rounded down to whole blocks, because the loop finds both edges by comparing start with
    // settle and settle + held. At 44100 Hz in blocks of 333, 0.4 s is 17640 samples, cut to 52 *
    // 333 = 17316.
    const int settle = (int) (options.settleSeconds * rate) / blockSize * blockSize;
    const int held = (int) (options.heldSeconds * rate) / blockSize * blockSize;
    const int total = settle + 2 * held;
    const int outputs = juce::jmax (1, processor->getMainBusNumOutputChannels());

    juce::AudioBuffer<float> output (channels, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const double step = juce::MathConstants<double>::twoPi * options.toneHz / rate;

    for (int start = 0; start < total; start += blockSize)
    {
        if (start == settle)
            applySettings (*processor, options.switched, result);
        if (start == settle + held && ! options.switchedBack.empty())
            applySettings (*processor, options.switchedBack, result);

        const int n = juce::jmin (blockSize, total - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        view.clear();
        // The phase comes from the position in the run, not in the block, so the tone itself has
        // no break at a block edge.
        for (int ch = 0; ch < juce::jmin (channels, processor->getMainBusNumInputChannels()); ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample (ch, i, options.toneLevel * (float) std::sin (step * (start + i)));
        midi.clear();
        processor->processBlock (view, midi);
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, view, ch, 0, n);
    }

    // The steady part: the second half of the settling time, the start-up long gone.
    result.steadyRoughness = roughness (output, outputs, settle / 2, settle);
    result.switchRoughness = roughness (output, outputs, settle, total);
    // For an unchanged 440 Hz tone of 0.4 at 44.1 kHz the steady value is about 0.0016, which with
    // an allowance of 0.004 gives a limit near 0.009.
    const float limit = 3.0f * result.steadyRoughness + allowance;
    if (! (result.switchRoughness <= limit))
        result.fail ("the switch clicks: a second difference of " + juce::String (result.switchRoughness, 4)
                     + " against " + juce::String (result.steadyRoughness, 4) + " while steady");
    return result;
}

HarnessResult checkBypassIsSmooth (const ProcessorFactory& factory, const Settings& settings)
{
    HarnessResult result;
    for (const double rate : { 44100.0, 96000.0 })
    {
        SwitchOptions options;
        options.setup.sampleRate = rate;
        options.setup.blockSize = 333;
        options.setup.settings = settings;
        options.switched = { { "bypass", 1.0f } };
        options.switchedBack = { { "bypass", 0.0f } };
        if (const auto one = checkSwitchIsSmooth (factory, options); ! one.passed)
            result.fail (juce::String (rate) + " Hz: " + one.message);
    }
    return result;
}

} // namespace qrltest
