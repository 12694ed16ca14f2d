#pragma once
// Loop and ramp helpers of the 512-bit kernels. Included only by files compiled for AVX-512, so its inline
// functions never stand in for baseline code.

#include <immintrin.h>

#ifdef AUROVANE_AVX512_EMULATED
// The tests compile the kernels a second time over a portable rendering of the 512-bit instructions, so that the
// kernels' logic runs on processors without them.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#endif

#include <cstdint>

namespace ZKernelsAVX512::support
{
inline __m512 Load(const float* p) { return _mm512_loadu_ps(p); }
inline void Store(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
inline __m256 Load8(const float* p) { return _mm256_loadu_ps(p); }
// The first count floats from p, zeros above; nothing past them is read (the portable rendering's masked load
// reads the whole vector, so it copies instead).
inline __m512 LoadFirst(const float* p, int32_t count)
{
#ifdef AUROVANE_AVX512_EMULATED
    alignas(64) float lane[16] = {};
    __builtin_memcpy(lane, p, static_cast<size_t>(count) * 4);
    return _mm512_load_ps(lane);
#else
    return _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << count) - 1u), p);
#endif
}
inline void Store8(float* p, __m256 v) { _mm256_storeu_ps(p, v); }

// Conversions between eight floats and eight doubles (the portable rendering lacks the one-instruction forms).
#ifdef AUROVANE_AVX512_EMULATED
inline __m512d Widen(__m256 x)
{
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_cvtps_pd(_mm256_castps256_ps128(x))),
                              _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), 1);
}
inline __m256 Narrow(__m512d x)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm512_extractf64x4_pd(x, 1)), _mm256_cvtpd_ps(_mm512_castpd512_pd256(x)));
}
#else
inline __m512d Widen(__m256 x) { return _mm512_cvtps_pd(x); }
inline __m256 Narrow(__m512d x) { return _mm512_cvtpd_ps(x); }
#endif
// Sixteen floats from base + index[k], moved bit for bit (the portable rendering has no gathers).
#ifdef AUROVANE_AVX512_EMULATED
inline __m512 Gather16(const float* base, __m512i index)
{
    alignas(64) int32_t at[16];
    alignas(64) float lane[16];
    _mm512_store_si512(at, index);
    for (int32_t k = 0; k < 16; ++k)
        __builtin_memcpy(lane + k, base + at[k], 4);
    return _mm512_load_ps(lane);
}
#else
inline __m512 Gather16(const float* base, __m512i index) { return _mm512_i32gather_ps(index, base, 4); }
#endif
// The upper eight floats, by a permutation (the portable rendering lacks the extraction of eight floats).
inline __m256 UpperHalf(__m512 x)
{
    return _mm512_castps512_ps256(
        _mm512_permutexvar_ps(_mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15), x));
}

// Conversions between integer and floating lanes (the portable rendering lacks the 512-bit forms; the 256-bit
// halves give the same lanes, -2^31 for NaN and out-of-range values included).
#ifdef AUROVANE_AVX512_EMULATED
inline __m512i TruncateToInt32(__m512 x)
{
    const __m256i low = _mm256_cvttps_epi32(_mm512_castps512_ps256(x));
    const __m256i high = _mm256_cvttps_epi32(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}
inline __m512 Int32ToFloat(__m512i x)
{
    const __m256 low = _mm256_cvtepi32_ps(_mm512_castsi512_si256(x));
    const __m256 high = _mm256_cvtepi32_ps(_mm512_extracti64x4_epi64(x, 1));
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}
inline __m256i TruncateToInt32(__m512d x)
{
    const __m128i low = _mm256_cvttpd_epi32(_mm512_castpd512_pd256(x));
    const __m128i high = _mm256_cvttpd_epi32(_mm512_extractf64x4_pd(x, 1));
    return _mm256_set_m128i(high, low);
}
inline __m512d Int32ToDouble(__m256i x)
{
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x))),
                              _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)), 1);
}
inline __m512i Int32ToInt64(__m256i x)
{
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(x))),
                              _mm256_cvtepi32_epi64(_mm256_extracti128_si256(x, 1)), 1);
}
#else
inline __m512i TruncateToInt32(__m512 x) { return _mm512_cvttps_epi32(x); }
inline __m512 Int32ToFloat(__m512i x) { return _mm512_cvtepi32_ps(x); }
inline __m256i TruncateToInt32(__m512d x) { return _mm512_cvttpd_epi32(x); }
inline __m512d Int32ToDouble(__m256i x) { return _mm512_cvtepi32_pd(x); }
inline __m512i Int32ToInt64(__m256i x) { return _mm512_cvtepi32_epi64(x); }
#endif
inline float FmaScalar(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double FmaScalar(double a, double b, double c) { return __builtin_fma(a, b, c); }

// Blocks of 64 elements as four vectors of 16 (wide(i)), then steps of 8 (eight(i)), then single elements.
template <typename Wide, typename Eight, typename Single>
inline void Blocks64(int32_t n, Wide&& wide, Eight&& eight, Single&& single)
{
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
    {
        wide(i);
        wide(i + 16);
        wide(i + 32);
        wide(i + 48);
    }
    for (; i + 8 <= n; i += 8)
        eight(i);
    for (; i < n; ++i)
        single(i);
}

// Sixteen lanes of a double ramp in two vectors of eight: lane k starts at fma(k, step, start); each Advance adds
// the rounded 16 * step.
struct RampLanes16
{
    __m512d low, high, stride;
    RampLanes16(double start, double step)
        : low(_mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(step), _mm512_set1_pd(start))),
          high(_mm512_fmadd_pd(_mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_pd(step),
                               _mm512_set1_pd(start))),
          stride(_mm512_set1_pd(step * 16.0))
    {
    }
    __m512 Floats() const { return _mm512_insertf32x8(_mm512_castps256_ps512(Narrow(low)), Narrow(high), 1); }
    void Advance()
    {
        low = _mm512_add_pd(low, stride);
        high = _mm512_add_pd(high, stride);
    }
};

