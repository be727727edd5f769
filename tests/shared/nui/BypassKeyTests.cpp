/*
 * Feeds key presses to the bypass key handler and checks its return value together with the bypass
 * parameter. Handled presses must flip the parameter and open one host gesture apiece; other keys,
 * and a parameter tree that has no bypass, must be reported as not handled.
 */
#include "BypassKey.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{

using nuitest::KitTestProcessor;

TEST (BypassKey, BWithAnyModifiersFlipsBypassAsOneGesture)
{
    // Letter case, modifiers and the text character vary here; the last two carry text character
    // 0, so a handler that looked at the text alone would miss them.
    const juce::KeyPress presses[] = {
        juce::KeyPress ('B'),
        juce::KeyPress ('b'),
        juce::KeyPress ('B', juce::ModifierKeys::shiftModifier, 'B'),
        juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 0),
        juce::KeyPress ('B', juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier, 0),
    };

    KitTestProcessor p;
    nuitest::GestureCounter gestures (p);
    auto* bypass = p.state.getParameter ("bypass");
    const int index = bypass->getParameterIndex();

    for (const auto& press : presses)
    {
        const float before = bypass->getValue();
        EXPECT_TRUE (nui::handleBypassKey (p.state, press)) << press.getTextDescription();
        EXPECT_FLOAT_EQ (bypass->getValue(), before > 0.5f ? 0.0f : 1.0f) << press.getTextDescription();
    }

    // Five presses must give exactly five gesture begins on this parameter.
    EXPECT_EQ (gestures.begins[index], (int) std::size (presses));
    EXPECT_TRUE (gestures.balanced());
}

TEST (BypassKey, OtherKeysAndTreesWithoutBypassAreNotHandled)
{
    KitTestProcessor p;
    auto* bypass = p.state.getParameter ("bypass");

    // The last press has key code '1' but text 'B': the key code decides, so it must be refused.
    for (const auto& press : { juce::KeyPress ('a'), juce::KeyPress ('N'), juce::KeyPress (juce::KeyPress::spaceKey),
                               juce::KeyPress ('1', juce::ModifierKeys::shiftModifier, 'B') })
    {
        EXPECT_FALSE (nui::handleBypassKey (p.state, press)) << press.getTextDescription();
        EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
    }

    struct NoBypass : qrltest::TestProcessorBase
    {
        NoBypass() : qrltest::TestProcessorBase ("NoBypass"), state (*this, nullptr, "PARAMS", makeLayout()) {}
        // Static because it runs in the constructor's initialiser list, before the state member
        // exists.
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "cell", 1 }, "Cell", false));
            return layout;
        }
        juce::AudioProcessorValueTreeState state;
    } without;
    EXPECT_FALSE (nui::handleBypassKey (without.state, juce::KeyPress ('B')));
}

} // namespace
