// Stereo convolution with impulses of 2 s and 10 s at 48 kHz, in host blocks of 512 samples: ours (zero latency,
// non-uniform partitions, larger levels on the worker pool) beside a plain uniform partitioned convolution on
// FFTW3 (partitions of 512 samples, 512 samples of latency, one thread). Each reports how many times real time it
// runs: by the wall clock of the processing thread (waits for late workers included) and by the CPU time of the
// whole process (worker threads included). The ratios ours / FFTW (above 1: ours faster) are printed at the end.
#include "library/dsp/convolution/ZConvolution.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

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

// Times real time of the longest run of a benchmark, by wall clock and by process CPU time.
struct Speed
{
    double wall = 0.0;
    double cpu = 0.0;
    int64_t blocks = 0;
};
std::map<std::string, Speed> speeds;

template <class Body>
void Measure(benchmark::State& state, const std::string& name, Body&& body)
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
    const double audio = double(blocks) * kBlock / kRate;
    state.counters["x_realtime_wall"] = audio / wall;
    state.counters["x_realtime_cpu"] = audio / cpu;
    state.SetItemsProcessed(blocks * kBlock * kChannels);
    Speed& s = speeds[name];
    if (blocks >= s.blocks)
        s = {audio / wall, audio / cpu, blocks};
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

// Uniform partitioned overlap-save: a frequency-domain delay line of K spectra of 2B points; per block one
// forward transform, K complex multiply-accumulates of B + 1 bins and one inverse transform. Spectra are kept as
// separate real and imaginary rows so that the multiply-accumulate vectorises.
class UniformConvolution
{
public:
    explicit UniformConvolution(const std::vector<float>& h)
        : partitions_(int32_t((h.size() + kBlock - 1) / kBlock)), bins_(kBlock + 1),
          spectraRe_(size_t(partitions_) * size_t(bins_)), spectraIm_(size_t(partitions_) * size_t(bins_)),
          lineRe_(size_t(partitions_) * size_t(bins_)), lineIm_(size_t(partitions_) * size_t(bins_)),
          accRe_(size_t(bins_)), accIm_(size_t(bins_))
    {
        time_ = fftwf_alloc_real(2 * kBlock);
        spectrum_ = fftwf_alloc_complex(size_t(bins_));
        forward_ = fftwf_plan_dft_r2c_1d(2 * kBlock, time_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(2 * kBlock, spectrum_, time_, FFTW_MEASURE);
        for (int32_t k = 0; k < partitions_; ++k)
        {
            std::fill(time_, time_ + 2 * kBlock, 0.0f);
            for (int32_t i = 0; i < kBlock && size_t(k * kBlock + i) < h.size(); ++i)
                time_[i] = h[size_t(k * kBlock + i)] / float(2 * kBlock);
            fftwf_execute(forward_);
            for (int32_t b = 0; b < bins_; ++b)
            {
                spectraRe_[size_t(k * bins_ + b)] = spectrum_[b][0];
                spectraIm_[size_t(k * bins_ + b)] = spectrum_[b][1];
            }
        }
        input_.assign(2 * kBlock, 0.0f);
    }
    ~UniformConvolution()
    {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(time_);
        fftwf_free(spectrum_);
    }
    UniformConvolution(const UniformConvolution&) = delete;
    UniformConvolution& operator=(const UniformConvolution&) = delete;

    void Process(const float* in, float* out)
    {
        std::copy(input_.begin() + kBlock, input_.end(), input_.begin());
        std::copy(in, in + kBlock, input_.begin() + kBlock);
        std::copy(input_.begin(), input_.end(), time_);
        fftwf_execute(forward_);
        head_ = (head_ + partitions_ - 1) % partitions_;
        const size_t slot = size_t(head_) * size_t(bins_);
        for (int32_t b = 0; b < bins_; ++b)
        {
            lineRe_[slot + size_t(b)] = spectrum_[b][0];
            lineIm_[slot + size_t(b)] = spectrum_[b][1];
        }
        std::fill(accRe_.begin(), accRe_.end(), 0.0f);
        std::fill(accIm_.begin(), accIm_.end(), 0.0f);
        float* __restrict ar = accRe_.data();
        float* __restrict ai = accIm_.data();
        for (int32_t k = 0; k < partitions_; ++k)
        {
            const size_t x = size_t((head_ + k) % partitions_) * size_t(bins_);
            const size_t h = size_t(k) * size_t(bins_);
            const float* __restrict xr = lineRe_.data() + x;
            const float* __restrict xi = lineIm_.data() + x;
            const float* __restrict hr = spectraRe_.data() + h;
            const float* __restrict hi = spectraIm_.data() + h;
            for (int32_t b = 0; b < bins_; ++b)
            {
                ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
                ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
            }
        }
        for (int32_t b = 0; b < bins_; ++b)
        {
            spectrum_[b][0] = ar[b];
            spectrum_[b][1] = ai[b];
        }
        fftwf_execute(inverse_);
        std::copy(time_ + kBlock, time_ + 2 * kBlock, out);
    }

private:
    int32_t partitions_;
    int32_t bins_;
    std::vector<float> spectraRe_, spectraIm_;
    std::vector<float> lineRe_, lineIm_;
    std::vector<float> accRe_, accIm_;
    std::vector<float> input_;
    int32_t head_ = 0;
    float* time_ = nullptr;
    fftwf_complex* spectrum_ = nullptr;
    fftwf_plan forward_ = nullptr;
    fftwf_plan inverse_ = nullptr;
};

void Fftw(benchmark::State& state, int32_t length, const std::string& name)
{
    std::vector<std::unique_ptr<UniformConvolution>> channels;
    for (int32_t c = 0; c < kChannels; ++c)
        channels.push_back(std::make_unique<UniformConvolution>(Impulse(size_t(length), uint32_t(c + 1))));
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
        const Speed o = speeds[std::string(base) + "/ours"], f = speeds[std::string(base) + "/fftw"];
        if (o.wall > 0.0 && f.wall > 0.0)
            std::printf(
                "  %-12s wall: ours %8.1f, fftw %8.1f, ratio %5.2f   cpu: ours %8.1f, fftw %8.1f, ratio %5.2f\n", base,
                o.wall, f.wall, o.wall / f.wall, o.cpu, f.cpu, o.cpu / f.cpu);
    }
    benchmark::Shutdown();
    return 0;
}
