/*
 * Compares the normalised bypass value with 0.5 and writes the opposite end, inside a change
 * gesture so that a host can record the flip as one edit.
 */
#include "BypassKey.h"

namespace nui
{

bool handleBypassKey (juce::AudioProcessorValueTreeState& apvts, const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code != 'B' && code != 'b')
        return false;

    auto* bypass = apvts.getParameter ("bypass");
    if (bypass == nullptr)
        return false;

    const float next = bypass->getValue() > 0.5f ? 0.0f : 1.0f;
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (next);
    bypass->endChangeGesture();
    return true;
}

} // namespace nui
