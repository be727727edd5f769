#pragma once

#include "Preset.h"

#include <gtest/gtest.h>

namespace presettest
{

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
