#include "platform/signal/ZSignalComplex.h"

#include "platform/signal/ZSignalMathVector.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::signal
{
namespace
{
#if defined(__SSE2__)
// Two complex products a b per vector: a re(b) + swap(a) (-im(b), im(b)).
inline __m128 MulPair(__m128 a, __m128 b)
{
    const __m128 signRe = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 re = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 im = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1)), signRe);
    return _mm_add_ps(_mm_mul_ps(a, re), _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), im));
}

inline __m128d MulPair(__m128d a, __m128d b)
{
    const __m128d re = _mm_unpacklo_pd(b, b);
    const __m128d im = _mm_xor_pd(_mm_unpackhi_pd(b, b), _mm_set_pd(0.0, -0.0));
    return _mm_add_pd(_mm_mul_pd(a, re), _mm_mul_pd(_mm_shuffle_pd(a, a, 1), im));
}

// The vector part of n complex products; returns how many it did. Each vector is read before it is written.
template <bool Accumulate>
int32_t MulComplexVector(float* dst, const float* a, const float* b, int32_t n)
{
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        __m128 p = MulPair(_mm_loadu_ps(a + 2 * i), _mm_loadu_ps(b + 2 * i));
        if constexpr (Accumulate)
            p = _mm_add_ps(p, _mm_loadu_ps(dst + 2 * i));
        _mm_storeu_ps(dst + 2 * i, p);
    }
    return i;
}

template <bool Accumulate>
int32_t MulComplexVector(double* dst, const double* a, const double* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        __m128d p = MulPair(_mm_loadu_pd(a + 2 * i), _mm_loadu_pd(b + 2 * i));
        if constexpr (Accumulate)
            p = _mm_add_pd(p, _mm_loadu_pd(dst + 2 * i));
        _mm_storeu_pd(dst + 2 * i, p);
    }
    return n > 0 ? n : 0;
}
#else
template <bool Accumulate, typename T>
int32_t MulComplexVector(T*, const T*, const T*, int32_t)
{
    return 0;
}
#endif

// Reads both operands before writing, so dst may be a or b.
template <typename T, bool Accumulate>
void MulComplexT(T* dst, const T* a, const T* b, int32_t n)
{
    for (int32_t i = MulComplexVector<Accumulate>(dst, a, b, n); i < n; ++i)
    {
        const T ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        const T re = ar * br - ai * bi, im = ar * bi + ai * br;
        if constexpr (Accumulate)
        {
            dst[2 * i] += re;
            dst[2 * i + 1] += im;
        }
        else
        {
            dst[2 * i] = re;
            dst[2 * i + 1] = im;
        }
    }
}

template <typename T, bool Accumulate>
void MulPermT(T* dst, const T* a, const T* b, int32_t n)
{
    if (n <= 0)
        return;
    // Bins 0 and N/2 are real; a trailing odd element (not a Perm length) is treated as real too.
    const int32_t reals = n >= 2 ? 2 : 1;
    for (int32_t i = 0; i < reals; ++i)
        dst[i] = Accumulate ? dst[i] + a[i] * b[i] : a[i] * b[i];
    MulComplexT<T, Accumulate>(dst + 2, a + 2, b + 2, (n - 2) / 2);
    if (n > 2 && (n & 1) != 0)
        dst[n - 1] = Accumulate ? dst[n - 1] + a[n - 1] * b[n - 1] : a[n - 1] * b[n - 1];
}

// |re + i im| without overflow or underflow: floats in double, whose squares cannot overflow; doubles directly
// while the sum of squares stays in the normal range, else through hypot.
inline float Modulus(float re, float im)
{
    return static_cast<float>(std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im));
}

inline double Modulus(double re, double im)
{
    const double s = re * re + im * im;
    return s < 1e300 && s > 1e-300 ? std::sqrt(s) : std::hypot(re, im);
}

template <typename T>
void MagnitudeT(T* dst, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = Modulus(src[2 * i], src[2 * i + 1]);
}

template <typename T>
void PhaseT(T* dst, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = std::atan2(src[2 * i + 1], src[2 * i]);
}

template <typename T>
void CartesianToPolarT(T* magnitude, T* phase, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const T re = src[2 * i], im = src[2 * i + 1];
        magnitude[i] = Modulus(re, im);
        phase[i] = std::atan2(im, re);
    }
}

// Reads magnitude and phase before writing, so dst may share storage with them element for element.
template <typename T>
void PolarToCartesianT(T* dst, const T* magnitude, const T* phase, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const T m = magnitude[i], p = phase[i];
        dst[2 * i] = m * std::cos(p);
        dst[2 * i + 1] = m * std::sin(p);
    }
}
}

void MulPerm(float* dst, const float* a, const float* b, int32_t n) { MulPermT<float, false>(dst, a, b, n); }
void MulPerm(double* dst, const double* a, const double* b, int32_t n) { MulPermT<double, false>(dst, a, b, n); }
void AddProductPerm(float* dst, const float* a, const float* b, int32_t n) { MulPermT<float, true>(dst, a, b, n); }
void AddProductPerm(double* dst, const double* a, const double* b, int32_t n) { MulPermT<double, true>(dst, a, b, n); }
void MulComplex(float* dst, const float* a, const float* b, int32_t n) { MulComplexT<float, false>(dst, a, b, n); }
void MulComplex(double* dst, const double* a, const double* b, int32_t n) { MulComplexT<double, false>(dst, a, b, n); }
void AddProductComplex(float* dst, const float* a, const float* b, int32_t n)
{
    MulComplexT<float, true>(dst, a, b, n);
}
void AddProductComplex(double* dst, const double* a, const double* b, int32_t n)
{
    MulComplexT<double, true>(dst, a, b, n);
}
// The vector builds below give the scalar forms' values exactly, so the choice never changes one: they take the
// whole vectors of arrays that do not overlap, the scalar form the rest.
namespace
{
inline bool PairsApart(const float* dst, const float* src, int32_t n) { return dst + n <= src || src + 2 * n <= dst; }
}

void Magnitude(float* dst, const float* src, int32_t n)
{
    const int32_t done =
        n > 0 && mathvector::Level() >= 1 && PairsApart(dst, src, n) ? mathvector::Magnitude(dst, src, n) : 0;
    MagnitudeT(dst + done, src + 2 * done, n - done);
}
void Magnitude(double* dst, const double* src, int32_t n) { MagnitudeT(dst, src, n); }
void Phase(float* dst, const float* src, int32_t n)
{
    const int32_t done =
        n > 0 && mathvector::Level() >= 1 && PairsApart(dst, src, n) ? mathvector::Phase(dst, src, n) : 0;
    PhaseT(dst + done, src + 2 * done, n - done);
}
void Phase(double* dst, const double* src, int32_t n) { PhaseT(dst, src, n); }
void CartesianToPolar(float* magnitude, float* phase, const float* src, int32_t n)
{
    CartesianToPolarT(magnitude, phase, src, n);
}
void CartesianToPolar(double* magnitude, double* phase, const double* src, int32_t n)
{
    CartesianToPolarT(magnitude, phase, src, n);
}
void PolarToCartesian(float* dst, const float* magnitude, const float* phase, int32_t n)
{
    PolarToCartesianT(dst, magnitude, phase, n);
}
void PolarToCartesian(double* dst, const double* magnitude, const double* phase, int32_t n)
{
    PolarToCartesianT(dst, magnitude, phase, n);
}
}
