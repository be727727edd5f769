#pragma once

#include "RavikEditor.h"
#include "RavikTestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravik_test
{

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
