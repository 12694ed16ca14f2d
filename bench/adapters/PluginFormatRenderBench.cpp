// The same 60 s render (48 kHz stereo noise, blocks of 512) through the VST 3 and the VST 2 face of one plug-in
// module, loaded by the render host in one process as a DAW loads them: the module's VST 2 entry and its VST 3
// bundle. The two renders alternate within each iteration, so both see the same machine state; the counters give
// each one's CPU seconds and the ratio VST 3 / VST 2 (they should be within 2 % of each other). The module is
// AUROVANE_BENCH_PLUGIN in the environment (its bundle beside it), else the one the build names.
#include "bench/adapters/ZBenchRender.h"
#include "tools/host/ZAaxHostedPlugin.h"
#include "tools/host/ZVst2HostedPlugin.h"
#include "tools/host/ZVst3HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{
using benchrender::kRate;
using benchrender::Noise;

void BM_Vst3AgainstVst2(benchmark::State& state)
{
    const std::filesystem::path module(benchrender::ModulePath());
    const std::filesystem::path bundle = module.parent_path() / (module.stem().string() + ".vst3");
    if (module.empty() || !std::filesystem::exists(module) || !std::filesystem::exists(bundle))
    {
        state.SkipWithError("no plug-in module with its bundle (set AUROVANE_BENCH_PLUGIN)");
        return;
    }
    ZVst2HostedPlugin vst2(module.string());
    ZVst3HostedPlugin vst3(bundle.string());
    ZRenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = 512;
    settings.offline = false;
    double cpu2 = 0.0, cpu3 = 0.0;
    int64_t iteration = 0;
    for (auto _ : state)
    {
        // Each goes first in every other iteration, so that neither always meets the caches the other left.
        const bool vst3First = (iteration++ & 1) == 0;
        ZRenderResult first = RenderThrough(vst3First ? static_cast<ZHostedPlugin&>(vst3) : vst2, Noise(), settings);
        ZRenderResult second = RenderThrough(vst3First ? static_cast<ZHostedPlugin&>(vst2) : vst3, Noise(), settings);
        const ZRenderResult& a = vst3First ? first : second;
        const ZRenderResult& b = vst3First ? second : first;
        cpu3 += a.cpuSeconds;
        cpu2 += b.cpuSeconds;
        benchmark::DoNotOptimize(a.output[0][1000]);
        benchmark::DoNotOptimize(b.output[0][1000]);
    }
    const double n = double(state.iterations());
    state.counters["vst3_cpu_s"] = cpu3 / n;
    state.counters["vst2_cpu_s"] = cpu2 / n;
    state.counters["ratio_vst3_to_vst2"] = cpu3 / cpu2;
}
BENCHMARK(BM_Vst3AgainstVst2)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same render as an AudioSuite clip (offline, blocks of 4096, latency taken out) beside the AAX real-time
// component in blocks of 512, alternating; the ratio AudioSuite / real time.
void BM_AaxAudioSuiteAgainstRealTime(benchmark::State& state)
{
    const std::filesystem::path module(benchrender::ModulePath());
    if (module.empty() || !std::filesystem::exists(module))
    {
        state.SkipWithError("no plug-in module (set AUROVANE_BENCH_PLUGIN)");
        return;
    }
    ZAaxHostedPlugin live("aax:" + module.string());
    ZAaxHostedPlugin suite("aax:" + module.string());
    suite.UseAudioSuite();
    ZRenderSettings realtime;
    realtime.sampleRate = kRate;
    realtime.blockSize = 512;
    realtime.offline = false;
    ZRenderSettings offline = realtime;
    offline.blockSize = 4096;
    double cpuLive = 0.0, cpuSuite = 0.0;
    int64_t iteration = 0;
    for (auto _ : state)
    {
        const bool suiteFirst = (iteration++ & 1) == 0;
        ZRenderResult first =
            suiteFirst ? RenderAudioSuiteClip(suite, Noise(), offline) : RenderThrough(live, Noise(), realtime);
        ZRenderResult second =
            suiteFirst ? RenderThrough(live, Noise(), realtime) : RenderAudioSuiteClip(suite, Noise(), offline);
        const ZRenderResult& a = suiteFirst ? first : second;
        const ZRenderResult& b = suiteFirst ? second : first;
        cpuSuite += a.cpuSeconds;
        cpuLive += b.cpuSeconds;
        benchmark::DoNotOptimize(a.output[0][1000]);
        benchmark::DoNotOptimize(b.output[0][1000]);
    }
    const double n = double(state.iterations());
    state.counters["audiosuite_cpu_s"] = cpuSuite / n;
    state.counters["realtime_cpu_s"] = cpuLive / n;
    state.counters["ratio_audiosuite_to_realtime"] = cpuSuite / cpuLive;
}
BENCHMARK(BM_AaxAudioSuiteAgainstRealTime)->Iterations(10)->Unit(benchmark::kMillisecond);
}
