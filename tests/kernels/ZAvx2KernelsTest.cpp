// The 256-bit build against scalar references written from each kernel's formula (bit for bit) and against the
// SSE2 build (within a tolerance, since the wider build fuses products into sums). The build is chosen per test
// through the slot's kernel for a level; on a processor without AVX2 and FMA the tests skip.

#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWideElementwiseRows.h"
#include "tests/kernels/ZWideFilterReference.h"
#include "tests/kernels/ZWideKernelRows.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace avx2test
{
namespace VK = ZVectorKernels;
using namespace widekerneltest;
constexpr int32_t kSse2 = 0;
constexpr int32_t kAvx2 = VK::kLevelAvx2;

// Below, above and at each block size (8, 16, 32), and one long block.
const int32_t kCounts[] = {-5, 0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 1029};
constexpr int32_t kLongest = 1029;

#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (GetCPUFeatureLevel() < kAvx2)                                                                                  \
    GTEST_SKIP() << "the processor has no AVX2 with FMA"

// The table's kernel of a slot for a level, for the shared rows.
#define LEVEL_KERNEL(name) [](int32_t level) { return VK::name.KernelFor(level); }

// The lanes of a double ramp as the wide build forms them: whole blocks of B from lane starts fma(k, step,
// start) advanced by 8 * step per vector of eight, the rest restarting at fma(i0, step, start). Returns the values
// and stores the next value.
std::vector<double> RampValues(int32_t n, int32_t block, double start, double step, double* next, int32_t lanes = 8)
{
    std::vector<double> v(std::max(n, 0));
    if (n <= 0)
    {
        *next = start;
        return v;
    }
    const int32_t main = n - n % block;
    std::vector<double> lane(lanes);
    for (int32_t k = 0; k < lanes; ++k)
        lane[k] = Fma(double(k), step, start);
    const double stride = lanes * step;
    for (int32_t i = 0; i < main; i += lanes)
        for (int32_t k = 0; k < lanes; ++k)
        {
            v[i + k] = lane[k];
            lane[k] += stride;
        }
    if (main == n)
    {
        *next = Fma(double(n), step, start);
        return v;
    }
    double g = Fma(double(main), step, start);
    for (int32_t i = main; i < n; ++i)
    {
        v[i] = g;
        g += step;
    }
    *next = g;
    return v;
}

std::vector<Row> ArrayRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };

    // Elementary arrays.
    add({"DirectConvolve", 34,
         [](int32_t level, Io& io, int32_t n)
         { VK::DirectConvolve.KernelFor(level)(io.F(1), io.F(0), n, io.F(2), 24); },
         [](Io& io, int32_t n)
         {
             const float* x = io.F(1);
             float* y = io.F(0);
             const float* h = io.F(2);
             const int32_t m = 24;
             if (n <= 0)
                 return;
             int32_t j0 = 0;
             if (n >= 8)
             {
                 const int32_t e = n - n % 8;
                 for (int32_t c = 0; c + 8 <= m; c += 8)
                     for (int32_t j = 0; j < e; ++j)
                     {
                         const auto X = [&](int k) { return x[j - c - k]; };
                         float p = Fma(X(1), h[c + 1], y[j]);
                         float q = h[c] * X(0);
                         q = Fma(X(2), h[c + 2], q);
                         p = Fma(X(3), h[c + 3], p);
                         q = Fma(X(4), h[c + 4], q);
                         p = Fma(X(5), h[c + 5], p);
                         q = Fma(X(6), h[c + 6], q);
                         p = Fma(X(7), h[c + 7], p);
                         y[j] = p + q;
                     }
                 j0 = e;
             }
             if (n - j0 >= 4)
             {
                 for (int32_t c = 0; c + 4 <= m; c += 4)
                     for (int32_t j = j0; j < j0 + 4; ++j)
                     {
                         const auto X = [&](int k) { return x[j - c - k]; };
                         float p = Fma(X(1), h[c + 1], y[j]);
                         float q = h[c] * X(0);
                         q = Fma(X(2), h[c + 2], q);
                         p = Fma(X(3), h[c + 3], p);
                         y[j] = p + q;
                     }
                 j0 += 4;
             }
             for (int32_t c = 0; c < m; ++c)
                 for (int32_t j = j0; j < n; ++j)
                     y[j] = Fma(h[c], x[j - c], y[j]);
         },
         -1.0f, 1.0f, 2e-5, -1, true});
    add(AnyAboveThresholdRow(LEVEL_KERNEL(AnyAboveThreshold)));
    add(NegateRow(LEVEL_KERNEL(Negate)));
    add({"Ramp", 37,
         [](int32_t level, Io& io, int32_t n) { io.result[0] = VK::Ramp.KernelFor(level)(io.F(0), n, 0.3, 0.0123); },
         [](Io& io, int32_t n)
         {
             const auto v = RampValues(n, 32, 0.3, 0.0123, &io.result[0]);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(v[i]); });
         }});
    add(ModConstRow(LEVEL_KERNEL(ModConst)));
    add(ModRow(LEVEL_KERNEL(Mod)));
    add(FracRow(LEVEL_KERNEL(Frac)));
    add(SubFromConstRow(LEVEL_KERNEL(SubFromConst)));
    add({"Clamp", 42,
         [](int32_t level, Io& io, int32_t n) { VK::Clamp.KernelFor(level)(io.F(0), io.F(1), n, -0.5f, 1.25f); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = std::isnan(io.F(1)[i]) ? 0.0f : io.F(1)[i];
                      io.F(0)[i] = VMax(VMin(x, 1.25f), -0.5f);
                  });
         },
         -2, 2, 0.0, 1});
    add(DifferenceRow(LEVEL_KERNEL(Difference)));
    add(SecondDifferenceRow(LEVEL_KERNEL(SecondDifference)));
    add(DeinterleaveRow(LEVEL_KERNEL(Deinterleave)));
    for (const int32_t stride : {1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 5, 0, -3})
    {
        const auto src = [stride](Io& io)
        { return io.wide.data() + (stride < 0 ? io.wide.size() - 8 : 1) + io.offset; };
        add({"GatherStrided", 46,
             [=](int32_t level, Io& io, int32_t n) { VK::GatherStrided.KernelFor(level)(io.F(0), src(io), n, stride); },
             [=](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = src(io)[ptrdiff_t(i) * stride]; }); }, -2,
             2, 0.0, -1, true, false});
        add({"AccumulateStrided", 47,
             [=](int32_t level, Io& io, int32_t n)
             { VK::AccumulateStrided.KernelFor(level)(io.F(0), src(io), n, stride); },
             [=](Io& io, int32_t n)
             { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(0)[i] + src(io)[ptrdiff_t(i) * stride]; }); },
             -2, 2, 0.0, -1, true, false});
    }

    // Gains and mixes.
    add({"MulRamp", 48,
         [](int32_t level, Io& io, int32_t n)
         { io.result[0] = VK::MulRamp.KernelFor(level)(io.F(0), io.F(1), n, 0.9, -0.0017); },
         [](Io& io, int32_t n)
         {
             const auto g = RampValues(n, 32, 0.9, -0.0017, &io.result[0]);
             Each(n, [&](int32_t i) { io.F(0)[i] = float(g[i]) * io.F(1)[i]; });
         },
         -2, 2, 1e-6, 1});
    add({"MulConstAdd", 49,
         [](int32_t level, Io& io, int32_t n) { VK::MulConstAdd.KernelFor(level)(io.F(0), io.F(1), n, 0.7f); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], 0.7f, io.F(0)[i]); }); }, -2, 2,
         1e-6, 1});
    add({"MulRampAdd", 50,
         [](int32_t level, Io& io, int32_t n) { VK::MulRampAdd.KernelFor(level)(io.F(0), io.F(1), n, -0.4, 0.0031); },
         [](Io& io, int32_t n)
         {
             double next;
             const auto g = RampValues(n, 32, -0.4, 0.0031, &next);
             Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], float(g[i]), io.F(0)[i]); });
         },
         -2, 2, 1e-5, 1});
    add({"AddConstMulConst", 51,
         [](int32_t level, Io& io, int32_t n)
         { VK::AddConstMulConst.KernelFor(level)(io.F(0), io.F(1), n, 0.3f, -1.7f); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = (io.F(1)[i] + 0.3f) * -1.7f; }); }, -2, 2, 0.0,
         1});
    add({"AddMulClamp", 52,
         [](int32_t level, Io& io, int32_t n)
         { VK::AddMulClamp.KernelFor(level)(io.F(0), io.F(1), n, 0.3f, 1.5f, -1.0f, 1.0f); },
         [](Io& io, int32_t n)
         { Each(n, [&](int32_t i) { io.F(0)[i] = VMax(VMin((io.F(1)[i] + 0.3f) * 1.5f, 1.0f), -1.0f); }); },
         -2, 2, 0.0, 1});
    add({"MulConstAddConst", 53,
         [](int32_t level, Io& io, int32_t n)
         { VK::MulConstAddConst.KernelFor(level)(io.F(0), io.F(1), n, 1.3f, -0.2f); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], 1.3f, -0.2f); }); }, -2, 2, 1e-6,
         1});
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
         [](int32_t level, Io& io, int32_t n)
         { VK::MixTwoRamp.KernelFor(level)(io.F(0), io.F(1), io.F(2), n, 1.0, -0.002, 0.1, 0.0037); },
         [](Io& io, int32_t n)
         {
             double next;
             const auto ga = RampValues(n, 16, 1.0, -0.002, &next), gb = RampValues(n, 16, 0.1, 0.0037, &next);
             Each(n, [&](int32_t i) { io.F(0)[i] = Fma(float(gb[i]), io.F(2)[i], float(ga[i]) * io.F(1)[i]); });
         },
         -2, 2, 1e-5, 1});
    add(LerpRow(LEVEL_KERNEL(Lerp)));
    add({"ComplexMulConj", 66,
         [](int32_t level, Io& io, int32_t n)
         { VK::ComplexMulConj.KernelFor(level)(io.F(0), io.F(1), io.F(2), std::min(n, kLongest / 2)); },
         [](Io& io, int32_t n)
         {
             Each(std::min(n, kLongest / 2),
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
    add(AddRow(LEVEL_KERNEL(Add)));
    add(SwapRow(LEVEL_KERNEL(Swap)));
    add({"MulGeometric", 83,
         [](int32_t level, Io& io, int32_t n) { VK::MulGeometric.KernelFor(level)(io.F(0), io.F(1), n, 0.997); },
         [](Io& io, int32_t n)
         {
             double g = 1.0;
             Each(n,
                  [&](int32_t i)
                  {
                      io.F(0)[i] = float(double(io.F(1)[i]) * g);
                      g *= 0.997;
                  });
         },
         -2, 2, 0.0, 1});

    // Modulation depths: x moves toward a target by the fraction depth.
    AddConstDepthRows(rows, 0.3f, 0.7f, LEVEL_KERNEL(AddConstDepth), LEVEL_KERNEL(SubConstDepth),
                      LEVEL_KERNEL(MaxConstDepth), LEVEL_KERNEL(MinConstDepth));
    add({"MulDepth", 88,
         [](int32_t level, Io& io, int32_t n) { VK::MulDepth.KernelFor(level)(io.F(0), io.F(1), n, 0.6f); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i];
                      const float t = Fma(-io.F(1)[i], x, x);
                      io.F(0)[i] = Fma(-0.6f, t, x);
                  });
         },
         -2, 2, 1e-5});
    add({"AddDepth", 89,
         [](int32_t level, Io& io, int32_t n) { VK::AddDepth.KernelFor(level)(io.F(0), io.F(1), n, 0.6f); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(1)[i], 0.6f, io.F(0)[i]); }); }, -2, 2,
         1e-6});
    add({"SubDepth", 90,
         [](int32_t level, Io& io, int32_t n) { VK::SubDepth.KernelFor(level)(io.F(0), io.F(1), n, 0.6f); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(-io.F(1)[i], 0.6f, io.F(0)[i]); }); }, -2, 2,
         1e-6});
    add({"MaxDepth", 91,
         [](int32_t level, Io& io, int32_t n) { VK::MaxDepth.KernelFor(level)(io.F(0), io.F(1), n, 0.6f); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i];
                      io.F(0)[i] = Fma(VMax(io.F(1)[i], x) - x, 0.6f, x);
                  });
         },
         -2, 2, 1e-6});
    add({"MinDepth", 92,
         [](int32_t level, Io& io, int32_t n) { VK::MinDepth.KernelFor(level)(io.F(0), io.F(1), n, 0.6f); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float x = io.F(0)[i];
                      io.F(0)[i] = Fma(VMin(io.F(1)[i], x) - x, 0.6f, x);
                  });
         },
         -2, 2, 1e-6});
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
         { io.result[0] = VK::RampDouble.KernelFor(level)(io.D(0), n, 1.0, -0.0013); },
         [](Io& io, int32_t n)
         {
             const auto v = RampValues(n, 16, 1.0, -0.0013, &io.result[0], 4);
             Each(n, [&](int32_t i) { io.D(0)[i] = v[i]; });
         },
         -2, 2, 1e-13});
    add({"ClampDouble", 119,
         [](int32_t level, Io& io, int32_t n) { VK::ClampDouble.KernelFor(level)(io.D(0), io.D(1), n, -0.5, 1.25); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const double x = io.D(1)[i];
                      const double m = x < 1.25 ? x : 1.25;
                      io.D(0)[i] = m > -0.5 ? m : -0.5;
                  });
         },
         -2, 2, 0.0, 1});
    add({"AddConstMulConstDouble", 120,
         [](int32_t level, Io& io, int32_t n)
         { VK::AddConstMulConstDouble.KernelFor(level)(io.D(0), io.D(1), n, 0.3, -1.7); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = (io.D(1)[i] + 0.3) * -1.7; }); }, -2, 2, 0.0,
         1});
    add({"MulConstAddConstDouble", 121,
         [](int32_t level, Io& io, int32_t n)
         { VK::MulConstAddConstDouble.KernelFor(level)(io.D(0), io.D(1), n, 1.3, -0.2); },
         [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = Fma(io.D(1)[i], 1.3, -0.2); }); }, -2, 2, 1e-14,
         1});
    add({"ComplexNormalizeDouble", 122,
         [](int32_t level, Io& io, int32_t n)
         { VK::ComplexNormalizeDouble.KernelFor(level)(io.D(0), io.D(1), std::min(n, kLongest / 2)); },
         [](Io& io, int32_t n)
         {
             Each(std::min(n, kLongest / 2),
                  [&](int32_t i)
                  {
                      const double re = io.D(1)[2 * i], im = io.D(1)[2 * i + 1];
                      const double p = Fma(im, im, re * re);
                      const double s = 1.0 / std::sqrt(p > 1e-10 ? p : 1e-10);
                      io.D(0)[2 * i] = s * re;
                      io.D(0)[2 * i + 1] = s * im;
                  });
         },
         -2, 2, 1e-14, 1});
    add({"ComplexMulJDouble", 123,
         [](int32_t level, Io& io, int32_t n)
         { VK::ComplexMulJDouble.KernelFor(level)(io.D(0), io.D(1), std::min(n, kLongest / 2)); },
         [](Io& io, int32_t n)
         {
             Each(std::min(n, kLongest / 2),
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

// Float ramps as the wide build forms them: lanes fma(k, step, start) advanced by 8 * step per vector over the
// main part, the rest restarting at fma(i0, step, start).
std::vector<float> FloatRamp(int32_t n, float start, float step)
{
    std::vector<float> v(std::max(n, 0));
    const int32_t main = n - n % 8;
    float lane[8];
    for (int k = 0; k < 8; ++k)
        lane[k] = Fma(float(k), step, start);
    for (int32_t i = 0; i < main; i += 8)
        for (int k = 0; k < 8; ++k)
        {
            v[i + k] = lane[k];
            lane[k] += 8.0f * step;
        }
    float g = Fma(float(main), step, start);
    for (int32_t i = main; i < n; ++i)
    {
        v[i] = g;
        g += step;
    }
    return v;
}

float HalfRsqrt(float h)
{
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(h)));
    return ((e * -0.5f) * 0.5f) * Fma(h * e, e, -3.0f);
}

struct Law
{
    float a0, a1, b1, b0;
};
Law PanLaw(float g, float p)
{
    if (p < 0.0f)
        return {g, (-g) * p, 0.0f, Fma(p, g, g)};
    return {Fma(-p, g, g), 0.0f, p * g, g};
}

// The inputs of one sample, weighted by the modulation when there is one.
void Inputs(Io& io, int32_t i, bool mod, float& a, float& b)
{
    a = io.F(2)[i];
    b = io.F(3)[i];
    if (mod)
    {
        a = io.F(4)[i] * a;
        b = io.F(4)[i] * b;
    }
}

void LawReference(Io& io, int32_t n, Law c, bool mod, bool acc)
{
    for (int32_t i = 0; i < n; ++i)
    {
        float a, b;
        Inputs(io, i, mod, a, b);
        float l, r;
        if (acc)
        {
            l = Fma(b, c.a1, Fma(a, c.a0, io.F(0)[i]));
            r = Fma(c.b0, b, Fma(c.b1, a, io.F(1)[i]));
        }
        else
        {
            l = Fma(b, c.a1, a * c.a0);
            r = Fma(c.b0, b, a * c.b1);  // the single elements too
        }
        io.F(0)[i] = l;
        io.F(1)[i] = r;
    }
}

void RampReference(Io& io, int32_t n, float g0, float dg, float p0, float dp, float e0, float de, bool edge, bool mod,
                   bool acc)
{
    const int32_t main = n - n % 8;
    const auto G = FloatRamp(n, g0, dg), P = FloatRamp(n, p0, dp), E = FloatRamp(n, e0, de);
    for (int32_t i = 0; i < n; ++i)
    {
        const float g = G[i], p = P[i], e = E[i];
        const bool right = p >= 0.0f, inMain = i < main;
        float a0, a1, b1, b0;
        const float sA = right ? 1.0f - p : 1.0f, sB = right ? 1.0f : 1.0f + p;
        if (inMain)
        {
            a0 = sA * g;
            b0 = sB * g;
            a1 = right ? 0.0f : (-g) * p;
        }
        else
        {
            a0 = right ? Fma(-p, g, g) : g;
            b0 = right ? g : Fma(p, g, g);
            a1 = right ? 0.0f : p * (-g);
        }
        b1 = right ? p * g : 0.0f;
        float a, b;
        Inputs(io, i, mod, a, b);
        float& L = io.F(0)[i];
        float& R = io.F(1)[i];
        if (!edge)
        {
            if (acc)
            {
                const float l = Fma(b, a1, Fma(a, a0, L)), r = Fma(b, b0, Fma(a, b1, R));
                L = l;
                R = r;
            }
            else
            {
                const float aA0 = (inMain && !mod) ? (a * g) * sA : a * a0;
                const float l = Fma(b, a1, aA0), r = Fma(b, b0, a * b1);
                L = l;
                R = r;
            }
            continue;
        }
        const float factor = Fma(std::fabs(p), e + -1.0f, 1.0f);
        float sL, sR;
        if (mod)
        {
            sL = Fma(b, a1, a * a0);
            sR = Fma(b, b0, a * b1);
        }
        else if (acc)
        {
            sL = Fma(a, a0, b * a1);
            sR = inMain ? Fma(a, b1, sB * (b * g)) : Fma(a, b1, b * b0);
        }
        else
        {
            sL = Fma(a, a0, b * a1);
            sR = Fma(b, b0, a * b1);
        }
        if (acc)
        {
            const float l = Fma(sL, factor, L), r = Fma(sR, factor, R);
            L = l;
            R = r;
        }
        else
        {
            L = sL * factor;
            R = sR * factor;
        }
    }
}

std::vector<Row> StereoRows()
{
    std::vector<Row> rows;
    const auto add = [&](Row r)
    {
        r.inPlace = 2;
        r.inPlaceRight = 3;
        r.tolerance = std::max(r.tolerance, 2e-5);
        rows.push_back(std::move(r));
    };
    const auto modOf = [](Io& io, bool mod) -> const float* { return mod ? io.F(4) : nullptr; };
    add({"LRToMidSideHalf", 71,
         [](int32_t level, Io& io, int32_t n)
         { VK::LRToMidSideHalf.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float l = io.F(2)[i], r = io.F(3)[i];
                      io.F(0)[i] = (r + l) * 0.5f;
                      io.F(1)[i] = (l - r) * 0.5f;
                  });
         }});
    add({"MidSideToLR", 72,
         [](int32_t level, Io& io, int32_t n)
         { VK::MidSideToLR.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n); },
         [](Io& io, int32_t n)
         {
             Each(n,
                  [&](int32_t i)
                  {
                      const float m = io.F(2)[i], sd = io.F(3)[i];
                      io.F(0)[i] = sd + m;
                      io.F(1)[i] = m - sd;
                  });
         }});
    for (const bool mod : {false, true})
        for (const bool acc : {false, true})
        {
            for (const float pan : {-0.3f, 0.45f, 1.0f})
            {
                add({"PanStereo", 73,
                     [=](int32_t level, Io& io, int32_t n) {
                         VK::PanStereo.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 1.3f, pan, acc,
                                                        modOf(io, mod));
                     },
                     [=](Io& io, int32_t n) { LawReference(io, n, PanLaw(1.3f, pan), mod, acc); }});
                add({"PanStereoMatrix", 75,
                     [=](int32_t level, Io& io, int32_t n) {
                         VK::PanStereoMatrix.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 1.3f, pan, 1.8f,
                                                              acc, modOf(io, mod));
                     },
                     [=](Io& io, int32_t n)
                     {
                         const Law p = PanLaw(1.3f, pan);
                         const float e = Fma(std::fabs(pan), 1.8f - 1.0f, 1.0f);
                         LawReference(io, n, {p.a0 * e, p.a1 * e, p.b1 * e, p.b0 * e}, mod, acc);
                     }});
                add({"PanToStereo", 77,
                     [=](int32_t level, Io& io, int32_t n) {
                         VK::PanToStereo.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 0.9f, pan, 0.35f, acc,
                                                          modOf(io, mod));
                     },
                     [=](Io& io, int32_t n)
                     {
                         const float w = 0.35f, k = HalfRsqrt(Fma(w * w, 0.5f, 0.5f));
                         const float P = Fma(w, k, k), Q = Fma(-w, k, k);
                         const Law c = PanLaw(0.9f, pan);
                         const float m00 = Fma(c.a0, P, c.a1 * Q), m01 = Fma(Q, c.a0, c.a1 * P);
                         const float m10 = Fma(c.b1, P, c.b0 * Q), m11 = Fma(c.b1, Q, c.b0 * P);
                         for (int32_t i = 0; i < n; ++i)
                         {
                             float a, b;
                             Inputs(io, i, mod, a, b);
                             const float l = acc ? Fma(b, m01, Fma(a, m00, io.F(0)[i])) : Fma(b, m01, a * m00);
                             const float r = acc ? Fma(m11, b, Fma(m10, a, io.F(1)[i])) : Fma(m11, b, a * m10);
                             io.F(0)[i] = l;
                             io.F(1)[i] = r;
                         }
                     }});
            }
            add({"PanStereoRamp", 74,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     VK::PanStereoRamp.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 0.8f, 3e-4f, -0.6f,
                                                        1.2e-3f, acc, modOf(io, mod));
                 },
                 [=](Io& io, int32_t n)
                 { RampReference(io, n, 0.8f, 3e-4f, -0.6f, 1.2e-3f, 1.0f, 0.0f, false, mod, acc); }});
            add({"PanStereoMatrixRamp", 76,
                 [=](int32_t level, Io& io, int32_t n)
                 {
                     VK::PanStereoMatrixRamp.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 0.8f, 3e-4f, -0.6f,
                                                              1.2e-3f, 1.5f, -2e-4f, acc, modOf(io, mod));
                 },
                 [=](Io& io, int32_t n)
                 { RampReference(io, n, 0.8f, 3e-4f, -0.6f, 1.2e-3f, 1.5f, -2e-4f, true, mod, acc); }});
        }
    for (const bool normalise : {false, true})
    {
        for (const float width : {0.4f, -1.0f, 1.0f})
            add({"StereoCrossMix", 78,
                 [=](int32_t level, Io& io, int32_t n)
                 { VK::StereoCrossMix.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, width, normalise); },
                 [=](Io& io, int32_t n)
                 {
                     if (!(double(std::fabs(width - 1.0f)) >= 1e-10))
                     {
                         Each(n,
                              [&](int32_t i)
                              {
                                  io.F(0)[i] = io.F(2)[i];
                                  io.F(1)[i] = io.F(3)[i];
                              });
                         return;
                     }
                     const float k = normalise ? HalfRsqrt(Fma(width * width, 0.5f, 0.5f)) : 0.5f;
                     const float q = Fma(-width, k, k), p = Fma(width, k, k);
                     Each(n,
                          [&](int32_t i)
                          {
                              const float a = io.F(2)[i], b = io.F(3)[i];
                              io.F(0)[i] = Fma(b, q, a * p);
                              io.F(1)[i] = Fma(p, b, a * q);
                          });
                 }});
        add({"StereoCrossMixRamp", 79,
             [=](int32_t level, Io& io, int32_t n) {
                 VK::StereoCrossMixRamp.KernelFor(level)(io.F(0), io.F(1), io.F(2), io.F(3), n, 1.0, -1.7e-3,
                                                         normalise);
             },
             [=](Io& io, int32_t n)
             {
                 double next;
                 const auto w = RampValues(n, 8, 1.0, -1.7e-3, &next);
                 Each(n,
                      [&](int32_t i)
                      {
                          float p, q;
                          if (normalise)
                          {
                              const double h = Fma(w[i] * w[i], 0.5, 0.5);
                              const double k = double(float(0.5 / std::sqrt(h)));
                              p = float(Fma(w[i], k, k));
                              q = float(Fma(-w[i], k, k));
                          }
                          else
                          {
                              const double r = w[i] * 0.5;
                              p = float(r + 0.5);
                              q = float(0.5 - r);
                          }
                          const float a = io.F(2)[i], b = io.F(3)[i];
                          io.F(0)[i] = Fma(a, p, b * q);
                          io.F(1)[i] = Fma(a, q, b * p);
                      });
             }});
    }
    return rows;
}

