/*
 * A minimal stereo-output processor for the effect tests, with a bypass, two continuous parameters
 * and a choice. Tests read and set parameters in plain units through real and setReal, and hand
 * apvts and stateLock to the functions under test.
 */
#pragma once

#include "TestProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fxtest
{

/** A processor that owns a parameter tree and a state lock, as every effect does. */
class FxTestProcessor : public qrltest::TestProcessorBase
{
public:
    // Without a bypass, the tree has no "bypass" id to find. A mono input leaves the second output
    // channel with no input behind it.
    explicit FxTestProcessor (bool withBypass = true, bool monoInput = false)
        : qrltest::TestProcessorBase ("FxTest", false,
                                      BusesProperties()
                                          .withInput ("Input", monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)
                                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          apvts (*this, nullptr, "PARAMS", makeLayout (withBypass))
    {
    }

    // Static because it runs in the initialiser list, while apvts is still being built.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (bool withBypass)
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout layout;
        if (withBypass)
            layout.add (std::make_unique<AudioParameterBool> (ParameterID { "bypass", 1 }, "Bypass", false));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "gain", 1 }, "Gain",
                                                           NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "mix", 1 }, "Mix",
                                                           NormalisableRange<float> (0.0f, 100.0f), 100.0f));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "mode", 1 }, "Mode",
                                                            StringArray { "A", "B", "C" }, 1));
        return layout;
    }

    float real (const juce::String& id) const { return apvts.getRawParameterValue (id)->load(); }

    // The host-facing setter expects 0 to 1, so the plain value is converted first: a gain of 0 in
    // -24 to 24 becomes 0.5. The id must exist, because the pointer is used unchecked.
    void setReal (const juce::String& id, float value)
    {
        auto* p = apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::AudioProcessorValueTreeState apvts;
    juce::CriticalSection stateLock;
};

} // namespace fxtest
