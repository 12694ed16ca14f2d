// The 512-bit build against scalar references written from each kernel's formula (bit for bit) and against the
// 256-bit and SSE2 builds (within a tolerance where the builds fuse or group differently). The build is chosen per
// test through the slot's kernel for a level; on a processor below level 9 the tests skip.

#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
// The kernels of the 512-bit source as compiled over the portable rendering (ZAvx512EmulatedKernels.cpp).
#define ZKernelsAVX512 ZKernelsAVX512Emulated
#include "library/kernels/avx512/ZFilterKernelsAvx512.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"
#undef ZKernelsAVX512
// The table's own vector approximations (not slots; declared in the header above under the other name).
namespace ZKernelsAVX512
{
void VectorLog(float* dst, const float* x, int32_t n);
void VectorExp(float* dst, const float* x, int32_t n);
void VectorSin(float* dst, const float* x, int32_t n);
void VectorLogDouble(double* dst, const double* x, int32_t n);
void VectorExpDouble(double* dst, const double* x, int32_t n);
void VectorSinDouble(double* dst, const double* x, int32_t n);
}

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWaveshaperReference.h"
#include "tests/kernels/ZWideElementwiseRows.h"
#include "tests/kernels/ZWideFilterReference.h"
#include "tests/kernels/ZWideKernelRows.h"
#include "tests/support/ZGuardedBuffer.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace avx512test
{
namespace VK = ZVectorKernels;
using namespace widekerneltest;
constexpr int32_t kSse2 = 0;
constexpr int32_t kAvx2 = VK::kLevelAvx2;
constexpr int32_t kAvx512 = VK::kLevelAvx512;

// Below, at and above each vector and block size (8, 16, 32, 64), and one long block.
const int32_t kCounts[] = {-5, 0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 72, 127, 128, 129, 1029};
constexpr int32_t kLongest = 1029;
constexpr size_t kArrayFloats = kHistory + 2 * kLongest + 80;  // the deinterleave reads 2n floats

// The level of the 512-bit source's portable rendering: what the tests run where the processor lacks AVX-512.
constexpr int32_t kEmulated = -512;

// The 512-bit kernels under test: the table's own on a processor of level 9, else the same source over the
// portable rendering (which needs AVX2 with FMA beneath it).
int32_t WideLevel() { return GetCPUFeatureLevel() >= kAvx512 ? kAvx512 : kEmulated; }

#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (GetCPUFeatureLevel() < kAvx2)                                                                                  \
    GTEST_SKIP() << "the processor has no AVX2 with FMA"
#define SKIP_WITHOUT_AVX512()                                                                                          \
    if (GetCPUFeatureLevel() < kAvx512)                                                                                \
    GTEST_SKIP() << "the processor has no AVX-512"

// The kernel of a level, kEmulated naming the portable rendering's.
template <typename Entry, typename Fn>
Fn Pick(const Entry& entry, int32_t level, Fn emulated)
{
    return level == kEmulated ? emulated : entry.KernelFor(level);
}
#define KERNEL(entry, kernel) Pick(VK::entry, level, &ZKernelsAVX512Emulated::kernel)
// The same as a function of the level, for the shared rows.
#define LEVEL_KERNEL(name) [](int32_t level) { return KERNEL(name, name); }

// The double ramp of the 512-bit build, scalar: below 64 elements one addition per element from start; whole
// blocks of 64 from sixteen lanes fma(k, step, start), each advanced by 16 * step per vector; with the eight-lane
// stage, whole groups of eight from base = fma(m, step, start); the rest restarts at fma(i0, step, start).
std::vector<double> RampValues(int32_t n, double start, double step, double* next, bool eightStage = false)
{
    std::vector<double> v(std::max(n, 0));
    if (n <= 0)
    {
        *next = start;
        return v;
    }
    int32_t i = 0;
    if (n >= 64)
    {
        const int32_t m = n - n % 64;
        double lane[16];
        for (int32_t k = 0; k < 16; ++k)
            lane[k] = Fma(double(k), step, start);
        const double stride = step * 16.0;
        for (; i < m; i += 16)
            for (int32_t k = 0; k < 16; ++k)
            {
                v[i + k] = lane[k];
                lane[k] += stride;
            }
    }
    if (eightStage && n - i >= 8)
    {
        const double base = i == 0 ? start : Fma(double(i), step, start);
        double lane[8];
        for (int32_t k = 0; k < 8; ++k)
            lane[k] = Fma(double(k), step, base);
        for (; i + 8 <= n; i += 8)
            for (int32_t k = 0; k < 8; ++k)
            {
                v[i + k] = lane[k];
                lane[k] += step * 8.0;
            }
    }
    if (i == n && n % 64 == 0)
    {
        *next = Fma(double(n), step, start);
        return v;
    }
    double g = i == 0 ? start : Fma(double(i), step, start);
    for (; i < n; ++i)
    {
        v[i] = g;
        g += step;
    }
    *next = g;
    return v;
}

struct Mask8
{
    int32_t from, to;  // the elements of the steps of eight
};
Mask8 EightStage(int32_t n) { return {std::max(n, 0) / 64 * 64, std::max(n, 0) / 8 * 8}; }

std::vector<Row> ElementwiseRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };

    add(AnyAboveThresholdRow(LEVEL_KERNEL(AnyAboveThreshold)));
    add(NegateRow(LEVEL_KERNEL(Negate)));
    add({"Ramp", 37,
         [](int32_t level, Io& io, int32_t n) { io.result[0] = KERNEL(Ramp, Ramp)(io.F(0), n, 0.3, 0.0123); },
         [](Io& io, int32_t n)
         {
             const auto v = RampValues(n, 0.3, 0.0123, &io.result[0]);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(v[i]); });
         },
         -2, 2, 1e-6});
    add(ModConstRow(LEVEL_KERNEL(ModConst)));
    add(ModRow(LEVEL_KERNEL(Mod)));
    add(FracRow(LEVEL_KERNEL(Frac)));
    add(SubFromConstRow(LEVEL_KERNEL(SubFromConst)));
    // The bound first in min and max: a NaN input comes out as it went in; lo above hi gives lo.
    for (const auto& [lo, hi] : {std::pair{-0.5f, 1.25f}, std::pair{1.0f, 0.0f}})
        add({KeepName("Clamp " + std::to_string(lo) + " " + std::to_string(hi)), 42,
             [lo, hi](int32_t level, Io& io, int32_t n)
             {
                 KERNEL(Clamp, Clamp)
                 (io.F(0), io.F(1), n, lo, hi);
             },
             [lo, hi](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = VMax(lo, VMin(hi, io.F(1)[i])); }); },
             -2, 2, 0.0, 1});
    add(DifferenceRow(LEVEL_KERNEL(Difference)));
    add(SecondDifferenceRow(LEVEL_KERNEL(SecondDifference)));
    add(DeinterleaveRow(LEVEL_KERNEL(Deinterleave)));
    add({"MulRamp", 48,
         [](int32_t level, Io& io, int32_t n)
         { io.result[0] = KERNEL(MulRamp, MulRamp)(io.F(0), io.F(1), n, 0.7, -0.0031); },
         [](Io& io, int32_t n)
         {
             const auto g = RampValues(n, 0.7, -0.0031, &io.result[0]);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(g[i]) * io.F(1)[i]; });
         },
         -2, 2, 1e-6, 1});
    add({"MulConstAdd", 49,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MulConstAdd, MulConstAdd)
             (io.F(0), io.F(1), n, 0.61f);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], 0.61f, io.F(0)[i]); }); }, -2, 2,
         1e-6, 1});
    add({"AddDepth (slot 49's kernel)", 89,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(AddDepth, MulConstAdd)
             (io.F(0), io.F(1), n, -0.33f);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], -0.33f, io.F(0)[i]); }); }, -2,
         2, 1e-6, 1});
    add({"MulRampAdd", 50,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MulRampAdd, MulRampAdd)
             (io.F(0), io.F(1), n, 0.2, 0.0017);
         },
         [](Io& io, int32_t n)
         {
             double next;
             const auto g = RampValues(n, 0.2, 0.0017, &next, true);
             Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], float(g[i]), io.F(0)[i]); });
         },
         -2, 2, 1e-6, 1});
    add({"AddConstMulConst", 51,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(AddConstMulConst, AddConstMulConst)(io.F(0), io.F(1), n, 0.25f, -1.5f);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = (io.F(1)[i] + 0.25f) * -1.5f; }); }, -2, 2, 0.0,
         1});
    add({"AddMulClamp", 52,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(AddMulClamp, AddMulClamp)(io.F(0), io.F(1), n, 0.25f, 1.5f, -0.5f, 1.0f);
         },
         [](Io& io, int32_t n)
         {
             const Mask8 eight = EightStage(n);
             Each(n,
                  [&](int32_t i)
                  {
                      const float v = (io.F(1)[i] + 0.25f) * 1.5f;
                      io.F(0)[i] =
                          i >= eight.from && i < eight.to ? VMax(VMin(v, 1.0f), -0.5f) : VMax(-0.5f, VMin(1.0f, v));
                  });
         },
         -2, 2, 0.0, 1});
    add({"MulConstAddConst", 53,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(MulConstAddConst, MulConstAddConst)(io.F(0), io.F(1), n, 1.37f, -0.21f);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], 1.37f, -0.21f); }); }, -2, 2,
         1e-6, 1});
    add(AddRow(LEVEL_KERNEL(Add)));
    add({"LRToMidSideHalf", 71,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(LRToMidSideHalf, LRToMidSideHalf)(io.F(0), io.F(1), io.F(2), io.F(3), n);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float l = io.F(2)[i], r = io.F(3)[i];
                      io.F(0)[i] = (l + r) * 0.5f;
                      io.F(1)[i] = (l - r) * 0.5f;
                  });
         },
         -2, 2, 0.0, 2, true, true, false, 3});
    add({"MidSideToLR", 72,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(MidSideToLR, MidSideToLR)(io.F(0), io.F(1), io.F(2), io.F(3), n);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float m = io.F(2)[i], s = io.F(3)[i];
                      io.F(0)[i] = m + s;
                      io.F(1)[i] = m - s;
                  });
         },
         -2, 2, 0.0, 2, true, true, false, 3});
    return rows;
}

std::vector<Row> ProductRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    add(ScaleToTwoRow(LEVEL_KERNEL(ScaleToTwo)));
    add(ScaleAccumulateTwoRow(LEVEL_KERNEL(ScaleAccumulateTwo)));
    add(MulToTwoRow(LEVEL_KERNEL(MulToTwo)));
    add(MulAccumulateTwoRow(LEVEL_KERNEL(MulAccumulateTwo)));
    add(MulMulConstRow(LEVEL_KERNEL(MulMulConst)));
    add(MulMulConstAddRow(LEVEL_KERNEL(MulMulConstAdd)));
    add(MixTwoRow(LEVEL_KERNEL(MixTwo)));
    add(MixInPlaceRow(LEVEL_KERNEL(MixInPlace)));
    add(MixTwoVarRow(LEVEL_KERNEL(MixTwoVar)));
    add(MixInPlaceVarRow(LEVEL_KERNEL(MixInPlaceVar)));
    add({"MixTwoRamp", 64,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(MixTwoRamp, MixTwoRamp)(io.F(0), io.F(1), io.F(2), n, 1.0, -0.002, 0.1, 0.0037);
         },
         [](Io& io, int32_t n)
         {
             double next;
             const auto ga = RampValues(n, 1.0, -0.002, &next, true), gb = RampValues(n, 0.1, 0.0037, &next, true);
             Each(n, [&](int32_t i) { io.F(0)[i] = Fma(float(gb[i]), io.F(2)[i], float(ga[i]) * io.F(1)[i]); });
         },
         -2, 2, 1e-5, 1});
    add(LerpRow(LEVEL_KERNEL(Lerp)));
    add({"ComplexMulConj", 66,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ComplexMulConj, ComplexMulConj)
             (io.F(0), io.F(1), io.F(2), n);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float ar = io.F(1)[2 * i], ai = io.F(1)[2 * i + 1], br = io.F(2)[2 * i],
                                  bi = io.F(2)[2 * i + 1];
                      io.F(0)[2 * i] = Fma(bi, ai, br * ar);
                      io.F(0)[2 * i + 1] = Fma(br, ai, -(bi * ar));
                  });
         },
         -2, 2, 1e-5, 1});
    add(Pow4Row(LEVEL_KERNEL(Pow4)));
    return rows;
}

// The ramp of the stereo kernels, in float (gain, pan, level) or double (width): groups of sixteen from
// fma(k, d, u0) advancing by 16 * d, a stage of eight from fma(m16, d, u0) advancing by 8 * d, then single
// elements from fma(m8, d, u0) adding d.
template <typename T>
std::vector<T> StagedRamp(int32_t n, T u0, T d)
{
    std::vector<T> v(std::max(n, 0));
    const auto at = [&](int32_t i) { return i == 0 ? u0 : Fma(T(i), d, u0); };
    int32_t i = 0;
    T lane[16];
    for (int32_t k = 0; k < 16; ++k)
        lane[k] = Fma(T(k), d, u0);
    for (; i + 16 <= n; i += 16)
        for (int32_t k = 0; k < 16; ++k)
        {
            v[i + k] = lane[k];
            lane[k] += d * T(16);
        }
    if (n - i >= 8)
    {
        const T base = at(i);
        for (int32_t k = 0; k < 8; ++k)
            lane[k] = Fma(T(k), d, base);
        for (; i + 8 <= n; i += 8)
            for (int32_t k = 0; k < 8; ++k)
            {
                v[i + k] = lane[k];
                lane[k] += d * T(8);
            }
    }
    T g = at(i);
    for (; i < n; ++i)
    {
        v[i] = g;
        g += d;
    }
    return v;
}

// outL = ll L + lr R, outR = rl L + rr R.
struct Law
{
    float ll, lr, rl, rr;
};
// A NaN pan takes the right-hand row here; the ramps test p >= 0 and give it the left-hand row.
Law PanLaw(float g, float p, bool nanRight = true)
{
    const bool right = nanRight ? !(p < 0.0f) : p >= 0.0f;
    if (!right)
        return {g, (-g) * p, 0.0f, Fma(p, g, g)};
    return {Fma(-p, g, g), 0.0f, g * p, g};
}

float HalfRsqrtOf(float q)
{
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q)));
    return ((r * -0.5f) * 0.5f) * Fma(q * r, r, -3.0f);
}

// One sample of a panorama in the kernels' forms: the inputs modulated, then written (one product rounded) or
// added (both fused into the output).
void PanSample(Io& io, int32_t i, const Law& c, bool acc, bool mod)
{
    float l = io.F(2)[i], r = io.F(3)[i];
    if (mod)
    {
        l = io.F(4)[i] * l;
        r = io.F(4)[i] * r;
    }
    if (acc)
    {
        const float oL = io.F(0)[i], oR = io.F(1)[i];
        io.F(0)[i] = Fma(r, c.lr, Fma(l, c.ll, oL));
        io.F(1)[i] = Fma(r, c.rr, Fma(l, c.rl, oR));
    }
    else
    {
        io.F(0)[i] = Fma(r, c.lr, l * c.ll);
        io.F(1)[i] = Fma(r, c.rr, l * c.rl);
    }
}

