#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qrltest
{

/** The do-nothing half of a processor: everything a test processor that only owns a parameter
    tree must override. Derived classes add the tree and the helpers their tests need. */
class TestProcessorBase : public juce::AudioProcessor
{
public:
    explicit TestProcessorBase (juce::String processorName, bool takesMidi = false,
                                const BusesProperties& buses = BusesProperties())
        : juce::AudioProcessor (buses), name (std::move (processorName)), midiIn (takesMidi)
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return midiIn; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
    const bool midiIn;
};

} // namespace qrltest
