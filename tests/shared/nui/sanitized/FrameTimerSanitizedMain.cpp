#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The framework's message loop and desktop for tests that open windows, without the shared test
// main (its allocation counter replaces malloc, which the sanitizer needs for itself).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
