// Loads the built "Quorlane Ravik.vst3" through the framework's own VST3 hosting, the way a
// host does, and plays it: only the bundle's public interfaces are used here.

#include "RavikTestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

juce::File bundle()
{
    // <bundle>/Contents/<architecture>/<module>.so
    return juce::File (RAVIK_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

class RavikVst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format().findAllTypesForFile (found, bundle().getFullPathName());
        if (found.size() == 1)
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    void SetUp() override { ASSERT_NE (description, nullptr) << "no plug-in found in " << bundle().getFullPathName(); }

    static juce::VST3PluginFormat& format()
    {
        static juce::VST3PluginFormat f;
        return f;
    }

    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format().createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (128) == name)
                return parameter;
        return nullptr;
    }

    static std::unique_ptr<juce::PluginDescription> description;
};

std::unique_ptr<juce::PluginDescription> RavikVst3Host::description;

constexpr int productParameters = 151;

bool allFinite (const juce::AudioBuffer<float>& b, int numSamples)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** Plays a MIDI script through the instance in host blocks of blockSize and returns the peak of
    each of three windows: before the note, while it sounds, and after "all sound off". */
struct PlayResult
{
    float beforeNote = 0.0f, sounding = 0.0f, afterAllSoundOff = 0.0f;
    bool finite = true;
};

PlayResult play (juce::AudioPluginInstance& p, double sampleRate, int blockSize, int prepared)
{
    p.releaseResources();
    p.setRateAndBufferSizeDetails (sampleRate, prepared);
    p.prepareToPlay (sampleRate, prepared);

    const int noteOnAt = (int) (0.02 * sampleRate);
    const int allOffAt = (int) (0.12 * sampleRate);
    const int total = (int) (0.25 * sampleRate);
    const int quietFrom = allOffAt + (int) (0.06 * sampleRate); // the output DC blocker has settled

    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    PlayResult r;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        midi.clear();

        if (noteOnAt >= start && noteOnAt < start + n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), noteOnAt - start);
        if (allOffAt >= start && allOffAt < start + n)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), allOffAt - start);

        p.processBlock (buffer, midi);
        r.finite = r.finite && allFinite (buffer, n);

        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            const float v = juce::jmax (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)));
            if (t < noteOnAt)
                r.beforeNote = juce::jmax (r.beforeNote, v);
            else if (t >= noteOnAt + (int) (0.02 * sampleRate) && t < allOffAt)
                r.sounding = juce::jmax (r.sounding, v);
            else if (t >= quietFrom)
                r.afterAllSoundOff = juce::jmax (r.afterAllSoundOff, v);
        }
    }

    return r;
}

//==============================================================================
TEST_F (RavikVst3Host, DescribesItselfAsTheRavikInstrument)
{
    EXPECT_EQ (description->name, "Quorlane Ravik");
    EXPECT_EQ (description->descriptiveName, "Quorlane Ravik");
    EXPECT_EQ (description->manufacturerName, "Quorlane");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->category, "Instrument|Synth");
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Quorlane Ravik");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 6.0);

    // The product's 151 parameters, then what the VST3 client adds for hosts: a bypass switch and
    // the parameters that carry MIDI controllers (16 channels of 130), as VST3 has no CC events.
    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), productParameters + 1 + 16 * 130);
    EXPECT_EQ (parameters.getFirst()->getName (64), "Output");
    EXPECT_EQ (parameters[productParameters - 1]->getName (64), "Width Amount");
    EXPECT_EQ (parameters[productParameters]->getName (64), "Bypass");
    for (int i = productParameters + 1; i < parameters.size(); ++i)
        ASSERT_TRUE (parameters[i]->getName (64).startsWith ("MIDI CC ")) << i;
}

