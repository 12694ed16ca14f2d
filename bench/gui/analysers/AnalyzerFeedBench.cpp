// The editor's analyser and tuner as the product feeds them: one second of stereo 48 kHz noise in host blocks of
// 512 through two instances of the product, one with a spectrum analyser (input against output) and a tuner in
// its feed slots, one without; the two alternate within each iteration. Timed apart: the audio thread's blocks
// (counter "audio_ratio", with the feed over without: the target is at most 1.01) and the 60 editor ticks that
// analyse what was handed over ("tick_core_percent", the share of one core: the target is below 2).
#include "bench/ZBenchNoise.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/gui/analysers/ZAnalyzerGraph.h"
#include "library/gui/analysers/ZTunerDisplay.h"
#include "product/CustomPlugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;
constexpr int32_t kSecond = 48000;
constexpr int32_t kBlocksPerTick = 48000 / 60 / kBlock + 1;

using Clock = std::chrono::steady_clock;

struct Instance
{
    explicit Instance(bool feed)
        : plugin(static_cast<CustomPlugin*>(CreateProductPlugin({nullptr, ZString("Aurovane"), ZString("Reverb")}))),
          adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(kBlock);
        adapter.ApplyProcessingSetup(false);
        if (!feed)
            return;
        auto analyzer = std::make_unique<ZAnalyzerFeed>();
        // Fed as an open graph would be fed.
        analyzer->GetAnalyzer().EnableWhenHidden = true;
        analyzer->GetAnalyzer().Source = 2;
        ZPluginDefinition& definition = *plugin->GetDefinition();
        {
            const ZLockGuard guard = ZLockGuard::Wait(definition.GetFeedLock());
            definition.SetAnalyzer(0, std::move(analyzer));
            definition.SetTuner(1, std::make_unique<ZTunerFeed>());
        }
        plugin->PrepareEditorAnalysis(true);
        definition.SetFeedPresent(true);
    }
    ~Instance() { plugin->Uninitialize(); }

    // One second: the blocks' time and the ticks' time added to the two sums.
    void Render(const std::vector<float>& left, const std::vector<float>& right, double& audio, double& ticks)
    {
        std::vector<float> out0(kBlock), out1(kBlock);
        for (int32_t at = 0, block = 0; at + kBlock <= kSecond; at += kBlock, ++block)
        {
            float* ip[2] = {const_cast<float*>(left.data()) + at, const_cast<float*>(right.data()) + at};
            float* op[2] = {out0.data(), out1.data()};
            const auto start = Clock::now();
            adapter.ProcessAudio(ip, op, kBlock);
            audio += std::chrono::duration<double>(Clock::now() - start).count();
            if (block % kBlocksPerTick == kBlocksPerTick - 1)
            {
                const auto tick = Clock::now();
                plugin->UpdateEditorAnalysis();
                ticks += std::chrono::duration<double>(Clock::now() - tick).count();
            }
        }
        benchmark::DoNotOptimize(out0[100]);
    }

    std::unique_ptr<CustomPlugin> plugin;
    benchplugin::Adapter adapter;
};

void FeedOnBesideOff(benchmark::State& state)
{
    Instance on(true), off(false);
    const std::vector<float> left = benchnoise::Uniform(size_t(kSecond), 5);
    const std::vector<float> right = benchnoise::Uniform(size_t(kSecond), 6);
    double onAudio = 0, offAudio = 0, onTicks = 0, offTicks = 0;
    // Both warmed up: the engines built, the hand-overs touched.
    on.Render(left, right, onAudio, onTicks);
    off.Render(left, right, offAudio, offTicks);
    onAudio = offAudio = onTicks = offTicks = 0;
    for (auto _ : state)
    {
        on.Render(left, right, onAudio, onTicks);
        off.Render(left, right, offAudio, offTicks);
    }
    const double n = double(state.iterations());
    state.counters["audio_on_ms"] = onAudio / n * 1000.0;
    state.counters["audio_off_ms"] = offAudio / n * 1000.0;
    state.counters["audio_ratio"] = offAudio > 0 ? onAudio / offAudio : 0.0;
    state.counters["tick_core_percent"] = onTicks / n * 100.0;
}
BENCHMARK(FeedOnBesideOff)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
