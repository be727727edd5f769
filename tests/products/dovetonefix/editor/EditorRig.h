/*
 * Shared setup for the editor tests: a private HOME folder, helpers that set and read parameters
 * in their plain units, a rig that owns a processor with its editor, and a probe into the editor's
 * members. Including the header is enough to register the HOME environment. A test usually builds
 * a rig, changes parameters through its processor, and wraps the editor in a probe to inspect or
 * drive it.
 */
#pragma once

#include "DovetoneFixEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace dovetone_test
{

/** HOME points at a fresh folder for the whole binary, so the preset bar's user folder and
    favourites never touch the real one. */
class TemporaryHome : public ::testing::Environment
{
public:
    // The Uuid gives each run its own folder, so test binaries running side by side do not share
    // presets or favourites.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("dovetone-editor-home-" + juce::Uuid().toString());
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

private:
    juce::File folder;
};

// As an inline variable this is one object across all source files that include the header, so the
// environment is registered once. Static initialisation puts it in place before the tests run, and
// GoogleTest takes ownership of the pointer.
inline ::testing::Environment* const temporaryHome = ::testing::AddGlobalTestEnvironment (new TemporaryHome);

// Takes the value in the parameter's own range, converts it to 0 to 1 and notifies listeners as a
// host change would. The id must exist, because the lookup result is used unchecked.
inline void setPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline float plainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* p = state.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

/** A processor and its editor at a fixed size and a fit scale of 1 (no display is consulted). */
struct EditorRig
{
    explicit EditorRig (bool simple, bool tools = true, int width = 1220, int height = 720)
    {
        // Parameters are set before the editor is created, so it opens in the wanted state and no
        // message loop run is needed.
        setPlain (processor.apvts, "simple", simple ? 1.0f : 0.0f);
        setPlain (processor.apvts, "nr", tools ? 10.0f : 0.0f);
        // With these at 0, nr alone separates the two cases: 10 with tools, 0 without.
        for (const char* id : { "declick", "declip", "hum" })
            setPlain (processor.apvts, id, 0.0f);
        open (width, height);
    }

    // Can be called again to reopen: the new editor is built before the assignment destroys the
    // old one, so both exist on the processor for a moment.
    void open (int width = 1220, int height = 720)
    {
        editor = std::make_unique<DovetoneFixEditor> (processor);
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor->applyFitScale();
        editor->setSize (width, height);
    }

    // Declared before the editor so that it is destroyed after it; the editor is built on this
    // processor.
    DovetoneFixProcessor processor;
    std::unique_ptr<DovetoneFixEditor> editor;
};

} // namespace dovetone_test

/** The editor's private parts, for the tests only. */
struct DovetoneFixEditorProbe
{
    explicit DovetoneFixEditorProbe (DovetoneFixEditor& e) : editor (e) {}

    // Only a reference, so a probe must not be used once its editor is gone.
    DovetoneFixEditor& editor;

    nui::AbControls& ab() { return *editor.abControls; }
    nui::PresetBrowser& presets() { return *editor.presetBrowser; }
    nui::HeroDial& dial() { return *editor.heroDial; }
    nui::ModeToggle& mode() { return *editor.modeToggle; }
    nui::MacroButton& autoButton() { return *editor.autoButton; }
    nui::MacroButton& cellButton() { return *editor.cellButton; }
    nui::MacroButton& toolsButton() { return *editor.toolsButton; }
    nui::MacroButton& proofButton() { return *editor.proofButton; }
    nui::SpectrumView& spectrum() { return *editor.spectrum; }
    nui::GrTraceView& traces() { return *editor.grTraces; }
    nui::VuMeter& vu() { return *editor.vuMeter; }
    nui::BypassVeil& veil() { return *editor.bypassVeil; }
    nui::LevelMeter& inMeter() { return editor.inMeter; }
    nui::LevelMeter& outMeter() { return editor.outMeter; }
    juce::Label& micLabel() { return editor.micLabel; }
    juce::ComboBox& micBox() { return editor.micBox; }
    juce::Label& targetLabel() { return editor.targetLabel; }
    juce::ComboBox& targetBox() { return editor.targetBox; }
    juce::Label& tagline() { return editor.tagline; }
    nui::TubeBank& tubes() { return editor.tubes; }
    nui::NeonKnob& knob (int i) { return *editor.knobs[i]; }
    juce::Rectangle<int> micPanelArea() const { return editor.micPanelArea; }
    juce::Rectangle<int> targetPanelArea() const { return editor.targetPanelArea; }
    juce::Rectangle<int> knobPanelArea() const { return editor.knobPanelArea; }
    juce::Rectangle<int> knobCaptionArea() const { return editor.knobCaptionArea; }
    const juce::String& autoText() const { return editor.autoText; }
    // Runs one timer step at once, without waiting for the message loop.
    void tick() { editor.timerCallback(); }
    // Moves the stored time into the past, so a test can reach a later moment without sleeping.
    void backdateAuto (juce::uint32 ms) { editor.autoTime -= ms; }
};
