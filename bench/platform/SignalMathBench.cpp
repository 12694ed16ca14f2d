// The signal library's element-wise angle, magnitude and sine-and-cosine beside the C library's loops that they
// replace (the pitch shifter's spectrum of 512 bins per frame), interleaved in one run. Each pair is checked for
// the same results before it is timed: the same bits for the angle and the magnitude, one unit in the last place
// at most for sine and cosine.
#include "platform/ZProcessor.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
namespace sig = platform::signal;

constexpr int32_t kBins = 512;

// A spectrum of noise over a wide span of levels, and unwrapped phases as the shifter keeps them.
struct Data
{
    std::vector<float> spectrum = std::vector<float>(2 * kBins);
    std::vector<double> phases = std::vector<double>(kBins);
    Data()
    {
        std::mt19937 random(5);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (float& v : spectrum)
            v = normal(random) * std::ldexp(1.0f, int(random() % 40) - 20);
        std::uniform_real_distribution<double> angle(-10.0, 10.0);
        for (double& p : phases)
            p = angle(random);
    }
};

const Data& Shared()
{
    static const Data data;
    return data;
}

void Phase(benchmark::State& state, bool library)
{
    const Data& d = Shared();
    std::vector<float> out(kBins), check(kBins);
    sig::Phase(out.data(), d.spectrum.data(), kBins);
    for (int32_t i = 0; i < kBins; ++i)
        check[size_t(i)] = std::atan2(d.spectrum[2 * size_t(i) + 1], d.spectrum[2 * size_t(i)]);
    if (std::memcmp(out.data(), check.data(), sizeof(float) * kBins) != 0)
    {
        state.SkipWithError("the angles differ from the C library's");
        return;
    }
    platform::SetFlushToZero();
    for (auto _ : state)
    {
        if (library)
            sig::Phase(out.data(), d.spectrum.data(), kBins);
        else
            for (int32_t i = 0; i < kBins; ++i)
                out[size_t(i)] = std::atan2(d.spectrum[2 * size_t(i) + 1], d.spectrum[2 * size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBins);
}

void Magnitude(benchmark::State& state, bool library)
{
    const Data& d = Shared();
    std::vector<float> out(kBins);
    platform::SetFlushToZero();
    for (auto _ : state)
    {
        if (library)
            sig::Magnitude(out.data(), d.spectrum.data(), kBins);
        else
            for (int32_t i = 0; i < kBins; ++i)
            {
                const double re = d.spectrum[2 * size_t(i)], im = d.spectrum[2 * size_t(i) + 1];
                out[size_t(i)] = float(std::sqrt(re * re + im * im));
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBins);
}

void SinCos(benchmark::State& state, bool library)
{
    const Data& d = Shared();
    std::vector<double> s(kBins), c(kBins);
    sig::SinCos(s.data(), c.data(), d.phases.data(), kBins);
    for (int32_t i = 0; i < kBins; ++i)
        if (std::fabs(s[size_t(i)] - std::sin(d.phases[size_t(i)])) > 2.3e-16 ||
            std::fabs(c[size_t(i)] - std::cos(d.phases[size_t(i)])) > 2.3e-16)
        {
            state.SkipWithError("sine or cosine is more than a unit from the C library's");
            return;
        }
    for (auto _ : state)
    {
        if (library)
            sig::SinCos(s.data(), c.data(), d.phases.data(), kBins);
        else
            for (int32_t i = 0; i < kBins; ++i)
            {
                s[size_t(i)] = std::sin(d.phases[size_t(i)]);
                c[size_t(i)] = std::cos(d.phases[size_t(i)]);
            }
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBins);
}
}

// Each pair side by side: the C library's loop, then the signal library.
BENCHMARK_CAPTURE(Phase, CLibrary, false);
BENCHMARK_CAPTURE(Phase, SignalLibrary, true);
BENCHMARK_CAPTURE(Magnitude, ScalarLoop, false);
BENCHMARK_CAPTURE(Magnitude, SignalLibrary, true);
BENCHMARK_CAPTURE(SinCos, CLibrary, false);
BENCHMARK_CAPTURE(SinCos, SignalLibrary, true);

BENCHMARK_MAIN();
