// The reverb module's cost: one module at its defaults per second of 48 kHz stereo (64- and 512-frame blocks), and
// the worst block while an automation sweeps a parameter that rebuilds or reconfigures the late algorithm.
// Run pinned (taskset -c N); the counters give the time per second of audio and the worst block against the
// 64-frame budget (1333 us at 48 kHz). "BesidePeer" renders the same second through the module and through the
// peer reverb (Dragonfly Hall Reverb, Debian's dragonfly-reverb-vst) loaded in this process, alternating within
// each iteration, and reports each one's processor time and the ratio ours / peer (below 1: ours is cheaper).

#include "bench/ZBenchClock.h"
#include "bench/ZBenchPeer.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

using BenchAdapter = benchplugin::Adapter;

struct Module
{
    std::unique_ptr<ZDeepverbPlugin> plugin = std::make_unique<ZDeepverbPlugin>();
    BenchAdapter adapter{*plugin};
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(48000));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(48000));

    Module()
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(kRate);
        adapter.SetMaxBlockSize(1024);
        adapter.ApplyProcessingSetup(false);
        uint32_t x = 1;
        for (auto& c : in)
            for (float& v : c)
            {
                x = x * 1664525u + 1013904223u;
                v = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 25);
            }
    }
    ~Module() { plugin->Uninitialize(); }

    void Block(int32_t offset, int32_t n)
    {
        float* ip[2] = {in[0].data() + offset, in[1].data() + offset};
        float* op[2] = {out[0].data() + offset, out[1].data() + offset};
        adapter.ProcessAudio(ip, op, n);
    }
};

void Second(benchmark::State& state)
{
    const int32_t block = int32_t(state.range(0));
    Module m;
    for (auto _ : state)
    {
        for (int32_t done = 0; done + block <= 48000; done += block)
            m.Block(done, block);
        benchmark::DoNotOptimize(m.out[0][100]);
    }
    state.counters["seconds_per_audio_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Second)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

void BesidePeer(benchmark::State& state)
{
    if (!benchpeer::Installed(state))
        return;
    const int32_t block = int32_t(state.range(0));
    Module m;
    ZVst2HostedPlugin peer(benchpeer::kPath);
    peer.Start(kRate, block, false);
    std::vector<std::vector<float>> peerOut(2, std::vector<float>(48000));
    const std::vector<ZHostedMidiEvent> none;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        const double start = benchclock::ThreadMicroseconds();
        for (int32_t done = 0; done + block <= 48000; done += block)
            m.Block(done, block);
        const double middle = benchclock::ThreadMicroseconds();
        for (int32_t done = 0; done + block <= 48000; done += block)
        {
            float* ip[2] = {m.in[0].data() + done, m.in[1].data() + done};
            float* op[2] = {peerOut[0].data() + done, peerOut[1].data() + done};
            peer.Process(ip, op, block, none);
        }
        theirs += benchclock::ThreadMicroseconds() - middle;
        ours += middle - start;
        benchmark::DoNotOptimize(m.out[0][100]);
        benchmark::DoNotOptimize(peerOut[0][100]);
    }
    peer.Stop();
    const double n = double(state.iterations());
    state.counters["ours_ms_per_audio_s"] = ours / n * 1e-3;
    state.counters["peer_ms_per_audio_s"] = theirs / n * 1e-3;
    state.counters["ratio_ours_to_peer"] = ours / theirs;
}
BENCHMARK(BesidePeer)->Arg(64)->Arg(512)->Iterations(40)->Unit(benchmark::kMillisecond);

// Which parameter the sweep moves every block: 0 Param 1 (rebuild), 1 Complexity (rebuild), 2 Seed (new values
// for every channel), 3 Length (reconfigure), 4 Complexity near its top (the largest rebuild), 5 the first early
// generator's Length (its tap lines grow and shrink, and move apart or together where they share memory).
void Sweep(benchmark::State& state)
{
    const int32_t which = int32_t(state.range(0));
    Module m;
    ZLateReflections& l = m.plugin->LateGenerators()[0];
    std::vector<double> times;
    times.reserve(1 << 16);
    int32_t step = 0;
    for (auto _ : state)
    {
        for (int32_t done = 0; done + 64 <= 48000; done += 64, ++step)
        {
            switch (which)
            {
            case 0:
                ZReverbSetup::SetValueNow(l.param1, double(step % 200) / 100.0 - 1.0);
                break;
            case 1:
                l.complexity.GetValue().Set(4 + step % 8);
                l.complexity.FireValueChanged();
                break;
            case 4:
                l.complexity.GetValue().Set(56 + step % 8);
                l.complexity.FireValueChanged();
                break;
            case 2:
                l.seed.GetValue().Set(1000 + step);
                l.seed.FireValueChanged();
                break;
            case 5:
                ZReverbSetup::SetValueNow(m.plugin->EarlyGenerators()[0].length, 0.01 + double(step % 100) / 100.0);
                break;
            default:
                ZReverbSetup::SetValueNow(l.length, 1.0 + double(step % 100) / 50.0);
                break;
            }
            const double start = benchclock::ThreadMicroseconds();
            m.Block(done, 64);
            const double us = benchclock::ThreadMicroseconds() - start;
            times.push_back(us);
        }
    }
    // The worst block and the 99.9th percentile, in the audio thread's own processor time.
    std::sort(times.begin(), times.end());
    state.counters["worst_block_us"] = times.back();
    state.counters["p999_block_us"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.999))];
    state.counters["budget_us"] = 64.0 / kRate * 1e6;
    state.counters["blocks"] = double(times.size());
}
BENCHMARK(Sweep)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Iterations(4)->Unit(benchmark::kMillisecond);
}  // namespace
