/*
 * Gives preset tests a live JUCE parameter tree they can set and read in real units. setValue
 * turns a real number into the normalised 0 to 1 form that parameters exchange, and valueOf reads
 * the real number back from the tree's atomic, so a test can write and check without handling
 * normalised values itself.
 */
#pragma once

#include "ApplyPreset.h"
#include "TestProcessorBase.h"
#include "model/PresetModelTestSupport.h"

#include <gtest/gtest.h>

namespace presettest
{

/** A processor with a small parameter tree of every shape presets meet: skewed and stepped
    floats, a choice, an int, and switches that presets must leave alone. */
class TestProcessor : public qrltest::TestProcessorBase
{
public:
    // The base class is built before apvts, so the processor can already take the parameters that
    // the tree registers on it. The null argument means there is no undo manager.
    TestProcessor() : TestProcessorBase ("Test"), apvts (*this, nullptr, "PARAMS", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // The zero interval leaves the range continuous, and the skew of 0.25 bends it: normalised
        // 0.5 gives 20 + 19980 * 0.5^4 = 1268.75.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "cutoff", 1 }, "Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "A", "B", "C", "D" }, 0));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "voices", 1 }, "Voices", 1, 8, 4));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "hq", 1 }, "HQ", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "simple", 1 }, "Simple", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false));
        // Differs from "bypass" in case alone. isPresetParameter excludes "bypass" but accepts
        // this id, so a match that ignored case would show up here.
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Bypass", 1 }, "Bypass (other)", false));
        return layout;
    }

    // The id must be one from makeLayout, because getParameter returns null for an unknown id and
    // the result is dereferenced at once.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *apvts.getParameter (id); }
    float valueOf (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    // Stepped parameters survive the trip through 0 to 1: "mode" set to 2 becomes 2/3 and reads
    // back as 2.
    void setValue (const juce::String& id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }


    juce::AudioProcessorValueTreeState apvts;
};

} // namespace presettest
