/*
 * Times one SynthVoice on its own, without the engine's allocation or effects. Each benchmark
 * describes a patch as a BenchParams and passes it with a note to runVoice, which builds the block
 * context, strikes the note and renders block after block. The "engine" setting picks the sound
 * model, from 0 for wavetable to 3 for sample.
 */
#include "BlockContext.h"
#include "EngineParams.h"
#include "FactoryWavetables.h"
#include "SynthVoice.h"

#include "RealTime.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace ravik;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A parameter block over local atomics: every id at 0 except the patch settings given. */
class BenchParams
{
public:
    explicit BenchParams (std::initializer_list<std::pair<const char*, float>> patch)
    {
        // Binding must come first: it creates a slot for each id the parameter block asks for. The
        // stores below use at(), so an id that was never bound throws instead of being ignored.
        params.bind ([this] (const juce::String& id)
        {
            auto& slot = values[id];
            slot = std::make_unique<std::atomic<float>> (0.0f);
            return slot.get();
        });

        const std::pair<const char*, float> base[] = {
            { "glide", 40 }, { "aOn", 1 }, { "aLevel", 80 }, { "aUni", 1 }, { "aDetune", 20 }, { "aWidth", 60 },
            { "bLevel", 60 }, { "bUni", 1 }, { "bDetune", 20 }, { "bWidth", 60 }, { "cutoff", 20000 }, { "res", 10 },
            { "env1A", 2 }, { "env1D", 200 }, { "env1S", 80 }, { "env1R", 120 }, { "env2A", 2 }, { "env2D", 300 },
            { "env2R", 200 }, { "env3A", 5 }, { "env3D", 250 }, { "env3S", 50 }, { "env3R", 150 }, { "env4A", 5 },
            { "env4D", 250 }, { "env4S", 50 }, { "env4R", 150 }, { "pkPos", 25 }, { "pkHard", 60 }, { "pkDamp", 40 },
            { "hmHard", 55 }, { "hmDetune", 30 }, { "hmInharm", 35 },
        };

        for (const auto& [id, v] : base)
            values.at (id)->store (v);
        // Applied after the base values so that the patch wins: a cutoff of 3000 replaces the
        // 20000 above.
        for (const auto& [id, v] : patch)
            values.at (id)->store (v);
    }

    EngineParams params;

private:
    // Owns the atomics that params points to. Each lives on the heap, so its address holds while
    // the map grows, and the object must outlive every voice that reads params.
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> values;
};

std::shared_ptr<SampleSet> makeSampleSet()
{
    auto set = std::make_shared<SampleSet>();
    set->zones.emplace_back();
    auto& zone = set->zones.back();
    // 20 * 48000 gives 960,000 samples, which at the zone's 44.1 kHz last about 21.8 s, well
    // beyond the 4.3 s or so between strikes in runVoice.
    zone.audio.setSize (2, (int) (20 * sampleRate));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < zone.audio.getNumSamples(); ++i)
            zone.audio.setSample (c, i, 0.5f * (float) std::sin (0.0123 * i * (c + 1)));
    zone.sampleRate = 44100.0;
    return set;
}

/** One voice holding a note, rendered in host blocks of 512 samples; the note is struck again
    whenever the voice has ended, so the models are always measured while sounding. */
void runVoice (benchmark::State& state, const BenchParams& bench, int note)
{
    BlockContext context;
    // Only a pointer is kept. A BenchParams temporary in the caller's argument list lives until
    // runVoice returns, so it stays valid for the whole loop.
    context.params = &bench.params;
    context.tableA = makeBasicsTable();
    context.tableB = makeHarmoniaTable();
    context.sampleSet = makeSampleSet();

    SynthVoice voice;
    voice.prepare (sampleRate, blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    int blocks = 0;

    // As in the engine, which flushes denormals once per render call around all its voices.
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // Besides restarting an ended voice, this strikes again on every 400th counted block,
        // about 4.3 s of audio (400 * 512 / 48000). The count does not advance when the voice is
        // inactive, because the first test then decides alone. The strikes are part of the
        // measured time.
        if (! voice.active || ++blocks % 400 == 0)
            voice.noteOn (note, 0.8f, context, false, {}, -1, 0);

        voice.render (left.data(), right.data(), blockSize, context);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    qrlbench::reportRealTime (state, blockSize);
}

// The worst common wavetable patch: both oscillators with unison, between two frames, into the
// ladder.
void BM_VoiceWavetableBothOscillatorsLadder (benchmark::State& state)
{
    // One argument sets both oscillators, so 8 means sixteen unison voices within the one synth
    // voice.
    const auto unison = (float) state.range (0);
    const BenchParams bench { { "engine", 0 }, { "aUni", unison }, { "bOn", 1 }, { "bUni", unison },
                              { "aPos", 37 }, { "bPos", 61 }, { "fltMode", 1 }, { "cutoff", 3000 }, { "res", 40 },
                              { "fltEnv", 30 } };
    runVoice (state, bench, 57);
}
BENCHMARK (BM_VoiceWavetableBothOscillatorsLadder)->ArgName ("unison")->Arg (1)->Arg (4)->Arg (8);

void BM_VoiceWavetableDefaultPatch (benchmark::State& state)
{
    // Adds nothing to the base values, since unset ids are already 0: oscillator A plays with one
    // unison voice and B stays off.
    runVoice (state, BenchParams { { "engine", 0 } }, 57);
}
BENCHMARK (BM_VoiceWavetableDefaultPatch);

void BM_VoicePluck (benchmark::State& state)
{
    // Overrides the base damping of 40 and sustain of 80, so the held note is measured with no
    // damping and at full sustain.
    runVoice (state, BenchParams { { "engine", 1 }, { "pkDamp", 0 }, { "env1S", 100 } }, 45);
}
BENCHMARK (BM_VoicePluck);

void BM_VoiceHammer (benchmark::State& state)
{
    runVoice (state, BenchParams { { "engine", 2 }, { "env1S", 100 } }, 60);
}
BENCHMARK (BM_VoiceHammer);

void BM_VoiceSample (benchmark::State& state)
{
    // Plays the generated stereo sine zone that runVoice puts into the context, so no sample file
    // is needed.
    runVoice (state, BenchParams { { "engine", 3 }, { "env1S", 100 } }, 64);
}
BENCHMARK (BM_VoiceSample);

} // namespace
