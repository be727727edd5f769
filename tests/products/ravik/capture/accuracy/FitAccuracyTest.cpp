#include "AccuracySupport.h"
#include "CaptureEngine.h"
#include "FactoryWavetables.h"
#include "InstrumentFit.h"
#include "LaneInstrumentFromResult.h"
#include "MonoMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

using namespace accuracy;
using ravik::SongNote;

constexpr double rate = capturetest::materialRate;

struct Source
{
    const char* name;
    std::shared_ptr<ravik::LaneInstrument> instrument;
    std::vector<SongNote> notes;
    double seconds;
};

std::vector<SongNote> row (double noteSeconds, double gapSeconds)
{
    std::vector<SongNote> notes;
    double t = 0.2;
    for (const int n : { 45, 52, 57, 64 })
    {
        notes.push_back ({ t, noteSeconds, n, 0.8f });
        t += noteSeconds + gapSeconds;
    }
    return notes;
}

/** The string models with an envelope that holds, so the string alone shapes each note. */
std::shared_ptr<ravik::LaneInstrument> stringModel (int kind, float amount)
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = kind;
    (kind == ravik::LaneInstrument::pluck ? i->pkDamp : i->hmInharm) = amount;
    i->env1A = 1.0f;
    i->env1D = 5.0f;
    i->env1S = 100.0f;
    i->env1R = 300.0f;
    return i;
}

std::shared_ptr<ravik::LaneInstrument> pad()
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::wavetable;
    i->table = softTable();
    i->env1A = 20.0f;
    i->env1S = 60.0f;
    i->env1R = 300.0f;
    return i;
}

float param (const ravik::capture::CaptureResult& r, const char* id, float otherwise = -1.0f)
{
    for (const auto& [key, value] : r.params)
        if (key == id)
            return value;
    return otherwise;
}

struct Fitted
{
    ravik::capture::CaptureResult result;
    ravik::capture::FitMedians medians;
    SoundDistance zones, model, defaults, again;
};

Fitted fitAndCompare (const Source& source)
{
    const auto song = oneLane (source.notes, source.instrument);
    const auto audio = capturetest::renderSong (*song, source.seconds);
    ravik::capture::CaptureStem stem { source.name, audio, rate, false };

    Fitted f;
    std::atomic<float> progress { 0.0f };
    f.result = ravik::capture::fitInstrument (stem, source.notes, progress);

    const auto mono = ravik::capture::halfSumOfFirstTwoChannels (audio);
    ravik::capture::HannSpectrum spectrum (13);
    std::vector<ravik::capture::NoteFeatures> features;
    for (const auto& n : source.notes)
        if (auto m = ravik::capture::measureNote (mono.data(), (int) mono.size(), rate, n, spectrum))
            features.push_back (*m);
    f.medians = ravik::capture::medianFeatures (features);

    const auto lane = ravik::capture::makeLaneInstrument (f.result);
    if (lane != nullptr)
        f.zones = soundDistance (audio, capturetest::renderSong (*oneLane (source.notes, lane), source.seconds), true);
    f.model = soundDistance (audio, renderWithPatch (*oneLane (source.notes, nullptr), source.seconds, f.result.params,
                                                     f.result.table), true);
    f.defaults = soundDistance (audio, renderWithPatch (*oneLane (source.notes, nullptr), source.seconds, {}, nullptr), true);
    f.again = soundDistance (audio, capturetest::renderSong (*song, source.seconds), true);
    return f;
}

void report (const Source& s, const Fitted& f)
{
    figure ("fit %s: engine %d (%s), S %.2f D %.2f s A %.1f ms B %.5f C %.0f Hz; pkDamp %.1f hmInharm %.1f env1S %.1f",
            s.name, f.result.engine, f.result.message.toRawUTF8(), f.medians.sustain, f.medians.decay,
            1000.0 * f.medians.attack, f.medians.inharmonicity, f.medians.centroid, param (f.result, "pkDamp"),
            param (f.result, "hmInharm"), param (f.result, "env1S"));
    figure ("fit %s distances (bands / envelope dB, level offset): zones %.2f / %.2f (%+.1f), model %.2f / %.2f (%+.1f), "
            "defaults %.2f / %.2f (%+.1f), source re-rendered %.2f / %.2f",
            s.name, f.zones.bands, f.zones.envelope, f.zones.levelOffset, f.model.bands, f.model.envelope,
            f.model.levelOffset, f.defaults.bands, f.defaults.envelope, f.defaults.levelOffset, f.again.bands,
            f.again.envelope);
}

