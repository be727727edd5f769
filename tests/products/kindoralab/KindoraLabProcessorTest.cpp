#include <gtest/gtest.h>

#include "ApplyPreset.h"
#include "BypassRoundTrip.h"
#include "SwitchSmoothness.h"
#include "BundleAlignment.h"
#include "KindoraLabProcessor.h"
#include "LatencyCheck.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

#include <cmath>
#include <map>

namespace
{

juce::MidiBuffer noMidi;

float valueOf (KindoraLabProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

void setValue (KindoraLabProcessor& p, const char* id, float v)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

/** A host's transport: a tempo and a position that the test moves on after every block. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    bool givesPosition = true;   // some hosts play without saying where

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        if (givesPosition)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int samples, double rate) { ppq += samples * bpm / (60.0 * rate); }
};

/** Plays a buffer through the processor in host blocks, moving the play head along. */
void play (KindoraLabProcessor& p, TestPlayHead& head, juce::AudioBuffer<float>& signal, int block, double rate)
{
    float* pointers[2] {};
    for (int start = 0; start < signal.getNumSamples(); start += block)
    {
        const int n = std::min (block, signal.getNumSamples() - start);
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            pointers[ch] = signal.getWritePointer (ch) + start;
        juce::AudioBuffer<float> view (pointers, signal.getNumChannels(), n);
        p.processBlock (view, noMidi);
        head.advance (n, rate);
    }
}

juce::AudioBuffer<float> vocalLike (int samples, double rate)
{
    juce::AudioBuffer<float> b (2, samples);
    juce::Random random (11);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const double syllable = std::fmod (t, 0.6) < 0.4 ? 1.0 : 0.0;
        const double v = syllable * (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * t))
                       + 0.02 * (random.nextFloat() * 2.0f - 1.0f);
        b.setSample (0, i, static_cast<float> (v));
        b.setSample (1, i, static_cast<float> (0.9 * v));
    }
    return b;
}

//==============================================================================
TEST (KindoraLabProcessor, IdentityAndLayout)
{
    KindoraLabProcessor p;
    EXPECT_EQ (p.getName(), "Kindora Lab");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
    EXPECT_FALSE (p.acceptsMidi());

    const char* ids[] { "throw", "demon", "width", "phone", "reverse", "stutter", "space", "decay", "size", "duck",
                        "freeze", "mix", "sync", "bypass", "match", "monitor", "simple" };
    const char* names[] { "Throw", "Demon", "Width", "Phone", "Reverse", "Stutter", "Space", "Decay", "Size", "Duck",
                          "Freeze", "Mix", "Throw Sync", "Bypass (A/B)", "Loudness Match", "Monitor", "Simple View" };
    const float defaults[] { 18, 0, 30, 0, 12, 0, 25, 78, 85, 0, 0, 100, 4, 0, 0, 0, 1 };
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 17);
    for (int i = 0; i < 17; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), ids[i]);
        EXPECT_EQ (ranged->getName (64), names[i]);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), defaults[i]) << ids[i];
    }
    auto* sync = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("sync"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->choices, makeSyncDivisionNames());
}

TEST (KindoraLabProcessor, StartsOnBehindYou)
{
    KindoraLabProcessor p;
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Behind You");
    const std::map<const char*, float> expected { { "throw", 35 }, { "demon", 10 }, { "width", 70 }, { "phone", 0 },
                                                  { "reverse", 40 }, { "stutter", 0 }, { "space", 55 }, { "decay", 60 },
                                                  { "size", 70 }, { "mix", 100 }, { "duck", 0 }, { "sync", 4 }, { "freeze", 0 } };
    for (const auto& [id, v] : expected)
        EXPECT_FLOAT_EQ (valueOf (p, id), v) << id;
}

TEST (KindoraLabProcessor, FactoryPresets)
{
    const auto presets = KindoraLabProcessor::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 29u);
    EXPECT_EQ (presets[3].name, "Behind You");
    std::vector<std::pair<juce::String, int>> categories;
    for (const auto& preset : presets)
    {
        if (categories.empty() || categories.back().first != preset.tag)
            categories.push_back ({ preset.tag, 0 });
        ++categories.back().second;
        for (const auto& v : preset.values)
        {
            EXPECT_NE (v.id, "duck");
            EXPECT_NE (v.id, "freeze");
            if (v.id == "mix")
            {
                EXPECT_EQ (v.value, 100.0f);
            }
        }
    }
    const std::vector<std::pair<juce::String, int>> expected { { "Subtle", 3 }, { "Space", 6 }, { "Ambient", 4 }, { "Width", 3 },
                                                               { "Demon", 4 }, { "Lo-Fi", 3 }, { "Glitch", 3 }, { "Reverse", 3 } };
    EXPECT_EQ (categories, expected);

    // Applying a preset never moves the throw division or freeze.
    KindoraLabProcessor p;
    setValue (p, "sync", 0.0f);
    for (const auto& preset : presets)
    {
        applyPreset (p.apvts, preset);
        EXPECT_EQ (valueOf (p, "sync"), 0.0f) << preset.name;
        EXPECT_EQ (valueOf (p, "freeze"), 0.0f) << preset.name;
    }
}

