#pragma once

// The query of SongIndex, inline so that the visitor is not called through a function pointer.

namespace ravik
{

template <typename Visitor>
void SongIndex::forEachNoteSoundingAt (const std::vector<SongNote>& notes, int laneIndex, uint64_t before,
                                       double position, Visitor&& visit) const noexcept
{
    if (laneIndex < 0 || (size_t) laneIndex >= lanes.size())
        return;

    const auto& tree = lanes[(size_t) laneIndex];
    const uint64_t count = std::min<uint64_t> (before, notes.size());

    if (count == 0 || tree.leaves == 0)
        return;

    const uint64_t lastLeaf = (count - 1) / notesPerLeaf;

    // Depth-first, left child last on the stack so that leaves come out in ascending order. The
    // tree has at most 2^32 leaves, so its depth and the stack stay below 64 entries.
    struct Span { uint32_t node; uint64_t first; uint64_t width; };
    Span stack[72];
    int top = 0;
    stack[top++] = { 1, 0, tree.leaves };

    while (top > 0)
    {
        const auto span = stack[--top];

        if (span.first > lastLeaf || (double) tree.latestEnd[span.node] <= position)
            continue;

        if (span.width > 1)
        {
            const auto half = span.width / 2;
            stack[top++] = { span.node * 2 + 1, span.first + half, half };
            stack[top++] = { span.node * 2, span.first, half };
            continue;
        }

        const uint64_t from = span.first * notesPerLeaf;
        const uint64_t to = std::min<uint64_t> (from + notesPerLeaf, count);

        for (uint64_t i = from; i < to; ++i)
        {
            const auto& note = notes[(size_t) i];

            if (note.start + note.length > position && ! visit (i, note))
                return;
        }
    }
}

} // namespace ravik
