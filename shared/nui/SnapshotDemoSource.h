#pragma once

namespace nui
{

/** The second base of every effect processor: renders a short synthetic demo signal through the
    product's live engine. It runs the engine, so callers must not call it while the audio thread
    is processing. */
class SnapshotDemoSource
{
public:
    virtual ~SnapshotDemoSource();

    /** Runs the demo signal through the product for numBlocks blocks (prepared rate and block
        size) and throws the audio away. */
    virtual void renderDemoBlocks (int numBlocks) = 0;
};

} // namespace nui
