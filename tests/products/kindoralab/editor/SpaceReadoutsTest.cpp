#include "SpaceReadouts.h"
#include "SpaceUnit.h"

#include "KindoraLabEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

/** The 60 dB decay time of the SPACE tank measured from its impulse response (no shimmer): the
    Schroeder integral's fall from -5 to -25 dB, extended to 60 dB. */
double measuredTailSeconds (float decay, float size)
{
    constexpr double rate = 48000.0;
    ndsp::SpaceUnit unit;
    unit.prepare (rate, 2, 512);
    unit.setParameters (size, decay, 0.0f, 1.0f, 0.0f, 1.0f);

    const int length = (int) (rate * 8.0);
    std::vector<double> energy ((size_t) length, 0.0);
    juce::AudioBuffer<float> block (2, 512);
    for (int start = 0; start < length; start += 512)
    {
        block.clear();
        if (start == 0)
        {
            block.setSample (0, 0, 1.0f);
            block.setSample (1, 0, 1.0f);
        }
        unit.process (block);
        for (int i = 0; i < 512 && start + i < length; ++i)
            energy[(size_t) (start + i)] = (double) block.getSample (0, i) * block.getSample (0, i);
    }

    std::vector<double> schroeder (energy.size());
    double sum = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
        schroeder[i] = (sum += energy[i]);

    const auto timeAt = [&] (double db)
    {
        const double target = schroeder[0] * std::pow (10.0, db / 10.0);
        for (size_t i = 0; i < schroeder.size(); ++i)
            if (schroeder[i] <= target)
                return (double) i / rate;
        return (double) schroeder.size() / rate;
    };
    return 3.0 * (timeAt (-25.0) - timeAt (-5.0));
}

} // namespace

// The seconds DECAY shows agree with the tail the tank really has (measured from its impulse
// response without damping or shimmer) across the range of both knobs.
TEST (KindoraSpaceReadouts, DecayTimeMatchesTheTankItDrives)
{
    for (const auto& [decay, size] : { std::pair { 0.0, 0.0 }, { 78.0, 85.0 }, { 100.0, 100.0 }, { 50.0, 30.0 } })
    {
        const double shown = kindora_space::tailSeconds (decay, size);
        const double measured = measuredTailSeconds ((float) (decay / 100.0), (float) (size / 100.0));
        EXPECT_NEAR (shown, measured, 0.2 * measured) << "decay " << decay << " size " << size;
    }
}

TEST (KindoraSpaceReadouts, TypedReadingsComeBackToThePercent)
{
    for (const double size : { 0.0, 40.0, 85.0, 100.0 })
    {
        EXPECT_NEAR (kindora_space::sizeForRoom (kindora_space::roomMetres (size)), size, 1.0e-9);
        for (const double decay : { 0.0, 25.0, 78.0, 100.0 })
            EXPECT_NEAR (kindora_space::decayForTail (kindora_space::tailSeconds (decay, size), size), decay, 1.0e-6);
    }
    EXPECT_DOUBLE_EQ (kindora_space::decayForTail (1000.0, 50.0), 100.0); // beyond the range: clamped
    EXPECT_DOUBLE_EQ (kindora_space::sizeForRoom (1.0), 0.0);
    EXPECT_FALSE (kindora_space::readNumber ("long").has_value());
}

// In the editor DECAY and SIZE read in seconds and metres, not in percent, and DECAY's reading
// follows SIZE.
TEST (KindoraSpaceReadouts, KnobsReadSecondsAndMetres)
{
    KindoraLabProcessor processor;
    KindoraLabEditor editor (processor);
    auto& decayKnob = editor.getKnob (7);
    auto& sizeKnob = editor.getKnob (8);
    EXPECT_TRUE (decayKnob.getValueLabel().getText().endsWith (" s")) << decayKnob.getValueLabel().getText();
    EXPECT_TRUE (sizeKnob.getValueLabel().getText().endsWith (" m")) << sizeKnob.getValueLabel().getText();
    EXPECT_FALSE (decayKnob.getValueLabel().getText().contains ("%"));

    const auto before = decayKnob.getValueLabel().getText();
    sizeKnob.getSlider().setValue (10.0, juce::sendNotificationSync);
    EXPECT_NE (decayKnob.getValueLabel().getText(), before) << "a smaller room decays sooner";

    // Typing a time sets the decay that gives it.
    decayKnob.getValueLabel().setText ("1.2 s", juce::sendNotificationSync);
    auto* decay = processor.apvts.getParameter ("decay");
    EXPECT_NEAR (kindora_space::tailSeconds (decay->convertFrom0to1 (decay->getValue()), 10.0), 1.2, 0.02);
}
