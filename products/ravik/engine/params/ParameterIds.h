#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace ravik
{

/** Ids and choice lists that the parameter layout, the engine's parameter block and the editor
    share, so that the three never spell an id or order a list differently. Numbered ids count
    from 1 and carry no leading zeros ("env1A", "lfo4Shape", "mod12Amt"). */

constexpr int numEnvelopes = 4;
constexpr int numLfos = 4;
constexpr int numModSlots = 12;
constexpr int numOscillators = 2;
constexpr int numOscillatorMembers = 13;

juce::String envAttackId (int n);
juce::String envDecayId (int n);
juce::String envSustainId (int n);
juce::String envReleaseId (int n);

juce::String lfoRateId (int n);
juce::String lfoSyncId (int n);
juce::String lfoShapeId (int n);

juce::String modSourceId (int n);
juce::String modDestId (int n);
juce::String modAmountId (int n);

/** Oscillator ids are a prefix ("a" for oscillator 0, "b" for oscillator 1) followed by one of
    these suffixes, in the order the oscillator's parameters are created and bound. */
constexpr std::array<const char*, numOscillatorMembers> oscillatorIdSuffixes {
    "On", "Table", "Pos", "Warp", "WarpAmt", "Oct", "Semi", "Fine", "Level", "Pan", "Uni", "Detune", "Width"
};

/** "a" or "b". */
juce::String oscillatorIdPrefix (int oscillatorIndex);

/** prefix + suffix, e.g. oscillatorId (1, "Level") is "bLevel". */
juce::String oscillatorId (int oscillatorIndex, const char* suffix);

// Choice lists, index 0 first. A choice parameter's raw value is the index into its list.
juce::StringArray engineNames();         // "engine"
juce::StringArray voiceModeNames();      // "poly"
juce::StringArray tableBankNames();      // "aTable", "bTable"; the order of the wavetable bank slots
juce::StringArray warpModeNames();       // "aWarp", "bWarp"
juce::StringArray subOctaveNames();      // "subOct"
juce::StringArray subShapeNames();       // "subShape"
juce::StringArray filterModeNames();     // "fltMode"
juce::StringArray lfoSyncNames();        // lfo n "Sync": "FREE", then the tempo divisions
juce::StringArray lfoShapeNames();       // lfo n "Shape"
juce::StringArray modSourceNames();      // mod n "Src"
juce::StringArray modDestNames();        // mod n "Dst"
juce::StringArray bodyWoodNames();       // "pkWood"
juce::StringArray distortionCharacterNames(); // "dstChar"
juce::StringArray delayTimeNames();      // "dlySync": the tempo divisions alone

} // namespace ravik
