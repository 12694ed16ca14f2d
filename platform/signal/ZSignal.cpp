#include "platform/signal/ZSignal.h"

#include "platform/signal/ZSignalMathVector.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The element-wise loops below are the vendor library's vector routines here: the compiler's vectoriser gets its
// full cost model for them (the release build's default only takes loops that need no tail and no overlap check).
// Element by element the vector code computes exactly what the plain loop does, and it falls back to the plain loop
// where destination and source overlap; sums and extremes stay in order (the vectoriser leaves reductions of
// floating-point values alone).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace platform::signal
{
namespace
{
template <typename T>
void CopyT(T* dst, const T* src, int32_t n)
{
    if (n > 0)
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
}

template <typename T>
void MoveT(T* dst, const T* src, int32_t n)
{
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(T));
}

template <typename T>
void SetT(T* dst, int32_t n, T value)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = value;
}

template <typename T>
void MulCT(T* dst, const T* src, int32_t n, T k)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = src[i] * k;
}

template <typename T>
void SqrT(T* dst, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = src[i] * src[i];
}

template <typename T, typename F>
void ZipT(T* dst, const T* a, const T* b, int32_t n, F f)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = f(a[i], b[i]);
}

template <typename T>
T MaxAbsT(const T* src, int32_t n)
{
    T m = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const T a = std::fabs(src[i]);
        m = a > m ? a : m;
    }
    return m;
}

template <typename T>
void AddProductT(T* dst, const T* a, const T* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] += a[i] * b[i];
}

template <typename T>
T SumT(const T* src, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i)
        s += src[i];
    return static_cast<T>(s);
}

template <typename T>
T SumAccurateT(const T* src, int32_t n)
{
    // Neumaier: the compensation also catches the case where the next value is larger than the running sum.
    double s = 0.0, c = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = src[i], t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return static_cast<T>(s + c);
}

template <typename T>
T DotT(const T* a, const T* b, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i)
        s += static_cast<double>(a[i]) * b[i];
    return static_cast<T>(s);
}

// First index of the extreme value by less(candidate, best); NaN never wins a comparison, so it is only kept
// when it stands first and nothing follows that is a number.
template <typename T, typename Less>
T ExtremeIndexT(const T* src, int32_t n, int32_t* index, Less less)
{
    if (n <= 0)
    {
        *index = -1;
        return T(0);
    }
    int32_t best = 0;
    for (int32_t i = 1; i < n; ++i)
        if (less(src[i], src[best]) || (src[best] != src[best] && src[i] == src[i]))
            best = i;
    *index = best;
    return src[best];
}

template <typename T>
T MinT(const T* src, int32_t n)
{
    if (n <= 0)
        return T(0);
    T m = src[0];
    for (int32_t i = 1; i < n; ++i)
        m = src[i] < m ? src[i] : m;
    return m;
}

template <typename T>
T MaxT(const T* src, int32_t n)
{
    if (n <= 0)
        return T(0);
    T m = src[0];
    for (int32_t i = 1; i < n; ++i)
        m = src[i] > m ? src[i] : m;
    return m;
}

template <typename T>
void ThresholdLTT(T* dst, const T* src, int32_t n, T level)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = src[i] < level ? level : src[i];
}

template <typename T>
void LnT(T* dst, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = std::log(src[i]);
}

template <typename T, typename F>
void MapT(T* dst, const T* src, int32_t n, F f)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = f(src[i]);
}

bool Overlap(const float* dst, const float* src, int32_t n) { return dst != src && dst < src + n && src < dst + n; }
// The same array, or none of one inside the other.
bool Apart(const double* a, const double* b, int32_t n) { return a == b || a + n <= b || b + n <= a; }

template <typename T>
void SinCosT(T* sinOut, T* cosOut, const T* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const T x = src[i];
        sinOut[i] = std::sin(x);
        cosOut[i] = std::cos(x);
    }
}

template <typename D, typename S>
void ConvertT(D* dst, const S* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = static_cast<D>(src[i]);
}
}

