// The 512-bit build of the double-precision array kernels: eight doubles per vector, blocks of 16 doubles (in
// blocks of 32, calls of 64 on buffers out of the cache ran 0.85x the 256-bit build), then steps of four, then
// single elements with the same formula. Compiled for AVX-512 (library/CMakeLists.txt);
// reached only through the table on processors of level 9.

#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
inline __m512d FlipSign(__m512d x, __m512d mask)
{
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x), _mm512_castpd_si512(mask)));
}

inline void FlipSignBits(double* p)
{
    uint64_t bits;
    std::memcpy(&bits, p, 8);
    bits ^= 0x8000000000000000ull;
    std::memcpy(p, &bits, 8);
}

// Calls shorter than this run the negation and the swap in 256-bit steps: run again and again over one block of 64
// doubles, the 512-bit steps ran at 0.7-0.9x the speed of the 256-bit ones, from 112 doubles on at 1.1-1.2x.
constexpr int32_t kShortDoubles = 128;

// A short call: blocks of sixteen as four(i) four times from the first element, then single elements.
template <typename Four, typename Single>
inline void ShortDoubles(int32_t n, Four&& four, Single&& single)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int32_t k = 0; k < 16; k += 4)
            four(i + k);
    for (; i < n; ++i)
        single(i);
}

inline void SwapBits(double* a, double* b)
{
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::memcpy(a, &y, 8);
    std::memcpy(b, &x, 8);
}
}

void NegateDouble(double* x, int32_t n)
{
    const __m256d sign4 = _mm256_set1_pd(-0.0);
    const auto four = [&](int32_t k) { _mm256_storeu_pd(x + k, _mm256_xor_pd(_mm256_loadu_pd(x + k), sign4)); };
    const auto single = [&](int32_t k) { FlipSignBits(x + k); };
    if (n < kShortDoubles)
        return ShortDoubles(n, four, single);
    const __m512d sign = _mm512_set1_pd(-0.0);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int32_t k = i; k < i + 16; k += 8)
            _mm512_storeu_pd(x + k, FlipSign(_mm512_loadu_pd(x + k), sign));
    for (; i + 4 <= n; i += 4)
        four(i);
    for (; i < n; ++i)
        single(i);
}

double RampDouble(double* x, int32_t n, double start, double step)
{
    if (n <= 0)
        return start;
    int32_t i = 0;
    if (n >= 32)
    {
        // One chain of additions of 8 * step across the blocks.
        __m512d v =
            _mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(step), _mm512_set1_pd(start));
        const __m512d stride = _mm512_set1_pd(step * 8.0);
        for (; i + 32 <= n; i += 32)
            for (int32_t k = i; k < i + 32; k += 8)
            {
                _mm512_storeu_pd(x + k, v);
                v = _mm512_add_pd(v, stride);
            }
        if (i == n)
            return FmaScalar(static_cast<double>(n), step, start);
    }
    double a = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        x[i] = a;
        a += step;
    }
    return a;
}

void ClampDouble(double* dst, const double* src, int32_t n, double lo, double hi)
{
    // The bound is the first operand, so a NaN element passes through; lo wins when lo > hi.
    WidthsDouble<16>(n,
                     [&](int32_t i, auto t) { Put(dst + i, Max(Splat(t, lo), Min(Splat(t, hi), Get(t, src + i)))); });
}

void AddConstMulConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    WidthsDouble<16>(n, [&](int32_t i, auto t) { Put(dst + i, Mul(Plus(Get(t, src + i), Splat(t, a)), Splat(t, b))); });
}

void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    WidthsDouble<16>(n, [&](int32_t i, auto t) { Put(dst + i, Fused(Get(t, src + i), Splat(t, a), Splat(t, b))); });
}

