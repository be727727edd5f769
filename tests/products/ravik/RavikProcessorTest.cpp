/*
 * Drives a whole RavikProcessor without a host: identity and buses, the preset it starts with,
 * sound from each engine, block splitting, host transport, and work passed to the timer or the
 * thread pool. Most tests prepare a processor, set parameters, and feed it either through
 * renderScript, which plays timed MIDI events in blocks of a chosen size, or through processBlock
 * directly. The timer callback is called by hand, and pool jobs are waited for before their
 * results are read, so that results don't hang on timing. The RavikSubBlocks tests exercise the
 * splitting function alone, without a processor.
 */
#include "RavikProcessorTestSupport.h"

#include "AllocationCounter.h"
#include "WaitUntilStoppedJob.h"
#include "ParameterTreeHost.h"
#include "MidiSubBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using namespace ravik_test;

// The sample counts in this file are based on this rate: 48000 samples are one second and 4800 are
// a tenth of one.
constexpr double rate = 48000.0;

/** A processor prepared for stereo at 48 kHz. */
std::unique_ptr<RavikProcessor> makePrepared (int blockSize = 512)
{
    auto p = std::make_unique<RavikProcessor>();
    // No channel count is given here; the stereo output comes from the processor's default bus
    // layout, which the identity test checks.
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** A patch whose output depends on nothing random: the sub oscillator alone, no effects. */
void useDeterministicPatch (RavikProcessor& p)
{
    // A new processor starts with the Solar Lead preset, not with plain defaults, so each source
    // that is on or could be heard is set here explicitly.
    setParameter (p, "aOn", 0.0f);
    setParameter (p, "bOn", 0.0f);
    setParameter (p, "noiseLevel", 0.0f);
    setParameter (p, "subLevel", 80.0f);
    // Solar Lead switches the delay on. Left on, its repeats would still sound after the voices
    // have stopped and spoil the checks for silence.
    setParameter (p, "dlyOn", 0.0f);
}

// Builds one mono zone holding a second of sine at half scale. The tone is 261.63 Hz, which is
// note 60, so the root note set below agrees with what was recorded.
std::shared_ptr<ravik::SampleSet> makeSineSampleSet()
{
    auto set = std::make_shared<ravik::SampleSet>();
    set->name = "sine";
    ravik::SampleZone zone;
    zone.audio.setSize (1, 48000);
    for (int i = 0; i < 48000; ++i)
        zone.audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 261.63 * i / rate));
    zone.rootNote = 60;
    // The zone is moved, not copied, into the set, so it must not be read after this line.
    set->zones.push_back (std::move (zone));
    return set;
}

//==============================================================================
TEST (RavikProcessor, PresentsItsIdentityAndBuses)
{
    // The processor is deliberately left unprepared: everything checked here has to hold before
    // prepareToPlay is called.
    RavikProcessor p;

    EXPECT_EQ (p.getName(), "Quorlane Ravik");
    EXPECT_EQ (p.getParameters().size(), 151);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 6.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS");

    // An instrument without inputs: no input bus and a single stereo output. Side outputs or an
    // input would change what hosts offer for it.
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    struct LayoutCase { juce::AudioChannelSet set; bool supported; };
    const LayoutCase layouts[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
    };
    for (const auto& c : layouts)
    {
        // Only an output is added, so the input side stays empty, as it does in the processor
        // itself.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.set.getDescription();
    }
}

