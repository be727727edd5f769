#pragma once

#include "NeonKnob.h"
#include "RavikProcessor.h"

/** A parameter knob that stands for one modulation destination. It takes a dragged modulation
    chip ("modsrc:<n>") and routes that source into the first free route, draws one arc per live
    route aimed at it, and clears those routes on a right-button press (over the knob or any of
    its inner parts). It holds no routing state: everything is read from mod1..mod12. */
class ModRingKnob : public juce::Component,
                    public juce::DragAndDropTarget,
                    public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 250;

    ModRingKnob (RavikProcessor& processor, const juce::String& parameterId, const juce::String& label,
                 juce::Colour colour, int destination);
    ~ModRingKnob() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void timerCallback() override;

    /** Live routes (source not OFF) whose destination is this knob's. */
    int countRoutes() const;

    /** Routes the given source here through the first route whose source is OFF; false when all
        twelve are in use. */
    bool routeSource (int source);

    /** Sets source and destination of every route aimed here to OFF; amounts stay. */
    void clearRoutes();

    int getDestination() const noexcept { return destination; }
    bool isDragHovering() const noexcept { return dragHover; }
    nui::NeonKnob& getInnerKnob() noexcept { return innerKnob; }

private:
    RavikProcessor& processor;
    nui::NeonKnob innerKnob;
    juce::Colour colour;
    int destination = 0;
    bool dragHover = false;
    int lastRouteCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRingKnob)
};