std::vector<Row> BlockRows()
{
    std::vector<Row> rows;
    for (const int32_t count : {1, 2, 3, 5})
        for (const bool scaled : {false, true})
        {
            const auto channels = [count](Io& io)
            {
                std::vector<const float*> c;
                for (int k = 0; k < count; ++k)
                    c.push_back(io.F(1 + k));
                return c;
            };
            const float scale = count == 5 ? 0.0f : 0.37f;
            Row r{scaled ? "ChannelReduce" : "ChannelPowerSum",
                  scaled ? 69 : 68,
                  [=](int32_t level, Io& io, int32_t n)
                  {
                      const auto c = channels(io);
                      if (scaled)
                          VK::ChannelReduce.KernelFor(level)(io.F(0), c.data(), count, n, scale);
                      else
                          VK::ChannelPowerSum.KernelFor(level)(io.F(0), c.data(), count, n);
                  },
                  [=](Io& io, int32_t n)
                  {
                      const auto c = channels(io);
                      Each(n,
                           [&](int32_t i)
                           {
                               float v = c[0][i] * c[0][i];
                               for (int k = 1; k < count; ++k)
                                   v = Fma(c[k][i], c[k][i], v);
                               if (scaled && count <= 2)
                                   v = v * scale;
                               else if (scaled && scale != 1.0f)
                                   v = scale == 0.0f ? 0.0f : v * scale;
                               io.F(0)[i] = v;
                           });
                  },
                  -2,
                  2,
                  1e-5,
                  1};
            r.nanInputs = count != 5;  // a zero scale fills with zero
            rows.push_back(r);
        }
    rows.push_back({"StridedDotRows", 81,
                    [](int32_t level, Io& io, int32_t n)
                    { VK::StridedDotRows.KernelFor(level)(io.F(0), io.F(1), io.F(2), std::min(n, 34)); },
                    [](Io& io, int32_t count)
                    {
                        const int32_t n = std::min(count, 34);
                        const float* a = io.F(1);
                        const float* b = io.F(2);
                        for (int32_t i = 0; i < n; ++i)
                            for (int32_t j = 0; j < n; ++j)
                            {
                                float s = 0.0f;
                                if (n < 32)
                                    for (int32_t k = 0; k < n; ++k)
                                        s = Fma(b[k * n + j], a[i * n + k], s);
                                else
                                {
                                    float acc[32] = {};
                                    for (int32_t k = 0; k < 32 * (n / 32); ++k)
                                        acc[k % 32] = Fma(a[i * n + k], b[k * n + j], acc[k % 32]);
                                    float sum[8], t[4];
                                    for (int l = 0; l < 8; ++l)
                                        sum[l] = ((acc[l] + acc[8 + l]) + acc[16 + l]) + acc[24 + l];
                                    for (int l = 0; l < 4; ++l)
                                        t[l] = sum[l] + sum[l + 4];
                                    s = (t[0] + t[2]) + (t[1] + t[3]);
                                    for (int32_t k = 32 * (n / 32); k < n; ++k)
                                        s = Fma(b[k * n + j], a[i * n + k], s);
                                }
                                io.F(0)[i * n + j] = s;
                            }
                    },
                    -1, 1, 1e-5});
    for (const int32_t length : {1, 3, 4, 9, 2000})
        for (const bool clamp : {false, true})
            rows.push_back({"RunningSum", 82,
                            [=](int32_t level, Io& io, int32_t n)
                            { VK::RunningSum.KernelFor(level)(io.F(0), io.F(1), n, length, clamp); },
                            [=](Io& io, int32_t n)
                            {
                                if (n <= 0)
                                    return;
                                const float* src = io.F(1);
                                float* dst = io.F(0);
                                const int32_t L = length, g = L / 2, h = L - g;
                                double first = 0.0;
                                for (int32_t i = 0; i < h && i < n; ++i)
                                    first += src[i];
                                double ahead = float(first), behind = 0.0;
                                for (int32_t i = 0; i < n; ++i)
                                {
                                    dst[i] = float(behind + ahead);
                                    if (L > n)
                                    {
                                        behind = behind + src[i];
                                        if (i >= g)
                                            behind = behind - src[i - g];
                                        ahead = ahead - src[i];
                                        if (i + h < n)
                                            ahead = ahead + src[i + h];
                                        continue;
                                    }
                                    behind = i < g ? behind + src[i] : behind + double(src[i] - src[i - g]);
                                    ahead = i < n - h ? ahead + double(src[i + h] - src[i]) : ahead - src[i];
                                }
                                const float scale = float(1.0 / L);
                                Each(n,
                                     [&](int32_t i)
                                     {
                                         const float v = dst[i] * scale;
                                         dst[i] = clamp && v < 0.0f ? 0.0f : v;
                                     });
                            },
                            -2, 2, 1e-5});
    rows.push_back(ScrambleBytesRow(LEVEL_KERNEL(ScrambleBytes)));
    return rows;
}

