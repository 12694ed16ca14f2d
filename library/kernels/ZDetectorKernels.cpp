#include "library/kernels/ZDetectorKernels.h"

#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZKernelSimd.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace simd = ZKernelsSSE2::simd;

#if defined(__GNUC__) && defined(__x86_64__)
namespace
{
// Floats and their bit patterns in the compiler's vector extensions: four (one SSE2 register) and eight (one
// AVX register in the AVX2 build). The same per-lane arithmetic in both, so the width changes no value.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));

// The logarithms' range reduction: x = (1 + m) 2^k with 1 + m in [sqrt(1/2), sqrt(2)). Exact.
template <typename F, typename I>
[[gnu::always_inline]] inline void ReduceNormal(I& k, F& m, const F& x)
{
    const I bits = (I)x;
    k = ((bits >> 23) & 0xff) - 126;
    m = (F)((bits & 0x007fffff) | 0x3f000000);  // in [0.5, 1)
    const I small = m < 0.70710678118654752f;
    k += small;  // -1 where m doubles
    m = (small ? m + m : m) - 1.0f;
}

// ln x for positive normal x: x = m 2^k with m in [sqrt(1/2), sqrt(2)), ln m from a polynomial in m - 1
// (Cephes' single-precision coefficients), k ln 2 added in two parts.
template <typename F, typename I>
[[gnu::always_inline]] inline void LnNormal(F& out, const F& x)
{
    F m;
    I k;
    ReduceNormal(k, m, x);
    const F z = m * m;
    F y = m * 7.0376836292e-2f - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    const F kf = __builtin_convertvector(k, F);
    y += kf * -2.12194440e-4f;
    y += z * -0.5f;
    out = (m + y) + kf * 0.693359375f;
}

// a * b + c in one rounding, for the AVX2 build's logarithm.
[[gnu::target("avx2,fma")]] inline F8 MulAdd8(F8 a, F8 b, F8 c) { return _mm256_fmadd_ps(a, b, c); }

// LnNormal in fused multiply-adds, with the polynomial by Estrin's scheme: about half the latency (a block of the
// follower's levels is four vectors, so the latency is what its call takes). Within the same error.
[[gnu::target("avx2,fma")]] inline void LnNormalFused(F8& out, const F8& x)
{
    F8 m;
    I8 k;
    ReduceNormal(k, m, x);
    const F8 one = {1, 1, 1, 1, 1, 1, 1, 1};
    const F8 z = m * m;
    const F8 z2 = z * z;
    // y = c0 + m (c1 + m (c2 + ... + m c8)), c0 .. c8 the coefficients of LnNormal from its last to its first.
    const F8 e0 = MulAdd8(m, one * -2.4999993993e-1f, one * 3.3333331174e-1f);  // c0 + c1 m
    const F8 e1 = MulAdd8(m, one * -1.6668057665e-1f, one * 2.0000714765e-1f);  // c2 + c3 m
    const F8 e2 = MulAdd8(m, one * -1.2420140846e-1f, one * 1.4249322787e-1f);  // c4 + c5 m
    const F8 e3 = MulAdd8(m, one * -1.1514610310e-1f, one * 1.1676998740e-1f);  // c6 + c7 m
    const F8 f0 = MulAdd8(e1, z, e0);
    const F8 f1 = MulAdd8(e3, z, e2);
    const F8 g = MulAdd8(f1, z2, f0);
    F8 y = MulAdd8(one * 7.0376836292e-2f, z2 * z2, g);
    y = y * m * z;
    const F8 kf = __builtin_convertvector(k, F8);
    y = MulAdd8(kf, one * -2.12194440e-4f, y);
    y = MulAdd8(z, one * -0.5f, y);
    out = MulAdd8(kf, one * 0.693359375f, m + y);
}

// Whether every lane of a comparison holds, from the lanes' sign bits in one step.
[[gnu::always_inline]] inline bool AllLanes(const I4& m) { return _mm_movemask_ps((__m128)m) == 0xf; }

[[gnu::always_inline]] inline bool AllLanes(const I8& m)
{
    I4 halves[2];
    __builtin_memcpy(halves, &m, sizeof halves);
    return AllLanes(halves[0] & halves[1]);
}

// ln(in + offset) of one value as a lane of the vector loop takes it, or the C library's for a sum outside the
// normal range.
inline float LnOffsetOne(float in, float offset)
{
    const float x = in + offset;
    if (!(x >= 1.17549435e-38f && x <= 3.40282347e38f))
        return std::log(x);
    const F4 v = {x, 1.0f, 1.0f, 1.0f};
    F4 y;
    LnNormal<F4, I4>(y, v);
    return y[0];
}

// A vector with a sum outside the normal range, value by value. Out of line: the loop that rarely needs it keeps
// its constants and its sums in registers (a sum kept for it would go through memory on the way to its bits).
[[gnu::noinline, gnu::cold]] void LnOffsetOutsideNormal(float* out, const float* in, int32_t width, float offset)
{
    for (int32_t k = 0; k < width; ++k)
        out[k] = LnOffsetOne(in[k], offset);
}

// Whole vectors of LnOffset; returns the count done.
template <typename F, typename I>
[[gnu::always_inline]] inline int32_t LnOffsetVectors(float* out, const float* in, int32_t n, float offset)
{
    constexpr int32_t kWidth = int32_t(sizeof(F) / sizeof(float));
    int32_t i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        F x;
        __builtin_memcpy(&x, in + i, sizeof x);
        x += offset;
        const I normal = (x >= 1.17549435e-38f) & (x <= 3.40282347e38f);
        F y;
        LnNormal<F, I>(y, x);
        if (AllLanes(normal)) [[likely]]
            __builtin_memcpy(out + i, &y, sizeof y);
        else
            LnOffsetOutsideNormal(out + i, in + i, kWidth, offset);
    }
    return i;
}

