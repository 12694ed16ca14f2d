// Filter section and curve shape kernels beside plain scalar loops computing the same results.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "library/dsp/kernels/ZCurveKernels.h"
#include "library/dsp/kernels/ZFilterKernels.h"
#include "platform/ZProcessor.h"

namespace
{
std::vector<float> Noise(int n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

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
void ScalarSection(const ZFilterCoefficients& c, ZFilterSectionState& s, const T* src, T* dst, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double x = src[i];
        const double y = Limit(c.b0 * x + c.a1 * s.y1 + c.b1 * s.x1 + c.a2 * s.y2 + c.b2 * s.x2);
        s = {y, x, s.y1, s.x1};
        dst[i] = static_cast<T>(y);
    }
}

// Runs body(src, dst, n) per iteration and reports samples per second.
template <typename T, typename Body>
void Run(benchmark::State& state, Body body)
{
    platform::SetFlushToZero();
    const int n = int(state.range(0));
    const std::vector<float> noise = Noise(n);
    std::vector<T> src(noise.begin(), noise.end()), dst(n);
    for (auto _ : state)
    {
        body(src.data(), dst.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Biquad(benchmark::State& state)
{
    const ZFilterCoefficients c = LowPass(1000, 0.7);
    ZFilterSectionState s{};
    Run<float>(state, [&](const float* src, float* dst, int n) { ZVectorKernels::Biquad(&c, &s, src, dst, n); });
}
void BM_BiquadScalar(benchmark::State& state)
{
    const ZFilterCoefficients c = LowPass(1000, 0.7);
    ZFilterSectionState s{};
    Run<float>(state, [&](const float* src, float* dst, int n) { ScalarSection(c, s, src, dst, n); });
}

void BM_BiquadPairDouble(benchmark::State& state)
{
    const ZFilterCoefficients c = LowPass(1000, 0.7);
    ZFilterSectionState s{};
    Run<double>(state,
                [&](const double* src, double* dst, int n) { ZVectorKernels::BiquadPairDouble(&c, &s, src, dst, n); });
}
void BM_BiquadPairDoubleScalar(benchmark::State& state)
{
    const ZFilterCoefficients c = LowPass(1000, 0.7);
    ZFilterSectionState s{};
    Run<double>(state, [&](const double* src, double* dst, int n) { ScalarSection(c, s, src, dst, n); });
}

void BM_OnePole(benchmark::State& state)
{
    double v = 0.0;
    Run<float>(state,
               [&](const float* src, float* dst, int n) { v = ZVectorKernels::OnePole(dst, src, n, 0.01, 0.99, v); });
}
void BM_OnePoleScalar(benchmark::State& state)
{
    double v = 0.0;
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
            dst[i] = float(v = 0.99 * v + 0.01 * double(src[i]));
    });
}

// Ten low-pass sections, as the oversampler runs them; arg 1 sets the pairing flag.
std::vector<ZFilterCoefficients> TenSections(bool pairing)
{
    std::vector<ZFilterCoefficients> sections;
    for (int k = 0; k < 10; ++k)
        sections.push_back(LowPass(10000, 0.5 + 0.1 * k));
    sections[0].pairing = pairing;
    return sections;
}

void BM_BiquadCascade10(benchmark::State& state)
{
    std::vector<ZFilterCoefficients> sections = TenSections(state.range(1) != 0);
    std::vector<ZFilterSectionState> states(10);
    Run<float>(state, [&](const float* src, float* dst, int n) {
        ZVectorKernels::BiquadCascade(sections.data(), states.data(), 10, src, dst, n, true);
    });
}
void BM_BiquadCascade10Scalar(benchmark::State& state)
{
    std::vector<ZFilterCoefficients> sections = TenSections(false);
    std::vector<ZFilterSectionState> states(10);
    std::vector<double> work(state.range(0));
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
            work[i] = src[i];
        for (int k = 0; k < 10; ++k)
            ScalarSection(sections[k], states[k], work.data(), work.data(), n);
        for (int i = 0; i < n; ++i)
            dst[i] = float(work[i]);
    });
}

// Curve shapes: maps over [-1, 1] and ramps over the same range.
void BM_ShapeMap(benchmark::State& state, ZVectorKernels::ShapeMapFn* map, std::vector<double> record)
{
    Run<float>(state, [&](const float* src, float* dst, int n) { (*map)(record.data(), dst, src, n); });
}

void BM_ShapeRamp(benchmark::State& state, ZVectorKernels::ShapeRampFn* ramp, std::vector<double> record)
{
    Run<float>(state, [&](const float*, float* dst, int n) { (*ramp)(record.data(), dst, -1.0, 2.0 / n, n); });
}

void BM_ShapeMapDouble(benchmark::State& state, ZVectorKernels::ShapeMapDoubleFn* map, std::vector<double> record)
{
    Run<double>(state, [&](const double* src, double* dst, int n) { (*map)(record.data(), dst, src, n); });
}

