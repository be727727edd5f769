#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include "NeonKnob.h"

#include <memory>
#include <vector>

/** The FX page: the eight effects of the rack as strips in the processor's order, each with
    arrows that move it earlier or later, its switch, its choice and its knobs. */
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
        std::unique_ptr<juce::TextButton> onButton;   // none for an effect without a switch
        std::unique_ptr<juce::ComboBox> choice;       // none for an effect without a choice
        std::vector<std::unique_ptr<nui::NeonKnob>> knobs;
        juce::Rectangle<int> frame;                   // set by the layout; empty while off the page

        /** Switch, choice and knobs in their order along the strip. */
        std::vector<juce::Component*> widgets() const;
    };

    const std::vector<std::unique_ptr<Section>>& getSections() const noexcept { return sections; }

    /** Moves an effect one place earlier (-1) or later (+1) in the processor's rack order. */
    void moveEffect (int effectId, int step);

private:
    RavikProcessor& processor;
    ravik_editor::PageAttachments attachments { processor.apvts };
    std::vector<std::unique_ptr<Section>> sections;
    std::vector<const Section*> laidOut;   // the strips the last layout placed, top to bottom

    void addSection (int effectId, const juce::String& title, const juce::String& onParameterId,
                     const std::vector<std::pair<juce::String, juce::String>>& knobs,
                     const juce::String& choiceParameterId, const juce::StringArray& choiceItems,
                     const juce::String& choiceTooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRackPage)
};