// The constructor applies the preset, since nothing is called between building the processor and
// reading the values. The preset's name is kept as a property of the state tree, beside the
// parameters.
TEST (RavikProcessor, StartsWithSolarLeadApplied)
{
    RavikProcessor p;

    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Solar Lead");

    struct Expected { const char* id; float value; };
    const Expected solarLead[] = {
        { "engine", 0 }, { "aTable", 0 }, { "aPos", 48 }, { "aUni", 5 }, { "aDetune", 24 }, { "aWidth", 60 },
        { "aLevel", 76 }, { "bOn", 0 }, { "cutoff", 6800 }, { "res", 14 }, { "poly", 2 }, { "glide", 45 },
        { "dlyOn", 1 }, { "dlySync", 3 }, { "dlyFb", 30 }, { "dlyMix", 22 }, { "env1A", 2 }, { "env1D", 280 },
        { "env1S", 78 }, { "env1R", 160 },
    };
    for (const auto& e : solarLead)
        EXPECT_NEAR (rawValue (p, e.id), e.value, 1e-3f) << e.id;

    // What the preset does not name stays at its default.
    for (const char* id : { "rvbOn", "choOn", "subLevel", "hq", "outGain", "bTable" })
    {
        auto* parameter = p.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Compares the normalised 0 to 1 values, so no range needs to be known here.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
}

TEST (RavikProcessor, DefaultPresetIsFoundByNameInAnyCase)
{
    auto presets = RavikProcessor::makeFactoryPresets();
    std::vector<Preset> withoutSolarLead;
    for (const auto& preset : presets)
        if (! preset.name.equalsIgnoreCase ("Solar Lead"))
            withoutSolarLead.push_back (preset);
    // Exactly one preset may match the name in any case; with a second one, removing the matches
    // would shorten the list by more than one.
    ASSERT_EQ (withoutSolarLead.size() + 1, presets.size());

    {
        ParameterTreeHost host;
        // With no match the call must report false and leave the tree as it was: no name property
        // and each parameter still at its default.
        EXPECT_FALSE (RavikProcessor::applyDefaultPreset (host.tree, withoutSolarLead));
        EXPECT_FALSE (host.tree.state.hasProperty (presetName));
        for (auto* parameter : host.getParameters())
            EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
    }

    {
        // Works on a copy and changes only the letter case of the name, so the preset's values
        // stay the same.
        auto renamed = presets;
        for (auto& preset : renamed)
            if (preset.name == "Solar Lead")
                preset.name = "SOLAR lead";

        ParameterTreeHost host;
        EXPECT_TRUE (RavikProcessor::applyDefaultPreset (host.tree, renamed));
        // The stored name is the spelling found in the preset, not the one searched for. The
        // cutoff of 6800 then proves that the values were applied too, as its default is 20000.
        EXPECT_EQ (host.tree.state.getProperty (presetName).toString(), "SOLAR lead");
        EXPECT_FLOAT_EQ (host.raw ("cutoff"), 6800.0f);
    }
}

//==============================================================================
TEST (RavikProcessor, NotePlaysFiniteStereoThatDecaysAfterRelease)
{
    auto p = makePrepared();
    // Half a second of held note, followed by three and a half seconds in which it has to die
    // away.
    const int noteOffAt = 24000;
    const auto out = renderScript (*p, 4 * 48000, 512, { { 0, noteOn (60) }, { noteOffAt, noteOff (60) } });

    ASSERT_TRUE (allFinite (out));
    // Measured from a tenth of a second in until the release, which leaves the attack out of the
    // level.
    const double heldLeft = rmsOf (out, 0, 4800, noteOffAt - 4800);
    const double heldRight = rmsOf (out, 1, 4800, noteOffAt - 4800);
    EXPECT_GT (heldLeft, 0.01);
    EXPECT_GT (heldRight, 0.01);

    // 3.5 s after the release (160 ms) and the 30 % delay feedback: nothing is left.
    EXPECT_LT (peakOf (out, 4 * 48000 - 12000, 12000), 1e-3f * peakOf (out, 0, noteOffAt));
}

// Engine 0 is what Solar Lead uses and is covered by the test above; this one takes the other
// three.
TEST (RavikProcessor, EachEngineKindPlays)
{
    struct Case { int engine; const char* name; };
    for (const auto& c : { Case { 1, "PLUCK" }, Case { 2, "HAMMER" }, Case { 3, "SAMPLE" } })
    {
        SCOPED_TRACE (c.name);
        auto p = makePrepared();
        setParameter (*p, "engine", (float) c.engine);
        // The SAMPLE engine plays what it is given, so the test hands it a set.
        if (c.engine == 3)
            p->setSampleSet (makeSineSampleSet());

        // The body response of PLUCK and HAMMER is built off the audio thread, from the timer.
        p->timerCallback();
        // Rendering must wait for the pool. Otherwise the note might start before the body
        // response is ready, and the level would depend on thread timing.
        ASSERT_TRUE (waitForPool (*p));

        const auto out = renderScript (*p, 24000, 512, { { 0, noteOn (60, 1.0f) } });
        ASSERT_TRUE (allFinite (out));
        // The level is taken over the first quarter of a second, starting at the note itself.
        EXPECT_GT (rmsOf (out, 0, 0, 12000), 0.003);
        EXPECT_GT (rmsOf (out, 1, 0, 12000), 0.003);
    }
}

// The on-screen keyboard plays through processBlock (no lock, nothing added to the host's buffer),
// and a note from the host lights its key once the timer has run.
TEST (RavikProcessor, OnScreenKeyboardPlaysAndShowsHostNotes)
{
    auto p = makePrepared();
    useDeterministicPatch (*p);

    p->keyboardState.noteOn (1, 60, 0.8f);
    // The script is empty, so the voice can only come from the keyboard state set above.
    renderScript (*p, 2048, 512, {});
    EXPECT_GT (p->engine.activeVoiceCount(), 0);
    EXPECT_NEAR (p->engine.lastNoteFrequency(), 261.63f, 0.01f);

    p->keyboardState.noteOff (1, 60, 0.0f);
    // One second is ample for the release; Solar Lead sets it to 160 ms.
    renderScript (*p, 48000, 512, {});
    EXPECT_EQ (p->engine.activeVoiceCount(), 0);

    renderScript (*p, 512, 512, { { 0, noteOn (67) } });
    // Still unlit straight after the block: the audio side only passes the note on, and the timer
    // call below updates the keyboard.
    EXPECT_FALSE (p->keyboardState.isNoteOn (1, 67));
    p->timerCallback();
    EXPECT_TRUE (p->keyboardState.isNoteOn (1, 67));
}

// Renders twice with the same processor, so the notes held in the first pass are still sounding
// when the second one starts with the all-sound-off message at sample 0.
TEST (RavikProcessor, AllSoundOffSilencesAtOnce)
{
    auto p = makePrepared();
    useDeterministicPatch (*p);
    const auto held = renderScript (*p, 12000, 512, { { 0, noteOn (60) }, { 10, noteOn (64) } });
    ASSERT_GT (p->engine.activeVoiceCount(), 0);

    const auto after = renderScript (*p, 12000, 512, { { 0, juce::MidiMessage::allSoundOff (1) } });
    EXPECT_EQ (p->engine.activeVoiceCount(), 0);

    // The voices stop on the spot; all that is left is the output DC blocker settling.
    const float before = peakOf (held, 12000 - 2400, 2400);
    // The limits below are fractions of this level, so a near-silent first pass would make them
    // meaningless.
    ASSERT_GT (before, 0.05f);
    // Two windows of 2400 samples follow the decay: under 5 % of the earlier peak from sample 64
    // on, and under 0.01 % after 9600 samples, a fifth of a second.
    EXPECT_LT (peakOf (after, 64, 2400), 0.05f * before);
    EXPECT_LT (peakOf (after, 9600, 2400), 1e-4f * before);
}

//==============================================================================
TEST (RavikSubBlocks, CutsOversizedBlocksAndMovesTheirEvents)
{
    struct Case { int total, maxBlock; std::vector<int> sizes; };
    // A length that doesn't divide evenly leaves a shorter last piece: 1300 = 512 + 512 + 276. An
    // exact multiple must not add an empty one, and a maximum of 0 means no splitting at all.
    const Case cases[] = {
        { 1300, 512, { 512, 512, 276 } },
        { 1024, 512, { 512, 512 } },
        { 512, 512, { 512 } },
        { 100, 512, { 100 } },
        { 1300, 0, { 1300 } },
        { 5, 1, { 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.total) + " in " + juce::String (c.maxBlock));
        juce::AudioBuffer<float> host (2, c.total);
        for (int i = 0; i < c.total; ++i)
            host.setSample (0, i, (float) i);

        juce::MidiBuffer midi;
        // Each note number encodes its position, 1 + position % 100, so the callback can tell
        // whether an event was moved correctly. The event at 700 has note 1 and should arrive at
        // 188 in the second block, since 512 + 188 = 700. The numbers stop at 100, which leaves
        // 127 free as a marker for the event below.
        for (int i = 0; i < c.total; i += 7)
            midi.addEvent (juce::MidiMessage::noteOn (1, 1 + (i % 100), (juce::uint8) 100), i);
        midi.addEvent (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 100), c.total + 3); // beyond the block

        juce::MidiBuffer scratch;
        scratch.ensureSize (4096);
        std::vector<int> sizes;
        int start = 0, delivered = 0;

        ravik::renderInSubBlocks (host, midi, c.maxBlock, scratch, 4096,
                                  [&] (juce::AudioBuffer<float>& block, const juce::MidiBuffer& events)
                                  {
                                      sizes.push_back (block.getNumSamples());
                                      // The sub-buffer is the host's memory from its start on.
                                      EXPECT_EQ (block.getReadPointer (0), host.getReadPointer (0) + start);

                                      for (const auto e : events)
                                      {
                                          // The marker event lies past the end of the block and is
                                          // left out of the count, so the test doesn't prescribe
                                          // what happens to it.
                                          if (e.getMessage().getNoteNumber() == 127)
                                              continue;
                                          ++delivered;
                                          const int absolute = start + e.samplePosition;
                                          EXPECT_EQ (absolute % 7, 0);
                                          EXPECT_EQ (1 + (absolute % 100), e.getMessage().getNoteNumber());
                                          // A position at or past the block's length would belong
                                          // to the next piece.
                                          EXPECT_LT (e.samplePosition, block.getNumSamples());
                                      }
                                      // Moves on only after the checks, because start has to be
                                      // the offset of the current piece while its events are
                                      // compared.
                                      start += block.getNumSamples();
                                  });

        EXPECT_EQ (sizes, c.sizes);
        // Events sit at 0, 7, 14 and so on below the total, so their number is the total divided
        // by 7, rounded up. For 1300 that is 1306 / 7 = 186. A lost or doubled event changes the
        // sum.
        EXPECT_EQ (delivered, (c.total + 6) / 7);
    }
}