// The cubic read of the wide build at one 32.32 position: grouped form for lanes of a group, the single form else.
float CubicAt(const float* base, int64_t pos, bool grouped)
{
    const float* b = base + (pos >> 32);
    const float p0 = b[0], p1 = b[1], p2 = b[2], p3 = b[3];
    const float uf = float(uint32_t(pos));
    const float t = uf * 0x1p-32f;
    const float w1 = Fma(3.0f, p1 - p2, p3 - p0);
    float w3;
    if (grouped)
        w3 = Fma(uf * 0x1p-33f, w1, Fma(-0.5f, Fma(5.0f, p1, p3), Fma(2.0f, p2, p0)));
    else
        w3 = Fma(0.5f, Fma(t, w1, -Fma(5.0f, p1, p3)), Fma(2.0f, p2, p0));
    const float w4 = Fma(w3, t, 0.5f * (p2 - p0));
    return Fma(w4, t, p1);
}

std::vector<Row> GeneratorRows()
{
    std::vector<Row> rows;
    struct Walk
    {
        double start, step;
        int32_t limit;
    };
    // Steady steps (whole-vector loads), a fractional step (gathers), a stop part way, a start past the end.
    for (const Walk w : {Walk{1.0, 1.0, 1100}, Walk{2.25, 0.7373, 1100}, Walk{0.5, 1.37, 600}, Walk{1200.0, 0.5, 1100},
                         Walk{3.0, 0.0, 1100}})
        rows.push_back({"PhaseBlockGenerate", 152,
                        [=](int32_t level, Io& io, int32_t n)
                        { VK::PhaseBlockGenerate.KernelFor(level)(io.F(0), n, io.F(1), w.limit, w.start, w.step); },
                        [=](Io& io, int32_t n)
                        {
                            if (n <= 0)
                                return;
                            const int64_t step = int64_t(w.step * 4294967296.0),
                                          limit = int64_t(w.limit) * 4294967296LL;
                            int64_t p = int64_t(w.start * 4294967296.0);
                            std::vector<int64_t> positions;
                            for (int32_t i = 0; i < n; ++i, p += step)
                            {
                                if (p + step > limit)
                                {
                                    // This position is stored but not counted.
                                    break;
                                }
                                positions.push_back(p);
                            }
                            const int32_t m = int32_t(positions.size());
                            const int32_t grouped = m - m % 4;
                            for (int32_t i = 0; i < n; ++i)
                                io.F(0)[i] = i < m ? CubicAt(io.F(1) - 1, positions[i], i < grouped) : 0.0f;
                        },
                        -1, 1, 1e-5, -1, false, false});
    for (const double tilt : {0.0, 4.5, -3.0})
        rows.push_back({"PowerCurveBlocks", 153,
                        [=](int32_t level, Io& io, int32_t n)
                        { VK::PowerCurveBlocks.KernelFor(level)(io.F(0), io.F(1), n, tilt, 44100.0); },
                        [=](Io& io, int32_t n)
                        {
                            if (n <= 0)
                                return;
                            const double scale = 1.0 / double(int64_t{40} * n);
                            const float e = float(tilt * 0.16609640474436813);
                            const int32_t filled = n - n % 4, grouped = n - n % 4;
                            std::vector<float> v(n), in(io.F(1), io.F(1) + n);
                            for (int32_t j = 0; j < n; ++j)
                                v[j] = j < filled ? float((44100.0 * scale) * double(j))
                                                  : float(scale * (double(j) * 44100.0));
                            std::vector<float> x(8), y(8);
                            for (int32_t j = 0; j < n; ++j)
                            {
                                const float m = v[j] > 1.0f ? v[j] : 1.0f;
                                float g;
                                if (j < grouped)
                                {
                                    std::fill(x.begin(), x.end(), m);
                                    ZKernelsAVX2::VectorLog(y.data(), x.data(), 8);
                                    for (float& l : y)
                                        l = e * l;
                                    ZKernelsAVX2::VectorExp(x.data(), y.data(), 8);
                                    g = x[0];
                                }
                                else
                                    g = std::exp(e * std::log(m));
                                io.F(0)[j] = g * in[j];
                            }
                        },
                        -2, 2, 2e-6, 1, false});
    return rows;
}

// An 8192-point table with its guard points (copies of 8191 before, of 0 and 1 after), and its holder.
struct Wavetable
{
    std::vector<float> storage = RandomValues<float>(8195, 77, -1.0f, 1.0f);
    const float* table = nullptr;
    Wavetable()
    {
        storage[0] = storage[8192];
        storage[8193] = storage[1];
        storage[8194] = storage[2];
        table = storage.data() + 1;
    }
};
const Wavetable& Table()
{
    static const Wavetable t;
    return t;
}

int32_t VectorTrunc(float x) { return x > -2147483648.0f && x < 2147483648.0f ? int32_t(x) : INT32_MIN; }

float CubicTerms(const float* t, int32_t k, float d, bool vector, float halfD)
{
    const uint32_t u = uint32_t(k);  // wraps like the vector lanes
    const float y0 = t[(u - 1) & 8191], y1 = t[u & 8191], y2 = t[(u + 1) & 8191], y3 = t[(u + 2) & 8191];
    const float d3 = Fma(3.0f, y1 - y2, y3 - y0), s5 = Fma(5.0f, y1, y3), t2 = Fma(2.0f, y2, y0), h = 0.5f * (y2 - y0);
    // The single elements group like the lanes, with d / 2 rounded on its own.
    if (!vector)
        halfD = 0.5f * d;
    return Fma(d, Fma(d, Fma(d3, halfD, Fma(-0.5f, s5, t2)), h), y1);
}

// A table read at a phase the way the lanes (vector) or the single elements read it.
float ReadPhase(float phase, bool cubic, bool vector, const float* t = Table().table)
{
    int32_t k;
    float f;
    if (vector)
    {
        const float x = 8192.0f * phase;
        k = VectorTrunc(x);
        f = x - float(k);
    }
    else
    {
        const double x = 8192.0 * double(phase);
        k = x > -2147483649.0 && x < 2147483648.0 ? int32_t(x) : INT32_MIN;
        f = float(x - std::trunc(x));
    }
    if (cubic)
        return CubicTerms(t, k, f, vector, 0.5f * f);
    const float a = t[uint32_t(k) & 8191], b = t[(uint32_t(k) + 1) & 8191];
    return Fma(f, b - a, a);
}

uint32_t Accumulator(double p)
{
    const double c = (p - std::trunc(p)) * 4294967295.0;
    return uint32_t(uint64_t(int64_t(c)));
}

std::vector<Row> WavetableRows()
{
    std::vector<Row> rows;
    for (const bool cubic : {false, true})
        rows.push_back({cubic ? "WavetableLookupCubic" : "WavetableLookupLinear", cubic ? 1 : 0,
                        [=](int32_t level, Io& io, int32_t n)
                        {
                            const float* const* holder = &Table().table;
                            (cubic ? VK::WavetableLookupCubic.KernelFor(level)
                                   : VK::WavetableLookupLinear.KernelFor(level))(holder, io.F(0), io.F(1), n);
                        },
                        [=](Io& io, int32_t n)
                        {
                            const int32_t main = n - n % 4;
                            Each(n, [&](int32_t i) { io.F(0)[i] = ReadPhase(io.F(1)[i], cubic, i < main); });
                        },
                        -0.5f, 1.5f, 2e-5, 1});
    for (const auto& [start, inc] : {std::pair{0.1, 0.0123}, std::pair{-0.25, 1.25}, std::pair{0.9, -0.37}})
    {
        rows.push_back({"PhaseRamp", 2,
                        [=](int32_t level, Io& io, int32_t n)
                        { io.result[0] = VK::PhaseRamp.KernelFor(level)(io.F(0), start, inc, n); },
                        [=](Io& io, int32_t n)
                        {
                            const uint32_t p0 = Accumulator(start), step = Accumulator(inc);
                            uint32_t p = p0;
                            Each(n,
                                 [&](int32_t i)
                                 {
                                     io.F(0)[i] = float(double(p) * 2.3283064370807974e-10);
                                     p += step;
                                 });
                            io.result[0] = double(float(n > 0 ? p : p0) * 0x1p-32f);
                        },
                        -2, 2, 1e-6});
        for (const bool cubic : {false, true})
            rows.push_back({cubic ? "WavetableCubic" : "WavetableLinear", cubic ? 4 : 3,
                            [=](int32_t level, Io& io, int32_t n)
                            {
                                const float* const* holder = &Table().table;
                                io.result[0] =
                                    (cubic ? VK::WavetableCubic.KernelFor(level)
                                           : VK::WavetableLinear.KernelFor(level))(holder, io.F(0), start, inc, n);
                            },
                            [=](Io& io, int32_t n)
                            {
                                const float* t = Table().table;
                                const uint32_t p0 = Accumulator(start), step = Accumulator(inc);
                                const int32_t main = n - n % 8;
                                uint32_t p = p0;
                                Each(n,
                                     [&](int32_t i)
                                     {
                                         const int32_t k = int32_t(p >> 19);
                                         const float bits = float(p & 0x7FFFFu), f = bits * 0x1p-19f;
                                         if (cubic)
                                             io.F(0)[i] = CubicTerms(t, k, f, i < main, bits * 0x1p-20f);
                                         else
                                             io.F(0)[i] = Fma(f, t[(k + 1) & 8191] - t[k], t[k]);
                                         p += step;
                                     });
                                io.result[0] = double(n > 0 ? p : p0) * 2.3283064370807974e-10;
                            },
                            -2, 2, 2e-5});
    }
    return rows;
}

