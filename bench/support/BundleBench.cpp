/*
 * Loads plug-ins through JUCE's hosting classes and measures the CPU time a product needs, alone
 * or beside a peer fed the same input. registerBundleBenchmark only stores the request; when the
 * benchmark runs, it loads the instances, applies their set-ups and passes them to
 * timeInterleaved. There each instance gets a Player with its own buffer and position, while noise
 * and settings are shared by reference. The benchmark's timer covers the product and a separate
 * thread clock the peer. A product that fails to load skips the run, whereas a missing peer only
 * changes the label.
 */
#include "BundleBench.h"

#include "RealTime.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace qrlbench
{

HostedPlugin HostedPlugin::vst3 (const juce::String& bundleOrModulePath, const juce::String& name)
{
    return { Format::vst3, bundleOrModulePath, name };
}

HostedPlugin HostedPlugin::lv2 (const juce::String& uri, const juce::String& name)
{
    return { Format::lv2, uri, name };
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (double sampleRate, int blockSize, juce::String& error) const
{
    // The formats stay alive for the whole run: the instances they made may refer to them.
    static juce::VST3PluginFormat vst3Format;
    static juce::LV2PluginFormat lv2Format;

    juce::AudioPluginFormat& pluginFormat = format == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3Format)
                                                                   : static_cast<juce::AudioPluginFormat&> (lv2Format);
    auto where = location;
    if (format == Format::vst3)
    {
        // A module file <bundle>/Contents/<architecture>/<module>.so names its bundle.
        const juce::File file (location);
        // A bundle is a folder on Linux, so it fails this test and is passed on as given. For
        // /p/Foo.vst3/Contents/x86_64-linux/Foo.so, the three parent steps end at /p/Foo.vst3.
        if (file.existsAsFile())
            where = file.getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile (found, where);
    if (found.isEmpty())
    {
        error = displayName + " is not installed (" + where + ")";
        return {};
    }

    // When the location holds several plug-in types, the first one found is used. The check below
    // makes sure that a null result comes with a message, which the caller shows as the skip
    // reason or in the label.
    auto instance = pluginFormat.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = displayName + " made no instance";
    return instance;
}

namespace
{
    // Counts only the calling thread's CPU time, so waiting and work on a plug-in's other threads
    // are left out. With tv_sec 3 and tv_nsec 250000000 the result is 3.25.
    double threadCpuSeconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }

    /** One plug-in with its buffers, fed from the shared noise and MIDI at its own position. */
    class Player
    {
    public:
        Player (juce::AudioPluginInstance& p, const BundleBenchInput& in, const juce::AudioBuffer<float>& sharedNoise)
            : plugin (p), input (in), noise (sharedNoise)
        {
            plugin.setNonRealtime (false);
            plugin.setRateAndBufferSizeDetails (input.sampleRate, input.blockSize);
            plugin.prepareToPlay (input.sampleRate, input.blockSize);
            // processBlock reads its inputs from and writes its outputs to this one buffer, so it
            // needs the larger of the two channel counts: 4 in and 2 out give 4 channels. The
            // minimum of 1 keeps getReadPointer (0) in play valid for a plug-in without audio
            // channels.
            buffer.setSize (std::max (1, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())),
                            input.blockSize);
            // Stereo noise on the first two main inputs; a third (a peer's side-chain on its main bus)
            // stays silent.
            mainInputs = std::min ({ plugin.getMainBusNumInputChannels(), buffer.getNumChannels(), sharedNoise.getNumChannels() });
        }

        ~Player() { plugin.releaseResources(); }

        void play (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                // The last block's output is still in the buffer; without clearing, it would come
                // back as input on the channels that get no noise.
                buffer.clear();
                // The noise is one block longer than the modulus, so a copy from the highest
                // offset still fits. At 48 kHz and 512 samples the offset wraps at 384000, after
                // 750 blocks.
                const int offset = static_cast<int> (position % static_cast<juce::int64> (noise.getNumSamples() - input.blockSize));
                for (int ch = 0; ch < mainInputs; ++ch)
                    buffer.copyFrom (ch, 0, noise, ch, offset, input.blockSize);

                midi.clear();
                // Both players call this same function, each with its own position, so it should
                // work from the start position and not from state kept between calls. Position 0
                // falls in the warm-up: a note sent only there is already sounding or over when
                // timing begins.
                if (input.midi)
                    input.midi (midi, position, input.sampleRate);

                plugin.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
                position += input.blockSize;
            }
        }

    private:
        juce::AudioPluginInstance& plugin;
        const BundleBenchInput& input;
        const juce::AudioBuffer<float>& noise;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        int mainInputs = 0;
        juce::int64 position = 0;
    };

    juce::AudioBuffer<float> whiteNoise (const BundleBenchInput& input)
    {
        // Eight seconds, two independent channels.
        juce::AudioBuffer<float> noise (2, static_cast<int> (8.0 * input.sampleRate) + input.blockSize);
        // The fixed seed gives every run the same noise. Each random value in 0 to 1 is mapped to
        // plus or minus the peak: with a peak of 0.5, 0.75 becomes 0.25.
        juce::Random random (input.seed);
        for (int ch = 0; ch < noise.getNumChannels(); ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, input.noisePeak * (2.0f * random.nextFloat() - 1.0f));
        return noise;
    }
} // namespace