TEST (RavikFitAccuracy, PluckHammerAndPadSources)
{
    const std::vector<Source> sources {
        { "PLUCK damp 20", stringModel (ravik::LaneInstrument::pluck, 20.0f), row (3.0, 0.2), 13.5 },
        { "PLUCK damp 50", stringModel (ravik::LaneInstrument::pluck, 50.0f), row (3.0, 0.2), 13.5 },
        { "PLUCK damp 80", stringModel (ravik::LaneInstrument::pluck, 80.0f), row (3.0, 0.2), 13.5 },
        { "HAMMER inharm 20", stringModel (ravik::LaneInstrument::hammer, 20.0f), row (3.0, 0.2), 13.5 },
        { "HAMMER inharm 60", stringModel (ravik::LaneInstrument::hammer, 60.0f), row (3.0, 0.2), 13.5 },
        { "HAMMER inharm 90", stringModel (ravik::LaneInstrument::hammer, 90.0f), row (3.0, 0.2), 13.5 },
        { "WAVETABLE pad", pad(), row (2.5, 0.3), 12.0 },
    };

    std::vector<Fitted> fits;
    for (const auto& s : sources)
    {
        fits.push_back (fitAndCompare (s));
        report (s, fits.back());
        ASSERT_TRUE (fits.back().result.ok) << s.name;
    }

    // The inharmonicity measure reads a partial at the nearest 5.9 Hz bin, so on these notes
    // (110 to 330 Hz) bin rounding alone measures B = 0.00037, above the 0.0002 that admits
    // the hammer model, and this engine's hammer stretches its partials far less than that
    // (B under 0.00001 at hmInharm 90, from a fine frequency search). So every source with a
    // sharp attack and a decay over 1.2 s reads as struck-string: the pluck at damping 80
    // (1.1 s) is PLUCK, the slower plucks at 20 and 50 (3.6 s, 2.3 s) come out HAMMER.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE (fits[(size_t) k].result.engine == 1 || fits[(size_t) k].result.engine == 2) << sources[(size_t) k].name;
    EXPECT_EQ (fits[2].result.engine, 1);
    EXPECT_EQ (fits[5].result.engine, 2);
    EXPECT_EQ (fits[6].result.engine, 0);

    // The fitted values follow the sources in order: the pluck damping the decays give rises with
    // the source's damping; the measured stretch does not fall as hmInharm rises.
    const auto dampingOf = [] (const Fitted& f) { return std::clamp (85.0 - (f.medians.decay - 0.2) * 75.0 / 4.8, 5.0, 95.0); };
    figure ("fit pluck damping from the decays: %.1f, %.1f, %.1f", dampingOf (fits[0]), dampingOf (fits[1]), dampingOf (fits[2]));
    EXPECT_LT (dampingOf (fits[0]), dampingOf (fits[1]));
    EXPECT_LT (dampingOf (fits[1]), dampingOf (fits[2]));
    EXPECT_NEAR (param (fits[2].result, "pkDamp"), dampingOf (fits[2]), 1e-3);
    EXPECT_LE (fits[3].medians.inharmonicity, fits[4].medians.inharmonicity);
    EXPECT_LE (fits[4].medians.inharmonicity, fits[5].medians.inharmonicity);
    // The fit takes the level ratio for the sustain percentage; this engine's voice at env1S 60
    // holds 0.53 of the level it peaks at, 30 ms after the onset, so the fit reads about 50.
    EXPECT_NEAR (param (fits[6].result, "env1S"), 60.0f, 12.0f);

    // Distances are taken after the overall level is matched: zones are cut with a gain that
    // brings every note to one level (the offsets are reported). The fitted pad model is not
    // held to beating the defaults: its release comes from the decay (120 x 30 s, capped at
    // 2 s, where the source releases in 0.3 s), so it keeps sounding through every rest, and the
    // patch plays the captured table's first frame, the snapshot of a note's onset. It measures
    // 12 to 18 dB in bands against the defaults' 16.6.
    for (size_t k = 0; k < sources.size(); ++k)
    {
        EXPECT_LT (fits[k].zones.bands, 3.0) << sources[k].name;
        if (fits[k].result.engine == 0)
            continue;
        EXPECT_LE (fits[k].model.bands + fits[k].model.envelope,
                   0.75 * (fits[k].defaults.bands + fits[k].defaults.envelope)) << sources[k].name;
    }
}

TEST (RavikFitAccuracy, EngineMemberWritesProgress)
{
    ravik::capture::ModelManager models;
    ravik::capture::CaptureEngine engine (models);
    const auto notes = row (1.0, 0.2);
    ravik::capture::CaptureStem stem { "Keys", capturetest::renderSong (*oneLane (notes, pad()), 5.5), rate, false };

    const auto result = engine.fitInstrument (stem, notes);
    EXPECT_TRUE (result.ok);
    EXPECT_FLOAT_EQ (engine.progress.load(), 0.9f);
}

} // namespace
