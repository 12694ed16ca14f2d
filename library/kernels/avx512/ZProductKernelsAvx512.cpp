// The 512-bit build of the product and mix kernels: two-destination products, products with a constant, mixes by
// constant, per-sample and ramped gains, linear interpolation, the conjugate complex product and the fourth power.
// Compiled for AVX-512 (library/CMakeLists.txt); reached only through the table on processors of level 9.

#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

#include <cstdint>

namespace ZKernelsAVX512
{
using namespace support;

// The product is complete before either store, so src may be the same array as d1 or d2. An
// overlap shifted by some samples is different, because a store could change input that a later
// step still has to read.
void ScaleToTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto c = Mul(Splat(t, k), Get(t, src + i));
                   Put(d2 + i, c);
                   Put(d1 + i, c);
               });
}

// Product and sum round separately here, and both sums share one product. The store to d1 comes
// before the load of d2, so passing one array for both adds the product twice: 1 with k = 0.5 and
// src = 2 becomes 3.
void ScaleAccumulateTwo(float* d1, float* d2, const float* src, int32_t n, float k)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto c = Mul(Splat(t, k), Get(t, src + i));
                   Put(d1 + i, Plus(Get(t, d1 + i), c));
                   Put(d2 + i, Plus(Get(t, d2 + i), c));
               });
}

void MulToTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto c = Mul(Get(t, a + i), Get(t, b + i));
                   Put(d2 + i, c);
                   Put(d1 + i, c);
               });
}

void MulAccumulateTwo(float* d1, float* d2, const float* a, const float* b, int32_t n)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto c = Mul(Get(t, a + i), Get(t, b + i));
                   Put(d1 + i, Plus(Get(t, d1 + i), c));
                   Put(d2 + i, Plus(Get(t, d2 + i), c));
               });
}

// The grouping is (k * a) * b, and another order can change the result: with k = 1e-30 and a = b =
// 1e30 this gives about 1e30, while a * b first would overflow to infinity.
void MulMulConst(float* dst, const float* a, const float* b, int32_t n, float k)
{
    Widths<64>(n, [&](int32_t i, auto t) { Put(dst + i, Mul(Mul(Splat(t, k), Get(t, a + i)), Get(t, b + i))); });
}

// Only k * a is rounded on its own; its product with b joins the old dst value in one fused step.
void MulMulConstAdd(float* dst, const float* a, const float* b, int32_t n, float k)
{
    Widths<64>(n, [&](int32_t i, auto t)
               { Put(dst + i, Fused(Mul(Splat(t, k), Get(t, a + i)), Get(t, b + i), Get(t, dst + i))); });
}

// ka * a is rounded first and kb * b is fused onto it, so exchanging the two inputs together with
// their gains may change the last bit.
void MixTwo(float* dst, const float* a, const float* b, int32_t n, float ka, float kb)
{
    Widths<64>(n, [&](int32_t i, auto t)
               { Put(dst + i, Fused(Splat(t, kb), Get(t, b + i), Mul(Splat(t, ka), Get(t, a + i)))); });
}

// The old dst value is always multiplied, even by a kd of zero, so an infinity or NaN already in
// dst ends up as NaN rather than being cleared.
void MixInPlace(float* dst, const float* src, int32_t n, float kd, float ks)
{
    Widths<64>(n, [&](int32_t i, auto t)
               { Put(dst + i, Fused(Splat(t, ks), Get(t, src + i), Mul(Splat(t, kd), Get(t, dst + i)))); });
}

void MixTwoVar(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb)
{
    Widths<64>(n, [&](int32_t i, auto t)
               { Put(dst + i, Fused(Get(t, gb + i), Get(t, b + i), Mul(Get(t, ga + i), Get(t, a + i)))); });
}

void MixInPlaceVar(float* dst, const float* src, int32_t n, const float* gd, const float* gs)
{
    Widths<64>(n, [&](int32_t i, auto t)
               { Put(dst + i, Fused(Get(t, gs + i), Get(t, src + i), Mul(Get(t, gd + i), Get(t, dst + i)))); });
}

