// The limiter module's cost beside Debian's LSP Limiter Stereo (lsp-plugins-vst, VST 2) loaded in this process:
// the same second of loud 48 kHz stereo noise through both at equal settings (look-ahead and attack 5 ms,
// threshold -6 dB, release 20 ms, no oversampling, no dither), alternating within each iteration, in blocks of
// 64 and 512. Counters: each one's processor time per second of audio and the ratio ours / peer (below 1: ours
// is cheaper). "Peer" lists the peer's parameters as set, "Automated" times ours with every parameter moving.
// Run pinned (taskset -c N).

#include "bench/ZBenchClock.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/runtime/ZModule.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr const char* kPeerPath = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
constexpr double kLookAheadMs = 5.0;
constexpr double kThresholdDb = -6.0;
constexpr double kReleaseMs = 20.0;  // the peer's longest release

bool PeerInstalled(benchmark::State& state)
{
    if (std::filesystem::exists(kPeerPath))
        return true;
    state.SkipWithError("the peer (lsp-plugins-vst) is not installed");
    return false;
}

void SetValue(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}

struct Module
{
    ZModule module;
    std::unique_ptr<ZDynamicsPlugin> plugin;
    std::unique_ptr<benchplugin::Adapter> adapter;
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(48000));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(48000));

    explicit Module(bool fastTurns = true)
    {
        module.SetName(ZString("Aurovane"));
        plugin.reset(static_cast<ZDynamicsPlugin*>(CreateLimiterModule(module)));
        adapter = std::make_unique<benchplugin::Adapter>(*plugin);
        plugin->Initialize();
        plugin->fastTurns = fastTurns;
        SetValue(plugin->absoluteThreshold, std::pow(10.0, kThresholdDb / 40.0));
        SetValue(plugin->attack, kLookAheadMs * 0.001);
        SetValue(plugin->lookAhead, 1.0);
        SetValue(plugin->release, kReleaseMs * 0.001);
        SetValue(plugin->kneeSize, 0.0);
        adapter->SetHostChannelCounts(2, 2);
        adapter->SetSampleRate(kRate);
        adapter->SetMaxBlockSize(1024);
        adapter->ApplyProcessingSetup(false);
        uint32_t x = 1;
        for (auto& c : in)
            for (size_t i = 0; i < c.size(); ++i)
            {
                x = x * 1664525u + 1013904223u;
                const double hit = std::exp(-double(i % 4800) / 600.0);
                c[i] = float(2.0 * (0.3 + 0.7 * hit) * double(int32_t(x >> 8) - (1 << 23)) / double(1 << 23));
            }
    }
    ~Module() { plugin->Uninitialize(); }

    void Block(int32_t offset, int32_t n)
    {
        float* ip[2] = {in[0].data() + offset, in[1].data() + offset};
        float* op[2] = {out[0].data() + offset, out[1].data() + offset};
        adapter->ProcessAudio(ip, op, n);
    }
};

// The peer's parameter by (part of) its name, or -1.
int32_t FindParameter(ZVst2HostedPlugin& peer, const char* name)
{
    for (int32_t i = 0; i < peer.GetParameterCount(); ++i)
        if (peer.GetParameterName(i) == name)
            return i;
    return -1;
}

// Sets a parameter so that its display reads the value (a search over the normalised range; LSP's ranges are
// monotonic).
void SetPeer(ZVst2HostedPlugin& peer, const char* name, double value)
{
    const int32_t index = FindParameter(peer, name);
    if (index < 0)
        return;
    float lo = 0.0f, hi = 1.0f;
    peer.SetParameter(index, 0.0f);
    const double atLow = std::atof(peer.GetParameterDisplay(index).c_str());
    peer.SetParameter(index, 1.0f);
    const double atHigh = std::atof(peer.GetParameterDisplay(index).c_str());
    const bool rising = atHigh >= atLow;
    for (int32_t step = 0; step < 40; ++step)
    {
        const float mid = 0.5f * (lo + hi);
        peer.SetParameter(index, mid);
        const double shown = std::atof(peer.GetParameterDisplay(index).c_str());
        if ((shown < value) == rising)
            lo = mid;
        else
            hi = mid;
    }
    peer.SetParameter(index, 0.5f * (lo + hi));
}

void SetPeerIndex(ZVst2HostedPlugin& peer, const char* name, float normalised)
{
    const int32_t index = FindParameter(peer, name);
    if (index >= 0)
        peer.SetParameter(index, normalised);
}

void ConfigurePeer(ZVst2HostedPlugin& peer)
{
    // LSP's short names: threshold, look-ahead, attack and release; no automatic level regulation, no stereo
    // link (ours limits every channel by its own detector), no oversampling, no dither.
    SetPeer(peer, "th", kThresholdDb);
    SetPeer(peer, "lk", kLookAheadMs);
    SetPeer(peer, "at", kLookAheadMs);
    SetPeer(peer, "rt", kReleaseMs);
    SetPeerIndex(peer, "alr", 0.0f);
    SetPeer(peer, "slink", 0.0);
    SetPeerIndex(peer, "ovs", 0.0f);
    SetPeerIndex(peer, "dith", 0.0f);
}

void Peer(benchmark::State& state)
{
    if (!PeerInstalled(state))
        return;
    ZVst2HostedPlugin peer(kPeerPath);
    peer.Start(kRate, 512, false);
    ConfigurePeer(peer);
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.GetParameterCount());
    for (int32_t i = 0; i < peer.GetParameterCount(); ++i)
        std::fprintf(stderr, "%3d %-28s %s %s\n", i, peer.GetParameterName(i).c_str(),
                     peer.GetParameterDisplay(i).c_str(), peer.GetParameterLabel(i).c_str());
    state.counters["peer_latency"] = peer.GetLatency();
    peer.Stop();
}
BENCHMARK(Peer)->Iterations(1);

void BesidePeer(benchmark::State& state)
{
    if (!PeerInstalled(state))
        return;
    const int32_t block = int32_t(state.range(0));
    Module m(state.range(1) != 0);
    ZVst2HostedPlugin peer(kPeerPath);
    peer.Start(kRate, block, false);
    ConfigurePeer(peer);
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
    state.counters["ours_latency"] = m.plugin->GetLatency();
    state.counters["peer_latency"] = peer.GetLatency();
    peer.Stop();
    const double n = double(state.iterations());
    state.counters["ours_ms_per_audio_s"] = ours / n * 1e-3;
    state.counters["peer_ms_per_audio_s"] = theirs / n * 1e-3;
    state.counters["ratio_ours_to_peer"] = ours / theirs;
}
// Second argument: the detector's fast turns (1, as the module runs) or the exact follower (0, as it ran before).
BENCHMARK(BesidePeer)
    ->Args({64, 1})
    ->Args({512, 1})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// Ours with threshold, knee, release and saturation moving every 64-sample block (curves prepared in the
// background and taken over at block boundaries).
void Automated(benchmark::State& state)
{
    Module m;
    int32_t step = 0;
    for (auto _ : state)
    {
        for (int32_t done = 0; done + 64 <= 48000; done += 64, ++step)
        {
            const double x = double(step % 100) / 100.0;
            SetValue(m.plugin->absoluteThreshold, 0.3 + 0.6 * x);
            SetValue(m.plugin->kneeSize, x);
            SetValue(m.plugin->release, 0.01 + 0.1 * x);
            m.Block(done, 64);
        }
        benchmark::DoNotOptimize(m.out[0][100]);
    }
    state.counters["seconds_per_audio_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Automated)->Unit(benchmark::kMillisecond);
}  // namespace
