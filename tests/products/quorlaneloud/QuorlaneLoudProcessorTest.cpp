/*
 * Runs a QuorlaneLoudProcessor directly, with no plug-in bundle around it. Parameters are set by
 * id through its parameter state, audio goes through processBlock in blocks of chosen size, and
 * the results are read back from the same buffer, from the engine's meters or from the stored
 * preset name. Processing overwrites its input, so a comparison needs its own copy or a freshly
 * built signal. Audio tests must call prepareToPlay before the first block. The ceiling tests also
 * set all their parameters before it.
 */
#include <gtest/gtest.h>

#include "LoudPresets.h"
#include "LoudTestSignals.h"
#include "QuorlaneLoudProcessor.h"

#include <ebur128.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace
{

// Returns the value in the parameter's own units (dB, percent, choice index), not the host's 0 to
// 1. The id must exist, because the pointer that comes back is dereferenced directly.
float valueOf (QuorlaneLoudProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Takes v in the parameter's own units and converts it, because the notifying setter works on 0 to
// 1. The conversion also snaps and limits, so a value off the grid arrives at the nearest legal
// step.
void setValue (QuorlaneLoudProcessor& p, const char* id, float v)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

// processBlock takes its MIDI buffer by non-const reference, so a named object is needed; one
// empty buffer serves every call.
juce::MidiBuffer noMidi;

// Works in place: after the call the signal holds the processed output. The block length may
// exceed the prepared size, which the slicing test below depends on.
void runInBlocks (QuorlaneLoudProcessor& p, juce::AudioBuffer<float>& signal, int block)
{
    loudtest::inBlocks (signal, block, [&] (juce::AudioBuffer<float>& view) { p.processBlock (view, noMidi); });
}

//==============================================================================
TEST (QuorlaneLoudProcessor, IdentityAndLayout)
{
    QuorlaneLoudProcessor p;
    EXPECT_EQ (p.getName(), "Quorlane Loud");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.5);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Compares pointers: the host's bypass must be the very parameter in the state, not a second
    // one with the same name.
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));

    struct Row { const char* id; const char* name; float low, high, defaultValue; const char* label; };
    // Row i is checked against parameter i, so the order is part of the contract, and the first
    // nine rows must be the ones with a 0.1 step. The defaults are the layout's own, not what a
    // new processor starts with: "loud" is 35 here but 55 once the starting preset is applied.
    const Row rows[] {
        { "loud", "Presence", 0, 100, 35, "%" }, { "gas", "Gas", 0, 100, 18, "%" }, { "air", "Air", 0, 100, 40, "%" },
        { "smooth", "Smooth", 0, 100, 44, "%" }, { "harsh", "Harshness", 0, 100, 35, "%" },
        { "sprotect", "S-Protect", 0, 100, 70, "%" }, { "bus", "Bus Glue", 0, 100, 30, "%" },
        { "ceiling", "Ceiling", -3, 0, -1, "dB" }, { "mix", "Mix", 0, 100, 100, "%" },
        { "bypass", "Bypass (A/B)", 0, 1, 0, "" }, { "match", "Level Match", 0, 1, 0, "" },
        { "satchar", "Analog Voicing", 0, 2, 0, "" }, { "monitor", "Monitor", 0, 3, 0, "" },
        { "simple", "Simple View", 0, 1, 1, "" }, { "hq", "HQ", 0, 1, 1, "" },
    };
    const auto& parameters = p.getParameters();
    // A wrong count stops the test here, before the loop indexes either list out of range.
    ASSERT_EQ (parameters.size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), rows[i].id);
        EXPECT_EQ (ranged->getName (64), rows[i].name);
        EXPECT_EQ (ranged->getLabel(), rows[i].label);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, rows[i].low) << rows[i].id;
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, rows[i].high) << rows[i].id;
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), rows[i].defaultValue) << rows[i].id;
        if (i < 9)
        {
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().interval, 0.1f);
        }
    }
    auto* ceiling = p.apvts.getParameter ("ceiling");
    // Above the top of the range the value is limited: 0.7 becomes 0. Between steps it goes to the
    // nearest one: -0.33 lies 26.7 steps above -3, which rounds to 27 steps, or -0.3.
    EXPECT_FLOAT_EQ (ceiling->convertFrom0to1 (ceiling->convertTo0to1 (0.7f)), 0.0f);
    EXPECT_FLOAT_EQ (ceiling->convertFrom0to1 (ceiling->convertTo0to1 (-0.33f)), -0.3f);
}

