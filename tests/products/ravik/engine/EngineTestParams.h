/*
 * Keeps each engine parameter as a named atomic float and hands the engine a block bound to those
 * same atomics. Construction first fills the map from the built-in defaults, then binds the block
 * by looking ids up in that map. From then on set() writes an atomic and the block sees the change
 * without rebinding, so one thread can change a value while another renders.
 */
#pragma once

#include "EngineParams.h"

#include <atomic>
#include <map>
#include <memory>

namespace enginetest
{

/** A parameter block bound to the test's own atomics, holding the layout's defaults, so engine
    tests run without a processor or a parameter tree. */
class TestParams
{
public:
    TestParams()
    {
        for (const auto& [id, value] : defaults())
            values[id] = std::make_unique<std::atomic<float>> (value);

        // The lookup hands out an address for any id the block asks for. operator[] adds an empty
        // slot for an id with no default, and that slot becomes a 0 atomic, so the result is never
        // null. The atomics live on the heap, so adding map entries or moving the map leaves their
        // addresses valid.
        params.bind ([this] (const juce::String& id) -> std::atomic<float>*
        {
            auto& slot = values[id];
            if (slot == nullptr)
                slot = std::make_unique<std::atomic<float>> (0.0f);
            return slot.get();
        });
    }

    // at() throws std::out_of_range for an id that has no default and was not requested by the
    // block, so a misspelt id fails the test instead of creating an entry.
    void set (const juce::String& id, float value) { values.at (id)->store (value); }
    float get (const juce::String& id) const { return values.at (id)->load(); }

    /** "Solar Lead", the processor's default sound, over the defaults. */
    void applySolarLead()
    {
        const std::pair<const char*, float> preset[] = {
            { "engine", 0 }, { "aTable", 0 }, { "aPos", 48 }, { "aUni", 5 }, { "aDetune", 24 }, { "aWidth", 60 },
            { "aLevel", 76 }, { "bOn", 0 }, { "cutoff", 6800 }, { "res", 14 }, { "poly", 2 }, { "glide", 45 },
            { "dlyOn", 1 }, { "dlySync", 3 }, { "dlyFb", 30 }, { "dlyMix", 22 },
            { "env1A", 2 }, { "env1D", 280 }, { "env1S", 78 }, { "env1R", 160 },
        };

        // Ids outside the list keep their present values, so a block already changed by set() does
        // not return to the defaults here.
        for (const auto& [id, value] : preset)
            set (id, value);
    }

    const ravik::EngineParams& block() const noexcept { return params; }

private:
    static std::map<juce::String, float> defaults()
    {
        std::map<juce::String, float> d {
            { "outGain", 0 }, { "bypass", 0 }, { "match", 0 }, { "hq", 1 }, { "engine", 0 }, { "poly", 0 },
            { "glide", 40 }, { "macro1", 0 }, { "macro2", 0 },
            { "subLevel", 0 }, { "subOct", 0 }, { "subShape", 0 }, { "noiseLevel", 0 }, { "noiseColor", 0 },
            { "fltMode", 0 }, { "cutoff", 20000 }, { "res", 10 }, { "fltDrive", 0 }, { "fltEnv", 0 }, { "fltKey", 0 },
            { "pkPos", 25 }, { "pkHard", 60 }, { "pkDamp", 40 }, { "pkBody", 50 }, { "pkWood", 0 }, { "pkMute", 0 },
            { "pkStrum", 12 }, { "hmHard", 55 }, { "hmDetune", 30 }, { "hmInharm", 35 }, { "hmBoard", 60 },
            { "hmSym", 30 }, { "hmPedal", 0 }, { "hmUna", 0 },
            { "dstOn", 0 }, { "dstDrive", 35 }, { "dstChar", 0 }, { "dstMix", 100 },
            { "choOn", 0 }, { "choRate", 0.4f }, { "choDepth", 40 }, { "choMix", 50 },
            { "phsOn", 0 }, { "phsRate", 0.25f }, { "phsDepth", 50 }, { "phsMix", 40 },
            { "dlyOn", 0 }, { "dlySync", 0 }, { "dlyFb", 35 }, { "dlyMix", 25 },
            { "rvbOn", 0 }, { "rvbSize", 55 }, { "rvbShim", 0 }, { "rvbMix", 25 },
            { "eqLow", 0 }, { "eqHigh", 0 }, { "cmpOn", 0 }, { "cmpAmt", 30 }, { "widOn", 0 }, { "widAmt", 30 },
        };

        for (const char* prefix : { "a", "b" })
        {
            const juce::String p (prefix);
            const bool isA = p == "a";
            for (const char* suffix : { "Table", "Pos", "Warp", "WarpAmt", "Oct", "Semi", "Fine", "Pan" })
                d[p + suffix] = 0;
            d[p + "On"] = isA ? 1.0f : 0.0f;
            d[p + "Level"] = isA ? 80.0f : 60.0f;
            d[p + "Uni"] = 1;
            d[p + "Detune"] = 20;
            d[p + "Width"] = 60;
        }

        // One row per envelope, with columns in the order A, D, S, R. For n = 2 the row is { 2,
        // 300, 0, 200 }, so env2D becomes 300 and env2S becomes 0.
        const float envelopes[4][4] = { { 2, 200, 80, 120 }, { 2, 300, 0, 200 }, { 5, 250, 50, 150 }, { 5, 250, 50, 150 } };
        for (int n = 1; n <= 4; ++n)
        {
            d["env" + juce::String (n) + "A"] = envelopes[n - 1][0];
            d["env" + juce::String (n) + "D"] = envelopes[n - 1][1];
            d["env" + juce::String (n) + "S"] = envelopes[n - 1][2];
            d["env" + juce::String (n) + "R"] = envelopes[n - 1][3];
            d["lfo" + juce::String (n) + "Rate"] = 1;
            d["lfo" + juce::String (n) + "Sync"] = 0;
            d["lfo" + juce::String (n) + "Shape"] = 0;
        }

        for (int n = 1; n <= 12; ++n)
        {
            d["mod" + juce::String (n) + "Src"] = 0;
            d["mod" + juce::String (n) + "Dst"] = 0;
            d["mod" + juce::String (n) + "Amt"] = 0;
        }

        return d;
    }

    // Declared before params so that it is destroyed after it, which keeps the bound addresses
    // valid for as long as the block exists.
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> values;
    ravik::EngineParams params;
};

} // namespace enginetest
