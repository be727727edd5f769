#pragma once

#include "Dabro4TrackEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace dabro_editor_test
{

/** Points HOME at a fresh folder for the whole binary, so the preset bar's files stay out of the
    real user folders. */
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("dabro-editor-home-" + juce::Uuid().toString());
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

private:
    juce::File folder;
};

inline ::testing::Environment* const temporaryHome = ::testing::AddGlobalTestEnvironment (new TemporaryHome);

inline void setNormalised (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}

inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A processor and its editor at a given size and scale 1 (no display is consulted). */
struct EditorRig
{
    explicit EditorRig (bool simple, int width = Dabro4TrackEditor::designWidth, int height = Dabro4TrackEditor::designHeight)
    {
        setNormalised (processor.apvts, "simple", simple ? 1.0f : 0.0f);
        editor = std::make_unique<Dabro4TrackEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor->applyFitScale();
        editor->setSize (width, height);
    }

    /** Switches the view through the mode switch, as a click would. */
    void switchTo (bool simple)
    {
        editor->getModeToggle().setSimple (simple);
        pumpMessages();
        ASSERT_EQ (editor->isSimpleView(), simple);
    }

    Dabro4TrackProcessor processor;
    std::unique_ptr<Dabro4TrackEditor> editor;
};

} // namespace dabro_editor_test