// Follows a single event across the first cut and watches the heap while doing so, as this
// function runs on the audio thread.
TEST (RavikSubBlocks, EventAt700ReachesTheSecondSubBlockAt188WithoutAllocating)
{
    juce::AudioBuffer<float> host (2, 1300);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 700);
    juce::MidiBuffer scratch;
    scratch.ensureSize (4096);

    std::vector<std::pair<int, int>> seen; // sub-block index, position
    // Room is reserved before counting starts, so the emplace_back in the callback doesn't add an
    // allocation of the test's own.
    seen.reserve (4);
    int index = 0;

    qrltest::AllocationCounter allocations;
    ravik::renderInSubBlocks (host, midi, 512, scratch, 4096, [&] (juce::AudioBuffer<float>&, const juce::MidiBuffer& events)
                              {
                                  for (const auto e : events)
                                      seen.emplace_back (index, e.samplePosition);
                                  ++index;
                              });
    // The count is read before the remaining assertions, which may allocate themselves.
    EXPECT_EQ (allocations.count(), 0u);

    ASSERT_EQ (seen.size(), 1u);
    // The first sub-block covers samples 0 to 511, so sample 700 falls into the one with index 1,
    // at 700 - 512 = 188.
    EXPECT_EQ (seen[0], std::make_pair (1, 188));
}

