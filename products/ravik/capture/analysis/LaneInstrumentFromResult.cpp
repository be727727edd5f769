#include "LaneInstrumentFromResult.h"

namespace ravik::capture
{

namespace
{
    /** The value of the first pair with this id, if any. */
    const float* findParam (const CaptureResult& result, const char* id)
    {
        for (const auto& [name, value] : result.params)
            if (name == id)
                return &value;

        return nullptr;
    }

    void take (const CaptureResult& result, const char* id, float& field)
    {
        if (const float* v = findParam (result, id))
            field = *v;
    }
} // namespace

std::shared_ptr<LaneInstrument> makeLaneInstrument (const CaptureResult& result)
{
    if (! result.ok)
        return nullptr;

    auto instrument = std::make_shared<LaneInstrument>();
    // The voice plays an unknown engine number as a wavetable, and the song stream refuses to
    // read one back, so it is stored as what it sounds like.
    const bool knownKind = result.engine >= LaneInstrument::wavetable && result.engine <= LaneInstrument::sample;
    instrument->kind = knownKind ? result.engine : (int32_t) LaneInstrument::wavetable;
    instrument->table = result.table;
    instrument->sampleSet = result.sampleSet;

    take (result, "env1A", instrument->env1A);
    take (result, "env1D", instrument->env1D);
    take (result, "env1S", instrument->env1S);
    take (result, "env1R", instrument->env1R);
    take (result, "env2A", instrument->env2A);
    take (result, "env2D", instrument->env2D);
    take (result, "env2S", instrument->env2S);
    take (result, "env2R", instrument->env2R);

    if (const float* mode = findParam (result, "fltMode"))
        instrument->fltMode = (int32_t) *mode;

    take (result, "cutoff", instrument->cutoff);
    take (result, "res", instrument->res);
    take (result, "fltDrive", instrument->fltDrive);
    take (result, "fltKey", instrument->fltKey);
    take (result, "fltEnv", instrument->fltEnv);
    take (result, "pkDamp", instrument->pkDamp);
    take (result, "pkHard", instrument->pkHard);
    take (result, "hmInharm", instrument->hmInharm);
    take (result, "hmHard", instrument->hmHard);
    take (result, "hmDetune", instrument->hmDetune);

    instrument->posScan = 2.0f;
    take (result, "__posScan", instrument->posScan);

    const bool hasTable = instrument->table != nullptr;
    const bool hasSet = instrument->sampleSet != nullptr;

    // Recorded zones are the most faithful sound a fit has, so a lane always plays them.
    if (hasSet)
    {
        instrument->kind = LaneInstrument::sample;
        instrument->env1A = 1.0f;
        instrument->env1D = 5.0f;
        instrument->env1S = 100.0f;
        instrument->env1R = 50.0f;
    }

    if (instrument->kind == LaneInstrument::wavetable && ! hasTable && hasSet)
        instrument->kind = LaneInstrument::sample;

    if (instrument->kind == LaneInstrument::sample && ! hasSet && hasTable)
        instrument->kind = LaneInstrument::wavetable;

    const bool playable = hasTable || hasSet || instrument->kind == LaneInstrument::pluck
                          || instrument->kind == LaneInstrument::hammer;

    return playable ? instrument : nullptr;
}

} // namespace ravik::capture
