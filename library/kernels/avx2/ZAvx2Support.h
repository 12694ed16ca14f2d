#pragma once
// Loop and ramp helpers of the 256-bit kernels. Included only by files compiled for AVX2 and FMA, so its inline
// functions never stand in for baseline code; like ZAvx2Math.h it pulls in no header with out-of-line code.

#include "library/kernels/avx2/ZAvx2Math.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace ZKernelsAVX2::support
{
inline __m256 Load(const float* p) { return _mm256_loadu_ps(p); }
inline void Store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
inline float FmaScalar(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double FmaScalar(double a, double b, double c) { return __builtin_fma(a, b, c); }
// The rule of the vector minimum and maximum, for the single elements: the second operand when either is NaN.
inline float MinScalar(float a, float b) { return a < b ? a : b; }
inline float MaxScalar(float a, float b) { return a > b ? a : b; }
inline double MinScalar(double a, double b) { return a < b ? a : b; }
inline double MaxScalar(double a, double b) { return a > b ? a : b; }

// Whole blocks of B elements, handed out as vectors of Lanes at their first index, then the single elements.
template <int32_t B, int32_t Lanes = 8, typename Vector, typename Single>
inline void Blocks(int32_t n, Vector&& vector, Single&& single)
{
    int32_t i = 0;
    for (; i + B <= n; i += B)
        for (int32_t k = 0; k < B; k += Lanes)
            vector(i + k);
    for (; i < n; ++i)
        single(i);
}

// Eight lanes of a double-precision ramp in two vectors of four: lane k starts at fma(k, step, start); each
// Advance adds the rounded 8 * step.
struct RampLanes8
{
    __m256d low, high, stride;
    RampLanes8(double start, double step)
        : low(_mm256_fmadd_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(step), _mm256_set1_pd(start))),
          high(_mm256_fmadd_pd(_mm256_setr_pd(4, 5, 6, 7), _mm256_set1_pd(step), _mm256_set1_pd(start))),
          stride(_mm256_set1_pd(8.0 * step))
    {
    }
    // The lanes rounded to float.
    __m256 Floats() const { return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)); }
    void Advance()
    {
        low = _mm256_add_pd(low, stride);
        high = _mm256_add_pd(high, stride);
    }
};

// Eight lanes of a single-precision ramp: lane k starts at fma(k, step, start); each Advance adds the rounded
// 8 * step.
struct RampLanesF
{
    __m256 value, stride;
    RampLanesF(float start, float step)
        : value(_mm256_fmadd_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(step), _mm256_set1_ps(start))),
          stride(_mm256_set1_ps(8.0f * step))
    {
    }
    void Advance() { value = _mm256_add_ps(value, stride); }
};

// A float kernel over a double ramp: whole blocks of B take the lanes (vector(i, gains)), the rest restarts at
// fma(i0, step, start) and adds step per element (single(i, gain)). Returns the ramp's next value.
template <int32_t B, typename Vector, typename Single>
inline double RampBlocks(int32_t n, double start, double step, Vector&& vector, Single&& single)
{
    if (n <= 0)
        return start;
    int32_t i = 0;
    if (n >= B)
    {
        RampLanes8 g(start, step);
        for (; i + B <= n; i += B)
            for (int32_t k = 0; k < B; k += 8)
            {
                vector(i + k, g.Floats());
                g.Advance();
            }
    }
    if (i == n)
        return FmaScalar(static_cast<double>(n), step, start);
    double g = FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        single(i, static_cast<float>(g));
        g += step;
    }
    return g;
}

// (p[7], c[0], ..., c[6]): the element before each lane of c, p being the previous vector.
inline __m256 ShiftIn(__m256 c, __m256 p)
{
    const __m256 t = _mm256_permute2f128_ps(p, c, 0x21);
    return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(c), _mm256_castps_si256(t), 12));
}

// Table reads lane by lane: the same values as the processor's gathers, which many processors run slower than
// eight plain loads.
inline __m256 Gather8(const float* base, __m256i index)
{
    alignas(32) int32_t k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), index);
    return _mm256_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]], base[k[4]], base[k[5]], base[k[6]],
                          base[k[7]]);
}

inline __m128 Gather4(const float* base, __m128i index)
{
    alignas(16) int32_t k[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
    return _mm_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]]);
}

// Four consecutive floats at each of eight places, as four vectors: lane l of vk is at[l][k].
inline void Columns8x4(const float* const* at, __m256& v0, __m256& v1, __m256& v2, __m256& v3)
{
    const __m256 r0 = _mm256_set_m128(_mm_loadu_ps(at[4]), _mm_loadu_ps(at[0]));
    const __m256 r1 = _mm256_set_m128(_mm_loadu_ps(at[5]), _mm_loadu_ps(at[1]));
    const __m256 r2 = _mm256_set_m128(_mm_loadu_ps(at[6]), _mm_loadu_ps(at[2]));
    const __m256 r3 = _mm256_set_m128(_mm_loadu_ps(at[7]), _mm_loadu_ps(at[3]));
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
    v0 = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2));
    v1 = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
    v2 = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
    v3 = _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3));
}

// Two consecutive floats at each of eight places: lane l of a is at[l][0], of b at[l][1].
inline void Columns8x2(const float* const* at, __m256& a, __m256& b)
{
    // Unaligned 64-bit loads (the pairs start at any float).
    const auto pair = [&](int l, int m)
    {
        return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at[l])),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at[m]))));
    };
    const __m256 low = _mm256_set_m128(pair(4, 5), pair(0, 1)), high = _mm256_set_m128(pair(6, 7), pair(2, 3));
    a = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

inline float LastLane(__m256 v) { return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7))); }
}
