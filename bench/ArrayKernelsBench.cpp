// Array, stereo, modulation and scrambler kernels beside plain scalar loops computing the same result.
// Every pair is run once on fresh buffers before timing; a kernel whose outputs differ from its scalar loop is
// reported as an error instead of timed.
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;

// Bodies of one signature take a Buffers and a count, and leave their results in c and d.
// KERNEL_PAIR registers a kernel under RunKernel, which compares one call of it with the scalar
// loop on two separate Buffers and then hands it to Run; the scalar loop is registered under Run
// directly. Run refills the shared Buffers once and then repeats the body on them, so bodies that
// read c work on their own earlier output. The count comes from Sizes and must not exceed
// kMaxBlock, the length of each array.
constexpr size_t kMaxBlock = 4096;

// A float array inside an arena, used like the vector it replaces.
struct Array
{
    float* p;
    float* data() const { return p; }
    float& operator[](size_t i) const { return p[i]; }
};

// Five arrays in one allocation. Their starts lie 512 bytes apart modulo 4096, so a store to one array never
// aliases a nearby load from another in the processor's 4K address check; and every benchmark runs on the one
// shared set, so a kernel and its scalar loop see exactly the same addresses.
struct Buffers
{
    // In floats: 4096 + 1024 + 128 = 5248, or 20992 bytes, which is five times 4096 plus 512.
    static constexpr size_t kStride = kMaxBlock + 4096 / sizeof(float) + 512 / sizeof(float);
    std::vector<float> storage;
    Array a, b, c, d, quiet;
    // Start reads storage, so storage must stay declared before the arrays: members are
    // initialised in order of declaration. The 64 spare floats cover the at most 63 bytes that the
    // alignment skips.
    Buffers() : storage(5 * kStride + 64), a{Start(0)}, b{Start(1)}, c{Start(2)}, d{Start(3)}, quiet{Start(4)}
    {
        Reset();
    }
    float* Start(size_t k)
    {
        // Aligned to 64 bytes, then shifted by k * 512 bytes modulo 4096.
        const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63};
        return reinterpret_cast<float*>(base) + k * kStride;
    }
    void Reset()
    {
        platform::SetFlushToZero();
        for (size_t i = 0; i < kMaxBlock; ++i)
        {
            // The peak of 1.5 lies outside -1 to 1, so the longer blocks give Clamp values to cut
            // on both sides.
            a[i] = std::sin(0.01f * static_cast<float>(i)) * 1.5f;
            b[i] = std::cos(0.013f * static_cast<float>(i));
            c[i] = 0.5f;
            d[i] = 0.25f;
            quiet[i] = 1e-9f * b[i];  // a silent block: the silence test scans it to the end
        }
    }
};

Buffers& Shared()
{
    static Buffers buffers;
    return buffers;
}

using Body = void (*)(Buffers&, int32_t);

void Run(benchmark::State& state, Body f)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    Buffers& x = Shared();
    // Clears what the previous benchmark left in the shared arrays, such as scrambled bytes in c.
    // It runs once, outside the timed loop, so the refill costs nothing in the result.
    x.Reset();
    for (auto _ : state)
    {
        f(x, n);
        // Letting the pointers escape and then clobbering memory makes the compiler assume the
        // arrays are read, so it cannot drop the stores of a body whose results nobody uses.
        benchmark::DoNotOptimize(x.a.data());
        benchmark::DoNotOptimize(x.c.data());
        benchmark::DoNotOptimize(x.d.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Equal bits (scrambled bytes may read as NaN) or equal within the last bits of a float.
bool Close(Array x, Array y)
{
    // The whole arrays are compared, not just the first n elements, so a write past the count
    // shows up too. The tolerance is 1e-5 near zero and 2.5e-5 at 1.5. The negated test turns a
    // NaN with differing bits into a mismatch.
    for (size_t i = 0; i < kMaxBlock; ++i)
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0 &&
            !(std::fabs(x[i] - y[i]) <= 1e-5f * (1.0f + std::fabs(y[i]))))
            return false;
    return true;
}

// The kernel, timed only after one call of each body on fresh buffers of their own gave the same outputs.
void RunKernel(benchmark::State& state, Body kernel, Body scalar)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    Buffers k, s;
    kernel(k, n);
    scalar(s, n);
    // Only c and d are compared, so a body has to put its result there to be checked; values that
    // a kernel returns are not.
    if (!Close(k.c, s.c) || !Close(k.d, s.d))
    {
        state.SkipWithError("kernel and scalar loop disagree");
        return;
    }
    Run(state, kernel);
}

