#include "SongLanes.h"

#include <algorithm>

namespace ravik::capture
{

juce::String laneNameFor (const juce::String& instrumentName)
{
    const int cut = instrumentName.indexOf (" (");
    return (cut >= 0 ? instrumentName.substring (0, cut) : instrumentName).toUpperCase();
}

std::vector<SongNote> laneNotesFrom (std::vector<SongNote> notes)
{
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });

    if (notes.size() > (size_t) SongLane::maxNotes)
        notes.resize ((size_t) SongLane::maxNotes);

    return notes;
}

void subtractStem (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem)
{
    const int n = std::min (mix.getNumSamples(), stem.getNumSamples());

    if (n <= 0 || mix.getNumChannels() < 1 || stem.getNumChannels() < 1 || stem.hasBeenCleared())
        return;

    for (int c = 0; c < 2; ++c)
    {
        float* out = mix.getWritePointer (std::min (c, mix.getNumChannels() - 1));
        const float* in = stem.getReadPointer (std::min (c, stem.getNumChannels() - 1));

        juce::FloatVectorOperations::subtract (out, in, n);
    }
}

} // namespace ravik::capture