// The echo time through the processor, from the host's tempo, in host blocks of 64 and 512.
TEST (KindoraLabProcessor, ThrowFollowsTheHostTempo)
{
    for (int block : { 64, 512 })
    {
        KindoraLabProcessor p;
        TestPlayHead head;
        head.bpm = 150.0;
        p.setPlayHead (&head);
        for (const char* id : { "demon", "width", "phone", "reverse", "stutter", "space" })
            setValue (p, id, 0.0f);
        setValue (p, "throw", 100.0f);
        setValue (p, "sync", 6.0f);   // 1/16 at 150 BPM: 4800 samples
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> signal (2, 12000);
        signal.clear();
        signal.setSample (0, 0, 0.5f);
        play (p, head, signal, block, 48000.0);
        // The echo still ducks a little under the impulse's decaying envelope, 100 ms on.
        EXPECT_NEAR (signal.getSample (1, 4800), 0.3f, 1.0e-3f) << block;
        EXPECT_NEAR (signal.getSample (0, 9600), 0.3f * 0.45f, 1.0e-3f) << block;
        EXPECT_NEAR (p.engine.getThrowDelayMs(), 100.0f, 1.0e-3f);
        EXPECT_DOUBLE_EQ (p.engine.getTempoBpm(), 150.0);
        p.setPlayHead (nullptr);
    }
}

