// Stretching delay-line histories in place, as a Size move does to every reverb line: 48 lines of 8000 samples
// shrunk by 50 and grown back per iteration. Ours (the build this processor chooses), our scalar build and
// libsamplerate's linear converter (out of place, the rate set to the same ratio) run alternately in every
// iteration; each reports ns per output sample, and the ratios are ours / peer.
// CubicSizeMove: the cubic a reverb's feedback line takes while Size glides (lines of 2000 samples shrunk by 6 and
// grown back, the interior through the vector builds): the 256- and 512-bit builds beside libsamplerate's linear
// converter, alternately in every iteration.
#include "library/dsp/common/ZStretch.h"
#include "library/kernels/ZStretchKernels.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int32_t kLines = 48;
constexpr int32_t kLong = 8000;
constexpr int32_t kShort = 7950;

using Clock = std::chrono::steady_clock;

std::vector<std::vector<float>> Lines()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<float>> lines(kLines, std::vector<float>(kLong));
    for (auto& line : lines)
        for (float& v : line)
            v = dist(rng);
    return lines;
}

void Linear(SRC_STATE* src, const float* in, int32_t inCount, float* out, int32_t outCount)
{
    src_reset(src);
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = inCount;
    data.output_frames = outCount;
    data.src_ratio = double(outCount) / double(inCount);
    data.end_of_input = 1;
    src_process(src, &data);
}

void SizeMove(benchmark::State& state)
{
    auto ours = Lines(), scalar = Lines(), peer = Lines();
    std::vector<float> scratch(kLong + 64);
    int error = 0;
    SRC_STATE* src = src_new(SRC_LINEAR, 1, &error);
    double tOurs = 0.0, tScalar = 0.0, tPeer = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (auto& line : ours)
        {
            StretchSamples(line.data(), kLong, kShort);
            StretchSamples(line.data(), kShort, kLong);
        }
        tOurs += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (auto& line : scalar)
        {
            ZVectorKernels::StretchAtLevel(0, line.data(), kLong, kShort);
            ZVectorKernels::StretchAtLevel(0, line.data(), kShort, kLong);
        }
        tScalar += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (auto& line : peer)
        {
            Linear(src, line.data(), kLong, scratch.data(), kShort);
            Linear(src, scratch.data(), kShort, line.data(), kLong);
        }
        tPeer += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(ours[0][100] + scalar[0][100] + peer[0][100]);
    }
    src_delete(src);
    const double samples = double(state.iterations()) * kLines * (kLong + kShort);
    state.counters["ours_ns"] = tOurs / samples * 1e9;
    state.counters["scalar_ns"] = tScalar / samples * 1e9;
    state.counters["samplerate_linear_ns"] = tPeer / samples * 1e9;
    state.counters["ours_to_scalar"] = tOurs / tScalar;
    state.counters["ours_to_samplerate"] = tOurs / tPeer;
}
BENCHMARK(SizeMove)->Unit(benchmark::kMillisecond);

// One way of a cubic line move: the interior values from old to y at a build level.
void CubicInterior(int32_t level, const float* old, int32_t oldCount, int32_t newCount, float* y)
{
    const double scale = double(oldCount - 1) / double(newCount - 1);
    benchmark::DoNotOptimize(
        ZVectorKernels::CubicStretchEvenAtLevel(level, old, oldCount - 1, scale, 1, newCount - 2, y + 1));
}

void CubicSizeMove(benchmark::State& state)
{
    constexpr int32_t kCubicLong = 2000, kCubicShort = 1994;
    const auto lines = Lines();
    std::vector<float> out(kLong);
    const bool wide = GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512;
    int error = 0;
    SRC_STATE* src = src_new(SRC_LINEAR, 1, &error);
    double t256 = 0.0, t512 = 0.0, tPeer = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (const auto& line : lines)
        {
            CubicInterior(ZVectorKernels::kLevelAvx2, line.data(), kCubicLong, kCubicShort, out.data());
            CubicInterior(ZVectorKernels::kLevelAvx2, line.data(), kCubicShort, kCubicLong, out.data());
        }
        t256 += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (const auto& line : lines)
            if (wide)
            {
                CubicInterior(ZVectorKernels::kLevelAvx512, line.data(), kCubicLong, kCubicShort, out.data());
                CubicInterior(ZVectorKernels::kLevelAvx512, line.data(), kCubicShort, kCubicLong, out.data());
            }
        t512 += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (const auto& line : lines)
        {
            Linear(src, line.data(), kCubicLong, out.data(), kCubicShort);
            Linear(src, line.data(), kCubicShort, out.data(), kCubicLong);
        }
        tPeer += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(out[100]);
    }
    src_delete(src);
    const double samples = double(state.iterations()) * kLines * (kCubicLong + kCubicShort);
    state.counters["avx2_ns"] = t256 / samples * 1e9;
    state.counters["samplerate_linear_ns"] = tPeer / samples * 1e9;
    state.counters["avx2_to_samplerate"] = t256 / tPeer;
    if (wide)
    {
        state.counters["avx512_ns"] = t512 / samples * 1e9;
        state.counters["avx512_to_samplerate"] = t512 / tPeer;
    }
}
BENCHMARK(CubicSizeMove)->Unit(benchmark::kMillisecond);
}  // namespace