// The double ramp of the 512-bit build. Below 64 elements one double addition per element from start; otherwise
// the whole blocks of 64 from the sixteen lane starts, each vector adding 16 * step; with EightStage the next
// whole groups of eight from base = fma(m, step, start), lanes fma(k, step, base), each group adding 8 * step;
// the rest restarts at fma(i0, step, start) and adds step per element. Returns the next value.
template <bool EightStage, typename Wide, typename Eight, typename Single>
inline double RampBlocks64(int32_t n, double start, double step, Wide&& wide, Eight&& eight, Single&& single)
{
    if (n <= 0)
        return start;
    int32_t i = 0;
    if (n >= 64)
    {
        RampLanes16 g(start, step);
        for (; i + 64 <= n; i += 64)
            for (int32_t k = 0; k < 64; k += 16)
            {
                wide(i + k, g.Floats());
                g.Advance();
            }
    }
    if constexpr (EightStage)
    {
        if (n - i >= 8)
        {
            const double base = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
            __m512d lanes =
                _mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(step), _mm512_set1_pd(base));
            const __m512d stride = _mm512_set1_pd(step * 8.0);
            for (; i + 8 <= n; i += 8)
            {
                eight(i, Narrow(lanes));
                lanes = _mm512_add_pd(lanes, stride);
            }
        }
    }
    if (i == n && n >= 64 && n % 64 == 0)
        return FmaScalar(static_cast<double>(n), step, start);
    double g = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        single(i, static_cast<float>(g));
        g += step;
    }
    return g;
}

