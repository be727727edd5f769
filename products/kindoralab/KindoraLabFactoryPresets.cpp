/*
 * Turns a static table into the factory presets that the processor's constructor and the editor's
 * preset browser ask for. The amounts in a row carry no ids of their own: they are joined by
 * position with amountIds, while the row's sync index goes through makeSyncPresetValue. Duck,
 * freeze, bypass, match, monitor and simple have no column here, so a preset built from this table
 * holds no value for them.
 */
#include "KindoraLabProcessor.h"

namespace
{
// One row of the factory table: the ten amounts in the order of amountIds, then the throw
// division (an index of the sync choices).
struct FactoryRow
{
    const char* name;
    const char* category;
    // Position decides meaning, so this order and amountIds must change together. A row with fewer
    // than ten numbers still compiles and its missing tail becomes 0, which would put mix at 0.
    int amounts[10];
    int sync;
};

// The row count is deduced, so a row can be added without touching a size. The processor looks for
// "Behind You" by its exact text at start-up, so renaming that row changes the starting state.
const FactoryRow factoryRows[] {
        { "Just A Tail", "Subtle", { 10, 0, 30, 0, 0, 0, 25, 45, 50, 100 }, 3 },
        { "Small Room", "Subtle", { 0, 0, 25, 0, 0, 0, 35, 30, 35, 100 }, 3 },
        { "Slap Once", "Subtle", { 22, 0, 35, 0, 8, 0, 20, 35, 45, 100 }, 0 },
        { "Behind You", "Space", { 35, 10, 70, 0, 40, 0, 55, 60, 70, 100 }, 4 },
        { "Velko Ghost", "Space", { 45, 25, 65, 15, 55, 0, 60, 70, 75, 100 }, 2 },
        { "Bathroom Club", "Space", { 25, 5, 50, 10, 35, 0, 75, 55, 60, 100 }, 3 },
        { "Distant Pain", "Space", { 50, 20, 60, 25, 50, 0, 65, 75, 80, 100 }, 1 },
        { "Quarter Throw", "Space", { 60, 0, 55, 0, 20, 0, 40, 50, 55, 100 }, 0 },
        { "Triplet Chase", "Space", { 55, 8, 62, 0, 25, 15, 45, 55, 60, 100 }, 5 },
        { "Cathedral Pad", "Ambient", { 15, 0, 75, 0, 30, 0, 80, 92, 95, 100 }, 0 },
        { "Shimmer Wash", "Ambient", { 20, 0, 85, 0, 45, 0, 85, 85, 88, 100 }, 1 },
        { "Frozen Lake", "Ambient", { 8, 0, 70, 0, 60, 0, 90, 100, 100, 100 }, 0 },
        { "Keys Expensive", "Ambient", { 12, 0, 68, 0, 15, 0, 60, 65, 72, 100 }, 3 },
        { "Left Ear Lie", "Width", { 25, 0, 90, 0, 20, 0, 30, 45, 55, 100 }, 3 },
        { "Crowd Chant", "Width", { 30, 0, 80, 0, 15, 0, 40, 50, 60, 100 }, 3 },
        { "Stadium Gang", "Width", { 40, 12, 95, 0, 30, 0, 55, 62, 78, 100 }, 0 },
        { "Basement Demon", "Demon", { 20, 70, 40, 20, 30, 0, 45, 55, 60, 100 }, 3 },
        { "Villain Layer", "Demon", { 30, 55, 55, 10, 35, 25, 45, 58, 62, 100 }, 4 },
        { "Kindora Hell", "Demon", { 55, 60, 70, 30, 60, 40, 70, 72, 78, 100 }, 6 },
        { "Undertaker", "Demon", { 15, 85, 35, 15, 45, 0, 55, 80, 70, 100 }, 0 },
        { "Whisper Track", "Lo-Fi", { 20, 0, 45, 70, 25, 0, 35, 45, 50, 100 }, 3 },
        { "Walkie Talkie", "Lo-Fi", { 35, 8, 30, 85, 10, 20, 25, 35, 40, 100 }, 6 },
        { "Answer Machine", "Lo-Fi", { 18, 0, 25, 90, 30, 0, 45, 50, 45, 100 }, 3 },
        { "Chop Gate", "Glitch", { 30, 0, 55, 0, 15, 65, 30, 40, 50, 100 }, 6 },
        { "Sixteenth Slice", "Glitch", { 45, 15, 60, 12, 20, 80, 35, 45, 52, 100 }, 8 },
        { "Glitch Ghost", "Glitch", { 50, 35, 72, 20, 55, 55, 60, 68, 74, 100 }, 5 },
        { "Inhale", "Reverse", { 15, 0, 50, 0, 75, 0, 50, 60, 65, 100 }, 0 },
        { "Seance", "Reverse", { 25, 40, 58, 10, 85, 0, 65, 78, 80, 100 }, 1 },
        { "Rewind Hook", "Reverse", { 40, 5, 65, 0, 65, 30, 45, 55, 62, 100 }, 3 },
};

const char* const amountIds[] { "throw", "demon", "width", "phone", "reverse", "stutter", "space", "decay", "size", "mix" };
}

std::vector<Preset> KindoraLabProcessor::makeFactoryPresets()
{
    std::vector<Preset> presets;
    presets.reserve (std::size (factoryRows));
    for (const auto& row : factoryRows)
    {
        Preset preset;
        preset.name = row.name;
        preset.tag = row.category;
        preset.factory = true;
        // For "Slap Once" this pairs throw with 22, demon with 0, width with 35, and so on up to
        // mix with 100.
        for (int i = 0; i < 10; ++i)
            preset.values.emplace_back (amountIds[i], row.amounts[i]);
        // Sync is added apart from the amounts because it is a choice index, 0 for "Slap Once",
        // and not a percentage.
        preset.values.push_back (makeSyncPresetValue (row.sync));
        presets.push_back (std::move (preset));
    }
    return presets;
}