void timeInterleaved (benchmark::State& state, juce::AudioPluginInstance& product, juce::AudioPluginInstance* peer,
                      const BundleBenchInput& input)
{
    const auto noise = whiteNoise (input);
    // The players keep references to the noise and the input, so the noise is declared first and
    // is destroyed after them.
    Player productPlayer (product, input, noise);
    std::optional<Player> peerPlayer;
    if (peer != nullptr)
        peerPlayer.emplace (*peer, input, noise);

    // Half a second each before timing, as a host would have played: lazy set-ups and fades pass.
    const int warmUp = std::max (1, static_cast<int> (0.5 * input.sampleRate) / input.blockSize);
    productPlayer.play (warmUp);
    if (peerPlayer)
        peerPlayer->play (warmUp);

    const int turn = std::max (1, input.blocksPerTurn);
    double peerSeconds = 0.0;
    bool peerFirst = false;

    // Runs one peer turn with the benchmark's timer paused, so that its cost goes into peerSeconds
    // and not into the product's time. Callers check peerPlayer first, as it is dereferenced here
    // unchecked.
    const auto timePeer = [&]
    {
        state.PauseTiming();
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        const double start = threadCpuSeconds();
        peerPlayer->play (turn);
        peerSeconds += threadCpuSeconds() - start;
        state.ResumeTiming();
    };

    for (auto _ : state)
    {
        // Alternating who goes first keeps either from always finding the other's caches.
        if (peerPlayer && peerFirst)
            timePeer();

        // Passing false turns denormal support on. It is set again before each turn because the
        // plug-in that played last may have left the thread's floating point mode changed.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        productPlayer.play (turn);

        if (peerPlayer && ! peerFirst)
            timePeer();
        peerFirst = ! peerFirst;
    }

    // Only one player's samples are reported, since both costs are divided by the same stretch of
    // audio. 16 blocks of 512 samples are 8192 samples, about 0.171 s at 48 kHz.
    reportRealTime (state, static_cast<double> (turn) * input.blockSize, input.sampleRate);
    // peerSeconds is a total over the loop; kAvgIterations divides it by the iteration count, to
    // match the per-iteration audio seconds the reporter divides by.
    if (peerPlayer)
        state.counters[peerCpuSecondsCounter] = benchmark::Counter (peerSeconds, benchmark::Counter::kAvgIterations);
}

bool registerBundleBenchmark (const std::string& name, HostedPlugin product, std::optional<HostedPlugin> peer,
                              BundleBenchInput input)
{
    // Everything is captured by value because the benchmark runs after this function has returned.
    // The library may call the lambda several times while it looks for an iteration count, and
    // each call loads fresh instances.
    auto run = [product, peer, input] (benchmark::State& state)
    {
        juce::String error;
        auto productInstance = product.load (input.sampleRate, input.blockSize, error);
        if (productInstance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        // QRL_BENCH_VERSUS=<bundle.vst3> times another build of the product (say, before a
        // change) as the peer, with the product's own set-up.
        auto reference = peer;
        auto referenceSetup = input.peerSetup;
        // An empty value counts as unset. A set one replaces the registered peer, and also gives a
        // reference to benchmarks registered without one.
        if (const auto* versus = std::getenv ("QRL_BENCH_VERSUS"); versus != nullptr && *versus != 0)
        {
            reference = HostedPlugin::vst3 (versus, juce::File (versus).getFileNameWithoutExtension() + " (QRL_BENCH_VERSUS)");
            referenceSetup = input.productSetup;
        }

        std::unique_ptr<juce::AudioPluginInstance> peerInstance;
        juce::String peerError;
        if (reference.has_value())
            peerInstance = reference->load (input.sampleRate, input.blockSize, peerError);

        // The set-ups run before timeInterleaved, so they are in place when Player calls
        // prepareToPlay.
        if (input.productSetup)
            input.productSetup (*productInstance);
        if (referenceSetup && peerInstance != nullptr)
            referenceSetup (*peerInstance);

        // The label names the reference, or says why there is none.
        if (peerInstance != nullptr)
            state.SetLabel (("vs " + reference->displayName + " (" + juce::String (peerInstance->getMainBusNumInputChannels()) + " in, "
                             + juce::String (peerInstance->getMainBusNumOutputChannels()) + " out):").toStdString());
        else if (reference.has_value())
            state.SetLabel (("no peer: " + peerError + ";").toStdString());

        timeInterleaved (state, *productInstance, peerInstance.get(), input);
    };

    // The two seconds count the product's time, as the timer is paused for the peer; a run with a
    // peer therefore takes longer.
    benchmark::RegisterBenchmark (name.c_str(), run)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
    return true;
}

} // namespace qrlbench
