/*
 * Holds the built-in presets as a constant table and turns them into Preset objects, and applies a
 * preset to the parameter tree by name. makeFactoryPresets expands each row into id and value
 * pairs, taking the ids of the seven amounts from a parallel array. The processor's constructor
 * passes that list to applyFactoryPreset to set its starting sound. Nothing is cached, so a caller
 * owns the list it gets.
 */
#include "LoudPresets.h"
#include "QuorlaneLoudProcessor.h"

#include "ApplyPreset.h"

namespace
{
// One row of the factory table: the seven amounts in layout order, then the optional ceiling,
// the mix and the voicing index.
struct FactoryRow
{
    // Doubles as the lookup key: applyFactoryPreset ignores letter case and stops at the first
    // match, so names that differ only in case would hide the later row.
    const char* name;
    const char* category;
    int amounts[7];
    // When false, ceilingDb is ignored and the preset carries no ceiling entry at all. STREAM Pack
    // stores -1.0 explicitly, while Breath has the same number in its row but stores nothing.
    bool storesCeiling;
    float ceilingDb;
    int mix;
    // Index into the layout's "satchar" choices: 0 is Tube, 1 Tape, 2 Transformer. Reordering
    // those choices would change the sound of these rows.
    int voicing;
};

// Row order becomes the order of the returned list. The processor's constructor looks up "Zaza
// Air" by name, so renaming that row would make the lookup fail and leave the parameters at their
// layout defaults.
const FactoryRow factoryRows[] {
        { "Breath", "Subtle", { 18, 8, 22, 35, 25, 50, 10 }, false, -1.0f, 70, 0 },
        { "Silk Touch", "Subtle", { 25, 12, 30, 45, 30, 55, 15 }, false, -1.0f, 80, 1 },
        { "Just Presence", "Subtle", { 35, 15, 25, 30, 30, 55, 15 }, false, -1.0f, 100, 2 },
        { "Parallel Shine", "Subtle", { 30, 25, 45, 40, 35, 60, 15 }, false, -1.0f, 55, 0 },
        { "Zaza Air", "Air", { 55, 28, 75, 40, 35, 75, 25 }, false, -1.0f, 100, 0 },
        { "Marvane Shine", "Air", { 50, 40, 80, 45, 40, 75, 25 }, false, -1.0f, 100, 0 },
        { "Angel Dust", "Air", { 45, 22, 88, 55, 45, 80, 25 }, false, -1.0f, 90, 1 },
        { "Chrome Halo", "Air", { 58, 35, 70, 35, 38, 72, 25 }, false, -1.0f, 100, 2 },
        { "Whisper Gloss", "Air", { 38, 18, 65, 60, 50, 85, 25 }, false, -1.0f, 85, 1 },
        { "Gas Station", "Energy", { 50, 60, 55, 30, 50, 65, 50 }, false, -1.0f, 100, 0 },
        { "Pressure", "Energy", { 70, 45, 60, 35, 45, 70, 60 }, false, -1.0f, 100, 0 },
        { "Transformer Push", "Energy", { 65, 55, 50, 25, 42, 68, 50 }, false, -1.0f, 100, 2 },
        { "Tape Heat", "Energy", { 60, 50, 45, 55, 40, 65, 50 }, false, -1.0f, 100, 1 },
        { "Front Row", "Energy", { 72, 65, 58, 28, 55, 70, 60 }, false, -1.0f, 100, 2 },
        { "Clean Smoke", "Smooth", { 40, 20, 50, 60, 50, 75, 35 }, false, -1.0f, 90, 0 },
        { "Not Fried", "Smooth", { 55, 35, 70, 50, 55, 85, 35 }, false, -1.0f, 100, 0 },
        { "Cloudy Hook", "Smooth", { 45, 25, 55, 65, 45, 70, 35 }, false, -1.0f, 85, 1 },
        { "De-Harsh Rescue", "Smooth", { 42, 15, 40, 55, 80, 90, 30 }, false, -1.0f, 100, 1 },
        { "Ess Assassin", "Smooth", { 48, 20, 52, 45, 60, 95, 30 }, false, -1.0f, 100, 0 },
        { "Velvet Rope", "Smooth", { 52, 30, 48, 70, 52, 78, 35 }, false, -1.0f, 95, 2 },
        { "Shine Pack", "Bright", { 60, 35, 65, 45, 40, 70, 35 }, false, -1.0f, 100, 0 },
        { "Too High", "Bright", { 75, 70, 85, 25, 30, 80, 35 }, false, -1.0f, 100, 0 },
        { "Diamond Cut", "Bright", { 68, 48, 78, 30, 35, 75, 35 }, false, -1.0f, 100, 2 },
        { "Neon Vocal", "Bright", { 62, 55, 72, 35, 42, 72, 35 }, false, -1.0f, 100, 1 },
        { "PRINT Pack", "Pack", { 58, 38, 62, 48, 50, 78, 45 }, true, -0.5f, 100, 2 },
        { "STREAM Pack", "Pack", { 52, 28, 58, 55, 48, 80, 35 }, true, -1.0f, 95, 1 },
        { "CLUB Pack", "Pack", { 70, 50, 72, 35, 42, 72, 55 }, true, -0.3f, 100, 0 },
        { "Studio Pack", "General", { 50, 30, 60, 50, 45, 70, 30 }, false, -1.0f, 100, 0 },
        { "Radio Ready", "General", { 58, 38, 62, 48, 50, 78, 45 }, true, -0.5f, 100, 2 },
        { "Demo Polish", "General", { 44, 26, 55, 52, 48, 72, 30 }, false, -1.0f, 92, 1 },
        { "Ad-Read Warm", "Spoken", { 46, 18, 42, 62, 55, 82, 50 }, false, -1.0f, 100, 1 },
        { "Podcast Presence", "Spoken", { 54, 24, 50, 55, 58, 85, 50 }, false, -1.0f, 100, 0 },
        { "Hook Finisher", "General", { 66, 44, 68, 42, 44, 74, 40 }, false, -1.0f, 100, 2 },
};

// Entry i names the parameter that receives amounts[i], so both must keep the same order. Zaza
// Air's 55, 28, 75 thus become loud 55, gas 28 and air 75.
const char* const amountIds[] { "loud", "gas", "air", "smooth", "harsh", "sprotect", "bus" };
}