// No size may exceed kMaxBlock, or the bodies would run past their arrays.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(512)->Arg(4096); }

// For Clamp this registers RunKernel/Clamp_kernel and Run/Clamp_scalar, each followed by its size,
// as in /512. Those names are what a filter has to match.
#define KERNEL_PAIR(name, kernel, scalar)                                                                              \
    BENCHMARK_CAPTURE(RunKernel, name##_kernel, kernel, scalar)->Apply(Sizes);                                         \
    BENCHMARK_CAPTURE(Run, name##_scalar, scalar)->Apply(Sizes)

void ClampKernel(Buffers& x, int32_t n) { VK::Clamp(x.c.data(), x.a.data(), n, -1.0f, 1.0f); }
void ClampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // NaN becomes 0 before the limits apply; the kernel is held to the same rule for any input
        // in the test data.
        const float v = std::isnan(x.a[i]) ? 0.0f : x.a[i];
        x.c[i] = std::max(std::min(v, 1.0f), -1.0f);
    }
}
KERNEL_PAIR(Clamp, ClampKernel, ClampScalar);

void MulConstAddKernel(Buffers& x, int32_t n) { VK::MulConstAdd(x.c.data(), x.a.data(), n, 1e-3f); }
void MulConstAddScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.c[i] + x.a[i] * 1e-3f;
}
KERNEL_PAIR(MulConstAdd, MulConstAddKernel, MulConstAddScalar);

void MixTwoKernel(Buffers& x, int32_t n) { VK::MixTwo(x.c.data(), x.a.data(), x.b.data(), n, 0.3f, 0.6f); }
void MixTwoScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.a[i] * 0.3f + x.b[i] * 0.6f;
}
KERNEL_PAIR(MixTwo, MixTwoKernel, MixTwoScalar);

void MulRampKernel(Buffers& x, int32_t n)
{
    benchmark::DoNotOptimize(VK::MulRamp(x.c.data(), x.a.data(), n, 0.5, 1e-5));
}
void MulRampScalar(Buffers& x, int32_t n)
{
    // The gain comes from the index in double rather than from a running sum, so no rounding
    // builds up: sample 0 gets 0.5 and sample 4095 gets 0.54095.
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = static_cast<float>(0.5 + i * 1e-5) * x.a[i];
}
KERNEL_PAIR(MulRamp, MulRampKernel, MulRampScalar);

void FracKernel(Buffers& x, int32_t n) { VK::Frac(x.c.data(), x.a.data(), n); }
void FracScalar(Buffers& x, int32_t n)
{
    // Rounding down keeps the result from going negative: -0.25 gives -0.25 - (-1) = 0.75.
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.a[i] - std::floor(x.a[i]);
}
KERNEL_PAIR(Frac, FracKernel, FracScalar);

void ModConstKernel(Buffers& x, int32_t n) { VK::ModConst(x.c.data(), x.a.data(), n, 0.7f); }
void ModConstScalar(Buffers& x, int32_t n)
{
    // The remainder keeps the sign of the input, unlike Frac: 1.5 gives 0.1 and -1.0 gives -0.3.
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = std::fmod(x.a[i], 0.7f);
}
KERNEL_PAIR(ModConst, ModConstKernel, ModConstScalar);

void DifferenceKernel(Buffers& x, int32_t n)
{
    benchmark::DoNotOptimize(VK::Difference(x.c.data(), x.a.data(), n, 0.0f));
}
void DifferenceScalar(Buffers& x, int32_t n)
{
    // With a previous sample of 0 the first output equals the first input. Inputs 0.2, 0.5, 0.4
    // give 0.2, 0.3, -0.1.
    float p = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        x.c[i] = x.a[i] - p;
        p = x.a[i];
    }
    benchmark::DoNotOptimize(p);
}
KERNEL_PAIR(Difference, DifferenceKernel, DifferenceScalar);

void DeinterleaveKernel(Buffers& x, int32_t n) { VK::Deinterleave(x.c.data(), x.d.data(), x.a.data(), n); }
void DeinterleaveScalar(Buffers& x, int32_t n)
{
    // The count is of interleaved samples, so 64 of them fill 32 elements of c and of d; the
    // elements after those keep their Reset values.
    for (int32_t i = 0; i < n / 2; ++i)
    {
        x.c[i] = x.a[2 * i];
        x.d[i] = x.a[2 * i + 1];
    }
}
KERNEL_PAIR(Deinterleave, DeinterleaveKernel, DeinterleaveScalar);