// Sample i uses the gains ga + i * stepA and gb + i * stepB, held in double and rounded to float
// just before the multiply. With n = 100, the first stage takes 64 samples, the eights take 32 and
// the single loop takes 4.
void MixTwoRamp(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb, double stepB)
{
    // Both gains follow the double ramp rule with its eight-lane stage, advanced in step.
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= 64)
    {
        RampLanes16 rampA(ga, stepA), rampB(gb, stepB);
        for (; i + 64 <= n; i += 64)
            for (int32_t k = i; k < i + 64; k += 16)
            {
                // Both ramps are read before either advances, and each advances once per sixteen
                // samples; a missed advance would hold the gain for a whole vector.
                Put(dst + k, Fused(rampB.Floats(), Load(b + k), Mul(rampA.Floats(), Load(a + k))));
                rampA.Advance();
                rampB.Advance();
            }
    }
    if (n - i >= 8)
    {
        const auto lanes = [&](double start, double step)
        {
            // The base is worked out again from the sample index, so rounding gathered by the
            // additions of the previous stage is not carried on. With start 0.5, step 0.01 and i =
            // 64 the base is 1.14.
            const double base = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
            return _mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(step), _mm512_set1_pd(base));
        };
        __m512d la = lanes(ga, stepA), lb = lanes(gb, stepB);
        const __m512d sa = _mm512_set1_pd(stepA * 8.0), sb = _mm512_set1_pd(stepB * 8.0);
        for (; i + 8 <= n; i += 8)
        {
            Put(dst + i, Fused(Narrow(lb), Load8(b + i), Mul(Narrow(la), Load8(a + i))));
            la = _mm512_add_pd(la, sa);
            lb = _mm512_add_pd(lb, sb);
        }
    }
    // The single samples restart from the index too. At i == 0 the gain is taken as given, since
    // multiplying an infinite step by zero would give NaN.
    double gA = i == 0 ? ga : FmaScalar(static_cast<double>(i), stepA, ga);
    double gB = i == 0 ? gb : FmaScalar(static_cast<double>(i), stepB, gb);
    for (; i < n; ++i)
    {
        dst[i] = FmaScalar(static_cast<float>(gB), b[i], static_cast<float>(gA) * a[i]);
        gA += stepA;
        gB += stepB;
    }
}

// t is not clamped, so values outside 0 to 1 extrapolate. At t = 1 the result is (b - a) + a,
// which can miss b by rounding: a = 1e8 and b = 1 give 0.
void Lerp(float* dst, const float* a, const float* b, int32_t n, const float* t)
{
    Widths<64>(n,
               [&](int32_t i, auto w)
               {
                   const auto x = Get(w, a + i);
                   Put(dst + i, Fused(Minus(Get(w, b + i), x), Get(w, t + i), x));
               });
}

// n counts complex values, so every array holds 2 * n floats. The result is a times the conjugate
// of b: 1 + 2i with 3 + 4i gives 1*3 + 2*4 = 11 and 3*2 - 4*1 = 2.
void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n)
{
    // Sixteen complex values per block: even lanes real parts, odd lanes imaginary parts, split and merged back by
    // two-source permutes.
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    // Indices from 16 up select from the second source of the permute, so one index vector gathers
    // lanes from both loaded halves.
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m512 a0 = Load(a + 2 * i), a1 = Load(a + 2 * i + 16);
        const __m512 b0 = Load(b + 2 * i), b1 = Load(b + 2 * i + 16);
        const __m512 ar = _mm512_permutex2var_ps(a0, even, a1), ai = _mm512_permutex2var_ps(a0, odd, a1);
        const __m512 br = _mm512_permutex2var_ps(b0, even, b1), bi = _mm512_permutex2var_ps(b0, odd, b1);
        const __m512 re = _mm512_fmadd_ps(ai, bi, _mm512_mul_ps(ar, br));
        const __m512 im = _mm512_fmsub_ps(br, ai, _mm512_mul_ps(bi, ar));
        Store(dst + 2 * i, _mm512_permutex2var_ps(re, low, im));
        Store(dst + 2 * i + 16, _mm512_permutex2var_ps(re, high, im));
    }
    for (; i < n; ++i)
    {
        // All four parts are read before the first store, so dst may be the same array as a or b.
        const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        dst[2 * i] = FmaScalar(ai, bi, ar * br);
        dst[2 * i + 1] = FmaScalar(br, ai, -(bi * ar));
    }
}

// Squaring twice takes two multiplies and drops the sign: -3 gives 9, then 81. Magnitudes above
// roughly 4.3e9 overflow to infinity.
void Pow4(float* dst, const float* src, int32_t n)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto x = Get(t, src + i);
                   const auto s = Mul(x, x);
                   Put(dst + i, Mul(s, s));
               });
}
}
