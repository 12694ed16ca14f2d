// Filter section and curve shape kernels beside plain scalar loops computing the same results. Each kernel is
// timed only after two blocks through it agreed with its scalar loop within the stated tolerance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/ZBenchNoise.h"
#include "library/kernels/ZCurveKernels.h"
#include "library/kernels/ZFilterKernels.h"
#include "platform/ZProcessor.h"

namespace
{
std::vector<float> Noise(int n) { return benchnoise::Uniform(size_t(n), 1); }

ZFilterCoefficients LowPass(double frequency, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    ZFilterCoefficients c;
    c.b0 = (1 - cw) / 2 / a0, c.b1 = (1 - cw) / a0, c.b2 = (1 - cw) / 2 / a0;
    c.a1 = 2 * cw / a0, c.a2 = -(1 - alpha) / a0;
    c.changed = 1;
    return c;
}

inline double Limit(double y) { return std::min(std::max(y, -100000.0), 100000.0); }

template <typename T>
void ScalarSection(const ZFilterCoefficients& c, ZFilterSectionState& state, const T* src, T* dst, int n)
{
    // Coefficients and history in locals: stores to dst cannot then force them back to memory every sample.
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    ZFilterSectionState s = state;
    for (int i = 0; i < n; ++i)
    {
        const double x = src[i];
        const double y = Limit(b0 * x + a1 * s.y1 + b1 * s.x1 + a2 * s.y2 + b2 * s.x2);
        s = {y, x, s.y1, s.x1};
        dst[i] = static_cast<T>(y);
    }
    state = s;
}

// Runs the body that make() returns (it owns its filter state) per iteration and reports samples per second.
// Source and destination of every benchmark of one sample type, in one allocation: a kernel and its scalar loop
// run on the same addresses, and the destination starts 2 KiB past the source modulo 4096, so its stores never
// alias nearby source loads in the processor's 4K address check.
template <typename T>
struct Block
{
    static constexpr size_t kMax = 4096;
    static constexpr size_t kGap = (kMax * sizeof(T) + 2048) / sizeof(T);
    std::vector<T> storage = std::vector<T>(2 * kGap + 64);
    T* src = Aligned();
    T* dst = src + kGap;
    T* Aligned()
    {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63};
        return reinterpret_cast<T*>(base);
    }
    static Block& Shared()
    {
        static Block block;
        return block;
    }
};

