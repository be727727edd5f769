/*
 * Gives the widget tests a real parameter tree to bind to and a listener that checks gesture
 * bookkeeping. Tests write values through setReal, which goes out through the parameter's host
 * notification and so reaches attached widgets, and read them back through getReal. A
 * GestureCounter attaches itself to the processor for its own lifetime and counts the begin and
 * end calls that widgets cause.
 */
#pragma once

#include "TestProcessorBase.h"

#include <map>

namespace nuitest
{

/** A processor with the parameters the kit widgets bind to, and nothing else. */
class KitTestProcessor : public qrltest::TestProcessorBase
{
public:
    KitTestProcessor() : qrltest::TestProcessorBase ("KitTest"), state (*this, nullptr, "PARAMS", makeLayout()) {}

    // Static because it runs while the constructor is still initialising state, before there is a
    // finished object to call it on. The ids are what tests pass to setReal, getReal and the
    // widgets, so renaming one breaks its lookups.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "bypass", 1 }, "Bypass", false));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "match", 1 }, "Match", false));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "hq", 1 }, "HQ", true));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "simple", 1 }, "Simple", true));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "cell", 1 }, "Cell", false));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "monitor", 1 }, "Monitor",
                                                            StringArray { "OFF", "PHONE", "LAPTOP", "CLUB" }, 0));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "a", 1 }, "A", NormalisableRange<float> (0.0f, 10.0f, 0.01f), 5.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "b", 1 }, "B", NormalisableRange<float> (0.0f, 100.0f, 0.01f), 50.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "narrow", 1 }, "Narrow", NormalisableRange<float> (10.0f, 14.0f, 0.01f), 12.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "gain", 1 }, "Gain", NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f,
                                                           AudioParameterFloatAttributes().withLabel ("dB")));
        // The skew of 0.25 gives the low end more travel: the default 1000 Hz sits at (980 /
        // 19980)^0.25, about 0.47 of the range.
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "freq", 1 }, "Freq",
                                                           NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 0.25f), 1000.0f,
                                                           AudioParameterFloatAttributes().withLabel ("Hz")));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "lowpass", 1 }, "Lowpass",
                                                           NormalisableRange<float> (20.0f, 800.0f, 1.0f), 100.0f,
                                                           AudioParameterFloatAttributes().withLabel ("Hz")));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "mix", 1 }, "Mix", NormalisableRange<float> (0.0f, 100.0f, 0.1f), 100.0f));
        return layout;
    }

    /** Sets a parameter in its own units, as the host would. */
    void setReal (const juce::String& id, float value)
    {
        // An id that is not in makeLayout yields a null pointer here, so pass only ids from there.
        // The value is converted to 0..1 first: a gain of 0 dB is sent as 0.5. No gesture is
        // opened around the write.
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float getReal (const juce::String& id) const
    {
        return state.getRawParameterValue (id)->load();
    }

    juce::AudioProcessorValueTreeState state;
};

/** Counts host gestures per parameter index; balanced when every begin had its end. */
struct GestureCounter : public juce::AudioProcessorListener
{
    // The processor is held by reference and must outlive the counter, whose destructor detaches
    // it.
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        ++open[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        --open[index];
    }

    // An end without a begin leaves -1 and fails here just as an unclosed begin leaves 1. With no
    // gestures at all the map is empty and the result is true.
    bool balanced() const
    {
        for (const auto& entry : open)
            if (entry.second != 0)
                return false;
        return true;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, open;
};

} // namespace nuitest
