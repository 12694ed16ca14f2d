#pragma once
// Four-float and two-double lane types for the SSE2 kernels, with scalar twins of every operation, so that a
// kernel's vector body and its scalar tail are written once as the same formula (a generic lambda).
// min/max follow the SSE2 rule: Min(a, b) = a < b ? a : b, Max(a, b) = a > b ? a : b (b when either is NaN).

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZKernelsSSE2::simd
{
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline double Min(double a, double b) { return a < b ? a : b; }
inline double Max(double a, double b) { return a > b ? a : b; }
// Per-lane choice: the mask is a comparison result.
inline float Select(bool mask, float a, float b) { return mask ? a : b; }
inline float NanToZero(float x) { return x != x ? 0.0f : x; }
inline float Abs(float x) { return __builtin_fabsf(x); }
inline double Sqrt(double x) { return __builtin_sqrt(x); }
// The integer conversion of the vector units: truncation toward zero, and INT32_MIN for NaN and values out of
// range, so that wild inputs give wild but defined results.
inline int32_t TruncToInt32(float x)
{
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(x));
#else
    return x > -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x) : INT32_MIN;
#endif
}
inline int32_t TruncToInt32(double x)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : INT32_MIN;
#endif
}
template <typename T>
inline T LoadLane(const float* p)
{
    return T::Load(p);
}
template <>
inline float LoadLane<float>(const float* p)
{
    return *p;
}
inline void StoreLane(float* p, float x) { *p = x; }
inline double Select(bool mask, double a, double b) { return mask ? a : b; }

#if defined(__SSE2__)
constexpr bool kVector = true;

struct F4
{
    __m128 v;
    F4() = default;
    F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
    static F4 Load(const float* p) { return _mm_loadu_ps(p); }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
    friend F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
    friend F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
    friend F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
    friend F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }
    friend F4 Min(F4 a, F4 b) { return _mm_min_ps(a.v, b.v); }
    friend F4 Max(F4 a, F4 b) { return _mm_max_ps(a.v, b.v); }
};

// Comparison masks, consumed by Select.
struct M4
{
    __m128 v;
};
inline M4 operator>=(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline M4 operator<(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 operator||(M4 a, M4 b) { return {_mm_or_ps(a.v, b.v)}; }
// Flips the sign bit only, as scalar negation does.
inline F4 operator-(F4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
inline F4 Select(M4 m, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v)); }
inline F4 NanToZero(F4 x) { return _mm_and_ps(x.v, _mm_cmpord_ps(x.v, x.v)); }
inline F4 Abs(F4 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v); }
inline void StoreLane(float* p, F4 x) { x.Store(p); }
// start + k*step in lane k.
inline F4 LanesOf(float start, float step) { return F4(start) + F4(_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f)) * F4(step); }

struct D2
{
    __m128d v;
    D2() = default;
    D2(__m128d x) : v(x) {}
    D2(double x) : v(_mm_set1_pd(x)) {}
    static D2 Load(const double* p) { return _mm_loadu_pd(p); }
    void Store(double* p) const { _mm_storeu_pd(p, v); }
    // Flips the sign bit only, as scalar negation does (zeros and NaNs included).
    friend D2 operator-(D2 a) { return _mm_xor_pd(a.v, _mm_set1_pd(-0.0)); }
    friend D2 operator+(D2 a, D2 b) { return _mm_add_pd(a.v, b.v); }
    friend D2 operator-(D2 a, D2 b) { return _mm_sub_pd(a.v, b.v); }
    friend D2 operator*(D2 a, D2 b) { return _mm_mul_pd(a.v, b.v); }
    friend D2 operator/(D2 a, D2 b) { return _mm_div_pd(a.v, b.v); }
    friend D2 Min(D2 a, D2 b) { return _mm_min_pd(a.v, b.v); }
    friend D2 Max(D2 a, D2 b) { return _mm_max_pd(a.v, b.v); }
};

inline D2 Sqrt(D2 x) { return _mm_sqrt_pd(x.v); }