template <typename T, typename Make>
void Run(benchmark::State& state, Make make)
{
    platform::SetFlushToZero();
    const int n = int(state.range(0));
    const std::vector<float> noise = Noise(n);
    Block<T>& block = Block<T>::Shared();
    std::copy(noise.begin(), noise.end(), block.src);
    std::fill_n(block.dst, n, T(0));
    auto body = make();
    for (auto _ : state)
    {
        body(block.src, block.dst, n);
        benchmark::DoNotOptimize(block.dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Two blocks through fresh bodies (so the history carried between calls counts too), compared sample by sample.
template <typename T, typename MakeA, typename MakeB>
bool Agree(MakeA makeA, MakeB makeB, int n, double tolerance)
{
    const std::vector<float> noise = Noise(2 * n);
    std::vector<T> src(noise.begin(), noise.end()), a(2 * n), b(2 * n);
    auto bodyA = makeA();
    auto bodyB = makeB();
    for (int half = 0; half < 2; ++half)
    {
        bodyA(src.data() + half * n, a.data() + half * n, n);
        bodyB(src.data() + half * n, b.data() + half * n, n);
    }
    for (int i = 0; i < 2 * n; ++i)
        if (!(std::fabs(double(a[i]) - double(b[i])) <= tolerance * (1.0 + std::fabs(double(b[i])))))
            return false;
    return true;
}

// The kernel, timed only after it gave the outputs of its scalar loop.
template <typename T, typename MakeK, typename MakeS>
void RunKernel(benchmark::State& state, MakeK makeKernel, MakeS makeScalar, double tolerance)
{
    if (!Agree<T>(makeKernel, makeScalar, int(state.range(0)), tolerance))
    {
        state.SkipWithError("kernel and scalar loop disagree");
        return;
    }
    Run<T>(state, makeKernel);
}

// The scalar loop of the low-pass section that Biquad and BiquadPairDouble run, for either sample type.
template <typename T>
auto SectionScalar()
{
    return [c = LowPass(1000, 0.7), s = ZFilterSectionState{}](const T* src, T* dst, int n) mutable
    { ScalarSection(c, s, src, dst, n); };
}

auto BiquadKernel()
{
    return [c = LowPass(1000, 0.7), s = ZFilterSectionState{}](const float* src, float* dst, int n) mutable
    { ZVectorKernels::Biquad(&c, &s, src, dst, n); };
}

auto BiquadPairDoubleKernel()
{
    return [c = LowPass(1000, 0.7), s = ZFilterSectionState{}](const double* src, double* dst, int n) mutable
    { ZVectorKernels::BiquadPairDouble(&c, &s, src, dst, n); };
}

auto OnePoleKernel()
{
    return [v = 0.0](const float* src, float* dst, int n) mutable
    { v = ZVectorKernels::OnePole(dst, src, n, 0.01, 0.99, v); };
}
auto OnePoleScalar()
{
    return [v = 0.0](const float* src, float* dst, int n) mutable
    {
        for (int i = 0; i < n; ++i)
            dst[i] = float(v = 0.99 * v + 0.01 * double(src[i]));
    };
}

// Ten low-pass sections, as the oversampler runs them, with or without fused pairs.
std::vector<ZFilterCoefficients> Sections(int count, bool pairing)
{
    std::vector<ZFilterCoefficients> sections;
    for (int k = 0; k < count; ++k)
        sections.push_back(LowPass(10000, 0.5 + 0.1 * k));
    sections[0].pairing = pairing;
    return sections;
}

// Sections with their states, the fused pairs created as set-up code does before processing.
struct PreparedCascade
{
    std::vector<ZFilterCoefficients> c;
    std::vector<ZFilterSectionState> s;
    PreparedCascade(int count, bool pairing) : c(Sections(count, pairing)), s(count)
    {
        ZVectorKernels::PrepareCascade(c.data(), s.data(), count);
    }
};

template <typename T, int Count, bool Pairing>
auto CascadeKernel()
{
    return [p = PreparedCascade(Count, Pairing)](const T* src, T* dst, int n) mutable
    {
        if constexpr (std::is_same_v<T, float>)
            ZVectorKernels::BiquadCascade(p.c.data(), p.s.data(), Count, src, dst, n, true);
        else
            ZVectorKernels::BiquadCascadeDouble(p.c.data(), p.s.data(), Count, src, dst, n, true);
    };
}
template <typename T, int Count>
auto CascadeScalar()
{
    return [c = Sections(Count, false), s = std::vector<ZFilterSectionState>(Count),
            work = std::vector<double>()](const T* src, T* dst, int n) mutable
    {
        work.assign(src, src + n);
        for (int k = 0; k < Count; ++k)
            ScalarSection(c[k], s[k], work.data(), work.data(), n);
        for (int i = 0; i < n; ++i)
            dst[i] = T(work[i]);
    };
}

// Curve shapes: maps over the noise in [-1, 1] and ramps over the same range.
const std::vector<double> kQuadratic = {0.3, -1.1, 0.2};
const std::vector<double> kCubic = {0.7, -0.2, 0.1, 0.05};
const std::vector<double> kSqrtQuadratic = {0.5, 0.25, -0.1, 0, 0, 0.2, 0.3, 0.9, 1.1};
const std::vector<double> kSaw = {0, 0.25, -0.5, 2.0, 3.0};
const std::vector<double> kSquare = {0, 0.25, -0.5, 0.75, 0, 4.0};
const std::vector<double> kTriangle = {0, 0.25, -0.5, 2.0, 0, 1.5};
const std::vector<double> kSine = {0, 0.25, 0.5, 0.4, 0, 5.0};
const std::vector<double> kPower = {1.0, 0.5, -0.25, 1.5, 2.5, 0.5};

template <auto& Map, const std::vector<double>& Record>
auto MapKernel()
{
    return [](const auto* src, auto* dst, int n) { Map(Record.data(), dst, src, n); };
}
template <auto& Ramp, const std::vector<double>& Record>
auto RampKernel()
{
    return [](const float*, float* dst, int n) { Ramp(Record.data(), dst, -1.0, 2.0 / n, n); };
}

auto QuadraticMapScalar()
{
    return [](const float* src, float* dst, int n)
    {
        const float a = 0.3f, b = -1.1f, c = 0.2f;
        for (int i = 0; i < n; ++i)
            dst[i] = (a * src[i] + b) * src[i] + c;
    };
}
auto CubicRampScalar()
{
    return [](const float*, float* dst, int n)
    {
        double x = -1.0;
        const double step = 2.0 / n;
        for (int i = 0; i < n; ++i, x += step)
            dst[i] = float(((0.7 * x - 0.2) * x + 0.1) * x + 0.05);
    };
}
auto SqrtQuadraticMapScalar()
{
    return [](const float* src, float* dst, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double u = std::sqrt(std::max(0.9 * src[i] + 0.3, 0.0)) * 1.1 + 0.2;
            dst[i] = float((0.5 * u + 0.25) * u - 0.1);
        }
    };
}
auto SawMapScalar()
{
    return [](const float* src, float* dst, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = (src[i] - 0.25f) * 3.0f;
            dst[i] = (v - std::floor(v)) * 2.0f - 0.5f;
        }
    };
}
auto SquareRampScalar()
{
    return [](const float*, float* dst, int n)
    {
        double x = -1.0;
        const double step = 2.0 / n;
        for (int i = 0; i < n; ++i, x += step)
            dst[i] = (int(std::trunc((float(x) - 0.25f) * 4.0f)) & 1) ? 0.75f : -0.5f;
    };
}
auto TriangleMapDoubleScalar()
{
    return [](const double* src, double* dst, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double v = (src[i] - 0.25) * 1.5;
            dst[i] = (1.0 - std::fabs(2.0 * (v - std::floor(v)) - 1.0)) * 2.0 - 0.5;
        }
    };
}
auto SineMapScalar()
{
    return [](const float* src, float* dst, int n)
    {
        for (int i = 0; i < n; ++i)
            dst[i] = std::sin((src[i] - 0.25f) * 5.0f - 1.5707964f) * 0.4f + 0.5f;
    };
}
auto PowerMapScalar()
{
    return [](const float* src, float* dst, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float u = std::pow((src[i] + 1.0f) * 0.5f, 2.5f);
            dst[i] = (1.0f - std::pow(std::max(1.0f - u, 0.0f), 0.5f)) * 1.5f + -0.25f;
        }
    };
}