void PanStereoKernel(Buffers& x, int32_t n)
{
    VK::PanStereo(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.8f, 0.3f, false, nullptr);
}
void PanStereoScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float l = x.a[i], r = x.b[i];
        // Gain 0.8 and pan 0.3 to the right: the left input keeps 0.7 of its gain on the left
        // (0.56) and sends 0.3 to the right (0.24), while the right input stays at 0.8 on its own
        // side.
        x.c[i] = l * (0.7f * 0.8f) + r * 0.0f;
        x.d[i] = l * (0.3f * 0.8f) + r * 0.8f;
    }
}
KERNEL_PAIR(PanStereo, PanStereoKernel, PanStereoScalar);

void PanStereoRampKernel(Buffers& x, int32_t n)
{
    VK::PanStereoRamp(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.8f, 1e-5f, -0.3f, 1e-4f, false, nullptr);
}
void PanStereoRampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // The pan climbs from -0.3 by 1e-4 a sample and reaches zero near sample 3000, so only the
        // 4096 size runs through both signs.
        const float g = 0.8f + i * 1e-5f, p = -0.3f + i * 1e-4f, l = x.a[i], r = x.b[i];
        // A pan to the right moves part of the left input across and leaves the right one whole; a
        // negative pan does the reverse. In the names the first letter is the input and the second
        // the output for rl, and the reverse for lr.
        const float ll = p >= 0 ? (1 - p) * g : g, lr = p >= 0 ? 0.0f : -p * g;
        const float rl = p >= 0 ? p * g : 0.0f, rr = p >= 0 ? g : (1 + p) * g;
        x.c[i] = l * ll + r * lr;
        x.d[i] = l * rl + r * rr;
    }
}
KERNEL_PAIR(PanStereoRamp, PanStereoRampKernel, PanStereoRampScalar);

void StereoCrossMixRampKernel(Buffers& x, int32_t n)
{
    VK::StereoCrossMixRamp(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n, 0.5, 1e-5, true);
}
void StereoCrossMixRampScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // The factor k makes b1 * b1 + b0 * b0 equal 1 for any width. At w = 0.5, k is about
        // 0.632, b1 about 0.949 and b0 about 0.316. Width 1 would pass the channels unchanged and
        // width 0 would weight both equally.
        const double w = 0.5 + i * 1e-5, k = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
        const float b1 = static_cast<float>(k * (1 + w)), b0 = static_cast<float>(k * (1 - w));
        const float l = x.a[i], r = x.b[i];
        x.c[i] = l * b1 + r * b0;
        x.d[i] = l * b0 + r * b1;
    }
}
KERNEL_PAIR(StereoCrossMixRamp, StereoCrossMixRampKernel, StereoCrossMixRampScalar);

void MaxDepthKernel(Buffers& x, int32_t n) { VK::MaxDepth(x.c.data(), x.a.data(), n, 0.5f); }
void MaxDepthScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = x.c[i], m = x.a[i];
        // Moves c towards the larger of the two values by the depth: 0.5 against 1.5 gives 1.0,
        // and a smaller a leaves c as it was.
        x.c[i] = ((m > v ? m : v) - v) * 0.5f + v;
    }
}
KERNEL_PAIR(MaxDepth, MaxDepthKernel, MaxDepthScalar);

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
    // The count is in bytes here, so 4096 covers just the first 1024 floats of c.
    for (int32_t i = 0; i < n; ++i)
    {
        p[i] ^= k;
        // The next key depends on the previous key alone, not on the data, so a second pass from
        // the same start key restores the bytes. The casts keep the sum within 8 bits.
        k = static_cast<uint8_t>(static_cast<uint8_t>(k + VK::kScrambleAddend) ^ VK::kScrambleMask);
    }
    benchmark::DoNotOptimize(k);
}
KERNEL_PAIR(ScrambleBytes, ScrambleBytesKernel, ScrambleBytesScalar);

