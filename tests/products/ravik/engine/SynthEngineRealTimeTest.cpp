/*
 * Renders 300 prepared MIDI blocks through an engine and requires the allocation count over the
 * render calls to be zero. Each test sets up a demanding patch, prepares the engine, gives it
 * tables or a body response, then runs the shared counting loop. Two of the tests run a second
 * thread that rebuilds bodies or swaps songs and tables during the loop, and join it before
 * checking results. Final checks on levels or on the second thread's counter show that real work
 * was under way.
 */
#include "SynthEngine.h"

#include "AllocationCounter.h"
#include "EngineTestParams.h"
#include "FactoryWavetables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using ravik::SynthEngine;
using ravik::SynthVoice;
using enginetest::TestParams;

constexpr int blockSize = 512;
constexpr int numBlocks = 300;

/** MIDI for every block, built before the counted renders: chords on and off, bend, wheel,
    sustain pedal and the odd all-sound-off. */
std::vector<juce::MidiBuffer> makeMidi()
{
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& midi = blocks[(size_t) b];
        // The root stays within 36 to 83, so the highest chord note is at most 83 + 15 = 98.
        const int root = 36 + (b * 7) % 48;

        if (b % 4 == 0)
            for (int k = 0; k < 6; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, root + 3 * k, 0.8f), (k * 61) % blockSize);

        // Releases the chord started two blocks earlier by working out its root again. Block 6
        // uses (4 * 7) % 48 = 28, giving root 64, the same as block 4.
        if (b % 4 == 2)
            for (int k = 0; k < 6; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + ((b - 2) * 7) % 48 + 3 * k), 17 * k);

        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 997) % 16384), 100);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 13) % 128), 200);

        // The pedal goes down in blocks 10, 60 and so on and comes up 20 blocks later, so the
        // chord releases in between arrive while it is held.
        if (b % 50 == 10)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 5);
        if (b % 50 == 30)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 300);
        if (b % 100 == 99)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 400);
    }

    return blocks;
}

void everyEffectOn (TestParams& p)
{
    for (const char* id : { "dstOn", "choOn", "phsOn", "dlyOn", "rvbOn", "cmpOn", "widOn" })
        p.set (id, 1.0f);

    p.set ("dstChar", 1.0f);
    p.set ("rvbShim", 40.0f);
    p.set ("eqLow", 3.0f);
    p.set ("eqHigh", -2.0f);
    p.set ("mod1Src", 5.0f);   // LFO 1 drives the delay mix and the cutoff
    p.set ("mod1Dst", 14.0f);
    p.set ("mod1Amt", 40.0f);
    p.set ("mod2Src", 5.0f);
    p.set ("mod2Dst", 8.0f);
    p.set ("mod2Amt", 30.0f);
    p.set ("lfo1Sync", 4.0f);
}

size_t countRenderAllocations (SynthEngine& engine, const TestParams& params, const std::vector<juce::MidiBuffer>& midi)
{
    juce::AudioBuffer<float> host;
    host.setSize (2, blockSize);
    size_t total = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        host.clear();
        // Created after host.clear() and read straight after render(), so buffer setup and MIDI
        // building stay out of the sum.
        const qrltest::AllocationCounter allocations;
        engine.render (host, midi[(size_t) b], params.block());
        total += allocations.count();
    }

    return total;
}

TEST (SynthEngineRealTime, WavetableWorstCaseRendersWithoutAllocating)
{
    TestParams params;
    everyEffectOn (params);
    params.set ("bOn", 1.0f);
    params.set ("aUni", 8.0f);
    params.set ("bUni", 8.0f);
    params.set ("aWarp", 4.0f);   // FM B>A
    params.set ("fltMode", 1.0f); // ladder
    params.set ("noiseLevel", 20.0f);
    params.set ("subLevel", 30.0f);

    SynthEngine engine;
    engine.prepare (48000.0, blockSize, 2);
    engine.setOscTables (ravik::makeBasicsTable(), ravik::makePulseTable());
    engine.setEffectOrder (0x01234567u);

    // A silent clip runs the audition path without adding level, so the peak check below still
    // depends on the synth. At one clip sample per output sample, 4000 samples last 7.8 blocks.
    auto clip = std::make_shared<juce::AudioBuffer<float>> (2, 4000);
    clip->clear();
    engine.setAuditionClip (clip);
    engine.startAudition (48000.0);

    EXPECT_EQ (countRenderAllocations (engine, params, makeMidi()), 0u);
    EXPECT_GT (engine.outputPeakLevel() + engine.mixPeakLevel(), 0.0f);
}

