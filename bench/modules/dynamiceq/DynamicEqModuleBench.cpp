// The dynamic equaliser module beside a peer: one second of 48 kHz stereo noise in blocks of 512 through the module
// with seven static bands, through it with the same seven bands dynamic, and through Debian's LSP parametric
// equaliser (lsp-plugins-vst, "Parametric Equalizer x16 Stereo", seven bell bands, IIR) loaded in this process by
// the render host's VST 2 loader, alternating within each iteration. Counters: each one's processor time per second
// of audio, the ratios ours / peer (below 1: ours is cheaper) and the dynamic module's real-time multiple.
#include "bench/ZBenchClock.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"
#include "library/runtime/ZModule.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets up two module instances and one hosted peer with matching bands, feeds all three the same
// noise buffers and sums the thread time each one takes. Module owns a plugin with its adapter and
// renders its run through Second, while the benchmark function spells out the same block loop for
// the peer. All setup happens once before the timed loop, so the three processors carry on from
// one iteration to the next.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr const char* kPeerPath = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
constexpr double kFrequencies[7] = {60, 150, 400, 1000, 2500, 6000, 12000};

struct Module
{
    explicit Module(bool dynamic)
        : plugin(static_cast<ZDynamicEqPlugin*>(ZDynamicEqPlugin::CreateDynamicEqEx(*new ZModule()))), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(kRate);
        adapter.SetMaxBlockSize(1024);
        adapter.ApplyProcessingSetup(false);
        for (int32_t i = 0; i < 7; ++i)
        {
            ZDynamicEqBand& b = plugin->engine.points[i];
            b.Enabled = true;
            b.Type = ZDynamicEqBand::kPeak;
            // The position is the base-10 logarithm of the frequency in Hz: 1000 Hz is stored as
            // 3.
            b.X = std::log10(kFrequencies[i]);
            // Even indices cut and odd ones boost, so 60, 400, 2500 and 12000 Hz get -3 and the
            // other three get +3. The peer's set-up loop has to keep the same pattern for the
            // curves to match.
            b.Y = (i & 1) ? 3.0 : -3.0;
            b.Q = ZEqQPosition::FromQ(1.0);
            // This branch is the only difference between the two instances that are compared.
            if (dynamic)
            {
                b.Dynamics.Depth = -6.0;
                b.Dynamics.Threshold = 0.2;
            }
            b.SyncApplied();
        }
        // Raised after the loop, once all seven bands are in place.
        plugin->engine.updatePending.store(true);
    }
    // The body runs before the members are destroyed, so the plugin and its adapter both still
    // exist during this call.
    ~Module() { plugin->Uninitialize(); }
    void Second(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        // Only whole blocks run: 48000 / 512 gives 93 blocks, or 47616 samples, and the last 384
        // are left alone. The peer's loop stops at the same point, which keeps the ratios between
        // equal amounts of work.
        for (int32_t done = 0; done + kBlock <= int32_t(kRate); done += kBlock)
        {
            float* ip[2] = {in[0].data() + done, in[1].data() + done};
            float* op[2] = {out[0].data() + done, out[1].data() + done};
            adapter.ProcessAudio(ip, op, kBlock);
        }
    }
    // Must stay declared before the adapter, which is constructed from *plugin and, by reverse
    // order, destroyed first.
    std::unique_ptr<ZDynamicEqPlugin> plugin;
    benchplugin::Adapter adapter;
};

// Lets the peer translate a display text to its own parameter value. If it reports failure, the
// parameter silently keeps the value it had.
void SetByText(ZVst2HostedPlugin& peer, int32_t index, const char* text)
{
    float v = 0.0f;
    if (peer.ParameterFromText(index, text, v))
        peer.SetParameter(index, v);
}

void SevenBandsBesidePeer(benchmark::State& state)
{
    if (!std::filesystem::exists(kPeerPath))
    {
        state.SkipWithError("the peer (lsp-plugins-vst) is not installed");
        // SkipWithError does not leave the function, so this return is what prevents loading a
        // file that is absent.
        return;
    }
    Module flat(false), dynamic(true);
    ZVst2HostedPlugin peer(kPeerPath);
    for (int32_t i = 0; i < 7; ++i)
    {
        // Each band takes nine consecutive parameters, the first band from index 13: band 2 starts
        // at 31, with its frequency at 36, gain at 37 and Q at 38.
        const int32_t base = 13 + 9 * i;
        SetByText(peer, base, "Bell");
        SetByText(peer, base + 5, (std::to_string(int(kFrequencies[i])) + " Hz").c_str());
        SetByText(peer, base + 6, (i & 1) ? "3 dB" : "-3 dB");
        peer.SetParameter(base + 7, 0.01f);  // its Q is linear over 0 .. 100: Q 1
    }
    peer.Start(kRate, kBlock, false);
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(kRate)));
    uint32_t x = 1;
    for (auto& c : in)
        for (float& v : c)
        {
            x = x * 1664525u + 1013904223u;
            // The top 24 bits are centred on zero and divided by 2^25, giving noise within ±0.25.
            // The generator runs on from the left channel to the right, so the two differ.
            v = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 25);
        }
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(kRate))), peerOut = out;
    const std::vector<ZHostedMidiEvent> none;
    double staticUs = 0.0, dynamicUs = 0.0, peerUs = 0.0;
    for (auto _ : state)
    {
        const double t0 = benchclock::ThreadMicroseconds();
        flat.Second(in, out);
        const double t1 = benchclock::ThreadMicroseconds();
        dynamic.Second(in, out);
        const double t2 = benchclock::ThreadMicroseconds();
        for (int32_t done = 0; done + kBlock <= int32_t(kRate); done += kBlock)
        {
            float* ip[2] = {in[0].data() + done, in[1].data() + done};
            float* op[2] = {peerOut[0].data() + done, peerOut[1].data() + done};
            peer.Process(ip, op, kBlock, none);
        }
        const double t3 = benchclock::ThreadMicroseconds();
        // Neighbouring intervals share a time stamp, so nothing between t0 and t3 goes uncounted.
        staticUs += t1 - t0;
        dynamicUs += t2 - t1;
        peerUs += t3 - t2;
        benchmark::DoNotOptimize(out[0][100]);
        benchmark::DoNotOptimize(peerOut[0][100]);
    }
    peer.Stop();
    const double n = double(state.iterations());
    state.counters["static_ms_per_audio_s"] = staticUs / n * 1e-3;
    state.counters["dynamic_ms_per_audio_s"] = dynamicUs / n * 1e-3;
    state.counters["peer_ms_per_audio_s"] = peerUs / n * 1e-3;
    state.counters["ratio_static_to_peer"] = staticUs / peerUs;
    state.counters["ratio_dynamic_to_peer"] = dynamicUs / peerUs;
    // Microseconds are turned into a speed: 30 iterations costing 300000 us in total give 30e6 /
    // 300000 = 100 times real time.
    state.counters["dynamic_xRealTime"] = n * 1e6 / dynamicUs;
}
BENCHMARK(SevenBandsBesidePeer)->Iterations(30)->Unit(benchmark::kMillisecond);
}  // namespace