TEST (QuorlaneLoudProcessor, StartsOnZazaAir)
{
    QuorlaneLoudProcessor p;
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Zaza Air");
    // Covers all 15 parameters. The map is keyed by pointer, not by text, so it serves for
    // iteration only; looking an id up in it would not compare the characters.
    const std::map<const char*, float> expected { { "loud", 55 }, { "gas", 28 }, { "air", 75 }, { "smooth", 40 },
                                                  { "harsh", 35 }, { "sprotect", 75 }, { "bus", 25 }, { "mix", 100 },
                                                  { "satchar", 0 }, { "ceiling", -1 }, { "simple", 1 }, { "hq", 1 },
                                                  { "bypass", 0 }, { "match", 0 }, { "monitor", 0 } };
    for (const auto& [id, v] : expected)
        EXPECT_FLOAT_EQ (valueOf (p, id), v) << id;
}

TEST (QuorlaneLoudProcessor, FactoryPresets)
{
    const auto presets = QuorlaneLoudProcessor::makeFactoryPresets();
    // Must stop the test on failure, since the lines after it read the first, fifth and last
    // entries.
    ASSERT_EQ (presets.size(), 33u);
    EXPECT_EQ (presets.front().name, "Breath");
    EXPECT_EQ (presets[4].name, "Zaza Air");
    EXPECT_EQ (presets.back().name, "Hook Finisher");

    // Categories in order of first appearance, with their sizes.
    std::vector<std::pair<juce::String, int>> categories;
    for (const auto& preset : presets)
    {
        EXPECT_TRUE (preset.factory);
        // A new tag enters with a count of 0 and the loop after it does the counting, so the first
        // preset of a category is counted once, like the others.
        if (categories.empty() || std::none_of (categories.begin(), categories.end(), [&] (auto& c) { return c.first == preset.tag; }))
            categories.push_back ({ preset.tag, 0 });
        for (auto& c : categories)
            if (c.first == preset.tag)
                ++c.second;
        for (const auto& value : preset.values)
            EXPECT_TRUE (isPresetParameter (value.id)) << value.id;
    }
    // The sizes add up to the full list: 4 + 5 + 5 + 6 + 4 + 3 + 4 + 2 = 33. Adding a preset means
    // changing both this table and the total above. The order matters too, as the vectors are
    // compared element by element.
    const std::vector<std::pair<juce::String, int>> expectedCategories {
        { "Subtle", 4 }, { "Air", 5 }, { "Energy", 5 }, { "Smooth", 6 }, { "Bright", 4 }, { "Pack", 3 }, { "General", 4 }, { "Spoken", 2 }
    };
    EXPECT_EQ (categories, expectedCategories);

    // "Radio Ready" and "PRINT Pack" hold the same values; the lists are fresh every call.
    auto find = [&] (const char* name) { return *std::find_if (presets.begin(), presets.end(), [&] (auto& p) { return p.name == name; }); };
    // The lookup returns a copy and dereferences its result without testing for the end, so both
    // names have to be in the list.
    const auto radio = find ("Radio Ready"), print = find ("PRINT Pack");
    // The loop below walks both lists with one index, so unequal lengths must end the test first.
    ASSERT_EQ (radio.values.size(), print.values.size());
    for (size_t i = 0; i < radio.values.size(); ++i)
        EXPECT_EQ (radio.values[i].value, print.values[i].value);
    auto again = QuorlaneLoudProcessor::makeFactoryPresets();
    again.front().name = "changed";
    EXPECT_EQ (QuorlaneLoudProcessor::makeFactoryPresets().front().name, "Breath");
}

