#pragma once

#include "QuorlaneLoudEditor.h"
#include "QuorlaneLoudProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qrlbench::detail
{
/** Creates the window-manager atoms a bare virtual X server lacks (bench/support). */
void makeWindowManagerAtoms();
}

/** Puts a component on the desktop, making sure the X server can take a window first. */
inline void openWindow (juce::Component& component)
{
    qrlbench::detail::makeWindowManagerAtoms();
    component.addToDesktop (0);
    component.setVisible (true);
}

/** A processor and its editor, opened in the view asked for, with no display fit (so the editor
    carries no transform) and the engine readings under the test's control. */
class LoudEditorFixture
{
public:
    explicit LoudEditorFixture (bool simple)
    {
        setSimple (simple);
        editor = std::make_unique<QuorlaneLoudEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor->applyFitScale();
        editor->setReadingsSource ([this] { return readings; });
    }

    ~LoudEditorFixture()
    {
        editor.reset();
    }

    void setSimple (bool simple)
    {
        if (auto* p = processor.apvts.getParameter ("simple"))
            p->setValueNotifyingHost (simple ? 1.0f : 0.0f);
    }

    /** The whole window (children included) rendered at the design scale. */
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    /** Only what paint draws behind the children, at a given air level. */
    juce::Image backdropAt (float airLevel)
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintBackdrop (g, airLevel);
        return image;
    }

    QuorlaneLoudProcessor processor;
    QuorlaneLoudEditor::StatusReadings readings;
    std::unique_ptr<QuorlaneLoudEditor> editor;
};
