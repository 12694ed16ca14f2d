// The vector builds of the signal library's element-wise functions. This file alone is compiled with -mavx2 -mfma
// (its AVX-512 functions add their own target); ZSignal.cpp calls them only when Level() says the processor and the
// operating system offer them.
#include "platform/signal/ZSignalMathVector.h"

#include "platform/ZCpuFeatures.h"

#include <cmath>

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
}
#endif
