/*
 * Connects the host to the drum-bus engine. The constructor fills a table of pointers to the raw
 * parameter values and applies the starting preset; prepareEffect() sizes the engine and resets
 * the clock before audio runs. For each host block, processEffect() reads the clock, passes on the
 * tempo and finds the sidechain, then runEngine() cuts the block into slices and gives the engine
 * the sidechain, the beat and the audio, in that order. renderDemoBlocks() drives the same engine
 * with a synthesised beat, using the same parameter table.
 */
#include "Dabro4TrackProcessor.h"

#include "ApplyPreset.h"
#include "ProcessorSlots.h"
#include "SubBlocks.h"

#include <cmath>

Dabro4TrackProcessor::Dabro4TrackProcessor()
    : fx::EffectProcessor (BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false),
                           "Dabro4Track", dabro::DrumBusEngine::tailSeconds, createParameterLayout())
{
    // The table keeps pointers into the tree, so later parameter changes, including the preset's
    // just below, are seen without binding again.
    bindRawParams (params, apvts);

    for (const auto& preset : makeFactoryPresets())
    {
        if (preset.name == "Dabro Drums")
        {
            applyPreset (apvts, preset);
            const juce::ScopedLock lock (getStateLock());
            apvts.state.setProperty (presetName, preset.name, nullptr);
            break;
        }
    }
}

Dabro4TrackProcessor::~Dabro4TrackProcessor() = default;

void Dabro4TrackProcessor::bindRawParams (dabro::RawParamTable& table, juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = tree.getRawParameterValue (dabro::engineParamIds[i]);
}

void Dabro4TrackProcessor::prepareEffect (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, std::max (1, samplesPerBlock), getTotalNumOutputChannels());
    // Report the latency of the quality already chosen, so the host compensates from the start.
    if (auto* hq = params[dabro::hqIndex])
        engine.oversampler.useHq.store (hq->load() > 0.5f);
    hostClock.reset();
}

void Dabro4TrackProcessor::processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    hostClock.read (getPlayHead(), buffer.getNumSamples(), engine.sampleRate);
    engine.setTempo (hostClock.tempo());

    auto main = getBusBuffer (buffer, true, 0);
    // The sidechain starts disabled and may be missing from the layout, so its bus is checked for
    // count, presence and state before its buffer is asked for.
    const bool sidechainAvailable = getBusCount (true) > 1 && getBus (true, 1) != nullptr && getBus (true, 1)->isEnabled();
    if (sidechainAvailable)
    {
        const auto sidechain = getBusBuffer (buffer, true, 1);
        runEngine (main, &sidechain);
    }
    else
    {
        runEngine (main, nullptr);
    }
}

void Dabro4TrackProcessor::runEngine (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) noexcept
{
    const bool locked = hostClock.isPlaying() && hostClock.hasPosition();
    // Each slice gets the beat at its own offset, so the engine's position does not move only once
    // per host block. With a prepared size of 512, a block of 1024 needs a second slice that
    // starts at 512.
    fx::processInSubBlocks (main, preparedBlockSize, [this, sidechain, locked] (juce::AudioBuffer<float>& slice, int offset) {
        if (sidechain != nullptr && sidechain->getNumChannels() > 0)
        {
            // Limits the piece to what the sidechain still holds: at offset 512 with 600 samples
            // it is 88 long, and past the end it is 0.
            const int length = std::max (0, std::min (slice.getNumSamples(), sidechain->getNumSamples() - offset));
            // Refers to the sidechain's memory without copying it; the constructor wants non-const
            // pointers, hence the cast.
            const juce::AudioBuffer<float> piece (const_cast<float* const*> (sidechain->getArrayOfReadPointers()),
                                                  sidechain->getNumChannels(), offset, length);
            engine.captureSidechain (piece, true);
        }
        else
        {
            engine.captureSidechain ({}, false);
        }
        engine.setBeatPosition (hostClock.beatAt (offset), locked);
        engine.process (slice, params);
    });
}

bool Dabro4TrackProcessor::isLayoutAccepted (const BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != output)
        return false;
    if (layouts.inputBuses.size() < 2)
        return true;
    const auto sidechain = layouts.getChannelSet (true, 1);
    return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono() || sidechain == juce::AudioChannelSet::stereo();
}

bool Dabro4TrackProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutAccepted (layouts);
}

void Dabro4TrackProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int blockLength = std::max (1, getBlockSize());
    const int channels = std::max (1, getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockLength);
    block.clear();
    engine.captureSidechain ({}, false);
    auto& random = demoNoise;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();
        for (int i = 0; i < blockLength; ++i)
        {
            // The time is a member, so successive calls continue one pattern that repeats every
            // 0.5 s, or 120 times a minute.
            demoTime += 1.0 / rate;
            const float t = static_cast<float> (demoTime);
            const double d = std::fmod (demoTime, 0.5);
            float value = 0.0f;
            if (d < 0.03)
            {
                // Held at 1 during the 30 ms hit so that the tail starts from full level, then
                // falls by 0.25 % a sample, to about 37 % after 400 samples.
                demoKickEnvelope = 1.0;
                value = (0.95f * std::sin (twoPi * 55.0f * t) + 0.55f * std::sin (twoPi * 40.0f * t))
                      * static_cast<float> (1.0 - d / 0.03);
            }
            else if (d < 0.34)
            {
                demoKickEnvelope *= 0.9975;
                value = static_cast<float> (demoKickEnvelope) * 0.55f * std::sin (twoPi * 50.0f * t);
            }
            else
            {
                // Snare part: a 15 ms noise burst over 90 ms of noise and a 220 Hz tone, then
                // silence from 0.43 s until the next kick at 0.5 s.
                const double e = d - 0.34;
                if (e < 0.015)
                    value += (2.0f * random.nextFloat() - 1.0f) * 0.75f * static_cast<float> (1.0 - e / 0.015);
                if (e < 0.09)
                    value += static_cast<float> (1.0 - e / 0.09)
                           * ((2.0f * random.nextFloat() - 1.0f) * 0.28f + 0.42f * std::sin (twoPi * 220.0f * t));
            }
            value = std::clamp (value, -1.0f, 1.0f);
            block.setSample (0, i, value);
            for (int ch = 1; ch < channels; ++ch)
                block.setSample (ch, i, 0.98f * value);
        }
        fx::processInSubBlocks (block, std::max (1, preparedBlockSize), [this] (juce::AudioBuffer<float>& slice, int) {
            engine.process (slice, params);
        });
    }
}
