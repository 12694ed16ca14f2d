// The dynamics module's CPU beside peers, interleaved within each iteration so that both see the same machine
// state; 10 s of stereo noise at 48 kHz in blocks of 512.
// - Compressor: our module (first processor: −12 dB, 4 : 1, 20 ms attack, 100 ms release, 10 ms RMS, soft knee,
//   meters kept) through its host-block entry, beside Debian's LSP Compressor Stereo (lsp-plugins-vst, VST 2,
//   loaded through the render host) at its defaults, which are the same settings.
// - Multiband: our multiband dynamics (three bands, each that compressor, first-order crossovers) beside the same job
// as a plain
//   per-sample loop: a two-way split twice (first-order complementary crossovers), a one-pole RMS detector with
//   attack and release per band and channel, the static 4 : 1 gain in dB, the sum.
// Counters: each side's CPU seconds per iteration and the ratio ours / peer (below 1: ours is cheaper).
#include "bench/ZBenchClock.h"
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"
#include "library/runtime/ZModule.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kFrames = 480000;
constexpr int32_t kBlock = 512;
constexpr const char* kLsp = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

using Channels = std::vector<std::vector<float>>;

const Channels& Noise()
{
    static const Channels noise = []
    {
        Channels s(2, std::vector<float>(size_t(kFrames)));
        uint32_t x = 1;
        for (size_t i = 0; i < size_t(kFrames); ++i)
            for (auto& c : s)
            {
                x = x * 1664525u + 1013904223u;
                // Noise whose level wanders over ±12 dB around −12 dB, so the compressor works.
                const double level = 0.25 * std::pow(4.0, std::sin(double(i) * 2e-5));
                c[i] = float(level * (double(x >> 8) / double(1u << 23) - 1.0));
            }
        return s;
    }();
    return noise;
}

class BenchAdapter : public ZAudioPluginAdapter
{
public:
    using ZAudioPluginAdapter::ZAudioPluginAdapter;
    void BeginEdit(int32_t) override {}
    int32_t SetParameterAutomated(int32_t, double) override { return 1; }
    void EndEdit(int32_t) override {}
    void GenerateMIDIEvent(int32_t, const uint8_t[4]) override {}
};

void SetCompressor(ZDynamics& d)
{
    ZReverbSetup::SetValueNow(d.threshold1, std::sqrt(std::pow(10.0, -12.0 / 20.0)));
    ZReverbSetup::SetValueNow(d.ratio1, 4.0);
    ZReverbSetup::SetValueNow(d.attack, 0.02);
    ZReverbSetup::SetValueNow(d.release, 0.1);
    ZReverbSetup::SetValueNow(d.rmsLength, 0.01);
}

template <class T>
struct Ours
{
    Ours() : plugin(std::make_unique<T>(module)), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(kRate);
        adapter.SetMaxBlockSize(kBlock);
        adapter.ApplyProcessingSetup(false);
    }
    ~Ours() { plugin->Uninitialize(); }
    double Render(const Channels& in, Channels& out)
    {
        const double t0 = benchclock::ThreadMicroseconds();
        for (int32_t at = 0; at < kFrames; at += kBlock)
        {
            const float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            adapter.ProcessAudio(const_cast<float**>(ip), op, std::min(kBlock, kFrames - at));
        }
        return (benchclock::ThreadMicroseconds() - t0) * 1e-6;
    }
    ZModule module;
    std::unique_ptr<T> plugin;
    BenchAdapter adapter;
};

double RenderHosted(ZHostedPlugin& peer, const Channels& in, Channels& out)
{
    const std::vector<ZHostedMidiEvent> none;
    const double t0 = benchclock::ThreadMicroseconds();
    for (int32_t at = 0; at < kFrames; at += kBlock)
    {
        const float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        peer.Process(const_cast<float**>(ip), op, std::min(kBlock, kFrames - at), none);
    }
    return (benchclock::ThreadMicroseconds() - t0) * 1e-6;
}

void Report(benchmark::State& state, double ours, double peer)
{
    const double n = double(state.iterations());
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["peer_cpu_s"] = peer / n;
    state.counters["ours_x_realtime"] = (kFrames / kRate) * n / ours;
    state.counters["ratio_ours_to_peer"] = ours / peer;
}

