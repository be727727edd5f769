#include "RealTime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <ctime>
#include <memory>

/*  Ravik as a host pays for it: the built VST3 bundle, loaded through the framework's VST3
    hosting from a fresh instance (factory start, the default sound), at 48 kHz in 512-sample
    stereo blocks, with no denormal flushing set by the host thread. Beside it, in the same loop,
    the distribution's LV2 synthesiser synthv1 (package synthv1-lv2) at its own default patch.

    Both hear the same eight held notes (C minor ninth chords over two octaves, velocity 100, all
    sent at the first sample of the first block), and both get stereo white noise at -6 dBFS on
    whatever audio inputs they have (Ravik has none; synthv1 has a pair). After a second of
    audio, so every attack is over and the effects are filled, each measured iteration plays one
    block of Ravik (the timed part) and, with the benchmark's clock paused, one block of the peer
    timed on this thread's own CPU clock. The line's percentage is Ravik's; the counters carry the
    peer's percentage and the ratio. Without the peer installed the Ravik figure is still given. */

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 94;
constexpr const char* peerUri = "http://synthv1.sourceforge.net/lv2";
constexpr int heldNotes[] = { 36, 39, 43, 46, 50, 55, 58, 62 };

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** One hosted instance with its block buffer and the noise it hears. */
class HostedSynth
{
public:
    explicit HostedSynth (std::unique_ptr<juce::AudioPluginInstance> loaded) : instance (std::move (loaded))
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        inputs = instance->getTotalNumInputChannels();
        buffer.setSize (juce::jmax (2, inputs, instance->getTotalNumOutputChannels()), blockSize);
    }

    ~HostedSynth() { instance->releaseResources(); }

    juce::AudioPluginInstance& plugin() noexcept { return *instance; }

    /** Sets a parameter by its name to a normalised value; false when there is none. */
    bool setParameter (const juce::String& name, float normalised)
    {
        for (auto* p : instance->getParameters())
        {
            if (p->getName (256) == name)
            {
                p->setValueNotifyingHost (normalised);
                return true;
            }
        }
        return false;
    }

    /** Fills the inputs (outside any timing) and queues note-ons when asked. */
    void fill (bool withNotes)
    {
        buffer.clear();
        for (int ch = 0; ch < juce::jmin (inputs, buffer.getNumChannels()); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                data[i] = 0.5f * (2.0f * noise.nextFloat() - 1.0f);
        }

        midi.clear();
        if (withNotes)
            for (int note : heldNotes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    }

    void process()
    {
        instance->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    /** Plays a block (parameters set before it land with it), then the notes in the next block,
        then a second of audio. Without a count, the eight held notes. */
    void start (int count = 0, int lowest = 0, int spacing = 0)
    {
        fill (false);
        process();
        fill (true);
        if (count > 0)
        {
            midi.clear();
            for (int k = 0; k < count; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, lowest + k * spacing, (juce::uint8) 100), 0);
        }
        process();
        for (int b = 0; b < warmUpBlocks; ++b)
        {
            fill (false);
            process();
        }
    }

    float outputMagnitude() const { return buffer.getMagnitude (0, blockSize); }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random noise { 38 };
    int inputs = 0;
};

