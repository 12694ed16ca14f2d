// The vector builds of the signal library's element-wise functions. This file alone is compiled with -mavx2 -mfma
// (its AVX-512 functions add their own target); ZSignal.cpp calls them only when Level() says the processor and the
// operating system offer them.
#include "platform/signal/ZSignalMathVector.h"

#include "platform/ZCpuFeatures.h"

#include <cmath>
#include <cstddef>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace platform::signal::mathvector
{
namespace
{
// The C library's expf reduces x to k/32 + r in units of ln 2 / 32 and scales a cubic in r by 2^(k/32) from a
// 32-entry table, all in double, rounding to float once at the end. On a processor with FMA it fuses the same
// steps as below, so doing them lane by lane gives its results exactly (checked over every float).
constexpr double kInvLn2N = 0x1.71547652b82fep+5;  // 32 / ln 2
constexpr double kShift = 0x1.8p+52;  // adding it rounds to an integer, kept in the low mantissa bits
constexpr double kC0 = 0x1.c6af84b912394p-20;  // the cubic's coefficients, scaled for r in units of ln 2 / 32
constexpr double kC1 = 0x1.ebfce50fac4f3p-13;
constexpr double kC2 = 0x1.62e42ff0c52d6p-6;

// 2^(i/32) as double bits, less i << 47 so that adding k << 47 both removes i and adds k / 32 to the exponent.
alignas(64) constexpr uint64_t kTable[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// Outside these bounds (and for NaN) the C library answers infinity, zero, a rounded tiny value or NaN by its own
// rules; those lanes go to it directly.
constexpr float kLowest = -0x1.9d1d9ep6f;
constexpr float kHighest = 0x1.62e42ep6f;

// Lanes flagged in outside, recomputed from the loaded values in (dst may be the source).
inline void ExpOutside(float* dst, const float* in, uint32_t outside)
{
    for (int32_t j = 0; outside != 0; ++j, outside >>= 1)
    {
        if (outside & 1)
            dst[j] = std::exp(in[j]);
    }
}

inline __m128 Exp4(__m256d x)
{
    const __m256d shift = _mm256_set1_pd(kShift);
    const __m256d invLn2N = _mm256_set1_pd(kInvLn2N);
    __m256d kd = _mm256_fmadd_pd(invLn2N, x, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmsub_pd(invLn2N, x, kd);
    const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    const __m256i t = _mm256_add_epi64(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(kTable), index, 8),
                                       _mm256_slli_epi64(ki, 47));
    const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(kC0), _mm256_set1_pd(kC1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kC2), _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    y = _mm256_mul_pd(y, _mm256_castsi256_pd(t));
    return _mm256_cvtpd_ps(y);
}

void ExpAvx2(float* dst, const float* src, int32_t n)
{
    const __m128 lowest = _mm_set1_ps(kLowest);
    const __m128 highest = _mm_set1_ps(kHighest);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        alignas(16) float in[4];
        const __m128 x = _mm_loadu_ps(src + i);
        _mm_store_ps(in, x);
        _mm_storeu_ps(dst + i, Exp4(_mm256_cvtps_pd(x)));
        // Not (lowest <= x <= highest): true for NaN as well.
        const int outside =
            _mm_movemask_ps(_mm_or_ps(_mm_cmp_ps(x, lowest, _CMP_NGE_UQ), _mm_cmp_ps(x, highest, _CMP_NLE_UQ)));
        if (outside != 0)
            ExpOutside(dst + i, in, uint32_t(outside));
    }
    for (; i < n; ++i)
        dst[i] = std::exp(src[i]);
}

// Eight lanes; the table lookup is two two-register permutes (entries 0-15, 16-31) chosen by index bit 4. The
// masked forms with every lane chosen: GCC 12 warns about the plain forms' undefined start vector.
[[gnu::target("avx512f")]] void ExpAvx512(float* dst, const float* src, int32_t n)
{
    constexpr __mmask8 kAll = 0xff;
    const __m512d shift = _mm512_set1_pd(kShift);
    const __m512d invLn2N = _mm512_set1_pd(kInvLn2N);
    const __m512d lowest = _mm512_set1_pd(double(kLowest));
    const __m512d highest = _mm512_set1_pd(double(kHighest));
    const __m512i t0 = _mm512_load_si512(kTable), t1 = _mm512_load_si512(kTable + 8);
    const __m512i t2 = _mm512_load_si512(kTable + 16), t3 = _mm512_load_si512(kTable + 24);
    const __m512i bit4 = _mm512_set1_epi64(16);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        alignas(32) float in[8];
        const __m256 xf = _mm256_loadu_ps(src + i);
        _mm256_store_ps(in, xf);
        const __m512d x = _mm512_maskz_cvtps_pd(kAll, xf);
        __m512d kd = _mm512_fmadd_pd(invLn2N, x, shift);
        const __m512i ki = _mm512_castpd_si512(kd);
        kd = _mm512_sub_pd(kd, shift);
        const __m512d r = _mm512_fmsub_pd(invLn2N, x, kd);
        const __m512i low = _mm512_permutex2var_epi64(t0, ki, t1);
        const __m512i high = _mm512_permutex2var_epi64(t2, ki, t3);
        const __m512i t = _mm512_add_epi64(_mm512_mask_blend_epi64(_mm512_test_epi64_mask(ki, bit4), low, high),
                                           _mm512_maskz_slli_epi64(kAll, ki, 47));
        const __m512d z = _mm512_fmadd_pd(r, _mm512_set1_pd(kC0), _mm512_set1_pd(kC1));
        const __m512d r2 = _mm512_mul_pd(r, r);
        __m512d y = _mm512_fmadd_pd(r, _mm512_set1_pd(kC2), _mm512_set1_pd(1.0));
        y = _mm512_fmadd_pd(z, r2, y);
        y = _mm512_mul_pd(y, _mm512_castsi512_pd(t));
        _mm256_storeu_ps(dst + i, _mm512_maskz_cvtpd_ps(kAll, y));
        // The bounds are floats, so comparing the widened values decides as comparing the floats would.
        const uint32_t outside = uint32_t(_mm512_cmp_pd_mask(x, lowest, _CMP_NGE_UQ)) |
                                 uint32_t(_mm512_cmp_pd_mask(x, highest, _CMP_NLE_UQ));
        if (outside != 0)
            ExpOutside(dst + i, in, outside);
    }
    ExpAvx2(dst + i, src + i, n - i);
}

// ---- Sine and cosine of doubles ----
// x less the nearest multiple k of pi/2, in three parts: the first product is exact within the fused step (below
// 2^20 every such difference is a double), the second's roundings kept as a tail. Then Taylor polynomials on
// |r| <= pi/4, cut where the next term is below 1e-19 of the value, and the tail's first-order term: about half a
// unit in the last place, as the C library's.
constexpr double kPio2A = 0x1.921fb54442d18p+0;
constexpr double kPio2B = 0x1.1a62633145c07p-54;
constexpr double kPio2C = -0x1.f1976b7ed8fbcp-110;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Beyond it (and for NaN and infinities) the lanes go to the C library.
constexpr double kSinCosLimit = 0x1p20;

inline __m256d Splat(double v) { return _mm256_set1_pd(v); }

// The series' coefficients from the highest power down.
constexpr double kSineTerms[8] = {
    1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
    1.0 / 362880.0,          -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0};
constexpr double kCosineTerms[8] = {
    -1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0,
    -1.0 / 3628800.0,          1.0 / 40320.0,          -1.0 / 720.0,         1.0 / 24.0};

template <size_t N>
inline __m256d Horner(__m256d x, const double (&terms)[N])
{
    __m256d p = Splat(terms[0]);
    for (size_t j = 1; j < N; ++j)
        p = _mm256_fmadd_pd(p, x, Splat(terms[j]));
    return p;
}

inline void SinCos4(__m256d x, __m256d& sine, __m256d& cosine)
{
    const __m256d k =
        _mm256_round_pd(_mm256_mul_pd(x, Splat(kTwoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d r1 = _mm256_fnmadd_pd(k, Splat(kPio2A), x);
    // r1 - k B to a sum r + tail: the product's and the difference's roundings both exact (x near a multiple of
    // pi/2 leaves r far below r1, where a plain difference would lose its low digits).
    const __m256d p = _mm256_mul_pd(k, Splat(kPio2B));
    const __m256d pLow = _mm256_fmsub_pd(k, Splat(kPio2B), p);
    const __m256d r = _mm256_sub_pd(r1, p);
    const __m256d back = _mm256_sub_pd(r, r1);
    const __m256d lost = _mm256_sub_pd(_mm256_sub_pd(r1, _mm256_sub_pd(r, back)), _mm256_add_pd(p, back));
    const __m256d tail = _mm256_fnmadd_pd(k, Splat(kPio2C), _mm256_sub_pd(lost, pLow));
    const __m256d r2 = _mm256_mul_pd(r, r);
    // sin r = r + r^3 (-1/3! + r^2/5! - ... + r^14/17!)
    const __m256d ps = Horner(r2, kSineTerms);
    // cos r = (1 - r^2/2) + r^4 (1/4! - r^2/6! + ... - r^14/18!), the first difference's rounding carried.
    const __m256d pc = Horner(r2, kCosineTerms);
    const __m256d one = Splat(1.0);
    const __m256d half = _mm256_mul_pd(r2, Splat(0.5));
    const __m256d w = _mm256_sub_pd(one, half);
    const __m256d wLow = _mm256_sub_pd(_mm256_sub_pd(one, w), half);
    __m256d cr = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), pc, wLow);
    // sin(r + t) = sin r + t cos r, cos(r + t) = cos r - t sin r: t is so far below r that the terms in t^2 vanish.
    cr = _mm256_add_pd(w, _mm256_fnmadd_pd(tail, r, cr));
    const __m256d sr = _mm256_add_pd(r, _mm256_fmadd_pd(_mm256_mul_pd(ps, r2), r, tail));
    // Quadrant q = k mod 4: sin x = (s, c, -s, -c)[q], cos x = (c, -s, -c, s)[q].
    const __m256i q = _mm256_castpd_si256(_mm256_add_pd(k, Splat(0x1.8p52)));
    const __m256d swap = _mm256_castsi256_pd(_mm256_slli_epi64(q, 63));
    const __m256d a = _mm256_blendv_pd(sr, cr, swap);
    const __m256d b = _mm256_blendv_pd(cr, sr, swap);
    const __m256i sineSign = _mm256_slli_epi64(_mm256_srli_epi64(q, 1), 63);
    const __m256i cosineSign = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_add_epi64(q, _mm256_set1_epi64x(1)), 1), 63);
    // sin(+-0) = +-0: the corrections' zeros would give +0.
    sine = _mm256_blendv_pd(_mm256_xor_pd(a, _mm256_castsi256_pd(sineSign)), x,
                            _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ));
    cosine = _mm256_xor_pd(b, _mm256_castsi256_pd(cosineSign));
}

