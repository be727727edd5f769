#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ravik_test
{

/** Points HOME at a fresh temporary folder for the whole test binary, so whatever the product
    keeps under the user's folders (models, legacy cache, settings) never touches the real one. */
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A name of its own per process: test processes run side by side, and two of them could
        // otherwise pick the same free name, and one delete the other's home when it ends.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("ravik-test-home-" + juce::Uuid().toString());
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

private:
    juce::File folder;
};

inline ::testing::Environment* const temporaryHome = ::testing::AddGlobalTestEnvironment (new TemporaryHome);

} // namespace ravik_test