juce::File ravikBundle()
{
    // RAVIK_VST3_MODULE is <bundle>/Contents/<architecture>/<module>.so.
    return juce::File (RAVIK_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<HostedSynth> loadRavik (juce::String& error)
{
    static juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, ravikBundle().getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in in " + ravikBundle().getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    return instance != nullptr ? std::make_unique<HostedSynth> (std::move (instance)) : nullptr;
}

std::unique_ptr<HostedSynth> loadPeer()
{
    // The peer's library brings up a toolkit application even without its window; without a
    // display that needs the toolkit's off-screen platform.
    ::setenv ("QT_QPA_PLATFORM", "offscreen", 0);

    static juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, peerUri);
    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    return instance != nullptr ? std::make_unique<HostedSynth> (std::move (instance)) : nullptr;
}

/** Ravik's blocks timed by the benchmark, the peer's (when there is one) on the thread clock in
    the pauses between them. */
void timeInterleaved (benchmark::State& state, HostedSynth& ravik, HostedSynth* peer)
{
    double ravikSeconds = 0.0, peerSeconds = 0.0;
    int64_t peerBlocks = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        ravik.fill (false);
        const double start = threadCpuSeconds();
        state.ResumeTiming();

        ravik.process();

        state.PauseTiming();
        ravikSeconds += threadCpuSeconds() - start;
        if (peer != nullptr)
        {
            peer->fill (false);
            const double before = threadCpuSeconds();
            peer->process();
            peerSeconds += threadCpuSeconds() - before;
            ++peerBlocks;
        }
        state.ResumeTiming();
    }

    qrlbench::reportRealTime (state, blockSize, rate);

    if (peerBlocks > 0)
    {
        const double peerPercent = 100.0 * peerSeconds / ((double) peerBlocks * blockSize / rate);
        state.counters["synthv1_pct"] = peerPercent;
        state.counters["ratio"] = peerSeconds > 0.0 ? ravikSeconds / peerSeconds : 0.0;
    }
}

void BM_RavikBundle_DefaultPatch_8Notes (benchmark::State& state)
{
    juce::String error;
    auto ravik = loadRavik (error);
    if (ravik == nullptr)
    {
        state.SkipWithError (("the Ravik bundle did not load: " + error).toRawUTF8());
        return;
    }

    auto peer = loadPeer();
    ravik->start();
    if (peer != nullptr)
        peer->start();

    // Both must really play the notes, or the comparison means nothing.
    if (ravik->outputMagnitude() <= 0.0f || (peer != nullptr && peer->outputMagnitude() <= 0.0f))
    {
        state.SkipWithError ("a synthesiser stayed silent after its notes");
        return;
    }

    timeInterleaved (state, *ravik, peer.get());
    if (peer == nullptr)
        state.SetLabel ("synthv1-lv2 not installed: peer skipped");
}
BENCHMARK (BM_RavikBundle_DefaultPatch_8Notes)->Unit (benchmark::kMicrosecond);

/** The heaviest sound: the default one turned to POLY with oscillators A and B at eight unison
    voices each, the ladder filter, every effect on (reverb shimmer at 50 %, both EQ shelves at
    +3 dB), HQ oversampling, and 32 held notes, so every voice plays. */
void BM_RavikBundle_WorstCase_32Voices (benchmark::State& state)
{
    juce::String error;
    auto ravik = loadRavik (error);
    if (ravik == nullptr)
    {
        state.SkipWithError (("the Ravik bundle did not load: " + error).toRawUTF8());
        return;
    }

    const std::pair<const char*, float> settings[] = {
        { "Voice Mode", 0.0f },          // POLY
        { "Osc B On", 1.0f },
        { "Osc A Unison", 1.0f },        // 8
        { "Osc B Unison", 1.0f },
        { "Filter", 0.25f },             // LP LADDER
        { "HQ", 1.0f },
        { "Dist On", 1.0f }, { "Chorus On", 1.0f }, { "Phaser On", 1.0f }, { "Delay On", 1.0f },
        { "Reverb On", 1.0f }, { "Comp On", 1.0f }, { "Width On", 1.0f },
        { "Reverb Shimmer", 0.5f },
        { "EQ Low", 0.625f }, { "EQ High", 0.625f },   // +3 dB of -12..12
    };

    for (const auto& [name, value] : settings)
    {
        if (! ravik->setParameter (name, value))
        {
            state.SkipWithError ((juce::String ("no parameter named ") + name).toRawUTF8());
            return;
        }
    }

    // 32 different notes, whole tones from C1 up, so POLY gives each its own voice.
    ravik->start (32, 24, 2);
    if (ravik->outputMagnitude() <= 0.0f)
    {
        state.SkipWithError ("Ravik stayed silent after its notes");
        return;
    }

    timeInterleaved (state, *ravik, nullptr);
}
BENCHMARK (BM_RavikBundle_WorstCase_32Voices)->Unit (benchmark::kMicrosecond);

} // namespace
