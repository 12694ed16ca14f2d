// What a block costs beyond its frames, beside the peer reverb (Dragonfly Hall Reverb, Debian's
// dragonfly-reverb-vst) loaded in the same process: 10 s of stereo noise at 48 kHz through the module's default
// state, live, in blocks of 16, 32, 64, 128 and 512 frames, ours and the peer's renders alternating at each size.
// Each side's CPU per block (the best of the iterations) against the block's length up to 128 frames is fitted with
// a line, whose value at 0 frames is the cost every block carries whatever its length (counters "ours_fixed_us",
// "peer_fixed_us"; the peer's is within the noise of 0) and whose slope the cost of a frame ("ours_frame_ns",
// "peer_frame_ns"; longer blocks wait on memory more); "ratio_<n>" is ours / peer at n frames (below 1: ours is
// cheaper). With ours per frame above the peer's, the ratio at short blocks stays above the frames' ratio
// however small the fixed cost.

#include "bench/adapters/ZBenchRender.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace
{
using benchrender::kPeer;
using benchrender::kRate;

constexpr double kSeconds = 10.0;
constexpr std::array<int32_t, 5> kSizes{16, 32, 64, 128, 512};
// The sizes the line is fitted through: the first ones.
constexpr size_t kFitted = 4;

struct Line
{
    double fixed = 0.0;
    double slope = 0.0;
};

// The least-squares line through (size, seconds per block) of the fitted sizes.
Line Fit(const std::array<double, kSizes.size()>& perBlock)
{
    double meanX = 0.0, meanY = 0.0;
    for (size_t i = 0; i < kFitted; ++i)
    {
        meanX += kSizes[i];
        meanY += perBlock[i];
    }
    meanX /= double(kFitted);
    meanY /= double(kFitted);
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < kFitted; ++i)
    {
        sxy += (kSizes[i] - meanX) * (perBlock[i] - meanY);
        sxx += (kSizes[i] - meanX) * (kSizes[i] - meanX);
    }
    Line line;
    line.slope = sxy / sxx;
    line.fixed = meanY - line.slope * meanX;
    return line;
}

void BM_BlockCost(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    ZVst2HostedPlugin plugin(ours);
    ZVst2HostedPlugin peer(kPeer);
    static const ZChannels noise = MakeNoise(2, int64_t(kSeconds * kRate), 1, 0.5f);
    std::array<double, kSizes.size()> ourBest, peerBest;
    ourBest.fill(std::numeric_limits<double>::max());
    peerBest.fill(std::numeric_limits<double>::max());
    for (auto _ : state)
        for (size_t i = 0; i < kSizes.size(); ++i)
        {
            ZRenderSettings settings;
            settings.sampleRate = kRate;
            settings.blockSize = kSizes[i];
            settings.offline = false;
            const ZRenderResult a = RenderThrough(plugin, noise, settings);
            const ZRenderResult b = RenderThrough(peer, noise, settings);
            ourBest[i] = std::min(ourBest[i], a.cpuSeconds / std::max(1, a.blocks));
            peerBest[i] = std::min(peerBest[i], b.cpuSeconds / std::max(1, b.blocks));
            benchmark::DoNotOptimize(a.output[0][1000]);
            benchmark::DoNotOptimize(b.output[0][1000]);
        }
    const Line our = Fit(ourBest), theirs = Fit(peerBest);
    state.counters["ours_fixed_us"] = our.fixed * 1e6;
    state.counters["peer_fixed_us"] = theirs.fixed * 1e6;
    state.counters["ours_frame_ns"] = our.slope * 1e9;
    state.counters["peer_frame_ns"] = theirs.slope * 1e9;
    for (size_t i = 0; i < kSizes.size(); ++i)
        state.counters["ratio_" + std::to_string(kSizes[i])] = ourBest[i] / peerBest[i];
}
BENCHMARK(BM_BlockCost)->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace
