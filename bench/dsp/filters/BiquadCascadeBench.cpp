// Designed biquad cascades through the cascade kernel beside a plain scalar loop over the same sections: the
// oversampler's 20th-order low-pass (fused pairs) and an equaliser cut of 120 dB per octave, on blocks of 512
// samples. Each pair is checked to agree before it is timed; the ratios (kernel / scalar time) are printed at the end.
#include "bench/ZBenchNoise.h"
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZFilterKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

std::vector<float> Noise(int32_t n) { return benchnoise::Uniform(size_t(n), 5); }

// sections[k] and states[k] belong together, so both vectors keep the same length.
struct Cascade
{
    std::vector<ZFilterCoefficients> sections;
    std::vector<ZFilterSectionState> states;
};

// Builds count second-order sections, hence a filter of order 2 * count. They share type and
// frequency and differ only in their quality, one value each from ButterworthQualities. count must
// be at least 1, as the first section is written to below.
Cascade Design(int32_t count, int32_t type, double frequency, double rate, bool pairs)
{
    Cascade c;
    c.sections.resize(size_t(count));
    c.states.resize(size_t(count));
    const double* q = ButterworthQualities(count);
    for (int32_t k = 0; k < count; ++k)
        ZFilterDesign::Design(c.sections[size_t(k)], type, 0.0, frequency, rate, q[k]);
    // The pairing request is set on the first section alone, and before PrepareCascade gets the
    // finished sections.
    c.sections[0].pairing = pairs ? 1 : 0;
    ZVectorKernels::PrepareCascade(c.sections.data(), c.states.data(), count);
    return c;
}

// The first section reads src and the later ones work in place on dst. The history is copied to h
// for the block and stored back after it, so successive calls continue the signal.
void Scalar(Cascade& c, const float* src, float* dst, int32_t n)
{
    for (size_t k = 0; k < c.sections.size(); ++k)
    {
        const ZFilterCoefficients& s = c.sections[k];
        ZFilterSectionState h = c.states[k];
        const float* in = k == 0 ? src : dst;
        for (int32_t i = 0; i < n; ++i)
        {
            const double x = in[i];
            // The clamped value is also what enters the history, so the feedback is bounded as
            // well as the output. a1 and a2 are added, their sign being part of the coefficient.
            const double y = std::clamp(s.b0 * x + s.a1 * h.y1 + s.b1 * h.x1 + s.a2 * h.y2 + s.b2 * h.x2, -1e5, 1e5);
            // The new state is built in full before it is assigned, so h.y1 and h.x1 on the right
            // are still those of the previous sample.
            h = {y, x, h.y1, h.x1};
            dst[i] = float(y);
        }
        c.states[k] = h;
    }
}

template <bool Kernel>
void Run(benchmark::State& state, int32_t count, int32_t type, double frequency, double rate, bool pairs)
{
    Cascade kernel = Design(count, type, frequency, rate, pairs);
    // The reference is designed without pairs in every case, since Scalar takes one section at a
    // time.
    Cascade scalar = Design(count, type, frequency, rate, false);
    const std::vector<float> in = Noise(kBlock);
    std::vector<float> a(kBlock), b(kBlock);
    // The same block goes through four times with the histories carried over, and only the last
    // round is compared. An error in handing state from block to block thus shows too.
    for (int round = 0; round < 4; ++round)
    {
        ZVectorKernels::BiquadCascade(kernel.sections.data(), kernel.states.data(), count, in.data(), a.data(), kBlock,
                                      true);
        Scalar(scalar, in.data(), b.data(), kBlock);
    }
    // The tolerance is absolute up to a magnitude of 1 and relative above it: at 0.5 it is 1e-4,
    // at 20 it is 2e-3.
    for (int32_t i = 0; i < kBlock; ++i)
        if (std::fabs(a[size_t(i)] - b[size_t(i)]) > 1e-4f * std::max(1.0f, std::fabs(b[size_t(i)])))
        {
            state.SkipWithError("the kernel and the scalar loop disagree");
            return;
        }
    for (auto _ : state)
    {
        // Both variants do the full check above; the template argument picks at compile time which
        // side is timed.
        if constexpr (Kernel)
            ZVectorKernels::BiquadCascade(kernel.sections.data(), kernel.states.data(), count, in.data(), a.data(),
                                          kBlock, true);
        else
            Scalar(scalar, in.data(), b.data(), kBlock);
        benchmark::ClobberMemory();
    }
    // Items are samples, whatever the number of sections, so a longer cascade shows as more time
    // per item.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

struct Case
{
    const char* name;
    int32_t sections;
    int32_t type;
    double frequency;
    double rate;
    bool pairs;
};
// Each section adds 12 dB per octave, so 10 sections make the 120 dB slope and 2 make 24 dB.
constexpr Case kCases[] = {
    {"oversampler 10 sections, pairs", 10, 4, 20000.0, 96000.0, true},
    {"high-pass 120 dB per octave", 10, 5, 80.0, 48000.0, false},
    {"low-pass 24 dB per octave", 2, 4, 1000.0, 48000.0, false},
    {"low-pass 12 dB per octave", 1, 4, 1000.0, 48000.0, false},
};
}

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    // Kernel and scalar loop interleaved, case by case.
    for (const Case& c : kCases)
    {
        // The case is captured by value because the lambda runs only later. The name endings match
        // the two words passed to benchratio::Main below and should change together with them.
        benchmark::RegisterBenchmark((std::string(c.name) + "/kernel").c_str(), [c](benchmark::State& s)
                                     { Run<true>(s, c.sections, c.type, c.frequency, c.rate, c.pairs); });
        benchmark::RegisterBenchmark((std::string(c.name) + "/scalar").c_str(), [c](benchmark::State& s)
                                     { Run<false>(s, c.sections, c.type, c.frequency, c.rate, c.pairs); });
    }
    return benchratio::Main(argc, argv, "kernel", "scalar");
}
