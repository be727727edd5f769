// Loads the built "HalvioTune.vst3" through the framework's own VST3 hosting, the way a host
// does, and plays it: only the bundle's public interfaces are used here.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{

juce::File bundle()
{
    // <bundle>/Contents/<architecture>/<module>.so
    return juce::File (HALVIOTUNE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

constexpr int productParameters = 35;

class HalvioTuneVst3Host : public ::testing::Test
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

std::unique_ptr<juce::PluginDescription> HalvioTuneVst3Host::description;

std::vector<float> lowPassedNoise (int length, double rate, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> normal (0.0f, 0.1f);
    const float pole = std::exp (-6.2831853f * 4000.0f / (float) rate);
    float state = 0.0f;
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
    {
        state = pole * state + (1.0f - pole) * normal (generator);
        x = state;
    }
    return out;
}

// Prepares as a host does. The plug-in reports its latency from prepareToPlay, and the change
// reaches the host through the message loop, which a real host runs; here it is pumped briefly.
void prepare (juce::AudioPluginInstance& p, double rate, int blockSize)
{
    p.releaseResources();
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Plays a mono signal on both channels in host blocks and returns channel 0.
std::vector<float> play (juce::AudioPluginInstance& p, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input.data() + start, n, buffer.getWritePointer (ch));
        midi.clear();
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, output.data() + start);
    }
    return output;
}

bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

double peakLag (const std::vector<float>& input, const std::vector<float>& output, int around, int span)
{
    auto correlationAt = [&] (int lag) {
        double sum = 0.0;
        for (size_t i = (size_t) lag; i < output.size(); ++i)
            sum += (double) output[i] * input[i - (size_t) lag];
        return sum;
    };
    int best = around;
    for (int lag = std::max (0, around - span); lag <= around + span; ++lag)
        if (correlationAt (lag) > correlationAt (best))
            best = lag;
    const double a = correlationAt (best - 1), b = correlationAt (best), c = correlationAt (best + 1);
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

//==============================================================================
TEST_F (HalvioTuneVst3Host, DescribesItselfAsTheHalvioTuneEffect)
{
    EXPECT_EQ (description->name, "HalvioTune");
    EXPECT_EQ (description->manufacturerName, "Quorlane");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->category, "Fx");
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "HalvioTune");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 1.0);

    const auto& parameters = p->getParameters();
    ASSERT_GE (parameters.size(), productParameters);
    EXPECT_EQ (parameters.getFirst()->getName (64), "Tune Flavor");
    EXPECT_EQ (parameters[productParameters - 1]->getName (64), "Snap Offset");
    // The product's own A/B switch is the host's bypass.
    ASSERT_NE (p->getBypassParameter(), nullptr);
    EXPECT_EQ (p->getBypassParameter()->getName (64), "Bypass (A/B)");
}

TEST_F (HalvioTuneVst3Host, PlaysAtEveryRateAndBlockSizeWithTheReportedLatency)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    for (const char* name : { "Tune Flavor", "Robot", "Double", "Width", "Smooth", "Feel", "Correct" })
        parameterNamed (*p, name)->setValueNotifyingHost (0.0f);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            prepare (*p, rate, blockSize);

            const auto input = lowPassedNoise ((int) (0.25 * rate), rate, 3);
            const auto output = play (*p, input, blockSize);
            ASSERT_TRUE (allFinite (output));
            const int latency = p->getLatencySamples();
            EXPECT_GT (latency, 0);
            EXPECT_NEAR (peakLag (input, output, latency, 30), latency, 0.5);
        }
}

TEST_F (HalvioTuneVst3Host, HostBypassGivesTheAlignedDrySignal)
{
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    prepare (*p, 48000.0, 512);
    parameterNamed (*p, "Loudness Match")->setValueNotifyingHost (0.0f);
    p->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto input = lowPassedNoise (24000, 48000.0, 9);
    const auto output = play (*p, input, 512);
    const int latency = p->getLatencySamples();
    ASSERT_GT (latency, 0);
    for (size_t i = (size_t) latency; i < output.size(); ++i)
        ASSERT_NEAR (output[i], input[i - (size_t) latency], 1.0e-6f) << i;
}

TEST_F (HalvioTuneVst3Host, StateRoundTripsThroughTheHostInterface)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto& parameters = first->getParameters();
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    for (int i = 0; i < productParameters; ++i)
        parameters[i]->setValueNotifyingHost (uniform (generator));
    std::vector<float> saved;
    for (int i = 0; i < productParameters; ++i)
        saved.push_back (parameters[i]->getValue());

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = second->getParameters();
    for (int i = 0; i < productParameters; ++i)
        EXPECT_EQ (restored[i]->getText (restored[i]->getValue(), 64), parameters[i]->getText (saved[(size_t) i], 64))
            << restored[i]->getName (64);
}

TEST_F (HalvioTuneVst3Host, SurvivesParameterChangesWhileProcessing)
{
    auto p = load (48000.0, 256);
    ASSERT_NE (p, nullptr);
    prepare (*p, 48000.0, 256);

    juce::Random random (20240611);
    auto& parameters = p->getParameters();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int firstBad = -1;
    for (int block = 0; block < 600; ++block)
    {
        for (int k = 0; k < 4; ++k)
            parameters[random.nextInt (productParameters)]->setValueNotifyingHost (random.nextFloat());
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin (0.03f * (float) (block * 256 + i)));
        midi.clear();
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), 0.8f), random.nextInt (256));
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2 && firstBad < 0; ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 4.0f)
                {
                    firstBad = block;
                    break;
                }
    }
    EXPECT_EQ (firstBad, -1) << "first block with a non-finite or runaway sample";
}

} // namespace
