/*
 * Lets a test drive the engine through raw atomic values, without a host or processor. The
 * constructor stores the defaults and then points params at them, so a later set is seen by the
 * engine when it next reads that value.
 */
#pragma once

#include "TuneEngineParams.h"

#include <atomic>
#include <map>
#include <string>

// A stand-alone set of raw parameter values with the product's defaults, wired into a
// TuneEngineParams, so that engine tests need no processor.
struct TuneEngineTestParams
{
    // Map entries keep their address when others are added, so the pointers in params stay valid
    // as long as this object lives.
    std::map<std::string, std::atomic<float>> values;
    htune::TuneEngineParams params;

    TuneEngineTestParams()
    {
        const std::pair<const char*, float> defaults[] = {
            { "flavor", 30 }, { "formant", 50 }, { "robot", 5 }, { "double", 25 }, { "width", 30 },
            { "smooth", 45 }, { "mix", 100 }, { "bypass", 0 }, { "match", 0 }, { "monitor", 0 },
            { "feel", 0 }, { "correct", 50 }, { "rspeed", 80 }, { "humanize", 0 }, { "key", 0 },
            { "scale", 0 }, { "hq", 1 }, { "live", 0 }, { "midi", 1 }, { "snapOff", 0 },
        };
        for (const auto& [id, v] : defaults)
            values[id].store (v);
        for (int n = 0; n < 12; ++n)
            values["note" + std::to_string (n)].store (1.0f);

        auto* p = &params;
        // An id missing from the table above would be created here with no default stored, so the
        // two lists must agree.
        p->flavor = &values["flavor"];
        p->formant = &values["formant"];
        p->robot = &values["robot"];
        p->doubleAmount = &values["double"];
        p->width = &values["width"];
        p->smooth = &values["smooth"];
        p->mix = &values["mix"];
        p->bypass = &values["bypass"];
        p->match = &values["match"];
        p->monitor = &values["monitor"];
        p->feel = &values["feel"];
        p->correct = &values["correct"];
        p->rspeed = &values["rspeed"];
        p->humanize = &values["humanize"];
        p->key = &values["key"];
        p->scale = &values["scale"];
        p->hq = &values["hq"];
        p->live = &values["live"];
        p->midi = &values["midi"];
        p->snapOff = &values["snapOff"];
        for (int n = 0; n < 12; ++n)
            p->notes[n] = &values["note" + std::to_string (n)];
    }

    // at throws for an unknown id, so a misspelled name stops the test instead of adding a value
    // nobody reads.
    void set (const std::string& id, float v) { values.at (id).store (v); }

    /** Every colouring stage off, so that only correction, the snap stage and the limiter act. */
    void plainCorrection()
    {
        // correct, rspeed, humanize and live are not touched, so a test sets those itself.
        for (const char* id : { "flavor", "robot", "double", "width", "smooth", "feel", "hq" })
            set (id, 0.0f);
        set ("formant", 50.0f);
        set ("mix", 100.0f);
    }
};
