/*
 * Gives the model manager tests a temporary folder tree of their own, removed after each test, and
 * helpers to inspect a manager from outside. Options made here point a manager at those folders.
 * Helpers read rows under the manager's lock, since background work changes them, and report files
 * that an interrupted write would leave.
 */
#pragma once

#include "ModelManager.h"
#include "TinyOnnxModels.h"

#include <gtest/gtest.h>

namespace ravik_test
{

/** A fresh models folder and legacy folder per test, and small helpers to read rows. */
class ModelManagerTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-models-" + juce::Uuid().toString());
        models = root.getChildFile ("Models");
        // Only named here, not created; a test that needs legacy models creates the folder itself.
        legacy = root.getChildFile ("Legacy");
        ASSERT_TRUE (models.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    ravik::capture::ModelManager::Options options() const
    {
        ravik::capture::ModelManager::Options o;
        o.modelsFolder = models;
        o.legacyFolder = legacy;
        return o;
    }

    static ravik::capture::ModelInfo row (ravik::capture::ModelManager& manager, const juce::String& id)
    {
        // The row is copied out under the lock, so callers can compare its fields after background
        // work has moved on. An unknown id fails the test and yields a default row.
        const juce::ScopedLock sl (manager.lock);
        for (const auto& m : manager.models)
            if (m.id == id)
                return m;
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    /** Waits while the row shows `busyStatus`; false on timeout. */
    static bool waitWhile (ravik::capture::ModelManager& manager, const juce::String& id, int busyStatus,
                           int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (row (manager, id).status == busyStatus)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // The lock is not held while sleeping, so the worker can update the row.
            juce::Thread::sleep (5);
        }
        return true;
    }

    /** Names in the models folder that only a half-finished write would leave. */
    juce::StringArray temporaryFiles() const
    {
        juce::StringArray names;
        for (const auto& f : models.findChildFiles (juce::File::findFiles, false))
            if (f.getFileName().contains (".incoming-") || f.getFileName().endsWith (".part"))
                names.add (f.getFileName());
        return names;
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File root, models, legacy;
};

} // namespace ravik_test