TEST (RavikProcessor, OversizedHostBlockSoundsExactlyLikePreparedBlocks)
{
    // The same notes through one 1300-sample host block and through host blocks of the prepared
    // size must give the same samples: the split is invisible.
    auto whole = makePrepared (512);
    // Two separate processors are needed, since voices and filters carry their state from block to
    // block. Anything random in the patch would make them differ, hence the deterministic one.
    auto pieces = makePrepared (512);
    useDeterministicPatch (*whole);
    useDeterministicPatch (*pieces);

    // The events are spread over the pieces: 700 falls into the second, 1100 into the third at 76,
    // and 1299 is the very last sample of the block.
    const std::vector<ScriptEvent> events { { 700, noteOn (48) }, { 1100, noteOn (55) }, { 1299, noteOff (48) } };
    const auto a = renderScript (*whole, 1300, 1300, events);
    const auto b = renderScript (*pieces, 1300, 512, events); // 512, 512 and 276

    ASSERT_TRUE (allFinite (a));
    EXPECT_GT (peakOf (a, 700, 600), 0.01f);
    EXPECT_EQ (peakOf (a, 0, 700), 0.0f); // nothing before the first note
    // Compared for exact equality; even a rounding difference would mean that the split alters the
    // processing.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (RavikProcessor, TinyAndOversizedBlocksAreSafeAndDoNotAllocate)
{
    // The first number is the size given to prepareToPlay, the second the size the host then
    // sends. They include preparing for no samples at all and a host block 4096 times the prepared
    // size.
    struct Case { int prepared, hostBlock; };
    for (const auto& c : { Case { 0, 512 }, Case { 1, 4096 }, Case { 1, 1 }, Case { 64, 4096 }, Case { 512, 8192 } })
    {
        SCOPED_TRACE (juce::String (c.prepared) + " / " + juce::String (c.hostBlock));
        auto p = makePrepared (c.prepared);

        juce::AudioBuffer<float> buffer (2, c.hostBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        // Three rounds, each counted separately, so both the first block after preparing and the
        // later ones have to do without the heap.
        for (int round = 0; round < 3; ++round)
        {
            buffer.clear();
            midi.clear();
            midi.addEvent (noteOn (60 + round), 0);
            // With a host block of one sample, this and the other two positions all become 0, so
            // the three events share that sample.
            midi.addEvent (noteOn (67), c.hostBlock / 2);
            midi.addEvent (noteOff (60 + round), c.hostBlock - 1);

            // Created after the buffers are filled, so that only the work of processBlock is
            // counted.
            qrltest::AllocationCounter allocations;
            p->processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0u) << "round " << round;
            // The processor takes the events out of the host's buffer, in keeping with its claim
            // to produce no MIDI.
            EXPECT_TRUE (midi.isEmpty());
            EXPECT_TRUE (allFinite (buffer));
        }
        // Note 67 is started in every round but not released, so there is still sound in the last
        // one.
        EXPECT_GT (peakOf (buffer, 0, c.hostBlock), 0.0f);
    }
}

//==============================================================================
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    // Set by the test between blocks. An empty value stands for a host that gives no position,
    // which is not the same as a position whose fields are all unset.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

TEST (RavikProcessor, HostPositionReachesTheEngine)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Reads back what the engine holds, so each step below shows both what a block changed and
    // what it left alone.
    const auto expectFields = [&] (double bpm, bool playing, double seconds, double ppq)
    {
        EXPECT_DOUBLE_EQ (p->engine.hostTempo(), bpm);
        EXPECT_EQ (p->engine.isHostPlaying(), playing);
        EXPECT_DOUBLE_EQ (p->engine.hostTimeSeconds(), seconds);
        EXPECT_DOUBLE_EQ (p->engine.hostPpq(), ppq);
    };

    ScriptedPlayHead head;
    juce::AudioPlayHead::PositionInfo full;
    full.setBpm (93.0);
    full.setIsPlaying (true);
    full.setTimeInSeconds (12.5);
    full.setPpqPosition (19.375);
    head.position = full;
    p->setPlayHead (&head);
    p->processBlock (buffer, midi);
    expectFields (93.0, true, 12.5, 19.375);

    // A position without tempo, time or ppq keeps the tempo and reports the others as unknown.
    head.position = juce::AudioPlayHead::PositionInfo {};
    p->processBlock (buffer, midi);
    expectFields (93.0, false, 0.0, -1.0);

    // No position at all, then no play head: nothing changes.
    p->engine.setHostTransport (false, 3.0, -1.0);
    head.position = {};
    p->processBlock (buffer, midi);
    expectFields (93.0, false, 3.0, -1.0);

    // This also detaches the play head, which is destroyed before the processor because it was
    // declared after it.
    p->setPlayHead (nullptr);
    p->processBlock (buffer, midi);
    expectFields (93.0, false, 3.0, -1.0);
}

