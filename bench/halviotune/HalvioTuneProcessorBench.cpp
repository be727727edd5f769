#include "RealTime.h"

#include "BenchVoices.h"
#include "HalvioTuneLiteProcessor.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
using bench_voices::loopSeconds;
using bench_voices::sungVoice;

std::vector<float> whiteNoise()
{
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);
    std::vector<float> out ((size_t) (loopSeconds * rate));
    for (auto& x : out)
        x = uniform (generator);
    return out;
}

void setParameter (HalvioTuneLiteProcessor& p, const char* id, float realValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

/** Every stage at full strength: amounts and formant at 100, HQ, a Custom scale, CLUB monitor. */
void mostExpensive (HalvioTuneLiteProcessor& p)
{
    for (const char* id : { "flavor", "formant", "robot", "double", "width", "smooth", "mix", "feel", "correct",
                            "rspeed", "humanize" })
        setParameter (p, id, 100.0f);
    setParameter (p, "scale", 3.0f);
    setParameter (p, "monitor", 3.0f);
    setParameter (p, "hq", 1.0f);
    setParameter (p, "match", 1.0f);
}

/** The whole processor on stereo blocks of a looped signal: 512 samples, or those a host that
    prepared for `preparedSize` sends. */
void runProcessor (benchmark::State& state, const std::vector<float>& signal, bool expensive,
                   int preparedSize = blockSize, int hostBlock = blockSize)
{
    HalvioTuneLiteProcessor processor;
    if (expensive)
        mostExpensive (processor);
    processor.setRateAndBufferSizeDetails (rate, preparedSize);
    processor.prepareToPlay (rate, preparedSize);

    const int length = hostBlock;
    juce::AudioBuffer<float> buffer (2, length);
    juce::MidiBuffer midi;
    size_t position = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (signal.data() + position, length, buffer.getWritePointer (ch));
        position = (position + length) % (signal.size() - length);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qrlbench::reportRealTime (state, length, rate);
}

/** The default preset on the voice in 64-sample calls after a prepare for 8192 (argument 8192)
    or for 64: the cost per second must not depend on the prepared maximum. */
void BM_HalvioTunePreparedLarge (benchmark::State& state)
{
    static const auto voice = sungVoice (220.0);
    constexpr int callSize = 64;
    const int prepared = static_cast<int> (state.range (0));
    HalvioTuneLiteProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, prepared);
    processor.prepareToPlay (rate, prepared);

    juce::AudioBuffer<float> buffer (2, callSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (voice.data() + position, callSize, buffer.getWritePointer (ch));
        position = (position + callSize) % (voice.size() - callSize);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qrlbench::reportRealTime (state, callSize, rate);
}
BENCHMARK (BM_HalvioTunePreparedLarge)->Arg (8192)->Arg (64)->Unit (benchmark::kMicrosecond);

/** Default preset ("Rage Tune", HQ, not live) on a voice at A3. */
void BM_HalvioTuneDefaultA3 (benchmark::State& state)
{
    static const auto voice = sungVoice (220.0);
    runProcessor (state, voice, false);
}
BENCHMARK (BM_HalvioTuneDefaultA3)->Unit (benchmark::kMicrosecond);

/** The default preset in a host that prepares for 8192 samples and then calls with 64. */
void BM_HalvioTuneDefaultA3PreparedFor8192Called64 (benchmark::State& state)
{
    static const auto voice = sungVoice (220.0);
    runProcessor (state, voice, false, 8192, 64);
}
BENCHMARK (BM_HalvioTuneDefaultA3PreparedFor8192Called64)->Unit (benchmark::kMicrosecond);

/** Every stage at full strength on a low voice (E2): the longest detector lags. */
void BM_HalvioTuneMostExpensiveE2 (benchmark::State& state)
{
    static const auto voice = sungVoice (82.41);
    runProcessor (state, voice, true);
}
BENCHMARK (BM_HalvioTuneMostExpensiveE2)->Unit (benchmark::kMicrosecond);

/** Every stage at full strength on unvoiced noise: the detector never stops early. */
void BM_HalvioTuneMostExpensiveNoise (benchmark::State& state)
{
    static const auto noise = whiteNoise();
    runProcessor (state, noise, true);
}
BENCHMARK (BM_HalvioTuneMostExpensiveNoise)->Unit (benchmark::kMicrosecond);

/** The pitch corrector alone, mono, on the A3 voice and on noise. */
void BM_PitchCorrector (benchmark::State& state)
{
    static const auto voice = sungVoice (220.0);
    static const auto noise = whiteNoise();
    const auto& signal = state.range (0) == 0 ? voice : noise;
    htune::PitchCorrector corrector;
    corrector.prepare (rate, 1, blockSize);
    corrector.correctAmount = 1.0f;
    std::vector<float> block ((size_t) blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy_n (signal.data() + position, blockSize, block.data());
        position = (position + blockSize) % (signal.size() - blockSize);
        state.ResumeTiming();
        float* channel = block.data();
        juce::AudioBuffer<float> view (&channel, 1, blockSize);
        corrector.process (view);
        benchmark::DoNotOptimize (block.data());
    }
    qrlbench::reportRealTime (state, blockSize, rate);
}
BENCHMARK (BM_PitchCorrector)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
