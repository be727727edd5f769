#pragma once

#include "GraphRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class HalvioTuneLiteProcessor;

namespace htune
{

/** Scrolling piano roll of the vocal over song time (quarter notes): the detected and the
    corrected pitch as traces, the corrected pitch grouped into note bars, and the forced notes
    (overrides) the user makes by dragging a bar up or down. Points come from the engine's graph
    FIFO on a 33 ms timer; every edit is handed to the processor as a whole new override list.
    Message thread only. */
class PitchGraph : public juce::Component,
                   public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 33;
    static constexpr int maxPointsPerTick = 512;
    static constexpr int historyLimit = 30000;
    static constexpr double rewindTolerance = 0.05;
    static constexpr double segmentGap = 0.3;
    static constexpr double minSegmentLength = 0.015;
    static constexpr float plotLeft = 34.0f;
    static constexpr float plotTop = 30.0f;
    static constexpr float headerHeight = 26.0f;

    enum DragMode { none = 0, pan = 1, segmentDrag = 2, overrideDrag = 3 };

    /** What an empty graph says. */
    static constexpr const char* hintText = "PRESS PLAY - HALVIOTUNE TRACKS THE VOCAL AS IT PASSES";
    /** The time axis' label at a bar line (positions in beats, four to a bar): "BAR 1", "2", ... */
    static juce::String barLabel (double position);

    PitchGraph (HalvioTuneLiteProcessor& processor, juce::Colour accent);
    ~PitchGraph() override;

    /** Note bars of the corrected pitch over a point history (oldest first). */
    static void buildSegments (const std::vector<GraphPoint>& points, std::vector<GraphOverride>& out);

    // Geometry for the current size and view.
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;
    float rowHeight() const noexcept;
    float xForPosition (double position) const noexcept;
    double positionForX (float x) const noexcept;
    float rowCentre (float note) const noexcept;
    juce::Rectangle<float> barFor (const GraphOverride& item, int noteOffset = 0) const noexcept;

    /** Removes every override (the CLEAR button). */
    void clearOverrides();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** One pull of new points; the timer calls it, tests may call it by hand. */
    void timerCallback() override;

    const std::vector<GraphPoint>& getHistory() const noexcept      { return history; }
    const std::vector<GraphOverride>& getSegments() const noexcept  { return segments; }
    const std::vector<GraphOverride>& getOverrides() const noexcept { return overrides; }
    double getViewStart() const noexcept  { return viewStart; }
    double getZoom() const noexcept       { return zoom; }
    float getCentreNote() const noexcept  { return centreNote; }
    bool hasReceivedData() const noexcept { return hasData; }
    int getDragMode() const noexcept      { return dragMode; }
    int getDragOffset() const noexcept    { return dragOffset; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

    /** Test and embedding hooks for the view's placement in time and pitch. */
    void setView (double newViewStart, double newZoom, float newCentreNote);

private:
    void refreshOverrides();
    void publishOverrides();
    void commitDrag();
    void recentre();
    void autoscroll();
    void paintHeader (juce::Graphics&) const;
    void paintBody (juce::Graphics&) const;
    void paintRows (juce::Graphics&) const;
    void paintBeatLines (juce::Graphics&) const;
    void paintBars (juce::Graphics&) const;
    void paintTrace (juce::Graphics&, bool target) const;

    HalvioTuneLiteProcessor& processor;
    juce::Colour accent;
    juce::TextButton clearButton { "CLEAR" };

    std::vector<GraphPoint> history;
    std::vector<GraphPoint> incoming;
    std::vector<GraphOverride> segments;
    std::vector<GraphOverride> overrides;

    double viewStart = 0.0;
    double zoom = 0.02;
    float centreNote = 60.0f;
    bool centreValid = false;
    bool hasData = false;

    int dragMode = none;
    int dragIndex = -1;
    int dragOffset = 0;
    float dragStartY = 0.0f;
    double panStartView = 0.0;
    float panStartX = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchGraph)
};

} // namespace htune