// ---- The angle of complex floats ----
// The C library's atan2f reduces |y/x| to one of five ranges and sums an odd and an even polynomial in float,
// step by step; the same steps lane by lane give its results exactly (checked over tens of millions of pairs).
// Its own rules (a zero, subnormal, infinite or NaN part, x = 1, an exponent difference beyond 60) stay with it.
constexpr float kAtanHigh[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
constexpr float kAtanLow[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
constexpr float kAtanOdd[6] = {3.3333334327e-01f, 1.4285714924e-01f, 9.0908870101e-02f,
                               6.6610731184e-02f, 4.9768779427e-02f, 1.6285819933e-02f};
constexpr float kAtanEven[5] = {-2.0000000298e-01f, -1.1111110449e-01f, -7.6918758452e-02f, -5.8335702866e-02f,
                                -3.6531571299e-02f};
constexpr float kAtanPi = 3.1415927410e+00f;
constexpr float kAtanPiLow = -8.7422776573e-08f;

inline __m256 SplatF(float v) { return _mm256_set1_ps(v); }
inline __m256 Below(__m256i bits, int32_t limit)
{
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(limit), bits));
}

// atan2(y, x) of eight lanes; the lanes the C library must answer come back set in awkward.
inline __m256 Atan2Float8(__m256 y, __m256 x, __m256& awkward)
{
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i ix = _mm256_and_si256(_mm256_castps_si256(x), magnitude);
    const __m256i iy = _mm256_and_si256(_mm256_castps_si256(y), magnitude);
    const __m256i k = _mm256_srai_epi32(_mm256_sub_epi32(iy, ix), 23);
    const __m256i finite = _mm256_set1_epi32(0x7f7fffff);
    __m256i own = _mm256_or_si256(_mm256_cmpgt_epi32(ix, finite), _mm256_cmpgt_epi32(iy, finite));
    // Zeros and subnormals too: with denormals taken as zero y / x may be 0 / 0.
    const __m256i normal = _mm256_set1_epi32(0x00800000);
    own = _mm256_or_si256(own, _mm256_cmpgt_epi32(normal, ix));
    own = _mm256_or_si256(own, _mm256_cmpgt_epi32(normal, iy));
    own = _mm256_or_si256(own, _mm256_cmpgt_epi32(k, _mm256_set1_epi32(60)));
    own = _mm256_or_si256(own, _mm256_cmpgt_epi32(_mm256_set1_epi32(-60), k));
    own = _mm256_or_si256(own, _mm256_cmpeq_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(0x3f800000)));
    awkward = _mm256_castsi256_ps(own);

    // atanf(|y| / |x|): the range's reduction, chosen from the lowest up.
    const __m256 t = _mm256_div_ps(_mm256_castsi256_ps(iy), _mm256_castsi256_ps(ix));
    const __m256i it = _mm256_castps_si256(t);
    const __m256 one = SplatF(1.0f);
    const __m256 below1 = Below(it, 0x3f300000), below2 = Below(it, 0x3f980000), below3 = Below(it, 0x401c0000);
    __m256 num = _mm256_sub_ps(_mm256_mul_ps(SplatF(2.0f), t), one);
    __m256 den = _mm256_add_ps(SplatF(2.0f), t);
    __m256 high = SplatF(kAtanHigh[0]), low = SplatF(kAtanLow[0]);
    // Range 1 to 3 where the lane is not below its start: its reduction (num / den) and its parts of atan.
    const auto take = [&](__m256 below, __m256 rangeNum, __m256 rangeDen, int32_t range)
    {
        num = _mm256_blendv_ps(rangeNum, num, below);
        den = _mm256_blendv_ps(rangeDen, den, below);
        high = _mm256_blendv_ps(SplatF(kAtanHigh[range]), high, below);
        low = _mm256_blendv_ps(SplatF(kAtanLow[range]), low, below);
    };
    take(below1, _mm256_sub_ps(t, one), _mm256_add_ps(t, one), 1);
    take(below2, _mm256_sub_ps(t, SplatF(1.5f)), _mm256_add_ps(one, _mm256_mul_ps(SplatF(1.5f), t)), 2);
    take(below3, SplatF(-1.0f), t, 3);
    const __m256 unreduced = Below(it, 0x3ee00000);
    const __m256 r = _mm256_blendv_ps(_mm256_div_ps(num, den), t, unreduced);
    const __m256 z = _mm256_mul_ps(r, r);
    const __m256 w = _mm256_mul_ps(z, z);
    __m256 odd = SplatF(kAtanOdd[5]);
    for (int32_t j = 4; j >= 0; --j)
        odd = _mm256_add_ps(SplatF(kAtanOdd[j]), _mm256_mul_ps(w, odd));
    odd = _mm256_mul_ps(z, odd);
    __m256 even = SplatF(kAtanEven[4]);
    for (int32_t j = 3; j >= 0; --j)
        even = _mm256_add_ps(SplatF(kAtanEven[j]), _mm256_mul_ps(w, even));
    even = _mm256_mul_ps(w, even);
    const __m256 rs = _mm256_mul_ps(r, _mm256_add_ps(odd, even));
    __m256 a = _mm256_blendv_ps(_mm256_sub_ps(high, _mm256_sub_ps(_mm256_sub_ps(rs, low), r)), _mm256_sub_ps(r, rs),
                                unreduced);
    // Below 2^-29 atanf returns its argument; from 2^25 on the sum of the two parts of pi/2.
    a = _mm256_blendv_ps(a, t, Below(it, 0x31000000));
    a = _mm256_blendv_ps(_mm256_add_ps(SplatF(kAtanHigh[3]), SplatF(kAtanLow[3])), a, Below(it, 0x4c000000));

    // The quadrant: y's sign for x > 0; pi - (z - pi_lo) and (z - pi_lo) - pi for x < 0.
    const __m256 shifted = _mm256_sub_ps(a, SplatF(kAtanPiLow));
    const __m256 left =
        _mm256_blendv_ps(_mm256_sub_ps(SplatF(kAtanPi), shifted), _mm256_sub_ps(shifted, SplatF(kAtanPi)), y);
    const __m256 right = _mm256_xor_ps(a, _mm256_and_ps(y, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN))));
    return _mm256_blendv_ps(right, left, x);
}

