// The product's costs: a new instance up to its first processed block (target 10 ms), the host state save and
// load of the default state (target 2 ms each), the module graph's own store of the default state, and the
// graph's overhead per block with every module passing through, beside a plain copy of the same block.
#include "bench/dsp/ZBenchRatio.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/core/containers/ZBuffer.h"
#include "product/CustomPlugin.h"
#include "product/ZProductDocuments.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Adapter = benchplugin::Adapter;

struct Signal : benchplugin::StereoSignal
{
    // The ramp runs from -48 to 48 before the division, so 640 gives a peak of 48 / 640 = 0.075.
    explicit Signal(int32_t n) : StereoSignal(n, 640.0f) {}
};

// A product plug-in behind its adapter, ready to process once constructed. The plug-in is declared
// before the adapter because members are built in that order and the adapter's constructor takes
// *plugin; on destruction the adapter goes first, while the plug-in it was given still exists.
struct Instance
{
    Instance()
        : plugin(static_cast<CustomPlugin*>(CreateProductPlugin({nullptr, ZString("Aurovane"), ZString("Reverb")}))),
          adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        // The blocks processed below are also 256 frames long, so a longer Signal needs this limit
        // raised with it.
        adapter.SetMaxBlockSize(256);
        adapter.ApplyProcessingSetup(false);
    }
    std::unique_ptr<CustomPlugin> plugin;
    Adapter adapter;
};

// Turns a total time into the mean per iteration and its share of the target: 0.5 s over 100
// iterations is 5 ms, which against a target of 10 ms gives of_target 0.5. Values up to 1 meet the
// target.
void ReportTarget(benchmark::State& state, double elapsedSeconds, double targetMs)
{
    // Without iterations the mean would divide by zero, so no counters are set.
    if (state.iterations() == 0)
        return;
    const double ms = elapsedSeconds / double(state.iterations()) * 1000.0;
    state.counters["ms"] = ms;
    state.counters["of_target"] = ms / targetMs;
}

void CreationToFirstBlock(benchmark::State& state)
{
    Signal s(256);
    double elapsed = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Instance instance;
        instance.adapter.ProcessAudio(s.ip, s.op, 256);
        // The clock is read while the instance is still alive, so its destruction at the end of
        // the pass stays out of this sum, though the library's own time includes it.
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(s.out[0][0]);
    }
    ReportTarget(state, elapsed, 10.0);
}

void StateSave(benchmark::State& state)
{
    Instance instance;
    ZBuffer chunk;
    // Started after the instance is built, so that construction does not count towards the save.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(instance.adapter.SaveState(chunk));
    ReportTarget(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    state.counters["bytes"] = double(chunk.GetSize());
}

void StateLoad(benchmark::State& state)
{
    Instance instance;
    ZBuffer chunk;
    // Saved once before the clock starts; each pass then loads the same bytes into the same
    // instance.
    instance.adapter.SaveState(chunk);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(instance.adapter.LoadState(chunk.GetData(), chunk.GetSize()));
    ReportTarget(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

// The module graph of the default state through the modular store: rebuilt on every load.
void GraphStore(benchmark::State& state, bool saving)
{
    Instance instance;
    ZXMLNode tree;
    ZProductDocuments::LoadDefaultState(tree);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The flags choose the direction: kSaving to store, 0 to load. The context holds a pointer
        // to the tree, which therefore has to outlive it.
        ZStoreContext context{uint8_t(saving ? ZStoreContext::kSaving : 0), &tree};
        instance.plugin->StoreModules(context);
    }
    ReportTarget(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

void Block(benchmark::State& state, bool product)
{
    Instance instance;
    Signal s(256);
    for (auto _ : state)
    {
        // Tested inside the loop in both variants, so the branch weighs on both alike.
        if (product)
            instance.adapter.ProcessAudio(s.ip, s.op, 256);
        else
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(s.op[c], s.ip[c], 256 * sizeof(float));
        benchmark::DoNotOptimize(s.out[0][0]);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("instance creation to first block/product", CreationToFirstBlock)
        ->Unit(benchmark::kMillisecond);
    // The unit changes only the library's time columns; the ms counter stays in milliseconds.
    benchmark::RegisterBenchmark("default state host save/product", StateSave)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("default state host load/product", StateLoad)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("default graph store save/product", [](benchmark::State& s) { GraphStore(s, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("default graph store load/product", [](benchmark::State& s) { GraphStore(s, false); })
        ->Unit(benchmark::kMicrosecond);
    // Interleaved: the pass-through graph of 25 modules beside a copy of the same stereo block.
    benchmark::RegisterBenchmark("stereo 256 frames/product", [](benchmark::State& s) { Block(s, true); });
    benchmark::RegisterBenchmark("stereo 256 frames/copy", [](benchmark::State& s) { Block(s, false); });
    // These are the suffixes after the slash in the names above, so renaming one means changing
    // both places.
    return benchratio::Main(argc, argv, "product", "copy");
}