TEST_F (RavikVst3Host, PlaysAtEveryRateAndBlockSize)
{
    auto p = load();
    ASSERT_NE (p, nullptr);

    // Without the delay the note has no tail: "all sound off" must leave (near) silence at once.
    auto* delay = parameterNamed (*p, "Delay On");
    ASSERT_NE (delay, nullptr);
    delay->setValueNotifyingHost (0.0f);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            const auto r = play (*p, rate, blockSize, blockSize);
            EXPECT_TRUE (r.finite);
            EXPECT_EQ (r.beforeNote, 0.0f);
            EXPECT_GT (r.sounding, 0.02f);
            EXPECT_LT (r.afterAllSoundOff, 0.01f * r.sounding);
        }
    }
}

TEST_F (RavikVst3Host, StateRoundTripsThroughTheHostInterface)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // Range ends are exact for every kind of parameter (float, int, switch, choice).
    auto& parameters = first->getParameters();
    struct Change { int index; float value; };
    const Change changes[] = { { 0, 1.0f }, { 4, 1.0f }, { 9, 0.0f }, { 40, 0.0f }, { 75, 1.0f }, { 120, 1.0f }, { 150, 1.0f } };
    for (const auto& c : changes)
        parameters[c.index]->setValueNotifyingHost (c.value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto& restored = second->getParameters();
    ASSERT_EQ (restored.size(), parameters.size());
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& c : changes)
        EXPECT_EQ (restored[c.index]->getValue(), c.value) << restored[c.index]->getName (64);
    for (int i = 0; i < productParameters; ++i)
        EXPECT_NEAR (restored[i]->getValue(), parameters[i]->getValue(), 1e-6f) << parameters[i]->getName (64);
}

// A host's validation: every parameter, in a shuffled order, set to a random raw value through the
// VST3 interface (switches and choices included, so a switch may get 0.64), the state saved, every
// parameter set to other random values, the state restored. Each must then read back the saved
// value, exactly as a fresh instance reports it after restoring the same state (a switch set to
// 0.64 was saved as on and reads 1).
TEST_F (RavikVst3Host, EveryParameterReadsBackTheSavedStateAfterRandomValues)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // The product's own parameters; the wrapper's MIDI controller parameters follow them.
    auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), productParameters);

    for (const int seed : { 3, 17, 2024, 99991 })
    {
        juce::Random random (seed);
        std::vector<int> order ((size_t) productParameters);
        for (int i = 0; i < productParameters; ++i)
            order[(size_t) i] = i;

        const auto shuffle = [&]
        {
            for (int i = (int) order.size() - 1; i > 0; --i)
                std::swap (order[(size_t) i], order[(size_t) random.nextInt (i + 1)]);
        };

        shuffle();
        for (const int i : order)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        ASSERT_GT (state.getSize(), 8u);

        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        std::vector<float> saved;
        for (int i = 0; i < productParameters; ++i)
            saved.push_back (fresh->getParameters()[i]->getValue());

        shuffle();
        for (const int i : order)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        instance->setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < productParameters; ++i)
            EXPECT_NEAR (parameters[i]->getValue(), saved[(size_t) i], 1e-6f)
                << parameters[i]->getName (64) << " seed " << seed;
    }
}

TEST_F (RavikVst3Host, SurvivesParameterChangesWhileProcessing)
{
    auto p = load (48000.0, 256);
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);

    juce::Random random (20240611);
    auto& parameters = p->getParameters();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int firstNonFinite = -1;
    float peak = 0.0f;

    for (int block = 0; block < 600; ++block)
    {
        for (int k = 0; k < 4; ++k)
            parameters[random.nextInt (productParameters)]->setValueNotifyingHost (random.nextFloat());

        buffer.clear();
        midi.clear();
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (60), 0.5f + 0.5f * random.nextFloat()), random.nextInt (256));
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

        p->processBlock (buffer, midi);
        if (firstNonFinite < 0 && ! allFinite (buffer, 256))
            firstNonFinite = block;
        peak = juce::jmax (peak, buffer.getMagnitude (0, 256));
    }

    EXPECT_EQ (firstNonFinite, -1) << "first block with a non-finite sample";
    EXPECT_LT (peak, 100.0f);
}

} // namespace