TEST (QuorlaneLoudProcessor, ApplyingPresetsSetsTheCeilingAndLeavesTheSwitches)
{
    // Moves each switch away from its starting value (bypass and match to 1, hq to 0, monitor to
    // 2, simple to 0), so a preset that reset one of them would show in the last five checks.
    QuorlaneLoudProcessor p;
    const auto presets = QuorlaneLoudProcessor::makeFactoryPresets();
    for (const char* id : { "bypass", "match", "hq" })
        setValue (p, id, 1.0f - valueOf (p, id));
    setValue (p, "monitor", 2.0f);
    setValue (p, "simple", 0.0f);

    const std::pair<const char*, float> ceilings[] { { "CLUB Pack", -0.3f }, { "PRINT Pack", -0.5f }, { "Radio Ready", -0.5f },
                                                     { "STREAM Pack", -1.0f }, { "Breath", -1.0f } };
    for (const auto& [name, ceiling] : ceilings)
    {
        // -2.5 dB is the ceiling of no preset in the table, so a preset that failed to write its
        // ceiling would leave this value behind and be caught.
        setValue (p, "ceiling", -2.5f);
        ASSERT_TRUE (loud::applyFactoryPreset (p.apvts, presets, name, &p.getStateLock()));
        EXPECT_NEAR (valueOf (p, "ceiling"), ceiling, 1.0e-6) << name;
        EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), name);
    }

    // The name is matched without regard to case, yet the state keeps the spelling from the preset
    // list.
    EXPECT_TRUE (loud::applyFactoryPreset (p.apvts, presets, "zaza air"));
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Zaza Air");
    // An unknown name reports failure and must leave the current preset name as it was.
    EXPECT_FALSE (loud::applyFactoryPreset (p.apvts, presets, "No Such Preset"));
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Zaza Air");

    EXPECT_EQ (valueOf (p, "bypass"), 1.0f);
    EXPECT_EQ (valueOf (p, "match"), 1.0f);
    EXPECT_EQ (valueOf (p, "hq"), 0.0f);
    EXPECT_EQ (valueOf (p, "monitor"), 2.0f);
    EXPECT_EQ (valueOf (p, "simple"), 0.0f);
}

