/*
 * Gives each test a fresh processor and opens editors on it at the design size. Tests change
 * parameters in real units through set and read them back through value, while open applies the
 * view switches before it constructs the editor.
 */
#pragma once

#include "HalvioTuneLiteEditor.h"
#include "HalvioTuneLiteProcessor.h"

#include <gtest/gtest.h>

#include <memory>

/** A processor and its editor at the design size, in the view asked for. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<HalvioTuneLiteProcessor>();
    }

    void TearDown() override
    {
        /* The editor was built on a reference to the processor, so it has to go first. */
        editor.reset();
        processor.reset();
    }

    juce::AudioProcessorValueTreeState& state() { return processor->getValueTreeState(); }

    float value (const juce::String& id)
    {
        auto* p = state().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void set (const juce::String& id, float real)
    {
        auto* p = state().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    }

    /** Sets the switches before the editor exists, so it starts in that state. */
    HalvioTuneLiteEditor& open (bool simple, bool graph = false, bool live = false, int scale = 1)
    {
        set ("simple", simple ? 1.0f : 0.0f);
        set ("graph", graph ? 1.0f : 0.0f);
        set ("live", live ? 1.0f : 0.0f);
        set ("scale", (float) scale);
        /* On a second call the new editor is built before the old one is destroyed, and references
           from earlier calls then dangle. */
        editor = std::make_unique<HalvioTuneLiteEditor> (*processor);
        editor->setSize (HalvioTuneLiteEditor::designWidth, HalvioTuneLiteEditor::designHeight);
        /* setSize does not call resized when the size is unchanged, so the direct call guarantees
           a layout pass. */
        editor->resized();
        return *editor;
    }

    std::unique_ptr<HalvioTuneLiteProcessor> processor;
    std::unique_ptr<HalvioTuneLiteEditor> editor;
};
