/*
 * Connects the repair engine to the plug-in host. Construction binds the engine's parameter table
 * and loads the start-up preset, prepareEffect sizes the engine, and processEffect then feeds it
 * the host's audio in slices. renderDemoBlocks drives the same engine with a synthetic signal, so
 * the meters have something to show without a host playing.
 */
#include "DovetoneFixProcessor.h"

#include "ApplyPreset.h"
#include "ProcessorSlots.h"
#include "SubBlocks.h"

#include <cmath>

namespace
{
constexpr const char* defaultPresetName = "Voice Memo Gold";
}

DovetoneFixProcessor::DovetoneFixProcessor()
    : fx::EffectProcessor ("Dovetone Fix", 0.5, createParameterLayout())
{
    engineParams.bind (apvts);

    for (const auto& preset : makeFactoryPresets())
    {
        // If no factory name matches, the loop ends without effect and the parameters keep their
        // layout defaults.
        if (! preset.name.equalsIgnoreCase (defaultPresetName))
            continue;

        applyPreset (apvts, preset);
        // The name is written into the state tree under the lock that state calls also take, so a
        // save cannot run in the middle of the write.
        const juce::ScopedLock sl (getStateLock());
        apvts.state.setProperty (presetName, preset.name, nullptr);
        break;
    }
}

DovetoneFixProcessor::~DovetoneFixProcessor() = default;

void DovetoneFixProcessor::prepareEffect (double sampleRate, int samplesPerBlock)
{
    // A host that announces no block size still gets an engine ready for one-sample blocks.
    preparedBlockSize = std::max (1, samplesPerBlock);
    // Quality is chosen before prepare, so that the engine is set up with that choice already
    // made.
    engine.chooseQuality (engineParams);
    engine.prepare (sampleRate, preparedBlockSize, getTotalNumOutputChannels());
}

void DovetoneFixProcessor::processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    // With 512 samples prepared, a host buffer of 1200 still reaches the engine in pieces no
    // longer than 512.
    fx::processInSubBlocks (buffer, preparedBlockSize, [this] (juce::AudioBuffer<float>& slice, int) {
        engine.process (slice, engineParams);
    });
}

void DovetoneFixProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    // The same minimum of one sample as in prepareEffect; these blocks go to the engine directly,
    // without slicing.
    const int blockSize = std::max (1, getBlockSize());
    juce::AudioBuffer<float> block (channels, blockSize);
    auto& random = demoNoise;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The clock is a member, so the next call continues the waveforms where this one
            // stopped.
            demoTime += 1.0 / rate;
            const float t = static_cast<float> (demoTime);
            const float u = random.nextFloat();
            // Sibilant partials, noise, a harsh band and a low hum: something for every stage.
            const float s = 0.7f * std::sin (twoPi * 6200.0f * t) + 0.95f * std::sin (twoPi * 7800.0f * t)
                          + 0.55f * std::sin (twoPi * 10500.0f * t) + 0.55f * (2.0f * u - 1.0f)
                          + 0.55f * std::sin (twoPi * 3600.0f * t) + 0.18f * std::sin (twoPi * 180.0f * t);
            // The amplitudes add up to 3.48, so the sum can go far beyond full scale and is cut to
            // the range -1 to 1.
            const float v = std::clamp (s, -1.0f, 1.0f);
            block.setSample (0, i, v);
            for (int ch = 1; ch < channels; ++ch)
                block.setSample (ch, i, 0.96f * v);
        }
        engine.process (block, engineParams);
    }
}