void ComplexNormalizeDouble(double* dst, const double* src, int32_t n)
{
    // Eight pairs per step: the unpacks split real and imaginary parts within each 128-bit lane and restore them.
    const __m512d floor = _mm512_set1_pd(1e-10), one = _mm512_set1_pd(1.0);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d p0 = _mm512_loadu_pd(src + 2 * i), p1 = _mm512_loadu_pd(src + 2 * i + 8);
        const __m512d re = _mm512_unpacklo_pd(p0, p1), im = _mm512_unpackhi_pd(p0, p1);
        const __m512d m = _mm512_fmadd_pd(im, im, _mm512_mul_pd(re, re));
        const __m512d g = _mm512_div_pd(one, _mm512_sqrt_pd(_mm512_max_pd(m, floor)));
        const __m512d x = _mm512_mul_pd(re, g), y = _mm512_mul_pd(im, g);
        _mm512_storeu_pd(dst + 2 * i, _mm512_unpacklo_pd(x, y));
        _mm512_storeu_pd(dst + 2 * i + 8, _mm512_unpackhi_pd(x, y));
    }
    for (; i < n; ++i)
    {
        const double re = src[2 * i], im = src[2 * i + 1];
        const double m = FmaScalar(im, im, re * re);
        const double g = 1.0 / __builtin_sqrt(m > 1e-10 ? m : 1e-10);
        dst[2 * i] = re * g;
        dst[2 * i + 1] = im * g;
    }
}

void ComplexMulJDouble(double* dst, const double* src, int32_t n)
{
    // (re, im) to (-im, re): moves and a sign flip, exact.
    const __m512d negLow = _mm512_setr_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0);
    int32_t i = 0;
    // The pairs swapped within each 128-bit lane (a one-cycle shuffle; the full permutation costs several).
    const auto quarter = [&](int32_t k)
    {
        const __m512 v = _mm512_castpd_ps(_mm512_loadu_pd(src + 2 * k));
        _mm512_storeu_pd(dst + 2 * k, FlipSign(_mm512_castps_pd(_mm512_shuffle_ps(v, v, 0x4E)), negLow));
    };
    for (; i + 8 <= n; i += 8)
    {
        quarter(i);
        quarter(i + 4);
    }
    for (; i + 4 <= n; i += 4)
        quarter(i);
    for (; i < n; ++i)
    {
        const double re = src[2 * i], im = src[2 * i + 1];
        dst[2 * i] = im;
        dst[2 * i + 1] = re;
        FlipSignBits(dst + 2 * i);
    }
}

void CubeDouble(double* dst, const double* src, int32_t n)
{
    WidthsDouble<16>(n,
                     [&](int32_t i, auto t)
                     {
                         const auto x = Get(t, src + i);
                         Put(dst + i, Mul(Mul(x, x), x));
                     });
}

void Pow4Double(double* dst, const double* src, int32_t n)
{
    WidthsDouble<16>(n,
                     [&](int32_t i, auto t)
                     {
                         const auto x = Get(t, src + i);
                         const auto s = Mul(x, x);
                         Put(dst + i, Mul(s, s));
                     });
}

void SwapDouble(double* a, double* b, int32_t n)
{
    const auto four = [&](int32_t k)
    {
        const __m256d x = _mm256_loadu_pd(a + k), y = _mm256_loadu_pd(b + k);
        _mm256_storeu_pd(a + k, y);
        _mm256_storeu_pd(b + k, x);
    };
    const auto single = [&](int32_t k) { SwapBits(a + k, b + k); };
    if (n < kShortDoubles)
        return ShortDoubles(n, four, single);
    const auto swap = [&](int32_t k)
    {
        const __m512i x = _mm512_loadu_si512(a + k), y = _mm512_loadu_si512(b + k);
        _mm512_storeu_si512(a + k, y);
        _mm512_storeu_si512(b + k, x);
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        swap(i);
        swap(i + 8);
    }
    for (; i + 4 <= n; i += 4)
        four(i);
    for (; i < n; ++i)
        single(i);
}
}