// std::max(v, low) and std::min(v, high) lane by lane: v < low ? low : v, and high < v ? high : v.
[[gnu::target("avx2")]] inline __m256d AtLeast4(__m256d v, __m256d low)
{
    return _mm256_blendv_pd(v, low, _mm256_cmp_pd(v, low, _CMP_LT_OQ));
}

[[gnu::target("avx2")]] inline __m256d AtMost4(__m256d v, __m256d high)
{
    return _mm256_blendv_pd(v, high, _mm256_cmp_pd(high, v, _CMP_LT_OQ));
}

// The gains of four values (SquaredExcessGainAvx2).
struct ExcessGain4
{
    __m256d s, t, r, d, low, high;

    [[gnu::target("avx2")]] __m128 operator()(__m128 v) const
    {
        const __m256d zero = _mm256_setzero_pd();
        const __m256d x = _mm256_cvtps_pd(v);
        // max(x s, 0) as the vector unit takes it: 0 for NaN, as ScaledRoot.
        const __m256d root = _mm256_sqrt_pd(_mm256_max_pd(_mm256_mul_pd(x, s), zero));
        const __m256d share = AtMost4(AtLeast4(_mm256_mul_pd(_mm256_sub_pd(root, t), r), zero), _mm256_set1_pd(1.0));
        return _mm256_cvtpd_ps(AtMost4(AtLeast4(_mm256_mul_pd(d, share), low), high));
    }
};

// SquaredExcessGain four values at a time, the last few under a mask, so that every value takes the same steps;
// returns n. The share is the excess times 1 / room: a multiplication instead of a division, which shares the
// vector unit's divider with the square root and would double the loop's time (so a share may differ from the
// base build's quotient by about a unit in the last place of a double).
[[gnu::target("avx2")]] int32_t SquaredExcessGainAvx2(float* out, const float* in, int32_t n, double scale,
                                                      double threshold, double room, double depth, double limit)
{
    const ExcessGain4 gain{_mm256_set1_pd(scale), _mm256_set1_pd(threshold), _mm256_set1_pd(1.0 / room),
                           _mm256_set1_pd(depth), _mm256_set1_pd(-limit),    _mm256_set1_pd(limit)};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, gain(_mm_loadu_ps(in + i)));
    if (i < n)
    {
        // Lanes below the count: all bits set.
        const __m128i lanes = _mm_cmpgt_epi32(_mm_set1_epi32(n - i), _mm_setr_epi32(0, 1, 2, 3));
        _mm_maskstore_ps(out + i, lanes, gain(_mm_maskload_ps(in + i, lanes)));
    }
    return n;
}

// Whole vectors of eight square roots; returns the count done. Correctly rounded at any width.
[[gnu::target("avx2")]] int32_t SqrtAvx2(float* v, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(v + i, _mm256_sqrt_ps(_mm256_loadu_ps(v + i)));
    return i;
}

// Whole vectors of LinkPair; returns the count done. The maxima as std::max takes them: the vector unit's maximum
// returns its second operand for NaN and for equal zeros.
[[gnu::target("avx2")]] int32_t LinkPairAvx2(float* a, float* b, int32_t n, double keep, double link)
{
    const __m256d k = _mm256_set1_pd(keep);
    const __m256d l = _mm256_set1_pd(link);
    const __m128 zero = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(a + i);
        const __m128 y = _mm_loadu_ps(b + i);
        const __m256d p = _mm256_mul_pd(l, _mm256_cvtps_pd(_mm_max_ps(y, _mm_max_ps(x, zero))));
        _mm_storeu_ps(a + i, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(k, _mm256_cvtps_pd(x)), p)));
        _mm_storeu_ps(b + i, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(k, _mm256_cvtps_pd(y)), p)));
    }
    return i;
}