void Blocks(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(512)->Arg(4096); }

// Registers name_kernel (checked against the scalar loop first, within tolerance) and name_scalar.
template <typename T, typename MakeK, typename MakeS>
bool Pair(const char* name, double tolerance, MakeK makeKernel, MakeS makeScalar)
{
    const std::string base(name);
    benchmark::RegisterBenchmark((base + "_kernel").c_str(), [=](benchmark::State& state)
                                 { RunKernel<T>(state, makeKernel, makeScalar, tolerance); })
        ->Apply(Blocks);
    benchmark::RegisterBenchmark((base + "_scalar").c_str(),
                                 [=](benchmark::State& state) { Run<T>(state, makeScalar); })
        ->Apply(Blocks);
    return true;
}
}

#define KERNEL_PAIR(T, name, tolerance, makeKernel, makeScalar)                                                        \
    const bool name##Registered = Pair<T>(#name, tolerance, makeKernel, makeScalar)

namespace VK = ZVectorKernels;

// Recursions regrouped for speed agree with the direct recursion to about 1e-6 of full scale.
KERNEL_PAIR(float, Biquad, 1e-5, BiquadKernel, SectionScalar<float>);
KERNEL_PAIR(double, BiquadPairDouble, 1e-9, BiquadPairDoubleKernel, SectionScalar<double>);
KERNEL_PAIR(float, OnePole, 1e-5, OnePoleKernel, OnePoleScalar);
KERNEL_PAIR(float, BiquadCascade10, 1e-4, (CascadeKernel<float, 10, false>), (CascadeScalar<float, 10>));
KERNEL_PAIR(float, BiquadCascade10Fused, 1e-4, (CascadeKernel<float, 10, true>), (CascadeScalar<float, 10>));
KERNEL_PAIR(double, BiquadCascadeDouble8, 1e-9, (CascadeKernel<double, 8, false>), (CascadeScalar<double, 8>));
KERNEL_PAIR(float, QuadraticMap, 1e-5, (MapKernel<VK::ShapeQuadraticMap, kQuadratic>), QuadraticMapScalar);
KERNEL_PAIR(float, CubicRamp, 1e-5, (RampKernel<VK::ShapeCubicRamp, kCubic>), CubicRampScalar);
KERNEL_PAIR(float, SqrtQuadraticMap, 1e-5, (MapKernel<VK::ShapeSqrtQuadraticMap, kSqrtQuadratic>),
            SqrtQuadraticMapScalar);
KERNEL_PAIR(float, SawMap, 1e-5, (MapKernel<VK::ShapeSawMap, kSaw>), SawMapScalar);
KERNEL_PAIR(float, SquareRamp, 1e-5, (RampKernel<VK::ShapeSquareRamp, kSquare>), SquareRampScalar);
KERNEL_PAIR(double, TriangleMapDouble, 1e-12, (MapKernel<VK::ShapeTriangleMapDouble, kTriangle>),
            TriangleMapDoubleScalar);
KERNEL_PAIR(float, SineMap, 1e-5, (MapKernel<VK::ShapeSineMap, kSine>), SineMapScalar);
KERNEL_PAIR(float, PowerMap, 1e-5, (MapKernel<VK::ShapePowerMap, kPower>), PowerMapScalar);