std::vector<Row> StereoRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    static const char* const kForms[] = {"", " acc", " mod", " acc mod"};
    for (int form = 0; form < 4; ++form)
    {
        const bool acc = (form & 1) != 0, mod = (form & 2) != 0;
        // Each form with one sign of the constant pan (the ramps cross the centre).
        for (const float pan : {form == 0 || form == 3 ? -0.35f : 0.6f})
        {
            const std::string suffix = std::string(kForms[form]) + (pan < 0 ? " left" : " right");
            const auto name = [&](const char* base) { return KeepName(base + suffix); };
            add({name("PanStereo"), 73,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     KERNEL(PanStereo, PanStereo)
                     (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.85f, pan, acc, mod ? io.F(4) : nullptr);
                 },
                 [=](Io& io, int32_t n)
                 {
                     const Law c = PanLaw(0.85f, pan);
                     Each(n, [&](int32_t i) { PanSample(io, i, c, acc, mod); });
                 },
                 -2, 2, 1e-5, 2, true, true, false, 3});
            add({name("PanStereoMatrix"), 75,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     KERNEL(PanStereoMatrix, PanStereoMatrix)
                     (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.85f, pan, 1.7f, acc, mod ? io.F(4) : nullptr);
                 },
                 [=](Io& io, int32_t n)
                 {
                     const Law p = PanLaw(0.85f, pan);
                     const float s = Fma(1.7f + (-1.0f), std::fabs(pan), 1.0f);
                     const Law c = {p.ll * s, p.lr * s, p.rl * s, p.rr * s};
                     Each(n, [&](int32_t i) { PanSample(io, i, c, acc, mod); });
                 },
                 -2, 2, 1e-5, 2, true, true, false, 3});
            add({name("PanToStereo"), 77,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     KERNEL(PanToStereo, PanToStereo)
                     (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.85f, pan, 0.4f, acc, mod ? io.F(4) : nullptr);
                 },
                 [=](Io& io, int32_t n)
                 {
                     const float w = 0.4f, k = HalfRsqrtOf(Fma(w * w, 0.5f, 0.5f));
                     const float a = (1.0f - w) * k, b = (1.0f + w) * k;
                     const Law p = PanLaw(0.85f, pan);
                     const Law c = {Fma(b, p.ll, p.lr * a), Fma(a, p.ll, p.lr * b), Fma(b, p.rl, p.rr * a),
                                    Fma(a, p.rl, p.rr * b)};
                     Each(n, [&](int32_t i) { PanSample(io, i, c, acc, mod); });
                 },
                 -2, 2, 1e-5, 2, true, true, false, 3});
            // Ramps through the centre, so that both rows of the law occur in one call. The SSE2 build's float
            // ramps advance by 8 * d per group: over a thousand samples its pans drift from these by about 1e-5.
            const float p0 = pan, dp = pan < 0 ? 0.0011f : -0.0013f;
            add({name("PanStereoRamp"), 74,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     KERNEL(PanStereoRamp, PanStereoRamp)
                     (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.9f, -0.0007f, p0, dp, acc, mod ? io.F(4) : nullptr);
                 },
                 [=](Io& io, int32_t n)
                 {
                     const auto g = StagedRamp<float>(n, 0.9f, -0.0007f), p = StagedRamp<float>(n, p0, dp);
                     Each(n, [&](int32_t i) { PanSample(io, i, PanLaw(g[i], p[i], false), acc, mod); });
                 },
                 -2, 2, 4e-5, 2, true, true, false, 3});
            add({name("PanStereoMatrixRamp"), 76,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     KERNEL(PanStereoMatrixRamp, PanStereoMatrixRamp)
                     (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.9f, -0.0007f, p0, dp, 0.6f, 0.0009f, acc,
                      mod ? io.F(4) : nullptr);
                 },
                 [=](Io& io, int32_t n)
                 {
                     const auto g = StagedRamp<float>(n, 0.9f, -0.0007f), p = StagedRamp<float>(n, p0, dp),
                                e = StagedRamp<float>(n, 0.6f, 0.0009f);
                     Each(n,
                          [&](int32_t i)
                          {
                              const Law c = PanLaw(g[i], p[i], false);
                              float l = io.F(2)[i], r = io.F(3)[i];
                              if (mod)
                              {
                                  l = io.F(4)[i] * l;
                                  r = io.F(4)[i] * r;
                              }
                              const float s = Fma(e[i] + (-1.0f), std::fabs(p[i]), 1.0f);
                              const float sL = Fma(r, c.lr, l * c.ll), sR = Fma(r, c.rr, l * c.rl);
                              if (acc)
                              {
                                  io.F(0)[i] = Fma(sL, s, io.F(0)[i]);
                                  io.F(1)[i] = Fma(sR, s, io.F(1)[i]);
                              }
                              else
                              {
                                  io.F(0)[i] = sL * s;
                                  io.F(1)[i] = sR * s;
                              }
                          });
                 },
                 -2, 2, 4e-5, 2, true, true, false, 3});
        }
    }
    for (const bool equalPower : {false, true})
    {
        add({equalPower ? "StereoCrossMix equal power" : "StereoCrossMix", 78,
             [=](int32_t level, Io& io, int32_t n) {
                 KERNEL(StereoCrossMix, StereoCrossMix)(io.F(0), io.F(1), io.F(2), io.F(3), n, 1.6f, equalPower);
             },
             [=](Io& io, int32_t n)
             {
                 const float w = 1.6f, k = equalPower ? HalfRsqrtOf(Fma(w * w, 0.5f, 0.5f)) : 0.5f;
                 const float a = Fma(k, w, k), b = Fma(-k, w, k);
                 Each(n,
                      [&](int32_t i)
                      {
                          const float l = io.F(2)[i], r = io.F(3)[i];
                          io.F(0)[i] = Fma(r, b, l * a);
                          io.F(1)[i] = Fma(a, r, l * b);
                      });
             },
             -2, 2, 1e-5, 2, true, true, false, 3});
        add({equalPower ? "StereoCrossMixRamp equal power" : "StereoCrossMixRamp", 79,
             [=](int32_t level, Io& io, int32_t n)
             {
                 KERNEL(StereoCrossMixRamp, StereoCrossMixRamp)
                 (io.F(0), io.F(1), io.F(2), io.F(3), n, 0.3, 0.0021, equalPower);
             },
             [=](Io& io, int32_t n)
             {
                 const auto w = StagedRamp<double>(n, 0.3, 0.0021);
                 Each(n,
                      [&](int32_t i)
                      {
                          float a, b;
                          if (equalPower)
                          {
                              const double k = double(float(0.5 / std::sqrt(Fma(w[i] * w[i], 0.5, 0.5))));
                              a = float(Fma(k, w[i], k));
                              b = float(Fma(-k, w[i], k));
                          }
                          else
                          {
                              const double h = w[i] * 0.5;
                              a = float(h + 0.5);
                              b = float(0.5 - h);
                          }
                          const float l = io.F(2)[i], r = io.F(3)[i];
                          io.F(0)[i] = Fma(l, a, r * b);
                          io.F(1)[i] = Fma(l, b, r * a);
                      });
             },
             -2, 2, 1e-5, 2, true, true, false, 3});
    }
    add(SwapRow(LEVEL_KERNEL(Swap)));
    return rows;
}

std::vector<Row> DoubleRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r)
    {
        r.doubles = true;
        rows.push_back(std::move(r));
    };
    add(NegateDoubleRow(LEVEL_KERNEL(NegateDouble)));
    add({"RampDouble", 118,
         [](int32_t level, Io& io, int32_t n)
         { io.result[0] = KERNEL(RampDouble, RampDouble)(io.D(0), n, 0.25, 0.0137); },
         [](Io& io, int32_t n)
         {
             const double start = 0.25, step = 0.0137;
             if (n <= 0)
             {
                 io.result[0] = start;
                 return;
             }
             // Blocks of 32 from eight lanes, each vector adding 8 * step; the rest from fma(m, step, start).
             const int32_t m = n >= 32 ? n - n % 32 : 0;
             double lane[8];
             for (int32_t k = 0; k < 8; ++k)
                 lane[k] = Fma(double(k), step, start);
             for (int32_t i = 0; i < m; i += 8)
                 for (int32_t k = 0; k < 8; ++k)
                 {
                     io.D(0)[i + k] = lane[k];
                     lane[k] += step * 8.0;
                 }
             if (m == n)
             {
                 io.result[0] = Fma(double(n), step, start);
                 return;
             }
             double a = m == 0 ? start : Fma(double(m), step, start);
             for (int32_t i = m; i < n; ++i)
             {
                 io.D(0)[i] = a;
                 a += step;
             }
             io.result[0] = a;
         },
         -2, 2, 1e-12});
    add({"ClampDouble", 119,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ClampDouble, ClampDouble)
             (io.D(0), io.D(1), n, -0.7, 1.1);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const double x = io.D(1)[i], m = 1.1 < x ? 1.1 : x;
                      io.D(0)[i] = -0.7 > m ? -0.7 : m;
                  });
         },
         -2, 2, 0.0, 1});
    add({"AddConstMulConstDouble", 120,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(AddConstMulConstDouble, AddConstMulConstDouble)(io.D(0), io.D(1), n, 0.31, -1.7);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = (io.D(1)[i] + 0.31) * -1.7; }); }, -2, 2, 0.0,
         1});
    add({"MulConstAddConstDouble", 121,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(MulConstAddConstDouble, MulConstAddConstDouble)(io.D(0), io.D(1), n, 1.37, -0.21);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = Fma(io.D(1)[i], 1.37, -0.21); }); }, -2, 2,
         1e-14, 1});
    add({"ComplexNormalizeDouble", 122,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ComplexNormalizeDouble, ComplexNormalizeDouble)(io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const double re = io.D(1)[2 * i], im = io.D(1)[2 * i + 1];
                      const double m = Fma(im, im, re * re);
                      const double g = 1.0 / std::sqrt(m > 1e-10 ? m : 1e-10);
                      io.D(0)[2 * i] = re * g;
                      io.D(0)[2 * i + 1] = im * g;
                  });
         },
         -2, 2, 1e-14, 1});
    add({"ComplexMulJDouble", 123,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ComplexMulJDouble, ComplexMulJDouble)
             (io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const double re = io.D(1)[2 * i], im = io.D(1)[2 * i + 1];
                      io.D(0)[2 * i] = -im;
                      io.D(0)[2 * i + 1] = re;
                  });
         },
         -2, 2, 0.0, 1});
    add(CubeDoubleRow(LEVEL_KERNEL(CubeDouble)));
    add(Pow4DoubleRow(LEVEL_KERNEL(Pow4Double)));
    add(SwapDoubleRow(LEVEL_KERNEL(SwapDouble)));
    return rows;
}

// The convolution head's order: blocks of 16, one of 8, one of 4 outputs, each summing its taps in groups of
// its own size (odd taps fused into the output, even taps into a sum of their own, then the two added), and the
// last outputs one tap at a time.
void ConvolveReference(const float* x, float* acc, int32_t n, const float* h, int32_t taps)
{
    const auto block = [&](int32_t j0, int32_t B)
    {
        for (int32_t t0 = 0; t0 + B <= taps; t0 += B)
            for (int32_t j = j0; j < j0 + B; ++j)
            {
                float e = acc[j], o = h[t0] * x[j - t0];
                for (int32_t k = 1; k < B; k += 2)
                    e = Fma(h[t0 + k], x[j - t0 - k], e);
                for (int32_t k = 2; k < B; k += 2)
                    o = Fma(h[t0 + k], x[j - t0 - k], o);
                acc[j] = e + o;
            }
    };
    if (n <= 0 || taps <= 0)
        return;
    int32_t j = 0;
    for (; j + 16 <= n; j += 16)
        block(j, 16);
    if (n - j >= 8)
        block(j, 8), j += 8;
    if (n - j >= 4)
        block(j, 4), j += 4;
    for (; j < n; ++j)
        for (int32_t t = 0; t < taps; ++t)
            acc[j] = Fma(h[t], x[j - t], acc[j]);
}

void RunningSumReference(float* dst, const float* src, int32_t n, int32_t L, bool clamp)
{
    if (n <= 0)
        return;
    const int32_t half = L / 2, ahead = (L + 1) / 2;
    double first = 0.0;
    for (int32_t i = 0; i < std::min(ahead, n); ++i)
        first += src[i];
    double A = float(first), B = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = float(B + A);
        if (L > n)
        {
            B += src[i];
            if (i - half >= 0)
                B -= src[i - half];
            A -= src[i];
            if (i + ahead < n)
                A += src[i + ahead];
        }
        else if (i < half)
        {
            B += src[i];
            A += double(src[i + ahead] - src[i]);
        }
        else if (i < n - ahead)
        {
            B += double(src[i] - src[i - half]);
            A += double(src[i + ahead] - src[i]);
        }
        else
        {
            B += double(src[i] - src[i - half]);
            A -= src[i];
        }
    }
    const float scale = float(1.0 / L);
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = dst[i] * scale;
        if (clamp && dst[i] < 0.0f)
            dst[i] = 0.0f;
    }
}

std::vector<Row> BlockRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    const auto name = [](const std::string& text) { return KeepName(text); };
    for (const int32_t taps : {16, 32, 64})
        add({name("DirectConvolve taps " + std::to_string(taps)), 34,
             [=](int32_t level, Io& io, int32_t n) {
                 KERNEL(DirectConvolve, DirectConvolve)(io.F(1), io.F(0), n, io.F(2) - kHistory, taps);
             },
             [=](Io& io, int32_t n) { ConvolveReference(io.F(1), io.F(0), n, io.F(2) - kHistory, taps); }, -1, 1, 1e-4,
             -1, true, false});
    for (const int32_t stride : {1, 2, 3, 4, 8, 16, 256})
    {
        add({name("GatherStrided stride " + std::to_string(stride)), 46,
             [=](int32_t level, Io& io, int32_t n) {
                 KERNEL(GatherStrided, GatherStrided)(io.F(0), io.wide.data() + size_t(io.offset) * stride, n, stride);
             },
             [=](Io& io, int32_t n)
             { Each(n, [&](int32_t i) { io.F(0)[i] = io.wide[size_t(io.offset + i) * stride]; }); },
             -2, 2, 0.0, -1, true, false});
        add({name("AccumulateStrided stride " + std::to_string(stride)), 47,
             [=](int32_t level, Io& io, int32_t n)
             {
                 KERNEL(AccumulateStrided, AccumulateStrided)
                 (io.F(0), io.wide.data() + size_t(io.offset) * stride, n, stride);
             },
             [=](Io& io, int32_t n)
             { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(0)[i] + io.wide[size_t(io.offset + i) * stride]; }); },
             -2, 2, 0.0, -1, true, false});
    }
    for (const int32_t channels : {1, 2, 3, 5})
        for (const bool scaled : {false, true})
            add({name(std::string(scaled ? "ChannelReduce" : "ChannelPowerSum") + " channels " +
                      std::to_string(channels)),
                 scaled ? 69 : 68,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     const float* ch[] = {io.F(1), io.F(2), io.F(3), io.F(4), io.F(5)};
                     if (scaled)
                         KERNEL(ChannelReduce, ChannelReduce)(io.F(0), ch, channels, n, 0.3f);
                     else
                         KERNEL(ChannelPowerSum, ChannelPowerSum)(io.F(0), ch, channels, n);
                 },
                 [=](Io& io, int32_t n)
                 {
                     Each(n,
                          [&](int32_t i)
                          {
                              float s = io.F(1)[i] * io.F(1)[i];
                              for (int32_t c = 1; c < channels; ++c)
                                  s = Fma(io.F(1 + c)[i], io.F(1 + c)[i], s);
                              io.F(0)[i] = scaled ? s * 0.3f : s;
                          });
                 },
                 -2, 2, 1e-5, 1});
    for (const int32_t length : {1, 3, 4, 8, 33, 200})
        for (const bool clamp : {false, true})
            add({name("RunningSum length " + std::to_string(length) + (clamp ? " clamped" : "")), 82,
                 [=](int32_t level, Io& io, int32_t n) {
                     KERNEL(RunningSum, RunningSum)(io.F(0), io.F(1), n, length, clamp);
                 },
                 [=](Io& io, int32_t n) { RunningSumReference(io.F(0), io.F(1), n, length, clamp); },
                 clamp ? 0.0f : -2.0f, 2, 1e-5, -1, true, false});
    add(ScrambleBytesRow(LEVEL_KERNEL(ScrambleBytes)));
    return rows;
}

std::vector<Row> ModulationRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    add({"MulGeometric", 83,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MulGeometric, MulGeometric)
             (io.F(0), io.F(1), n, 0.9993);
         },
         [](Io& io, int32_t n)
         {
             double g = 1.0;
             Each(n,
                  [&](int32_t i)
                  {
                      io.F(0)[i] = float(double(io.F(1)[i]) * g);
                      g *= 0.9993;
                  });
         },
         -2, 2, 0.0, 1});
    const float a = 0.3f, depth = 0.7f;
    AddConstDepthRows(rows, a, depth, LEVEL_KERNEL(AddConstDepth), LEVEL_KERNEL(SubConstDepth),
                      LEVEL_KERNEL(MaxConstDepth), LEVEL_KERNEL(MinConstDepth));
    add({"MulDepth", 88,
         [=](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MulDepth, MulDepth)
             (io.F(0), io.F(1), n, depth);
         },
         [=](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i], u = Fma(-io.F(1)[i], x, x);
                      io.F(0)[i] = Fma(-depth, u, x);
                  });
         },
         -2, 2, 1e-6, 1});
    add({"SubDepth", 90,
         [=](int32_t level, Io& io, int32_t n)
         {
             KERNEL(SubDepth, SubDepth)
             (io.F(0), io.F(1), n, depth);
         },
         [=](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(-io.F(1)[i], depth, io.F(0)[i]); }); }, -2,
         2, 1e-6, 1});
    add({"MaxDepth", 91,
         [=](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MaxDepth, MaxDepth)
             (io.F(0), io.F(1), n, depth);
         },
         [=](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i];
                      io.F(0)[i] = Fma(VMax(x, io.F(1)[i]) - x, depth, x);
                  });
         },
         -2, 2, 1e-6, 1});
    add({"MinDepth", 92,
         [=](int32_t level, Io& io, int32_t n)
         {
             KERNEL(MinDepth, MinDepth)
             (io.F(0), io.F(1), n, depth);
         },
         [=](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i];
                      io.F(0)[i] = Fma(VMin(x, io.F(1)[i]) - x, depth, x);
                  });
         },
         -2, 2, 1e-6, 1});
    return rows;
}

