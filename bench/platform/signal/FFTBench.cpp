// Our real FFT beside FFTW3 (single precision, plans made with FFTW_MEASURE): forward then inverse of 32-bit real
// data, interleaved size by size in one run. Before timing, our packed spectrum is checked against FFTW's at every
// size; a size that disagrees is reported as an error instead of timed. At the end the ratios (ours / FFTW) are
// printed, best of the repetitions when --benchmark_repetitions is given.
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
using platform::signal::FFTScaling;
using platform::signal::RealFFTSpec32;
using platform::signal::RealFFTSpec64;

constexpr int kOrders[] = {8, 10, 12, 14, 16};

std::vector<float> Noise(int n)
{
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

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
double CompareWithFftw(int order)
{
    const int n = 1 << order;
    FftwBuffers f(n);
    fftwf_execute(f.forward);
    RealFFTSpec32 spec(order, FFTScaling::InverseByN);
    std::vector<float> ours(f.in, f.in + n);
    spec.Forward(ours.data());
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

void Ours(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    if (CompareWithFftw(order) > 1e-5)
    {
        state.SkipWithError("our spectrum differs from FFTW's");
        return;
    }
    RealFFTSpec32 spec(order, FFTScaling::InverseByN);
    std::vector<float> data = Noise(spec.Size());
    for (auto _ : state)
    {
        spec.Forward(data.data());
        spec.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * spec.Size());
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

// Double precision has no peer here; timed for reference.
void Ours64(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    RealFFTSpec64 spec(order, FFTScaling::InverseByN);
    std::vector<double> data(static_cast<size_t>(spec.Size()));
    const std::vector<float> x = Noise(spec.Size());
    std::copy(x.begin(), x.end(), data.begin());
    for (auto _ : state)
    {
        spec.Forward(data.data());
        spec.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * spec.Size());
}

// Console output as usual, plus the best time per benchmark name for the closing ratio table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            {
                const double t = run.GetAdjustedRealTime();
                auto [it, added] = best_.try_emplace(run.run_name.str(), t);
                if (!added)
                    it->second = std::min(it->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        std::printf("\nforward + inverse, ours / FFTW (best time of each):\n");
        for (int order : kOrders)
        {
            const std::string suffix = "/" + std::to_string(order);
            const auto ours = best_.find("Ours" + suffix), fftw = best_.find("Fftw" + suffix);
            if (ours != best_.end() && fftw != best_.end())
                std::printf("  N = %6d: %.3f\n", 1 << order, ours->second / fftw->second);
        }
    }

private:
    std::map<std::string, double> best_;
};
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    // Interleaved: each size runs ours, then FFTW, before the next size.
    for (int order : kOrders)
    {
        benchmark::RegisterBenchmark("Ours", Ours)->Arg(order);
        benchmark::RegisterBenchmark("Fftw", Fftw)->Arg(order);
    }
    for (int order : kOrders)
        benchmark::RegisterBenchmark("Ours64", Ours64)->Arg(order);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
