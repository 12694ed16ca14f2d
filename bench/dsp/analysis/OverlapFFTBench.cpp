// The overlap FFT processor at N = 4096 (analysis window, forward transform, inverse transform, overlap-add) beside
// the same loop written on FFTW3 (single precision, FFTW_MEASURE plans), interleaved, in samples per second; the
// ratios (ours / FFTW) are printed at the end.
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/analysis/ZOverlapFFT.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// Both sides stream the same fixed-seed noise in blocks of 8192 samples and keep their state from
// one iteration to the next. The block is a whole number of hops at both overlaps main registers:
// 16 hops of 512 at 0.875 and 4 of 2048 at 0.5.
constexpr int32_t kN = 4096;
constexpr int32_t kBlock = 8192;

std::vector<float> Noise(size_t n) { return benchnoise::Uniform(n, 11); }

void Ours(benchmark::State& state, double overlap)
{
    ZOverlapFFTProcessor p;
    p.frameSize = kN;
    p.overlap = overlap;
    p.SetFrameSize();
    const std::vector<float> in = Noise(kBlock);
    std::vector<float> out(kBlock);
    for (auto _ : state)
    {
        p.Process(in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

// The same framing on FFTW: a frame every hop, windowed, transformed both ways, scaled and overlap-added.
void Fftw(benchmark::State& state, double overlap)
{
    // Capping the overlap at kN - 1 keeps the hop at one sample or more, so the framing loop
    // always advances.
    const int32_t g = std::min(kN - 1, int32_t(overlap * kN));
    const int32_t hop = kN - g;
    float* frame = fftwf_alloc_real(kN);
    float* work = fftwf_alloc_real(kN);
    fftwf_complex* spectrum = fftwf_alloc_complex(kN / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(kN, work, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_r2c_1d(kN, work, spectrum, FFTW_MEASURE);
    fftwf_destroy_plan(inverse);
    // FFTW_MEASURE overwrites the arrays it plans on, so nothing in work or spectrum may be relied
    // on before this. A c2r transform may also destroy its input, which is harmless as the forward
    // transform refills spectrum for every frame.
    inverse = fftwf_plan_dft_c2r_1d(kN, spectrum, work, FFTW_MEASURE);
    ZWindowTable window;
    window.Build(kN, 2, true);
    // FFTW's round trip multiplies by kN, and the overlapped windows add up to about their sum /
    // hop. With hop = (1 - overlap) * kN, this factor cancels both.
    const float scale = float((1.0 - overlap) / window.GetSum());
    std::vector<float> acc(2 * kN, 0.0f);
    std::fill(frame, frame + kN, 0.0f);
    const std::vector<float> in = Noise(kBlock);
    std::vector<float> out(kBlock);
    // The g zeros at the front stand in for past input, so the first frame is complete after one
    // hop.
    int32_t fill = g;
    int32_t position = 0;
    for (auto _ : state)
    {
        int32_t consumed = 0, delivered = 0;
        while (consumed < kBlock)
        {
            const int32_t k = std::min(kBlock - consumed, kN - fill);
            std::copy_n(in.data() + consumed, k, frame + fill);
            fill += k;
            consumed += k;
            if (fill < kN)
                break;
            for (int32_t i = 0; i < kN; ++i)
                work[i] = frame[i] * window.Points()[i];
            fftwf_execute(forward);
            fftwf_execute(inverse);
            // Added one hop in, since acc's first hop is still to be delivered; the shift below
            // then brings this frame to the front.
            for (int32_t i = 0; i < kN; ++i)
                acc[size_t(hop + i)] += work[i] * scale;
            const int32_t d = hop - position;
            std::copy_n(acc.data() + position, d, out.data() + delivered);
            delivered += d;
            position = 0;
            std::copy(acc.begin() + hop, acc.end(), acc.begin());
            std::fill(acc.end() - hop, acc.end(), 0.0f);
            std::copy(frame + hop, frame + kN, frame);
            fill = g;
        }
        // Between frames position equals fill - g, so this remainder stays within the current hop.
        // It is zero when the block ends on a frame.
        std::copy_n(acc.data() + position, kBlock - delivered, out.data() + delivered);
        position += kBlock - delivered;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(frame);
    fftwf_free(work);
    fftwf_free(spectrum);
}
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (double overlap : {0.875, 0.5})
    {
        const std::string name = "N 4096 overlap " + std::to_string(overlap).substr(0, 5);
        // The overlap is captured by value because the benchmarks run after this loop has ended.
        benchmark::RegisterBenchmark((name + "/ours").c_str(), [overlap](benchmark::State& s) { Ours(s, overlap); });
        benchmark::RegisterBenchmark((name + "/fftw").c_str(), [overlap](benchmark::State& s) { Fftw(s, overlap); });
    }
    return benchratio::Main(argc, argv, "ours", "fftw");
}