// The build's vector approximations, one lane at a time, step by step as the kernels form them.
uint32_t BitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}
float FloatOf(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}
uint64_t BitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}
double DoubleOf(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}
int32_t Truncated(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }
int32_t Truncated(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

float ApproxLog(float v)
{
    const uint32_t b = BitsOf(v);
    const float m = FloatOf((b & 0x007fffffu) | 0x3f000000u);
    const int32_t field = int32_t((b >> 23) & 0xffu);
    const bool upper = m > 0.70710677f;
    const float e = float(upper ? field - 126 : field - 127);
    const float x = upper ? m - 1.0f : (m + m) - 1.0f;
    const float x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const float a = Fma(0.070376836f, x8, Fma(-0.24999994f, x, 0.3333333f));
    const float bb = Fma(-0.16668057f, x, 0.20000714f);
    const float c = Fma(Fma(-0.1151461f, x, 0.116769984f), x2, Fma(-0.12420141f, x, 0.14249323f));
    const float p = Fma(c, x4, Fma(bb, x2, a));
    float y = Fma(-0.5f, x2, x);
    y = Fma(x2 * x, p, y);
    y = Fma(e, -0.00021219444f, y);
    y = Fma(e, 0.693359375f, y);
    if (v < 1.1754944e-38f)
        y = FloatOf(0x7fc00101u);
    if (field == 0)
        y = -kInf;
    if (!(std::fabs(v) < kInf))
        y = v;
    if (b == 0xff800000u)
        y = FloatOf(0x7fc00101u);
    return y;
}

float ApproxExp(float y)
{
    const float n = std::nearbyint(y * 1.442695f);
    float r = Fma(-n, 0.693359375f, y);
    r = Fma(n, 0.00021219444f, r);
    const float r2 = r * r, r4 = r2 * r2;
    const float q = Fma(r4, Fma(0.0001984127f, r, 0.0013888889f),
                        Fma(r2, Fma(0.008333334f, r, 0.041666668f), Fma(0.16666667f, r, 0.5f)));
    const float z = Fma(r2, q, r);
    const float power = FloatOf(BitsOf(n + 8388735.0f) << 23);
    float result = Fma(z, power, power);
    if (!(std::fabs(y) < 87.3f))
        result = std::signbit(y) ? 0.0f : kInf;
    if (std::isnan(y))
        result = y;
    return result;
}

// overflowInGroup: some lane of the group holds a finite argument beyond the 32-bit quadrant count.
float ApproxSin(float t, bool overflowInGroup = false)
{
    const float a = std::fabs(t);
    const uint32_t j = (uint32_t(Truncated(a * 1.2732395f)) + 1u) & ~1u;
    const float jf = float(int32_t(j));
    float r = Fma(-jf, 0.78515625f, a);
    r = Fma(-jf, 0.00024187565f, r);
    r = Fma(-jf, 3.774895e-08f, r);
    const float r2 = r * r, r3 = r2 * r, r4 = r2 * r2;
    float s = Fma(r3, Fma(-0.00019515296f, r4, Fma(0.008332161f, r2, -0.16666655f)), r);
    float c = Fma(r4, Fma(2.4433157e-05f, r4, Fma(-0.0013887316f, r2, 0.041666646f)), Fma(-0.5f, r2, 1.0f));
    if (overflowInGroup && int32_t(j) < 0)
        s = 0.0f, c = 1.0f;
    const uint32_t sign = ((j & 4u) << 29) ^ (BitsOf(t) & 0x80000000u);
    return FloatOf(BitsOf((j & 2u) != 0 ? c : s) ^ sign);
}

double ApproxLog(double v)
{
    const uint64_t b = BitsOf(v);
    const double m = DoubleOf((b & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
    const int64_t field = int64_t((b >> 52) & 0x7ffu);
    double e = double(field - 1023);
    const bool upper = m > 0.7071067811865476;
    if (upper)
        e += 1.0;
    const double mm = upper ? m : m + m, x = mm - 1.0;
    const double x2 = x * x, x4 = x2 * x2;
    const double p =
        Fma(Fma(4.705791198788817, x, 14.498922534161093), x2,
            Fma(Fma(0.00010187566380458093, x, 0.497494994976747), x4, Fma(17.936867850781983, x, 7.708387337558854)));
    const double q = Fma(Fma(45.227914583753225, x, 82.98752669127767), x2,
                         Fma(mm + 10.287358718916746, x4, Fma(71.15447506185639, x, 23.125162012676533)));
    const double low = Fma(e, -0.00021219444005469057, ((x2 * x) * p) / q);
    double y = Fma(e, 0.693359375, low + Fma(-0.5, x2, x));
    if (v < 2.2250738585072014e-308)
        y = DoubleOf(0x7ff8000000000101ull);
    if (field == 0)
        y = -double(kInf);
    if (!(std::fabs(v) < double(kInf)))
        y = v;
    if (b == 0xfff0000000000000ull)
        y = DoubleOf(0x7ff8000000000101ull);
    return y;
}

double ApproxExp(double y)
{
    const double n = std::nearbyint(y * 1.4426950408889634);
    double r = Fma(-n, 0.693145751953125, y);
    r = Fma(-n, 1.4286068203094173e-06, r);
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double a = Fma(r2, Fma(1.0 / 6.0, r, 0.5), r);
    const double b = Fma(r2, Fma(1.0 / 5040.0, r, 1.0 / 720.0), Fma(1.0 / 120.0, r, 1.0 / 24.0));
    const double c = Fma(r4, Fma(1.0 / 6227020800.0, r, 1.0 / 479001600.0),
                         Fma(r2, Fma(1.0 / 39916800.0, r, 1.0 / 3628800.0), Fma(1.0 / 362880.0, r, 1.0 / 40320.0)));
    const double z = Fma(r8, c, Fma(r4, b, a));
    const double power = DoubleOf(BitsOf(n + 4503599627371519.0) << 52);
    double result = Fma(z, power, power);
    if (!(std::fabs(y) < 708.39))
        result = std::signbit(y) ? 0.0 : double(kInf);
    if (std::isnan(y))
        result = y;
    return result;
}

double ApproxSin(double t)
{
    const double a = std::fabs(t);
    const uint32_t j = (uint32_t(Truncated(a * 1.2732395447351628)) + 1u) & ~1u;
    const double jf = double(int32_t(j));
    double r = Fma(-jf, 0.7853981554508209, a);
    r = Fma(-jf, 7.946627356147928e-09, r);
    r = Fma(-jf, 3.061616997868383e-17, r);
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const auto poly = [&](double k0, double k1, double k2, double k3, double k4, double k5)
    { return Fma(Fma(k5, z, k4), z4, Fma(Fma(k3, z, k2), z2, Fma(k1, z, k0))); };
    double s = Fma(z * r,
                   poly(-0.1666666666666663, 0.008333333333322118, -0.0001984126982958954, 2.7557313621385722e-06,
                        -2.5050747762857807e-08, 1.5896230157654656e-10),
                   r);
    double c = Fma(z2,
                   poly(0.041666666666666595, -0.0013888888888873056, 2.4801587288851704e-05, -2.755731417929674e-07,
                        2.087570084197473e-09, -1.1358536521387682e-11),
                   Fma(-0.5, z, 1.0));
    if (int32_t(j) < 0 && a < double(kInf))
        s = 0.0, c = 1.0;
    const uint64_t sign = (uint64_t(j & 4u) << 61) ^ (BitsOf(t) & 0x8000000000000000ull);
    return DoubleOf(BitsOf((j & 2u) != 0 ? c : s) ^ sign);
}

// The Power and Sine shapes: the approximations for all but the last count mod 4 floats (mod 2 doubles), the
// standard functions for those.
template <typename R>
R PowerShape(const R* b, R x, bool vectorPath)
{
    const R u = (x + b[0]) * b[1];
    if (vectorPath)
    {
        const R d = R(1) - ApproxExp(b[4] * ApproxLog(u));
        const R w = R(0) > d ? R(0) : d;  // a NaN difference stays
        return Fma(R(1) - ApproxExp(b[5] * ApproxLog(w)), b[3], b[2]);
    }
    const R d = R(1) - std::pow(u, b[4]);
    const R w = d > R(0) ? d : R(0);
    return Fma(R(1) - std::pow(w, b[5]), b[3], b[2]);
}

template <typename R>
R SineShape(const R* b, R x, bool vectorPath)
{
    const R t = Fma(x - b[0], b[1], sizeof(R) == 4 ? R(-1.5707964f) : R(-1.5707963267948966));
    return Fma(vectorPath ? ApproxSin(t) : std::sin(t), b[3], b[2]);
}

// Positions of the float shapes' ramps (sixteen lanes of doubles, then single elements) and of the double shapes'
// ramps (eight lanes).
std::vector<double> LanePositions(int32_t n, double start, double step, int32_t lanes)
{
    std::vector<double> x(std::max(n, 0));
    int32_t i = 0;
    if (n >= lanes)
    {
        std::vector<double> lane(lanes);
        for (int32_t k = 0; k < lanes; ++k)
            lane[k] = Fma(double(k), step, start);
        for (; i + lanes <= n; i += lanes)
            for (int32_t k = 0; k < lanes; ++k)
            {
                x[i + k] = lane[k];
                lane[k] += step * double(lanes);
            }
    }
    double g = i == 0 ? start : Fma(double(i), step, start);
    for (; i < n; ++i)
    {
        x[i] = g;
        g += step;
    }
    return x;
}

// The double ramp of slot 118 (blocks of 32 from eight lanes, the rest from fma(m, step, start)).
std::vector<double> RampDoubleValues(int32_t n, double start, double step, double* next)
{
    std::vector<double> v(std::max(n, 0));
    if (n <= 0)
    {
        *next = start;
        return v;
    }
    const int32_t m = n >= 32 ? n - n % 32 : 0;
    double lane[8];
    for (int32_t k = 0; k < 8; ++k)
        lane[k] = Fma(double(k), step, start);
    for (int32_t i = 0; i < m; i += 8)
        for (int32_t k = 0; k < 8; ++k)
        {
            v[i + k] = lane[k];
            lane[k] += step * 8.0;
        }
    if (m == n)
    {
        *next = Fma(double(n), step, start);
        return v;
    }
    double a = m == 0 ? start : Fma(double(m), step, start);
    for (int32_t i = m; i < n; ++i)
    {
        v[i] = a;
        a += step;
    }
    *next = a;
    return v;
}

// Segment records (the layouts of the table's curve slots).
constexpr double kLinearRecord[] = {9.0, 0.3, -1.7};
constexpr double kQuadraticRecord[] = {0.7, -1.3, 0.2};
constexpr double kSqrtQuadraticRecord[] = {0.5, -0.4, 0.1, 0.0, 0.0, 0.3, 0.2, 1.1, 0.9};
constexpr double kCubicRecord[] = {0.3, -0.6, 1.2, -0.1};
constexpr double kQuarticRecord[] = {-0.4, 0.2, -0.5, 0.3, 1.1, -0.2};
constexpr double kTwoPieceQuarticRecord[] = {-0.4, 0.2, -0.5, 0.3, 1.1, -0.2, 0.1, -0.3, 0.6, 0.2, -0.7, 0.4, 0.5};
constexpr double kPowerRecord[] = {-0.2, 1.25, 0.3, 0.9, 1.8, 1.0 / 1.8};
constexpr double kTwoPiecePowerRecord[] = {-0.2, 2.5,  0.3,  0.45, 1.8,       1.0 / 1.8, -0.6,
                                           2.5,  0.75, 0.45, 0.6,  1.0 / 0.6, 0.6};
constexpr double kStepsRecord[] = {9.0, 0.1, -0.5, 0.0, 3.3, 0.25};
constexpr double kSquareRecord[] = {9.0, 0.1, -0.5, 0.8, 0.0, 3.3};
constexpr double kSawRecord[] = {9.0, 0.1, -0.5, 1.5, 2.7};
constexpr double kTriangleRecord[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kSineRecord[] = {9.0, 0.1, 0.2, 0.6, 0.0, 7.0};

// The shapes' formulas in the precision R of the kernel (float shapes from the record rounded to float).
template <typename R>
struct Shapes
{
    static R Quadratic(R x)
    {
        const R a = R(kQuadraticRecord[0]), b = R(kQuadraticRecord[1]), c = R(kQuadraticRecord[2]);
        return Fma(x, Fma(x, a, b), c);
    }
    static double SqrtQuadratic(double x)
    {
        const double* r = kSqrtQuadraticRecord;
        const double v = Fma(x, r[7], r[6]);
        const double u = Fma(r[8], std::sqrt(v > 0.0 ? v : 0.0), r[5]);
        return Fma(u, Fma(u, r[0], r[1]), r[2]);
    }
    static double Cubic(double x)
    {
        const double* r = kCubicRecord;
        return Fma(x, Fma(x, Fma(x, r[0], r[1]), r[2]), r[3]);
    }
    static double QuarticOfU(const double* r, double u, bool twoPiece)
    {
        const double u2 = u * u;
        const double inner = twoPiece ? Fma(r[2], u, Fma(r[1], u2, r[3])) : Fma(r[1], u2, Fma(r[2], u, r[3]));
        return Fma(inner, u2, Fma(r[4], u, r[5]));
    }
    static double Quartic(double x) { return QuarticOfU(kQuarticRecord, x + kQuarticRecord[0], false); }
    static double TwoPieceQuartic(double x)
    {
        const double* r = x >= kTwoPieceQuarticRecord[12] ? kTwoPieceQuarticRecord + 6 : kTwoPieceQuarticRecord;
        return QuarticOfU(r, x + r[0], true);
    }
    static double TwoPiecePower(double x)
    {
        return PowerShape(x < kTwoPiecePowerRecord[12] ? kTwoPiecePowerRecord : kTwoPiecePowerRecord + 6, x, false);
    }
    static R Steps(R x)
    {
        const double* r = kStepsRecord;
        return Fma(R(r[5]), R(Truncated((x - R(r[1])) * R(r[4]))), R(r[2]));
    }
    static R Square(R x)
    {
        const double* r = kSquareRecord;
        return (Truncated((x - R(r[1])) * R(r[5])) & 1) != 0 ? R(r[3]) : R(r[2]);
    }
    static R Saw(R x)
    {
        const double* r = kSawRecord;
        const R v = (x - R(r[1])) * R(r[4]);
        return Fma(R(r[3]), v - std::floor(v), R(r[2]));
    }
    static R Triangle(R x)
    {
        const double* r = kTriangleRecord;
        const R v = (x - R(r[1])) * R(r[5]);
        return Fma(R(r[3]), R(1) - std::fabs(Fma(R(2), v - std::floor(v), R(-1))), R(r[2]));
    }
    static R Power(R x, bool vectorPath)
    {
        R b[6];
        for (int k = 0; k < 6; ++k)
            b[k] = R(kPowerRecord[k]);
        return PowerShape(b, x, vectorPath);
    }
    static R Sine(R x, bool vectorPath)
    {
        const R b[4] = {R(kSineRecord[1]), R(kSineRecord[5]), R(kSineRecord[2]), R(kSineRecord[3])};
        return SineShape(b, x, vectorPath);
    }
};

// The positions that Power, Sine and Steps evaluate in place: this build's ramp, or the start for a tiny step.
std::vector<float> FilledPositions(int32_t n, double start, double step)
{
    double next;
    const std::vector<double> v = RampValues(n, start, step, &next);
    std::vector<float> x(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        x[i] = std::fabs(step) >= 1e-10 ? float(v[i]) : float(start);
    return x;
}
std::vector<double> FilledPositionsDouble(int32_t n, double start, double step)
{
    double next;
    std::vector<double> v = RampDoubleValues(n, start, step, &next);
    if (!(std::fabs(step) >= 1e-10))
        std::fill(v.begin(), v.end(), start);
    return v;
}

std::vector<Row> CurveRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    using F = Shapes<float>;
    const double start = 0.3, step = 0.0071;
#define FLOAT_MAP(name, slot, record, lo, hi, tol, formula)                                                            \
    add({#name, slot,                                                                                                  \
         [](int32_t level, Io& io, int32_t n)                                                                          \
         {                                                                                                             \
             KERNEL(name, name)                                                                                        \
             (record, io.F(0), io.F(1), n);                                                                            \
         },                                                                                                            \
         [](Io& io, int32_t n)                                                                                         \
         {                                                                                                             \
             Each(n,                                                                                                   \
                  [&](int32_t i)                                                                                       \
                  {                                                                                                    \
                      const float x = io.F(1)[i];                                                                      \
                      io.F(0)[i] = (formula);                                                                          \
                  });                                                                                                  \
         },                                                                                                            \
         lo, hi, tol, 1, true, false})
#define FLOAT_RAMP(name, slot, record, tol, lanes, formula)                                                            \
    add({#name, slot,                                                                                                  \
         [=](int32_t level, Io& io, int32_t n)                                                                         \
         {                                                                                                             \
             KERNEL(name, name)                                                                                        \
             (record, io.F(0), start, step, n);                                                                        \
         },                                                                                                            \
         [=](Io& io, int32_t n)                                                                                        \
         {                                                                                                             \
             const auto pos = LanePositions(n, start, step, lanes);                                                    \
             Each(n,                                                                                                   \
                  [&](int32_t i)                                                                                       \
                  {                                                                                                    \
                      const double x = pos[i];                                                                         \
                      io.F(0)[i] = (formula);                                                                          \
                  });                                                                                                  \
         },                                                                                                            \
         -2, 2, tol, -1, true, false})
    add({"ShapeLinearRamp", 93,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeLinearRamp, ShapeLinearRamp)(kLinearRecord, io.F(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos =
                 LanePositions(n, Fma(kLinearRecord[2], start, kLinearRecord[1]), kLinearRecord[2] * step, 16);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(pos[i]); });
         },
         -2, 2, 1e-5, -1, true, false});
    FLOAT_MAP(ShapeLinearMap, 94, kLinearRecord, -2, 2, 1e-6, Fma(x, float(kLinearRecord[2]), float(kLinearRecord[1])));
    FLOAT_RAMP(ShapeQuadraticRamp, 95, kQuadraticRecord, 1e-5, 16, F::Quadratic(float(x)));
    FLOAT_MAP(ShapeQuadraticMap, 96, kQuadraticRecord, -2, 2, 1e-5, F::Quadratic(x));
    FLOAT_RAMP(ShapeSqrtQuadraticRamp, 97, kSqrtQuadraticRecord, 1e-6, 16, float(F::SqrtQuadratic(x)));
    FLOAT_MAP(ShapeSqrtQuadraticMap, 98, kSqrtQuadraticRecord, -2, 2, 1e-6, float(F::SqrtQuadratic(x)));
    FLOAT_RAMP(ShapeCubicRamp, 99, kCubicRecord, 1e-6, 16, float(F::Cubic(x)));
    FLOAT_MAP(ShapeCubicMap, 100, kCubicRecord, -2, 2, 1e-6, float(F::Cubic(x)));
    add({"ShapeOffsetQuarticRamp", 101,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeOffsetQuarticRamp, ShapeOffsetQuarticRamp)(kQuarticRecord, io.F(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = LanePositions(n, start + kQuarticRecord[0], step, 16);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(F::QuarticOfU(kQuarticRecord, pos[i], false)); });
         },
         -2, 2, 1e-6, -1, true, false});
    FLOAT_MAP(ShapeOffsetQuarticMap, 102, kQuarticRecord, -2, 2, 1e-6, float(F::Quartic(x)));
    add({"ShapeTwoSidedQuarticMap", 103,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeTwoSidedQuadraticMap, ShapeTwoSidedQuarticMap)(kTwoPieceQuarticRecord, io.F(0), io.F(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = float(F::TwoPieceQuartic(io.F(1)[i])); }); }, -2,
         2, 1e-6, 1, true, false});
    add({"ShapePowerMap", 105,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapePowerMap, ShapePowerMap)(kPowerRecord, io.F(0), io.F(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = F::Power(io.F(1)[i], i < n - n % 4); }); }, 0.2f,
         1.0f, 1e-4, 1, true, false});
    add({"ShapePowerRamp", 104,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapePowerRamp, ShapePowerRamp)(kPowerRecord, io.F(0), 0.2, 0.0007, n);
         },
         [](Io& io, int32_t n)
         {
             const auto pos = FilledPositions(n, 0.2, 0.0007);
             Each(n, [&](int32_t i) { io.F(0)[i] = F::Power(pos[i], i < n - n % 4); });
         },
         -2, 2, 1e-4, -1, true, false});
    add({"ShapeTwoSidedPowerMap", 106,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeTwoSidedPowerMap, ShapeTwoSidedPowerMap)(kTwoPiecePowerRecord, io.F(0), io.F(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = float(F::TwoPiecePower(io.F(1)[i])); }); }, 0.2f,
         1.0f, 1e-6, 1, true, false});
    add({"ShapeStepsRamp", 107,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeStepsRamp, ShapeStepsRamp)(kStepsRecord, io.F(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = FilledPositions(n, start, step);
             Each(n, [&](int32_t i) { io.F(0)[i] = F::Steps(pos[i]); });
         },
         -2, 2, 1e-6, -1, true, false});
    FLOAT_MAP(ShapeStepsMap, 108, kStepsRecord, -2, 2, 1e-6, F::Steps(x));
    FLOAT_RAMP(ShapeSquareRamp, 109, kSquareRecord, 0.0, 16, F::Square(float(x)));
    FLOAT_MAP(ShapeSquareMap, 110, kSquareRecord, -2, 2, 0.0, F::Square(x));
    FLOAT_RAMP(ShapeSawRamp, 111, kSawRecord, 1e-5, 16, F::Saw(float(x)));
    FLOAT_MAP(ShapeSawMap, 112, kSawRecord, -2, 2, 1e-5, F::Saw(x));
    FLOAT_RAMP(ShapeTriangleRamp, 113, kTriangleRecord, 1e-5, 16, F::Triangle(float(x)));
    FLOAT_MAP(ShapeTriangleMap, 114, kTriangleRecord, -2, 2, 1e-5, F::Triangle(x));
    add({"ShapeSineRamp", 115,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeSineRamp, ShapeSineRamp)(kSineRecord, io.F(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = FilledPositions(n, start, step);
             Each(n, [&](int32_t i) { io.F(0)[i] = F::Sine(pos[i], i < n - n % 4); });
         },
         -2, 2, 1e-5, -1, true, false});
    add({"ShapeSineMap", 116,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ShapeSineMap, ShapeSineMap)
             (kSineRecord, io.F(0), io.F(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = F::Sine(io.F(1)[i], i < n - n % 4); }); }, -2, 2,
         1e-5, 1, true, false});
    rows.back().hugeInputs = false;  // the sine of 1e30 leaves the polynomial's range
