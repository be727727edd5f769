#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include "NeonKnob.h"

#include <memory>
#include <vector>

/** The FX page: the eight effects of the rack as strips in the processor's order (read left to
    right, then down, three to a row), each with arrows that move it earlier or later, its ON/OFF
    switch, its choice and its knobs. The EQ has no switch parameter: it runs while a gain is off
    0 dB, so its switch reads that, and OFF sets both gains to 0 dB until ON brings them back. */
class FxRackPage : public juce::Component
{
public:
    explicit FxRackPage (RavikProcessor& processorToEdit);
    ~FxRackPage() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** One effect's strip. */
    struct Section
    {
        int id = 0;
        juce::String title;
        juce::TextButton upButton, downButton;
        std::unique_ptr<ravik_editor::OnOffButton> onButton;
        std::unique_ptr<juce::ComboBox> choice;       // none for an effect without a choice
        std::vector<std::unique_ptr<nui::NeonKnob>> knobs;
        juce::Rectangle<int> frame;                   // set by the layout; empty while off the page

        /** Switch, choice and knobs in their order along the strip. */
        std::vector<juce::Component*> widgets() const;
    };

    const std::vector<std::unique_ptr<Section>>& getSections() const noexcept { return sections; }

    /** Moves an effect one place earlier (-1) or later (+1) in the processor's rack order. */
    void moveEffect (int effectId, int step);

    /** The editor's timer: the EQ switch follows its gains (a preset or the host may move them). */
    void refreshFromTimer();

    static constexpr int columns = 3;
    static constexpr int armWidth = 64;   // the strip's left part: title over the two arrows

private:
    RavikProcessor& processor;
    ravik_editor::PageAttachments attachments { processor.apvts };
    std::vector<std::unique_ptr<Section>> sections;
    std::vector<const Section*> laidOut;   // the strips the last layout placed, in rack order
    Section* eqSection = nullptr;
    float setAsideLow = 0.0f, setAsideHigh = 0.0f;   // the EQ gains OFF set aside

    void eqSwitchClicked();
    bool eqIsActive() const;

    void addSection (int effectId, const juce::String& title, const juce::String& onParameterId,
                     const std::vector<std::pair<juce::String, juce::String>>& knobs,
                     const juce::String& choiceParameterId, const juce::StringArray& choiceItems,
                     const juce::String& choiceTooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRackPage)
};
