// What an instance of a plug-in module costs outside its render, beside the peer reverb (Dragonfly Hall Reverb,
// Debian's dragonfly-reverb-vst) loaded in the same process, the two alternating within each iteration:
// - life cycle: open, rate, block size, resume, one block of 512 frames, suspend, close; "alone" with no other
//   instance of the module alive (the module's library starts and shuts down each time), "beside" with one more
//   instance of each kept open (what a second instance in a session costs); "scan" opens and closes only, as a
//   host's plug-in scan does (mode 0, 1 and 2); "session" opens and starts kSessionSize instances one after
//   another, each processing a block, then closes them all, as a host loading and closing a session does (mode
//   3: no instance's memory is given back before the next is made; milliseconds per instance); ours_open_ms,
//   ours_setup_ms, ours_block_ms and ours_close_ms are the medians of our cycle's entry and open, set-up, first
//   block and suspend with close;
// - equal state load: the chunk an instance saved, loaded back into it (and one block), right after the last load
//   or after 4 s of audio (blocks 0 or 375: the lines the engines must clear again); with cold 1 and no audio, the
//   caches are filled with other memory before each load instead, so that the load finds its memory as audio
//   leaves it but nothing written to clear (what a load after audio costs beyond the clearing); ours_load_ms is
//   the load alone;
// - threads: the threads a life cycle added by its first block (counter "threads_added").
// Counters give each side's milliseconds and the ratio ours / peer (below 1: ours is cheaper).

#include "bench/adapters/ZBenchRender.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using benchrender::kPeer;
using Clock = std::chrono::steady_clock;

constexpr int32_t kBlock = 512;