#undef FLOAT_MAP
#undef FLOAT_RAMP
    return rows;
}

std::vector<Row> DoubleCurveRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r)
    {
        r.doubles = true;
        rows.push_back(std::move(r));
    };
    using D = Shapes<double>;
    const double start = 0.3, step = 0.0071;
#define DOUBLE_MAP(name, slot, record, lo, hi, tol, formula)                                                           \
    add({#name, slot,                                                                                                  \
         [](int32_t level, Io& io, int32_t n)                                                                          \
         {                                                                                                             \
             KERNEL(name, name)                                                                                        \
             (record, io.D(0), io.D(1), n);                                                                            \
         },                                                                                                            \
         [](Io& io, int32_t n)                                                                                         \
         {                                                                                                             \
             Each(n,                                                                                                   \
                  [&](int32_t i)                                                                                       \
                  {                                                                                                    \
                      const double x = io.D(1)[i];                                                                     \
                      io.D(0)[i] = (formula);                                                                          \
                  });                                                                                                  \
         },                                                                                                            \
         lo, hi, tol, 1, true, false})
#define DOUBLE_RAMP(name, slot, record, tol, formula)                                                                  \
    add({#name, slot,                                                                                                  \
         [=](int32_t level, Io& io, int32_t n)                                                                         \
         {                                                                                                             \
             KERNEL(name, name)                                                                                        \
             (record, io.D(0), start, step, n);                                                                        \
         },                                                                                                            \
         [=](Io& io, int32_t n)                                                                                        \
         {                                                                                                             \
             const auto pos = LanePositions(n, start, step, 8);                                                        \
             Each(n,                                                                                                   \
                  [&](int32_t i)                                                                                       \
                  {                                                                                                    \
                      const double x = pos[i];                                                                         \
                      io.D(0)[i] = (formula);                                                                          \
                  });                                                                                                  \
         },                                                                                                            \
         -2, 2, tol, -1, true, false})
    add({"ShapeLinearRampDouble", 127,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeLinearRampDouble, ShapeLinearRampDouble)(kLinearRecord, io.D(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos =
                 LanePositions(n, Fma(kLinearRecord[2], start, kLinearRecord[1]), kLinearRecord[2] * step, 8);
             Each(n, [&](int32_t i) { io.D(0)[i] = pos[i]; });
         },
         -2, 2, 1e-12, -1, true, false});
    DOUBLE_RAMP(ShapeQuadraticRampDouble, 129, kQuadraticRecord, 1e-12, D::Quadratic(x));
    DOUBLE_MAP(ShapeLinearMapDouble, 128, kLinearRecord, -2, 2, 1e-12, Fma(x, kLinearRecord[2], kLinearRecord[1]));
    DOUBLE_MAP(ShapeQuadraticMapDouble, 130, kQuadraticRecord, -2, 2, 1e-12, D::Quadratic(x));
    DOUBLE_RAMP(ShapeSqrtQuadraticRampDouble, 131, kSqrtQuadraticRecord, 1e-12, D::SqrtQuadratic(x));
    DOUBLE_MAP(ShapeSqrtQuadraticMapDouble, 132, kSqrtQuadraticRecord, -2, 2, 1e-12, D::SqrtQuadratic(x));
    DOUBLE_RAMP(ShapeCubicRampDouble, 133, kCubicRecord, 1e-12, D::Cubic(x));
    DOUBLE_MAP(ShapeCubicMapDouble, 134, kCubicRecord, -2, 2, 1e-12, D::Cubic(x));
    add({"ShapeOffsetQuarticRampDouble", 135,
         [=](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ShapeOffsetQuarticRampDouble, ShapeOffsetQuarticRampDouble)
             (kQuarticRecord, io.D(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = LanePositions(n, start + kQuarticRecord[0], step, 8);
             Each(n, [&](int32_t i) { io.D(0)[i] = D::QuarticOfU(kQuarticRecord, pos[i], false); });
         },
         -2, 2, 1e-12, -1, true, false});
    DOUBLE_MAP(ShapeOffsetQuarticMapDouble, 136, kQuarticRecord, -2, 2, 1e-12, D::Quartic(x));
    add({"ShapeTwoSidedQuarticMapDouble", 137,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ShapeTwoSidedQuadraticMapDouble, ShapeTwoSidedQuarticMapDouble)
             (kTwoPieceQuarticRecord, io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = D::TwoPieceQuartic(io.D(1)[i]); }); }, -2, 2,
         1e-12, 1, true, false});
    add({"ShapePowerMapDouble", 139,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapePowerMapDouble, ShapePowerMapDouble)(kPowerRecord, io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n)
         { Each(n, [&](int32_t i) { io.D(0)[i] = PowerShape(kPowerRecord, io.D(1)[i], i < n - n % 2); }); },
         0.2f, 1.0f, 1e-10, 1, true, false});
    add({"ShapePowerRampDouble", 138,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapePowerRampDouble, ShapePowerRampDouble)(kPowerRecord, io.D(0), 0.2, 0.0007, n);
         },
         [](Io& io, int32_t n)
         {
             const auto pos = FilledPositionsDouble(n, 0.2, 0.0007);
             Each(n, [&](int32_t i) { io.D(0)[i] = PowerShape(kPowerRecord, pos[i], i < n - n % 2); });
         },
         -2, 2, 1e-10, -1, true, false});
    add({"ShapeTwoSidedPowerMapDouble", 140,
         [](int32_t level, Io& io, int32_t n)
         {
             KERNEL(ShapeTwoSidedPowerMapDouble, ShapeTwoSidedPowerMapDouble)
             (kTwoPiecePowerRecord, io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = D::TwoPiecePower(io.D(1)[i]); }); }, 0.2f, 1.0f,
         1e-12, 1, true, false});
    add({"ShapeStepsRampDouble", 141,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeStepsRampDouble, ShapeStepsRampDouble)(kStepsRecord, io.D(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = FilledPositionsDouble(n, start, step);
             Each(n, [&](int32_t i) { io.D(0)[i] = D::Steps(pos[i]); });
         },
         -2, 2, 1e-12, -1, true, false});
    DOUBLE_MAP(ShapeStepsMapDouble, 142, kStepsRecord, -2, 2, 1e-12, D::Steps(x));
    DOUBLE_RAMP(ShapeSquareRampDouble, 143, kSquareRecord, 0.0, D::Square(x));
    DOUBLE_MAP(ShapeSquareMapDouble, 144, kSquareRecord, -2, 2, 0.0, D::Square(x));
    DOUBLE_RAMP(ShapeSawRampDouble, 145, kSawRecord, 1e-12, D::Saw(x));
    DOUBLE_MAP(ShapeSawMapDouble, 146, kSawRecord, -2, 2, 1e-12, D::Saw(x));
    DOUBLE_RAMP(ShapeTriangleRampDouble, 147, kTriangleRecord, 1e-12, D::Triangle(x));
    DOUBLE_MAP(ShapeTriangleMapDouble, 148, kTriangleRecord, -2, 2, 1e-12, D::Triangle(x));
    add({"ShapeSineRampDouble", 149,
         [=](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeSineRampDouble, ShapeSineRampDouble)(kSineRecord, io.D(0), start, step, n);
         },
         [=](Io& io, int32_t n)
         {
             const auto pos = FilledPositionsDouble(n, start, step);
             Each(n, [&](int32_t i) { io.D(0)[i] = D::Sine(pos[i], i < n - n % 2); });
         },
         -2, 2, 1e-12, -1, true, false});
    add({"ShapeSineMapDouble", 150,
         [](int32_t level, Io& io, int32_t n) {
             KERNEL(ShapeSineMapDouble, ShapeSineMapDouble)(kSineRecord, io.D(0), io.D(1), n);
         },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = D::Sine(io.D(1)[i], i < n - n % 2); }); }, -2, 2,
         1e-12, 1, true, false});
#undef DOUBLE_MAP
#undef DOUBLE_RAMP
    return rows;
}

// An 8192-point table with its guard points (periodic) and its holder.
struct Wavetable
{
    std::vector<float> storage = RandomValues<float>(8192 + 3, 77, -1.0f, 1.0f);
    const float* table;
    Wavetable()
    {
        storage[0] = storage[8192];
        storage[8193] = storage[1];
        storage[8194] = storage[2];
        table = storage.data() + 1;
    }
};
const float* const* TableHolder()
{
    static const Wavetable w;
    return &w.table;
}

// The table reads of the build, one element at a time: 8192 * phase truncated, every index wrapped.
float LinearRead(const float* t, int32_t i, float f)
{
    const float a = t[i & 8191], b = t[(i + 1) & 8191];
    return Fma(f, b - a, a);
}
float CubicRead(const float* t, int32_t i, float f, float h)
{
    const float y0 = t[(i - 1) & 8191], y1 = t[i & 8191], y2 = t[(i + 1) & 8191], y3 = t[(i + 2) & 8191];
    const float a = Fma(3.0f, y1 - y2, y3 - y0);
    const float b = Fma(-0.5f, Fma(5.0f, y1, y3), Fma(2.0f, y2, y0));
    return Fma(f, Fma(f, Fma(a, h, b), 0.5f * (y2 - y0)), y1);
}
uint32_t AccumulatorOf(double p)
{
    const double c = (p - std::trunc(p)) * 4294967295.0;
    return uint32_t(uint64_t(int64_t(c)));
}
constexpr double kCyclesPerUnit = 2.3283064370807974e-10;

std::vector<Row> WavetableRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    for (const bool cubic : {false, true})
    {
        add({cubic ? "WavetableLookupCubic" : "WavetableLookupLinear", cubic ? 1 : 0,
             [=](int32_t level, Io& io, int32_t n)
             {
                 if (cubic)
                     KERNEL(WavetableLookupCubic, WavetableLookupCubic)(TableHolder(), io.F(0), io.F(1), n);
                 else
                     KERNEL(WavetableLookupLinear, WavetableLookupLinear)(TableHolder(), io.F(0), io.F(1), n);
             },
             [=](Io& io, int32_t n)
             {
                 const float* t = *TableHolder();
                 Each(n,
                      [&](int32_t k)
                      {
                          const float x = 8192.0f * io.F(1)[k];
                          const int32_t i = Truncated(x);
                          const float f = x - float(i);
                          io.F(0)[k] = cubic ? CubicRead(t, i, f, 0.5f * f) : LinearRead(t, i, f);
                      });
             },
             0.0f, 1.0f, 1e-5, 1, true, false});
        add({cubic ? "WavetableCubic" : "WavetableLinear", cubic ? 4 : 3,
             [=](int32_t level, Io& io, int32_t n)
             {
                 io.result[0] =
                     cubic ? KERNEL(WavetableCubic, WavetableCubic)(TableHolder(), io.F(0), 0.731, 0.0123, n)
                           : KERNEL(WavetableLinear, WavetableLinear)(TableHolder(), io.F(0), 0.731, 0.0123, n);
             },
             [=](Io& io, int32_t n)
             {
                 const float* t = *TableHolder();
                 const uint32_t p0 = AccumulatorOf(0.731), inc = AccumulatorOf(0.0123);
                 Each(n,
                      [&](int32_t k)
                      {
                          const uint32_t p = p0 + uint32_t(k) * inc;
                          const int32_t i = int32_t(p >> 19);
                          const float bits = float(p & 0x7FFFFu);
                          io.F(0)[k] = cubic ? CubicRead(t, i, bits * 0x1p-19f, bits * 0x1p-20f)
                                             : LinearRead(t, i, bits * 0x1p-19f);
                      });
                 io.result[0] = double(p0 + uint32_t(std::max(n, 0)) * inc) * kCyclesPerUnit;
             },
             -2, 2, 1e-5, -1, true, false});
    }
    add({"PhaseRamp", 2,
         [](int32_t level, Io& io, int32_t n)
         { io.result[0] = KERNEL(PhaseRamp, PhaseRamp)(io.F(0), 0.731, 0.0123, n); },
         [](Io& io, int32_t n)
         {
             const uint32_t p0 = AccumulatorOf(0.731), inc = AccumulatorOf(0.0123);
             Each(n, [&](int32_t k) { io.F(0)[k] = float(double(p0 + uint32_t(k) * inc) * kCyclesPerUnit); });
             io.result[0] = double(float(p0 + uint32_t(std::max(n, 0)) * inc) * 0x1p-32f);
         },
         -2, 2, 1e-6, -1, true, false});
    return rows;
}

// The block generators: the cubic sample reader at 32.32 positions (every position with one unsigned-to-float
// rounding of its fraction) and the spectral tilt gain.
void PlaybackReference(float* dst, int32_t n, const float* table, int32_t limit, double start, double step)
{
    const int64_t p0 = int64_t(start * 4294967296.0), d = int64_t(step * 4294967296.0);
    const int64_t last = int64_t(limit) * 4294967296LL;
    for (int32_t i = 0; i < n; ++i)
    {
        const int64_t p = p0 + int64_t(i) * d;
        if (p + d > last)
        {
            std::fill(dst + i, dst + n, 0.0f);
            return;
        }
        const float* b = table + (p >> 32) - 1;
        const float f = float(uint32_t(p)), u = f * 0x1p-32f, half = f * 0x1p-33f;
        const float w1 = Fma(3.0f, b[1] - b[2], b[3] - b[0]);
        const float w2 = Fma(-0.5f, Fma(5.0f, b[1], b[3]), Fma(2.0f, b[2], b[0]));
        const float w4 = Fma(Fma(half, w1, w2), u, 0.5f * (b[2] - b[0]));
        dst[i] = Fma(w4, u, b[1]);
    }
}

void TiltReference(float* dst, const float* gain, int32_t n, double x, double span)
{
    const double c = 1.0 / double(40 * n);
    const float e = float(x * 0.16609640474436813);
    for (int32_t base = 0; base < n; base += 1024)
    {
        const int32_t count = std::min(n - base, 1024), grouped = count - count % 8, vector = count - count % 4;
        for (int32_t j = 0; j < count; ++j)
        {
            const float v = j < grouped ? float((span * c) * double(base + j)) : float((double(base + j) * span) * c);
            const float u = v > 1.0f ? v : 1.0f;
            const float g = j < vector ? ApproxExp(e * ApproxLog(u)) : std::exp(e * std::log(u));
            dst[base + j] = gain[base + j] * g;
        }
    }
}

std::vector<Row> GeneratorRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    // Steps of 1 (consecutive groups), 0.77 and 1.9 (gathered groups), the limit reached within long blocks.
    for (const double step : {1.0, 0.77, 1.9})
        add({KeepName("PhaseBlockGenerate step " + std::to_string(step)), 152,
             [=](int32_t level, Io& io, int32_t n) {
                 KERNEL(PhaseBlockGenerate, PhaseBlockGenerate)(io.F(0), n, io.F(1), 700, 3.25, step);
             },
             [=](Io& io, int32_t n) { PlaybackReference(io.F(0), n, io.F(1), 700, 3.25, step); }, -1, 1, 1e-6, -1, true,
             false});
    for (const double span : {300.0, 5000.0})
        add({KeepName("PowerCurveBlocks span " + std::to_string(span)), 153,
             [=](int32_t level, Io& io, int32_t n) {
                 KERNEL(PowerCurveBlocks, PowerCurveBlocks)(io.F(0), io.F(1), n, 3.7, span);
             },
             [=](Io& io, int32_t n) { TiltReference(io.F(0), io.F(1), n, 3.7, span); }, -2, 2, 1e-5, 1, true, false});
    return rows;
}

// The waveform kernels, sample by sample: the warp (quotients from the 14-bit reciprocal estimate on the processor,
// the 12-bit one in the portable rendering, and one Newton step), the table read at the warped phase, the window,
// product or re-read, every sample by the lanes' formula. A smooth table keeps the narrower builds' rounding
// differences small; the chained re-reads of types 27 and 29 magnify them (to about 1e-4).
const float* const* SmoothTableHolder()
{
    static const std::vector<float> storage = []
    {
        std::vector<float> v(8192 + 3);
        for (int32_t k = -1; k < 8194; ++k)
            v[size_t(k + 1)] =
                float(std::sin(6.283185307179586 * k / 8192.0) + 0.3 * std::sin(18.84955592153876 * k / 8192.0));
        return v;
    }();
    static const float* table = storage.data() + 1;
    return &table;
}

float ReciprocalQuotient(float a, float b)
{
    return shaperreference::RefinedQuotient(
        a, b, WideLevel() == kAvx512 ? shaperreference::Estimate14 : shaperreference::Estimate12);
}

float CephesWave(float t, bool cosine)
{
    const float a = std::fabs(t);
    const uint32_t j = (uint32_t(Truncated(a * 1.2732395f)) + 1u) & ~1u;
    const float jf = float(int32_t(j));
    float r = Fma(-jf, 0.78515625f, a);
    r = Fma(-jf, 2.4187564849853516e-4f, r);
    r = Fma(-jf, 3.774895063202166e-8f, r);
    const float z = r * r;
    const float sine = Fma(r * z, Fma(z, Fma(z, -0.00019515296f, 0.008332161f), -0.16666655f), r);
    const float cos = Fma(z * z, Fma(z, Fma(z, 2.4433157e-5f, -0.0013887316f), 0.041666646f), Fma(-0.5f, z, 1.0f));
    const bool other = (j & 2u) != 0;
    const uint32_t sign = cosine ? (((j + 2u) & 4u) << 29) : (((j & 4u) << 29) ^ (BitsOf(t) & 0x80000000u));
    const float v = cosine ? (other ? sine : cos) : (other ? cos : sine);
    return FloatOf(BitsOf(v) ^ sign);
}