void BM_CompressorBesideLsp(benchmark::State& state)
{
    if (!std::filesystem::exists(kLsp))
    {
        state.SkipWithError("the peer (lsp-plugins-vst) is not installed");
        return;
    }
    Ours<ZDynamics> ours;
    SetCompressor(*ours.plugin);
    ZVst2HostedPlugin peer(kLsp);
    peer.Start(kRate, kBlock, false);
    const Channels& in = Noise();
    Channels a(2, std::vector<float>(size_t(kFrames))), b = a;
    double ourCpu = 0.0, peerCpu = 0.0;
    for (auto _ : state)
    {
        ourCpu += ours.Render(in, a);
        peerCpu += RenderHosted(peer, in, b);
        benchmark::DoNotOptimize(a[0][1000]);
        benchmark::DoNotOptimize(b[0][1000]);
    }
    peer.Stop();
    Report(state, ourCpu, peerCpu);
}
BENCHMARK(BM_CompressorBesideLsp)->Iterations(5)->Unit(benchmark::kMillisecond);

// The plain loop: three bands by two first-order complementary splits, an RMS follower and a 4 : 1 gain per band
// and channel.
struct PlainMultiband
{
    struct Channel
    {
        double low1 = 0.0, low2 = 0.0;
        double power[3] = {0.0, 0.0, 0.0};
        double envelope[3] = {0.0, 0.0, 0.0};
    };
    Channel channels[2];
    double split1 = 1.0 - std::exp(-2.0 * M_PI * 200.0 / kRate);
    double split2 = 1.0 - std::exp(-2.0 * M_PI * 2000.0 / kRate);
    double rms = 1.0 - std::exp(-1.0 / (0.01 * kRate));
    double attack = 1.0 - std::exp(-1.0 / (0.02 * kRate));
    double release = 1.0 - std::exp(-1.0 / (0.1 * kRate));
    double thresholdDb = -12.0;
    double ratio = 4.0;

    double Render(const Channels& in, Channels& out)
    {
        const double t0 = benchclock::ThreadMicroseconds();
        for (int32_t c = 0; c < 2; ++c)
        {
            Channel& s = channels[c];
            const float* x = in[size_t(c)].data();
            float* y = out[size_t(c)].data();
            for (int32_t i = 0; i < kFrames; ++i)
            {
                const double v = x[i];
                s.low1 += split1 * (v - s.low1);
                s.low2 += split2 * (v - s.low2);
                const double band[3] = {s.low1, s.low2 - s.low1, v - s.low2};
                double sum = 0.0;
                for (int32_t b = 0; b < 3; ++b)
                {
                    s.power[b] += rms * (band[b] * band[b] - s.power[b]);
                    const double level = std::sqrt(s.power[b]);
                    s.envelope[b] += (level > s.envelope[b] ? attack : release) * (level - s.envelope[b]);
                    const double db = 20.0 * std::log10(s.envelope[b] + 1e-15);
                    const double over = db - thresholdDb;
                    const double gain = over > 0.0 ? std::pow(10.0, -over * (1.0 - 1.0 / ratio) / 20.0) : 1.0;
                    sum += band[b] * gain;
                }
                y[i] = float(sum);
            }
        }
        return (benchclock::ThreadMicroseconds() - t0) * 1e-6;
    }
};

void BM_MultibandBesidePlainLoop(benchmark::State& state)
{
    Ours<ZDynamicsMB> ours;
    ours.plugin->SetBandCount(3);
    // The complementary first-order pair, as the plain loop splits.
    ours.plugin->crossoverMode.GetValue().Set(0);
    ours.plugin->Setup();
    for (int32_t b = 0; b < 3; ++b)
        SetCompressor(ours.plugin->GetBand(b));
    PlainMultiband peer;
    const Channels& in = Noise();
    Channels a(2, std::vector<float>(size_t(kFrames))), b = a;
    double ourCpu = 0.0, peerCpu = 0.0;
    for (auto _ : state)
    {
        ourCpu += ours.Render(in, a);
        peerCpu += peer.Render(in, b);
        benchmark::DoNotOptimize(a[0][1000]);
        benchmark::DoNotOptimize(b[0][1000]);
    }
    Report(state, ourCpu, peerCpu);
}
BENCHMARK(BM_MultibandBesidePlainLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace
