#pragma once

#include "ApplyPreset.h"
#include "TestProcessorBase.h"

#include <gtest/gtest.h>

namespace presettest
{

/** A processor with a small parameter tree of every shape presets meet: skewed and stepped
    floats, a choice, an int, and switches that presets must leave alone. */
class TestProcessor : public qrltest::TestProcessorBase
{
public:
    TestProcessor() : TestProcessorBase ("Test"), apvts (*this, nullptr, "PARAMS", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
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
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Bypass", 1 }, "Bypass (other)", false));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *apvts.getParameter (id); }
    float valueOf (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    void setValue (const juce::String& id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }


    juce::AudioProcessorValueTreeState apvts;
};

/** A fresh folder under the system temp folder, removed with its contents at the end. Its name is
    unique across processes, as CTest runs test cases in parallel. */
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("qrl-presets-" + juce::Uuid().toString(), ""))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline juce::String fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

/** The user preset "PWM Drift" of Ravik (aPos 26, lfo1Rate 0.35) as the file format writes it. */
inline const char* const pwmDriftFileBytes = "{\r\n"
                                             "  \"format\": \"quorlane-preset-1\",\r\n"
                                             "  \"plugin\": \"Ravik\",\r\n"
                                             "  \"name\": \"PWM Drift\",\r\n"
                                             "  \"tag\": \"User\",\r\n"
                                             "  \"values\": {\r\n"
                                             "    \"aPos\": 26.0,\r\n"
                                             "    \"lfo1Rate\": 0.349999994039536\r\n"
                                             "  }\r\n"
                                             "}";

} // namespace presettest
