#pragma once
// How many times real time a benchmark of host blocks runs, by the wall clock of the processing thread (waits for
// late workers included) and by the CPU time of the whole process (worker threads included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace benchrealtime
{
struct Speed
{
    double wall = 0.0;
    double cpu = 0.0;
    int64_t blocks = 0;
};

// Runs body once per iteration, each a block of frames at rate; sets the counters x_realtime_wall and
// x_realtime_cpu and keeps in longest the speeds of the longest run so far.
template <class Body>
void Measure(benchmark::State& state, Speed& longest, int32_t frames, double rate, Body&& body)
{
    int64_t blocks = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state)
    {
        body();
        ++blocks;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double audio = double(blocks) * frames / rate;
    state.counters["x_realtime_wall"] = audio / wall;
    state.counters["x_realtime_cpu"] = audio / cpu;
    if (blocks >= longest.blocks)
        longest = {audio / wall, audio / cpu, blocks};
}
}  // namespace benchrealtime
