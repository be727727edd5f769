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
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ravik-test-home", {}, false);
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
