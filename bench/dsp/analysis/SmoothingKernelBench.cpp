// One waveform period smoothed by a Gaussian kernel, as the signal generator smooths its 8192-sample cycle and
// the analysers their 1024-point curves: the direct convolution beside the FFT convolution for half-widths on
// both sides of the point (31 taps per side) from which callers take the FFT, each path forced at every width.
// Interleaved repetitions; the ratios (direct time / FFT time: above 1 the FFT is faster) are printed at the end.
#include "bench/ZBenchNoise.h"
#include "bench/ZBenchRatios.h"
#include "library/dsp/analysis/ZSpectrumSmoother.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t kLengths[] = {1024, 8192};
constexpr int32_t kHalfWidths[] = {8, 16, 24, 31, 48, 64, 128, 256};

void Smooth(benchmark::State& state, int32_t length, int32_t halfWidth, bool fft)
{
    ZSmoothingKernel kernel{double(halfWidth)};
    kernel.Reserve(halfWidth, length, true);
    const std::vector<float> input = benchnoise::Uniform(size_t(length), 7);
    std::vector<float> output(static_cast<size_t>(length));
    // Both paths whatever the width (ApplyPeriodic would take the direct one below the threshold).
    const int32_t w = kernel.PrepareBuffers(length, fft);
    std::vector<float> work(static_cast<size_t>(w));
    for (auto _ : state)
    {
        kernel.GatherInput(input.data(), work.data(), length, w);
        if (fft)
            kernel.ConvolveFFT(output.data(), work.data(), length, w);
        else
            kernel.ConvolveDirect(output.data(), work.data(), length);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);
}

std::string Name(int32_t length, int32_t halfWidth)
{
    return "Period" + std::to_string(length) + "_h" + std::to_string(halfWidth);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names;
    for (const int32_t length : kLengths)
        for (const int32_t h : kHalfWidths)
            names.push_back(Name(length, h));
    std::vector<std::string> keys;
    std::vector<benchratios::Pair> pairs;
    for (const int32_t length : kLengths)
        for (const int32_t h : kHalfWidths)
        {
            const std::string base = Name(length, h);
            benchmark::RegisterBenchmark((base + "/direct").c_str(), Smooth, length, h, false);
            benchmark::RegisterBenchmark((base + "/fft").c_str(), Smooth, length, h, true);
            keys.push_back(base + "/direct");
            keys.push_back(base + "/fft");
        }
    // The pairs keep pointers into names and keys, which live until the run ends.
    for (size_t i = 0; i < names.size(); ++i)
        pairs.push_back({names[i].c_str(), keys[2 * i].c_str(), keys[2 * i + 1].c_str()});
    benchratios::RatioReporter reporter(pairs, 18);
    return benchratios::RunInterleaved(argc, argv, reporter, [] {});
}