// Rounds two pairs of doubles to one vector of four floats (lo pair first).
inline F4 ToFloat(D2 lo, D2 hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo.v), _mm_cvtpd_ps(hi.v)); }

// Four double ramp values start + (first + k)*step, k = 0..3, advanced by adding stride*step.
struct RampLanes
{
    D2 lo, hi, inc;
    RampLanes(double start, double step, int32_t first, int32_t stride)
        : lo(_mm_set_pd(start + (first + 1) * step, start + first * step)),
          hi(_mm_set_pd(start + (first + 3) * step, start + (first + 2) * step)), inc(stride * step)
    {
    }
    F4 Floats() const { return ToFloat(lo, hi); }
    void Advance()
    {
        lo = lo + inc;
        hi = hi + inc;
    }
};
#else
constexpr bool kVector = false;
#endif

// Runs f over n elements: Unroll vectors of four lanes per step, then one vector per step, then one at a time.
// Four vectors per step keep the loads and stores of short blocks ahead of the loop overhead.
// f takes the lane type (F4 or float) and reads every input of an element before its output is stored.
template <int Unroll = 4, typename F>
inline void Map(float* dst, const float* src, int32_t n, F f)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 * Unroll <= n; i += 4 * Unroll)
    {
        F4 r[Unroll];
        for (int u = 0; u < Unroll; ++u)
            r[u] = f(F4::Load(src + i + 4 * u));
        for (int u = 0; u < Unroll; ++u)
            r[u].Store(dst + i + 4 * u);
    }
    for (; i + 4 <= n; i += 4)
        f(F4::Load(src + i)).Store(dst + i);
#endif
    for (; i < n; ++i)
        dst[i] = f(src[i]);
}

template <int Unroll = 4, typename F>
inline void Map2(float* dst, const float* a, const float* b, int32_t n, F f)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 * Unroll <= n; i += 4 * Unroll)
    {
        F4 r[Unroll];
        for (int u = 0; u < Unroll; ++u)
            r[u] = f(F4::Load(a + i + 4 * u), F4::Load(b + i + 4 * u));
        for (int u = 0; u < Unroll; ++u)
            r[u].Store(dst + i + 4 * u);
    }
    for (; i + 4 <= n; i += 4)
        f(F4::Load(a + i), F4::Load(b + i)).Store(dst + i);
#endif
    for (; i < n; ++i)
        dst[i] = f(a[i], b[i]);
}

template <int Unroll = 4, typename F>
inline void Map3(float* dst, const float* a, const float* b, const float* c, int32_t n, F f)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 * Unroll <= n; i += 4 * Unroll)
    {
        F4 r[Unroll];
        for (int u = 0; u < Unroll; ++u)
            r[u] = f(F4::Load(a + i + 4 * u), F4::Load(b + i + 4 * u), F4::Load(c + i + 4 * u));
        for (int u = 0; u < Unroll; ++u)
            r[u].Store(dst + i + 4 * u);
    }
    for (; i + 4 <= n; i += 4)
        f(F4::Load(a + i), F4::Load(b + i), F4::Load(c + i)).Store(dst + i);
#endif
    for (; i < n; ++i)
        dst[i] = f(a[i], b[i], c[i]);
}

template <int Unroll = 4, typename F>
inline void Map4(float* dst, const float* a, const float* b, const float* c, const float* d, int32_t n, F f)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 * Unroll <= n; i += 4 * Unroll)
    {
        F4 r[Unroll];
        for (int u = 0; u < Unroll; ++u)
            r[u] =
                f(F4::Load(a + i + 4 * u), F4::Load(b + i + 4 * u), F4::Load(c + i + 4 * u), F4::Load(d + i + 4 * u));
        for (int u = 0; u < Unroll; ++u)
            r[u].Store(dst + i + 4 * u);
    }
    for (; i + 4 <= n; i += 4)
        f(F4::Load(a + i), F4::Load(b + i), F4::Load(c + i), F4::Load(d + i)).Store(dst + i);
#endif
    for (; i < n; ++i)
        dst[i] = f(a[i], b[i], c[i], d[i]);
}
}
