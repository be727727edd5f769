#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace htune
{

/** A ring of the latest 16384 mono samples for the editor's scopes. The audio thread writes the
    channel mean of each block and publishes the new write index once per block with release
    order; a reader that loads the index with acquire order copies whole samples (a sample being
    overwritten reads as either its old or its new value). */
class ScopeRing
{
public:
    static constexpr int size = 16384;
    static constexpr int mask = size - 1;

    /** Audio thread: appends the mean over the buffer's channels of every sample. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Any thread: copies the latest `count` samples (at most `size`), oldest first, into dest;
        samples never written read as 0. Returns the write index the copy ends at. */
    int readLatest (float* dest, int count) const noexcept;

    /** Total number of samples pushed (it grows without wrapping; masked when used). */
    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, size> samples {};
    std::atomic<int> writeIndex { 0 };
};

} // namespace htune