void BM_QuadraticMapScalar(benchmark::State& state)
{
    const float a = 0.3f, b = -1.1f, c = 0.2f;
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
            dst[i] = (a * src[i] + b) * src[i] + c;
    });
}
void BM_CubicRampScalar(benchmark::State& state)
{
    Run<float>(state, [&](const float*, float* dst, int n) {
        double x = -1.0;
        const double step = 2.0 / n;
        for (int i = 0; i < n; ++i, x += step)
            dst[i] = float(((0.7 * x - 0.2) * x + 0.1) * x + 0.05);
    });
}
void BM_SqrtQuadraticMapScalar(benchmark::State& state)
{
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
        {
            const double u = std::sqrt(std::max(0.9 * src[i] + 0.3, 0.0)) * 1.1 + 0.2;
            dst[i] = float((0.5 * u + 0.25) * u - 0.1);
        }
    });
}
void BM_SawMapScalar(benchmark::State& state)
{
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
        {
            const float v = (src[i] - 0.25f) * 3.0f;
            dst[i] = (v - std::floor(v)) * 2.0f - 0.5f;
        }
    });
}
void BM_SquareRampScalar(benchmark::State& state)
{
    Run<float>(state, [&](const float*, float* dst, int n) {
        double x = -1.0;
        const double step = 2.0 / n;
        for (int i = 0; i < n; ++i, x += step)
            dst[i] = (int(std::trunc((float(x) - 0.25f) * 4.0f)) & 1) ? 0.75f : -0.5f;
    });
}
void BM_TriangleMapDoubleScalar(benchmark::State& state)
{
    Run<double>(state, [&](const double* src, double* dst, int n) {
        for (int i = 0; i < n; ++i)
        {
            const double v = (src[i] - 0.25) * 1.5;
            dst[i] = (1.0 - std::fabs(2.0 * (v - std::floor(v)) - 1.0)) * 2.0 - 0.5;
        }
    });
}
void BM_SineMapScalar(benchmark::State& state)
{
    Run<float>(state, [&](const float* src, float* dst, int n) {
        for (int i = 0; i < n; ++i)
            dst[i] = std::sin((src[i] - 0.25f) * 5.0f - 1.5707964f) * 0.4f + 0.5f;
    });
}

void Blocks(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(512)->Arg(4096); }

const std::vector<double> kQuadratic = {0.3, -1.1, 0.2};
const std::vector<double> kCubic = {0.7, -0.2, 0.1, 0.05};
const std::vector<double> kSqrtQuadratic = {0.5, 0.25, -0.1, 0, 0, 0.2, 0.3, 0.9, 1.1};
const std::vector<double> kSaw = {0, 0.25, -0.5, 2.0, 3.0};
const std::vector<double> kSquare = {0, 0.25, -0.5, 0.75, 0, 4.0};
const std::vector<double> kTriangle = {0, 0.25, -0.5, 2.0, 0, 1.5};
const std::vector<double> kSine = {0, 0.25, 0.5, 0.4, 0, 5.0};
}

BENCHMARK(BM_Biquad)->Apply(Blocks);
BENCHMARK(BM_BiquadScalar)->Apply(Blocks);
BENCHMARK(BM_BiquadPairDouble)->Apply(Blocks);
BENCHMARK(BM_BiquadPairDoubleScalar)->Apply(Blocks);
BENCHMARK(BM_OnePole)->Apply(Blocks);
BENCHMARK(BM_OnePoleScalar)->Apply(Blocks);
BENCHMARK(BM_BiquadCascade10)->ArgsProduct({{64, 512, 4096}, {0, 1}});
BENCHMARK(BM_BiquadCascade10Scalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeMap, Quadratic, &ZVectorKernels::ShapeQuadraticMap, kQuadratic)->Apply(Blocks);
BENCHMARK(BM_QuadraticMapScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeRamp, Cubic, &ZVectorKernels::ShapeCubicRamp, kCubic)->Apply(Blocks);
BENCHMARK(BM_CubicRampScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeMap, SqrtQuadratic, &ZVectorKernels::ShapeSqrtQuadraticMap, kSqrtQuadratic)->Apply(Blocks);
BENCHMARK(BM_SqrtQuadraticMapScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeMap, Saw, &ZVectorKernels::ShapeSawMap, kSaw)->Apply(Blocks);
BENCHMARK(BM_SawMapScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeRamp, Square, &ZVectorKernels::ShapeSquareRamp, kSquare)->Apply(Blocks);
BENCHMARK(BM_SquareRampScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeMapDouble, Triangle, &ZVectorKernels::ShapeTriangleMapDouble, kTriangle)->Apply(Blocks);
BENCHMARK(BM_TriangleMapDoubleScalar)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_ShapeMap, Sine, &ZVectorKernels::ShapeSineMap, kSine)->Apply(Blocks);
BENCHMARK(BM_SineMapScalar)->Apply(Blocks);
