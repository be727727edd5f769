/*
 * Times wavetable work at several depths: filling a fresh bank, computing the whole factory set,
 * building single tables, generating raw frames, and turning ready frames into a table. Results go
 * through DoNotOptimize so that the compiler cannot drop the work being timed.
 */
#include "FactoryWavetables.h"
#include "WavetableBank.h"

#include <benchmark/benchmark.h>

using namespace ravik;

namespace
{
// What every processor pays for its six table slots at construction.
void BM_FactoryBankInstall (benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new bank each time keeps an install from finding tables left by the previous one; its
        // construction and destruction are timed too.
        WavetableBank bank;
        installFactoryTables (bank);
        benchmark::DoNotOptimize (bank.get (WavetableBank::captured));
    }
}
BENCHMARK (BM_FactoryBankInstall)->Unit (benchmark::kMillisecond);

// The full computation behind the shared tables (the first processor of a process pays it).
void BM_FactoryBankComputeAll (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Calls the builder directly, because installing into a bank would reuse the shared tables
        // after the first iteration.
        auto tables = factory::buildAllTables();
        benchmark::DoNotOptimize (tables);
    }
}
BENCHMARK (BM_FactoryBankComputeAll)->Unit (benchmark::kMillisecond)->UseRealTime();

// The builder is a template argument, so each instantiation is registered as a benchmark of its
// own.
template <std::shared_ptr<Wavetable> (*build)()>
void BM_FactoryTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (build());
}
BENCHMARK_TEMPLATE (BM_FactoryTable, factory::buildBasicsTable)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_FactoryTable, factory::buildPulseTable)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_FactoryTable, factory::buildHarmoniaTable)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_FactoryTable, factory::buildVoxTable)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_FactoryTable, factory::buildDigitalTable)->Unit (benchmark::kMillisecond);

template <std::vector<Wavetable::Frame> (*frames)()>
void BM_FactoryFrames (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (frames());
}
BENCHMARK_TEMPLATE (BM_FactoryFrames, factory::harmoniaFrames)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_FactoryFrames, factory::voxFrames)->Unit (benchmark::kMillisecond);

// One 64-frame build: one forward and ten inverse transforms per frame.
void BM_WavetableBuild64 (benchmark::State& state)
{
    // Made once, outside the loop, so only build() and the table's own lifetime are timed.
    const auto frames = factory::basicsFrames();
    for (auto _ : state)
    {
        Wavetable table;
        table.build (frames);
        benchmark::DoNotOptimize (table.data.data());
    }
}
BENCHMARK (BM_WavetableBuild64)->Unit (benchmark::kMillisecond);
} // namespace
