#include "QuorlaneLoudProcessor.h"

#include "BusLayoutRule.h"
#include "LoudPresets.h"
#include "ProcessorSlots.h"
#include "ProcessorState.h"
#include "SubBlocks.h"

#include <cmath>

QuorlaneLoudProcessor::QuorlaneLoudProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (int i = 0; i < loud::numEngineParams; ++i)
        params[static_cast<size_t> (i)] = apvts.getRawParameterValue (loud::engineParamIds[static_cast<size_t> (i)]);

    loud::applyFactoryPreset (apvts, makeFactoryPresets(), "Zaza Air", &stateLock);
}

QuorlaneLoudProcessor::~QuorlaneLoudProcessor() = default;

const juce::String QuorlaneLoudProcessor::getName() const { return "Quorlane Loud"; }

void QuorlaneLoudProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    maxBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, std::max (1, samplesPerBlock), getTotalNumOutputChannels());
    // The host learns the latency of the quality already chosen, not that of the last block.
    engine.chooseQuality (params);
    latency.update (*this, engine.latencySamples());
}

void QuorlaneLoudProcessor::releaseResources() {}

void QuorlaneLoudProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    fx::clearUnusedOutputs (*this, buffer);

    fx::processInSubBlocks (buffer, maxBlockSize, [this] (juce::AudioBuffer<float>& slice, int) {
        engine.process (slice, params);
    });

    // The quality chosen by this block decides the latency from now on; the host hears of it
    // once, after the block.
    latency.update (*this, engine.latencySamples());
}

double QuorlaneLoudProcessor::getTailLengthSeconds() const { return 0.5; }
bool QuorlaneLoudProcessor::acceptsMidi() const { return false; }
bool QuorlaneLoudProcessor::producesMidi() const { return false; }
bool QuorlaneLoudProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* QuorlaneLoudProcessor::getBypassParameter() const
{
    return fx::bypassParameter (apvts);
}

bool QuorlaneLoudProcessor::hasEditor() const { return true; }
int QuorlaneLoudProcessor::getNumPrograms() { return 1; }
int QuorlaneLoudProcessor::getCurrentProgram() { return 0; }
void QuorlaneLoudProcessor::setCurrentProgram (int) {}
const juce::String QuorlaneLoudProcessor::getProgramName (int) { return fx::defaultProgramName(); }
void QuorlaneLoudProcessor::changeProgramName (int, const juce::String&) {}

void QuorlaneLoudProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    fx::writeState (apvts, stateLock, destData);
}

void QuorlaneLoudProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    fx::readState (apvts, stateLock, data, sizeInBytes);
}

bool QuorlaneLoudProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ndsp::isBusesLayoutSupported (layouts);
}

void QuorlaneLoudProcessor::renderDemoBlocks (int numBlocks)
{
    if (numBlocks <= 0)
        return;

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    const int blockSize = std::max (1, getBlockSize());
    juce::AudioBuffer<float> block (channels, blockSize);
    auto& random = juce::Random::getSystemRandom();

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            demoTime += 1.0 / rate;
            const double cycle = std::fmod (demoTime, 0.7);
            float v = 0.0f;
            if (cycle < 0.55)
            {
                const float t = static_cast<float> (demoTime);
                const float u = random.nextFloat();
                v = 0.5f * std::sin (1759.292f * t) + 0.45f * std::sin (5152.212f * t) + 0.38f * std::sin (8796.46f * t)
                  + 0.28f * std::sin (16336.282f * t) + 0.12f * (2.0f * u - 1.0f);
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
        fx::processInSubBlocks (block, std::max (1, maxBlockSize), [this] (juce::AudioBuffer<float>& slice, int) {
            engine.process (slice, params);
        });
    }
}
