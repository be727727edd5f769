/*
 * Times two pitch correctors, an LV2 plug-in found on the machine and HalvioTune itself, on the
 * same mono sung voice. Each benchmark first gets its processor ready, either by looking up and
 * loading the plug-in or by switching HalvioTune to a mono layout, and skips with an error if that
 * fails. Both then go through one shared timing loop, so rate, block size and input samples match.
 */
#include "BenchVoices.h"
#include "RealTime.h"

#include "HalvioTuneLiteProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr const char* peerUri = "http://gareus.org/oss/lv2/fat1";

const std::vector<float>& voiceA3()
{
    // Built on the first call and kept for the whole run, so both benchmarks read identical
    // samples and the synthesis stays outside the timed loop.
    static const auto voice = bench_voices::sungVoice (220.0, rate);
    return voice;
}

/** Times mono 512-sample blocks of the A3 voice through any processor prepared for them. */
void timeMono (benchmark::State& state, juce::AudioProcessor& processor)
{
    // A host normally stores these details on the processor; prepareToPlay called directly does
    // not, so both calls are needed.
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const auto& voice = voiceA3();
    // Processing is in place, so the buffer needs the larger of the two channel counts, and at
    // least one channel because the voice is written to channel 0.
    juce::AudioBuffer<float> buffer (std::max (1, std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels())), blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    for (auto _ : state)
    {
        // Refilling is kept out of the figure. The clear also removes the last output from the
        // channels the voice does not overwrite.
        state.PauseTiming();
        buffer.clear();
        std::copy_n (voice.data() + position, blockSize, buffer.getWritePointer (0));
        // Wrapping at size minus one block keeps the next copy inside the voice, which must be
        // longer than 512 samples. With 48000 samples, 47104 + 512 = 47616 wraps at 47488 to 128.
        position = (position + blockSize) % (voice.size() - blockSize);
        midi.clear();
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qrlbench::reportRealTime (state, blockSize, rate);
    processor.releaseResources();
}

/** The peer: the distribution's LV2 pitch corrector at its default settings, mono. */
void BM_PeerFat1Mono (benchmark::State& state)
{
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, peerUri);
    if (found.isEmpty())
    {
        // SkipWithError only marks the run, so the return is what keeps found[0] from being read
        // on an empty list.
        state.SkipWithError ("the peer LV2 plug-in (x42-plugins, fat1) is not installed: skipped");
        return;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    if (instance == nullptr)
    {
        state.SkipWithError (("the peer LV2 plug-in did not load: " + error).toRawUTF8());
        return;
    }
    timeMono (state, *instance);
}
BENCHMARK (BM_PeerFat1Mono)->Unit (benchmark::kMicrosecond);

/** HalvioTune on the same mono tone, default preset ("Rage Tune", HQ, not live). */
void BM_HalvioTuneMono (benchmark::State& state)
{
    HalvioTuneLiteProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout must be settled before timeMono, which sizes its buffer from the channel counts.
    if (! processor.setBusesLayout (mono))
    {
        state.SkipWithError ("mono layout refused");
        return;
    }
    timeMono (state, processor);
}
BENCHMARK (BM_HalvioTuneMono)->Unit (benchmark::kMicrosecond);

} // namespace
