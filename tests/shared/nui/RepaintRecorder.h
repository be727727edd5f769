#pragma once

#include "KitPixels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nuitest
{

/** Holds a widget as its only child and records the areas the widget asks to repaint, in the
    widget's own coordinates (the requests stop here: nothing is painted). */
class RepaintRecorder : public juce::Component
{
public:
    explicit RepaintRecorder (juce::Component& widgetToWatch) : widget (widgetToWatch)
    {
        setBounds (widget.getBounds().withZeroOrigin());
        widget.setTopLeftPosition (0, 0);
        addAndMakeVisible (widget);
        setVisible (true);
        setCachedComponentImage (new Requests (*this));
    }

    ~RepaintRecorder() override
    {
        setCachedComponentImage (nullptr);
        removeChildComponent (&widget);
    }

    /** The areas asked for since the last call, and forgets them. */
    juce::RectangleList<int> take()
    {
        auto taken = requested;
        requested.clear();
        return taken;
    }

    /** Runs `step` and checks the widget's picture: every pixel it changed lies in an area the
        widget asked to repaint. Returns whether any repaint was asked for. */
    bool stepAndCheck (const std::function<void()>& step)
    {
        const auto before = paintComponent (widget);
        take();
        step();
        const auto asked = take();
        const auto after = paintComponent (widget);

        int missed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! asked.containsPoint ({ x, y }))
                    ++missed;

        EXPECT_EQ (missed, 0) << "pixels changed outside the repainted areas";
        return ! asked.isEmpty();
    }

private:
    struct Requests : public juce::CachedComponentImage
    {
        explicit Requests (RepaintRecorder& o) : owner (o) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { owner.requested.add (owner.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { owner.requested.add (area); return false; }
        void releaseResources() override {}
        RepaintRecorder& owner;
    };

    juce::Component& widget;
    juce::RectangleList<int> requested;
};

} // namespace nuitest