TEST (SynthEngineRealTime, PhysicalModelsRenderWithoutAllocatingWhileBodiesAreRebuilt)
{
    for (const int kind : { SynthVoice::pluckKind, SynthVoice::hammerKind })
    {
        TestParams params;
        everyEffectOn (params);
        params.set ("engine", static_cast<float> (kind));
        params.set ("hmPedal", 1.0f);

        SynthEngine engine;
        engine.prepare (48000.0, blockSize, 2);
        engine.rebuildBodyImpulse (params.block());

        // The processor's pool thread: rebuilds keep arriving while the audio thread renders.
        std::atomic<bool> stop { false };
        std::atomic<int> builds { 0 };
        std::thread pool ([&]
        {
            while (! stop.load())
            {
                // Steps of 1 and 7 units, wrapping at 100, give each build body settings that
                // differ from the one before.
                params.set ("pkBody", static_cast<float> (builds.load() % 100));
                params.set ("hmBoard", static_cast<float> ((builds.load() * 7) % 100));
                engine.rebuildBodyImpulse (params.block());
                builds.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

        const auto allocations = countRenderAllocations (engine, params, makeMidi());
        stop.store (true);
        // The thread uses params and engine by reference, so it has to end before either leaves
        // scope.
        pool.join();

        EXPECT_EQ (allocations, 0u) << "kind " << kind;
        EXPECT_GT (builds.load(), 0);
    }
}

// The message thread keeps replacing the tables, the sample set and a playing song (a lane with its
// own instrument among them) and collects what the audio side let go of: no block may allocate
// or free, not even the last reference to something replaced.
TEST (SynthEngineRealTime, RepublishingWhileRenderingNeverFreesOnTheAudioThread)
{
    TestParams params;
    everyEffectOn (params);

    SynthEngine engine;
    engine.prepare (48000.0, blockSize, 2);
    engine.setOscTables (ravik::makeBasicsTable(), ravik::makePulseTable());
    engine.setPlaying (true);

    const auto makeSong = [] (int serial)
    {
        auto song = std::make_shared<ravik::Song>();
        song->lanes.resize (2);
        // Notes are added latest first, with the first field falling from 3.99 to 0, so the list
        // reaches the engine in descending order.
        for (int i = 0; i < 400; ++i)
            song->lanes[0].notes.push_back ({ (399 - i) * 0.01, 0.2, 40 + (i + serial) % 40, 0.8f });
        song->lanes[1].notes = song->lanes[0].notes;
        auto instrument = std::make_shared<ravik::LaneInstrument>();
        instrument->table = ravik::makePulseTable();
        song->lanes[1].instrument = instrument;
        return song;
    };

    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread messageThread ([&]
    {
        while (! stop.load())
        {
            const int n = swaps.load();
            engine.publishSong (makeSong (n));
            // Tables and songs are built anew for each swap, so publishing displaces objects the
            // audio side may still hold. collectGarbage() runs on this same thread, which keeps
            // their release away from the renderer.
            engine.setOscTables (n % 2 == 0 ? ravik::makePulseTable() : ravik::makeBasicsTable(), ravik::makeBasicsTable());
            engine.requestSeek ((n % 7) * 0.3);
            engine.collectGarbage();
            swaps.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto operations = countRenderAllocations (engine, params, makeMidi());
    stop.store (true);
    messageThread.join();

    EXPECT_EQ (operations, 0u);
    // A zero count means little unless replacements really happened alongside the render, hence
    // the lower bound on swaps.
    EXPECT_GT (swaps.load(), 5);
}

} // namespace