// A host block one and a half times the prepared size sounds exactly like two host blocks.
TEST (QuorlaneLoudProcessor, LongHostBlocksAreSliced)
{
    // 6144 samples divide evenly both ways, into 8 blocks of 768 and 24 of 256, so neither run
    // ends on a short block.
    auto input = loudtest::vocalLike (2, 512 * 12, 48000.0, 0.4f, 2);
    juce::Random::getSystemRandom().setSeed (1);

    QuorlaneLoudProcessor sliced, plain;
    // Both are prepared for 512: blocks of 768 exceed that and have to be split inside, while
    // blocks of 256 fit. The comparison is exact, so the output may not depend on where the block
    // edges fall.
    sliced.prepareToPlay (48000.0, 512);
    plain.prepareToPlay (48000.0, 512);
    auto a = input, b = input;
    runInBlocks (sliced, a, 768);
    runInBlocks (plain, b, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << i;
}

// A quality switch is heard by the host after the first block processed in the new mode, from the
// message thread: the block itself only leaves the new figure behind.
TEST (QuorlaneLoudProcessor, QualitySwitchReportsTheNewLatencyAfterTheBlock)
{
    QuorlaneLoudProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int hqLatency = p.getLatencySamples();
    EXPECT_EQ (hqLatency, p.engine.latencySamples());
    EXPECT_EQ (p.reportedLatency(), hqLatency);

    setValue (p, "hq", 0.0f);
    // Setting the parameter alone changes no latency; the engine takes up the new mode while
    // processing.
    EXPECT_EQ (p.getLatencySamples(), hqLatency);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    p.processBlock (block, noMidi);
    EXPECT_EQ (p.getLatencySamples(), hqLatency) << "the audio thread must not report";
    // Called by hand here, in place of the message thread. Only now may the host's figure move,
    // and it must end up equal to the engine's.
    p.deliverPendingLatency();
    EXPECT_LT (p.getLatencySamples(), hqLatency);
    EXPECT_EQ (p.getLatencySamples(), p.engine.latencySamples());
}

TEST (QuorlaneLoudProcessor, MonoLayoutRunsOneChannel)
{
    QuorlaneLoudProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Has to succeed before preparing, because the one-channel buffer below relies on the mono
    // layout.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 256);
    auto signal = loudtest::vocalLike (1, 256 * 40, 48000.0, 0.3f, 8);
    runInBlocks (p, signal, 256);
    EXPECT_GT (signal.getRMSLevel (0, 0, signal.getNumSamples()), 0.01f);
    // A single channel has nothing to be compared with, so the correlation meter rests at exactly
    // 1.
    EXPECT_EQ (p.engine.getCorrelation(), 1.0f);

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // Input and output must have the same width: one channel in and two out is refused.
    EXPECT_FALSE (p.checkBusesLayoutSupported (monoToStereo));
}

// The published loudness and true peak agree with the outside reference on the processor's own
// output, fed in host blocks of 0.1 s.
TEST (QuorlaneLoudProcessor, ReadoutsAgreeWithTheReference)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        QuorlaneLoudProcessor p;
        // 4410 or 4800 samples, so the 20 seconds of signal make 200 blocks.
        const int block = static_cast<int> (rate / 10);
        p.prepareToPlay (rate, block);

        const int n = static_cast<int> (20.0 * rate);
        auto signal = loudtest::vocalLike (2, n, rate, 0.5f, 12);
        // The mode flags must cover each figure queried later: momentary, short-term and true
        // peak. The deleter frees the state when the loop body ends.
        std::unique_ptr<ebur128_state, loudtest::Ebur128Deleter> reference (
            ebur128_init (2, static_cast<unsigned long> (rate), EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK));
        std::vector<float> interleaved (static_cast<size_t> (block * 2));

        double worstMomentary = 0.0, worstShortTerm = 0.0;
        float largestPublishedPeakDb = -100.0f;
        int blocksDone = 0;
        loudtest::inBlocks (signal, block, [&] (juce::AudioBuffer<float>& view) {
            // Has to come first: it replaces the view with the output, and that output is what the
            // reference must measure.
            p.processBlock (view, noMidi);
            for (int i = 0; i < view.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    interleaved[static_cast<size_t> (i * 2 + ch)] = view.getSample (ch, i);
            ebur128_add_frames_float (reference.get(), interleaved.data(), static_cast<size_t> (view.getNumSamples()));
            // The reference keeps the highest true peak of the whole run, so the highest of the
            // per-block readings is what can be compared with it.
            largestPublishedPeakDb = std::max (largestPublishedPeakDb, p.engine.getTruePeakDb());
            // 30 blocks of 0.1 s fill the 3-second window of the short-term loudness. Earlier
            // readings would cover a partly filled window.
            if (++blocksDone >= 30)
            {
                double m = 0.0, s = 0.0;
                ebur128_loudness_momentary (reference.get(), &m);
                ebur128_loudness_shortterm (reference.get(), &s);
                worstMomentary = std::max (worstMomentary, std::abs (m - p.engine.getMomentaryLufs()));
                worstShortTerm = std::max (worstShortTerm, std::abs (s - p.engine.getShortTermLufs()));
            }
        });
        EXPECT_LT (worstMomentary, 0.1) << rate;
        EXPECT_LT (worstShortTerm, 0.1) << rate;

        double referencePeak = 0.0;
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            double pk = 0.0;
            ebur128_true_peak (reference.get(), ch, &pk);
            referencePeak = std::max (referencePeak, pk);
        }
        // The reference gives its peak as a linear gain, hence the conversion to dB.
        EXPECT_NEAR (largestPublishedPeakDb, loudtest::gainToDb (referencePeak), 0.2) << rate;
    }
}

// One case of the ceiling test: the sample rate and whether "hq" is on.
struct HotSetting
{
    double rate;
    bool hq;
};

class QuorlaneLoudCeiling : public ::testing::TestWithParam<HotSetting> {};

/** Drums: kicks (a falling sine) and snares (a noise burst over a tone) on every beat at 120
    BPM, hot enough to hit the ceiling hard. */
