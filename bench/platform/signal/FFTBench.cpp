// Our real FFT beside FFTW3 (single precision, plans made with FFTW_MEASURE): forward then inverse of 32-bit real
// data, interleaved size by size in one run, with our best kernel and with the SSE2 kernel every x86-64 has. Before
// timing, our packed spectrum is checked against FFTW's at every size; a size that disagrees is reported as an error
// instead of timed. At the end the ratios (ours / FFTW) are printed, best of the repetitions when
// --benchmark_repetitions is given.
#include "bench/ZBenchBatch.h"
#include "bench/ZBenchNoise.h"
#include "platform/ZProcessor.h"
#include "platform/signal/ZSignalFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using platform::signal::FFTKernel;
using platform::signal::FFTScaling;
using platform::signal::RealFFTSetup32;
using platform::signal::RealFFTSetup64;

constexpr int kOrders[] = {8, 10, 12, 14, 16};

std::vector<float> Noise(int n) { return benchnoise::Uniform(size_t(n), uint32_t(n)); }

struct FftwBuffers
{
    explicit FftwBuffers(int n)
        : n(n), in(fftwf_alloc_real(n)), out(fftwf_alloc_real(n)), spectrum(fftwf_alloc_complex(n / 2 + 1))
    {
        forward = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, out, FFTW_MEASURE);
        const std::vector<float> x = Noise(n);
        std::copy(x.begin(), x.end(), in);  // after planning: FFTW_MEASURE overwrites the arrays
    }
    ~FftwBuffers()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(in);
        fftwf_free(out);
        fftwf_free(spectrum);
    }
    int n;
    float* in;
    float* out;
    fftwf_complex* spectrum;
    fftwf_plan forward, inverse;
};

// Largest difference between our packed spectrum and FFTW's, relative to the spectrum's largest value.
double CompareWithFftw(int order, FFTKernel kernel)
{
    const int n = 1 << order;
    FftwBuffers f(n);
    fftwf_execute(f.forward);
    RealFFTSetup32 setup(order, FFTScaling::InverseByN, kernel);
    std::vector<float> ours(f.in, f.in + n);
    setup.Forward(ours.data());
    double worst = 0, peak = 1e-30;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double re = k == 0 ? ours[0] : k == n / 2 ? ours[1] : ours[2 * k];
        const double im = k == 0 || k == n / 2 ? 0.0 : ours[2 * k + 1];
        worst = std::max({worst, std::fabs(re - f.spectrum[k][0]), std::fabs(im - f.spectrum[k][1])});
        peak = std::max(
            {peak, std::fabs(static_cast<double>(f.spectrum[k][0])), std::fabs(static_cast<double>(f.spectrum[k][1]))});
    }
    return worst / peak;
}

void Ours(benchmark::State& state, FFTKernel kernel)
{
    const int order = static_cast<int>(state.range(0));
    if (CompareWithFftw(order, kernel) > 1e-5)
    {
        state.SkipWithError("our spectrum differs from FFTW's");
        return;
    }
    RealFFTSetup32 setup(order, FFTScaling::InverseByN, kernel);
    if (setup.Kernel() != kernel && kernel != FFTKernel::Best)
    {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    std::vector<float> data = Noise(setup.Size());
    for (auto _ : state)
    {
        setup.Forward(data.data());
        setup.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * setup.Size());
}

void Fftw(benchmark::State& state)
{
    FftwBuffers f(1 << state.range(0));
    for (auto _ : state)
    {
        fftwf_execute(f.forward);
        fftwf_execute(f.inverse);
        benchmark::DoNotOptimize(f.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * f.n);
}

// The three side by side in small alternating batches, each batch timed on its own: the least time per round
// trip of each is kept, so load from other processes that comes and goes cannot favour one of them.
void Interleaved(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    RealFFTSetup32 best(order, FFTScaling::InverseByN), sse2(order, FFTScaling::InverseByN, FFTKernel::Sse2);
    FftwBuffers f(1 << order);
    std::vector<float> a = Noise(f.n), b = a;
    const int batch = std::max(1, (1 << 16) >> order);
    double bestNs = 1e300, sse2Ns = 1e300, fftwNs = 1e300;
    for (auto _ : state)
    {
        benchbatch::KeepLeast(bestNs, batch,
                              [&]
                              {
                                  best.Forward(a.data());
                                  best.Inverse(a.data());
                                  benchmark::DoNotOptimize(a.data());
                                  benchmark::ClobberMemory();
                              });
        benchbatch::KeepLeast(fftwNs, batch,
                              [&]
                              {
                                  fftwf_execute(f.forward);
                                  fftwf_execute(f.inverse);
                                  benchmark::DoNotOptimize(f.out);
                                  benchmark::ClobberMemory();
                              });
        benchbatch::KeepLeast(sse2Ns, batch,
                              [&]
                              {
                                  sse2.Forward(b.data());
                                  sse2.Inverse(b.data());
                                  benchmark::DoNotOptimize(b.data());
                                  benchmark::ClobberMemory();
                              });
    }
    state.counters["best_ns"] = bestNs;
    state.counters["sse2_ns"] = sse2Ns;
    state.counters["fftw_ns"] = fftwNs;
    state.counters["ratio"] = bestNs / fftwNs;
    state.counters["ratio_sse2"] = sse2Ns / fftwNs;
}

// Double precision has no peer here; timed for reference.
void Ours64(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    RealFFTSetup64 setup(order, FFTScaling::InverseByN);
    std::vector<double> data(static_cast<size_t>(setup.Size()));
    const std::vector<float> x = Noise(setup.Size());
    std::copy(x.begin(), x.end(), data.begin());
    for (auto _ : state)
    {
        setup.Forward(data.data());
        setup.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * setup.Size());
}

// Console output as usual, plus the closing table of the interleaved ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.run_name.function_name == "Interleaved")
            {
                auto [it, added] = ratios_.try_emplace(std::stoi(run.run_name.args), run.counters.at("ratio").value,
                                                       run.counters.at("ratio_sse2").value);
                if (!added)
                    it->second = {std::min(it->second.first, run.counters.at("ratio").value),
                                  std::min(it->second.second, run.counters.at("ratio_sse2").value)};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        std::printf("\nforward + inverse, ours / FFTW, interleaved batches:\n       N   best kernel   SSE2 kernel\n");
        for (const auto& [args, r] : ratios_)
            std::printf("  %6d   %11.3f   %11.3f\n", 1 << args, r.first, r.second);
    }

private:
    std::map<int, std::pair<double, double>> ratios_;
};
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    // Interleaved: each size runs ours, then FFTW, before the next size.
    for (int order : kOrders)
    {
        benchmark::RegisterBenchmark("Ours", Ours, FFTKernel::Best)->Arg(order);
        benchmark::RegisterBenchmark("Fftw", Fftw)->Arg(order);
        benchmark::RegisterBenchmark("OursSse2", Ours, FFTKernel::Sse2)->Arg(order);
    }
    for (int order : kOrders)
        benchmark::RegisterBenchmark("Interleaved", Interleaved)->Arg(order)->MinTime(1.0);
    for (int order : kOrders)
        benchmark::RegisterBenchmark("Ours64", Ours64)->Arg(order);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
