/*
 * Connects the parameter tree and the host's transport to the throw engine. The constructor binds
 * the raw values and applies the starting preset; prepareEffect then sizes the engine, and each
 * host block is read for its transport once before it runs in slices. A demo path feeds the same
 * engine with a synthetic voice at a fixed 120 BPM, without the host.
 */
#include "KindoraLabProcessor.h"

#include "ApplyPreset.h"
#include "ProcessorSlots.h"
#include "SubBlocks.h"

#include <cmath>

KindoraLabProcessor::KindoraLabProcessor()
    : fx::EffectProcessor ("Kindora Lab", 4.0, createParameterLayout())
{
    bindRawParams();

    for (const auto& preset : makeFactoryPresets())
    {
        // If no preset carries this name the loop ends quietly and the layout's defaults stand.
        if (preset.name != "Behind You")
            continue;
        applyPreset (apvts, preset);
        // The host may save state from its own thread, so the name is written under the state
        // lock.
        const juce::ScopedLock sl (getStateLock());
        apvts.state.setProperty (presetName, preset.name, nullptr);
        break;
    }
}

KindoraLabProcessor::~KindoraLabProcessor() = default;

void KindoraLabProcessor::bindRawParams()
{
    for (int i = 0; i < kindora::numEngineParams; ++i)
        params[static_cast<size_t> (i)] = apvts.getRawParameterValue (kindora::engineParamIds[static_cast<size_t> (i)]);
}

void KindoraLabProcessor::prepareEffect (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, std::max (1, samplesPerBlock), getTotalNumOutputChannels());
    hostClock.reset();
}

void KindoraLabProcessor::runEngine (juce::AudioBuffer<float>& buffer) noexcept
{
    // Each slice starts where it really sits in the host's block, so a gate locked to the beat
    // carries on across slices instead of starting again at each one.
    fx::processInSubBlocks (buffer, preparedBlockSize, [this] (juce::AudioBuffer<float>& slice, int offset) {
        engine.setTransport (hostClock.tempo(), hostClock.beatAt (offset), hostClock.isPlaying());
        engine.process (slice, params);
    });
}

void KindoraLabProcessor::processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    hostClock.read (getPlayHead(), buffer.getNumSamples(), engine.getSampleRate());
    runEngine (buffer);
}

void KindoraLabProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    // Before the host has prepared the processor the rate can be 0, and the steps below divide by
    // it.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    const int blockSize = std::max (1, getBlockSize());
    juce::AudioBuffer<float> block (channels, blockSize);
    auto& random = demoNoise;
    const float twoPi = juce::MathConstants<float>::twoPi;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();
        // 120 BPM is 2 beats per second. The beat is taken before the loop advances demoTime, so
        // it belongs to the block's start; demoTime is a member, so a later call carries on from
        // here.
        const double demoBeat = 2.0 * demoTime;
        for (int i = 0; i < blockSize; ++i)
        {
            demoTime += 1.0 / rate;
            // Each 0.45 s cycle holds a tone up to 0.315 s, a noise burst fading out by 0.333 s,
            // then silence but for a short 880 Hz tick from 0.375 to 0.39 s.
            const double d = std::fmod (demoTime, 0.45);
            const float e = static_cast<float> (demoTime);
            float v = 0.0f;
            if (d < 0.315)
            {
                v = 0.92f * (0.55f * std::sin (twoPi * 220.0f * e) + 0.28f * std::sin (twoPi * 440.0f * e) + 0.18f * std::sin (twoPi * 660.0f * e));
            }
            else if (d < 0.333)
            {
                const float t = static_cast<float> (d - 0.315);
                v = (2.0f * std::min (random.nextFloat(), 0.9999999f) - 1.0f) * 0.55f * (1.0f - t / 0.018f);
            }
            else
            {
                const float t = static_cast<float> (d - 0.315);
                if (t > 0.06f && t < 0.075f)
                    v = (1.0f - (t - 0.06f) / 0.015f) * 0.22f * std::sin (twoPi * 880.0f * e);
            }
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, v);
        }

        // Beats per sample: at 48000 Hz this is 1/24000, so a slice at offset 480 starts 0.02 beat
        // later.
        const double beatsPerSample = 120.0 / (60.0 * rate);
        fx::processInSubBlocks (block, std::max (1, preparedBlockSize), [&] (juce::AudioBuffer<float>& slice, int offset) {
            engine.setTransport (120.0, demoBeat + offset * beatsPerSample, true);
            engine.process (slice, params);
        });
    }
}
