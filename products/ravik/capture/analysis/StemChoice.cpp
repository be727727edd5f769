/*
 * Picks the stems worth transcribing and merges chord notes into a transcription. chooseStems sums
 * the usable levels first, then tests each stem against that sum and the song level, and finally
 * moves drums behind the pitched stems. mergeChordNotes works separately and shares no state with
 * it.
 */
#include "StemChoice.h"

#include "HarmonicIntervals.h"

#include <algorithm>
#include <cstdlib>

namespace ravik::capture
{

bool isDrumStemName (const juce::String& name)
{
    return name.containsIgnoreCase ("drum") || name.containsIgnoreCase ("percuss");
}

std::vector<ChosenStem> chooseStems (const std::vector<juce::String>& names, const std::vector<float>& levels,
                                     float songLevel, const std::function<bool (int)>& hasDrums)
{
    const size_t count = std::min (names.size(), levels.size());
    // This match is case-sensitive, unlike the vocal and drum tests. A left-out mix is also kept
    // out of the sum, so shares compare the separate stems with each other.
    const auto leftOut = [&] (size_t k) { return count >= 2 && names[k].contains ("FULL MIX"); };

    double sum = 0.0;
    for (size_t k = 0; k < count; ++k)
        if (! leftOut (k))
            sum += levels[k];

    std::vector<ChosenStem> chosen;

    for (size_t k = 0; k < count; ++k)
    {
        const auto& name = names[k];
        if (leftOut (k) || levels[k] < 0.0001f)
            continue;

        // For example, a vocal at 0.03 beside one other stem at 0.3 has a share of about 0.09 and
        // is dropped below. A near-zero sum or song level gives 0 instead of a division by almost
        // nothing.
        const double share = sum <= 1e-9 ? 0.0 : levels[k] / sum;
        const double relative = songLevel <= 1e-9f ? 0.0 : levels[k] / songLevel;
        const bool drum = isDrumStemName (name);

        if (name.containsIgnoreCase ("vocal"))
        {
            if (share < 0.12 || relative < 0.055)
                continue;
        }
        else if (drum && (share < 0.08 || relative < 0.035))
        {
            continue;
        }

        // An empty hasDrums drops every drum stem.
        if (drum && ! (hasDrums && hasDrums ((int) k)))
            continue;

        chosen.push_back ({ (int) k, drum, name });
    }

    std::stable_sort (chosen.begin(), chosen.end(), [] (const ChosenStem& a, const ChosenStem& b) { return ! a.drum && b.drum; });
    return chosen;
}

std::vector<SongNote> mergeChordNotes (std::vector<SongNote> transcribed, const std::vector<SongNote>& chordNotes)
{
    // The count is taken before anything is appended, so chord notes are compared with transcribed
    // notes only, not with each other.
    const size_t m = transcribed.size();

    const auto onOvertone = [] (int upper, int lower)
    {
        for (int h : harmonicIntervals)
            if (std::abs (upper - (lower + h)) <= 1)
                return true;
        return false;
    };

    for (const auto& c : chordNotes)
    {
        bool covered = false;
        for (size_t i = 0; i < m && ! covered; ++i)
        {
            const auto& e = transcribed[i];
            const bool overlaps = c.start >= e.start - 0.08 && c.start <= e.start + e.length + 0.05;
            covered = overlaps && (std::abs (e.note - c.note) <= 1 || onOvertone (c.note, e.note));
        }
        if (! covered)
            transcribed.push_back (c);
    }

    return transcribed;
}

} // namespace ravik::capture
