/*
 * Measures how loud the input is, as a mono sum, in five filtered bands and unfiltered. process
 * adds up squares over one block, turns them into RMS values and pulls the stored levels towards
 * them, while the getters only read those atomics. prepare has to run first, because it gives the
 * filters their coefficients. A block whose sums overflow leaves the levels as they were.
 */
#include "InputAnalyser.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

void makeAnalysisBand (const juce::dsp::ProcessSpec& spec, juce::dsp::IIR::Filter<float>& filter,
                       float centreHz, float q)
{
    filter.reset();
    // At a 16 kHz rate the limit is 7200 Hz, so the 11 kHz band is built at 7200 Hz and the other
    // four keep their centres.
    const float highest = 0.45f * static_cast<float> (spec.sampleRate);
    filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (spec.sampleRate,
                                                                            std::min (centreHz, highest), q);
    filter.prepare (spec);
    filter.reset();
}

void InputAnalyser::prepare (double sampleRate, int maximumBlockSize)
{
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (std::max (1, maximumBlockSize)), 1 };

    for (size_t b = 0; b < filters.size(); ++b)
        makeAnalysisBand (spec, filters[b], bands[b].centreHz, bands[b].q);

    for (auto& level : bandLevels)
        level.store (0.0f);
}

void InputAnalyser::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void InputAnalyser::process (const juce::AudioBuffer<float>& block) noexcept
{
    const int numSamples = block.getNumSamples();
    if (numSamples <= 0 || block.getNumChannels() <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    std::array<double, numLevels> sums {};

    for (int i = 0; i < numSamples; ++i)
    {
        // For a mono block right aliases left, so the half sum is the sample itself. Material in
        // opposite phase on the two sides cancels here and reads as quiet.
        const float x = ndsp::finiteOrZero (0.5f * (left[i] + right[i]));
        sums[wideBand] += static_cast<double> (x) * x;

        for (int b = 0; b < numBands; ++b)
        {
            const double y = filters[static_cast<size_t> (b)].processSample (x);
            sums[static_cast<size_t> (b)] += y * y;
        }
    }

    double total = 0.0;
    for (double s : sums)
        total += s;

    if (! std::isfinite (total))
    {
        // Only absurdly loud input gets here: start the bands afresh and keep the last levels.
        reset();
        return;
    }

    for (auto& f : filters)
        f.snapToZero();

    for (size_t b = 0; b < bandLevels.size(); ++b)
    {
        const float rms = static_cast<float> (std::sqrt (sums[b] / numSamples));
        // The 15 % step is per block, so shorter blocks settle sooner in time. From 0, a steady
        // RMS of 0.2 gives 0.03, then 0.0555.
        const float level = bandLevels[b].load (std::memory_order_relaxed);
        bandLevels[b].store (level + (rms - level) * 0.15f);
    }
}

float InputAnalyser::getLevel (int index) const noexcept
{
    return index >= 0 && index < numLevels ? bandLevels[static_cast<size_t> (index)].load() : 0.0f;
}

std::array<float, InputAnalyser::numLevels> InputAnalyser::getLevels() const noexcept
{
    std::array<float, numLevels> levels {};
    for (size_t b = 0; b < levels.size(); ++b)
        levels[b] = bandLevels[b].load();
    return levels;
}

} // namespace dovetone
