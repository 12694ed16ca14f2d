#pragma once
// Loop and ramp helpers of the 256-bit kernels. Included only by files compiled for AVX2 and FMA, so its inline
// functions never stand in for baseline code; like ZAvx2Math.h it pulls in no header with out-of-line code.

#include "library/dsp/kernels/avx2/ZAvx2Math.h"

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

inline float LastLane(__m256 v) { return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7))); }
}
