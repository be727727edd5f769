#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace htune
{

/** One sample of the pitch graph, produced by the engine once per processing call while the
    host plays. */
struct GraphPoint
{
    float position = 0.0f;       // quarter notes
    float detectedNote = 0.0f;   // fractional MIDI note
    float targetNote = 0.0f;     // the chosen target before the glide
    float confidence = 0.0f;     // 0 when unvoiced
};

static_assert (sizeof (GraphPoint) == 16, "GraphPoint is four packed floats");

/** A note forced over the range [start, end) of song time, in quarter notes. */
struct GraphOverride
{
    double start = 0.0;
    double end = 0.0;
    int note = 60;
};

/** Single-producer, single-consumer hand-over of graph points from the audio thread to the
    editor. The storage is fixed and zeroed at construction; a full queue drops new points. */
struct GraphPointFifo
{
    static constexpr int capacity = 16384;

    juce::AbstractFifo fifo { capacity };
    std::array<GraphPoint, capacity> points {};

    /** Audio thread: appends one point unless the queue is full. Returns false when dropped. */
    bool push (const GraphPoint& point) noexcept
    {
        if (fifo.getFreeSpace() <= 0)
            return false;

        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            points[(size_t) scope.startIndex1] = point;
        else if (scope.blockSize2 > 0)
            points[(size_t) scope.startIndex2] = point;
        return true;
    }

    /** Reader thread: copies up to maxPoints waiting points, oldest first, into dest. */
    int pop (GraphPoint* dest, int maxPoints) noexcept
    {
        const auto scope = fifo.read (juce::jmin (maxPoints, fifo.getNumReady()));
        int written = 0;
        for (int i = 0; i < scope.blockSize1; ++i)
            dest[written++] = points[(size_t) (scope.startIndex1 + i)];
        for (int i = 0; i < scope.blockSize2; ++i)
            dest[written++] = points[(size_t) (scope.startIndex2 + i)];
        return written;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }
};

} // namespace htune