void AnyAboveThresholdKernel(Buffers& x, int32_t n)
{
    x.c[0] = VK::AnyAboveThreshold(x.quiet.data(), n, 1e-8f) ? 1.0f : 0.0f;
}
void AnyAboveThresholdScalar(Buffers& x, int32_t n)
{
    bool found = false;
    // The quiet values stay at or below 1e-9 in size, under the 1e-8 threshold, so the early exit
    // is not taken and the full scan is timed.
    for (int32_t i = 0; i < n; ++i)
        if (std::fabs(x.quiet[i]) >= 1e-8f)
        {
            found = true;
            break;
        }
    x.c[0] = found ? 1.0f : 0.0f;
}
KERNEL_PAIR(AnyAboveThreshold, AnyAboveThresholdKernel, AnyAboveThresholdScalar);

void MaxAbsKernel(Buffers& x, int32_t n) { x.c[0] = VK::MaxAbs(x.a.data(), n); }
void MaxAbsScalar(Buffers& x, int32_t n)
{
    float m = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float a = std::fabs(x.a[i]);
        m = a > m ? a : m;
    }
    // The single result goes into c[0], where RunKernel's comparison can see it.
    x.c[0] = m;
}
KERNEL_PAIR(MaxAbs, MaxAbsKernel, MaxAbsScalar);

void NegateKernel(Buffers& x, int32_t n) { VK::Negate(x.c.data(), n); }
void NegateScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = -x.c[i];
}
KERNEL_PAIR(Negate, NegateKernel, NegateScalar);

void LerpKernel(Buffers& x, int32_t n) { VK::Lerp(x.c.data(), x.a.data(), x.b.data(), n, x.d.data()); }
void LerpScalar(Buffers& x, int32_t n)
{
    // The weight is read per sample from d, which holds 0.25: a = 1 and b = 3 would give 1.5.
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = (x.b[i] - x.a[i]) * x.d[i] + x.a[i];
}
KERNEL_PAIR(Lerp, LerpKernel, LerpScalar);

void Pow4Kernel(Buffers& x, int32_t n) { VK::Pow4(x.c.data(), x.a.data(), n); }
void Pow4Scalar(Buffers& x, int32_t n)
{
    // Squaring the square takes the same grouping throughout and loses the sign: -1.5 gives 2.25 *
    // 2.25 = 5.0625.
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = (x.a[i] * x.a[i]) * (x.a[i] * x.a[i]);
}
KERNEL_PAIR(Pow4, Pow4Kernel, Pow4Scalar);

void MulGeometricKernel(Buffers& x, int32_t n) { VK::MulGeometric(x.c.data(), x.a.data(), n, 0.9999); }
void MulGeometricScalar(Buffers& x, int32_t n)
{
    // The first sample has gain 1, since g is multiplied after use. Keeping g in double limits the
    // rounding that repeated products gather; by sample 4095 it has fallen to about 0.66.
    double g = 1.0;
    for (int32_t i = 0; i < n; ++i)
    {
        x.c[i] = static_cast<float>(x.a[i] * g);
        g *= 0.9999;
    }
}
KERNEL_PAIR(MulGeometric, MulGeometricKernel, MulGeometricScalar);

void LRToMidSideHalfKernel(Buffers& x, int32_t n)
{
    VK::LRToMidSideHalf(x.c.data(), x.d.data(), x.a.data(), x.b.data(), n);
}
void LRToMidSideHalfScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float l = x.a[i], r = x.b[i];
        // Halving both sums means that adding c and d gives back the left input: 1.0 and 0.5
        // become 0.75 and 0.25.
        x.c[i] = (l + r) * 0.5f;
        x.d[i] = (l - r) * 0.5f;
    }
}
KERNEL_PAIR(LRToMidSideHalf, LRToMidSideHalfKernel, LRToMidSideHalfScalar);

void AddDepthKernel(Buffers& x, int32_t n) { VK::AddDepth(x.c.data(), x.a.data(), n, 1e-3f); }
void AddDepthScalar(Buffers& x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.a[i] * 1e-3f + x.c[i];
}
KERNEL_PAIR(AddDepth, AddDepthKernel, AddDepthScalar);

void AddConstDepthKernel(Buffers& x, int32_t n) { VK::AddConstDepth(x.c.data(), n, 0.25f, 0.5f); }
void AddConstDepthScalar(Buffers& x, int32_t n)
{
    // The product 0.125 is formed once, since neither factor changes within the block; the first
    // pass takes c from 0.5 to 0.625.
    const float k = 0.5f * 0.25f;
    for (int32_t i = 0; i < n; ++i)
        x.c[i] = x.c[i] + k;
}
KERNEL_PAIR(AddConstDepth, AddConstDepthKernel, AddConstDepthScalar);
}
