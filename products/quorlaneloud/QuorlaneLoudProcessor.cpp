/*
 * Connects the parameter tree to the engine and feeds it audio, either the host's blocks or a
 * synthetic demo signal. The constructor fills the table of raw value pointers that both paths
 * pass to the engine. Both also cut their audio into slices bounded by the block size stored in
 * prepareEffect.
 */
#include "QuorlaneLoudProcessor.h"

#include "LoudPresets.h"
#include "ProcessorSlots.h"
#include "SubBlocks.h"

#include <cmath>

QuorlaneLoudProcessor::QuorlaneLoudProcessor()
    : fx::EffectProcessor ("Quorlane Loud", 0.5, createParameterLayout())
{
    // Slot i must hold the parameter named by engineParamIds[i]. The tree returns null for an id
    // the layout doesn't declare.
    for (int i = 0; i < loud::numEngineParams; ++i)
        params[static_cast<size_t> (i)] = apvts.getRawParameterValue (loud::engineParamIds[static_cast<size_t> (i)]);

    loud::applyFactoryPreset (apvts, makeFactoryPresets(), "Zaza Air", &getStateLock());
}

QuorlaneLoudProcessor::~QuorlaneLoudProcessor() = default;

void QuorlaneLoudProcessor::prepareEffect (double sampleRate, int samplesPerBlock)
{
    // Kept as the slice limit for processEffect, so a host block longer than announced still
    // reaches the engine in prepared sizes.
    maxBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, std::max (1, samplesPerBlock), getTotalNumOutputChannels());
    // The host learns the latency of the quality already chosen, not that of the last block.
    engine.chooseQuality (params);
}

void QuorlaneLoudProcessor::processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    fx::processInSubBlocks (buffer, maxBlockSize, [this] (juce::AudioBuffer<float>& slice, int) {
        engine.process (slice, params);
    });
}

void QuorlaneLoudProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    // The rate is 0 until the host has prepared the processor, hence the fallback.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    const int blockSize = std::max (1, getBlockSize());
    juce::AudioBuffer<float> block (channels, blockSize);
    auto& random = demoNoise;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            demoTime += 1.0 / rate;
            // Each 0.7 s cycle sounds for 0.55 s and is then silent for 0.15 s. demoTime is a
            // member, so the next call continues where this one stopped.
            const double cycle = std::fmod (demoTime, 0.7);
            float v = 0.0f;
            if (cycle < 0.55)
            {
                const float t = static_cast<float> (demoTime);
                const float u = random.nextFloat();
                // Sines at about 280, 820, 1400 and 2600 Hz plus a little noise. The weights add
                // up to 1.73, so peaks could pass full scale without the clamp below.
                v = 0.5f * std::sin (1759.292f * t) + 0.45f * std::sin (5152.212f * t) + 0.38f * std::sin (8796.46f * t)
                  + 0.28f * std::sin (16336.282f * t) + 0.12f * (2.0f * u - 1.0f);
                // Ramps over the first 0.03 s and last 0.05 s avoid clicks; at cycle 0.525 the
                // gain is 0.025 / 0.05, or 0.5.
                if (cycle < 0.03)
                    v *= static_cast<float> (cycle / 0.03);
                else if (cycle > 0.5)
                    v *= static_cast<float> ((0.55 - cycle) / 0.05);
                v = std::clamp (v * 0.95f, -1.0f, 1.0f);
            }
            block.setSample (0, i, v);
            for (int ch = 1; ch < channels; ++ch)
                block.setSample (ch, i, 0.97f * v);
        }
        // Calls the engine directly, and the processed block is then overwritten or dropped: what
        // remains is the engine's state and its published readings.
        fx::processInSubBlocks (block, std::max (1, maxBlockSize), [this] (juce::AudioBuffer<float>& slice, int) {
            engine.process (slice, params);
        });
    }
}
