#include "KindoraLabProcessor.h"

#include "ApplyPreset.h"
#include "BusLayoutRule.h"
#include "ProcessorSlots.h"
#include "ProcessorState.h"
#include "SubBlocks.h"

#include <cmath>

KindoraLabProcessor::KindoraLabProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    bindRawParams();

    for (const auto& preset : makeFactoryPresets())
    {
        if (preset.name != "Behind You")
            continue;
        applyPreset (apvts, preset);
        const juce::ScopedLock sl (stateLock);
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

const juce::String KindoraLabProcessor::getName() const { return "Kindora Lab"; }

void KindoraLabProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, std::max (1, samplesPerBlock), getTotalNumOutputChannels());
    latency.update (*this, 0);
}

void KindoraLabProcessor::releaseResources() {}

void KindoraLabProcessor::readTransport() noexcept
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
    {
        hostBeat = 0.0;
        hostPlaying = false;
        return;
    }

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm())
        hostTempo = *bpm > 1.0 && std::isfinite (*bpm) ? *bpm : 120.0;
    const auto ppq = position->getPpqPosition();
    hostBeat = ppq.hasValue() && std::isfinite (*ppq) ? *ppq : 0.0;
    hostPlaying = position->getIsPlaying();
}

void KindoraLabProcessor::runEngine (juce::AudioBuffer<float>& buffer) noexcept
{
    // Each slice starts where it really sits in the host's block, so a gate locked to the beat
    // carries on across slices instead of starting again at each one.
    const double beatsPerSample = hostTempo / (60.0 * std::max (1.0, engine.getSampleRate()));
    fx::processInSubBlocks (buffer, preparedBlockSize, [this, beatsPerSample] (juce::AudioBuffer<float>& slice, int offset) {
        engine.setTransport (hostTempo, hostBeat + offset * beatsPerSample, hostPlaying);
        engine.process (slice, params);
    });
}

void KindoraLabProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    fx::clearUnusedOutputs (*this, buffer);
    readTransport();
    runEngine (buffer);
}

double KindoraLabProcessor::getTailLengthSeconds() const { return 4.0; }
bool KindoraLabProcessor::acceptsMidi() const { return false; }
bool KindoraLabProcessor::producesMidi() const { return false; }
bool KindoraLabProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* KindoraLabProcessor::getBypassParameter() const
{
    return fx::bypassParameter (apvts);
}

bool KindoraLabProcessor::hasEditor() const { return true; }
int KindoraLabProcessor::getNumPrograms() { return 1; }
int KindoraLabProcessor::getCurrentProgram() { return 0; }
void KindoraLabProcessor::setCurrentProgram (int) {}
const juce::String KindoraLabProcessor::getProgramName (int) { return fx::defaultProgramName(); }
void KindoraLabProcessor::changeProgramName (int, const juce::String&) {}

void KindoraLabProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    fx::writeState (apvts, stateLock, destData);
}

void KindoraLabProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    fx::readState (apvts, stateLock, data, sizeInBytes);
}

bool KindoraLabProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ndsp::isBusesLayoutSupported (layouts);
}

void KindoraLabProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    const int blockSize = std::max (1, getBlockSize());
    juce::AudioBuffer<float> block (channels, blockSize);
    auto& random = juce::Random::getSystemRandom();
    const float twoPi = juce::MathConstants<float>::twoPi;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();
        const double demoBeat = 2.0 * demoTime;
        for (int i = 0; i < blockSize; ++i)
        {
            demoTime += 1.0 / rate;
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

        const double beatsPerSample = 120.0 / (60.0 * rate);
        fx::processInSubBlocks (block, std::max (1, preparedBlockSize), [&] (juce::AudioBuffer<float>& slice, int offset) {
            engine.setTransport (120.0, demoBeat + offset * beatsPerSample, true);
            engine.process (slice, params);
        });
    }
}
