// Array, stereo, modulation and scrambler kernels beside plain scalar loops computing the same result.
#include "library/dsp/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;

struct Buffers
{
    std::vector<float> a, b, c, d;
    explicit Buffers(int64_t n) : a(static_cast<size_t>(n)), b(a.size()), c(a.size()), d(a.size())
    {
        platform::SetFlushToZero();
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = std::sin(0.01f * static_cast<float>(i)) * 1.5f;
            b[i] = std::cos(0.013f * static_cast<float>(i));
            c[i] = 0.5f;
            d[i] = 0.25f;
        }
    }
};

template <typename F>
void Run(benchmark::State& state, F f)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    Buffers x(n);
    for (auto _ : state)
    {
        f(x, n);
        benchmark::DoNotOptimize(x.a.data());
        benchmark::DoNotOptimize(x.c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(512)->Arg(4096);
}

void ClampKernel(Buffers& x, int32_t n)
{
    VK::Clamp(x.c.data(), x.a.data(), n, -1.0f, 1.0f);
}
void ClampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = std::isnan(x.a[i]) ? 0.0f : x.a[i];
        x.c[i] = std::max(std::min(v, 1.0f), -1.0f);
    }
}
BENCHMARK_CAPTURE(Run, Clamp_kernel, ClampKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, Clamp_scalar, ClampScalar)->Apply(Sizes);

void MulConstAddKernel(Buffers& x, int32_t n)
{
    VK::MulConstAdd(x.c.data(), x.a.data(), n, 1e-3f);
}
void MulConstAddScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.c[i] + x.a[i] * 1e-3f;
}
BENCHMARK_CAPTURE(Run, MulConstAdd_kernel, MulConstAddKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, MulConstAdd_scalar, MulConstAddScalar)->Apply(Sizes);

void MixTwoKernel(Buffers& x, int32_t n)
{
    VK::MixTwo(x.c.data(), x.a.data(), x.b.data(), n, 0.3f, 0.6f);
}
void MixTwoScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.a[i] * 0.3f + x.b[i] * 0.6f;
}
BENCHMARK_CAPTURE(Run, MixTwo_kernel, MixTwoKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, MixTwo_scalar, MixTwoScalar)->Apply(Sizes);

void MulRampKernel(Buffers& x, int32_t n)
{
    benchmark::DoNotOptimize(VK::MulRamp(x.c.data(), x.a.data(), n, 0.5, 1e-5));
}
void MulRampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = static_cast<float>(0.5 + i * 1e-5) * x.a[i];
}
BENCHMARK_CAPTURE(Run, MulRamp_kernel, MulRampKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, MulRamp_scalar, MulRampScalar)->Apply(Sizes);

void FracKernel(Buffers& x, int32_t n)
{
    VK::Frac(x.c.data(), x.a.data(), n);
}
void FracScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.a[i] - std::floor(x.a[i]);
}
BENCHMARK_CAPTURE(Run, Frac_kernel, FracKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, Frac_scalar, FracScalar)->Apply(Sizes);

void ModConstKernel(Buffers& x, int32_t n)
{
    VK::ModConst(x.c.data(), x.a.data(), n, 0.7f);
}
void ModConstScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = std::fmod(x.a[i], 0.7f);
}
BENCHMARK_CAPTURE(Run, ModConst_kernel, ModConstKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, ModConst_scalar, ModConstScalar)->Apply(Sizes);

void DifferenceKernel(Buffers& x, int32_t n)
{
    benchmark::DoNotOptimize(VK::Difference(x.c.data(), x.a.data(), n, 0.0f));
}
void DifferenceScalar(Buffers& x, int32_t n)
{
    float p = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        x.c[i] = x.a[i] - p;
        p = x.a[i];
    }
    benchmark::DoNotOptimize(p);
}
BENCHMARK_CAPTURE(Run, Difference_kernel, DifferenceKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, Difference_scalar, DifferenceScalar)->Apply(Sizes);