// Curve shape records as the segments lay them out (the linear and periodic ones begin at the segment end).
constexpr double kLinearShape[] = {9.0, 0.3, -1.7};
constexpr double kQuadraticShape[] = {0.7, -1.3, 0.2};
constexpr double kSqrtQuadraticShape[] = {0.5, -0.4, 0.1, 0.0, 0.0, 0.3, 0.2, 1.1, 0.9};  // negative roots below -0.18
constexpr double kCubicShape[] = {0.3, -0.6, 1.2, -0.1};
constexpr double kOffsetQuarticShape[] = {0.25, 0.2, -0.5, 0.7, -1.1, 0.3};
constexpr double kTwoSidedShape[] = {0.25, 0.2, -0.5, 0.7, -1.1, 0.3, -0.4, -0.3, 0.6, 0.1, 0.9, -0.2, 0.1};
constexpr double kSquareShape[] = {9.0, 0.1, -0.5, 0.8, 0.0, 3.3};
constexpr double kSawShape[] = {9.0, 0.1, -0.5, 1.5, 2.7};
constexpr double kTriangleShape[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kStepsShape[] = {9.0, 0.1, -0.5, 0.0, 3.3, 0.4};
// Inputs in [-2, 2) keep (x + o) * s at or above 0 (negative bases are left open).
constexpr double kPowerShape[] = {2.0, 0.25, -0.5, 1.5, 1.7, 1.6};
constexpr double kTwoSidedPowerShape[] = {2.0, 0.25, -0.5, 1.5, 1.7, 1.6, 2.0, 0.2, 0.1, 0.8, 0.7, 2.2, 0.3};
constexpr double kSineShape[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kCurveStart = -1.3, kCurveStep = 0.0037;
namespace math
{
float Sin(float x, bool cosine, bool overflowInGroup);
float Log(float u);
float Exp(float t);
float ExpReduced(float t, float r);
}

// A smooth table (one sine cycle) for the waveforms: their warps round differently from the SSE2 build's, and
// a smooth table keeps the read's difference near the warp's.
const float* SmoothTable()
{
    static const std::vector<float> storage = []
    {
        std::vector<float> v(8195);
        for (int32_t k = 0; k < 8195; ++k)
            v[k] = float(std::sin(2.0 * 3.14159265358979323846 * (k - 1) / 8192.0));
        return v;
    }();
    return storage.data() + 1;
}

// Waveform types 1 to 29 (slots 5 to 33): out = read(warp(phase, m)) * shape(phase, m), each element by the lanes'
// formula; the read as the table readers' rule (their single elements for the last count mod 4). F(1) holds the
// phases, F(2) the modulation values (one value with shift 30).
std::vector<Row> WaveformRows()
{
    std::vector<Row> rows;
    using Warp = float (*)(float p, float m);
    using Shape = float (*)(float out, float p, float m);
    struct Type
    {
        const char* name;
        int32_t type;
        Warp warp;  // null: the read takes the phase
        Shape shape;  // null: none
        VK::WaveformTypeFn (*kernel)(int32_t level);
        bool unit = false;  // phases and modulation in [0, 1] (a vector quotient, or powers of 1 - phase)
    };
    // The vector power exp(k log x), and the bends' exponents e^(c ln 8) and e^(t ln 20) with the exponential's
    // integer taken as round(3c) and round(t log2 20).
    static const auto power = [](float x, float k) { return math::Exp(k * math::Log(x)); };
    static const auto bend = [](float x, float m, bool clampUpper)
    {
        const bool upper = m >= 0.5f;
        const float twice = m + m, c = upper ? twice - 1.0f : 1.0f - twice;
        const float k = math::ExpReduced(c * 2.0794415f, std::nearbyint(c * 3.0f));
        const float y = power(upper ? x : 1.0f - x, k);
        return upper ? (clampUpper ? VMin(y, 1.0f) : y) : VMax(1.0f - y, 0.0f);
    };
    const Warp multiply = [](float p, float m) { return Fma(p, 15.0f * m, p); };
    const Warp chirp = [](float p, float m) { return Fma((15.0f * p) * m, p, p); };
    const Shape taper = [](float out, float p, float)
    {
        const float fade = Fma(-0.5f, math::Sin(p * 12.566371f, true, false), 0.5f);
        return out * (0.25f < std::fabs(p - 0.5f) ? fade : 1.0f);
    };
    const Shape hann = [](float out, float p, float)
    { return out * Fma(-0.5f, math::Sin(6.2831855f * p, true, false), 0.5f); };
    const Shape ring = [](float out, float p, float m)
    {
        const float a = 6.2831855f * p;
        return out * math::Sin(Fma(a, 15.0f * m, a), false, false);
    };
    // The refined reciprocal of the vector quotient: the processor's estimate r of 1 / b, q0 = a r, then
    // q0 - r (q0 b - a) with the products fused.
    static const auto quotient = [](float a, float b)
    {
        const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(b)));
        const float q0 = a * r;
        return Fma(-r, Fma(q0, b, -a), q0);
    };
    static const auto skew = [](float x, float b)
    { return x <= b ? quotient(0.5f * x, b) : quotient(0.5f * (x - b), 1.0f - b) + 0.5f; };
    const Type types[] = {
        {"WaveformType1", 1, [](float p, float m) { return skew(p, Fma(0.98f, m, 0.01f)); }, nullptr,
         [](int32_t l) { return VK::WaveformType1.KernelFor(l); }, true},
        {"WaveformType3", 3,
         [](float p, float m)
         {
             const float g = Fma(0.99f, m, 0.01f);
             return p <= g ? quotient(p, g) : 0.0f;
         },
         nullptr, [](int32_t l) { return VK::WaveformType3.KernelFor(l); }, true},
        {"WaveformType13", 13,
         [](float p, float m)
         {
             const float b = Fma(0.98f, m, 0.01f);
             return p < b ? quotient(p, b) : quotient(p - 1.0f, 1.0f - b) + 1.0f;
         },
         nullptr, [](int32_t l) { return VK::WaveformType13.KernelFor(l); }, true},
        {"WaveformType14", 14,
         [](float p, float m) { return skew(std::fabs(Fma(2.0f, p, -1.0f)), Fma(0.98f, m, 0.01f)); }, nullptr,
         [](int32_t l) { return VK::WaveformType14.KernelFor(l); }, true},
        {"WaveformType2", 2, [](float p, float m) { return bend(p, m, false); }, nullptr,
         [](int32_t l) { return VK::WaveformType2.KernelFor(l); }, true},
        {"WaveformType11", 11,
         [](float p, float m)
         {
             const float e = math::Exp(Fma(8.0f, m, -4.0f));
             const float twice = p + p;
             const float y = power(p <= 0.5f ? twice : 2.0f - twice, e);
             return p <= 0.5f ? 0.5f * y : VMin(Fma(-0.5f, y, 1.0f), 1.0f);
         },
         nullptr, [](int32_t l) { return VK::WaveformType11.KernelFor(l); }, true},
        {"WaveformType15", 15, [](float p, float m) { return bend(std::fabs(Fma(2.0f, p, -1.0f)), m, true); }, nullptr,
         [](int32_t l) { return VK::WaveformType15.KernelFor(l); }, true},
        {"WaveformType22", 22, nullptr,
         [](float v, float, float m)
         {
             const float t = Fma(2.0f, m, -1.0f);
             const float k = math::ExpReduced(t * 2.9957323f, std::nearbyint(t * 4.321928f));
             const float y = power(VMax(v, -v), k);
             return v < 0.0f ? -y : y;
         },
         [](int32_t l) { return VK::WaveformType22.KernelFor(l); }, true},
        {"WaveformType23", 23,
         [](float p, float m)
         {
             const float levels = Fma(100.0f, m * m, 2.0f);
             return quotient(std::floor(levels * p), levels);
         },
         nullptr, [](int32_t l) { return VK::WaveformType23.KernelFor(l); }, true},
        {"WaveformType24", 24, nullptr, nullptr, [](int32_t l) { return VK::WaveformType24.KernelFor(l); }},
        {"WaveformType25", 25, nullptr, nullptr, [](int32_t l) { return VK::WaveformType25.KernelFor(l); }},
        {"WaveformType26", 26, nullptr, nullptr, [](int32_t l) { return VK::WaveformType26.KernelFor(l); }},
        {"WaveformType27", 27, nullptr, nullptr, [](int32_t l) { return VK::WaveformType27.KernelFor(l); }},
        {"WaveformType28", 28, nullptr, nullptr, [](int32_t l) { return VK::WaveformType28.KernelFor(l); }},
        {"WaveformType29", 29, nullptr, nullptr, [](int32_t l) { return VK::WaveformType29.KernelFor(l); }},
        {"WaveformType4", 4, multiply, nullptr, [](int32_t l) { return VK::WaveformType4.KernelFor(l); }},
        {"WaveformType5", 5, multiply, taper, [](int32_t l) { return VK::WaveformType5.KernelFor(l); }},
        {"WaveformType6", 6, multiply, hann, [](int32_t l) { return VK::WaveformType6.KernelFor(l); }},
        {"WaveformType7", 7, nullptr, ring, [](int32_t l) { return VK::WaveformType7.KernelFor(l); }},
        {"WaveformType8", 8, chirp, nullptr, [](int32_t l) { return VK::WaveformType8.KernelFor(l); }},
        {"WaveformType9", 9, chirp, taper, [](int32_t l) { return VK::WaveformType9.KernelFor(l); }},
        {"WaveformType10", 10, chirp, hann, [](int32_t l) { return VK::WaveformType10.KernelFor(l); }},
        {"WaveformType12", 12, [](float p, float m) { return p + m; }, nullptr,
         [](int32_t l) { return VK::WaveformType12.KernelFor(l); }},
        {"WaveformType16", 16, [](float p, float m) { return p < m ? p : VMax(1.0f - p, 0.0f); }, nullptr,
         [](int32_t l) { return VK::WaveformType16.KernelFor(l); }},
        {"WaveformType17", 17, nullptr, nullptr, [](int32_t l) { return VK::WaveformType17.KernelFor(l); }},
        {"WaveformType18", 18, nullptr, [](float v, float p, float m) { return m >= p ? v : -v; },
         [](int32_t l) { return VK::WaveformType18.KernelFor(l); }},
        {"WaveformType19", 19, nullptr,
         [](float v, float, float m)
         {
             const float t = Fma(2.0f, m, -1.0f);
             return v >= t ? (1.0f - v) + t : v;
         },
         [](int32_t l) { return VK::WaveformType19.KernelFor(l); }},
        {"WaveformType20", 20, nullptr, [](float v, float, float m) { return VMax(Fma(2.0f, m, -1.0f), v); },
         [](int32_t l) { return VK::WaveformType20.KernelFor(l); }},
        {"WaveformType21", 21, nullptr, [](float v, float, float m) { return std::fabs(v) < m ? 0.0f : v; },
         [](int32_t l) { return VK::WaveformType21.KernelFor(l); }},
    };
    for (const Type& type : types)
        for (const bool cubic : {false, true})
            for (const int32_t shift : {0, 30})
            {
                Row r{type.name, type.type + 4,
                      [=](int32_t level, Io& io, int32_t n)
                      {
                          static const float* const table = SmoothTable();
                          type.kernel(level)(&table, io.F(0), io.F(1), io.F(2), shift, n, cubic);
                      },
                      [=](Io& io, int32_t n)
                      {
                          if (n <= 0)
                              return;
                          const int32_t main = n - n % 4;
                          float* out = io.F(0);
                          const float* phase = io.F(1);
                          const float* mod = io.F(2);
                          const auto m = [&](int32_t i) { return mod[shift == 0 ? i : i >> shift]; };
                          const auto read = [&](float x, bool lane)
                          { return ReadPhase(x, cubic, lane, SmoothTable()); };
                          const auto selfPhase = [](float v) { return VMax(VMin(Fma(0.5f, v, 0.5f), 1.0f), 0.0f); };
                          if (type.type >= 24 && type.type <= 27)
                          {
                              // Blocks of 256; each block's reads end with its last len mod 4 as single elements.
                              std::vector<float> plain(n);
                              for (int32_t i = 0; i < n; ++i)
                                  plain[i] = read(phase[i], i < main);
                              for (int32_t first = 0; first < n; first += 256)
                              {
                                  const int32_t len = std::min(256, n - first);
                                  const int32_t blockMain = len - len % 4;
                                  for (int32_t j = 0; j < len; ++j)
                                  {
                                      const int32_t i = first + j;
                                      const bool lane = j < blockMain;
                                      const float p = phase[i];
                                      if (type.type == 24)
                                          out[i] = read(p, lane) * read(p + m(i), lane);
                                      else if (type.type == 25)
                                      {
                                          const float a = read(p, lane), r = read(VMax(1.0f - p, 0.0f), lane);
                                          out[i] = Fma(-Fma(-r, a, a), m(i), a);
                                      }
                                      else
                                      {
                                          float w = read(selfPhase(plain[i]), lane);
                                          if (type.type == 27)
                                              w = read(selfPhase(w), lane);
                                          out[i] = Fma(w - plain[i], m(i), plain[i]);
                                      }
                                  }
                              }
                              return;
                          }
                          if (type.type == 28 || type.type == 29)
                          {
                              const float scale = type.type == 28 ? 8.0f : 2.0f;
                              Each(n,
                                   [&](int32_t i)
                                   {
                                       float v = read(phase[i], i < main);
                                       for (int pass = 0; pass < (type.type == 28 ? 1 : 2); ++pass)
                                       {
                                           const float k = Fma(scale, m(i) * m(i), 0.5f);
                                           v = read(Fma(k, VMax(VMin(v, 1.0f), -1.0f), k), i < main);
                                       }
                                       out[i] = v;
                                   });
                              return;
                          }
                          if (type.type == 17)
                          {
                              // Blocks of 256: forwards and backwards reads (each with its last len mod 4 as
                              // single elements), crossfaded by m.
                              for (int32_t first = 0; first < n; first += 256)
                              {
                                  const int32_t len = std::min(256, n - first);
                                  const int32_t blockMain = len - len % 4;
                                  for (int32_t j = 0; j < len; ++j)
                                  {
                                      const float p = phase[first + j];
                                      const float a = ReadPhase(p, cubic, j < blockMain, SmoothTable());
                                      const float b =
                                          ReadPhase(VMax(1.0f - p, 0.0f), cubic, j < blockMain, SmoothTable());
                                      out[first + j] = Fma(b - a, m(first + j), a);
                                  }
                              }
                              return;
                          }
                          Each(n,
                               [&](int32_t i)
                               {
                                   const float warped = type.warp ? type.warp(phase[i], m(i)) : phase[i];
                                   out[i] = ReadPhase(warped, cubic, i < main, SmoothTable());
                                   if (type.shape)
                                       out[i] = type.shape(out[i], phase[i], m(i));
                               });
                      },
                      // The chirps' warped phases reach 30 cycles, where a rounding step of the warp moves the
                      // read by 1e-5.
                      // The quotients' inputs in [0, 1], where their divisors stay above 0.01.
                      type.unit ? 0.0f : -0.25f, type.unit ? 1.0f : 1.25f,
                      // The self phase modulations read at phases made from earlier reads: a rounding step of the
                      // first read moves the second by up to 2 pi k times as much (and the third again).
                      type.type == 29                                                          ? 1e-3
                      : type.type == 8 || type.type == 9 || type.type == 10 || type.type == 28 ? 1e-4
                                                                                               : 2e-5,
                      -1, true, false};
                // The fades and the ring take the sine of the phase: a phase of 1e30 leaves the polynomials'
                // range, where the kernels and the written-out steps part.
                r.hugeInputs = type.type < 5 || type.type > 7;
                rows.push_back(std::move(r));
            }
    return rows;
}

double CurveMax(double a, double b) { return a > b ? a : b; }  // the vector maximum: b when either is NaN

// The shapes' formulas, one value.
float QuadraticValue(float x)
{
    const float a = float(kQuadraticShape[0]), b = float(kQuadraticShape[1]), c = float(kQuadraticShape[2]);
    return Fma(Fma(a, x, b), x, c);
}
double SqrtQuadraticValue(double x)
{
    const double* r = kSqrtQuadraticShape;
    const double u = Fma(r[8], std::sqrt(CurveMax(Fma(r[7], x, r[6]), 0.0)), r[5]);
    return Fma(Fma(r[0], u, r[1]), u, r[2]);
}
double CubicValue(double x)
{
    const double* r = kCubicShape;
    return Fma(Fma(Fma(r[0], x, r[1]), x, r[2]), x, r[3]);
}
// m = x + o; vector lanes fuse every step, the single elements only the last one.
double QuarticValue(const double* r, double m, bool lane, bool twoSided)
{
    const double m2 = m * m;
    double inner;
    if (twoSided)
        inner = lane ? Fma(r[2], m, Fma(r[1], m2, r[3])) : r[2] * m + (r[1] * m2 + r[3]);
    else
        inner = lane ? Fma(r[1], m2, Fma(r[2], m, r[3])) : r[1] * m2 + (r[2] * m + r[3]);
    return Fma(m2, inner, lane ? Fma(r[4], m, r[5]) : r[4] * m + r[5]);
}
float SquareValue(float x)
{
    const int32_t period = _mm_cvttss_si32(_mm_set_ss((x - float(kSquareShape[1])) * float(kSquareShape[5])));
    return float((period & 1) != 0 ? kSquareShape[3] : kSquareShape[2]);
}
float SawValue(float x)
{
    const float v = (x - float(kSawShape[1])) * float(kSawShape[4]);
    return Fma(v - std::floor(v), float(kSawShape[3]), float(kSawShape[2]));
}
float TriangleValue(float x)
{
    const float v = (x - float(kTriangleShape[1])) * float(kTriangleShape[5]);
    const float f = v - std::floor(v);
    return Fma(1.0f - std::fabs(Fma(f, 2.0f, -1.0f)), float(kTriangleShape[3]), float(kTriangleShape[2]));
}

