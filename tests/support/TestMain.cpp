#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with a message manager, so components, timers and async updates work
// exactly as in a product (tests drive timers by hand where they need determinism).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
