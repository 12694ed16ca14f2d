#pragma once
// The anti-aliased waveshaper forms both wide builds run: the antiderivatives of the unit curves and the block
// procedure over them, in 256-bit lanes. AVX2 and FMA translation units only (the 512-bit build's included).
//
// Everything here has internal linkage: each build compiles its own copy for its own instructions, so that the
// linker never lets the 512-bit build's copy stand in for the 256-bit build's.

#include "library/kernels/ZWaveshaperKernels.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>

namespace ZShaperIntegrals
{
namespace
{
inline float FmaScalar(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double FmaScalar(double a, double b, double c) { return __builtin_fma(a, b, c); }
// The vector minimum's rule: the second operand when either is NaN.
inline float MinScalar(float a, float b) { return a < b ? a : b; }

// Antiderivatives of the unit curves in double precision, at u = x * c1 (Inside while |x| <= 1, the straight
// continuation beyond). Lanes4 evaluates four at a time with the same operations where no library call is needed.
struct SineIntegral
{
    static constexpr double kC1 = 1.5707963267948966;
    static double Inside(double u) { return 1.0 - cos(u); }
    static double Outside(double u) { return __builtin_fabs(u) - 0.5707963267948966; }
};

struct CubicIntegral
{
    static constexpr double kC1 = 1.1941918983186133;
    static double Inside(double u)
    {
        const double u2 = u * u;
        double p = FmaScalar(u2, -0.0375, 0.5);
        p = FmaScalar(__builtin_fabs(u), -0.05, p);
        return p * u2;
    }
    static double Outside(double u) { return FmaScalar(__builtin_fabs(u), 0.7248232177119183, -0.31394781631824953); }
    static __m256d Lanes4(__m256d u, __m256d inside)
    {
        const __m256d au = _mm256_andnot_pd(_mm256_set1_pd(-0.0), u);
        const __m256d u2 = _mm256_mul_pd(u, u);
        __m256d p = _mm256_fmadd_pd(u2, _mm256_set1_pd(-0.0375), _mm256_set1_pd(0.5));
        p = _mm256_fmadd_pd(au, _mm256_set1_pd(-0.05), p);
        const __m256d outside =
            _mm256_fmadd_pd(au, _mm256_set1_pd(0.7248232177119183), _mm256_set1_pd(-0.31394781631824953));
        return _mm256_blendv_pd(outside, _mm256_mul_pd(p, u2), inside);
    }
};

struct QuadraticIntegral
{
    static constexpr double kC1 = 1.0;
    static double Inside(double u)
    {
        const double u2 = u * u;
        return FmaScalar(__builtin_fabs(u) * -0.3333333333333333, u2, u2);
    }
    static double Outside(double u) { return __builtin_fabs(u) - 0.33333333333333326; }
    static __m256d Lanes4(__m256d u, __m256d inside)
    {
        const __m256d au = _mm256_andnot_pd(_mm256_set1_pd(-0.0), u);
        const __m256d u2 = _mm256_mul_pd(u, u);
        const __m256d in = _mm256_fmadd_pd(_mm256_mul_pd(au, _mm256_set1_pd(-0.3333333333333333)), u2, u2);
        const __m256d outside = _mm256_sub_pd(au, _mm256_set1_pd(0.33333333333333326));
        return _mm256_blendv_pd(outside, in, inside);
    }
};

struct RationalIntegral
{
    static constexpr double kC1 = 1.0;
    static double Inside(double u) { return 0.5 * log(FmaScalar(u, u, 1.0)); }
    static double Outside(double u) { return FmaScalar(0.5, __builtin_fabs(u), -0.15342640972002736); }
};

struct TanhIntegral
{
    static constexpr double kC1 = 3.141592653589793;
    static double Inside(double u) { return log(cosh(__builtin_fabs(u))); }
    static double Outside(double u) { return FmaScalar(__builtin_fabs(u), 0.99627207622075, -0.6795698613736127); }
};

struct RationalTanhIntegral
{
    static constexpr double kC1 = 3.0;
    // 4.394449155 is (4/3) ln 27 to ten digits; the outside offset is formed with it.
    static double Inside(double u)
    {
        const double s2 = u * u;
        return FmaScalar(log(FmaScalar(s2, 9.0, 27.0)), 1.3333333333333333,
                         FmaScalar(s2, 0.05555555555555555, -4.394449155));
    }
    static double Outside(double u) { return __builtin_fabs(u) - 0.651607518834374; }
};

struct AtanIntegral
{
    static constexpr double kC1 = 6.283185307179586;
    static double Inside(double u)
    {
        const double a = __builtin_fabs(u);
        return FmaScalar(a, atan(a), -0.5 * log(FmaScalar(u, u, 1.0)));
    }
    static double Outside(double u) { return FmaScalar(__builtin_fabs(u), 1.4129651365067377, -1.8503844667068492); }
};

// First-order antiderivative anti-aliasing. Only the held quotient runs from sample to sample, so each piece of
// the block first evaluates the antiderivative at every sample, then forms quotients and outputs four samples at
// a time; a group in which some step of u is not above 1e-10 runs sample by sample instead. Every value equals
// the one-sample-at-a-time procedure's.
template <typename Integral>
void Antialiased(const ZWaveshaper* shaper, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    double quotient = state->previousSlope;
    const float gain = shaper->outputGain, even = shaper->evenAmount, mix = shaper->mix;
    constexpr int32_t kPiece = 64;
    // Entry 0 holds the previous sample's u and F, entry j + 1 those of sample j of the piece.
    alignas(32) double u[kPiece + 1];
    alignas(32) double integral[kPiece + 1];
    u[0] = state->previousInput;
    integral[0] = state->previousIntegral;
    const auto output = [&](float x, double q)
    {
        const float g = static_cast<float>(q) * gain;
        const float d = g - x;
        const float h = MinScalar(__builtin_fabsf(g), __builtin_fabsf(d));
        return FmaScalar(FmaScalar(h * h, even, d), mix, x);
    };
    const __m128 vGain = _mm_set1_ps(gain), vEven = _mm_set1_ps(even), vMix = _mm_set1_ps(mix);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int32_t base = 0; base < n; base += kPiece)
    {
        const int32_t m = n - base < kPiece ? n - base : kPiece;
        const float* x = in + base;
        float* y = out + base;
        int32_t first = 0;
        if constexpr (requires(__m256d v) { Integral::Lanes4(v, v); })
        {
            for (; first + 4 <= m; first += 4)
            {
                const __m256d xd = _mm256_cvtps_pd(_mm_loadu_ps(x + first));
                const __m256d uj = _mm256_mul_pd(xd, _mm256_set1_pd(Integral::kC1));
                // NaN is not inside, as in the comparison of one sample.
                const __m256d inside =
                    _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), xd), _mm256_set1_pd(1.0), _CMP_LE_OQ);
                _mm256_storeu_pd(u + first + 1, uj);
                _mm256_storeu_pd(integral + first + 1, Integral::Lanes4(uj, inside));
            }
        }
        for (int32_t j = first; j < m; ++j)
        {
            const double xd = x[j];
            const double uj = xd * Integral::kC1;
            u[j + 1] = uj;
            integral[j + 1] = __builtin_fabs(xd) <= 1.0 ? Integral::Inside(uj) : Integral::Outside(uj);
        }
        const auto serial = [&](int32_t j)
        {
            const double step = u[j + 1] - u[j];
            // A NaN step fails the test too, so the quotient is held across a NaN sample.
            if (__builtin_fabs(step) > 1e-10)
                quotient = (integral[j + 1] - integral[j]) / step;
            y[j] = output(x[j], quotient);
        };
        int32_t j = 0;
        for (; j + 4 <= m; j += 4)
        {
            const __m256d step = _mm256_sub_pd(_mm256_loadu_pd(u + j + 1), _mm256_loadu_pd(u + j));
            const __m256d moved =
                _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), step), _mm256_set1_pd(1e-10), _CMP_GT_OQ);
            if (_mm256_movemask_pd(moved) != 15)
            {
                for (int32_t k = j; k < j + 4; ++k)
                    serial(k);
                continue;
            }
            const __m256d q =
                _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(integral + j + 1), _mm256_loadu_pd(integral + j)), step);
            quotient = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_extractf128_pd(q, 1), _mm256_extractf128_pd(q, 1)));
            const __m128 xv = _mm_loadu_ps(x + j);
            const __m128 g = _mm_mul_ps(_mm256_cvtpd_ps(q), vGain);
            const __m128 d = _mm_sub_ps(g, xv);
            const __m128 h = _mm_min_ps(_mm_and_ps(g, magnitude), _mm_and_ps(d, magnitude));
            _mm_storeu_ps(y + j, _mm_fmadd_ps(_mm_fmadd_ps(_mm_mul_ps(h, h), vEven, d), vMix, xv));
        }
        for (; j < m; ++j)
            serial(j);
        u[0] = u[m];
        integral[0] = integral[m];
    }
    state->previousInput = u[0];
    state->previousIntegral = integral[0];
    state->previousSlope = quotient;
}
}
}
