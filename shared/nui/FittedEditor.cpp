/*
 * Scales an editor of fixed design size to fit its display. A host scale change or a direct
 * applyFitScale call asks displayQuery for a display, turns it into a fit factor and passes fit
 * times host scale to the base class. The fit is refreshed only there, so a new query or new
 * baseBounds shows after the next applyFitScale.
 */
#include "FittedEditor.h"

#include "ndsp_Math.h"

namespace nui
{

FittedEditor::FittedEditor (juce::AudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      displayQuery (&FittedEditor::displayUnderMouse)
{
}

FittedEditor::~FittedEditor() = default;

void FittedEditor::setDisplayQuery (DisplayQuery query)
{
    // computeFitScale calls the query unchecked, and an empty std::function throws when called, so
    // displayQuery must hold a target.
    displayQuery = query ? std::move (query) : DisplayQuery (&FittedEditor::displayUnderMouse);
}

void FittedEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    applyFitScale();
}

float FittedEditor::computeFitScale (juce::Rectangle<int> base, float hostScaleToUse) const
{
    if (base.getWidth() <= 0 || base.getHeight() <= 0)
        return 1.0f;

    return fitScaleFor (base, hostScaleToUse, displayQuery());
}

float FittedEditor::fitScaleFor (juce::Rectangle<int> base, float hostScaleToUse, const std::optional<DisplayArea>& display)
{
    if (base.getWidth() <= 0 || base.getHeight() <= 0)
        return 1.0f;

    // A display that reports no usable area (headless servers) counts as no display.
    if (! display.has_value() || display->userArea.isEmpty() || ! (display->scale > 0.0))
        return 1.0f;

    const float width = (float) display->userArea.getWidth();
    const float height = (float) display->userArea.getHeight();
    const float s = (float) display->scale;
    // A host scale of 1 makes k equal s, which cancels the display's scale: a 1200 x 900 base on a
    // 1920 x 1040 user area gets 792 / 900 = 0.88 by height and 1632 / 1200 = 1.36 by width, hence
    // 0.88.
    const float k = ndsp::approximatelyEqual (hostScaleToUse, 1.0f) ? s : hostScaleToUse;

    const float byHeight = (height * s * 0.8f - 40.0f * s) / ((float) base.getHeight() * k);
    const float byWidth = (width * s * 0.85f) / ((float) base.getWidth() * k);

    return juce::jlimit (0.5f, 1.0f, juce::jmin (byHeight, byWidth));
}

std::optional<FittedEditor::DisplayArea> FittedEditor::displayForPoint (const std::vector<DisplayArea>& displays,
                                                                        juce::Point<int> point)
{
    std::optional<DisplayArea> nearest;
    auto nearestDistance = std::numeric_limits<int>::max();

    for (const auto& display : displays)
    {
        if (display.totalArea.contains (point))
            return display;

        const auto distance = display.totalArea.getCentre().getDistanceFrom (point);

        // Strictly less keeps the earlier display on a tie; an empty list leaves nothing to
        // return.
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = display;
        }
    }

    return nearest;
}

std::optional<FittedEditor::DisplayArea> FittedEditor::displayUnderMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;

    if (displays.isEmpty())
        return std::nullopt;

    std::vector<DisplayArea> areas;

    for (const auto& display : displays)
        areas.push_back ({ display.totalArea, display.userArea, display.scale });

    return displayForPoint (areas, juce::Desktop::getMousePosition());
}

void FittedEditor::applyFitScale()
{
    // Without a design size fitScale keeps its last value, 1 at first.
    if (baseBounds.getWidth() > 0 && baseBounds.getHeight() > 0)
        fitScale = computeFitScale (baseBounds, hostScale);

    const float total = fitScale * hostScale;

    // An identity transform already shows a total of 1; after an earlier scaling the call must
    // still go through to undo it.
    if (ndsp::approximatelyEqual (total, 1.0f) && getTransform().isIdentity())
        return;

    // The base keeps the host-scale transform (and expects the component's to match it) and
    // repositions the resize corner.
    juce::AudioProcessorEditor::setScaleFactor (total);
}

} // namespace nui
