// Stereo convolution with impulses of 2 s and 10 s at 48 kHz, in host blocks of 512 samples: ours (zero latency,
// non-uniform partitions, larger levels on the worker pool) beside a plain uniform partitioned convolution on
// FFTW3 (partitions of 512 samples, 512 samples of latency, one thread). Each reports how many times real time it
// runs: by the wall clock of the processing thread (waits for late workers included) and by the CPU time of the
// whole process (worker threads included). The ratios ours / FFTW (above 1: ours faster) are printed at the end.
#include "bench/ZBenchRealTime.h"
#include "bench/dsp/convolution/ZFftwUniformConvolution.h"
#include "library/dsp/convolution/ZConvolution.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kChannels = 2;

std::vector<float> Impulse(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = d(rng) * float(std::exp(-3.0 * double(i) / double(n))) * 0.01f;
    return v;
}

std::map<std::string, benchrealtime::Speed> speeds;

template <class Body>
void Measure(benchmark::State& state, const std::string& name, Body&& body)
{
    benchrealtime::Measure(state, speeds[name], kBlock, kRate, body);
    state.SetItemsProcessed(state.iterations() * kBlock * kChannels);
}

void Ours(benchmark::State& state, int32_t length, const std::string& name)
{
    std::vector<ZConvolution6> convolutions(kChannels);
    std::vector<ZConvolution6::State> states(kChannels);
    for (int32_t c = 0; c < kChannels; ++c)
    {
        const std::vector<float> h = Impulse(size_t(length), uint32_t(c + 1));
        convolutions[size_t(c)].Initialize(h.data(), length);
        convolutions[size_t(c)].InitializeState(states[size_t(c)]);
    }
    const std::vector<float> in = Impulse(kBlock, 9);
    std::vector<float> out(kBlock);
    // Past the start-up, so that every level computes.
    for (int32_t i = 0; i < 2 * length / kBlock; ++i)
        for (int32_t c = 0; c < kChannels; ++c)
            convolutions[size_t(c)].Process(states[size_t(c)], in.data(), out.data(), kBlock);
    Measure(state, name,
            [&]
            {
                for (int32_t c = 0; c < kChannels; ++c)
                    convolutions[size_t(c)].Process(states[size_t(c)], in.data(), out.data(), kBlock);
                benchmark::DoNotOptimize(out.data());
            });
    for (int32_t c = 0; c < kChannels; ++c)
        convolutions[size_t(c)].ClearState(states[size_t(c)]);
}

void Fftw(benchmark::State& state, int32_t length, const std::string& name)
{
    std::vector<std::unique_ptr<benchfftw::FftwUniformConvolution<kBlock>>> channels;
    for (int32_t c = 0; c < kChannels; ++c)
        channels.push_back(
            std::make_unique<benchfftw::FftwUniformConvolution<kBlock>>(Impulse(size_t(length), uint32_t(c + 1))));
    const std::vector<float> in = Impulse(kBlock, 9);
    std::vector<float> out(kBlock);
    Measure(state, name,
            [&]
            {
                for (auto& channel : channels)
                    channel->Process(in.data(), out.data());
                benchmark::DoNotOptimize(out.data());
            });
}
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (const auto& [seconds, length] : {std::pair{2, 96000}, std::pair{10, 480000}})
    {
        const std::string base = "stereo " + std::to_string(seconds) + " s";
        for (const char* who : {"ours", "fftw"})
        {
            const std::string name = base + "/" + who;
            const bool ours = std::string(who) == "ours";
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s)
                                         { ours ? Ours(s, length, name) : Fftw(s, length, name); })
                ->UseRealTime()
                ->MinTime(2.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nTimes real time (longest run); ratio ours / fftw:\n");
    for (const char* base : {"stereo 2 s", "stereo 10 s"})
    {
        const benchrealtime::Speed o = speeds[std::string(base) + "/ours"], f = speeds[std::string(base) + "/fftw"];
        if (o.wall > 0.0 && f.wall > 0.0)
            std::printf(
                "  %-12s wall: ours %8.1f, fftw %8.1f, ratio %5.2f   cpu: ours %8.1f, fftw %8.1f, ratio %5.2f\n", base,
                o.wall, f.wall, o.wall / f.wall, o.cpu, f.cpu, o.cpu / f.cpu);
    }
    benchmark::Shutdown();
    return 0;
}