void Copy(float* dst, const float* src, int32_t n) { CopyT(dst, src, n); }
void Copy(double* dst, const double* src, int32_t n) { CopyT(dst, src, n); }
void Move(float* dst, const float* src, int32_t n) { MoveT(dst, src, n); }
void Move(double* dst, const double* src, int32_t n) { MoveT(dst, src, n); }
void Zero(float* dst, int32_t n) { SetT(dst, n, 0.0f); }
void Zero(double* dst, int32_t n) { SetT(dst, n, 0.0); }
void Set(float* dst, int32_t n, float value) { SetT(dst, n, value); }
void Set(double* dst, int32_t n, double value) { SetT(dst, n, value); }
void MulC(float* dst, const float* src, int32_t n, float k) { MulCT(dst, src, n, k); }
void MulC(double* dst, const double* src, int32_t n, double k) { MulCT(dst, src, n, k); }
void Sqr(float* dst, const float* src, int32_t n) { SqrT(dst, src, n); }
void Sqr(double* dst, const double* src, int32_t n) { SqrT(dst, src, n); }
void Add(float* dst, const float* a, const float* b, int32_t n)
{
    ZipT(dst, a, b, n, [](float x, float y) { return x + y; });
}
void Add(double* dst, const double* a, const double* b, int32_t n)
{
    ZipT(dst, a, b, n, [](double x, double y) { return x + y; });
}
void Mul(float* dst, const float* a, const float* b, int32_t n)
{
    ZipT(dst, a, b, n, [](float x, float y) { return x * y; });
}
void Mul(double* dst, const double* a, const double* b, int32_t n)
{
    ZipT(dst, a, b, n, [](double x, double y) { return x * y; });
}
float MaxAbs(const float* src, int32_t n) { return MaxAbsT(src, n); }
double MaxAbs(const double* src, int32_t n) { return MaxAbsT(src, n); }
void AddProduct(float* dst, const float* a, const float* b, int32_t n) { AddProductT(dst, a, b, n); }
void AddProduct(double* dst, const double* a, const double* b, int32_t n) { AddProductT(dst, a, b, n); }
float Sum(const float* src, int32_t n) { return SumT(src, n); }
double Sum(const double* src, int32_t n) { return SumT(src, n); }
float SumAccurate(const float* src, int32_t n) { return SumAccurateT(src, n); }
double SumAccurate(const double* src, int32_t n) { return SumAccurateT(src, n); }
float Dot(const float* a, const float* b, int32_t n) { return DotT(a, b, n); }
double Dot(const double* a, const double* b, int32_t n) { return DotT(a, b, n); }
float Min(const float* src, int32_t n) { return MinT(src, n); }
double Min(const double* src, int32_t n) { return MinT(src, n); }
float Max(const float* src, int32_t n) { return MaxT(src, n); }
double Max(const double* src, int32_t n) { return MaxT(src, n); }
float MinIndex(const float* src, int32_t n, int32_t* index)
{
    return ExtremeIndexT(src, n, index, [](float a, float b) { return a < b; });
}
double MinIndex(const double* src, int32_t n, int32_t* index)
{
    return ExtremeIndexT(src, n, index, [](double a, double b) { return a < b; });
}
float MaxIndex(const float* src, int32_t n, int32_t* index)
{
    return ExtremeIndexT(src, n, index, [](float a, float b) { return a > b; });
}
double MaxIndex(const double* src, int32_t n, int32_t* index)
{
    return ExtremeIndexT(src, n, index, [](double a, double b) { return a > b; });
}
void ThresholdLT(float* dst, const float* src, int32_t n, float level) { ThresholdLTT(dst, src, n, level); }
void ThresholdLT(double* dst, const double* src, int32_t n, double level) { ThresholdLTT(dst, src, n, level); }
void Ln(float* dst, const float* src, int32_t n) { LnT(dst, src, n); }
void Ln(double* dst, const double* src, int32_t n) { LnT(dst, src, n); }
void Exp(float* dst, const float* src, int32_t n)
{
    // The vector build gives the C library's results exactly, so the choice never changes a value.
    if (n >= 4 && mathvector::Level() >= 1 && !Overlap(dst, src, n))
        mathvector::Exp(dst, src, n);
    else
        MapT(dst, src, n, [](float x) { return std::exp(x); });
}
void Exp(double* dst, const double* src, int32_t n)
{
    MapT(dst, src, n, [](double x) { return std::exp(x); });
}
void Sqrt(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Four at a time: the vector unit's square root rounds correctly, as std::sqrt does, so every value (NaN and
    // -0 included) is the same; the C library's form keeps the compiler from vectorising it (errno).
    if (!Overlap(dst, src, n))
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_loadu_ps(src + i)));
#endif
    for (; i < n; ++i)
        dst[i] = std::sqrt(src[i]);
}
void Sqrt(double* dst, const double* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (dst == src || dst >= src + n || src >= dst + n)
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd(dst + i, _mm_sqrt_pd(_mm_loadu_pd(src + i)));
#endif
    for (; i < n; ++i)
        dst[i] = std::sqrt(src[i]);
}
void Sin(float* dst, const float* src, int32_t n)
{
    MapT(dst, src, n, [](float x) { return std::sin(x); });
}
void Sin(double* dst, const double* src, int32_t n)
{
    MapT(dst, src, n, [](double x) { return std::sin(x); });
}
void Cos(float* dst, const float* src, int32_t n)
{
    MapT(dst, src, n, [](float x) { return std::cos(x); });
}
void Cos(double* dst, const double* src, int32_t n)
{
    MapT(dst, src, n, [](double x) { return std::cos(x); });
}
void SinCos(float* sin, float* cos, const float* src, int32_t n) { SinCosT(sin, cos, src, n); }
void SinCos(double* sin, double* cos, const double* src, int32_t n)
{
    // Within a unit in the last place of the C library's values (most the same): a spectrum built from them
    // rounds to the same floats.
    const int32_t done = n > 0 && mathvector::Level() >= 1 && sin != cos && Apart(sin, cos, n) && Apart(sin, src, n) &&
                                 Apart(cos, src, n)
                             ? mathvector::SinCos(sin, cos, src, n)
                             : 0;
    SinCosT(sin + done, cos + done, src + done, n - done);
}
void Convert(double* dst, const float* src, int32_t n) { ConvertT(dst, src, n); }
void Convert(float* dst, const double* src, int32_t n) { ConvertT(dst, src, n); }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