int32_t ThreadCount()
{
    int32_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

struct Block
{
    std::vector<float> in[2], out[2];
    float* ip[2];
    float* op[2];
    Block()
    {
        for (int32_t c = 0; c < 2; ++c)
        {
            in[c].assign(kBlock, 0.0f);
            out[c].assign(kBlock, 0.0f);
            for (int32_t i = 0; i < kBlock; ++i)
                in[c][size_t(i)] = float((i * 7919 + c * 104729) % 2000) / 2000.0f - 0.5f;
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
    }
};

// The seconds of a life cycle's phases: entry and open, set-up (rate, block size, resume), the first block, close.
struct Phases
{
    double open = 0.0, setUp = 0.0, block = 0.0, close = 0.0;
    double Total() const { return open + setUp + block + close; }
};

// One life cycle; returns its phases and the threads it left running at its first block (after the open alone
// for a scan).
Phases LifeCycle(const std::string& path, Block& block, int32_t& threadsAdded, bool scan)
{
    const int32_t before = ThreadCount();
    Phases phases;
    auto start = Clock::now();
    const auto lap = [&start](double& seconds)
    {
        const auto now = Clock::now();
        seconds = std::chrono::duration<double>(now - start).count();
        start = now;
    };
    {
        ZVst2HostedPlugin plugin(path);
        lap(phases.open);
        if (!scan)
        {
            plugin.Start(48000.0, kBlock, false);
            lap(phases.setUp);
            plugin.Process(block.ip, block.op, kBlock, {});
            lap(phases.block);
        }
        threadsAdded = ThreadCount() - before;
        start = Clock::now();
    }
    lap(phases.close);
    return phases;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

constexpr int32_t kSessionSize = 6;

// A session's instances made one after another, then closed; returns seconds per instance.
double SessionLifeCycle(const std::string& path, Block& block)
{
    const auto start = Clock::now();
    {
        std::vector<std::unique_ptr<ZVst2HostedPlugin>> session;
        for (int32_t i = 0; i < kSessionSize; ++i)
        {
            session.push_back(std::make_unique<ZVst2HostedPlugin>(path));
            session.back()->Start(48000.0, kBlock, false);
            session.back()->Process(block.ip, block.op, kBlock, {});
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / double(kSessionSize);
}

void BM_InstanceLifeCycle(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    // The module files stay mapped: the cost measured is the instance's, not the loader's.
    platform::ZDynamicLibrary keepOurs, keepPeer;
    keepOurs.Open(ours, true);
    keepPeer.Open(kPeer, true);
    std::unique_ptr<ZVst2HostedPlugin> ourOther, peerOther;
    const bool scan = state.range(0) == 2;
    if (state.range(0) == 1)
    {
        ourOther = std::make_unique<ZVst2HostedPlugin>(ours);
        peerOther = std::make_unique<ZVst2HostedPlugin>(kPeer);
    }
    Block block;
    double ourSeconds = 0.0, peerSeconds = 0.0;
    int32_t ourThreads = 0, peerThreads = 0;
    const bool session = state.range(0) == 3;
    std::vector<double> ourEach, peerEach;
    std::vector<Phases> ourPhases;
    for (auto _ : state)
    {
        if (session)
        {
            ourEach.push_back(SessionLifeCycle(ours, block));
            peerEach.push_back(SessionLifeCycle(kPeer, block));
        }
        else
        {
            const Phases our = LifeCycle(ours, block, ourThreads, scan);
            ourPhases.push_back(our);
            ourEach.push_back(our.Total());
            peerEach.push_back(LifeCycle(kPeer, block, peerThreads, scan).Total());
        }
        ourSeconds += ourEach.back();
        peerSeconds += peerEach.back();
        benchmark::DoNotOptimize(block.out[0][100]);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ourSeconds / n * 1000.0;
    state.counters["peer_ms"] = peerSeconds / n * 1000.0;
    // The first life cycle apart: the first instance of the process to be set up maps the memory that the later
    // ones find kept, and it weighs on the mean of a few cycles.
    state.counters["ours_first_ms"] = ourEach.front() * 1000.0;
    state.counters["ours_median_ms"] = Median(ourEach) * 1000.0;
    state.counters["peer_median_ms"] = Median(peerEach) * 1000.0;
    // Where our cycle's time goes: each phase's median (a session's instances are not split).
    if (!session)
    {
        const auto median = [&ourPhases](double Phases::*phase)
        {
            std::vector<double> values;
            for (const Phases& p : ourPhases)
                values.push_back(p.*phase);
            return Median(values) * 1000.0;
        };
        state.counters["ours_open_ms"] = median(&Phases::open);
        state.counters["ours_setup_ms"] = median(&Phases::setUp);
        state.counters["ours_block_ms"] = median(&Phases::block);
        state.counters["ours_close_ms"] = median(&Phases::close);
    }
    state.counters["ratio_ours_to_peer"] = ourSeconds / peerSeconds;
    state.counters["ours_threads_added"] = ourThreads;
    state.counters["peer_threads_added"] = peerThreads;
}
BENCHMARK(BM_InstanceLifeCycle)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_EqualStateLoad(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    ZVst2HostedPlugin plugin(ours), peer(kPeer);
    plugin.Start(48000.0, kBlock, false);
    peer.Start(48000.0, kBlock, false);
    Block block;
    plugin.Process(block.ip, block.op, kBlock, {});
    peer.Process(block.ip, block.op, kBlock, {});
    const std::vector<uint8_t> ourState = plugin.GetState(), peerState = peer.GetState();
    double ourSeconds = 0.0, peerSeconds = 0.0, ourLoadSeconds = 0.0;
    const int64_t between = state.range(0);
    // Larger than the last-level caches of the machines measured (32 MiB).
    std::vector<uint8_t> other(state.range(1) != 0 ? size_t(128) << 20 : 0, 1);
    for (auto _ : state)
    {
        // Audio run before the load (untimed): what the engines have written since the last one.
        for (int64_t b = 0; b < between; ++b)
        {
            plugin.Process(block.ip, block.op, kBlock, {});
            peer.Process(block.ip, block.op, kBlock, {});
        }
        // Or the caches filled with other memory (untimed), each line written.
        for (size_t i = 0; i < other.size(); i += 64)
            other[i] = uint8_t(other[i] + 1);
        benchmark::ClobberMemory();
        auto start = Clock::now();
        plugin.SetState(ourState);
        ourLoadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        plugin.Process(block.ip, block.op, kBlock, {});
        ourSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        peer.SetState(peerState);
        peer.Process(block.ip, block.op, kBlock, {});
        peerSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ourSeconds / n * 1000.0;
    // The load alone; the rest of ours_ms is the block after it.
    state.counters["ours_load_ms"] = ourLoadSeconds / n * 1000.0;
    state.counters["peer_ms"] = peerSeconds / n * 1000.0;
    state.counters["ratio_ours_to_peer"] = ourSeconds / peerSeconds;
    state.counters["ours_bytes"] = double(ourState.size());
    state.counters["peer_bytes"] = double(peerState.size());
}
// The arguments: blocks run (untimed) before each load, 0 or 4 s of audio; whether the caches are made cold instead.
BENCHMARK(BM_EqualStateLoad)
    ->ArgNames({"blocks", "cold"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({375, 0})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
}  // namespace
