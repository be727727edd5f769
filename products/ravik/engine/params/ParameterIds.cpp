/*
 * Builds the parameter ids and the choice lists shown for them. EngineParams::forEachField() calls
 * the id builders to bind its fields, so a changed id string no longer finds its parameter. A
 * choice parameter's raw value is its index, so the order of a list decides what each stored
 * number means.
 */
#include "ParameterIds.h"

#include "Preset.h"

namespace ravik
{

namespace
{
    // Numbers start at 1: stem "env", n 2 and suffix "A" give "env2A".
    juce::String numberedId (const char* stem, int n, const char* suffix)
    {
        return juce::String (stem) + juce::String (n) + suffix;
    }
}

juce::String envAttackId (int n)  { return numberedId ("env", n, "A"); }
juce::String envDecayId (int n)   { return numberedId ("env", n, "D"); }
juce::String envSustainId (int n) { return numberedId ("env", n, "S"); }
juce::String envReleaseId (int n) { return numberedId ("env", n, "R"); }

juce::String lfoRateId (int n)  { return numberedId ("lfo", n, "Rate"); }
juce::String lfoSyncId (int n)  { return numberedId ("lfo", n, "Sync"); }
juce::String lfoShapeId (int n) { return numberedId ("lfo", n, "Shape"); }

juce::String modSourceId (int n) { return numberedId ("mod", n, "Src"); }
juce::String modDestId (int n)   { return numberedId ("mod", n, "Dst"); }
juce::String modAmountId (int n) { return numberedId ("mod", n, "Amt"); }

// Every index other than 0 gives "b".
juce::String oscillatorIdPrefix (int oscillatorIndex)
{
    return oscillatorIndex == 0 ? "a" : "b";
}

juce::String oscillatorId (int oscillatorIndex, const char* suffix)
{
    return oscillatorIdPrefix (oscillatorIndex) + suffix;
}

juce::StringArray engineNames()      { return { "WAVETABLE", "PLUCK", "HAMMER", "SAMPLE" }; }
juce::StringArray voiceModeNames()   { return { "POLY", "MONO", "LEGATO" }; }
juce::StringArray tableBankNames()   { return { "BASICS", "PULSE", "HARMONIA", "VOX", "DIGITAL", "CAPTURED" }; }
juce::StringArray warpModeNames()    { return { "OFF", "SYNC", "BEND", "PWM", "FM B>A" }; }
juce::StringArray subOctaveNames()   { return { "-1 OCT", "-2 OCT" }; }
juce::StringArray subShapeNames()    { return { "SINE", "TRI", "SQUARE" }; }
juce::StringArray filterModeNames()  { return { "LP 12", "LP LADDER", "HP 12", "BP 12", "NOTCH" }; }
// Same order as BlockLfo::Shape, so "S&H" at index 4 selects sampleAndHold.
juce::StringArray lfoShapeNames()    { return { "SINE", "TRI", "SAW", "SQUARE", "S&H" }; }
juce::StringArray bodyWoodNames()    { return { "SPRUCE", "MAPLE", "MAHOGANY", "ROSEWOOD" }; }
juce::StringArray distortionCharacterNames() { return { "TUBE", "TAPE", "TRANSFORMER", "FOLD" }; }

// Positions must match the ModSource numbers: "LFO 1" is at index 5, as is lfo1.
juce::StringArray modSourceNames()
{
    return { "OFF", "ENV 1", "ENV 2", "ENV 3", "ENV 4", "LFO 1", "LFO 2", "LFO 3", "LFO 4",
             "VELO", "KEYTRK", "MACRO 1", "MACRO 2", "MOD WHL" };
}

// Positions must match ModDest in the same way, with "CUTOFF" at index 8.
juce::StringArray modDestNames()
{
    return { "OFF", "A POS", "B POS", "A LEVEL", "B LEVEL", "A WARP", "B WARP", "PITCH", "CUTOFF",
             "RESO", "PAN", "SUB LVL", "NOISE LVL", "FX DRIVE", "DELAY MIX", "VERB MIX" };
}

juce::StringArray lfoSyncNames()
{
    auto names = makeSyncDivisionNames();
    // Moves every division up by one, which is why BlockLfo::advance() subtracts 1 before calling
    // divisionBeats().
    names.insert (0, "FREE");
    return names;
}

// Without a "FREE" entry, index 0 is already the first division here.
juce::StringArray delayTimeNames()
{
    return makeSyncDivisionNames();
}

} // namespace ravik