// Decided once, when the library loads.
const int32_t kLevel = DetectCpuFeatureLevel() >= 9 ? 2 : DetectCpuFeatureLevel() >= 8 ? 1 : 0;
}

int32_t Level() { return kLevel; }

void Exp(float* dst, const float* src, int32_t n)
{
    if (kLevel >= 2 && n >= 8)
        ExpAvx512(dst, src, n);
    else
        ExpAvx2(dst, src, n);
}

int32_t Magnitude(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Squares of floats are exact in double; the sum, the root and the float each round once, as below.
        const __m256 v = _mm256_loadu_ps(src + 2 * i);
        const __m256d a = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
        const __m256d b = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
        // (0, 2, 1, 3) after the pairwise sums.
        const __m128 m = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_hadd_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))));
        _mm_storeu_ps(dst + i, _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}

int32_t Phase(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // Eight complex values: the real parts of 0, 1, 4, 5 | 2, 3, 6, 7, the imaginary parts alike; the angles
        // put back in order by 64-bit pairs.
        const __m256 a = _mm256_loadu_ps(src + 2 * i);
        const __m256 b = _mm256_loadu_ps(src + 2 * i + 8);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        __m256 awkward;
        const __m256 angle = Atan2Float8(im, re, awkward);
        const auto order = [](__m256 v)
        { return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0))); };
        _mm256_storeu_ps(dst + i, order(angle));
        const int own = _mm256_movemask_ps(order(awkward));
        for (int32_t j = 0; own != 0 && j < 8; ++j)
            if ((own >> j) & 1)
                dst[i + j] = std::atan2(src[2 * (i + j) + 1], src[2 * (i + j)]);
    }
    return i;
}

int32_t SinCos(double* sine, double* cosine, const double* src, int32_t n)
{
    const __m256d limit = Splat(kSinCosLimit);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // The lanes kept for the C library: src may be one of the outputs.
        alignas(32) double in[4];
        const __m256d x = _mm256_loadu_pd(src + i);
        _mm256_store_pd(in, x);
        __m256d s, c;
        SinCos4(x, s, c);
        _mm256_storeu_pd(sine + i, s);
        _mm256_storeu_pd(cosine + i, c);
        const int outside = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(x, magnitude), limit, _CMP_NLT_UQ));
        for (int32_t j = 0; outside != 0 && j < 4; ++j)
            if ((outside >> j) & 1)
            {
                sine[i + j] = std::sin(in[j]);
                cosine[i + j] = std::cos(in[j]);
            }
    }
    return i;
}
}
#else
namespace platform::signal::mathvector
{
int32_t Level() { return 0; }
void Exp(float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = std::exp(src[i]);
}
int32_t Magnitude(float*, const float*, int32_t) { return 0; }
int32_t Phase(float*, const float*, int32_t) { return 0; }
int32_t SinCos(double*, double*, const double*, int32_t) { return 0; }
}
#endif