juce::AudioBuffer<float> drums (int samples, double rate, float amplitude)
{
    // Beats alternate, even ones a kick and odd ones a snare. A beat is half a second, 24000
    // samples at 48 kHz. The fixed seed makes the noise the same on every run.
    juce::AudioBuffer<float> b (2, samples);
    juce::Random random (808);
    const int beat = static_cast<int> (0.5 * rate);
    double phase = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const int inBeat = i % beat;
        const bool snare = (i / beat) % 2 == 1;
        // Time restarts with each beat, which restarts the decaying envelopes.
        const double t = inBeat / rate;
        float v;
        if (snare)
        {
            v = static_cast<float> (std::exp (-t * 18.0) * (0.7 * (2.0 * random.nextFloat() - 1.0)
                                                          + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t)));
        }
        else
        {
            // The kick's pitch falls from 230 Hz at the hit to about 59 Hz after 0.1 s. Adding up
            // the phase sample by sample keeps the sine continuous while its frequency changes.
            phase += 2.0 * juce::MathConstants<double>::pi * (50.0 + 180.0 * std::exp (-t * 30.0)) / rate;
            // Noise over the first 40 samples gives the kick a hard attack.
            v = static_cast<float> (std::exp (-t * 7.0) * std::sin (phase) + (inBeat < 40 ? 0.6 * (2.0 * random.nextFloat() - 1.0) : 0.0));
        }
        b.setSample (0, i, amplitude * v);
        // The right channel is 7 % lower, so the two channels are not identical.
        b.setSample (1, i, amplitude * v * 0.93f);
    }
    return b;
}

/** Every amount of the product at its maximum. */
void everyAmountAtMaximum (QuorlaneLoudProcessor& p)
{
    // Leaves the ceiling and the switches alone; the caller sets the ceiling and "hq" itself.
    for (const char* id : { "loud", "gas", "air", "smooth", "harsh", "sprotect", "bus", "mix" })
        setValue (p, id, 100.0f);
}