std::vector<Row> CurveRows()
{
    std::vector<Row> rows;
    using RampKernel = VK::ShapeRampFn;
    using MapKernel = VK::ShapeMapFn;
    // A ramp row: the positions chained over blocks of `block` (Linear chains its output instead).
    const auto ramp = [&](const char* name, int32_t slot, RampKernel (*kernel)(int32_t), const double* shape,
                          int32_t block, std::function<float(double x, bool lane)> value, double tolerance)
    {
        rows.push_back({name, slot,
                        [=](int32_t level, Io& io, int32_t n)
                        { kernel(level)(shape, io.F(0), kCurveStart, kCurveStep, n); },
                        [=](Io& io, int32_t n)
                        {
                            double next;
                            const auto x = RampValues(n, block, kCurveStart, kCurveStep, &next);
                            const int32_t main = n - n % block;
                            Each(n, [&](int32_t i) { io.F(0)[i] = value(x[i], i < main); });
                        },
                        -2, 2, tolerance});
    };
    const auto map = [&](const char* name, int32_t slot, MapKernel (*kernel)(int32_t), const double* shape,
                         int32_t block, std::function<float(float x, bool lane)> value, double tolerance)
    {
        rows.push_back({name, slot,
                        [=](int32_t level, Io& io, int32_t n) { kernel(level)(shape, io.F(0), io.F(1), n); },
                        [=](Io& io, int32_t n)
                        {
                            const int32_t main = n - n % block;
                            Each(n, [&](int32_t i) { io.F(0)[i] = value(io.F(1)[i], i < main); });
                        },
                        -2, 2, tolerance, 1});
    };
    {
        // Linear folds the record into the ramp: fma(k, start, c), advanced by k * step.
        const double k = kLinearShape[2], c = kLinearShape[1];
        rows.push_back({"ShapeLinearRamp", 93,
                        [](int32_t level, Io& io, int32_t n)
                        { VK::ShapeLinearRamp.KernelFor(level)(kLinearShape, io.F(0), kCurveStart, kCurveStep, n); },
                        [=](Io& io, int32_t n)
                        {
                            double next;
                            const auto v = RampValues(n, 32, Fma(k, kCurveStart, c), k * kCurveStep, &next);
                            Each(n, [&](int32_t i) { io.F(0)[i] = float(v[i]); });
                        },
                        -2, 2, 1e-12});
    }
    map(
        "ShapeLinearMap", 94, LEVEL_KERNEL(ShapeLinearMap), kLinearShape, 32,
        [](float x, bool) { return Fma(x, float(kLinearShape[2]), float(kLinearShape[1])); }, 1e-6);
    ramp(
        "ShapeQuadraticRamp", 95, LEVEL_KERNEL(ShapeQuadraticRamp), kQuadraticShape, 32,
        [](double x, bool) { return QuadraticValue(float(x)); }, 1e-5);
    map(
        "ShapeQuadraticMap", 96, LEVEL_KERNEL(ShapeQuadraticMap), kQuadraticShape, 32,
        [](float x, bool) { return QuadraticValue(x); }, 1e-5);
    ramp(
        "ShapeSqrtQuadraticRamp", 97, LEVEL_KERNEL(ShapeSqrtQuadraticRamp), kSqrtQuadraticShape, 8,
        [](double x, bool) { return float(SqrtQuadraticValue(x)); }, 1e-6);
    map(
        "ShapeSqrtQuadraticMap", 98, LEVEL_KERNEL(ShapeSqrtQuadraticMap), kSqrtQuadraticShape, 8,
        [](float x, bool) { return float(SqrtQuadraticValue(double(x))); }, 1e-6);
    ramp(
        "ShapeCubicRamp", 99, LEVEL_KERNEL(ShapeCubicRamp), kCubicShape, 8,
        [](double x, bool) { return float(CubicValue(x)); }, 1e-6);
    map(
        "ShapeCubicMap", 100, LEVEL_KERNEL(ShapeCubicMap), kCubicShape, 8,
        [](float x, bool) { return float(CubicValue(double(x))); }, 1e-6);
    {
        // The chain starts at start + o and so yields m.
        const double* r = kOffsetQuarticShape;
        rows.push_back(
            {"ShapeOffsetQuarticRamp", 101,
             [](int32_t level, Io& io, int32_t n)
             { VK::ShapeOffsetQuarticRamp.KernelFor(level)(kOffsetQuarticShape, io.F(0), kCurveStart, kCurveStep, n); },
             [=](Io& io, int32_t n)
             {
                 double next;
                 const auto m = RampValues(n, 8, kCurveStart + r[0], kCurveStep, &next);
                 const int32_t main = n - n % 8;
                 Each(n, [&](int32_t i) { io.F(0)[i] = float(QuarticValue(r, m[i], i < main, false)); });
             },
             -2, 2, 1e-6});
    }
    map(
        "ShapeOffsetQuarticMap", 102, LEVEL_KERNEL(ShapeOffsetQuarticMap), kOffsetQuarticShape, 8,
        [](float x, bool lane)
        { return float(QuarticValue(kOffsetQuarticShape, double(x) + kOffsetQuarticShape[0], lane, false)); },
        1e-6);
    map(
        "ShapeTwoSidedQuadraticMap", 103, LEVEL_KERNEL(ShapeTwoSidedQuadraticMap), kTwoSidedShape, 8,
        [](float x, bool lane)
        {
            const double* side = double(x) >= kTwoSidedShape[12] ? kTwoSidedShape + 6 : kTwoSidedShape;
            return float(QuarticValue(side, double(x) + side[0], lane, true));
        },
        1e-6);
    {
        // Block g's positions are fma(step, g, start) + j * step; the rest is chained.
        rows.push_back({"ShapeSquareRamp", 109,
                        [](int32_t level, Io& io, int32_t n)
                        { VK::ShapeSquareRamp.KernelFor(level)(kSquareShape, io.F(0), kCurveStart, kCurveStep, n); },
                        [](Io& io, int32_t n)
                        {
                            const int32_t main = n - n % 8;
                            double x = Fma(kCurveStep, double(main), kCurveStart);
                            Each(n,
                                 [&](int32_t i)
                                 {
                                     if (i < main)
                                     {
                                         const int32_t g = i - i % 8;
                                         const double p =
                                             Fma(kCurveStep, double(g), kCurveStart) + double(i % 8) * kCurveStep;
                                         io.F(0)[i] = SquareValue(float(p));
                                     }
                                     else
                                     {
                                         io.F(0)[i] = SquareValue(float(x));
                                         x += kCurveStep;
                                     }
                                 });
                        },
                        -2, 2, 0.0});
    }
    map(
        "ShapeSquareMap", 110, LEVEL_KERNEL(ShapeSquareMap), kSquareShape, 8,
        [](float x, bool) { return SquareValue(x); }, 0.0);
    ramp(
        "ShapeSawRamp", 111, LEVEL_KERNEL(ShapeSawRamp), kSawShape, 16,
        [](double x, bool) { return SawValue(float(x)); }, 1e-6);
    map(
        "ShapeSawMap", 112, LEVEL_KERNEL(ShapeSawMap), kSawShape, 32, [](float x, bool) { return SawValue(x); }, 1e-6);
    ramp(
        "ShapeTriangleRamp", 113, LEVEL_KERNEL(ShapeTriangleRamp), kTriangleShape, 16,
        [](double x, bool) { return TriangleValue(float(x)); }, 1e-6);
    map(
        "ShapeTriangleMap", 114, LEVEL_KERNEL(ShapeTriangleMap), kTriangleShape, 32,
        [](float x, bool) { return TriangleValue(x); }, 1e-6);
    {
        // Steps, Power and Sine: positions filled by the ramp kernel (or start alone for a vanishing step), then
        // blocks of eight, one block of four and up to three single elements; the blocks cover n - n % 4.
        const auto filled = [&](const char* name, int32_t slot, RampKernel (*kernel)(int32_t), const double* shape,
                                double step, std::function<void(const float* x, float* y, int32_t n)> lanes,
                                std::function<float(float x)> single, double tolerance)
        {
            rows.push_back({name, slot,
                            [=](int32_t level, Io& io, int32_t n)
                            { kernel(level)(shape, io.F(0), kCurveStart, step, n); },
                            [=](Io& io, int32_t n)
                            {
                                std::vector<float> x(std::max(n, 0));
                                // The table's ramp: the widest build this processor runs.
                                if (std::fabs(step) >= 1e-10)
                                    VK::Ramp(x.data(), n, kCurveStart, step);
                                else
                                    std::fill(x.begin(), x.end(), float(kCurveStart));
                                const int32_t main = std::max(n - n % 4, 0);
                                lanes(x.data(), io.F(0), main);
                                for (int32_t i = main; i < n; ++i)
                                    io.F(0)[i] = single(x[i]);
                            },
                            -2, 2, tolerance});
        };
        const auto fourMap = [&](const char* name, int32_t slot, MapKernel (*kernel)(int32_t), const double* shape,
                                 std::function<void(const float* x, float* y, int32_t n)> lanes,
                                 std::function<float(float x)> single, double tolerance, bool nanInputs)
        {
            Row r{name,
                  slot,
                  [=](int32_t level, Io& io, int32_t n) { kernel(level)(shape, io.F(0), io.F(1), n); },
                  [=](Io& io, int32_t n)
                  {
                      const int32_t main = std::max(n - n % 4, 0);
                      const std::vector<float> x(io.F(1), io.F(1) + std::max(n, 0));
                      lanes(x.data(), io.F(0), main);
                      for (int32_t i = main; i < n; ++i)
                          io.F(0)[i] = single(x[i]);
                  },
                  -2,
                  2,
                  tolerance,
                  1};
            r.nanInputs = nanInputs;
            rows.push_back(std::move(r));
        };
        // The vector blocks: Steps truncates through 32-bit integers, Power and Sine use the vector math routines
        // (whose lanes do not depend on each other, so a block of four is the low half of one of eight).
        const auto stepsLanes = [](const float* x, float* y, int32_t n)
        {
            const double* r = kStepsShape;
            for (int32_t i = 0; i < n; ++i)
            {
                const int32_t t = _mm_cvttss_si32(_mm_set_ss((x[i] - float(r[1])) * float(r[4])));
                y[i] = Fma(float(t), float(r[5]), float(r[2]));
            }
        };
        const auto stepsSingle = [](float x)
        {
            const double* r = kStepsShape;
            return Fma(std::trunc((x - float(r[1])) * float(r[4])), float(r[5]), float(r[2]));
        };
        const auto chunks = [](int32_t n, const std::function<void(float* in, float* out)>& eight, const float* x,
                               float* y, const std::function<void(float*, const float*)>& before,
                               const std::function<float(const float*, float)>& after)
        {
            for (int32_t i = 0; i < n; i += 8)
            {
                float in[8] = {}, out[8];
                const int32_t m = std::min(8, n - i);
                for (int32_t k = 0; k < m; ++k)
                    before(in + k, x + i + k);
                eight(in, out);
                for (int32_t k = 0; k < m; ++k)
                    y[i + k] = after(x + i + k, out[k]);
            }
        };
        const auto powerLanes = [=](const float* x, float* y, int32_t n)
        {
            const double* r = kPowerShape;
            const float o = float(r[0]), s = float(r[1]), base = float(r[2]), range = float(r[3]);
            // v = u^p, then w = max(1 - v, 0), z = w^q.
            chunks(
                n,
                [&](float* in, float* out)
                {
                    const float p[8] = {float(r[4]), float(r[4]), float(r[4]), float(r[4]),
                                        float(r[4]), float(r[4]), float(r[4]), float(r[4])};
                    const float q[8] = {float(r[5]), float(r[5]), float(r[5]), float(r[5]),
                                        float(r[5]), float(r[5]), float(r[5]), float(r[5])};
                    float v[8], wv[8];
                    ZKernelsAVX2::VectorPow(v, in, p, 8);
                    for (int k = 0; k < 8; ++k)
                        wv[k] = VMax(1.0f - v[k], 0.0f);
                    ZKernelsAVX2::VectorPow(out, wv, q, 8);
                },
                x, y, [&](float* in, const float* xi) { *in = (*xi + o) * s; },
                [&](const float*, float z) { return Fma(1.0f - z, range, base); });
        };
        const auto powerSingle = [](float x)
        {
            const double* r = kPowerShape;
            const float u = (x + float(r[0])) * float(r[1]);
            return Fma(1.0f - std::pow(VMax(1.0f - std::pow(u, float(r[4])), 0.0f), float(r[5])), float(r[3]),
                       float(r[2]));
        };
        const auto sineLanes = [=](const float* x, float* y, int32_t n)
        {
            const double* r = kSineShape;
            const float o = float(r[1]), base = float(r[2]), range = float(r[3]), k = float(r[5]);
            chunks(
                n, [](float* in, float* out) { ZKernelsAVX2::VectorSin(out, in, 8); }, x, y,
                [&](float* in, const float* xi) { *in = Fma(*xi - o, k, -1.5707964f); },
                [&](const float*, float s) { return Fma(s, range, base); });
        };
        const auto sineSingle = [](float x)
        {
            const double* r = kSineShape;
            return Fma(std::sin(Fma(x - float(r[1]), float(r[5]), -1.5707964f)), float(r[3]), float(r[2]));
        };
        for (const double step : {kCurveStep, 1e-11})
        {
            filled("ShapePowerRamp", 104, LEVEL_KERNEL(ShapePowerRamp), kPowerShape, step, powerLanes, powerSingle,
                   2e-5);
            filled("ShapeStepsRamp", 107, LEVEL_KERNEL(ShapeStepsRamp), kStepsShape, step, stepsLanes, stepsSingle,
                   1e-6);
            filled("ShapeSineRamp", 115, LEVEL_KERNEL(ShapeSineRamp), kSineShape, step, sineLanes, sineSingle, 2e-6);
        }
        fourMap("ShapePowerMap", 105, LEVEL_KERNEL(ShapePowerMap), kPowerShape, powerLanes, powerSingle, 2e-5, true);
        fourMap("ShapeStepsMap", 108, LEVEL_KERNEL(ShapeStepsMap), kStepsShape, stepsLanes, stepsSingle, 1e-6, true);
        fourMap("ShapeSineMap", 116, LEVEL_KERNEL(ShapeSineMap), kSineShape, sineLanes, sineSingle, 2e-6, true);
        // Two-sided power: each element's side, then pow in doubles; the clamp takes 0 for a NaN.
        map(
            "ShapeTwoSidedPowerMap", 106, LEVEL_KERNEL(ShapeTwoSidedPowerMap), kTwoSidedPowerShape, 4,
            [](float xf, bool)
            {
                const double x = xf;
                const double* r = x < kTwoSidedPowerShape[12] ? kTwoSidedPowerShape : kTwoSidedPowerShape + 6;
                const double u = (x + r[0]) * r[1];
                const double w = CurveMax(1.0 - std::pow(u, r[4]), 0.0);
                return float(Fma(1.0 - std::pow(w, r[5]), r[3], r[2]));
            },
            1e-6);
    }
    return rows;
}

// Recursive filters: sections come from the shared designs (low-pass, high-pass, peaking; a1 and a2 with the sign
// they are added with) and start from a fixed state. The 256-bit cascade goes in passes of up to eight stages, and
// forms its pair records with the 256-bit product.
const CascadeForm kCascadeAvx2{8, &ZKernelsAVX2::MultiplySections};