void DeinterleaveKernel(Buffers& x, int32_t n)
{
    VK::Deinterleave(x.c.data(), x.d.data(), x.a.data(), n);
}
void DeinterleaveScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n / 2; ++i)
    {
        x.c[i] = x.a[2 * i];
        x.d[i] = x.a[2 * i + 1];
    }
}
BENCHMARK_CAPTURE(Run, Deinterleave_kernel, DeinterleaveKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, Deinterleave_scalar, DeinterleaveScalar)->Apply(Sizes);

void PanStereoKernel(Buffers& x, int32_t n)
{
    VK::PanStereo(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.8f, 0.3f, false, nullptr);
}
void PanStereoScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float l = x.a[i], r = x.b[i];
        x.c[i] = l * (0.7f * 0.8f) + r * 0.0f;
        x.d[i] = l * (0.3f * 0.8f) + r * 0.8f;
    }
}
BENCHMARK_CAPTURE(Run, PanStereo_kernel, PanStereoKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, PanStereo_scalar, PanStereoScalar)->Apply(Sizes);

void PanStereoRampKernel(Buffers& x, int32_t n)
{
    VK::PanStereoRamp(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.8f, 1e-5f, -0.3f, 1e-4f, false, nullptr);
}
void PanStereoRampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float g = 0.8f + i * 1e-5f, p = -0.3f + i * 1e-4f, l = x.a[i], r = x.b[i];
        const float ll = p >= 0 ? (1 - p) * g : g, lr = p >= 0 ? 0.0f : -p * g;
        const float rl = p >= 0 ? p * g : 0.0f, rr = p >= 0 ? g : (1 + p) * g;
        x.c[i] = l * ll + r * lr;
        x.d[i] = l * rl + r * rr;
    }
}
BENCHMARK_CAPTURE(Run, PanStereoRamp_kernel, PanStereoRampKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, PanStereoRamp_scalar, PanStereoRampScalar)->Apply(Sizes);

void StereoCrossMixRampKernel(Buffers& x, int32_t n)
{
    VK::StereoCrossMixRamp(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.5, 1e-5, true);
}
void StereoCrossMixRampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double w = 0.5 + i * 1e-5, k = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
        const float b1 = static_cast<float>(k * (1 + w)), b0 = static_cast<float>(k * (1 - w));
        const float l = x.a[i], r = x.b[i];
        x.c[i] = l * b1 + r * b0;
        x.d[i] = l * b0 + r * b1;
    }
}
BENCHMARK_CAPTURE(Run, StereoCrossMixRamp_kernel, StereoCrossMixRampKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, StereoCrossMixRamp_scalar, StereoCrossMixRampScalar)->Apply(Sizes);

void MaxDepthKernel(Buffers& x, int32_t n)
{
    VK::MaxDepth(x.c.data(), x.a.data(), n, 0.5f);
}
void MaxDepthScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = x.c[i], m = x.a[i];
        x.c[i] = ((m > v ? m : v) - v) * 0.5f + v;
    }
}
BENCHMARK_CAPTURE(Run, MaxDepth_kernel, MaxDepthKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, MaxDepth_scalar, MaxDepthScalar)->Apply(Sizes);

void ScrambleBytesKernel(Buffers& x, int32_t n)
{
    uint8_t key = VK::kScrambleStartKey;
    VK::ScrambleBytes(reinterpret_cast<uint8_t*>(x.c.data()), n, key);
    benchmark::DoNotOptimize(key);
}
void ScrambleBytesScalar(Buffers& x, int32_t n)
{
    uint8_t k = VK::kScrambleStartKey;
    auto* p = reinterpret_cast<uint8_t*>(x.c.data());
    for (int32_t i = 0; i < n; ++i)
    {
        p[i] ^= k;
        k = static_cast<uint8_t>(static_cast<uint8_t>(k + VK::kScrambleAddend) ^ VK::kScrambleMask);
    }
    benchmark::DoNotOptimize(k);
}
BENCHMARK_CAPTURE(Run, ScrambleBytes_kernel, ScrambleBytesKernel)->Apply(Sizes);
BENCHMARK_CAPTURE(Run, ScrambleBytes_scalar, ScrambleBytesScalar)->Apply(Sizes);

}