// Hot material through the whole processor: the demo driven +18 dB with air, gas and bus at
// full, clipped square bursts, a full-scale quarter-rate sine at 45 degrees, drums and noise with
// every amount at its maximum, and noise with presence, gas and air at full. At every ceiling no
// sample passes it, the outside reference reads at most 0.02 dB over it and the product's own
// true-peak reading at most 0.1 dB.
TEST_P (QuorlaneLoudCeiling, HoldsEveryCeilingOnHotMaterial)
{
    const auto c = GetParam();
    // Half a second, which is also one beat of drums(), so the two parts of drums below hold
    // exactly one kick and one snare.
    const int part = static_cast<int> (0.5 * c.rate);
    const auto hot = [&] (int material) {
        juce::AudioBuffer<float> signal (2, part * 3);
        if (material == 0)
        {
            // +18 dB on a level of 0.5 is a gain of about 3.97.
            auto demo = loudtest::vocalLike (2, part, c.rate, loudtest::dbToGain (18.0) * 0.5f, 3);
            auto squares = loudtest::clippedSquareBursts (2, part, c.rate, 1.6f);
            // At a quarter of the sample rate and 45 degrees, the samples fall at 0.707 of the
            // sine's peak. The true peak is about 3 dB above them, so looking at samples alone
            // would miss it.
            auto sine = loudtest::quarterRateSine (2, part, 1.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                signal.copyFrom (ch, 0, demo, ch, 0, part);
                signal.copyFrom (ch, part, squares, ch, 0, part);
                signal.copyFrom (ch, 2 * part, sine, ch, 0, part);
            }
        }
        else
        {
            auto beats = drums (2 * part, c.rate, 4.0f);
            auto noise = loudtest::noise (2, part, 0.9f, 17);
            for (int ch = 0; ch < 2; ++ch)
            {
                signal.copyFrom (ch, 0, beats, ch, 0, 2 * part);
                signal.copyFrom (ch, 2 * part, noise, ch, 0, part);
            }
        }
        return signal;
    };

    // material picks the branch of hot(), 0 for demo, squares and sine, any other value for drums
    // and noise; apply sets the amounts.
    struct Setting
    {
        const char* name;
        int material;
        std::function<void (QuorlaneLoudProcessor&)> apply;
    };
    const Setting settings[] {
        { "air, gas and bus at full", 0, [] (QuorlaneLoudProcessor& p) {
              setValue (p, "air", 100.0f);
              setValue (p, "gas", 100.0f);
              setValue (p, "bus", 100.0f);
          } },
        { "every amount at full on drums and noise", 1, everyAmountAtMaximum },
        { "presence, gas and air at full on drums and noise", 1, [] (QuorlaneLoudProcessor& p) {
              setValue (p, "loud", 100.0f);
              setValue (p, "gas", 100.0f);
              setValue (p, "air", 100.0f);
          } },
    };

    double worstReferenceOverDb = -100.0;
    for (const auto& setting : settings)
    {
        for (float ceilingDb : { 0.0f, -0.3f, -1.0f, -3.0f })
        {
            SCOPED_TRACE (juce::String (setting.name) + ", ceiling " + juce::String (ceilingDb, 1) + " dB");
            // A new processor for each combination, so no gain reduction or meter reading carries
            // over from the previous ceiling.
            QuorlaneLoudProcessor p;
            setting.apply (p);
            setValue (p, "ceiling", ceilingDb);
            setValue (p, "hq", c.hq ? 1.0f : 0.0f);
            // Comes after the settings, so preparation already sees the chosen quality and
            // ceiling.
            p.prepareToPlay (c.rate, 512);

            // Built again each time, because processing overwrites it.
            auto signal = hot (setting.material);
            float worstPublishedDb = -100.0f;
            loudtest::inBlocks (signal, 512, [&] (juce::AudioBuffer<float>& view) {
                p.processBlock (view, noMidi);
                // The meter is read after every block and the highest reading kept, since the
                // loudest moment may lie in any of them.
                worstPublishedDb = std::max (worstPublishedDb, p.engine.getTruePeakDb());
            });

            const float ceiling = loudtest::dbToGain (ceilingDb);
            // The factor leaves room for float rounding only, about 0.00001 dB.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (signal.getMagnitude (ch, 0, signal.getNumSamples()), ceiling * 1.000001f);
            // Differences in dB, positive when over: a reading of -0.95 at a ceiling of -1 gives
            // 0.05, within the meter's 0.1 but too much for the reference's 0.02.
            const double meterOverDb = worstPublishedDb - ceilingDb;
            const double referenceOverDb = loudtest::gainToDb (loudtest::referenceTruePeak (signal, c.rate)) - ceilingDb;
            EXPECT_LE (meterOverDb, 0.1);
            EXPECT_LE (referenceOverDb, 0.02);
            worstReferenceOverDb = std::max (worstReferenceOverDb, referenceOverDb);
        }
    }
    RecordProperty ("worst_reference_over_ceiling_db", juce::String (worstReferenceOverDb, 3).toStdString());
}

// Each of the six cases runs three settings at four ceilings, so the suite processes 72 signals of
// 1.5 seconds.
INSTANTIATE_TEST_SUITE_P (RatesAndQuality, QuorlaneLoudCeiling,
                          ::testing::Values (HotSetting { 44100.0, true }, HotSetting { 44100.0, false },
                                             HotSetting { 48000.0, true }, HotSetting { 48000.0, false },
                                             HotSetting { 96000.0, true }, HotSetting { 96000.0, false }));

TEST (QuorlaneLoudProcessor, DemoRendererPublishesWithoutTouchingTheHostPath)
{
    QuorlaneLoudProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);   // as a host does before preparing
    p.prepareToPlay (48000.0, 256);
    // Asking for no blocks must leave the meter at 0, which shows that the later reading comes
    // from the 200 blocks. processBlock is not called in this test.
    p.renderDemoBlocks (0);
    EXPECT_EQ (p.engine.getOutputPeak(), 0.0f);
    p.renderDemoBlocks (200);
    EXPECT_GT (p.engine.getOutputPeak(), 0.01f);
    EXPECT_GT (p.engine.getShortTermLufs(), -60.0f);
}

} // namespace
