#pragma once

#include "ParameterIds.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace ravik
{

/** The engine's direct view of the parameter tree: one pointer per parameter (all but the
    editor-only "simple"), each at the atomic raw value the tree keeps. Ids are looked up once,
    in bind(); afterwards a read is one atomic load through a field, with no lookup, lock or
    allocation, so the audio thread reads parameters only through this block.

    Raw values are in the parameter's own units: floats in their unit, ints as the integer,
    switches 0 or 1, choices as the index. Fields are named after the id they point at and stand
    in the layout's order, so field i is layout position i for i < 4 and position i + 1 after. */
struct EngineParams
{
    using Field = const std::atomic<float>*;

    static constexpr int numFields = 150;

    struct Oscillator
    {
        Field on = nullptr, table = nullptr, pos = nullptr, warp = nullptr, warpAmt = nullptr,
              oct = nullptr, semi = nullptr, fine = nullptr, level = nullptr, pan = nullptr,
              uni = nullptr, detune = nullptr, width = nullptr;
    };

    struct Envelope
    {
        Field attack = nullptr, decay = nullptr, sustain = nullptr, release = nullptr;
    };

    struct Lfo
    {
        Field rate = nullptr, sync = nullptr, shape = nullptr;
    };

    struct ModSlot
    {
        Field source = nullptr, dest = nullptr, amount = nullptr;
    };

    // Fields 0 to 8
    Field outGain = nullptr, bypass = nullptr, match = nullptr, hq = nullptr, engine = nullptr,
          poly = nullptr, glide = nullptr, macro1 = nullptr, macro2 = nullptr;

    // Fields 9 to 34: oscillator A ("a...") then B ("b...")
    Oscillator osc[numOscillators];

    // Fields 35 to 45
    Field subLevel = nullptr, subOct = nullptr, subShape = nullptr, noiseLevel = nullptr,
          noiseColor = nullptr, fltMode = nullptr, cutoff = nullptr, res = nullptr,
          fltDrive = nullptr, fltEnv = nullptr, fltKey = nullptr;

    // Fields 46 to 61, 62 to 73 and 74 to 109; index n - 1 for envelope, LFO or slot n
    Envelope env[numEnvelopes];
    Lfo lfo[numLfos];
    ModSlot mod[numModSlots];

    // Fields 110 to 149
    Field pkPos = nullptr, pkHard = nullptr, pkDamp = nullptr, pkBody = nullptr, pkWood = nullptr,
          pkMute = nullptr, pkStrum = nullptr;
    Field hmHard = nullptr, hmDetune = nullptr, hmInharm = nullptr, hmBoard = nullptr,
          hmSym = nullptr, hmPedal = nullptr, hmUna = nullptr;
    Field dstOn = nullptr, dstDrive = nullptr, dstChar = nullptr, dstMix = nullptr;
    Field choOn = nullptr, choRate = nullptr, choDepth = nullptr, choMix = nullptr;
    Field phsOn = nullptr, phsRate = nullptr, phsDepth = nullptr, phsMix = nullptr;
    Field dlyOn = nullptr, dlySync = nullptr, dlyFb = nullptr, dlyMix = nullptr;
    Field rvbOn = nullptr, rvbSize = nullptr, rvbShim = nullptr, rvbMix = nullptr;
    Field eqLow = nullptr, eqHigh = nullptr;
    Field cmpOn = nullptr, cmpAmt = nullptr;
    Field widOn = nullptr, widAmt = nullptr;

    /** Message thread, once, before any reader runs: points every field at the raw value the
        lookup gives for its id (a test's own atomics, or a parameter tree's). An id the lookup
        does not know (null) leaves that field null; the others are still bound. */
    using Lookup = std::function<std::atomic<float>* (const juce::String& id)>;
    void bind (const Lookup& rawValueOf);

    /** The same on a parameter tree, i.e. anything with getRawParameterValue (id). A template, so
        the engine needs none of the plug-in framework. */
    template <typename Tree>
    void bindTree (const Tree& tree)
    {
        bind ([&tree] (const juce::String& id) { return tree.getRawParameterValue (id); });
    }

    /** The field at place 0 to 149 (null outside), and the id it is bound to. For tools and
        tests; the audio thread uses the named fields. */
    Field field (int index) const noexcept;
    static juce::String fieldId (int index);

    /** The current raw value behind a bound field. */
    static float read (Field f) noexcept { return f->load (std::memory_order_relaxed); }

    /** Calls fn (id, field) for every field in order; fn gets a reference to the field. */
    template <typename Self, typename Fn>
    static void forEachField (Self& self, Fn&& fn);
};

template <typename Self, typename Fn>
void EngineParams::forEachField (Self& p, Fn&& fn)
{
    fn ("outGain", p.outGain);
    fn ("bypass", p.bypass);
    fn ("match", p.match);
    fn ("hq", p.hq);
    fn ("engine", p.engine);
    fn ("poly", p.poly);
    fn ("glide", p.glide);
    fn ("macro1", p.macro1);
    fn ("macro2", p.macro2);

    for (int o = 0; o < numOscillators; ++o)
    {
        auto& osc = p.osc[o];
        decltype (&osc.on) const members[] = { &osc.on, &osc.table, &osc.pos, &osc.warp, &osc.warpAmt, &osc.oct,
                                                &osc.semi, &osc.fine, &osc.level, &osc.pan, &osc.uni, &osc.detune, &osc.width };
        static_assert (std::size (members) == numOscillatorMembers, "one field per oscillator member");

        for (int k = 0; k < numOscillatorMembers; ++k)
            fn (oscillatorId (o, oscillatorIdSuffixes[(size_t) k]), *members[k]);
    }

    fn ("subLevel", p.subLevel);
    fn ("subOct", p.subOct);
    fn ("subShape", p.subShape);
    fn ("noiseLevel", p.noiseLevel);
    fn ("noiseColor", p.noiseColor);
    fn ("fltMode", p.fltMode);
    fn ("cutoff", p.cutoff);
    fn ("res", p.res);
    fn ("fltDrive", p.fltDrive);
    fn ("fltEnv", p.fltEnv);
    fn ("fltKey", p.fltKey);

    for (int n = 1; n <= numEnvelopes; ++n)
    {
        auto& e = p.env[n - 1];
        fn (envAttackId (n), e.attack);
        fn (envDecayId (n), e.decay);
        fn (envSustainId (n), e.sustain);
        fn (envReleaseId (n), e.release);
    }

    for (int n = 1; n <= numLfos; ++n)
    {
        auto& l = p.lfo[n - 1];
        fn (lfoRateId (n), l.rate);
        fn (lfoSyncId (n), l.sync);
        fn (lfoShapeId (n), l.shape);
    }

    for (int n = 1; n <= numModSlots; ++n)
    {
        auto& m = p.mod[n - 1];
        fn (modSourceId (n), m.source);
        fn (modDestId (n), m.dest);
        fn (modAmountId (n), m.amount);
    }

    fn ("pkPos", p.pkPos);
    fn ("pkHard", p.pkHard);
    fn ("pkDamp", p.pkDamp);
    fn ("pkBody", p.pkBody);
    fn ("pkWood", p.pkWood);
    fn ("pkMute", p.pkMute);
    fn ("pkStrum", p.pkStrum);
    fn ("hmHard", p.hmHard);
    fn ("hmDetune", p.hmDetune);
    fn ("hmInharm", p.hmInharm);
    fn ("hmBoard", p.hmBoard);
    fn ("hmSym", p.hmSym);
    fn ("hmPedal", p.hmPedal);
    fn ("hmUna", p.hmUna);
    fn ("dstOn", p.dstOn);
    fn ("dstDrive", p.dstDrive);
    fn ("dstChar", p.dstChar);
    fn ("dstMix", p.dstMix);
    fn ("choOn", p.choOn);
    fn ("choRate", p.choRate);
    fn ("choDepth", p.choDepth);
    fn ("choMix", p.choMix);
    fn ("phsOn", p.phsOn);
    fn ("phsRate", p.phsRate);
    fn ("phsDepth", p.phsDepth);
    fn ("phsMix", p.phsMix);
    fn ("dlyOn", p.dlyOn);
    fn ("dlySync", p.dlySync);
    fn ("dlyFb", p.dlyFb);
    fn ("dlyMix", p.dlyMix);
    fn ("rvbOn", p.rvbOn);
    fn ("rvbSize", p.rvbSize);
    fn ("rvbShim", p.rvbShim);
    fn ("rvbMix", p.rvbMix);
    fn ("eqLow", p.eqLow);
    fn ("eqHigh", p.eqHigh);
    fn ("cmpOn", p.cmpOn);
    fn ("cmpAmt", p.cmpAmt);
    fn ("widOn", p.widOn);
    fn ("widAmt", p.widAmt);
}

} // namespace ravik