// Block steps of four from blocksFrom samples on: u_k = b0*x_k + b1*x_(k-1) + b2*x_(k-2) (fused in that order),
// then per output U0*u0 + U1*u1 + U2*u2 + U3*u3 + Y2*y2 + Y1*y1 fused in that order and limited. The rows come
// from the all-pole response g_k = a1*g_(k-1) + a2*g_(k-2). The rest by per-sample steps.
template <typename T>
void SectionRef(const ZFilterCoefficients& c, ZFilterSectionState& s, const T* src, T* dst, int32_t n,
                int32_t blocksFrom)
{
    if (n <= 0)
        return;
    double g[5] = {1.0, c.a1};
    for (int k = 2; k < 5; ++k)
        g[k] = c.a1 * g[k - 1] + c.a2 * g[k - 2];
    const auto rowU = [&](int k, int j) { return j >= k ? g[j - k] : 0.0; };
    int32_t i = 0;
    if (n >= blocksFrom)
        for (; i + 4 <= n; i += 4)
        {
            const double xs[6] = {
                s.x2, s.x1, double(src[i]), double(src[i + 1]), double(src[i + 2]), double(src[i + 3])};
            double u[4], y[4];
            for (int k = 0; k < 4; ++k)
                u[k] = Fma(c.b2, xs[k], Fma(c.b1, xs[k + 1], c.b0 * xs[k + 2]));
            for (int j = 0; j < 4; ++j)
            {
                double v = rowU(0, j) * u[0];
                for (int k = 1; k < 4; ++k)
                    v = Fma(rowU(k, j), u[k], v);
                v = Fma(c.a2 * g[j], s.y2, v);
                y[j] = FilterLimit(Fma(g[j + 1], s.y1, v));
            }
            for (int j = 0; j < 4; ++j)
                dst[i + j] = T(y[j]);
            s = {y[3], xs[5], y[2], xs[4]};
        }
    for (; i < n; ++i)
        dst[i] = T(SectionSampleRef(c, s, double(src[i])));
}

// Groups of four through the pair's rows (as its look-ahead table holds them): rows 4 to 7 times the group's
// inputs, rows 0 to 3 times x1..x4, rows 8 to 11 times y1..y4, fused in that order, limited.
void FusedRef(ZSharedKernelState& pair, double* h, double* data, int32_t n)
{
    if (n <= 0)
        return;
    ZKernelsAVX2::DesignSectionCoefficients(&pair);
    const double* t = pair.lookAhead;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const double x[4] = {data[i], data[i + 1], data[i + 2], data[i + 3]};
        double y[4];
        for (int j = 0; j < 4; ++j)
        {
            double v = t[4 * 4 + j] * x[0];
            for (int k = 1; k < 4; ++k)
                v = Fma(t[(4 + k) * 4 + j], x[k], v);
            for (int k = 0; k < 4; ++k)
                v = Fma(t[k * 4 + j], h[k], v);
            for (int k = 0; k < 4; ++k)
                v = Fma(t[(8 + k) * 4 + j], h[4 + k], v);
            y[j] = FilterLimit(v);
        }
        for (int k = 0; k < 4; ++k)
        {
            data[i + k] = y[k];
            h[k] = x[3 - k];
            h[4 + k] = y[3 - k];
        }
    }
    for (; i < n; ++i)
        data[i] = FusedSampleRef(pair, h, data[i]);
}

// The four cascade forms of a slot (165 to 168) at a level.
void RunCascadeSlot(int32_t slot, int32_t level, CascadeRig& rig, int32_t count, const float* inF, float* outF,
                    const double* inD, double* outD, int32_t n)
{
    if (slot == 165)
        VK::BiquadCascade.KernelFor(level)(rig.c.data(), rig.s.data(), count, inF, outF, n, true);
    else if (slot == 166)
        VK::BiquadCascadeMulti.KernelFor(level)(rig.cp.data(), rig.sp.data(), count, inF, outF, n, true);
    else if (slot == 167)
        VK::BiquadCascadeDouble.KernelFor(level)(rig.c.data(), rig.s.data(), count, inD, outD, n, true);
    else
        VK::BiquadCascadeMultiDouble.KernelFor(level)(rig.cp.data(), rig.sp.data(), count, inD, outD, n, true);
}

std::vector<Row> FilterRows()
{
    std::vector<Row> rows;
    // One-pole recursion in groups of four.
    AddOnePoleRows(rows, 4, LEVEL_KERNEL(OnePole));

    // Double sections: slot 156 runs block steps from 8 samples on, slot 157 from the first group of four.
    AddDoubleSectionRows(rows, LEVEL_KERNEL(BiquadPairDouble), LEVEL_KERNEL(BiquadPairDoubleAlias),
                         [](int32_t slot, const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src,
                            double* dst, int32_t n) { SectionRef(c, s, src, dst, n, slot == 156 ? 8 : 4); });
    AddFusedPairRows(rows, LEVEL_KERNEL(BiquadInPlaceDouble), FusedRef);

    AddSoftClipRows(rows, LEVEL_KERNEL(BiquadSoftClip));

    // Set-up kernels, whatever the count: the pair product (slot 162), a section's look-ahead rows (163) and a pair's
    // (164). Results go to the first double array.
    for (const int32_t first : {0, 2, 3})
    {
        rows.push_back(PairProductRow(first, LEVEL_KERNEL(MultiplySections)));

        Row section{"ResetSectionState",
                    163,
                    [=](int32_t level, Io& io, int32_t)
                    {
                        ZFilterCoefficients c;
                        DesignFilterSection(c, first);
                        VK::ResetSectionState.KernelFor(level)(&c);
                        std::copy_n(c.lookAheadStorage, 24, io.D(0));
                        io.result[0] = c.lookAhead == c.lookAheadStorage ? 1.0 : 0.0;
                        io.result[1] = c.changed;
                    },
                    [=](Io& io, int32_t)
                    {
                        ZFilterCoefficients c;
                        DesignFilterSection(c, first);
                        double h[5] = {1.0, c.a1};
                        for (int k = 2; k < 5; ++k)
                            h[k] = c.a1 * h[k - 1] + c.a2 * h[k - 2];
                        double* t = io.D(0);
                        for (int i = 0; i < 4; ++i)
                        {
                            t[i] = c.a2 * h[i];
                            t[4 + i] = h[i + 1];
                            for (int j = 0; j < 4; ++j)
                                t[(2 + j) * 4 + i] = i >= j ? h[i - j] : 0.0;
                        }
                        io.result[0] = 1.0;
                        io.result[1] = 0.0;
                    },
                    -2,
                    2,
                    0.0,
                    -1,
                    false,
                    false};
        section.doubles = true;
        rows.push_back(std::move(section));

        rows.push_back(PairLookAheadRow(first, LEVEL_KERNEL(DesignSectionCoefficients)));
    }

    // Cascades: the four forms over sections in series, with and without fused pairs.
    AddCascadeRows(
        rows, {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {6, false}, {9, false}, {17, true}},
        RunCascadeSlot, kCascadeAvx2);
    return rows;
}

// The double-precision logarithm, exponential and sine of the double curve shapes, transcribed lane for lane.
namespace math64
{
uint64_t BitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}
double FromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

double Log(double u)
{
    const uint64_t bits = BitsOf(u);
    const double m = FromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    double e = double((bits >> 52) & 0x7FF) - 1023.0;
    double x;
    if (m > 0.7071067811865476)
    {
        e += 1.0;
        x = m - 1.0;
    }
    else
        x = (m - 1.0) + m;
    const double x2 = x * x, x4 = x2 * x2;
    const double p = Fma(Fma(4.70579119878881725854E0, x, 1.44989225341610930846E1), x2,
                         Fma(Fma(1.01875663804580931796E-4, x, 4.97494994976747001425E-1), x4,
                             Fma(1.79368678507819816313E1, x, 7.70838733755885391666E0)));
    const double q =
        Fma(Fma(4.52279145837532221105E1, x, 8.29875266912776603211E1), x2,
            Fma(x + 1.12873587189167450590E1, x4, Fma(7.11544750618563894466E1, x, 2.31251620126765340583E1)));
    const double ratio = ((x2 * x) * p) / q;
    double result = Fma(e, 0.693359375, Fma(e, -2.121944400546905827679E-4, ratio) + Fma(-0.5, x2, x));
    if (u < FromBits(0x0010000000000000ull))
        result = FromBits(0x7FF8000000000101ull);
    if ((bits & 0x7FF0000000000000ull) == 0)
        result = -std::numeric_limits<double>::infinity();
    if (!std::isfinite(u))
        result = u;
    if (bits == 0xFFF0000000000000ull)
        result = FromBits(0x7FF8000000000101ull);
    return result;
}

double Exp(double t)
{
    const double r = std::nearbyint(t * 1.4426950408889634);
    double x = Fma(-r, 0.693145751953125, t);
    x = Fma(-r, 1.42860682030941723212E-6, x);
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    double c[14];
    double factorial = 1.0;
    for (int k = 1; k < 14; ++k)
    {
        factorial *= k;
        c[k] = 1.0 / factorial;
    }
    const double z = Fma(Fma(Fma(c[13], x, c[12]), x4, Fma(Fma(c[11], x, c[10]), x2, Fma(c[9], x, c[8]))), x8,
                         Fma(Fma(Fma(c[7], x, c[6]), x2, Fma(c[5], x, c[4])), x4, Fma(Fma(c[3], x, c[2]), x2, x)));
    const double n = FromBits(BitsOf(r + 4503599627371519.0) << 52);
    double result = Fma(z, n, n);
    if (!(std::fabs(t) < 708.39))
        result = t < 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (std::isnan(t))
        result = t;
    return result;
}

double Sin(double a)
{
    const double xa = std::fabs(a);
    int32_t q = _mm_cvttsd_si32(_mm_set_sd(xa * 1.2732395447351628));
    q = int32_t((uint32_t(q) + 1u) & ~1u);
    const double yq = double(q);
    double r = Fma(-yq, 7.853981554508209228515625E-1, xa);
    r = Fma(-yq, 7.94662735614792836714E-9, r);
    r = Fma(-yq, 3.06161699786838294307E-17, r);
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const auto poly = [&](double c0, double c1, double c2, double c3, double c4, double c5)
    { return Fma(Fma(c3, z, c2), z2, Fma(Fma(c5, z, c4), z4, Fma(c1, z, c0))); };
    double s = Fma(z * r,
                   poly(-1.66666666666666307295E-1, 8.33333333332211858878E-3, -1.98412698295895385996E-4,
                        2.75573136213857245213E-6, -2.50507477628578072866E-8, 1.58962301576546568060E-10),
                   r);
    double c = Fma(z2,
                   poly(4.16666666666665929218E-2, -1.38888888888730564116E-3, 2.48015872888517045348E-5,
                        -2.75573141792967388112E-7, 2.08757008419747316778E-9, -1.13585365213876817300E-11),
                   Fma(-0.5, z, 1.0));
    if (q < 0 && std::isfinite(a))
    {
        s = 0.0;
        c = 1.0;
    }
    const double v = (q & 2) != 0 ? c : s;
    const uint64_t sign = ((uint64_t(uint32_t(q)) & 4u) << 61) ^ (BitsOf(a) & 0x8000000000000000ull);
    return FromBits(BitsOf(v) ^ sign);
}
}