float WaveWarp(int32_t type, float x, float s)
{
    switch (type)
    {
    case 1:
    {
        const float g = Fma(0.98f, s, 0.01f);
        if (x <= g)
            return ReciprocalQuotient(0.5f * x, g);
        return ReciprocalQuotient(0.5f * (x - g), 1.0f - g) + 0.5f;
    }
    case 3:
    {
        const float m = Fma(s, 0.99f, 0.01f);
        return x <= m ? ReciprocalQuotient(x, m) : 0.0f;
    }
    case 4:
    case 5:
    case 6:
        return Fma(x, 15.0f * s, x);
    case 8:
    case 9:
    case 10:
        return Fma((15.0f * x) * s, x, x);
    case 12:
        return x + s;
    case 13:
    {
        const float g = Fma(0.98f, s, 0.01f);
        if (x < g)
            return ReciprocalQuotient(x, g);
        return ReciprocalQuotient(x - 1.0f, 1.0f - g) + 1.0f;
    }
    case 14:
        return WaveWarp(1, std::fabs(Fma(2.0f, x, -1.0f)), s);
    case 16:
        return x < s ? x : VMax(1.0f - x, 0.0f);
    case 23:
    {
        const float m = Fma(100.0f, s * s, 2.0f);
        return ReciprocalQuotient(std::floor(x * m), m);
    }
    default:
        return x;
    }
}

float WavePost(int32_t type, float v, float x, float s)
{
    if (type == 5 || type == 9)
    {
        const float a = !(x < 0.5f) ? x - 0.5f : x;
        const float c = CephesWave(a * 12.566371f, true);
        return std::fabs(x - 0.5f) > 0.25f ? v * Fma(-0.5f, c, 0.5f) : v;
    }
    if (type == 6 || type == 10)
        return v * Fma(-0.5f, CephesWave(6.2831855f * x, true), 0.5f);
    if (type == 18)
        return s >= x ? v : -v;
    if (type == 19)
    {
        const float level = Fma(2.0f, s, -1.0f);
        return v >= level ? (1.0f - v) + level : v;
    }
    if (type == 20)
        return VMax(Fma(2.0f, s, -1.0f), v);
    if (type == 21)
        return std::fabs(v) < s ? 0.0f : v;
    if (type == 7)
    {
        const float w = 6.2831855f * x;
        return v * CephesWave(Fma(w, 15.0f * s, w), false);
    }
    return v;
}

std::vector<Row> WaveformRows()
{
    std::vector<Row> rows;
    using Kernel = void (*)(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
    struct Type
    {
        int32_t type;
        const VK::ZKernelSlotInfo* info;
        Kernel emulated;
    };
    const Type types[] = {{1, VK::SlotInfo(5), &ZKernelsAVX512Emulated::WaveformType1},
                          {3, VK::SlotInfo(7), &ZKernelsAVX512Emulated::WaveformType3},
                          {4, VK::SlotInfo(8), &ZKernelsAVX512Emulated::WaveformType4},
                          {5, VK::SlotInfo(9), &ZKernelsAVX512Emulated::WaveformType5},
                          {6, VK::SlotInfo(10), &ZKernelsAVX512Emulated::WaveformType6},
                          {7, VK::SlotInfo(11), &ZKernelsAVX512Emulated::WaveformType7},
                          {8, VK::SlotInfo(12), &ZKernelsAVX512Emulated::WaveformType8},
                          {9, VK::SlotInfo(13), &ZKernelsAVX512Emulated::WaveformType9},
                          {10, VK::SlotInfo(14), &ZKernelsAVX512Emulated::WaveformType10},
                          {12, VK::SlotInfo(16), &ZKernelsAVX512Emulated::WaveformType12},
                          {13, VK::SlotInfo(17), &ZKernelsAVX512Emulated::WaveformType13},
                          {14, VK::SlotInfo(18), &ZKernelsAVX512Emulated::WaveformType14},
                          {16, VK::SlotInfo(20), &ZKernelsAVX512Emulated::WaveformType16},
                          {17, VK::SlotInfo(21), &ZKernelsAVX512Emulated::WaveformType17},
                          {18, VK::SlotInfo(22), &ZKernelsAVX512Emulated::WaveformType18},
                          {19, VK::SlotInfo(23), &ZKernelsAVX512Emulated::WaveformType19},
                          {20, VK::SlotInfo(24), &ZKernelsAVX512Emulated::WaveformType20},
                          {21, VK::SlotInfo(25), &ZKernelsAVX512Emulated::WaveformType21},
                          {23, VK::SlotInfo(27), &ZKernelsAVX512Emulated::WaveformType23},
                          {24, VK::SlotInfo(28), &ZKernelsAVX512Emulated::WaveformType24},
                          {25, VK::SlotInfo(29), &ZKernelsAVX512Emulated::WaveformType25},
                          {26, VK::SlotInfo(30), &ZKernelsAVX512Emulated::WaveformType26},
                          {27, VK::SlotInfo(31), &ZKernelsAVX512Emulated::WaveformType27},
                          {28, VK::SlotInfo(32), &ZKernelsAVX512Emulated::WaveformType28},
                          {29, VK::SlotInfo(33), &ZKernelsAVX512Emulated::WaveformType29}};
    for (const Type& w : types)
        for (const bool cubic : {false, true})
            for (const int32_t shift : {0, 2})
            {
                const std::string name = "WaveformType" + std::to_string(w.type) + (cubic ? " cubic" : " linear") +
                                         (shift != 0 ? " stepped" : "");
                rows.push_back({KeepName(name), w.type + 4,
                                [=](int32_t level, Io& io, int32_t n)
                                {
                                    const Kernel k = level == kEmulated
                                                         ? w.emulated
                                                         : reinterpret_cast<Kernel>(w.info->kernelFor(level));
                                    k(SmoothTableHolder(), io.F(0), io.F(1), io.F(2), shift, n, cubic);
                                },
                                [=](Io& io, int32_t n)
                                {
                                    const float* t = *SmoothTableHolder();
                                    Each(n,
                                         [&](int32_t k)
                                         {
                                             const float x = io.F(1)[k], s = io.F(2)[k >> shift];
                                             const float y = 8192.0f * WaveWarp(w.type, x, s);
                                             const int32_t i = Truncated(y);
                                             const float f = y - float(i);
                                             const auto read = [&](float phase)
                                             {
                                                 const float y = 8192.0f * phase;
                                                 const int32_t j = Truncated(y);
                                                 const float g = y - float(j);
                                                 return cubic ? CubicRead(t, j, g, 0.5f * g) : LinearRead(t, j, g);
                                             };
                                             const float v = cubic ? CubicRead(t, i, f, 0.5f * f) : LinearRead(t, i, f);
                                             io.F(0)[k] = w.type == 17 ? Fma(read(VMax(1.0f - x, 0.0f)) - v, s, v)
                                                                       : WavePost(w.type, v, x, s);
                                             const auto unit = [](float a)
                                             { return VMax(VMin(Fma(0.5f, a, 0.5f), 1.0f), 0.0f); };
                                             const auto clamp = [](float a) { return VMax(VMin(a, 1.0f), -1.0f); };
                                             if (w.type == 24)
                                                 io.F(0)[k] = v * read(x + s);
                                             else if (w.type == 25)
                                                 io.F(0)[k] = Fma(-s, Fma(-v, read(VMax(1.0f - x, 0.0f)), v), v);
                                             else if (w.type == 26 || w.type == 27)
                                             {
                                                 float u = read(unit(v));
                                                 if (w.type == 27)
                                                     u = read(unit(u));
                                                 io.F(0)[k] = Fma(u - v, s, v);
                                             }
                                             else if (w.type == 28 || w.type == 29)
                                             {
                                                 const float q = Fma(w.type == 28 ? 8.0f : 2.0f, s * s, 0.5f);
                                                 float u = read(Fma(q, clamp(v), q));
                                                 if (w.type == 29)
                                                     u = read(Fma(q, clamp(u), q));
                                                 io.F(0)[k] = u;
                                             }
                                         });
                                },
                                0.0f, 1.0f, w.type == 27 || w.type == 29 ? 1e-3 : 1e-4, -1, true, false});
            }
    return rows;
}

// The power-curve waveforms (types 2, 11, 15 and 22): the build's vector logarithm and exponential for all but the
// last count mod 4 samples, the standard functions for those.
float PowerWaveform(int32_t type, float x, float s, bool vectorPath)
{
    const auto power = [&](float base, float k)
    { return vectorPath ? ApproxExp(k * ApproxLog(base)) : std::pow(base, k); };
    switch (type)
    {
    case 2:
    {
        const float k = vectorPath ? ApproxExp(2.0794415f * (s >= 0.5f ? Fma(2.0f, s, -1.0f) : -Fma(2.0f, s, -1.0f)))
                                   : std::exp2(s >= 0.5f ? 6.0f * s - 3.0f : 3.0f - 6.0f * s);
        if (s >= 0.5f)
            return power(x, k);
        const float y = 1.0f - power(1.0f - x, k);
        return vectorPath ? VMax(y, 0.0f) : (y < 0.0f ? 0.0f : y);
    }
    case 11:
    {
        const float a = Fma(8.0f, s, -4.0f), k = vectorPath ? ApproxExp(a) : std::exp(a);
        if (x <= 0.5f)
            return 0.5f * power(2.0f * x, k);
        return VMin(Fma(-0.5f, power(2.0f - 2.0f * x, k), 1.0f), 1.0f);
    }
    case 15:
    {
        const float f = std::fabs(Fma(2.0f, x, -1.0f));
        const float k = vectorPath ? ApproxExp(2.0794415f * std::fabs(Fma(2.0f, s, -1.0f)))
                                   : std::exp2(s >= 0.5f ? 6.0f * s - 3.0f : 3.0f - 6.0f * s);
        if (s >= 0.5f)
            return VMin(power(f, k), 1.0f);
        const float y = 1.0f - power(1.0f - f, k);
        return vectorPath ? VMax(y, 0.0f) : (y > 0.0f ? y : 0.0f);
    }
    default:
    {
        // Type 22 on the value read (x holds it here).
        if (vectorPath)
        {
            const float k = ApproxExp(2.9957323f * Fma(2.0f, s, -1.0f));
            return std::copysign(power(std::fabs(x), k), x);
        }
        const float k = std::exp2(Fma(8.643856f, s, -4.321928f));
        return x < 0.0f ? -std::pow(-x, k) : std::pow(x, k);
    }
    }
}

std::vector<Row> PowerWaveformRows()
{
    std::vector<Row> rows;
    using Kernel = void (*)(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
    const std::pair<int32_t, Kernel> types[] = {{2, &ZKernelsAVX512Emulated::WaveformType2},
                                                {11, &ZKernelsAVX512Emulated::WaveformType11},
                                                {15, &ZKernelsAVX512Emulated::WaveformType15},
                                                {22, &ZKernelsAVX512Emulated::WaveformType22}};
    for (const auto& [type, emulated] : types)
        for (const bool cubic : {false, true})
            for (const int32_t shift : {0, 2})
            {
                const std::string name = "WaveformType" + std::to_string(type) + (cubic ? " cubic" : " linear") +
                                         (shift != 0 ? " stepped" : "");
                const VK::ZKernelSlotInfo* info = VK::SlotInfo(type + 4);
                const int32_t ty = type;
                const Kernel em = emulated;
                rows.push_back({KeepName(name), type + 4,
                                [=](int32_t level, Io& io, int32_t n)
                                {
                                    const Kernel k =
                                        level == kEmulated ? em : reinterpret_cast<Kernel>(info->kernelFor(level));
                                    k(SmoothTableHolder(), io.F(0), io.F(1), io.F(2), shift, n, cubic);
                                },
                                [=](Io& io, int32_t n)
                                {
                                    const float* t = *SmoothTableHolder();
                                    const auto read = [&](float phase)
                                    {
                                        const float y = 8192.0f * phase;
                                        const int32_t j = Truncated(y);
                                        const float g = y - float(j);
                                        return cubic ? CubicRead(t, j, g, 0.5f * g) : LinearRead(t, j, g);
                                    };
                                    Each(n,
                                         [&](int32_t k)
                                         {
                                             const float x = io.F(1)[k], s = io.F(2)[k >> shift];
                                             const bool vectorPath = k < n - n % 4;
                                             io.F(0)[k] = ty == 22 ? PowerWaveform(ty, read(x), s, vectorPath)
                                                                   : read(PowerWaveform(ty, x, s, vectorPath));
                                         });
                                },
                                0.0f, 1.0f, 1e-4, -1, true, false});
            }
    return rows;
}

// Recursive filters: sections come from the shared designs and start from fixed states. The 512-bit cascade goes in
// passes of up to sixteen stages and forms its pair records with the table's product on this processor.
const CascadeForm kCascadeAvx512{16, EntryCall<VK::MultiplySections>};

// Steps of eight from eight samples on: u_k = b0*x_k + b1*x_(k-1) + b2*x_(k-2) (fused in that order), then per
// output U0*u0 + ... + U7*u7 + Y2*y2 + Y1*y1 fused in that order (zero weights included) and limited; the last
// n mod 8 samples by one more step with zeros after them, of which only their outputs count. The rows come from the
// all-pole response g_k = a1*g_(k-1) + a2*g_(k-2). Fewer than eight samples by per-sample steps.
void SectionRef(const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src, double* dst, int32_t n)
{
    if (n <= 0)
        return;
    if (n < 8)
    {
        for (int32_t i = 0; i < n; ++i)
            dst[i] = SectionSampleRef(c, s, src[i]);
        return;
    }
    double g[9] = {1.0, c.a1};
    for (int k = 2; k < 9; ++k)
        g[k] = c.a1 * g[k - 1] + c.a2 * g[k - 2];
    const auto rowU = [&](int k, int j) { return j >= k ? g[j - k] : 0.0; };
    for (int32_t i = 0; i < n; i += 8)
    {
        const int32_t len = std::min(8, n - i);
        double xs[10] = {s.x2, s.x1};
        for (int k = 0; k < len; ++k)
            xs[k + 2] = src[i + k];
        double u[8], ys[10] = {s.y2, s.y1};
        for (int k = 0; k < 8; ++k)
            u[k] = Fma(c.b2, xs[k], Fma(c.b1, xs[k + 1], c.b0 * xs[k + 2]));
        for (int j = 0; j < 8; ++j)
        {
            double v = rowU(0, j) * u[0];
            for (int k = 1; k < 8; ++k)
                v = Fma(rowU(k, j), u[k], v);
            v = Fma(c.a2 * g[j], s.y2, v);
            ys[j + 2] = FilterLimit(Fma(g[j + 1], s.y1, v));
        }
        for (int j = 0; j < len; ++j)
            dst[i + j] = ys[j + 2];
        s = {ys[len + 1], xs[len + 1], ys[len], xs[len]};
    }
}

// Steps of eight from eight samples on: the step's inputs, then x1..x4, then y1..y4, each times its row, fused in
// that order, limited; the last n mod 8 samples by one more step with zeros after them. Fewer than eight samples by
// per-sample steps.
void FusedRef(const ZSharedKernelState& pair, double* h, double* data, int32_t n)
{
    if (n < 8)
    {
        for (int32_t i = 0; i < n; ++i)
            data[i] = FusedSampleRef(pair, h, data[i]);
        return;
    }
    const std::vector<double> t = PairRows(pair, 8);
    for (int32_t i = 0; i < n; i += 8)
    {
        const int32_t len = std::min(8, n - i);
        // Oldest first: x4..x1 (y4..y1), then the step's values.
        double xs[12] = {h[3], h[2], h[1], h[0]}, ys[12] = {h[7], h[6], h[5], h[4]};
        std::copy_n(data + i, len, xs + 4);
        for (int j = 0; j < 8; ++j)
        {
            double v = t[4 * 8 + j] * xs[4];
            for (int k = 1; k < 8; ++k)
                v = Fma(t[(4 + k) * 8 + j], xs[4 + k], v);
            for (int k = 0; k < 4; ++k)
                v = Fma(t[k * 8 + j], h[k], v);
            for (int k = 0; k < 4; ++k)
                v = Fma(t[(12 + k) * 8 + j], h[4 + k], v);
            ys[4 + j] = FilterLimit(v);
        }
        std::copy_n(ys + 4, len, data + i);
        for (int k = 0; k < 4; ++k)
        {
            h[k] = xs[len + 3 - k];
            h[4 + k] = ys[len + 3 - k];
        }
    }
}

// The four cascade forms of a slot (165 to 168) at a level.
void RunCascadeSlot(int32_t slot, int32_t level, CascadeRig& rig, int32_t count, const float* inF, float* outF,
                    const double* inD, double* outD, int32_t n)
{
    if (slot == 165)
        Pick(VK::BiquadCascade, level, &ZKernelsAVX512Emulated::BiquadCascade)(rig.c.data(), rig.s.data(), count, inF,
                                                                               outF, n, true);
    else if (slot == 166)
        Pick(VK::BiquadCascadeMulti, level, &ZKernelsAVX512Emulated::BiquadCascadeMulti)(rig.cp.data(), rig.sp.data(),
                                                                                         count, inF, outF, n, true);
    else if (slot == 167)
        Pick(VK::BiquadCascadeDouble, level, &ZKernelsAVX512Emulated::BiquadCascadeDouble)(rig.c.data(), rig.s.data(),
                                                                                           count, inD, outD, n, true);
    else
        Pick(VK::BiquadCascadeMultiDouble, level, &ZKernelsAVX512Emulated::BiquadCascadeMultiDouble)(
            rig.cp.data(), rig.sp.data(), count, inD, outD, n, true);
}

std::vector<Row> FilterRows()
{
    std::vector<Row> rows;
    AddOnePoleRows(rows, 4, LEVEL_KERNEL(OnePole));

    // Double sections: both slots give eight outputs per step from eight samples on, the last ones by a padded step.
    AddDoubleSectionRows(rows, LEVEL_KERNEL(BiquadPairDouble), LEVEL_KERNEL(BiquadPairDoubleAlias),
                         [](int32_t, const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src,
                            double* dst, int32_t n) { SectionRef(c, s, src, dst, n); });
    AddFusedPairRows(rows, LEVEL_KERNEL(BiquadInPlaceDouble),
                     [](ZSharedKernelState& pair, double* h, double* data, int32_t n) { FusedRef(pair, h, data, n); });

    AddSoftClipRows(rows, LEVEL_KERNEL(BiquadSoftClip));

    // Set-up kernels, whatever the count: the pair product, the pair's and a section's look-ahead rows.
    for (const int32_t first : {0, 2, 3})
    {
        rows.push_back(PairProductRow(first, LEVEL_KERNEL(MultiplySections)));
        rows.push_back(PairLookAheadRow(first, LEVEL_KERNEL(DesignSectionCoefficients)));
        rows.push_back(SectionLookAheadRow(first, LEVEL_KERNEL(ResetSectionState)));
    }

    // Cascades: the four forms over sections in series, with and without fused pairs; up to four stages they run
    // the 256-bit kernel, from five on the sixteen-lane passes (two passes from seventeen stages on).
    AddCascadeRows(rows,
                   {{0, false},
                    {1, true},
                    {2, true},
                    {3, false},
                    {4, true},
                    {5, true},
                    {6, false},
                    {9, false},
                    {12, true},
                    {17, true},
                    {18, false}},
                   RunCascadeSlot, kCascadeAvx512);
    return rows;
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows = ElementwiseRows();
    for (auto group : {ProductRows, StereoRows, DoubleRows, BlockRows, ModulationRows, CurveRows, DoubleCurveRows,
                       WavetableRows, GeneratorRows, WaveformRows, PowerWaveformRows, FilterRows})
        for (Row& r : group())
            rows.push_back(std::move(r));
    return rows;
}

class ZAvx512KernelsTest : public ZKernelTest
{
};

// The 512-bit kernels against their references and the 256-bit and SSE2 builds; the strided kernels' source as
// long as the count needs.
WideBuild Avx512Build()
{
    return {WideLevel(), {kAvx2, kSse2}, kArrayFloats, [](int32_t n) { return size_t(std::max(n, 0) + 2) * 256 + 64; }};
}

void CheckRows(const std::vector<Row>& rows, uint32_t seed)
{
    widekerneltest::CheckRows(Avx512Build(), rows, kCounts, seed);
}

// One test per family, so that the test program's shards share the work.
TEST_F(ZAvx512KernelsTest, EveryBuiltSlotMatchesItsFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    std::vector<Row> rows = ElementwiseRows();
    for (Row& r : ProductRows())
        rows.push_back(std::move(r));
    CheckRows(rows, 1);
}

TEST_F(ZAvx512KernelsTest, StereoSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(StereoRows(), 100000);
}

TEST_F(ZAvx512KernelsTest, DoubleSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(DoubleRows(), 200000);
}

TEST_F(ZAvx512KernelsTest, BlockSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(BlockRows(), 300000);
}

TEST_F(ZAvx512KernelsTest, ModulationSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(ModulationRows(), 400000);
}

TEST_F(ZAvx512KernelsTest, WavetableSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(WavetableRows(), 700000);
}

TEST_F(ZAvx512KernelsTest, WaveformSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(WaveformRows(), 900000);
}

// The waveforms at the places their formulas single out; a constant shape read through shift 30 equals the same
// value in every sample; a count of zero writes nothing.
TEST_F(ZAvx512KernelsTest, WaveformExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    const float* t = *SmoothTableHolder();
    const auto plain = [&](float x)
    { return LinearRead(t, Truncated(8192.0f * x), 8192.0f * x - float(Truncated(8192.0f * x))); };
    const int32_t n = 21;
    std::vector<float> x = RandomValues<float>(n, 12, 0.0f, 1.0f), out(n), constant(n, 0.375f), stepped(n);
    const float one[] = {0.375f};
    KERNEL(WaveformType13, WaveformType13)(SmoothTableHolder(), out.data(), x.data(), constant.data(), 0, n, true);
    KERNEL(WaveformType13, WaveformType13)(SmoothTableHolder(), stepped.data(), x.data(), one, 30, n, true);
    EXPECT_EQ(out, stepped);
    std::vector<float> untouched(4, 9.0f);
    KERNEL(WaveformType17, WaveformType17)(SmoothTableHolder(), untouched.data(), x.data(), one, 30, 0, false);
    KERNEL(WaveformType5, WaveformType5)(SmoothTableHolder(), untouched.data(), x.data(), one, 0, -2, false);
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
    // Type 4 at s = 1 and x = 0.5 reads position 8, point 0; types 12 and 17 at s = 0 are the plain read.
    std::vector<float> half(n, 0.5f), full(n, 1.0f), zero(n, 0.0f);
    KERNEL(WaveformType4, WaveformType4)(SmoothTableHolder(), out.data(), half.data(), full.data(), 0, n, false);
    EXPECT_EQ(out[0], t[0]);
    EXPECT_EQ(out[20], t[0]);
    for (const auto kernel : {KERNEL(WaveformType12, WaveformType12), KERNEL(WaveformType17, WaveformType17)})
    {
        kernel(SmoothTableHolder(), out.data(), x.data(), zero.data(), 0, n, false);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], plain(x[i])) << i;
    }
    // The Hann window is 1 in the middle of the cycle, the quarter fade 0.5 at an eighth of it.
    KERNEL(WaveformType6, WaveformType6)(SmoothTableHolder(), out.data(), half.data(), zero.data(), 0, n, false);
    EXPECT_NEAR(out[3], plain(0.5f), 1e-6f);
    std::vector<float> eighth(n, 0.125f);
    KERNEL(WaveformType5, WaveformType5)(SmoothTableHolder(), out.data(), eighth.data(), zero.data(), 0, n, false);
    EXPECT_NEAR(out[18], 0.5f * plain(0.125f), 1e-6f);
    // Type 7 at s = 0 and x = 0.25 is the table value itself; type 16 at x = s reads 1 - s.
    std::vector<float> quarter(n, 0.25f);
    KERNEL(WaveformType7, WaveformType7)(SmoothTableHolder(), out.data(), quarter.data(), zero.data(), 0, n, false);
    EXPECT_NEAR(out[20], plain(0.25f), 1e-6f);
    KERNEL(WaveformType16, WaveformType16)
    (SmoothTableHolder(), out.data(), quarter.data(), quarter.data(), 0, n, false);
    EXPECT_EQ(out[5], plain(0.75f));
}

