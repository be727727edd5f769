#pragma once

#include "RavikEditor.h"
#include "RavikTestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravik_test
{

/** A widget's bounds in the editor's coordinates, wherever it sits in the editor's tree. */
inline juce::Rectangle<int> inEditor (juce::Component& editor, const juce::Component& widget)
{
    return editor.getLocalArea (&widget, widget.getLocalBounds());
}

/** Whether a widget and every component between it and the editor are visible (the editor
    itself need not be on screen). */
inline bool shownInEditor (const juce::Component& editor, const juce::Component& widget)
{
    for (auto* c = &widget; c != nullptr; c = c->getParentComponent())
    {
        if (c == &editor)
            return true;
        if (! c->isVisible())
            return false;
    }
    return false;
}

/** A processor with its editor at a fixed size and scale 1 (no display is consulted). */
struct EditorRig
{
    explicit EditorRig (bool simple = true, int width = 1360, int height = 800)
    {
        setSimple (simple);
        editor = std::make_unique<RavikEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor->applyFitScale();
        editor->setSize (width, height);
    }

    ~EditorRig()
    {
        editor.reset();
        processor.setSong (nullptr);
    }

    void setSimple (bool simple)
    {
        auto* p = processor.apvts.getParameter ("simple");
        p->setValueNotifyingHost (simple ? 1.0f : 0.0f);
    }

    /** Publishes a song with the given lane names (two notes each). */
    void publishLanes (const juce::StringArray& names)
    {
        auto song = std::make_shared<ravik::Song>();
        for (const auto& name : names)
        {
            ravik::SongLane lane;
            lane.name = name;
            lane.notes = { { 0.0, 0.5, 60, 0.8f }, { 0.5, 0.5, 64, 0.8f } };
            song->lanes.push_back (lane);
        }
        processor.setSong (song);
    }

    RavikProcessor processor;
    std::unique_ptr<RavikEditor> editor;
};

} // namespace ravik_test