namespace loud
{

// The id must stay equal to the layout's "ceiling" parameter, whose range is -3 to 0 dB.
PresetValue makeCeilingPresetValue (float ceilingDb)
{
    return { "ceiling", ceilingDb };
}

bool applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, const std::vector<Preset>& presets,
                         const juce::String& name, juce::CriticalSection* stateLock)
{
    for (const auto& preset : presets)
    {
        if (! preset.name.equalsIgnoreCase (name))
            continue;

        // Runs before the lock below is taken; that lock covers only the write of the name.
        applyPreset (apvts, preset);
        if (stateLock != nullptr)
        {
            const juce::ScopedLock sl (*stateLock);
            // Stores the preset's own spelling, not the caller's: a request for "zaza air" records
            // "Zaza Air". The null undo manager keeps this write out of any undo history.
            apvts.state.setProperty (presetName, preset.name, nullptr);
        }
        else
        {
            apvts.state.setProperty (presetName, preset.name, nullptr);
        }
        return true;
    }
    return false;
}

} // namespace loud

std::vector<Preset> QuorlaneLoudProcessor::makeFactoryPresets()
{
    std::vector<Preset> presets;
    presets.reserve (std::size (factoryRows));

    for (const auto& row : factoryRows)
    {
        Preset preset;
        preset.name = row.name;
        preset.tag = row.category;
        preset.factory = true;
        // The count 7 has to match both the row's amounts array and amountIds.
        for (int i = 0; i < 7; ++i)
            preset.values.emplace_back (amountIds[i], row.amounts[i]);
        // A preset ends up with ten values when it stores a ceiling and nine when it doesn't.
        if (row.storesCeiling)
            preset.values.push_back (loud::makeCeilingPresetValue (row.ceilingDb));
        preset.values.emplace_back ("mix", row.mix);
        preset.values.emplace_back ("satchar", row.voicing);
        presets.push_back (std::move (preset));
    }
    return presets;
}