TEST_F(ZAvx512KernelsTest, PowerWaveformSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(PowerWaveformRows(), 1000000);
}

TEST_F(ZAvx512KernelsTest, GeneratorSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(GeneratorRows(), 800000);
}

// Whole-sample steps read the samples themselves; half a sample gives (-y_m1 + 9 y0 + 9 y1 - y2) / 16; past the
// limit the block is silent; a zero slope leaves the gains.
TEST_F(ZAvx512KernelsTest, GeneratorExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    std::vector<float> table(64);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = float(int(k % 7) - 3);
    std::vector<float> out(21, -9.0f);
    KERNEL(PhaseBlockGenerate, PhaseBlockGenerate)(out.data(), 21, table.data() + 1, 60, 10.0, 1.0);
    for (int32_t i = 0; i < 21; ++i)
        EXPECT_EQ(out[i], table[1 + 10 + i]) << i;
    KERNEL(PhaseBlockGenerate, PhaseBlockGenerate)(out.data(), 21, table.data() + 1, 60, 10.5, 0.0);
    const float* y = table.data() + 1 + 10;
    EXPECT_EQ(out[20], (-y[-1] + 9.0f * y[0] + 9.0f * y[1] - y[2]) / 16.0f);
    EXPECT_EQ(out[3], out[20]);
    KERNEL(PhaseBlockGenerate, PhaseBlockGenerate)(out.data(), 21, table.data() + 1, 20, 10.0, 1.0);
    EXPECT_EQ(out[9], table[1 + 19]);
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[20], 0.0f);
    std::vector<float> gains = RandomValues<float>(2000, 5, 0.0f, 1.0f), tilted(2000);
    KERNEL(PowerCurveBlocks, PowerCurveBlocks)(tilted.data(), gains.data(), 2000, 0.0, 3000.0);
    EXPECT_EQ(tilted, gains);
    // span = 40 * count and a slope of 20 / log2(10): element i > 1 times i (within the approximations).
    KERNEL(PowerCurveBlocks, PowerCurveBlocks)(tilted.data(), gains.data(), 2000, 20.0 / std::log2(10.0), 80000.0);
    EXPECT_EQ(tilted[0], gains[0]);
    EXPECT_EQ(tilted[1], gains[1]);
    for (const int32_t i : {2, 17, 1500, 1999})
        EXPECT_NEAR(tilted[i], gains[i] * float(i), 1e-5f * float(i)) << i;
}

// The phase conversion and the ends of the cycle: a quarter cycle is four units short of 2^30, so the ramp writes
// 1.0 before it wraps; a phase of 1.0 reads point 0; a negative phase wraps to the same point of the cycle, as in
// the other builds.
TEST_F(ZAvx512KernelsTest, WavetableExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    std::vector<float> phases(6);
    EXPECT_EQ(KERNEL(PhaseRamp, PhaseRamp)(phases.data(), 0.0, 0.25, 6), 0.5);
    EXPECT_EQ(phases, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.25f}));
    std::vector<float> same(20);
    KERNEL(PhaseRamp, PhaseRamp)(same.data(), 0.375, 3.0, 20);
    for (const float v : same)
        EXPECT_EQ(v, 0.375f);
    std::vector<float> out(20), ones(20, 1.0f);
    KERNEL(WavetableLookupLinear, WavetableLookupLinear)(TableHolder(), out.data(), ones.data(), 20);
    EXPECT_EQ(out[0], (*TableHolder())[0]);
    EXPECT_EQ(out[19], (*TableHolder())[0]);
    KERNEL(WavetableLookupCubic, WavetableLookupCubic)(TableHolder(), ones.data(), ones.data(), 20);
    EXPECT_EQ(ones[3], (*TableHolder())[0]);
    EXPECT_EQ(ones[18], (*TableHolder())[0]);
    std::vector<float> untouched(4, 9.0f);
    EXPECT_EQ(KERNEL(WavetableLinear, WavetableLinear)(TableHolder(), untouched.data(), -0.25, 0.01, 0),
              double(uint32_t(uint64_t(int64_t(-0.25 * 4294967295.0)))) * kCyclesPerUnit);
    EXPECT_EQ(KERNEL(WavetableCubic, WavetableCubic)(TableHolder(), untouched.data(), -1e-12, 0.01, 0), 0.0);
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
}

TEST_F(ZAvx512KernelsTest, CurveSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(CurveRows(), 500000);
}

TEST_F(ZAvx512KernelsTest, DoubleCurveSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(DoubleCurveRows(), 600000);
}

TEST_F(ZAvx512KernelsTest, SpecialValuesFollowTheFormula)
{
    SKIP_WITHOUT_AVX2();
    CheckSpecials(Avx512Build(), AllRows(), {0, 1, 9, 33, 65, 72, 129, 1024, 1025}, 5000);
}

// Element i of an elementwise kernel has the same bits whatever the call's length: one call over n, two calls
// split anywhere, and the first n of a longer call agree (renders must not depend on the host's block size).
void CheckSplits(const std::vector<Row>& rows, uint32_t seed)
{
    const std::set<int32_t> elementwise = {
        36,  38,  39,  40,  41,  42,  46,  47,  49,  51,  52, 53, 54,  55,  56,  57,  58,  59,  60,  61,
        62,  63,  65,  67,  68,  69,  70,  71,  72,  73,  75, 77, 78,  80,  84,  85,  86,  87,  88,  89,
        90,  91,  92,  117, 119, 120, 121, 124, 125, 126, 96, 98, 100, 102, 103, 106, 108, 110, 112, 114,
        130, 132, 134, 136, 137, 140, 142, 144, 146, 148, 0,  1,  5,   7,   8,   9,   10,  11,  12,  13,
        14,  16,  17,  18,  20,  21,  22,  23,  24,  25,  27, 28, 29,  30,  31,  32,  33};
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= 17; ++n)
        counts.push_back(n);
    for (const int32_t n : {31, 32, 33, 63, 64, 65, 100})
        counts.push_back(n);
    std::map<int32_t, int32_t> rowsOfSlot;
    for (const Row& row : rows)
    {
        // Two forms of each slot are enough here; the stepped waveforms index their shapes from the call's start.
        if (elementwise.count(row.slot) == 0 || std::string(row.name).find("stepped") != std::string::npos ||
            ++rowsOfSlot[row.slot] > 2)
            continue;
        for (const int32_t n : counts)
        {
            const bool strided = row.slot == 46 || row.slot == 47;
            const Io start = MakeIo(++seed, row.lo, row.hi, 0, kArrayFloats, strided ? size_t(n + 40) * 256 : 0);
            Io whole = start;
            row.run(WideLevel(), whole, n);
            for (int32_t s = 1; s < n; s += s < 5 || s > n - 5 ? 1 : 7)
            {
                Io split = start;
                row.run(WideLevel(), split, s);
                split.offset = s;
                row.run(WideLevel(), split, n - s);
                split.offset = 0;
                ASSERT_TRUE(Compare(split, whole, 0.0)) << row.name << " n=" << n << " split at " << s;
            }
            Io longer = start, rest = whole;
            row.run(WideLevel(), longer, n + 37);
            rest.offset = n;
            row.run(WideLevel(), rest, 37);
            rest.offset = 0;
            ASSERT_TRUE(Compare(rest, longer, 0.0)) << row.name << " first " << n << " of " << n + 37;
        }
    }
}

TEST_F(ZAvx512KernelsTest, ElementwiseKernelsDoNotDependOnTheCallLength)
{
    SKIP_WITHOUT_AVX2();
    std::vector<Row> rows = ElementwiseRows();
    for (auto group : {ProductRows, StereoRows, DoubleRows, BlockRows, ModulationRows})
        for (Row& r : group())
            rows.push_back(std::move(r));
    CheckSplits(rows, 9000);
}

TEST_F(ZAvx512KernelsTest, CurveAndTableKernelsDoNotDependOnTheCallLength)
{
    SKIP_WITHOUT_AVX2();
    std::vector<Row> rows = CurveRows();
    for (auto group : {DoubleCurveRows, WavetableRows, WaveformRows})
        for (Row& r : group())
            rows.push_back(std::move(r));
    CheckSplits(rows, 19000);
}

// The matrix product: each output one dot product summed in the build's fixed order (64 partial sums, then
// eight, then single terms; below 16 terms one sum in order), against that order written out; the narrower builds
// within a tolerance.
TEST_F(ZAvx512KernelsTest, StridedDotRowsSumsInItsOrder)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    const auto dot = [](const float* a, const float* b, int32_t n, int32_t i, int32_t j)
    {
        float s = 0.0f;
        if (n < 16)
        {
            for (int32_t k = 0; k < n; ++k)
                s = Fma(a[i * n + k], b[k * n + j], s);
            return s;
        }
        const int32_t m64 = n - n % 64, m8 = n - n % 8;
        if (m64 > 0)
        {
            float partial[64] = {};
            for (int32_t k = 0; k < m64; ++k)
                partial[k % 64] = Fma(a[i * n + k], b[k * n + j], partial[k % 64]);
            float lane[16];
            for (int32_t l = 0; l < 16; ++l)
                lane[l] = (partial[l] + partial[16 + l]) + (partial[32 + l] + partial[48 + l]);
            for (int32_t w = 8; w >= 1; w /= 2)
                for (int32_t l = 0; l < w; ++l)
                    lane[l] = lane[l] + lane[l + w];
            s = lane[0];
        }
        if (m8 > m64)
        {
            float lane[8] = {s, 0, 0, 0, 0, 0, 0, 0};
            for (int32_t k = m64; k < m8; ++k)
                lane[k % 8] = Fma(a[i * n + k], b[k * n + j], lane[k % 8]);
            for (int32_t w = 4; w >= 1; w /= 2)
                for (int32_t l = 0; l < w; ++l)
                    lane[l] = lane[l] + lane[l + w];
            s = lane[0];
        }
        for (int32_t k = m8; k < n; ++k)
            s = Fma(a[i * n + k], b[k * n + j], s);
        return s;
    };
    for (const int32_t n : {-3, 0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 72, 129})
    {
        const size_t size = size_t(std::max(n, 1)) * size_t(std::max(n, 1));
        const std::vector<float> a = RandomValues<float>(size, uint32_t(n + 10), -1.0f, 1.0f);
        const std::vector<float> b = RandomValues<float>(size, uint32_t(n + 20), -1.0f, 1.0f);
        std::vector<float> got(size + 8, -7.0f), want(size + 8, -7.0f), narrow(size + 8, -7.0f);
        KERNEL(StridedDotRows, StridedDotRows)(got.data(), a.data(), b.data(), n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j)
                want[size_t(i) * n + j] = dot(a.data(), b.data(), n, i, j);
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_TRUE(SameBits(got[k], want[k]))
                << "n=" << n << " index " << k << ": " << Describe(got[k]) << " against " << Describe(want[k]);
        for (const int32_t narrowLevel : {kAvx2, kSse2})
        {
            VK::StridedDotRows.KernelFor(narrowLevel)(narrow.data(), a.data(), b.data(), n);
            for (size_t k = 0; k < got.size(); ++k)
                ASSERT_TRUE(Near(got[k], narrow[k], 1e-5)) << "n=" << n << " level " << narrowLevel << " index " << k;
        }
    }
    // The identity leaves a matrix unchanged; a one by one product is one rounded product.
    for (const int32_t n : {5, 65, 72})
    {
        const std::vector<float> a = RandomValues<float>(size_t(n) * n, 4, -3.0f, 3.0f);
        std::vector<float> identity(size_t(n) * n, 0.0f), out(size_t(n) * n);
        for (int32_t k = 0; k < n; ++k)
            identity[size_t(k) * n + k] = 1.0f;
        KERNEL(StridedDotRows, StridedDotRows)(out.data(), a.data(), identity.data(), n);
        EXPECT_EQ(out, a) << n;
    }
    const float one[] = {1.5f}, other[] = {-3.25f};
    float product = 0.0f;
    KERNEL(StridedDotRows, StridedDotRows)(&product, one, other, 1);
    EXPECT_EQ(product, 1.5f * -3.25f);
}