// One formula for the three widths of a kernel: sixteen lanes, eight lanes and a single float, told apart by the
// type of the tag the loop hands over. Fused stays fused at every width.
inline __m512 Get(__m512, const float* p) { return _mm512_loadu_ps(p); }
inline __m256 Get(__m256, const float* p) { return _mm256_loadu_ps(p); }
inline float Get(float, const float* p) { return *p; }
// A loaded value kept in its register for all its uses: left alone, the compiler folds the load into each use,
// reading a vector used three times three times (in short loops the 512-bit loads are what costs).
template <typename V>
inline V Held(V v)
{
#ifndef AUROVANE_AVX512_EMULATED
    __asm__("" : "+v"(v));
#endif
    return v;
}
inline void Put(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
inline void Put(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
inline void Put(float* p, float v) { *p = v; }
inline __m512 Splat(__m512, float x) { return _mm512_set1_ps(x); }
inline __m256 Splat(__m256, float x) { return _mm256_set1_ps(x); }
inline float Splat(float, float x) { return x; }
inline __m512 Mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline float Mul(float a, float b) { return a * b; }
inline __m512 Plus(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
inline __m256 Plus(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline float Plus(float a, float b) { return a + b; }
inline __m512 Minus(__m512 a, __m512 b) { return _mm512_sub_ps(a, b); }
inline __m256 Minus(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline float Minus(float a, float b) { return a - b; }
// a * b + c, one rounding.
inline __m512 Fused(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
inline __m256 Fused(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline float Fused(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
// a * b - c, one rounding.
inline __m512 FusedMinus(__m512 a, __m512 b, __m512 c) { return _mm512_fmsub_ps(a, b, c); }
inline __m256 FusedMinus(__m256 a, __m256 b, __m256 c) { return _mm256_fmsub_ps(a, b, c); }
inline float FusedMinus(float a, float b, float c) { return __builtin_fmaf(a, b, -c); }

// c - a * b, one rounding.
inline __m512 FusedNeg(__m512 a, __m512 b, __m512 c) { return _mm512_fnmadd_ps(a, b, c); }
inline __m256 FusedNeg(__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps(a, b, c); }
inline float FusedNeg(float a, float b, float c) { return __builtin_fmaf(-a, b, c); }
// Maxima and minima answer their second operand when either is NaN, at every width.
inline __m512 Max(__m512 a, __m512 b) { return _mm512_max_ps(a, b); }
inline __m256 Max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline float Max(float a, float b) { return a > b ? a : b; }
inline __m512 Min(__m512 a, __m512 b) { return _mm512_min_ps(a, b); }
inline __m256 Min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline float Min(float a, float b) { return a < b ? a : b; }
inline __m512 Abs(__m512 a)
{
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), _mm512_set1_epi32(0x7fffffff)));
}
inline __m256 Abs(__m256 a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
inline float Abs(float a) { return __builtin_fabsf(a); }
// x >= 0 ? a : b, lane by lane; a NaN x takes b.
inline __m512 IfNotNegative(__m512 x, __m512 a, __m512 b)
{
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_GE_OQ), b, a);
}
inline __m256 IfNotNegative(__m256 x, __m256 a, __m256 b)
{
    return _mm256_blendv_ps(b, a, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GE_OQ));
}
inline float IfNotNegative(float x, float a, float b) { return x >= 0.0f ? a : b; }

// Four lanes, for the kernels' last groups of four.
inline __m128 Get(__m128, const float* p) { return _mm_loadu_ps(p); }
inline void Put(float* p, __m128 v) { _mm_storeu_ps(p, v); }
inline __m128 Splat(__m128, float x) { return _mm_set1_ps(x); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Plus(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Minus(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 Fused(__m128 a, __m128 b, __m128 c) { return _mm_fmadd_ps(a, b, c); }
inline __m128 FusedNeg(__m128 a, __m128 b, __m128 c) { return _mm_fnmadd_ps(a, b, c); }

// The same forms over doubles: eight lanes, four lanes and a single double.
inline __m512d Get(__m512d, const double* p) { return _mm512_loadu_pd(p); }
inline __m256d Get(__m256d, const double* p) { return _mm256_loadu_pd(p); }
inline double Get(double, const double* p) { return *p; }
inline void Put(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
inline void Put(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
inline void Put(double* p, double v) { *p = v; }
inline __m512d Splat(__m512d, double x) { return _mm512_set1_pd(x); }
inline __m256d Splat(__m256d, double x) { return _mm256_set1_pd(x); }
inline double Splat(double, double x) { return x; }
inline __m512d Mul(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
inline __m256d Mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline double Mul(double a, double b) { return a * b; }
inline __m512d Plus(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
inline __m256d Plus(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline double Plus(double a, double b) { return a + b; }
inline __m512d Fused(__m512d a, __m512d b, __m512d c) { return _mm512_fmadd_pd(a, b, c); }
inline __m256d Fused(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline double Fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
inline __m512d Max(__m512d a, __m512d b) { return _mm512_max_pd(a, b); }
inline __m256d Max(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
inline double Max(double a, double b) { return a > b ? a : b; }
inline __m512d Min(__m512d a, __m512d b) { return _mm512_min_pd(a, b); }
inline __m256d Min(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
inline double Min(double a, double b) { return a < b ? a : b; }

// Blocks of B doubles (a multiple of 8) as vectors of eight, then steps of four, then single elements.
template <int32_t B, typename F>
inline void WidthsDouble(int32_t n, F&& f)
{
    int32_t i = 0;
    for (; i + B <= n; i += B)
        for (int32_t k = i; k < i + B; k += 8)
            f(k, __m512d{});
    for (; i + 4 <= n; i += 4)
        f(i, __m256d{});
    for (; i < n; ++i)
        f(i, 0.0);
}

// Blocks of B elements (a multiple of 16) as vectors of sixteen, then the rest's vectors of sixteen, steps of
// eight and single elements; f(i, tag) computes the elements from i at the tag's width.
template <int32_t B, typename F>
inline void Widths(int32_t n, F&& f)
{
    int32_t i = 0;
    for (; i + B <= n; i += B)
        for (int32_t k = i; k < i + B; k += 16)
            f(k, __m512{});
    for (; i + 16 <= n; i += 16)
        f(i, __m512{});
    for (; i + 8 <= n; i += 8)
        f(i, __m256{});
    for (; i < n; ++i)
        f(i, 0.0f);
}

// Steps of eight from the first element, then single elements: f(i, tag) as for Widths. For short calls in place,
// where each call's loads wait on the previous call's stores of the same elements.
template <typename F>
inline void Eights(int32_t n, F&& f)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        f(i, __m256{});
    for (; i < n; ++i)
        f(i, 0.0f);
}

// (p[15], c[0], ..., c[14]): the element before each lane of c, p being the previous vector.
inline __m512 ShiftIn(__m512 c, __m512 p)
{
#ifdef AUROVANE_AVX512_EMULATED
    const __m512i index = _mm512_setr_epi32(31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    return _mm512_permutex2var_ps(c, index, p);
#else
    return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(c), _mm512_castps_si512(p), 15));
#endif
}

inline float LastLane(__m512 v)
{
    return _mm_cvtss_f32(_mm512_castps512_ps128(_mm512_permutexvar_ps(_mm512_set1_epi32(15), v)));
}
}