// Whole vectors of four InverseRootOfOnePlus; returns the count done.
[[gnu::target("avx2")]] int32_t InverseRootOfOnePlusAvx2(float* out, const double* in, int32_t n)
{
    const __m256d one = _mm256_set1_pd(1.0);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i,
                      _mm256_cvtpd_ps(_mm256_div_pd(one, _mm256_sqrt_pd(_mm256_add_pd(one, _mm256_loadu_pd(in + i))))));
    return i;
}

// LnOffsetOne in the AVX2 build's fused form.
[[gnu::target("avx2,fma")]] inline float LnOffsetOneFused(float in, float offset)
{
    const float x = in + offset;
    if (!(x >= 1.17549435e-38f && x <= 3.40282347e38f))
        return std::log(x);
    const F8 v = {x, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    F8 y;
    LnNormalFused(y, v);
    return y[0];
}

[[gnu::noinline, gnu::cold, gnu::target("avx2,fma")]] void LnOffsetOutsideNormalFused(float* out, const float* in,
                                                                                      int32_t width, float offset)
{
    for (int32_t k = 0; k < width; ++k)
        out[k] = LnOffsetOneFused(in[k], offset);
}

// The whole block in the fused form: its vectors of eight, then the rest value by value in the same arithmetic,
// so that a value's logarithm does not depend on where it lies in a block.
[[gnu::target("avx2,fma")]] int32_t LnOffsetAvx2(float* out, const float* in, int32_t n, float offset)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        F8 x;
        __builtin_memcpy(&x, in + i, sizeof x);
        x += offset;
        const I8 normal = (x >= 1.17549435e-38f) & (x <= 3.40282347e38f);
        F8 y;
        LnNormalFused(y, x);
        if (AllLanes(normal)) [[likely]]
            __builtin_memcpy(out + i, &y, sizeof y);
        else
            LnOffsetOutsideNormalFused(out + i, in + i, 8, offset);
    }
    for (; i < n; ++i)
        out[i] = LnOffsetOneFused(in[i], offset);
    return n;
}
}
#endif

void ZDetectorKernels::Sqrt(float* v, int32_t n)
{
    int32_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        i = SqrtAvx2(v, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(v + i, _mm_sqrt_ps(_mm_loadu_ps(v + i)));
#endif
    for (; i < n; ++i)
        v[i] = std::sqrt(v[i]);
}

void ZDetectorKernels::InverseRootOfOnePlus(float* out, const double* in, int32_t n)
{
    int32_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        i = InverseRootOfOnePlusAvx2(out, in, n);
#endif
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 2 <= n; i += 2)
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i),
                      _mm_cvtpd_ps(_mm_div_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_loadu_pd(in + i))))));
#endif
    for (; i < n; ++i)
        out[i] = float(1.0 / std::sqrt(1.0 + in[i]));
}

void ZDetectorKernels::ScaledRoot(double* out, const float* in, int32_t n, double scale)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const simd::D2 s(scale), zero(0.0);
    for (; i + 2 <= n; i += 2)
    {
        const simd::D2 x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
        // max(x, 0) as the vector unit takes it: 0 for NaN.
        Sqrt(Max(x * s, zero)).Store(out + i);
    }
#endif
    for (; i < n; ++i)
        out[i] = simd::Sqrt(simd::Max(double(in[i]) * scale, 0.0));
}

void ZDetectorKernels::SquaredExcessGain(float* out, const float* in, int32_t n, double scale, double threshold,
                                         double room, double depth, double limit)
{
    int32_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        i = SquaredExcessGainAvx2(out, in, n, scale, threshold, room, depth, limit);
#endif
    for (; i < n; ++i)
    {
        const double root = simd::Sqrt(simd::Max(double(in[i]) * scale, 0.0));
        const double share = std::min(std::max((root - threshold) / room, 0.0), 1.0);
        out[i] = float(std::min(std::max(depth * share, -limit), limit));
    }
}

void ZDetectorKernels::LinkPair(float* a, float* b, int32_t n, double keep, double link)
{
    int32_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        i = LinkPairAvx2(a, b, n, keep, link);
#endif
    for (; i < n; ++i)
    {
        const float p = std::max(std::max(0.0f, a[i]), b[i]);
        a[i] = float(keep * a[i] + link * p);
        b[i] = float(keep * b[i] + link * p);
    }
}

void ZDetectorKernels::LnOffset(float* out, const float* in, int32_t n, float offset)
{
    int32_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    i = GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2 ? LnOffsetAvx2(out, in, n, offset) : 0;
    i += LnOffsetVectors<F4, I4>(out + i, in + i, n - i, offset);
    for (; i < n; ++i)
        out[i] = LnOffsetOne(in[i], offset);
#else
    // Without the compiler's vector extensions: the C library's logarithm (within the same error).
    for (; i < n; ++i)
        out[i] = std::log(in[i] + offset);
#endif
}
