/*
 * Builds a small sample kit by cutting one zone out of the stem for each drum class that was hit.
 * Classes without a hit are left out, and the result is marked ok only when at least one zone was
 * cut.
 */
#include "DrumKit.h"

#include "ZoneCutting.h"

#include <algorithm>
#include <cmath>

namespace ravik::capture
{

namespace
{
    struct KitClass
    {
        int note;
        double cutSeconds; // longer than the hit's note so the zone keeps its decay
    };

    constexpr KitClass kitClasses[] = { { 36, 0.45 }, { 38, 0.35 }, { 42, 0.2 } };
} // namespace

CaptureResult buildDrumKit (const CaptureStem& stem, const std::vector<SongNote>& hits)
{
    CaptureResult result;
    const int n = stem.audio.getNumSamples();
    const double r = stem.sampleRate;
    if (hits.empty() || n < 256 || r <= 0.0)
    {
        result.message = "No drum hits found.";
        return result;
    }

    auto set = std::make_shared<SampleSet>();
    set->name = stem.name + " KIT";

    for (const auto& kitClass : kitClasses)
    {
        const SongNote* loudest = nullptr;
        // The strict comparison keeps the earliest of equally loud hits.
        for (const auto& hit : hits)
            if (hit.note == kitClass.note && (loudest == nullptr || hit.velocity > loudest->velocity))
                loudest = &hit;

        if (loudest == nullptr)
            continue;

        const int s = std::clamp ((int) (r * loudest->start), 0, n - 1);
        // A kick at 48 kHz asks for 21600 samples. The end of the stem has the last word, so a
        // late hit can yield fewer than 256.
        const int L = std::min (std::max ((int) (r * kitClass.cutSeconds), 256), n - s);

        SampleZone zone = cutZone (stem.audio, s, L, std::min (L / 8, 32), std::min (L / 3, (int) (0.03 * r)));

        // One gain from the louder channel keeps the stereo balance. A peak of 0.25 is doubled to
        // reach 0.5, while 0.05 would need 10 and stops at 4.
        const float peak = std::max (zone.audio.getMagnitude (0, 0, L), zone.audio.getMagnitude (1, 0, L));
        zone.gain = peak > 0.0001f ? std::min (0.5f / peak, 4.0f) : 1.0f;
        zone.sampleRate = r;
        zone.rootNote = kitClass.note;
        set->zones.push_back (std::move (zone));
    }

    if (set->zones.empty())
    {
        result.message = "No drum hits strong enough to cut.";
        return result;
    }

    result.engine = 3;
    result.sampleSet = set;
    result.params = { { "engine", 3.0f }, { "env1A", 1.0f }, { "env1D", 800.0f }, { "env1S", 100.0f }, { "env1R", 150.0f } };
    result.message = juce::String ((int) hits.size()) + " drum hits -> " + juce::String ((int) set->zones.size())
                     + "-zone kit.";
    result.ok = true;
    return result;
}

} // namespace ravik::capture
