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

    /** Renders numBlocks blocks of the product's demo signal at the prepared sample rate and block
        size; no result. */
    virtual void renderDemoBlocks (int numBlocks) = 0;
};

} // namespace nui
