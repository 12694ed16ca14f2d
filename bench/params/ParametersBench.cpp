// Parameters from the host side and the sample-accurate event queue per block, each beside the floor it
// is measured against: a plain atomic store or load of the same double, and a block with no events.
// Run interleaved: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

namespace
{
class BenchPlugin : public ZAudioPluginBase
{
public:
    explicit BenchPlugin(int rows) : ZAudioPluginBase("Bench", "Reverb")
    {
        for (int i = 0; i < rows; ++i)
        {
            values.emplace_back(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2), true);
            values.back().InitReal(this, "Gain", ZString("G") + ZString::FromInteger(i), "");
        }
        Initialize();
        SetSampleRate(48000);
        SetChannelCount(2);
    }
    void OnStateLoaded() override {}
    void OnStateLoadedGUI() override {}
    std::deque<ZGainParameter> values;
};

constexpr int32_t kBlock = 512;

// ---- Host side: set and read ----

void AtomicStoreFloor(benchmark::State& state)
{
    std::atomic<double> value{0};
    double x = 0;
    for (auto _ : state)
    {
        x = x > 0.5 ? 0.25 : 0.75;
        value.store(x, std::memory_order_relaxed);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(AtomicStoreFloor);

// An immediate host change: SetNormalized, then the effective value at once.
void SetFromHostImmediate(benchmark::State& state)
{
    BenchPlugin plugin(8);
    plugin.values[0].SetFlagBits(ZParameter::kFlagImmediate);
    double x = 0;
    for (auto _ : state)
    {
        x = x > 0.5 ? 0.25 : 0.75;
        plugin.SetParameterFromHost(0, 0, x);
    }
}
BENCHMARK(SetFromHostImmediate);

// A host change inside the coming block, queued as a sample-accurate event, with its share of the block that
// consumes it (a block runs every 63 changes).
void SetFromHostQueued(benchmark::State& state)
{
    BenchPlugin plugin(8);
    double x = 0;
    int32_t count = 0;
    for (auto _ : state)
    {
        x = x > 0.5 ? 0.25 : 0.75;
        plugin.SetParameterFromHost(1 + count, 0, x);
        if (++count == 63)
        {
            int32_t limit = kBlock;
            plugin.InterpolationPrepare(kBlock, limit, kBlock);
            plugin.InterpolationProcess(kBlock, kBlock);
            plugin.InterpolationFinish();
            count = 0;
        }
    }
}
BENCHMARK(SetFromHostQueued);

void AtomicLoadFloor(benchmark::State& state)
{
    std::atomic<double> value{0.5};
    for (auto _ : state)
        benchmark::DoNotOptimize(value.load(std::memory_order_relaxed));
}
BENCHMARK(AtomicLoadFloor);

// What processing reads: the effective value.
void ReadEffectiveValue(benchmark::State& state)
{
    BenchPlugin plugin(1);
    ZGainParameter& gain = plugin.values[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(gain.GetEffectiveValue());
}
BENCHMARK(ReadEffectiveValue);

// What the host reads back: the normalised value (through the value object's shape).
void ReadNormalized(benchmark::State& state)
{
    BenchPlugin plugin(1);
    ZParameter& gain = plugin.values[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(gain.GetNormalized());
}
BENCHMARK(ReadNormalized);

// ---- The event queue per block ----

// One 512-sample block with `events` host changes spread over it (each on its own row): queueing them,
// then cutting the block where they land (prepare, one process per sub-block, finish).
void EventQueuePerBlock(benchmark::State& state)
{
    const int events = int(state.range(0));
    BenchPlugin plugin(64);
    const ZLockGuard block = ZLockGuard::Wait(plugin.GetBlockLock());
    double x = 0;
    int64_t subBlocks = 0;
    for (auto _ : state)
    {
        x = x > 0.5 ? 0.25 : 0.75;
        for (int e = 0; e < events; ++e)
            plugin.SetParameterEdited(1 + e * (kBlock - 1) / std::max(events, 1), e, x);
        int32_t limit = kBlock;
        int32_t n = plugin.InterpolationPrepare(kBlock, limit, kBlock);
        for (int32_t done = 0; done < kBlock;)
        {
            n = std::clamp(n, 1, kBlock - done);
            done += n;
            ++subBlocks;
            n = plugin.InterpolationProcess(n, std::max(kBlock - done, 1));
        }
        plugin.InterpolationFinish();
    }
    state.counters["sub-blocks"] = benchmark::Counter(double(subBlocks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(EventQueuePerBlock)->Arg(0)->Arg(1)->Arg(64);
}
