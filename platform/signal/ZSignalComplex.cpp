#include "platform/signal/ZSignalComplex.h"

#include <cmath>

namespace platform::signal
{
namespace
{
// Reads both operands before writing, so dst may be a or b.
template <typename T, bool Accumulate>
void MulComplexT(T* dst, const T* a, const T* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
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

template <typename T>
void MagnitudeT(T* dst, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = std::hypot(src[2 * i], src[2 * i + 1]);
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
        magnitude[i] = std::hypot(re, im);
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
void Magnitude(float* dst, const float* src, int32_t n) { MagnitudeT(dst, src, n); }
void Magnitude(double* dst, const double* src, int32_t n) { MagnitudeT(dst, src, n); }
void Phase(float* dst, const float* src, int32_t n) { PhaseT(dst, src, n); }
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