// The vector logarithm, exponential and sine against the same steps written out lane by lane, over ordinary
// arguments and the special values of each.
TEST_F(ZAvx512KernelsTest, VectorApproximationsFollowTheirSteps)
{
    SKIP_WITHOUT_AVX2();
    const bool native = WideLevel() == kAvx512;
    const auto run = [&](auto nativeFn, auto emulatedFn, auto* dst, const auto* x, int32_t n)
    { native ? nativeFn(dst, x, n) : emulatedFn(dst, x, n); };
    std::vector<float> x = RandomValues<float>(4096, 31, -30.0f, 30.0f), y(x.size());
    const float specials[] = {0.0f,  -0.0f,   1e-40f, -1e-40f, -1.0f,       kInf, -kInf, kNaN,   87.3f, -87.3f,
                              88.0f, -104.0f, 1.0f,   0.5f,    0.70710677f, 3e9f, -3e9f, 1e-38f, 2.0f,  100.0f};
    std::copy(std::begin(specials), std::end(specials), x.begin());
    for (size_t k = 100; k < 600; ++k)
        x[k] = std::fabs(x[k]) * 1e-3f;
    const int32_t n = int32_t(x.size());
    run(ZKernelsAVX512::VectorLog, ZKernelsAVX512Emulated::VectorLog, y.data(), x.data(), n);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(SameBits(y[i], ApproxLog(x[i])) || (std::isnan(y[i]) && BitsOf(y[i]) == BitsOf(ApproxLog(x[i]))))
            << "log " << Describe(x[i]) << ": " << Describe(y[i]) << " against " << Describe(ApproxLog(x[i]));
    run(ZKernelsAVX512::VectorExp, ZKernelsAVX512Emulated::VectorExp, y.data(), x.data(), n);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(SameBits(y[i], ApproxExp(x[i]))) << "exp " << Describe(x[i]) << ": " << Describe(y[i]);
    // The sine's groups of sixteen: a finite argument beyond the quadrant range sends its group's overflowing
    // lanes to angle 0.
    run(ZKernelsAVX512::VectorSin, ZKernelsAVX512Emulated::VectorSin, y.data(), x.data(), n);
    for (int32_t g = 0; g < n; g += 16)
    {
        bool overflow = false;
        for (int32_t i = g; i < g + 16; ++i)
            overflow = overflow || (std::fabs(x[i]) < kInf && Truncated(std::fabs(x[i]) * 1.2732395f) < 0);
        for (int32_t i = g; i < g + 16; ++i)
            ASSERT_TRUE(SameBits(y[i], ApproxSin(x[i], overflow)))
                << "sin " << Describe(x[i]) << ": " << Describe(y[i]);
    }
    // The special values as the approximations give them.
    EXPECT_EQ(BitsOf(ApproxLog(-1.0f)), 0x7fc00101u);
    EXPECT_EQ(ApproxLog(-0.0f), -kInf);
    EXPECT_EQ(ApproxLog(1e-40f), -kInf);
    EXPECT_EQ(ApproxLog(kInf), kInf);
    EXPECT_EQ(ApproxExp(87.3f), kInf);
    EXPECT_EQ(ApproxExp(-87.3f), 0.0f);

    std::vector<double> xd = RandomValues<double>(2048, 32, -30.0, 30.0), yd(xd.size());
    const double specialsD[] = {0.0,    -0.0,    1e-310, -1e-310, -1.0, double(kInf), -double(kInf),      double(kNaN),
                                708.39, -708.39, 709.0,  -745.0,  1.0,  0.5,          0.7071067811865476, 3e9,
                                -3e9,   1e-300,  2.0,    100.0};
    std::copy(std::begin(specialsD), std::end(specialsD), xd.begin());
    const int32_t nd = int32_t(xd.size());
    run(ZKernelsAVX512::VectorLogDouble, ZKernelsAVX512Emulated::VectorLogDouble, yd.data(), xd.data(), nd);
    for (int32_t i = 0; i < nd; ++i)
        ASSERT_TRUE(SameBits(yd[i], ApproxLog(xd[i])) && BitsOf(yd[i]) == BitsOf(ApproxLog(xd[i])))
            << "log " << Describe(xd[i]) << ": " << Describe(yd[i]) << " against " << Describe(ApproxLog(xd[i]));
    run(ZKernelsAVX512::VectorExpDouble, ZKernelsAVX512Emulated::VectorExpDouble, yd.data(), xd.data(), nd);
    for (int32_t i = 0; i < nd; ++i)
        ASSERT_TRUE(SameBits(yd[i], ApproxExp(xd[i]))) << "exp " << Describe(xd[i]) << ": " << Describe(yd[i]);
    run(ZKernelsAVX512::VectorSinDouble, ZKernelsAVX512Emulated::VectorSinDouble, yd.data(), xd.data(), nd);
    for (int32_t i = 0; i < nd; ++i)
        ASSERT_TRUE(SameBits(yd[i], ApproxSin(xd[i]))) << "sin " << Describe(xd[i]) << ": " << Describe(yd[i]);
    EXPECT_EQ(BitsOf(ApproxLog(-1.0)), 0x7ff8000000000101ull);
    // Close to the standard functions where they are defined.
    for (const double v : {0.1, 0.9, 1.7, 13.0, 1e-5})
    {
        EXPECT_NEAR(ApproxLog(v), std::log(v), 1e-15 * std::max(1.0, std::fabs(std::log(v)))) << v;
        EXPECT_NEAR(ApproxExp(v), std::exp(v), 1e-15 * std::exp(v)) << v;
        EXPECT_NEAR(ApproxSin(v), std::sin(v), 1e-15) << v;
        EXPECT_NEAR(ApproxLog(float(v)), std::log(float(v)), 3e-7 * std::max(1.0, std::fabs(std::log(v)))) << v;
        EXPECT_NEAR(ApproxExp(float(v)), std::exp(float(v)), 3e-7 * std::exp(v)) << v;
        EXPECT_NEAR(ApproxSin(float(v)), std::sin(float(v)), 3e-7) << v;
    }
}

// The curve shapes at the places their formulas single out.
TEST_F(ZAvx512KernelsTest, CurveShapeExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    // Power: u = 0 gives base, u = 1 and above base + range; before the segment (u < 0) the approximations give
    // NaN and the standard functions base + range. With 19 elements the last three use powf.
    const double power[] = {0.0, 1.0, 0.25, 0.5, 1.8, 1.0 / 1.8};
    std::vector<float> u(19, 0.0f), y(19);
    u[1] = 1.0f, u[2] = 3.0f, u[3] = -0.5f, u[17] = -0.5f, u[18] = 1.0f;
    KERNEL(ShapePowerMap, ShapePowerMap)(power, y.data(), u.data(), 19);
    EXPECT_EQ(y[0], 0.25f);
    EXPECT_EQ(y[1], 0.75f);
    EXPECT_EQ(y[2], 0.75f);
    EXPECT_TRUE(std::isnan(y[3]));
    EXPECT_EQ(y[16], 0.25f);
    EXPECT_EQ(y[17], 0.75f);
    EXPECT_EQ(y[18], 0.75f);
    // Steps truncate toward zero; Square looks up the parity of the truncation.
    const double steps[] = {9.0, 0.0, 1.0, 0.0, 1.0, 0.5};
    const double square[] = {9.0, 0.0, -1.0, 1.0, 0.0, 1.0};
    const std::vector<float> v = {2.9999f, -0.5f, 1.0f, -1.0f,  0.0f,  0.999f, -1.5f,   2.0f,  2.9999f, -0.5f,
                                  1.0f,    -1.0f, 0.0f, 0.999f, -1.5f, 2.0f,   2.9999f, -0.5f, 1.0f};
    std::vector<float> s(v.size()), q(v.size());
    KERNEL(ShapeStepsMap, ShapeStepsMap)(steps, s.data(), v.data(), int32_t(v.size()));
    KERNEL(ShapeSquareMap, ShapeSquareMap)(square, q.data(), v.data(), int32_t(v.size()));
    for (size_t k = 0; k + 3 < v.size(); k += 8)
    {
        EXPECT_EQ(s[k], 2.0f) << k;
        EXPECT_EQ(s[k + 1], 1.0f) << k;
        EXPECT_EQ(q[k + 2], 1.0f) << k;
        EXPECT_EQ(q[k + 1], -1.0f) << k;
        EXPECT_EQ(q[k + 3], 1.0f) << k;
    }
    // Saw and Triangle at their start, Sine at its start and a quarter period on.
    const double saw[] = {9.0, 0.5, 0.25, 2.0, 4.0};
    const double triangle[] = {9.0, 0.5, 0.25, 2.0, 0.0, 4.0};
    const double sine[] = {9.0, 0.5, 0.25, 2.0, 0.0, 3.14159265358979};
    std::vector<float> at(20, 0.5f), out(20);
    at[7] = 0.5f + 0.125f;
    KERNEL(ShapeSawMap, ShapeSawMap)(saw, out.data(), at.data(), 20);
    EXPECT_EQ(out[0], 0.25f);
    KERNEL(ShapeTriangleMap, ShapeTriangleMap)(triangle, out.data(), at.data(), 20);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[7], 2.25f);
    KERNEL(ShapeSineMap, ShapeSineMap)(sine, out.data(), at.data(), 20);
    EXPECT_EQ(out[0], -1.75f);
    EXPECT_EQ(out[19], -1.75f);
    // A vanishing step fills every element with the value at the start.
    std::vector<float> filled(40);
    KERNEL(ShapePowerRamp, ShapePowerRamp)(power, filled.data(), 0.5, 1e-12, 40);
    for (const float f : filled)
        EXPECT_EQ(f, filled[0]);
    KERNEL(ShapeSineRamp, ShapeSineRamp)(sine, filled.data(), 0.5, 0.0, 40);
    EXPECT_EQ(filled[39], -1.75f);
    // The two-piece shapes use piece 2 from the split on; SqrtQuadratic reads a negative radicand as 0.
    std::vector<float> split(20, float(kTwoPieceQuarticRecord[12])), pieces(20);
    KERNEL(ShapeTwoSidedQuadraticMap, ShapeTwoSidedQuarticMap)(kTwoPieceQuarticRecord, pieces.data(), split.data(), 20);
    EXPECT_EQ(pieces[0], float(Shapes<double>::QuarticOfU(kTwoPieceQuarticRecord + 6,
                                                          double(split[0]) + kTwoPieceQuarticRecord[6], true)));
    const double root[] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.5, -1.0, 1.0, 1.0};
    std::vector<float> below(17, 0.25f), value(17);
    KERNEL(ShapeSqrtQuadraticMap, ShapeSqrtQuadraticMap)(root, value.data(), below.data(), 17);
    EXPECT_EQ(value[0], 0.25f);
    EXPECT_EQ(value[16], 0.25f);
    // Counts of zero and below write nothing.
    std::vector<float> untouched(8, 7.0f);
    KERNEL(ShapeSineRamp, ShapeSineRamp)(sine, untouched.data(), 0.5, 0.1, 0);
    KERNEL(ShapePowerMap, ShapePowerMap)(power, untouched.data(), untouched.data(), -3);
    EXPECT_EQ(untouched, std::vector<float>(8, 7.0f));
    // Double twins: an odd count sends exactly its last element to the standard functions.
    std::vector<double> ud(9, -0.5), yd(9);
    KERNEL(ShapePowerMapDouble, ShapePowerMapDouble)(power, yd.data(), ud.data(), 9);
    EXPECT_TRUE(std::isnan(yd[7]));
    EXPECT_EQ(yd[8], 0.75);
    const std::vector<double> vd = {-0.5, 2.9999, -1.0, 1.0, -0.5};
    std::vector<double> sd(5), qd(5);
    KERNEL(ShapeStepsMapDouble, ShapeStepsMapDouble)(steps, sd.data(), vd.data(), 5);
    KERNEL(ShapeSquareMapDouble, ShapeSquareMapDouble)(square, qd.data(), vd.data(), 5);
    EXPECT_EQ(sd, (std::vector<double>{1.0, 2.0, 0.5, 1.5, 1.0}));
    EXPECT_EQ(qd, (std::vector<double>{-1.0, -1.0, 1.0, 1.0, -1.0}));
}

// Which slots run a 512-bit kernel of their own at level 9: every tested slot does, and every other slot runs at
// level 9 what it runs at level 8 (its 256-bit kernel, or SSE2 where it has none), apart from the slots that had a
// 512-bit kernel before this build.
TEST(ZAvx512Binding, LevelNineBindsTheWideKernelOfEveryBuiltSlot)
{
    // The matrix product has a test of its own (its matrices outgrow the rows' arrays), the waveshaper selector (155)
    // a file of its own.
    std::set<int32_t> tested = {81, 155};
    for (const Row& row : AllRows())
        tested.insert(row.slot);
    const std::set<std::string> earlier = {"MaxAbs", "Biquad"};
    for (int32_t slot = 0; slot < VK::kSlotCount; ++slot)
    {
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(slot);
        if (tested.count(slot) == 1)
        {
            EXPECT_NE(info->kernelFor(kAvx512), info->kernelFor(kAvx2)) << info->name << " has no 512-bit kernel";
            EXPECT_NE(info->kernelFor(kAvx512), info->kernelFor(kSse2)) << info->name;
        }
        else if (earlier.count(info->name) == 0)
        {
            EXPECT_EQ(info->kernelFor(kAvx512), info->kernelFor(kAvx2)) << info->name << " at level 9";
        }
    }
    // Slot 89 shares slot 49's kernel.
    EXPECT_EQ(VK::SlotInfo(89)->kernelFor(kAvx512), VK::SlotInfo(49)->kernelFor(kAvx512));
}

TEST(ZAvx512Binding, TheTableRunsTheWideKernelOnThisProcessor)
{
    SKIP_WITHOUT_AVX512();
    VK::Prepare();
    EXPECT_EQ(VK::Negate.Load(), VK::Negate.KernelFor(kAvx512));
    EXPECT_NE(VK::Negate.Load(), VK::Negate.KernelFor(kAvx2));
    EXPECT_EQ(VK::MidSideToLR.Load(), VK::MidSideToLR.KernelFor(kAvx512));
    // A slot without a 512-bit kernel runs the 256-bit one.
    EXPECT_EQ(VK::ClampChannels.Load(), &ZKernelsAVX2::ClampChannels);
}

// The examples of the ramp rule: below 64 one addition per element; at 64 the fused next value; at 65 a tail
// restarted by a fused step; consecutive calls continue one ramp.
TEST_F(ZAvx512KernelsTest, RampRuleExamples)
{
    SKIP_WITHOUT_AVX2();
    const auto ramp = Pick(VK::Ramp, WideLevel(), &ZKernelsAVX512Emulated::Ramp);
    std::vector<float> x(200, -9.0f);
    EXPECT_EQ(ramp(x.data(), 0, 2.0, 0.5), 2.0);
    EXPECT_EQ(ramp(x.data(), -5, 2.0, 0.5), 2.0);
    EXPECT_EQ(x[0], -9.0f);
    const double start = 0.1, step = 0.01;
    double v = start;
    for (int i = 0; i < 63; ++i)
        v += step;
    EXPECT_EQ(ramp(x.data(), 63, start, step), v);
    EXPECT_EQ(ramp(x.data(), 64, start, step), std::fma(64.0, step, start));
    EXPECT_EQ(x[17], float(std::fma(1.0, step, start) + step * 16.0));
    EXPECT_EQ(ramp(x.data(), 65, start, step), std::fma(64.0, step, start) + step);
    EXPECT_EQ(x[64], float(std::fma(64.0, step, start)));
    // A second call continues from the returned value.
    std::vector<float> one(130), two(130);
    const double next = ramp(two.data(), 64, 0.0, 0.25);
    ramp(two.data() + 64, 66, next, 0.25);
    ramp(one.data(), 130, 0.0, 0.25);
    EXPECT_EQ(one, two);  // exact steps: both give 0.25 * i

    std::vector<float> ones(5, 1.0f), out(5);
    EXPECT_EQ(Pick(VK::MulRamp, WideLevel(), &ZKernelsAVX512Emulated::MulRamp)(out.data(), ones.data(), 5, 0.0, 0.25),
              1.25);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Pick(VK::MulRamp, WideLevel(), &ZKernelsAVX512Emulated::MulRamp)(out.data(), ones.data(), -1, 0.5, 0.25),
              0.5);
}

// The strided copies read nothing past the source's last needed float: the source ends where an inaccessible page
// begins, for counts that end on a whole group and just after one; in every build.
TEST_F(ZAvx512KernelsTest, StridedKernelsStopAtTheSourcesLastFloat)
{
    SKIP_WITHOUT_AVX2();
    for (const int32_t stride : {2, 3, 4, 5, 8, 15, 16, 17})
        for (const int32_t n : {1, 15, 16, 17, 32, 64, 65})
        {
            const int32_t length = (n - 1) * stride + 1;
            testsupport::GuardedChannel source(length);
            ASSERT_TRUE(source.Valid());
            const std::vector<float> values = RandomValues<float>(size_t(length), uint32_t(stride * 100 + n), -1, 1);
            const float* src = source.Block(length, values.data());
            for (const int32_t level : {kSse2, kAvx2, WideLevel()})
            {
                std::vector<float> copied(size_t(n), 9.0f), summed(size_t(n), 0.5f);
                Pick(VK::GatherStrided, level, &ZKernelsAVX512Emulated::GatherStrided)(copied.data(), src, n, stride);
                Pick(VK::AccumulateStrided, level, &ZKernelsAVX512Emulated::AccumulateStrided)(summed.data(), src, n,
                                                                                               stride);
                for (int32_t i = 0; i < n; ++i)
                {
                    ASSERT_EQ(copied[size_t(i)], src[ptrdiff_t(i) * stride]) << level << " " << stride << " " << n;
                    ASSERT_EQ(summed[size_t(i)], 0.5f + src[ptrdiff_t(i) * stride])
                        << level << " " << stride << " " << n;
                }
            }
        }
}

// The level scan against |x| >= t for every kind of threshold (NaN, negative, signed zeros, a denormal, the
// largest numbers) and every kind of loud sample, in the whole blocks and the tail, over NaN and over quiet
// numbers, from an unaligned start; in every build.
TEST_F(ZAvx512KernelsTest, AnyAboveThresholdTakesEveryThreshold)
{
    SKIP_WITHOUT_AVX2();
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const float thresholds[] = {kNaN, -kInf, -1.0f, -0.0f, 0.0f, tiny, 1e-40f, 0.5f, big, kInf};
    const float louds[] = {kNaN, kInf, -kInf, -0.0f, tiny, 2e-40f, -0.5f, 0.49999997f, big};
    const auto reference = [](const float* x, int32_t n, float t)
    {
        for (int32_t i = 0; i < n; ++i)
            if (std::fabs(x[i]) >= t)
                return true;
        return false;
    };
    for (const float background : {kNaN, 1e-41f})
        for (const int32_t n : {0, 1, 15, 63, 64, 65, 130, 1025})
            for (const float loud : louds)
                for (const int32_t place : {0, n / 2, n - 1})
                {
                    std::vector<float> data(size_t(n) + 2, background);
                    float* x = data.data() + 1;
                    if (n > 0)
                        x[place] = loud;
                    for (const float t : thresholds)
                    {
                        const bool want = reference(x, n, t);
                        for (const int32_t level : {kSse2, kAvx2, WideLevel()})
                            ASSERT_EQ(
                                Pick(VK::AnyAboveThreshold, level, &ZKernelsAVX512Emulated::AnyAboveThreshold)(x, n, t),
                                want)
                                << "level " << level << " n=" << n << " loud " << Describe(loud) << " at " << place
                                << " over " << Describe(background) << " threshold " << Describe(t);
                    }
                }
}