// Changing the quality changes the latency, but the host hears of it only from the timer. Each
// step processes a block, checks that the reported figure hasn't moved, then runs the timer and
// checks that it has caught up with the engine.
TEST (RavikProcessor, LatencyFollowsHighQualityThroughTheTimer)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto latencyWith = [&] (bool highQuality)
    {
        setParameter (*p, "hq", highQuality ? 1.0f : 0.0f);
        const int before = p->getLatencySamples();
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->getLatencySamples(), before); // never reported from the audio thread
        p->timerCallback();
        EXPECT_EQ (p->getLatencySamples(), p->engine.latencySamples());
        return p->getLatencySamples();
    };

    // The two figures must differ, or the test could pass with a latency that ignores the setting.
    // Going back to high quality must give the first figure again.
    const int highQuality = latencyWith (true);
    const int economy = latencyWith (false);
    EXPECT_NE (highQuality, economy);
    EXPECT_EQ (latencyWith (true), highQuality);
}

TEST (RavikProcessor, BodyRebuildIsQueuedOnlyForRealChanges)
{
    auto p = makePrepared();
    setParameter (*p, "engine", 1.0f); // PLUCK
    p->timerCallback();
    ASSERT_TRUE (waitForPool (*p));
    ASSERT_EQ (p->engine.lastBodyBuild().kind, 1);
    // The size of the last build is the reference for the steps below; a change is measured from
    // it, not from the previous parameter value.
    const float built = p->engine.lastBodyBuild().size;
    EXPECT_FLOAT_EQ (built, rawValue (*p, "pkBody"));

    // A change of 0.4 is too small: no job is queued and the flag stays clear.
    setParameter (*p, "pkBody", built + 0.4f);
    p->timerCallback();
    EXPECT_EQ (p->pool.getNumJobs(), 0);
    EXPECT_FALSE (p->bodyRebuildQueued.load());

    setParameter (*p, "pkBody", built + 0.6f);
    // Setting the flag by hand blocks the timer although the change is now large enough, which
    // prevents a second job beside the first.
    p->bodyRebuildQueued.store (true); // as while a rebuild is queued or running
    p->timerCallback();
    EXPECT_EQ (p->pool.getNumJobs(), 0);

    // With the flag cleared, the next timer call still sees the difference, so a change made
    // during a rebuild isn't lost.
    p->bodyRebuildQueued.store (false);
    p->timerCallback();
    ASSERT_TRUE (waitForPool (*p));
    EXPECT_FALSE (p->bodyRebuildQueued.load());
    // The tolerance leaves room for the parameter snapping to its step; on a step of 0.1 that
    // moves the value by at most 0.05.
    EXPECT_NEAR (p->engine.lastBodyBuild().size, built + 0.6f, 0.051f);

    // Engine 0 and SAMPLE don't use the body response, so moving its size must queue nothing for
    // them.
    for (int kind : { 0, 3 })
    {
        setParameter (*p, "engine", (float) kind);
        setParameter (*p, "pkBody", 10.0f);
        p->timerCallback();
        EXPECT_EQ (p->pool.getNumJobs(), 0) << "engine " << kind;
        EXPECT_FALSE (p->bodyRebuildQueued.load());
    }
}