/** The stutter gate's gain: a constant input through STUTTER alone. */
juce::AudioBuffer<float> gateOf (int hostBlock, int prepared, double bpm, bool givesPosition = true)
{
    KindoraLabProcessor p;
    TestPlayHead head;
    head.bpm = bpm;
    head.givesPosition = givesPosition;
    p.setPlayHead (&head);
    for (const char* id : { "throw", "demon", "width", "phone", "reverse", "space" })
        setValue (p, id, 0.0f);
    setValue (p, "stutter", 50.0f);
    p.prepareToPlay (48000.0, prepared);
    juce::AudioBuffer<float> signal (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (ch, i, 0.5f);
    play (p, head, signal, hostBlock, 48000.0);
    p.setPlayHead (nullptr);
    return signal;
}

// A host that plays but never says where does not send the beat back to 0 every block (which at
// 512-sample blocks kept the gate open for good): the gate counts on from the last position, here
// the start, and moves exactly as it does with a position.
TEST (KindoraLabProcessor, StutterKeepsCountingWhenTheHostGivesNoPosition)
{
    const auto withPosition = gateOf (512, 512, 120.0, true);
    const auto without = gateOf (512, 512, 120.0, false);
    float lowest = 1.0f;
    for (int i = 0; i < without.getNumSamples(); ++i)
    {
        ASSERT_NEAR (without.getSample (0, i), withPosition.getSample (0, i), 1.0e-5f) << i;
        lowest = std::min (lowest, without.getSample (0, i));
    }
    EXPECT_LT (lowest, 0.3f) << "the gate closes";
}

// Locked to the transport, the gate changes every 3000 samples at 120 BPM with stutter at 50 %,
// each edge within a sample; a host's long blocks cut into slices give the same gate as short ones.
TEST (KindoraLabProcessor, StutterIsLockedToTheBeat)
{
    const auto gate = gateOf (64, 64, 120.0);
    const float open = 0.5f, closed = 0.25f, middle = 0.5f * (open + closed);
    for (int edge = 3000; edge < 45000; edge += 3000)
    {
        // The smoothed gate crosses halfway about one time constant (1.5 ms = 72 samples) after
        // the edge; find the crossing and check the edges are evenly spaced.
        const bool falling = (edge / 3000) % 2 == 1;
        int crossing = -1;
        for (int i = edge; i < edge + 200; ++i)
            if ((gate.getSample (0, i) - middle) * (gate.getSample (0, i - 1) - middle) <= 0.0f)
            {
                crossing = i;
                break;
            }
        ASSERT_GE (crossing, 0) << edge;
        EXPECT_NEAR (crossing - edge, 50, 1) << (falling ? "falling " : "rising ") << edge;
    }

    // At 117.3 BPM no gate edge falls on a whole sample within the run (at 117 every 13th edge
    // of a quarter-beat gate does, and rounding of the host position may then move it).
    const auto sliced = gateOf (1000, 512, 117.3);
    const auto plain = gateOf (64, 64, 117.3);
    float worst = 0.0f;
    for (int i = 0; i < plain.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (sliced.getSample (0, i) - plain.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-6f);
}

// "Kindora Hell" with the transport running: the same 10 s of vocal in host blocks of 64, 512 and
// 1000 (on prepares of 64, 512 and 512) gives the same output. The tempo keeps every gate edge off
// a whole sample (see the stutter test).
TEST (KindoraLabProcessor, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto input = vocalLike (48000 * 10, 48000.0);
    auto render = [&] (int block, int prepared) {
        KindoraLabProcessor p;
        TestPlayHead head;
        head.bpm = 117.3;
        p.setPlayHead (&head);
        for (const auto& preset : KindoraLabProcessor::makeFactoryPresets())
            if (preset.name == "Kindora Hell")
                applyPreset (p.apvts, preset);
        p.prepareToPlay (48000.0, prepared);
        auto out = input;
        play (p, head, out, block, 48000.0);
        p.setPlayHead (nullptr);
        return out;
    };
    const auto reference = render (64, 64);
    for (const auto& [block, prepared] : { std::pair { 512, 512 }, std::pair { 1000, 512 } })
    {
        const auto other = render (block, prepared);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (reference.getSample (ch, i) - other.getSample (ch, i)));
        EXPECT_LT (worst, 1.0e-6f) << block << " on " << prepared;
    }
}

TEST (KindoraLabProcessor, HostTempoRules)
{
    KindoraLabProcessor p;
    p.prepareToPlay (48000.0, 256);
    TestPlayHead head;
    head.bpm = 0.0;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    p.processBlock (block, noMidi);
    EXPECT_DOUBLE_EQ (p.engine.getTempoBpm(), 120.0);
    head.bpm = 97.0;
    p.processBlock (block, noMidi);
    EXPECT_DOUBLE_EQ (p.engine.getTempoBpm(), 97.0);
    p.setPlayHead (nullptr);
    p.processBlock (block, noMidi);
    EXPECT_DOUBLE_EQ (p.engine.getTempoBpm(), 97.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

//==============================================================================
qrltest::ProcessorFactory factory()
{
    return [] { return std::make_unique<KindoraLabProcessor>(); };
}

TEST (KindoraLabHarness, NoLatencyAndBypassIsTheInput)
{
    const auto result = qrltest::checkLatency (factory(), qrltest::LatencyOptions {});
    EXPECT_TRUE (result.passed) << result.message;
    for (const auto& m : result.measurements)
        EXPECT_EQ (m.reported, 0);
}

TEST (KindoraLabHarness, LeavingBypassReplaysNothing)
{
    const auto result = qrltest::checkBypassRoundTrip (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (KindoraLabHarness, StateSurvivesAnyHostData)
{
    const auto result = qrltest::fuzzState (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (KindoraLabHarness, AudioThreadNeverAllocatesAndStaysFinite)
{
    qrltest::RealTimeSafetyOptions options;
    options.skipParameters = { "simple" };
    // The listening-only monitor runs after the limiter; see the Quorlane Loud harness test.
    options.largestOutput = 8.0f;
    const auto result = qrltest::checkRealTimeSafety (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// Into bypass and out of it again: one shared crossfade, so a steady tone does not click at
// either edge although the processed signal differs from the dry one.
TEST (KindoraLabHarness, BypassSwitchesWithoutAClick)
{
    const auto result = qrltest::checkBypassIsSmooth (factory(), qrltest::Settings { { "phone", 100.0f } });
    EXPECT_TRUE (result.passed) << result.message;
}

// MIX automated from 100 % to 0 and back between two blocks glides per sample instead of
// stepping once per block.
TEST (KindoraLabHarness, MixGlidesInsteadOfSteppingPerBlock)
{
    qrltest::SwitchOptions options;
    options.setup.blockSize = 512;
    options.setup.settings = qrltest::Settings { { "phone", 100.0f } };
    options.switched = { { "mix", 0.0f } };
    options.switchedBack = { { "mix", 100.0f } };
    const auto result = qrltest::checkSwitchIsSmooth (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

} // namespace
