#include "RealTime.h"
#include "RtPublisher.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
struct Table { float data[64] {}; };

// What the engine does per block: open the epoch, load five slots, copy three shared pointers
// into the block context, release them and close the epoch.
void BM_PublisherBlockRead (benchmark::State& state)
{
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Table> oscA { publisher }, oscB { publisher }, sampleSet { publisher }, song { publisher };
    ndsp::RtSlot<juce::AudioBuffer<float>> audition { publisher };
    oscA.publish (std::make_shared<Table>());
    oscB.publish (std::make_shared<Table>());
    sampleSet.publish (std::make_shared<Table>());
    song.publish (std::make_shared<Table>());

    constexpr int blockSize = 64;
    int64_t lastSongVersion = -1;
    for (auto _ : state)
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        auto a = oscA.read();
        auto b = oscB.read();
        auto s = sampleSet.read();
        const auto* currentSong = song.get();
        const auto* auditionBuffer = audition.get();
        if (song.getVersion() != lastSongVersion)
            lastSongVersion = song.getVersion();
        benchmark::DoNotOptimize (a);
        benchmark::DoNotOptimize (b);
        benchmark::DoNotOptimize (s);
        benchmark::DoNotOptimize (currentSong);
        benchmark::DoNotOptimize (auditionBuffer);
    }
    qrlbench::reportRealTime (state, blockSize);
}
BENCHMARK (BM_PublisherBlockRead);

// The bare epoch bracket and one raw slot load.
void BM_PublisherRawSlotLoad (benchmark::State& state)
{
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Table> slot { publisher };
    slot.publish (std::make_shared<Table>());
    for (auto _ : state)
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        benchmark::DoNotOptimize (slot.get());
    }
    qrlbench::reportRealTime (state, 64);
}
BENCHMARK (BM_PublisherRawSlotLoad);

// Message-thread side for reference: one publish between blocks (allocates, retires, collects).
void BM_PublisherPublish (benchmark::State& state)
{
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Table> slot { publisher };
    auto a = std::make_shared<Table>(), b = std::make_shared<Table>();
    bool flip = false;
    for (auto _ : state)
    {
        slot.publish ((flip = ! flip) ? a : b);
    }
}
BENCHMARK (BM_PublisherPublish);
} // namespace
