#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace nui
{

/** Base of every product editor. The editor lays itself out once at a fixed design size and is
    drawn with a single uniform scale, the host's scale factor multiplied by a fit factor between
    0.5 and 1 chosen so the window fits the screen the mouse is on. Child components work in
    design units only; the scaling is invisible to them. Message thread only.

    Usage: build the children, setSize to the design size, copy the local bounds into baseBounds
    and call applyFitScale a single time. The fit is a transform, so the editor sets none itself. */
class FittedEditor : public juce::AudioProcessorEditor
{
public:
    /** What the fit needs to know of a display, in logical pixels. */
    struct DisplayArea
    {
        juce::Rectangle<int> totalArea;
        juce::Rectangle<int> userArea; // without task bars
        double scale = 1.0;            // physical pixels per logical pixel
    };

    /** Gives the display the editor is being shown on, or nothing when there is no display. */
    using DisplayQuery = std::function<std::optional<DisplayArea>()>;

    explicit FittedEditor (juce::AudioProcessor& processor);
    ~FittedEditor() override;

    /** The host's content scale; the fit is recomputed against it. */
    void setScaleFactor (float newScale) override;

    /** The fit factor of a design rectangle for the display the query reports. */
    float computeFitScale (juce::Rectangle<int> base, float hostScaleToUse) const;
    /** Recomputes the fit (when baseBounds is set) and applies fit x host scale as the transform. */
    void applyFitScale();

    /** Replaces the display look-up (tests and embedders); an empty query restores the default. */
    void setDisplayQuery (DisplayQuery query);

    float getHostScale() const noexcept { return hostScale; }
    float getFitScale() const noexcept  { return fitScale; }

    /** The fit factor for a design rectangle on a display: at most 85 % of the usable width and
        80 % of the usable height less 40 px, never above the host scale nor below half of it. A
        host scale of 1 stands for "unknown", and the display's own scale is used instead. */
    static float fitScaleFor (juce::Rectangle<int> base, float hostScaleToUse, const std::optional<DisplayArea>& display);
    /** The display containing the point, else the one whose centre is nearest; nothing if none. */
    static std::optional<DisplayArea> displayForPoint (const std::vector<DisplayArea>& displays, juce::Point<int> point);
    /** The framework's displays and mouse position. */
    static std::optional<DisplayArea> displayUnderMouse();

protected:
    juce::Rectangle<int> baseBounds;

private:
    float hostScale = 1.0f;
    float fitScale = 1.0f;
    DisplayQuery displayQuery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FittedEditor)
};

} // namespace nui
