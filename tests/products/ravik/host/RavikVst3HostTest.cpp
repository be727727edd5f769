// Loads the built "Quorlane Ravik.vst3" through the framework's own VST3 hosting, the way a
// host does, and plays it: only the bundle's public interfaces are used here.

#include "RavikTestHome.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

constexpr int productParameters = 151;

qrltest::Vst3Bundle& bundle()
{
    // One scan for the whole binary, as a host keeps its plug-in list.
    static qrltest::Vst3Bundle b (qrltest::Vst3Bundle::bundleOfModule (juce::File (RAVIK_VST3_MODULE)));
    return b;
}

class RavikVst3Host : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (bundle().isLoaded()) << bundle().error(); }
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (128) == name)
            return parameter;
    return nullptr;
}

//==============================================================================
TEST_F (RavikVst3Host, DescribesItselfAsTheRavikInstrument)
{
    qrltest::Vst3Expectations expected;
    expected.name = "Quorlane Ravik";
    expected.category = "Instrument|Synth";
    expected.isInstrument = true;
    expected.numInputChannels = 0;
    expected.numOutputChannels = 2;
    expected.acceptsMidi = true;
    expected.tailSeconds = 6.0;
    expected.productParameters = productParameters;
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;

    // The product's 151 parameters, then what the VST3 client adds for hosts: a bypass switch and
    // the parameters that carry MIDI controllers (16 channels of 130), as VST3 has no CC events.
    auto p = bundle().load();
    ASSERT_NE (p, nullptr);
    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), productParameters + 1 + 16 * 130);
    EXPECT_EQ (parameters.getFirst()->getName (64), "Output");
    EXPECT_EQ (parameters[productParameters - 1]->getName (64), "Width Amount");
    EXPECT_EQ (parameters[productParameters]->getName (64), "Bypass");
    for (int i = productParameters + 1; i < parameters.size(); ++i)
        ASSERT_TRUE (parameters[i]->getName (64).startsWith ("MIDI CC ")) << i;
}

TEST_F (RavikVst3Host, DescriptionCheckReportsWhatDiffers)
{
    qrltest::Vst3Expectations wrong;
    wrong.name = "Quorlane Ravik";
    wrong.numInputChannels = 2;
    wrong.productParameters = productParameters;
    wrong.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), wrong);
    EXPECT_FALSE (result.passed);
    EXPECT_TRUE (result.message.contains ("input channels is \"0\", expected \"2\"")) << result.message;
    EXPECT_TRUE (result.message.contains ("instrument flag")) << result.message;
    EXPECT_TRUE (result.message.contains ("not one of the product's parameters")) << result.message;
}

TEST_F (RavikVst3Host, PlaysAtEveryRateAndBlockSize)
{
    qrltest::Vst3PlayOptions options;

    // Without the delay the note has no tail: "all sound off" must leave (near) silence at once.
    options.setup = [] (juce::AudioPluginInstance& p)
    {
        auto* delay = parameterNamed (p, "Delay On");
        ASSERT_NE (delay, nullptr);
        delay->setValueNotifyingHost (0.0f);
    };

    options.stimulus = [] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, int start, double rate)
    {
        const int noteOnAt = (int) (0.02 * rate), allOffAt = (int) (0.12 * rate);
        const int n = block.getNumSamples();
        if (noteOnAt >= start && noteOnAt < start + n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), noteOnAt - start);
        if (allOffAt >= start && allOffAt < start + n)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), allOffAt - start);
    };

    // Peaks before the note, while it sounds, and after "all sound off" (once the output DC
    // blocker has settled).
    options.check = [] (const qrltest::Vst3Capture& c) -> juce::String
    {
        const double rate = c.sampleRate;
        const int noteOnAt = (int) (0.02 * rate), allOffAt = (int) (0.12 * rate);
        const int quietFrom = allOffAt + (int) (0.06 * rate);
        float beforeNote = 0.0f, sounding = 0.0f, afterAllSoundOff = 0.0f;

        for (int t = 0; t < c.output.getNumSamples(); ++t)
        {
            const float v = juce::jmax (std::abs (c.output.getSample (0, t)), std::abs (c.output.getSample (1, t)));
            if (t < noteOnAt)
                beforeNote = juce::jmax (beforeNote, v);
            else if (t >= noteOnAt + (int) (0.02 * rate) && t < allOffAt)
                sounding = juce::jmax (sounding, v);
            else if (t >= quietFrom)
                afterAllSoundOff = juce::jmax (afterAllSoundOff, v);
        }

        if (! c.finite)
            return "non-finite output";
        if (beforeNote != 0.0f)
            return "sound before the note: " + juce::String (beforeNote);
        if (! (sounding > 0.02f))
            return "the note is too quiet: " + juce::String (sounding);
        if (! (afterAllSoundOff < 0.01f * sounding))
            return "sound after all sound off: " + juce::String (afterAllSoundOff);
        return {};
    };

    const auto result = qrltest::checkVst3Playback (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (RavikVst3Host, StateRoundTripsThroughTheHostInterface)
{
    // Range ends are exact for every kind of parameter (float, int, switch, choice).
    qrltest::Vst3StateOptions options;
    options.productParameters = productParameters;
    options.changes = { { 0, 1.0f }, { 4, 1.0f }, { 9, 0.0f }, { 40, 0.0f }, { 75, 1.0f }, { 120, 1.0f }, { 150, 1.0f } };
    const auto chosen = qrltest::checkVst3StateRoundTrip (bundle(), options);
    EXPECT_TRUE (chosen.passed) << chosen.message;

    // Every product parameter at once, each at an end or on a step.
    options.changes.clear();
    const auto everything = qrltest::checkVst3StateRoundTrip (bundle(), options);
    EXPECT_TRUE (everything.passed) << everything.message;
}

TEST_F (RavikVst3Host, EveryParameterReadsBackTheSavedStateAfterRandomValues)
{
    qrltest::Vst3SwitchRestoreOptions options;
    options.productParameters = productParameters;
    options.seeds = { 3, 17, 2024, 99991 };
    const auto result = qrltest::checkVst3RestoreOverRandomValues (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (RavikVst3Host, SurvivesParameterChangesWhileProcessing)
{
    qrltest::Vst3FuzzOptions options;
    options.productParameters = productParameters;
    options.stimulus = [] (juce::AudioBuffer<float>&, juce::MidiBuffer& midi, int block, juce::Random& random)
    {
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (60), 0.5f + 0.5f * random.nextFloat()), random.nextInt (256));
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    };

    const auto result = qrltest::fuzzVst3Parameters (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (RavikVst3Host, OpensItsOwnEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto instance = bundle().load();
    ASSERT_NE (instance, nullptr) << bundle().error();
    ASSERT_TRUE (instance->hasEditor());

    // The host's window takes the size of the product's painted editor (1360 x 800 at most,
    // shrunk to fit a small screen), not the generic parameter list.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GE (editor->getWidth(), 680);
    EXPECT_LE (editor->getWidth(), 1360);
    EXPECT_NEAR ((double) editor->getWidth() / juce::jmax (1, editor->getHeight()), 1360.0 / 800.0, 0.02);
    editor.reset();
}

} // namespace