// The double twins of the curve shapes (slots 127 to 150): the float shapes' formulas in doubles from the
// unrounded fields, chains of four lanes, blocks of 16 (Linear ramp, Quadratic, Cubic, Saw, Triangle), 8
// (OffsetQuartic) or 4 (SqrtQuadratic, the two-sided quartic, Square), and Steps, Power and Sine in blocks of
// four, one of two and a last single element. D(0) is written, maps read D(1).
std::vector<Row> DoubleCurveRows()
{
    std::vector<Row> rows;
    using RampKernel = VK::ShapeRampDoubleFn;
    using MapKernel = VK::ShapeMapDoubleFn;
    const auto add = [&](Row r)
    {
        r.doubles = true;
        rows.push_back(std::move(r));
    };
    // A ramp row: the positions chained over blocks of `block` from start + shift (the offset quartic's m).
    const auto ramp = [&](const char* name, int32_t slot, RampKernel (*kernel)(int32_t), const double* shape,
                          int32_t block, double shift, std::function<double(double x, bool lane)> value,
                          double tolerance)
    {
        add({name, slot,
             [=](int32_t level, Io& io, int32_t n) { kernel(level)(shape, io.D(0), kCurveStart, kCurveStep, n); },
             [=](Io& io, int32_t n)
             {
                 double next;
                 const auto x = RampValues(n, block, kCurveStart + shift, kCurveStep, &next, 4);
                 const int32_t main = n - n % block;
                 Each(n, [&](int32_t i) { io.D(0)[i] = value(x[i], i < main); });
             },
             -2, 2, tolerance});
    };
    const auto map = [&](const char* name, int32_t slot, MapKernel (*kernel)(int32_t), const double* shape,
                         int32_t block, std::function<double(double x, bool lane)> value, double tolerance)
    {
        add({name, slot, [=](int32_t level, Io& io, int32_t n) { kernel(level)(shape, io.D(0), io.D(1), n); },
             [=](Io& io, int32_t n)
             {
                 const int32_t main = n - n % block;
                 Each(n, [&](int32_t i) { io.D(0)[i] = value(io.D(1)[i], i < main); });
             },
             -2, 2, tolerance, 1});
    };
    const auto quadratic = [](double x, bool)
    { return Fma(Fma(kQuadraticShape[0], x, kQuadraticShape[1]), x, kQuadraticShape[2]); };
    const auto saw = [](double x, bool)
    {
        const double v = (x - kSawShape[1]) * kSawShape[4];
        return Fma(v - std::floor(v), kSawShape[3], kSawShape[2]);
    };
    const auto triangle = [](double x, bool)
    {
        const double v = (x - kTriangleShape[1]) * kTriangleShape[5];
        const double f = v - std::floor(v);
        return Fma(1.0 - std::fabs(Fma(f, 2.0, -1.0)), kTriangleShape[3], kTriangleShape[2]);
    };
    const auto square = [](double x)
    {
        const int32_t period = _mm_cvttsd_si32(_mm_set_sd((x - kSquareShape[1]) * kSquareShape[5]));
        return (period & 1) != 0 ? kSquareShape[3] : kSquareShape[2];
    };
    // Steps: 32-bit truncation in the vector blocks, floating-point truncation for the last element.
    const auto steps = [](double x, bool lane)
    {
        const double v = (x - kStepsShape[1]) * kStepsShape[4];
        const double t = lane ? double(_mm_cvttsd_si32(_mm_set_sd(v))) : std::trunc(v);
        return Fma(t, kStepsShape[5], kStepsShape[2]);
    };
    {
        const double k = kLinearShape[2], c = kLinearShape[1];
        add({"ShapeLinearRampDouble", 127,
             [](int32_t level, Io& io, int32_t n)
             { VK::ShapeLinearRampDouble.KernelFor(level)(kLinearShape, io.D(0), kCurveStart, kCurveStep, n); },
             [=](Io& io, int32_t n)
             {
                 double next;
                 const auto v = RampValues(n, 16, Fma(k, kCurveStart, c), k * kCurveStep, &next, 4);
                 Each(n, [&](int32_t i) { io.D(0)[i] = v[i]; });
             },
             -2, 2, 1e-12});
    }
    map(
        "ShapeLinearMapDouble", 128, LEVEL_KERNEL(ShapeLinearMapDouble), kLinearShape, 16,
        [](double x, bool) { return Fma(x, kLinearShape[2], kLinearShape[1]); }, 1e-12);
    ramp("ShapeQuadraticRampDouble", 129, LEVEL_KERNEL(ShapeQuadraticRampDouble), kQuadraticShape, 16, 0.0, quadratic,
         1e-12);
    map("ShapeQuadraticMapDouble", 130, LEVEL_KERNEL(ShapeQuadraticMapDouble), kQuadraticShape, 16, quadratic, 1e-12);
    ramp(
        "ShapeSqrtQuadraticRampDouble", 131, LEVEL_KERNEL(ShapeSqrtQuadraticRampDouble), kSqrtQuadraticShape, 4, 0.0,
        [](double x, bool) { return SqrtQuadraticValue(x); }, 1e-12);
    map(
        "ShapeSqrtQuadraticMapDouble", 132, LEVEL_KERNEL(ShapeSqrtQuadraticMapDouble), kSqrtQuadraticShape, 4,
        [](double x, bool) { return SqrtQuadraticValue(x); }, 1e-12);
    ramp(
        "ShapeCubicRampDouble", 133, LEVEL_KERNEL(ShapeCubicRampDouble), kCubicShape, 16, 0.0,
        [](double x, bool) { return CubicValue(x); }, 1e-12);
    map(
        "ShapeCubicMapDouble", 134, LEVEL_KERNEL(ShapeCubicMapDouble), kCubicShape, 16,
        [](double x, bool) { return CubicValue(x); }, 1e-12);
    ramp(
        "ShapeOffsetQuarticRampDouble", 135, LEVEL_KERNEL(ShapeOffsetQuarticRampDouble), kOffsetQuarticShape, 8,
        kOffsetQuarticShape[0], [](double m, bool lane) { return QuarticValue(kOffsetQuarticShape, m, lane, false); },
        1e-12);
    map(
        "ShapeOffsetQuarticMapDouble", 136, LEVEL_KERNEL(ShapeOffsetQuarticMapDouble), kOffsetQuarticShape, 8,
        [](double x, bool lane) { return QuarticValue(kOffsetQuarticShape, x + kOffsetQuarticShape[0], lane, false); },
        1e-12);
    map(
        "ShapeTwoSidedQuadraticMapDouble", 137, LEVEL_KERNEL(ShapeTwoSidedQuadraticMapDouble), kTwoSidedShape, 4,
        [](double x, bool lane)
        {
            const double* side = x >= kTwoSidedShape[12] ? kTwoSidedShape + 6 : kTwoSidedShape;
            return QuarticValue(side, x + side[0], lane, true);
        },
        1e-12);
    map(
        "ShapeTwoSidedPowerMapDouble", 140, LEVEL_KERNEL(ShapeTwoSidedPowerMapDouble), kTwoSidedPowerShape, 4,
        [](double x, bool)
        {
            const double* r = x < kTwoSidedPowerShape[12] ? kTwoSidedPowerShape : kTwoSidedPowerShape + 6;
            const double u = (x + r[0]) * r[1];
            const double w = CurveMax(1.0 - std::pow(u, r[4]), 0.0);
            return Fma(1.0 - std::pow(w, r[5]), r[3], r[2]);
        },
        1e-12);
    for (const double step : {kCurveStep, 1e-11})
        add({"ShapeStepsRampDouble", 141,
             [=](int32_t level, Io& io, int32_t n)
             { VK::ShapeStepsRampDouble.KernelFor(level)(kStepsShape, io.D(0), kCurveStart, step, n); },
             [=](Io& io, int32_t n)
             {
                 std::vector<double> x(std::max(n, 0), kCurveStart);
                 // The table's ramp: the widest build this processor runs.
                 if (std::fabs(step) >= 1e-10)
                     VK::RampDouble(x.data(), n, kCurveStart, step);
                 Each(n, [&](int32_t i) { io.D(0)[i] = steps(x[i], i < n - n % 2); });
             },
             -2, 2, 1e-12});
    map("ShapeStepsMapDouble", 142, LEVEL_KERNEL(ShapeStepsMapDouble), kStepsShape, 2, steps, 1e-12);
    // Block g's positions are fma(step, g, start) + j * step; the rest is chained.
    add({"ShapeSquareRampDouble", 143,
         [](int32_t level, Io& io, int32_t n)
         { VK::ShapeSquareRampDouble.KernelFor(level)(kSquareShape, io.D(0), kCurveStart, kCurveStep, n); },
         [=](Io& io, int32_t n)
         {
             const int32_t main = n - n % 4;
             double x = Fma(kCurveStep, double(main), kCurveStart);
             Each(n,
                  [&](int32_t i)
                  {
                      if (i < main)
                          io.D(0)[i] =
                              square(Fma(kCurveStep, double(i - i % 4), kCurveStart) + double(i % 4) * kCurveStep);
                      else
                      {
                          io.D(0)[i] = square(x);
                          x += kCurveStep;
                      }
                  });
         },
         -2, 2, 0.0});
    map(
        "ShapeSquareMapDouble", 144, LEVEL_KERNEL(ShapeSquareMapDouble), kSquareShape, 4,
        [=](double x, bool) { return square(x); }, 0.0);
    ramp("ShapeSawRampDouble", 145, LEVEL_KERNEL(ShapeSawRampDouble), kSawShape, 16, 0.0, saw, 1e-12);
    map("ShapeSawMapDouble", 146, LEVEL_KERNEL(ShapeSawMapDouble), kSawShape, 16, saw, 1e-12);
    ramp("ShapeTriangleRampDouble", 147, LEVEL_KERNEL(ShapeTriangleRampDouble), kTriangleShape, 16, 0.0, triangle,
         1e-12);
    map("ShapeTriangleMapDouble", 148, LEVEL_KERNEL(ShapeTriangleMapDouble), kTriangleShape, 16, triangle, 1e-12);
    // Power and Sine: blocks of four and one of two by the vector logarithm, exponential and sine, the last element
    // by pow or sin; the ramps fill their positions first.
    const auto power = [](double x, bool lane)
    {
        const double* r = kPowerShape;
        const double u = (x + r[0]) * r[1];
        if (!lane)
            return Fma(1.0 - std::pow(CurveMax(1.0 - std::pow(u, r[4]), 0.0), r[5]), r[3], r[2]);
        const double w = CurveMax(1.0 - math64::Exp(r[4] * math64::Log(u)), 0.0);
        return Fma(1.0 - math64::Exp(r[5] * math64::Log(w)), r[3], r[2]);
    };
    const auto sine = [](double x, bool lane)
    {
        const double* r = kSineShape;
        const double a = Fma(x - r[1], r[5], -1.5707963267948966);
        return Fma(lane ? math64::Sin(a) : std::sin(a), r[3], r[2]);
    };
    for (const double step : {kCurveStep, 1e-11})
    {
        add({"ShapePowerRampDouble", 138,
             [=](int32_t level, Io& io, int32_t n)
             { VK::ShapePowerRampDouble.KernelFor(level)(kPowerShape, io.D(0), kCurveStart, step, n); },
             [=](Io& io, int32_t n)
             {
                 std::vector<double> x(std::max(n, 0), kCurveStart);
                 if (std::fabs(step) >= 1e-10)
                     VK::RampDouble(x.data(), n, kCurveStart, step);
                 Each(n, [&](int32_t i) { io.D(0)[i] = power(x[i], i < n - n % 2); });
             },
             -2, 2, 1e-12});
        add({"ShapeSineRampDouble", 149,
             [=](int32_t level, Io& io, int32_t n)
             { VK::ShapeSineRampDouble.KernelFor(level)(kSineShape, io.D(0), kCurveStart, step, n); },
             [=](Io& io, int32_t n)
             {
                 std::vector<double> x(std::max(n, 0), kCurveStart);
                 if (std::fabs(step) >= 1e-10)
                     VK::RampDouble(x.data(), n, kCurveStart, step);
                 Each(n, [&](int32_t i) { io.D(0)[i] = sine(x[i], i < n - n % 2); });
             },
             -2, 2, 1e-12});
    }
    map("ShapePowerMapDouble", 139, LEVEL_KERNEL(ShapePowerMapDouble), kPowerShape, 2, power, 1e-12);
    map("ShapeSineMapDouble", 150, LEVEL_KERNEL(ShapeSineMapDouble), kSineShape, 2, sine, 1e-12);
    return rows;
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows = ArrayRows();
    for (Row& r : DoubleRows())
        rows.push_back(std::move(r));
    for (Row& r : StereoRows())
        rows.push_back(std::move(r));
    for (Row& r : BlockRows())
        rows.push_back(std::move(r));
    for (Row& r : GeneratorRows())
        rows.push_back(std::move(r));
    for (Row& r : WavetableRows())
        rows.push_back(std::move(r));
    for (Row& r : CurveRows())
        rows.push_back(std::move(r));
    for (Row& r : DoubleCurveRows())
        rows.push_back(std::move(r));
    for (Row& r : WaveformRows())
        rows.push_back(std::move(r));
    for (Row& r : FilterRows())
        rows.push_back(std::move(r));
    return rows;
}

class ZAvx2KernelsTest : public ZKernelTest
{
};

// The 256-bit kernels against their references and the SSE2 build; arrays with room for a 34 x 34 matrix.
const WideBuild kAvx2Build{
    kAvx2, {kSse2}, size_t(kHistory) + 1160 + 40, [](int32_t) { return size_t(kLongest) * 260 + 64; }};

TEST_F(ZAvx2KernelsTest, EveryBuiltSlotMatchesItsFormulaAndTheSse2Build)
{
    SKIP_WITHOUT_AVX2();
    CheckRows(kAvx2Build, AllRows(), kCounts, 1);
}

TEST_F(ZAvx2KernelsTest, SpecialValuesFollowTheFormula)
{
    SKIP_WITHOUT_AVX2();
    CheckSpecials(kAvx2Build, AllRows(), {0, 1, 9, 33, 65, 1024, 1025, 1029}, 5000);
}

// The rows whose formula every build shares (no fused step, no rounding of the build's own), run for the SSE2 build:
// its kernels of these slots bit for bit at every count and offset, in place where the row allows it, and with the
// special values.
TEST_F(ZAvx2KernelsTest, Sse2BuildOfTheSharedFormulasMatchesThemBitForBit)
{
    std::vector<Row> rows;
    for (Row& r : AllRows())
        if (r.tolerance == 0.0)
            rows.push_back(std::move(r));
    const WideBuild sse2{kSse2, {}, kAvx2Build.arrayFloats, kAvx2Build.wideFloats};
    CheckRows(sse2, rows, kCounts, 8000);
    CheckSpecials(sse2, rows, {0, 1, 9, 33, 65, 1024, 1025}, 7000);
}

// Which slots run a 256-bit kernel of their own at level 8 (the rest keep the SSE2 kernel there); every level
// below 8 runs the SSE2 kernel, and level 8 takes exactly the kernel the rows above test.
TEST(ZAvx2Binding, LevelEightBindsTheWideKernelOfEveryBuiltSlot)
{
    std::set<int32_t> tested;
    for (const Row& row : AllRows())
        tested.insert(row.slot);
    std::set<int32_t> wide;
    for (int32_t slot = 0; slot < VK::kSlotCount; ++slot)
    {
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(slot);
        for (int32_t level = 0; level < kAvx2; ++level)
            EXPECT_EQ(info->kernelFor(level), info->kernelFor(0)) << info->name << " level " << level;
        if (info->kernelFor(kAvx2) != info->kernelFor(0))
            wide.insert(slot);
    }
    // Slots that already had a 256-bit kernel before this build (the single-line section, detectors, stretch) are
    // not in the rows.
    for (int32_t slot : tested)
        EXPECT_TRUE(wide.count(slot) == 1u) << VK::SlotInfo(slot)->name << " at level 8";
    // Slot 89 shares slot 49's kernel.
    EXPECT_EQ(VK::SlotInfo(89)->kernelFor(kAvx2), VK::SlotInfo(49)->kernelFor(kAvx2));
    EXPECT_NE(VK::SlotInfo(89)->kernelFor(0), VK::SlotInfo(49)->kernelFor(0));
}

TEST(ZAvx2Binding, TheTableRunsTheWideKernelOnThisProcessor)
{
    SKIP_WITHOUT_AVX2();
    VK::Prepare();
    EXPECT_EQ(VK::Negate.Load(), VK::Negate.KernelFor(GetCPUFeatureLevel()));
    EXPECT_EQ(VK::Negate.KernelFor(kAvx2), &ZKernelsAVX2::Negate);
    // A processor above level 8 without a 512-bit kernel of the slot runs the 256-bit one.
    if (GetCPUFeatureLevel() > kAvx2)
    {
        EXPECT_EQ(VK::ClampChannels.Load(), &ZKernelsAVX2::ClampChannels);
    }
}

