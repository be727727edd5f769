/*
 * Holds the plumbing the effect products share, leaving the sound itself to the prepareEffect,
 * processEffect and effectLatencySamples hooks. The host's calls arrive here, and each hook runs
 * between the common steps before and after it. Parameters live in one value tree state, which
 * also serves the bypass lookup and saving and loading.
 */
#include "EffectProcessor.h"

#include "BusLayoutRule.h"
#include "ProcessorSlots.h"
#include "ProcessorState.h"

namespace fx
{

// Delegates with one stereo input and one stereo output, both enabled; a product that needs other
// buses uses the constructor below.
EffectProcessor::EffectProcessor (juce::String productName, double tailSeconds,
                                  juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : EffectProcessor (BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                       std::move (productName), tailSeconds, std::move (layout))
{
}

EffectProcessor::EffectProcessor (const BusesProperties& buses, juce::String productName, double tailSeconds,
                                  juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (buses),
      apvts (*this, nullptr, "PARAMS", std::move (layout)),
      latency (*this),
      name (std::move (productName)),
      tail (tailSeconds)
{
}

EffectProcessor::~EffectProcessor() = default;

void EffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    prepareEffect (sampleRate, samplesPerBlock);
    // Read after prepareEffect, so a latency worked out from the new sample rate or block size is
    // the one reported.
    latency.reportNow (effectLatencySamples());
}

void EffectProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    // Runs before the effect, so it cannot wipe anything the effect writes to those outputs.
    clearUnusedOutputs (*this, buffer);
    processEffect (buffer, midiMessages);
    // Asked again after each block, so a latency that changed during processing is passed on too.
    latency.publish (effectLatencySamples());
}

const juce::String EffectProcessor::getName() const { return name; }
void EffectProcessor::releaseResources() {}
double EffectProcessor::getTailLengthSeconds() const { return tail; }
bool EffectProcessor::acceptsMidi() const { return false; }
bool EffectProcessor::producesMidi() const { return false; }
bool EffectProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorParameter* EffectProcessor::getBypassParameter() const { return bypassParameter (apvts); }
bool EffectProcessor::hasEditor() const { return true; }
// One program is reported because some hosts handle a count of 0 badly.
int EffectProcessor::getNumPrograms() { return 1; }
int EffectProcessor::getCurrentProgram() { return 0; }
void EffectProcessor::setCurrentProgram (int) {}
const juce::String EffectProcessor::getProgramName (int) { return defaultProgramName(); }
void EffectProcessor::changeProgramName (int, const juce::String&) {}

void EffectProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Saving and loading pass the same lock, so the two must keep sharing it.
    writeState (apvts, stateLock, destData);
}

void EffectProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (apvts, stateLock, data, sizeInBytes);
}

bool EffectProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The namespace is needed: without it the name would resolve to this method, which would call
    // itself forever.
    return ndsp::isBusesLayoutSupported (layouts);
}

} // namespace fx
