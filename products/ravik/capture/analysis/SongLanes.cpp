/*
 * Prepares what captured lanes need: display names, ordered note lists and the audio left over
 * once stems are taken out of a song. The whole-mix subtraction and the block-wise one go through
 * the same range helper, so they share one channel mapping and one set of length limits.
 */
#include "SongLanes.h"

#include <algorithm>

namespace ravik::capture
{

juce::String laneNameFor (const juce::String& instrumentName)
{
    // "Piano (soft)" becomes "PIANO"; with no " (" in the name indexOf gives -1 and the whole name
    // is kept.
    const int cut = instrumentName.indexOf (" (");
    return (cut >= 0 ? instrumentName.substring (0, cut) : instrumentName).toUpperCase();
}

std::vector<SongNote> laneNotesFrom (std::vector<SongNote> notes)
{
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });

    // Cutting after the sort drops the latest notes, not whichever happened to come last in the
    // input.
    if (notes.size() > (size_t) SongLane::maxNotes)
        notes.resize ((size_t) SongLane::maxNotes);

    return notes;
}

namespace
{
    /** Subtracts samples [from, to) of the stem, channel mapped as subtractStem describes. */
    void subtractRange (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem, int from, int to)
    {
        // A stem that ends before this range leaves it empty, so a short stem stops contributing
        // past its own end.
        to = std::min ({ to, mix.getNumSamples(), stem.getNumSamples() });

        if (to <= from || mix.getNumChannels() < 1 || stem.getNumChannels() < 1 || stem.hasBeenCleared())
            return;

        for (int c = 0; c < 2; ++c)
        {
            float* out = mix.getWritePointer (std::min (c, mix.getNumChannels() - 1), from);
            const float* in = stem.getReadPointer (std::min (c, stem.getNumChannels() - 1), from);
            juce::FloatVectorOperations::subtract (out, in, to - from);
        }
    }
} // namespace

void subtractStem (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem)
{
    subtractRange (mix, stem, 0, mix.getNumSamples());
}

juce::AudioBuffer<float> songMinusStems (const juce::AudioBuffer<float>& song, int channels, int length,
                                         const std::vector<const juce::AudioBuffer<float>*>& stems)
{
    constexpr int blockSize = 8192;
    // A new AudioBuffer has undefined contents, so each block is filled by copy or clear before
    // any stem is subtracted from it.
    juce::AudioBuffer<float> out (channels, length);

    if (length <= 0 || channels <= 0)
        return out;

    const bool silent = song.hasBeenCleared();

    for (int from = 0; from < length; from += blockSize)
    {
        const int n = std::min (blockSize, length - from);

        for (int c = 0; c < channels; ++c)
        {
            if (silent)
                juce::FloatVectorOperations::clear (out.getWritePointer (c, from), n);
            else
                juce::FloatVectorOperations::copy (out.getWritePointer (c, from),
                                                   song.getReadPointer (std::min (c, song.getNumChannels() - 1), from), n);
        }

        for (const auto* stem : stems)
            subtractRange (out, *stem, from, from + n);
    }

    return out;
}

} // namespace ravik::capture