TEST_F(ZAvx512KernelsTest, ElementwiseExamples)
{
    SKIP_WITHOUT_AVX2();
    std::vector<float> src = {-0.25f, 2.5f, -1e-9f, -0.0f}, dst(4);
    Pick(VK::Frac, WideLevel(), &ZKernelsAVX512Emulated::Frac)(dst.data(), src.data(), 4);
    EXPECT_EQ(dst, (std::vector<float>{0.75f, 0.5f, 1.0f, 0.0f}));
    EXPECT_FALSE(std::signbit(dst[3]));

    std::vector<float> quiet(100, 0.0f);
    EXPECT_FALSE(
        Pick(VK::AnyAboveThreshold, WideLevel(), &ZKernelsAVX512Emulated::AnyAboveThreshold)(quiet.data(), 100, 1e-8f));
    quiet[77] = -2e-8f;
    EXPECT_TRUE(
        Pick(VK::AnyAboveThreshold, WideLevel(), &ZKernelsAVX512Emulated::AnyAboveThreshold)(quiet.data(), 100, 1e-8f));
    std::vector<float> nans(100, kNaN);
    EXPECT_FALSE(
        Pick(VK::AnyAboveThreshold, WideLevel(), &ZKernelsAVX512Emulated::AnyAboveThreshold)(nans.data(), 100, 0.0f));
    nans[70] = 0.0f;
    EXPECT_TRUE(
        Pick(VK::AnyAboveThreshold, WideLevel(), &ZKernelsAVX512Emulated::AnyAboveThreshold)(nans.data(), 100, 0.0f));
    EXPECT_FALSE(
        Pick(VK::AnyAboveThreshold, WideLevel(), &ZKernelsAVX512Emulated::AnyAboveThreshold)(quiet.data(), 0, 1e-8f));

    std::vector<float> zeros(70, 0.0f);
    zeros[69] = -0.0f;
    Pick(VK::Negate, WideLevel(), &ZKernelsAVX512Emulated::Negate)(zeros.data(), 70);
    EXPECT_TRUE(std::signbit(zeros[0]));
    EXPECT_TRUE(std::signbit(zeros[65]));
    EXPECT_FALSE(std::signbit(zeros[69]));

    // 100 elements in one call equal 37 and 63 with the state carried.
    const std::vector<float> x = RandomValues<float>(100, 3, -1.0f, 1.0f);
    std::vector<float> whole(100), parts(100);
    float s1 = 0.5f, p1 = 0.25f, s2 = 0.5f, p2 = 0.25f;
    Pick(VK::SecondDifference, WideLevel(), &ZKernelsAVX512Emulated::SecondDifference)(whole.data(), x.data(), 100, s1,
                                                                                       p1);
    Pick(VK::SecondDifference, WideLevel(), &ZKernelsAVX512Emulated::SecondDifference)(parts.data(), x.data(), 37, s2,
                                                                                       p2);
    Pick(VK::SecondDifference, WideLevel(), &ZKernelsAVX512Emulated::SecondDifference)(parts.data() + 37, x.data() + 37,
                                                                                       63, s2, p2);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(p1, p2);
    float s3 = 0.5f, p3 = 0.25f;
    Pick(VK::SecondDifference, WideLevel(), &ZKernelsAVX512Emulated::SecondDifference)(whole.data(), x.data(), -5, s3,
                                                                                       p3);
    EXPECT_EQ(s3, 0.5f);
    EXPECT_EQ(p3, 0.25f);

    std::vector<float> one = {0.75f};
    EXPECT_EQ(Pick(VK::Difference, WideLevel(), &ZKernelsAVX512Emulated::Difference)(one.data(), one.data(), 1, 0.25f),
              0.75f);
    EXPECT_EQ(one[0], 0.5f);
    EXPECT_EQ(Pick(VK::Difference, WideLevel(), &ZKernelsAVX512Emulated::Difference)(one.data(), one.data(), 0, 0.25f),
              0.25f);

    std::vector<float> pairs = {1, 2, 3, 4, 5, 6, 7}, even(4, -1.0f), odd(4, -1.0f);
    Pick(VK::Deinterleave, WideLevel(), &ZKernelsAVX512Emulated::Deinterleave)(even.data(), odd.data(), pairs.data(),
                                                                               7);
    EXPECT_EQ(even, (std::vector<float>{1, 3, 5, -1}));
    EXPECT_EQ(odd, (std::vector<float>{2, 4, 6, -1}));
    Pick(VK::Deinterleave, WideLevel(), &ZKernelsAVX512Emulated::Deinterleave)(even.data(), odd.data(), pairs.data(),
                                                                               1);
    EXPECT_EQ(even[0], 1.0f);

    // One rounding: (1 + 2^-12)^2 - (1 + 2^-11) is 2^-24.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    std::vector<float> in(70, a), mapped(70);
    Pick(VK::MulConstAddConst, WideLevel(), &ZKernelsAVX512Emulated::MulConstAddConst)(mapped.data(), in.data(), 70, a,
                                                                                       -(1.0f + std::ldexp(1.0f, -11)));
    for (int i : {0, 63, 64, 69})
        EXPECT_EQ(mapped[i], std::ldexp(1.0f, -24)) << i;
    std::vector<float> same(70, 3.0f);
    Pick(VK::MulConstAdd, WideLevel(), &ZKernelsAVX512Emulated::MulConstAdd)(same.data(), same.data(), 70, 0.5f);
    EXPECT_EQ(same[66], 4.5f);

    // NaN: the blocks and the single elements let it through, the steps of eight write hi (lo when lo > hi).
    std::vector<float> wild(75, 5.0f), out(75);
    wild[3] = wild[66] = wild[74] = kNaN;
    Pick(VK::AddMulClamp, WideLevel(), &ZKernelsAVX512Emulated::AddMulClamp)(out.data(), wild.data(), 75, 0.0f, 1.0f,
                                                                             -1.0f, 1.0f);
    EXPECT_TRUE(std::isnan(out[3]));
    EXPECT_EQ(out[66], 1.0f);
    EXPECT_TRUE(std::isnan(out[74]));
    EXPECT_EQ(out[10], 1.0f);
    Pick(VK::AddMulClamp, WideLevel(), &ZKernelsAVX512Emulated::AddMulClamp)(out.data(), wild.data(), 75, 0.0f, 1.0f,
                                                                             1.0f, 0.0f);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_EQ(out[66], 1.0f);

    // Mid/side and back give the input for small integers, in place as well.
    std::vector<float> l(40), r(40);
    for (int i = 0; i < 40; ++i)
    {
        l[i] = float(i % 7 - 3);
        r[i] = float(i % 5 + 1);
    }
    std::vector<float> ml = l, mr = r;
    Pick(VK::LRToMidSideHalf, WideLevel(), &ZKernelsAVX512Emulated::LRToMidSideHalf)(ml.data(), mr.data(), ml.data(),
                                                                                     mr.data(), 40);
    Pick(VK::MidSideToLR, WideLevel(), &ZKernelsAVX512Emulated::MidSideToLR)(ml.data(), mr.data(), ml.data(), mr.data(),
                                                                             40);
    EXPECT_EQ(ml, l);
    EXPECT_EQ(mr, r);
}

TEST_F(ZAvx512KernelsTest, ProductExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    // Both destinations get the same rounded product, bit for bit.
    const std::vector<float> x = RandomValues<float>(77, 8, -3.0f, 3.0f);
    std::vector<float> d1(77, 0.0f), d2(77, 0.0f);
    KERNEL(ScaleAccumulateTwo, ScaleAccumulateTwo)(d1.data(), d2.data(), x.data(), 77, 0.3f);
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(d1[i], 0.3f * x[i]) << i;
    EXPECT_EQ(d1, d2);
    // A half and a half of the same input give it back; zero ramp steps equal the constant mix.
    std::vector<float> mixed(77), ramped(77);
    KERNEL(MixTwo, MixTwo)(mixed.data(), x.data(), x.data(), 77, 0.5f, 0.5f);
    EXPECT_EQ(mixed, x);
    KERNEL(MixTwo, MixTwo)(mixed.data(), x.data(), d1.data(), 77, 0.7f, -0.2f);
    KERNEL(MixTwoRamp, MixTwoRamp)(ramped.data(), x.data(), d1.data(), 77, 0.7, 0.0, -0.2, 0.0);
    EXPECT_EQ(mixed, ramped);
    // The interpolation's ends.
    std::vector<float> zero(77, 0.0f), one(77, 1.0f), lerped(77);
    KERNEL(Lerp, Lerp)(lerped.data(), x.data(), d1.data(), 77, zero.data());
    EXPECT_EQ(lerped, x);
    // The conjugate product of a value with itself: (3, 4) gives (25, 0); the imaginary part otherwise keeps the
    // product's rounding error.
    std::vector<float> c(40, 0.0f), p(40);
    for (int k = 0; k < 20; ++k)
    {
        c[2 * k] = 3.0f;
        c[2 * k + 1] = 4.0f;
    }
    c[2 * 17] = 1.0f + std::ldexp(1.0f, -12);
    c[2 * 17 + 1] = 1.0f + std::ldexp(1.0f, -13);
    KERNEL(ComplexMulConj, ComplexMulConj)(p.data(), c.data(), c.data(), 20);
    EXPECT_EQ(p[0], 25.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2 * 16 + 1], 0.0f);
    EXPECT_EQ(p[2 * 17 + 1], std::ldexp(1.0f, -25));
    EXPECT_EQ(p[2 * 19 + 1], 0.0f);
}

// The sections, the one-pole recursion and the set-up kernels apart from the cascades, so that the test program's
// shards share the work.
std::vector<Row> FilterRowsOf(bool cascades)
{
    std::vector<Row> rows;
    for (Row& r : FilterRows())
        if ((r.slot >= 165) == cascades)
            rows.push_back(std::move(r));
    return rows;
}

TEST_F(ZAvx512KernelsTest, FilterSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(FilterRowsOf(false), 1100000);
}

TEST_F(ZAvx512KernelsTest, CascadeSlotsMatchTheirFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(FilterRowsOf(true), 1200000);
}

// Block splits of cascades; the uneven ones cross the float forms' pieces of 512. The 256-bit build gives the same
// bits too.
TEST_F(ZAvx512KernelsTest, CascadesGiveTheSameBitsInAnyBlockSplit)
{
    SKIP_WITHOUT_AVX2();
    CheckCascadeSplits(1100, {{1100}, {1}, {3, 8, 13}, {511, 2, 600}, {7, 4, 260, 1}},
                       {{1, false}, {2, true}, {5, true}, {9, false}, {12, true}, {20, false}}, RunCascadeSlot,
                       WideLevel(), kAvx2);
}

// The recursions' edges: the one-pole recursion of 7 samples runs one group of four, one pair and one sample and
// returns y[6]; counts of zero and below return the start and leave the states; a long double section matches
// the per-sample recursion within rounding; the saturation shapes only the fed-back value; a fused pair is the two
// sections in series.
TEST_F(ZAvx512KernelsTest, FilterExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    const std::vector<float> x = RandomValues<float>(1002, 77, -1.0f, 1.0f);
    std::vector<float> y(1002, -9.0f);
    const double last = KERNEL(OnePole, OnePole)(y.data(), x.data(), 7, 0.3, 0.9, 0.25);
    double v = 0.25;
    for (int32_t i = 0; i < 7; ++i)
    {
        v = 0.9 * v + 0.3 * double(x[size_t(i)]);
        EXPECT_NEAR(y[size_t(i)], v, 1e-6) << i;
    }
    EXPECT_NEAR(last, v, 1e-12);
    EXPECT_EQ(float(last), y[6]);
    EXPECT_EQ(y[7], -9.0f);
    EXPECT_EQ(KERNEL(OnePole, OnePole)(y.data(), x.data(), 0, 0.3, 0.9, 0.25), 0.25);
    EXPECT_EQ(KERNEL(OnePole, OnePole)(y.data(), x.data(), -3, 0.3, 0.9, 0.25), 0.25);

    ZFilterCoefficients c;
    DesignFilterSection(c, 2);
    const ZFilterSectionState start = StartFilterState(2);
    ZFilterSectionState s = start;
    std::vector<double> in(x.begin(), x.end()), out(1002, 0.0), want(1002, 0.0);
    KERNEL(BiquadPairDouble, BiquadPairDouble)(&c, &s, in.data(), out.data(), 0);
    KERNEL(BiquadPairDoubleAlias, BiquadPairDoubleAlias)(&c, &s, in.data(), out.data(), -1);
    KERNEL(BiquadSoftClip, BiquadSoftClip)(&c, &s, x.data(), y.data(), 0, 0.5);
    EXPECT_EQ(std::memcmp(&s, &start, sizeof s), 0);
    EXPECT_EQ(out[0], 0.0);
    KERNEL(BiquadPairDouble, BiquadPairDouble)(&c, &s, in.data(), out.data(), 1002);
    ZFilterSectionState r = start;
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = SectionSampleRef(c, r, in[i]);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(out[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << i;
    EXPECT_NEAR(s.y1, r.y1, 1e-9);
    EXPECT_EQ(s.x1, r.x1);

    // y = x for the plain section; with saturation 1 the state keeps S(1), about 0.76185, the output stays 1.
    ZFilterCoefficients plain;
    plain.b0 = 1.0;
    ZFilterSectionState clipped{};
    const float one = 1.0f;
    float outOne = 0.0f;
    KERNEL(BiquadSoftClip, BiquadSoftClip)(&plain, &clipped, &one, &outOne, 1, 1.0);
    EXPECT_EQ(outOne, 1.0f);
    EXPECT_NEAR(clipped.y1, 0.76185, 1e-5);
    EXPECT_EQ(clipped.x1, 1.0);

    // The product of two sections run as one fourth-order pair equals the two in series (no output near the limit).
    ZFilterCoefficients a, b;
    DesignFilterSection(a, 0);
    DesignFilterSection(b, 1);
    ZSharedKernelState pair;
    KERNEL(MultiplySections, MultiplySections)(&pair, &a, &b);
    EXPECT_EQ(pair.changed, 1);
    double h[8] = {};
    std::vector<double> fused(in);
    KERNEL(BiquadInPlaceDouble, BiquadInPlaceDouble)(&pair, h, fused.data(), 1002);
    EXPECT_EQ(pair.changed, 0);
    EXPECT_EQ(pair.lookAhead, pair.lookAheadStorage);
    ZFilterSectionState sa{}, sb{};
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double series = SectionSampleRef(b, sb, SectionSampleRef(a, sa, in[i]));
        ASSERT_NEAR(fused[i], series, 1e-9 * std::max(1.0, std::fabs(series))) << i;
    }
    EXPECT_NEAR(h[4], sb.y1, 1e-9);
}

// A cascade without sections copies (or, in place, leaves the data); one whose first section does not ask for
// pairs runs unfused even when the call allows pairs; the first fused use of a pair clears both states.
TEST_F(ZAvx512KernelsTest, CascadeExamples)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    const std::vector<float> x = RandomValues<float>(300, 78, -1.0f, 1.0f);
    std::vector<float> y(300, 0.0f);
    KERNEL(BiquadCascade, BiquadCascade)(nullptr, nullptr, 0, x.data(), y.data(), 300, true);
    EXPECT_EQ(x, y);
    // Seven sections: four stages with pairs (the 256-bit kernel), seven without (the sixteen-lane passes).
    for (const bool pairing : {false, true})
    {
        CascadeRig asked(7, pairing), plain(7, false);
        std::vector<float> got(300), want(300);
        KERNEL(BiquadCascade, BiquadCascade)(asked.c.data(), asked.s.data(), 7, x.data(), got.data(), 300, false);
        KERNEL(BiquadCascade, BiquadCascade)(plain.c.data(), plain.s.data(), 7, x.data(), want.data(), 300, true);
        EXPECT_EQ(got, want) << "pairing " << pairing << " not allowed by the call";
    }
    // Ten sections as the oversampler runs them: five pairs in one pass; a record's first fused use zeroes both
    // states before the samples.
    std::vector<ZFilterCoefficients> c(10);
    std::vector<ZFilterSectionState> s(10, ZFilterSectionState{0.5, 0.5, 0.5, 0.5});
    for (int32_t k = 0; k < 10; ++k)
        DesignFilterSection(c[size_t(k)], k);
    c[0].pairing = 1;
    VK::PrepareCascade(c.data(), s.data(), 10);
    for (const ZFilterSectionState& state : s)
        EXPECT_EQ(state.y1, 0.0);
    std::vector<double> in(x.begin(), x.end()), out(300), want(300);
    KERNEL(BiquadCascadeDouble, BiquadCascadeDouble)(c.data(), s.data(), 10, in.data(), out.data(), 300, true);
    CascadeRig rig(10, true);
    for (ZFilterSectionState& state : rig.s)
        state = ZFilterSectionState{};
    CascadeRef(kCascadeAvx512, rig, 10, in.data(), want.data(), 300);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(SameBits(out[i], want[i])) << i << ": " << Describe(out[i]) << " against " << Describe(want[i]);
}

// The 512-bit filter kernels allocate nothing, free nothing and take no blocking lock once the cascade is prepared
// (the fused pair's table refresh only tries its lock).
TEST_F(ZAvx512KernelsTest, FilterKernelsRunAsTheAudioThreadNeeds)
{
    SKIP_WITHOUT_AVX2();
    const int32_t level = WideLevel();
    CascadeRig rig(12, true), plain(18, false);
    std::vector<float> f = RandomValues<float>(700, 79, -1.0f, 1.0f), g(700);
    std::vector<double> d(f.begin(), f.end()), e(700);
    ZSharedKernelState pair;
    KERNEL(MultiplySections, MultiplySections)(&pair, &rig.c[0], &rig.c[1]);
    double h[8] = {};
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            KERNEL(OnePole, OnePole)(g.data(), f.data(), 700, 0.01, 0.99, 0.0);
            KERNEL(BiquadPairDouble, BiquadPairDouble)(&rig.c[2], &rig.s[2], d.data(), e.data(), 700);
            KERNEL(BiquadPairDoubleAlias, BiquadPairDoubleAlias)(&rig.c[2], &rig.s[2], d.data(), e.data(), 696);
            KERNEL(BiquadSoftClip, BiquadSoftClip)(&rig.c[3], &rig.s[3], f.data(), g.data(), 700, 0.5);
            KERNEL(BiquadInPlaceDouble, BiquadInPlaceDouble)(&pair, h, e.data(), 696);
            KERNEL(DesignSectionCoefficients, DesignSectionCoefficients)(&pair);
            for (const int32_t slot : {165, 166, 167, 168})
            {
                RunCascadeSlot(slot, level, rig, 12, f.data(), g.data(), d.data(), e.data(), 700);
                RunCascadeSlot(slot, level, plain, 18, g.data(), g.data(), e.data(), e.data(), 700);
            }
        });
    EXPECT_TRUE(counts.Clean()) << counts;
}
}
}

#undef LEVEL_KERNEL
