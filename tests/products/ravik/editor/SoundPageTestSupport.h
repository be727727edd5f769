#pragma once

#include "EditorTestSupport.h"

#include <map>

namespace ravik_test
{

/** Counts the host gestures (begin and end) and value writes of a set of parameters. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    GestureCounter (juce::AudioProcessorValueTreeState& state, const juce::StringArray& ids)
    {
        for (const auto& id : ids)
            if (auto* p = state.getParameter (id))
            {
                p->addListener (this);
                watched.push_back (p);
                indexToId[p->getParameterIndex()] = id;
            }
    }

    ~GestureCounter() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++writes[indexToId[index]]; }
    void parameterGestureChanged (int index, bool starting) override
    {
        (starting ? begins : ends)[indexToId[index]]++;
    }

    int totalWrites() const
    {
        int n = 0;
        for (const auto& [id, count] : writes)
            n += count;
        return n;
    }

    std::vector<juce::RangedAudioParameter*> watched;
    std::map<int, juce::String> indexToId;
    std::map<juce::String, int> begins, ends, writes;
};

inline float raw (RavikProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline void setRaw (RavikProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Creates the window-manager atoms a window needs on a bare virtual X server. */
void prepareDesktopForTests();

/** Puts a component on the (virtual) desktop so that isShowing() holds, and takes it off again. */
struct OnDesktop
{
    explicit OnDesktop (juce::Component& c) : component (c)
    {
        prepareDesktopForTests();
        component.setVisible (true);
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }
    ~OnDesktop() { component.removeFromDesktop(); }
    juce::Component& component;
};

} // namespace ravik_test
