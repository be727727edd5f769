/*
 * Exercises the processor the way a host does: parameters are set, the processor is prepared,
 * blocks go through it, and the result is compared with a twin instance, the bare engine or an
 * earlier state. Seeded noise and byte-wise comparison make the exact checks repeatable. A latency
 * change starts in the engine and reaches the listeners through deliverPendingLatency, which
 * several tests call by hand in the timer's place. The render comparison at the end turns the real
 * message loop instead, so there the timer runs by itself.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ApplyPreset.h"
#include "DovetoneFixChoices.h"
#include "DovetoneFixProcessor.h"

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace
{

// Reads the value in the parameter's own units, such as dB, percent or a choice index, not the
// host's 0 to 1. The id must exist, because the pointer is used unchecked.
float valueOf (DovetoneFixProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

void setValue (DovetoneFixProcessor& p, const char* id, float realValue)
{
    // Hosts work in 0 to 1, so the real value is converted first and then sent with notification,
    // which lets listeners react as they would to a host's move.
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

// The same seed gives the same samples, within plus or minus the amplitude: a draw of 0.75 at the
// default 0.3 becomes 0.15.
juce::AudioBuffer<float> noiseBlock (int channels, int numSamples, juce::int64 seed, float amplitude = 0.3f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

void prepare (DovetoneFixProcessor& p, double rate, int blockSize)
{
    // prepareToPlay does not store the rate and block size in the JUCE base class, so they are
    // recorded first, as a host wrapper would do.
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Comparing bytes is stricter than comparing floats with ==: 0.0 and -0.0 count as different,
    // while a NaN matches a NaN with the same bits. The shapes were checked first, so neither read
    // runs past its buffer.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::MemoryBlock savedState (DovetoneFixProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Counts the latency notices a host would get.
struct LatencyNotices : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also announces other kinds of change, such as parameter info or the
        // program, and those must not be counted as latency notices.
        if (details.latencyChanged)
            ++count;
    }
};

//==============================================================================
TEST (DovetoneFixProcessor, StartsOnTheDefaultPresetWithTheRestAtDefaults)
{
    DovetoneFixProcessor p;
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Voice Memo Gold");

    // Choices and switches are compared by raw value, so a target of 2 is the third entry,
    // "SM7B-style".
    const std::map<juce::String, float> expected { { "mode", 0 }, { "target", 2 }, { "fix", 65 }, { "room", 30 },
                                                   { "nr", 40 }, { "declick", 15 }, { "declip", 25 }, { "hum", 0 },
                                                   { "boxy", 40 }, { "harsh", 40 }, { "body", 50 }, { "air", 45 },
                                                   { "width", 15 }, { "cell", 0 }, { "level", 35 }, { "output", 0 },
                                                   { "bypass", 0 }, { "match", 0 }, { "monitor", 0 }, { "simple", 1 },
                                                   { "hq", 1 } };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (valueOf (p, id.toRawUTF8()), value) << id;

    EXPECT_EQ (p.getName(), "Dovetone Fix");
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.5);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter()->getName (64), "Bypass (A/B)");
}

TEST (DovetoneFixProcessor, ParametersChoicesAndEngineBinding)
{
    DovetoneFixProcessor p;
    // The expected order is the order in which the host sees the parameters, so moving one fails
    // here even if its id stays the same.
    const juce::StringArray order { "mode", "target", "fix", "room", "nr", "declick", "declip", "hum", "boxy", "harsh", "level",
                                    "body", "air", "width", "output", "bypass", "match", "monitor", "simple", "hq", "cell" };
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), order.size());

    int automatable = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), order[i]);
        EXPECT_EQ (withId->getVersionHint(), 1) << order[i];
        EXPECT_FALSE (params[i]->isMetaParameter());
        const bool expectAutomatable = order[i] != "simple" && order[i] != "hq";
        EXPECT_EQ (params[i]->isAutomatable(), expectAutomatable) << order[i];
        automatable += params[i]->isAutomatable() ? 1 : 0;
    }
    // Cross-checks the loop: 21 parameters less "simple" and "hq" leaves 19.
    EXPECT_EQ (automatable, 19);

    EXPECT_EQ (micSourceChoices().size(), 10);
    EXPECT_EQ (micSourceChoices()[0], "iPhone Voice Memo");
    EXPECT_EQ (micSourceChoices()[9], "Sent From Notes App");
    EXPECT_EQ (targetMicChoices(), (juce::StringArray { "Off", "U87-style", "SM7B-style" }));
    EXPECT_EQ (p.apvts.getParameter ("mode")->getText (0.0f, 64), "iPhone Voice Memo");
    EXPECT_EQ (p.apvts.getParameter ("monitor")->getText (0.0f, 64), "OFF");
    EXPECT_EQ (p.apvts.getParameter ("output")->getLabel(), "dB");
    EXPECT_EQ (p.apvts.getParameter ("fix")->getLabel(), "%");

    // The range holds the values in: "output" cannot leave +-24 dB.
    setValue (p, "output", 40.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "output"), 24.0f);

    // Each slot of the engine's table is the raw value of its own id; "simple" has none.
    const auto& table = p.getEngineParams();
    // Pointers are compared here, not values, so two parameters that happen to hold the same
    // number cannot be mistaken for each other.
    for (int i = 0; i < dovetone::RepairEngineParams::count; ++i)
        EXPECT_EQ (table.values[(size_t) i], p.apvts.getRawParameterValue (dovetone::RepairEngineParams::ids[(size_t) i])) << i;
    EXPECT_STREQ (dovetone::RepairEngineParams::ids[19], "cell");
    for (auto* slot : table.values)
        EXPECT_NE (slot, p.apvts.getRawParameterValue ("simple"));

    // A write through the parameter shows up in the table without any copy step, because the slot
    // points at the same atomic.
    setValue (p, "mode", 8.0f);
    EXPECT_FLOAT_EQ (table[dovetone::RepairEngineParams::mode]->load(), 8.0f);
}

TEST (DovetoneFixProcessor, FactoryPresetsAndWhatApplyingOneLeavesAlone)
{
    const auto presets = DovetoneFixProcessor::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 26u);

    std::set<juce::String> names;
    std::vector<std::pair<juce::String, int>> categories;
    for (const auto& preset : presets)
    {
        names.insert (preset.name);
        // A new entry starts whenever the tag differs from the previous preset's. A category split
        // in two by another one would therefore be listed twice and fail the comparison below,
        // which checks order and grouping as well as the counts.
        if (categories.empty() || categories.back().first != preset.tag)
            categories.push_back ({ preset.tag, 0 });
        ++categories.back().second;
        EXPECT_TRUE (preset.factory);
        ASSERT_EQ (preset.values.size(), 14u) << preset.name;

        // Looking up an id that the preset lacks gives 0 here, because the map creates the entry.
        std::map<juce::String, float> values;
        for (const auto& v : preset.values)
            values[v.id] = v.value;
        const bool fx = preset.tag == "FX";
        EXPECT_EQ (values["cell"], fx ? 1.0f : 0.0f) << preset.name;
        if (fx)
        {
            EXPECT_EQ (values["width"], 0.0f) << preset.name;
        }
    }
    // The set drops duplicates, so a size equal to the number of presets means that no two share a
    // name.
    EXPECT_EQ (names.size(), 26u);
    const std::vector<std::pair<juce::String, int>> expectedCategories {
        { "Subtle", 3 }, { "Phone", 5 }, { "Mic", 5 }, { "Room", 5 }, { "Repair", 5 }, { "FX", 3 }
    };
    EXPECT_EQ (categories, expectedCategories);

    // Values away from those the preset would give are set first: "level" belongs to the preset
    // and must go from 80 to 35, while "output", "monitor" and "hq" must stay where they were put.
    DovetoneFixProcessor p;
    setValue (p, "level", 80.0f);
    setValue (p, "output", -6.0f);
    setValue (p, "monitor", 2.0f);
    setValue (p, "hq", 0.0f);
    const auto skit = std::find_if (presets.begin(), presets.end(), [] (const Preset& x) { return x.name == "Operator Skit"; });
    ASSERT_NE (skit, presets.end());
    applyPreset (p.apvts, *skit);
    EXPECT_FLOAT_EQ (valueOf (p, "level"), 35.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "output"), -6.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "monitor"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "hq"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "cell"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "hum"), 30.0f);
}

// A host block longer than prepared is cut into prepared-size slices of the same buffer: the
// output matches a twin fed those slices one by one, and a block within the prepared size is a
// single engine call.
TEST (DovetoneFixProcessor, LongHostBlocksAreSlicedAtThePreparedSize)
{
    DovetoneFixProcessor sliced, twin, single;
    for (auto* p : { &sliced, &twin, &single })
    {
        setValue (*p, "target", 0.0f);   // the convolver loads on its own thread: keep it out
        prepare (*p, 48000.0, 512);
    }

    const auto input = noiseBlock (2, 1300, 11);
    auto whole = input;
    juce::MidiBuffer midi;
    sliced.processBlock (whole, midi);

    juce::AudioBuffer<float> pieces (2, 1300);
    // 1300 samples are cut into pieces of 512, 512 and 276. The twin keeps its state from piece to
    // piece, so a slice boundary in the wrong place, or state lost between slices, would show up
    // in the samples.
    for (int start = 0; start < 1300; start += 512)
    {
        const int n = std::min (512, 1300 - start);
        juce::AudioBuffer<float> piece (2, n);
        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, start, n);
        twin.processBlock (piece, midi);
        for (int ch = 0; ch < 2; ++ch)
            pieces.copyFrom (ch, start, piece, ch, 0, n);
    }
    EXPECT_TRUE (identical (whole, pieces));

    // The instance used here has not processed anything yet and neither has the reference, so both
    // engines start from the same state. Reusing the sliced one or the twin would compare
    // different histories.
    auto viaProcessor = noiseBlock (2, 512, 12);
    auto viaEngine = viaProcessor;
    single.processBlock (viaProcessor, midi);
    DovetoneFixProcessor reference;
    setValue (reference, "target", 0.0f);
    prepare (reference, 48000.0, 512);
    reference.engine.process (viaEngine, reference.getEngineParams());
    EXPECT_TRUE (identical (viaProcessor, viaEngine));
}

// The audio thread only records the new latency; the message thread tells the host, once.
TEST (DovetoneFixProcessor, AnHqSwitchWhilePlayingIsReportedOnceByTheTimer)
{
    DovetoneFixProcessor p;
    LatencyNotices notices;
    p.addListener (&notices);
    prepare (p, 48000.0, 256);
    const int withHq = p.getLatencySamples();
    EXPECT_EQ (withHq, p.engine.getLatencySamples());
    EXPECT_GT (withHq, dovetone::RepairEngine::fixedLatencySamples);
    EXPECT_EQ (dovetone::RepairEngine::fixedLatencySamples, 1024 + 192);

    juce::MidiBuffer midi;
    auto block = noiseBlock (2, 256, 3);
    p.processBlock (block, midi);
    // The baseline is taken after prepare and a first block, so that notices caused by preparing
    // do not count towards the one expected below.
    const int before = notices.count;

    setValue (p, "hq", 0.0f);
    block = noiseBlock (2, 256, 4);
    p.processBlock (block, midi);
    // The engine has already switched within the block, while the processor still shows the host
    // the old figure. The two numbers differ on purpose until the pending latency is delivered.
    EXPECT_EQ (p.engine.getLatencySamples(), dovetone::RepairEngine::fixedLatencySamples);
    EXPECT_EQ (p.getLatencySamples(), withHq) << "the audio thread must not report";
    EXPECT_EQ (notices.count, before);

    p.deliverPendingLatency();
    EXPECT_EQ (p.getLatencySamples(), dovetone::RepairEngine::fixedLatencySamples);
    EXPECT_EQ (notices.count, before + 1);
    // Another block without a change must leave nothing pending, so a second delivery adds no
    // notice.
    p.processBlock (block, midi);
    p.deliverPendingLatency();
    EXPECT_EQ (notices.count, before + 1);
    // The listener is declared after the processor and is destroyed before it, so it is taken off
    // the list while both still exist.
    p.removeListener (&notices);
}

TEST (DovetoneFixProcessor, StateRoundTripsAndRefusesForeignBlocks)
{
    DovetoneFixProcessor source;
    juce::Random random (5);
    for (auto* parameter : source.getParameters())
    {
        // Values on each parameter's own grid, so what comes back can be compared exactly.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Going to the real value and back snaps the random number to a step the parameter can
        // hold.
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    }
    source.apvts.state.setProperty (presetName, "My Take", nullptr);
    const auto block = savedState (source);

    DovetoneFixProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    for (int i = 0; i < source.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << i;
    EXPECT_EQ (restored.apvts.state.getProperty (presetName).toString(), "My Take");

    // A root tag differing only in letter case is the same state type.
    auto xml = source.apvts.copyState().createXml();
    xml->setTagName ("params");
    juce::MemoryBlock lowerCase;
    juce::AudioProcessor::copyXmlToBinary (*xml, lowerCase);
    DovetoneFixProcessor lower;
    lower.setStateInformation (lowerCase.getData(), (int) lowerCase.getSize());
    EXPECT_EQ (lower.apvts.state.getProperty (presetName).toString(), "My Take");

    xml->setTagName ("OTHER");
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (*xml, otherRoot);
    auto wrongMagic = block;
    // The binary form begins with a four-byte marker followed by a four-byte length. One copy gets
    // a damaged marker, and the other gets a length of zero while its text stays in place.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = block;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    for (const auto* refused : { &otherRoot, &wrongMagic, &zeroLength })
    {
        // A fresh instance for each bad block keeps one case from hiding another. Comparing the
        // complete saved state also catches a block that was applied in part before being refused.
        DovetoneFixProcessor untouched;
        const auto before = savedState (untouched);
        untouched.setStateInformation (refused->getData(), (int) refused->getSize());
        EXPECT_EQ (savedState (untouched), before);
    }
}

TEST (DovetoneFixProcessor, BlocksBeforePrepareOrWithoutChannelsPassUntouched)
{
    DovetoneFixProcessor p;
    juce::MidiBuffer midi;
    const auto input = noiseBlock (2, 300, 9);
    auto block = input;
    p.processBlock (block, midi);
    EXPECT_TRUE (identical (block, input));

    prepare (p, 48000.0, 0);   // a size below 1 prepares for one sample
    juce::AudioBuffer<float> noChannels (0, 64);
    p.processBlock (noChannels, midi);
    // The block has 300 samples although the processor was prepared for one, so this is also the
    // extreme case of a host block longer than prepared. The sound is not pinned down, just that
    // it stays finite.
    block = input;
    p.processBlock (block, midi);
    EXPECT_TRUE (allFinite (block));
}

TEST (DovetoneFixProcessor, ANonFiniteBurstLeavesNoTrace)
{
    DovetoneFixProcessor p;
    // Choice 1 is "U87-style", so a voicing is active and the bad samples meet that stage too,
    // which they would not with the target off.
    setValue (p, "target", 1.0f);
    prepare (p, 48000.0, 256);
    juce::MidiBuffer midi;
    // Eight ordinary blocks give the chain some running state before the burst arrives, so the
    // test is not limited to a freshly cleared engine.
    for (int b = 0; b < 8; ++b)
    {
        auto block = noiseBlock (2, 256, b);
        p.processBlock (block, midi);
    }
    auto burst = noiseBlock (2, 256, 99);
    // Every third sample is spoiled, with NaN on the left and infinity on the right, so good and
    // bad samples alternate within one block.
    for (int i = 0; i < 256; i += 3)
    {
        burst.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        burst.setSample (1, i, std::numeric_limits<float>::infinity());
    }
    p.processBlock (burst, midi);
    EXPECT_TRUE (allFinite (burst));

    bool finite = true;
    float peak = 0.0f;
    // Recursive filters can hold a NaN indefinitely, so forty further blocks of good noise are
    // checked. Their peak is kept as well, because an output stuck at zero would also count as
    // finite.
    for (int b = 0; b < 40; ++b)
    {
        auto block = noiseBlock (2, 256, 200 + b);
        p.processBlock (block, midi);
        finite = finite && allFinite (block);
        peak = std::max (peak, block.getMagnitude (0, 256));
    }
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.01f) << "the chain must recover, not fall silent";
    // The noise estimate is checked apart from the audio, since finite output alone does not show
    // that this value recovered.
    EXPECT_TRUE (std::isfinite (p.engine.getNoiseFloorDb()));
}

// A host may prepare on its own thread while the message thread's timer runs: the voicing is
// designed by the prepare itself and is there when it returns.
TEST (DovetoneFixProcessor, PrepareOnAHostThreadWhileTheTimerRuns)
{
    DovetoneFixProcessor p;
    std::atomic<bool> done { false };
    std::thread host ([&] {
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        // Three rates and four block sizes (64, 128, 256 and 512) have no common factor in their
        // cycles, so the twelve rounds go through each pairing once.
        for (int i = 0; i < 12; ++i)
            p.prepareToPlay (rates[i % 3], 64 << (i % 4));
        done = true;
    });
    // This thread plays the timer without pausing, so deliveries can fall at any point of a
    // prepare. The atomic flag ends the loop once the last prepare has returned.
    while (! done)
        p.deliverPendingLatency();
    host.join();
    // A last delivery after the join picks up whatever the final prepare left pending after the
    // loop's last call.
    p.deliverPendingLatency();
    // Indices 1 and 2 match the two voicings in the target choice, with 0 being "Off". The last
    // round prepared at 96 kHz, so the length is checked for that rate.
    EXPECT_EQ (p.engine.getDesignedIr (1).getNumSamples(), 1024);
    EXPECT_EQ (p.engine.getDesignedIr (2).getNumSamples(), 1024);
}

TEST (DovetoneFixProcessor, DemoBlocksAdvanceTheClockAndFeedTheMeters)
{
    DovetoneFixProcessor p;
    prepare (p, 48000.0, 256);
    // Asking for no blocks must leave both the clock and the meters at rest, which gives the
    // second call a known starting point.
    p.renderDemoBlocks (0);
    EXPECT_EQ (p.getDemoTime(), 0.0);
    EXPECT_EQ (p.engine.getEssReductionDb(), 0.0f);

    p.renderDemoBlocks (20);
    // Twenty blocks of 256 samples at 48 kHz advance the clock by about 0.107 seconds.
    EXPECT_NEAR (p.getDemoTime(), 20.0 * 256.0 / 48000.0, 1.0e-9);
    EXPECT_LT (p.engine.getEssReductionDb(), 0.0f);
    EXPECT_GT (p.engine.getInputPeak(), 0.5f);
}

// Parameter moves, HQ toggles and target switches (with the timer staging in between, as on the
// message thread) never make processBlock touch the heap; every preset and the extremes stay
// finite.
TEST (DovetoneFixProcessor, NoHeapUseAcrossSwitchesAndFiniteOnEveryPreset)
{
    DovetoneFixProcessor p;
    prepare (p, 48000.0, 256);
    juce::MidiBuffer midi;
    auto block = noiseBlock (2, 256, 1);
    std::size_t heapOperations = 0;
    // The target moves on every ten blocks, so 300 blocks go through this list five times. The
    // wrap from the last entry to the first adds a direct change from a voicing to off.
    const float targets[] { 0.0f, 1.0f, 2.0f, 0.0f, 2.0f, 1.0f };
    for (int b = 0; b < 300; ++b)
    {
        // The periods of 10, 7, 5 and 3 blocks drift against each other, so switches sometimes
        // coincide and sometimes stand alone. At block 0 all of them fall together, and at block
        // 70 the target, HQ and the amounts move at once.
        if (b % 10 == 0)
            setValue (p, "target", targets[(b / 10) % 6]);
        if (b % 7 == 0)
            setValue (p, "hq", (b / 7) % 2 == 0 ? 0.0f : 1.0f);
        if (b % 5 == 0)
        {
            setValue (p, "nr", (float) ((b * 13) % 100));
            setValue (p, "cell", (float) ((b / 5) % 2));
            setValue (p, "output", (float) ((b % 48) - 24));
        }
        if (b % 3 == 0)
            p.deliverPendingLatency();
        // The running index b * 256 + i keeps the sine continuous across blocks, and the small
        // ramp of up to 0.06 adds higher harmonics to it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.4f * std::sin (0.05f * (float) (b * 256 + i)) + 0.01f * (float) (i % 7));
        // The counter is created after the parameter writes, the delivery and the refill, so what
        // those allocate is not charged to processBlock.
        qrltest::AllocationCounter counter;
        p.processBlock (block, midi);
        heapOperations += counter.count();
    }
    EXPECT_EQ (heapOperations, 0u);

    for (const auto& preset : DovetoneFixProcessor::makeFactoryPresets())
    {
        applyPreset (p.apvts, preset);
        // Applying a preset leaves "output" alone, so both ends of its range are set explicitly
        // for each preset.
        for (const float output : { -24.0f, 24.0f })
        {
            setValue (p, "output", output);
            bool finite = true;
            for (int b = 0; b < 6; ++b)
            {
                // Noise at full scale is louder than the other tests use. The limit of 2.0, about
                // 6 dB over full scale, must hold even with the output gain at +24 dB.
                auto loud = noiseBlock (2, 256, b, 1.0f);
                p.processBlock (loud, midi);
                finite = finite && allFinite (loud) && loud.getMagnitude (0, 256) < 2.0f;
            }
            EXPECT_TRUE (finite) << preset.name << " at " << output << " dB";
        }
    }
}

} // namespace

// A bounce must equal playback: the same input and the same target changes at the same blocks,
// once in real-time steps with the message loop turning between them (the processor's timer
// runs) and once as fast as possible, give the same samples.
TEST (DovetoneFixProcessor, OfflineRenderEqualsRealTimePlayback)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, numBlocks = 56;
    const auto input = noiseBlock (2, blockSize * numBlocks, 404, 0.25f);

    // Each call builds its own processor, so nothing learnt or loaded in the first render can help
    // the second. The flag changes nothing but the message loop between blocks.
    const auto render = [&] (bool realTime) {
        DovetoneFixProcessor p;   // starts on "Voice Memo Gold", whose target is the SM7B voicing
        prepare (p, rate, blockSize);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            // Target changes are made before their block is processed, so both renders switch at
            // the same sample: block 12 starts at 6144. The sequence goes from one voicing to
            // another, then to off, and finally back to the voicing it began with.
            if (b == 12)
                setValue (p, "target", 1.0f);
            if (b == 30)
                setValue (p, "target", 0.0f);
            if (b == 40)
                setValue (p, "target", 2.0f);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);

            // One block lasts 512 / 48000 seconds, which is cut to 10 ms here, so the whole pass
            // takes a little over half a second. Timer callbacks need this loop to turn and would
            // not run in the fast render.
            if (realTime)
                juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (1000.0 * blockSize / rate));
        }
        return output;
    };

    const auto playback = render (true);
    const auto bounce = render (false);
    // Differences are counted over both channels instead of stopping at the first, and the lowest
    // sample index is kept. Divided by 512, it gives the block in which the renders part, which
    // can be set against the target changes.
    int differing = 0, first = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < playback.getNumSamples(); ++i)
            if (playback.getSample (ch, i) != bounce.getSample (ch, i))
            {
                ++differing;
                if (first < 0 || i < first)
                    first = i;
            }
    EXPECT_EQ (differing, 0) << "first difference at sample " << first;
    // Two silent renders would also be equal, so the output must carry some signal for the
    // comparison to mean anything.
    EXPECT_GT (bounce.getMagnitude (0, bounce.getNumSamples()), 0.01f);
}
