// The asset bundle that the plug-in state carries (captured table, sample set, song), read from
// arbitrary bytes; whatever it accepts must write and read back.

#include "AssetBundle.h"
#include "FuzzSeeds.h"

#include <cmath>

// libFuzzer calls this once before the first input. In an ordinary run writeSeedsIfAsked just
// returns and fuzzing starts; when seeds are asked for, it ends the process and the return below
// is not reached.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzseeds::writeSeedsIfAsked ([] (const juce::File& folder)
    {
        auto table = std::make_shared<ravik::Wavetable>();
        std::vector<ravik::Wavetable::Frame> frames (2);
        // Frame 0 advances 0.003 radians per sample and frame 1 twice that, so the two frames
        // differ.
        for (size_t f = 0; f < frames.size(); ++f)
            for (size_t i = 0; i < frames[f].size(); ++i)
                frames[f][i] = (float) std::sin (0.003 * (double) i * (double) (f + 1));
        table->build (frames);
        table->name = "SEED";

        auto song = std::make_shared<ravik::Song>();
        ravik::SongLane lane;
        lane.notes.push_back ({ 0.0, 0.5, 60, 0.8f });
        lane.notes.push_back ({ 0.5, 0.25, 64, 0.5f });
        song->lanes.push_back (lane);

        auto set = std::make_shared<ravik::SampleSet>();
        ravik::SampleZone zone;
        zone.audio.setSize (1, 256);
        // setSize leaves new samples uninitialised, so without this clear the seed's bytes could
        // change from run to run.
        zone.audio.clear();
        set->zones.push_back (zone);

        fuzzseeds::save (folder, "table.bundle", ravik::assetBundle::write (table, nullptr, nullptr));
        fuzzseeds::save (folder, "song.bundle", ravik::assetBundle::write (nullptr, nullptr, song));
        fuzzseeds::save (folder, "all.bundle", ravik::assetBundle::write (table, set, song));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::shared_ptr<ravik::Wavetable> table;
    std::shared_ptr<ravik::SampleSet> set;
    std::shared_ptr<ravik::Song> song;
    if (! ravik::assetBundle::read (data, size, table, set, song))
        return 0;

    // Parts the bundle did not carry may be null here; the seeds above pass null to write in the
    // same way.
    const auto again = ravik::assetBundle::write (table, set, song);
    std::shared_ptr<ravik::Wavetable> table2;
    std::shared_ptr<ravik::SampleSet> set2;
    std::shared_ptr<ravik::Song> song2;
    // The trap aborts the process, which libFuzzer reports as a crash and saves with its input.
    // Only the success of the second read is checked, not that its contents equal the first.
    if (! ravik::assetBundle::read (again.getData(), again.getSize(), table2, set2, song2))
        __builtin_trap();
    return 0;
}