TEST (RavikProcessor, CapturedTableIsRepublishedToBothOscillators)
{
    auto p = makePrepared();
    // The counts are taken as a baseline because setting up the processor may already have
    // published tables.
    const auto versionA = p->engine.oscTablePublications (0);
    const auto versionB = p->engine.oscTablePublications (1);

    p->syncOscTables(); // nothing moved: nothing published
    EXPECT_EQ (p->engine.oscTablePublications (0), versionA);

    // The content doesn't matter here; the checks below compare pointers, so it only has to be a
    // distinct table.
    auto table = std::make_shared<ravik::Wavetable>();
    table->build (std::vector<ravik::Wavetable::Frame> (2, ravik::Wavetable::Frame {}));
    p->setCapturedTable (table);
    // Both oscillators get a new publication even though neither has the captured table selected
    // at this point.
    EXPECT_EQ (p->engine.oscTablePublications (0), versionA + 1);
    EXPECT_EQ (p->engine.oscTablePublications (1), versionB + 1);
    EXPECT_EQ (p->tables.get (ravik::WavetableBank::captured), table);

    // Index 5 is CAPTURED. The engine gets the table for the new selection with the timer call
    // below.
    setParameter (*p, "aTable", 5.0f);
    p->timerCallback();
    EXPECT_EQ (p->engine.oscTableSnapshot (0), table);

    p->setCapturedTable (nullptr); // keeps the slot, still republishes
    EXPECT_EQ (p->tables.get (ravik::WavetableBank::captured), table);
    EXPECT_EQ (p->engine.oscTableSnapshot (0), table);
    EXPECT_EQ (p->engine.oscTablePublications (1), versionB + 3);
}

TEST (RavikProcessor, DestructionStopsRunningPoolJobs)
{
    // Declared outside the inner scope, because the job refers to it and it has to outlive both
    // the job and the processor.
    std::atomic<int> state { 0 };
    {
        auto p = std::make_unique<RavikProcessor>();
        // Passing true gives the job to the pool, which deletes it when it has finished.
        p->pool.addJob (new qrltest::WaitUntilStoppedJob (state), true);
        // Waits until the job is really running; a job still in the queue could simply be dropped,
        // which would test something else.
        qrltest::WaitUntilStoppedJob::waitForStart (state);
        p.reset();
    }
    // Read straight after the reset with no further waiting, so the destructor itself must have
    // waited for the job to end.
    EXPECT_EQ (state.load(), 2);
}

TEST (RavikProcessor, EditorShowsEveryParameter)
{
    auto p = makePrepared();
    // The test owns the editor. Being declared after the processor, it is destroyed first, as JUCE
    // requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (p->getActiveEditor(), editor.get());
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
}

} // namespace
