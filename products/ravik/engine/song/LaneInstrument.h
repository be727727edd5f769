#pragma once

#include "SampleSet.h"
#include "Wavetable.h"

#include <cstdint>
#include <memory>

namespace ravik
{

/** A song lane's own sound. Fields mirror the synth parameters of the same ids, in their units
    (ms, %, Hz); the defaults here are the instrument's own, not the parameters'. */
struct LaneInstrument
{
    enum Kind
    {
        wavetable = 0,
        pluck = 1,
        hammer = 2,
        sample = 3
    };

    static constexpr int streamVersion = 2;

    int32_t kind = wavetable;
    std::shared_ptr<Wavetable> table;
    std::shared_ptr<SampleSet> sampleSet;
    float posScan = 2.0f;   // seconds to scan a captured table from first to last frame

    float env1A = 3.0f, env1D = 600.0f, env1S = 75.0f, env1R = 250.0f;
    float env2A = 5.0f, env2D = 250.0f, env2S = 0.0f, env2R = 150.0f;

    int32_t fltMode = 0;
    float cutoff = 20000.0f;
    float res = 0.0f;
    float fltDrive = 0.0f;
    float fltKey = 0.0f;
    float fltEnv = 0.0f;

    float pkPos = 20.0f;
    float pkHard = 60.0f;
    float pkDamp = 35.0f;
    float pkMute = 0.0f;

    float hmHard = 60.0f;
    float hmDetune = 30.0f;
    float hmInharm = 20.0f;
    bool hmUna = false;

    /** Lane instrument stream of the current version (2). */
    static void write (juce::OutputStream& out, const LaneInstrument& instrument);

    /** A new instrument read from a version 1 or 2 stream, or null when the stream is bad. */
    static std::shared_ptr<LaneInstrument> read (juce::InputStream& in, int version);
};

} // namespace ravik