// The examples of the ramp rule: lane starts advanced by whole vectors, the tail restarted by a fused step.
TEST_F(ZAvx2KernelsTest, RampRuleExamples)
{
    SKIP_WITHOUT_AVX2();
    const auto ramp = VK::Ramp.KernelFor(kAvx2);
    std::vector<float> x(40, -9.0f);
    EXPECT_EQ(ramp(x.data(), 3, 0.0, 0.5), 1.5);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 0.5f);
    EXPECT_EQ(x[2], 1.0f);
    EXPECT_EQ(x[3], -9.0f);
    EXPECT_EQ(ramp(x.data(), 0, 2.0, 0.5), 2.0);
    EXPECT_EQ(ramp(x.data(), -5, 2.0, 0.5), 2.0);

    const double start = 0.1, step = 0.01;
    const double next = ramp(x.data(), 40, start, step);
    const double step8 = 8 * step;
    for (int k = 0; k < 8; ++k)
    {
        double lane = std::fma(double(k), step, start);
        for (int v = 0; v < 4; ++v, lane += step8)
            EXPECT_EQ(x[8 * v + k], float(lane)) << 8 * v + k;
    }
    const double tail = std::fma(32.0, step, start);
    EXPECT_EQ(x[32], float(tail));
    EXPECT_EQ(x[33], float(tail + step));
    double after = tail;
    for (int i = 32; i < 40; ++i)
        after += step;
    EXPECT_EQ(next, after);
    EXPECT_EQ(ramp(x.data(), 32, start, step), std::fma(32.0, step, start));

    // MulRamp: 0, 0.25, ... over ones, next gain 1.25.
    std::vector<float> ones(5, 1.0f), out(5);
    EXPECT_EQ(VK::MulRamp.KernelFor(kAvx2)(out.data(), ones.data(), 5, 0.0, 0.25), 1.25);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(ZAvx2KernelsTest, ArrayExamples)
{
    SKIP_WITHOUT_AVX2();
    std::vector<float> src = {-0.25f, 3.0f, -1e-9f}, dst(3);
    VK::Frac.KernelFor(kAvx2)(dst.data(), src.data(), 3);
    EXPECT_EQ(dst, (std::vector<float>{0.75f, 0.0f, 1.0f}));

    std::vector<float> wild(40, 5.0f), clamped(40);
    VK::Clamp.KernelFor(kAvx2)(clamped.data(), wild.data(), 40, 1.0f, -1.0f);
    for (float v : clamped)
        EXPECT_EQ(v, 1.0f);

    std::vector<float> quiet(100, 0.0f);
    quiet[77] = 2e-8f;
    EXPECT_TRUE(VK::AnyAboveThreshold.KernelFor(kAvx2)(quiet.data(), 100, 1e-8f));
    quiet[77] = kNaN;
    EXPECT_FALSE(VK::AnyAboveThreshold.KernelFor(kAvx2)(quiet.data(), 100, 1e-8f));
    EXPECT_FALSE(VK::AnyAboveThreshold.KernelFor(kAvx2)(quiet.data(), 0, 1e-8f));

    // Two blocks of a second difference continue one another.
    const std::vector<float> x = RandomValues<float>(47, 3, -1.0f, 1.0f);
    std::vector<float> whole(47), parts(47);
    float s1 = 0.5f, p1 = 0.25f, s2 = 0.5f, p2 = 0.25f;
    VK::SecondDifference.KernelFor(kAvx2)(whole.data(), x.data(), 47, s1, p1);
    VK::SecondDifference.KernelFor(kAvx2)(parts.data(), x.data(), 40, s2, p2);
    VK::SecondDifference.KernelFor(kAvx2)(parts.data() + 40, x.data() + 40, 7, s2, p2);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(p1, p2);

    std::vector<float> pairs = {1, 2, 3, 4, 5}, even(3, -1.0f), odd(3, -1.0f);
    VK::Deinterleave.KernelFor(kAvx2)(even.data(), odd.data(), pairs.data(), 5);
    EXPECT_EQ(even, (std::vector<float>{1, 3, -1}));
    EXPECT_EQ(odd, (std::vector<float>{2, 4, -1}));

    std::vector<float> a = {1, 2}, b = {3, 4}, c(2);
    VK::ComplexMulConj.KernelFor(kAvx2)(c.data(), a.data(), b.data(), 1);
    EXPECT_EQ(c, (std::vector<float>{11, 2}));

    std::vector<float> lo = {-1, 0, 5}, mapped(3);
    VK::AddMulClamp.KernelFor(kAvx2)(mapped.data(), lo.data(), 3, 1.0f, 2.0f, -1.0f, 1.0f);
    EXPECT_EQ(mapped, (std::vector<float>{0, 1, 1}));

    std::vector<double> ramp(17);
    EXPECT_EQ(VK::RampDouble.KernelFor(kAvx2)(ramp.data(), 3, 1.0, -0.25), 0.25);
    EXPECT_EQ(std::vector<double>(ramp.begin(), ramp.begin() + 3), (std::vector<double>{1.0, 0.75, 0.5}));
    VK::RampDouble.KernelFor(kAvx2)(ramp.data(), 17, 1.0, -0.1);
    EXPECT_EQ(ramp[16], std::fma(16.0, -0.1, 1.0));
    std::vector<double> pairs2 = {3, 4, 0, 0, 1e-6, 0, 1, 2}, unit(8);
    VK::ComplexNormalizeDouble.KernelFor(kAvx2)(unit.data(), pairs2.data(), 4);
    EXPECT_NEAR(unit[0], 0.6, 1e-15);
    EXPECT_NEAR(unit[1], 0.8, 1e-15);
    EXPECT_EQ(unit[2], 0.0);
    EXPECT_EQ(unit[3], 0.0);
    EXPECT_NEAR(unit[4], 0.1, 1e-15);
    std::vector<double> turned = pairs2;
    for (int k = 0; k < 4; ++k)
        VK::ComplexMulJDouble.KernelFor(kAvx2)(turned.data(), turned.data(), 4);
    EXPECT_EQ(turned, pairs2);
    double zero = 0.0;
    VK::NegateDouble.KernelFor(kAvx2)(&zero, 1);
    EXPECT_TRUE(std::signbit(zero));
}

// The convolution with 16 taps over 13 outputs: eight from the wide part, four from the four-wide part, one tap
// by tap; each is the full sum up to rounding.
TEST_F(ZAvx2KernelsTest, ConvolutionPartsEachApplyEveryTap)
{
    SKIP_WITHOUT_AVX2();
    const std::vector<float> history = RandomValues<float>(13 + 15, 4, -1.0f, 1.0f);
    const std::vector<float> h = RandomValues<float>(16, 5, -1.0f, 1.0f);
    const float* x = history.data() + 15;
    for (const int32_t m : {16, 0, 12, 5})
    {
        std::vector<float> y(13, 0.5f);
        VK::DirectConvolve.KernelFor(kAvx2)(x, y.data(), 13, h.data(), m);
        for (int32_t j = 0; j < 13; ++j)
        {
            double sum = 0.5;
            for (int32_t i = 0; i < m; ++i)
                sum += double(h[i]) * x[j - i];
            EXPECT_NEAR(y[j], sum, 1e-5) << "m=" << m << " j=" << j;
        }
    }
}

// The vector math, lane for lane, against a scalar transcription of the routines.
namespace math
{
uint32_t BitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}
float FromBits(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

float Sin(float x, bool cosine, bool overflowInGroup)
{
    const float xa = std::fabs(x);
    const float product = xa * 1.2732395f;
    int32_t q = product < 2147483648.0f ? int32_t(product) : INT32_MIN;  // NaN compares false
    q = int32_t((uint32_t(q) + 1u) & ~1u);
    const float yq = float(q);
    float r = Fma(-yq, 0.78515625f, xa);
    r = Fma(-yq, 2.4187564849853515625E-4f, r);
    r = Fma(-yq, 3.77489497744594108E-8f, r);
    const float r2 = r * r, r3 = r2 * r, r4 = r2 * r2;
    float s = Fma(Fma(r4, -1.9515295891E-4f, Fma(8.3321608736E-3f, r2, -1.6666654611E-1f)), r3, r);
    float c = Fma(Fma(r4, 2.443315711809948E-5f, Fma(-1.388731625493765E-3f, r2, 4.166664568298827E-2f)), r4,
                  Fma(-0.5f, r2, 1.0f));
    if (overflowInGroup && q < 0)
    {
        s = 0.0f;
        c = 1.0f;
    }
    if (!cosine)
    {
        const float v = (q & 2) ? c : s;
        const uint32_t sign = ((uint32_t(q) & 4u) << 29) ^ (BitsOf(x) & 0x80000000u);
        return FromBits(BitsOf(v) ^ sign);
    }
    const float v = (q & 2) ? s : c;
    return FromBits(BitsOf(v) ^ ((uint32_t(q + 2) & 4u) << 29));
}

float Log(float u)
{
    const uint32_t bits = BitsOf(u);
    const float m = FromBits((bits & 0x007FFFFFu) | 0x3F000000u);
    float e = float(int32_t((bits >> 23) & 0xFF) - 127);
    float x;
    if (m > FromBits(0x3F3504F3u))
    {
        e += 1.0f;
        x = m - 1.0f;
    }
    else
        x = (m - 1.0f) + m;
    const float x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const float p =
        Fma(Fma(Fma(-1.1514610310E-1f, x, 1.1676998740E-1f), x2, Fma(-1.2420140846E-1f, x, 1.4249322787E-1f)), x4,
            Fma(Fma(-1.6668057665E-1f, x, 2.0000714765E-1f), x2,
                Fma(x8, 7.0376836292E-2f, Fma(-2.4999993993E-1f, x, 3.3333331174E-1f))));
    const float r = (x2 * x) * p;
    float result = Fma(e, 0.693359375f, Fma(e, -2.12194440E-4f, r) + Fma(-0.5f, x2, x));
    if (u < FromBits(0x00800000u))
        result = FromBits(0x7FC00101u);
    if ((bits & 0x7F800000u) == 0)
        result = -kInf;
    if (!std::isfinite(u))
        result = u;
    if (bits == 0xFF800000u)
        result = FromBits(0x7FC00101u);
    return result;
}

float Exp(float t) { return ExpReduced(t, std::nearbyint(t * 1.442695f)); }

// The exponential with its reduction integer r chosen by the caller.
float ExpReduced(float t, float r)
{
    float x = Fma(-r, 0.693359375f, t);
    x = Fma(-r, -2.12194440E-4f, x);
    const float x2 = x * x, x4 = x2 * x2;
    const float q = Fma(Fma(1.0f / 120.0f, x, 1.0f / 24.0f), x2,
                        Fma(Fma(1.0f / 5040.0f, x, 1.0f / 720.0f), x4, Fma(1.0f / 6.0f, x, 0.5f)));
    const float z = Fma(q, x2, x);
    const float n = FromBits(BitsOf(r + 8388735.0f) << 23);
    float result = Fma(z, n, n);
    if (std::isnan(t))
        return t;
    if (!(std::fabs(t) < 87.3f))
        result = (BitsOf(t) & 0x80000000u) ? 0.0f : kInf;
    return result;
}
}

std::vector<float> MathInputs()
{
    std::vector<float> v = RandomValues<float>(4096, 11, -30.0f, 30.0f);
    const std::vector<float> small = RandomValues<float>(1024, 12, -1.0f, 1.0f);
    v.insert(v.end(), small.begin(), small.end());
    for (float special :
         {0.0f,    -0.0f, 1.0f,   2.0f, 1.5707964f, 3.1415927f, -3.1415927f, kInf,    -kInf,  kNaN,  1e-40f,
          -1e-40f, 1e10f, -1e10f, 3e9f, 88.0f,      -88.0f,     87.3f,       -87.29f, 1e-30f, -1.0f, 0.5f})
        v.push_back(special);
    while (v.size() % 8 != 0)
        v.push_back(0.25f);
    return v;
}

TEST_F(ZAvx2KernelsTest, VectorMathMatchesItsScalarTranscription)
{
    SKIP_WITHOUT_AVX2();
    const std::vector<float> x = MathInputs();
    const int32_t n = int32_t(x.size());
    std::vector<float> sine(n), cosine(n), logarithm(n), exponential(n);
    ZKernelsAVX2::VectorSin(sine.data(), x.data(), n);
    ZKernelsAVX2::VectorCos(cosine.data(), x.data(), n);
    ZKernelsAVX2::VectorLog(logarithm.data(), x.data(), n);
    ZKernelsAVX2::VectorExp(exponential.data(), x.data(), n);
    for (int32_t g = 0; g < n; g += 8)
    {
        // The overflow correction applies to a whole group once one finite lane needs it.
        bool overflow = false;
        for (int32_t i = g; i < g + 8; ++i)
            overflow |= std::isfinite(x[i]) && !(std::fabs(x[i]) * 1.2732395f < 2147483648.0f);
        for (int32_t i = g; i < g + 8; ++i)
        {
            EXPECT_TRUE(SameBits(sine[i], math::Sin(x[i], false, overflow))) << "sin " << x[i];
            EXPECT_TRUE(SameBits(cosine[i], math::Sin(x[i], true, overflow))) << "cos " << x[i];
            EXPECT_EQ(math::BitsOf(logarithm[i]), math::BitsOf(math::Log(x[i]))) << "log " << x[i];
            EXPECT_TRUE(SameBits(exponential[i], math::Exp(x[i]))) << "exp " << x[i];
        }
    }
}

TEST_F(ZAvx2KernelsTest, VectorMathExamples)
{
    SKIP_WITHOUT_AVX2();
    const auto one = [](void (*f)(float*, const float*, int32_t), float x)
    {
        float in[8], out[8];
        std::fill(in, in + 8, x);
        f(out, in, 8);
        return out[0];
    };
    const auto ulps = [](float a, float b) { return std::abs(int64_t(math::BitsOf(a)) - int64_t(math::BitsOf(b))); };
    EXPECT_EQ(math::BitsOf(one(ZKernelsAVX2::VectorSin, 0.0f)), 0u);
    EXPECT_EQ(one(ZKernelsAVX2::VectorCos, 0.0f), 1.0f);
    for (float x : {0.3f, 1.0f, 2.5f, 7.0f, 1000.0f})
        EXPECT_EQ(math::BitsOf(one(ZKernelsAVX2::VectorSin, -x)),
                  math::BitsOf(one(ZKernelsAVX2::VectorSin, x)) ^ 0x80000000u);
    EXPECT_LE(ulps(one(ZKernelsAVX2::VectorSin, 1.5707964f), 1.0f), 1);
    EXPECT_LE(ulps(one(ZKernelsAVX2::VectorCos, 3.1415927f), -1.0f), 1);
    EXPECT_EQ(one(ZKernelsAVX2::VectorSin, 3e9f), 0.0f);
    EXPECT_EQ(std::fabs(one(ZKernelsAVX2::VectorCos, 3e9f)), 1.0f);
    EXPECT_EQ(one(ZKernelsAVX2::VectorLog, 1.0f), 0.0f);
    EXPECT_LE(ulps(one(ZKernelsAVX2::VectorLog, 2.0f), 0.6931472f), 1);
    EXPECT_EQ(one(ZKernelsAVX2::VectorLog, 0.0f), -kInf);
    EXPECT_EQ(math::BitsOf(one(ZKernelsAVX2::VectorLog, -1.0f)), 0x7FC00101u);
    EXPECT_EQ(math::BitsOf(one(ZKernelsAVX2::VectorLog, -kInf)), 0x7FC00101u);
    EXPECT_EQ(one(ZKernelsAVX2::VectorLog, kInf), kInf);
    EXPECT_EQ(one(ZKernelsAVX2::VectorExp, 0.0f), 1.0f);
    EXPECT_LE(ulps(one(ZKernelsAVX2::VectorExp, 1.0f), 2.7182817f), 1);
    EXPECT_EQ(one(ZKernelsAVX2::VectorExp, 88.0f), kInf);
    EXPECT_EQ(one(ZKernelsAVX2::VectorExp, -88.0f), 0.0f);

    float base[8] = {0, 0, 1, 1, 2, 4, 0.5f, 9}, e[8] = {2, 0.5f, 3, 0.1f, 3, 0.5f, 2, 0.5f}, p[8];
    ZKernelsAVX2::VectorPow(p, base, e, 8);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 1.0f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_NEAR(p[4], 8.0f, 1e-5f);
    EXPECT_NEAR(p[5], 2.0f, 1e-6f);
    EXPECT_NEAR(p[6], 0.25f, 1e-6f);
    EXPECT_NEAR(p[7], 3.0f, 1e-5f);

    float a[8] = {1, 2, -3, 10, 1e-3f, 7, 1, 5}, b[8] = {3, 7, 9, -0.1f, 3e-3f, 7, 1e6f, 0.2f}, q[8];
    ZKernelsAVX2::VectorQuotient(q, a, b, 8);
    EXPECT_NEAR(q[0], 0.33333334f, std::ldexp(1.0f, -22));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(q[k], a[k] / b[k], std::fabs(a[k] / b[k]) * std::ldexp(1.0f, -22)) << k;
}

// Block splits of cascades; the uneven ones cross the 256-sample pieces of the float forms.
TEST_F(ZAvx2KernelsTest, CascadesGiveTheSameBitsInAnyBlockSplit)
{
    SKIP_WITHOUT_AVX2();
    CheckCascadeSplits(700, {{700}, {1}, {3, 8, 13}, {255, 2, 300}, {7, 4, 260, 1}},
                       {{1, false}, {2, false}, {2, true}, {5, true}, {9, false}, {12, true}}, RunCascadeSlot, kAvx2,
                       std::nullopt);
}
}
}

#undef LEVEL_KERNEL
