// The 512-bit build of the envelope curve shapes over float and double arrays, and the power and sine
// evaluation routines behind the Power and Sine shapes. Compiled for AVX-512 (library/CMakeLists.txt); reached
// only through the table on processors of level 9.
//
// Each shape is one formula over the lane type (sixteen or eight floats, eight or four doubles, one element), so a
// Map kernel gives element i the same bits whatever the call's length; only Power and Sine end a call with the
// standard functions. Ramp positions are formed in doubles: lane k at fma(k, step, start), each vector adding
// lanes * step, the single elements restarting at fma(i0, step, start).

#include "library/kernels/avx512/ZAvx512Math.h"
#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
// The float forms of the support header beside the double forms below.
using support::Abs;
using support::Minus;

inline __m256d Minus(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m512d Minus(__m512d a, __m512d b) { return _mm512_sub_pd(a, b); }
inline double Minus(double a, double b) { return a - b; }
inline __m512d Sqrt(__m512d a) { return _mm512_sqrt_pd(a); }
inline __m256d Sqrt(__m256d a) { return _mm256_sqrt_pd(a); }
inline double Sqrt(double a) { return __builtin_sqrt(a); }
// Rounding arguments in parentheses: the portable rendering's macros do not add them.
inline __m512 Floor(__m512 a) { return _mm512_roundscale_ps(a, (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)); }
inline __m256 Floor(__m256 a) { return _mm256_floor_ps(a); }
inline float Floor(float a) { return __builtin_floorf(a); }
inline __m512d Floor(__m512d a) { return _mm512_roundscale_pd(a, (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)); }
inline __m256d Floor(__m256d a) { return _mm256_floor_pd(a); }
inline double Floor(double a) { return __builtin_floor(a); }
inline __m512d Abs(__m512d a) { return math::AbsBits(a); }
inline __m256d Abs(__m256d a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
inline double Abs(double a) { return __builtin_fabs(a); }

// Truncation through a 32-bit integer: -2^31 for NaN and beyond the integer range. Odd(v) tells the lanes whose
// truncation is odd.
inline __m512i TruncInt(__m512 v) { return TruncateToInt32(v); }
inline __m256i TruncInt(__m256 v) { return _mm256_cvttps_epi32(v); }
inline int32_t TruncInt(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }
inline __m256i TruncInt(__m512d v) { return TruncateToInt32(v); }
inline __m128i TruncInt(__m256d v) { return _mm256_cvttpd_epi32(v); }
inline int32_t TruncInt(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }
inline __m512 IntTrunc(__m512 v) { return Int32ToFloat(TruncInt(v)); }
inline __m256 IntTrunc(__m256 v) { return _mm256_cvtepi32_ps(TruncInt(v)); }
inline float IntTrunc(float v) { return static_cast<float>(TruncInt(v)); }
inline __m512d IntTrunc(__m512d v) { return Int32ToDouble(TruncInt(v)); }
inline __m256d IntTrunc(__m256d v) { return _mm256_cvtepi32_pd(TruncInt(v)); }
inline double IntTrunc(double v) { return static_cast<double>(TruncInt(v)); }
inline __m512 PickOdd(__m512 v, float even, float odd)
{
    const __mmask16 m = _mm512_test_epi32_mask(TruncInt(v), _mm512_set1_epi32(1));
    return _mm512_mask_blend_ps(m, _mm512_set1_ps(even), _mm512_set1_ps(odd));
}
inline __m256 PickOdd(__m256 v, float even, float odd)
{
    const __m256i bit = _mm256_and_si256(TruncInt(v), _mm256_set1_epi32(1));
    const __m256 m = _mm256_castsi256_ps(_mm256_cmpeq_epi32(bit, _mm256_set1_epi32(1)));
    return _mm256_blendv_ps(_mm256_set1_ps(even), _mm256_set1_ps(odd), m);
}
inline float PickOdd(float v, float even, float odd) { return (TruncInt(v) & 1) != 0 ? odd : even; }
inline __m512d PickOdd(__m512d v, double even, double odd)
{
    const __mmask8 m = _mm256_test_epi32_mask(TruncInt(v), _mm256_set1_epi32(1));
    return _mm512_mask_blend_pd(m, _mm512_set1_pd(even), _mm512_set1_pd(odd));
}
inline __m256d PickOdd(__m256d v, double even, double odd)
{
    const __m256i bit = _mm256_cvtepi32_epi64(_mm_and_si128(TruncInt(v), _mm_set1_epi32(1)));
    const __m256d m = _mm256_castsi256_pd(_mm256_cmpeq_epi64(bit, _mm256_set1_epi64x(1)));
    return _mm256_blendv_pd(_mm256_set1_pd(even), _mm256_set1_pd(odd), m);
}
inline double PickOdd(double v, double even, double odd) { return (TruncInt(v) & 1) != 0 ? odd : even; }
// x >= split ? a : b, lane by lane.
inline __m512d FromSplit(__m512d x, double split, __m512d a, __m512d b)
{
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, _mm512_set1_pd(split), _CMP_GE_OQ), b, a);
}
inline __m256d FromSplit(__m256d x, double split, __m256d a, __m256d b)
{
    return _mm256_blendv_pd(b, a, _mm256_cmp_pd(x, _mm256_set1_pd(split), _CMP_GE_OQ));
}
inline double FromSplit(double x, double split, double a, double b) { return x >= split ? a : b; }

// The shapes, each in the precision it computes in (R: float or double).
template <typename R>
struct Quadratic
{
    R a, b, c;
    explicit Quadratic(const double* r) : a(R(r[0])), b(R(r[1])), c(R(r[2])) {}
    template <typename T>
    T operator()(T x) const
    {
        return Fused(x, Fused(x, Splat(T{}, a), Splat(T{}, b)), Splat(T{}, c));
    }
};

struct SqrtQuadratic
{
    double a, b, c, t, o, k, s;
    explicit SqrtQuadratic(const double* r) : a(r[0]), b(r[1]), c(r[2]), t(r[5]), o(r[6]), k(r[7]), s(r[8]) {}
    template <typename T>
    T operator()(T x) const
    {
        const T v = Fused(x, Splat(T{}, k), Splat(T{}, o));
        const T u = Fused(Splat(T{}, s), Sqrt(Max(v, Splat(T{}, 0.0))), Splat(T{}, t));
        return Fused(u, Fused(u, Splat(T{}, a), Splat(T{}, b)), Splat(T{}, c));
    }
};

struct Cubic
{
    double a, b, c, d;
    explicit Cubic(const double* r) : a(r[0]), b(r[1]), c(r[2]), d(r[3]) {}
    template <typename T>
    T operator()(T x) const
    {
        return Fused(x, Fused(x, Fused(x, Splat(T{}, a), Splat(T{}, b)), Splat(T{}, c)), Splat(T{}, d));
    }
};

// The polynomial of u (u = x + o formed by the caller): the one-piece grouping, or the two-piece one (a4 u^2 + a2
// fused first).
struct Quartic
{
    double o, a4, a3, a2, a1, a0;
    explicit Quartic(const double* r) : o(r[0]), a4(r[1]), a3(r[2]), a2(r[3]), a1(r[4]), a0(r[5]) {}
    template <typename T>
    T OfU(T u) const
    {
        const T u2 = Mul(u, u);
        const T inner = Fused(Splat(T{}, a4), u2, Fused(Splat(T{}, a3), u, Splat(T{}, a2)));
        return Fused(inner, u2, Fused(Splat(T{}, a1), u, Splat(T{}, a0)));
    }
    template <typename T>
    T TwoPieceOfU(T u) const
    {
        const T u2 = Mul(u, u);
        const T inner = Fused(Splat(T{}, a3), u, Fused(Splat(T{}, a4), u2, Splat(T{}, a2)));
        return Fused(inner, u2, Fused(Splat(T{}, a1), u, Splat(T{}, a0)));
    }
    template <typename T>
    T operator()(T x) const
    {
        return OfU(Plus(x, Splat(T{}, o)));
    }
};

struct TwoPieceQuartic
{
    Quartic lower, upper;
    double split;
    explicit TwoPieceQuartic(const double* r) : lower(r), upper(r + 6), split(r[12]) {}
    template <typename T>
    T operator()(T x) const
    {
        return FromSplit(x, split, upper.TwoPieceOfU(Plus(x, Splat(T{}, upper.o))),
                         lower.TwoPieceOfU(Plus(x, Splat(T{}, lower.o))));
    }
};

template <typename R>
struct Steps
{
    R x0, base, k, h;
    explicit Steps(const double* r) : x0(R(r[1])), base(R(r[2])), k(R(r[4])), h(R(r[5])) {}
    template <typename T>
    T operator()(T x) const
    {
        return Fused(Splat(T{}, h), IntTrunc(Mul(Minus(x, Splat(T{}, x0)), Splat(T{}, k))), Splat(T{}, base));
    }
};

template <typename R>
struct Square
{
    R x0, level0, level1, k;
    explicit Square(const double* r) : x0(R(r[1])), level0(R(r[2])), level1(R(r[3])), k(R(r[5])) {}
    template <typename T>
    T operator()(T x) const
    {
        return PickOdd(Mul(Minus(x, Splat(T{}, x0)), Splat(T{}, k)), level0, level1);
    }
};

template <typename R>
struct Saw
{
    R x0, base, range, k;
    explicit Saw(const double* r) : x0(R(r[1])), base(R(r[2])), range(R(r[3])), k(R(r[4])) {}
    template <typename T>
    T operator()(T x) const
    {
        const T v = Mul(Minus(x, Splat(T{}, x0)), Splat(T{}, k));
        return Fused(Splat(T{}, range), Minus(v, Floor(v)), Splat(T{}, base));
    }
};

template <typename R>
struct Triangle
{
    R x0, base, range, k;
    explicit Triangle(const double* r) : x0(R(r[1])), base(R(r[2])), range(R(r[3])), k(R(r[5])) {}
    template <typename T>
    T operator()(T x) const
    {
        const T v = Mul(Minus(x, Splat(T{}, x0)), Splat(T{}, k));
        const T folded = Abs(Fused(Splat(T{}, R(2)), Minus(v, Floor(v)), Splat(T{}, R(-1))));
        return Fused(Splat(T{}, range), Minus(Splat(T{}, R(1)), folded), Splat(T{}, base));
    }
};

// Float arrays through a float shape, or through a double shape (widened, rounded back when stored).
template <typename Shape>
void MapFloat(const Shape& shape, float* dst, const float* src, int32_t n)
{
    Widths<64>(n, [&](int32_t i, auto t) { Put(dst + i, shape(Get(t, src + i))); });
}

template <typename Shape>
void MapWidened(const Shape& shape, float* dst, const float* src, int32_t n)
{
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   using T = decltype(t);
                   if constexpr (sizeof(T) == sizeof(__m512))
                   {
                       const __m256 low = Narrow(shape(Widen(Load8(src + i)))),
                                    high = Narrow(shape(Widen(Load8(src + i + 8))));
                       Store(dst + i, _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1));
                   }
                   else if constexpr (sizeof(T) == sizeof(__m256))
                       Store8(dst + i, Narrow(shape(Widen(Load8(src + i)))));
                   else
                       dst[i] = static_cast<float>(shape(static_cast<double>(src[i])));
               });
}

// Each vector loaded once (folded into each of its uses, the cubic read its vector three times: 0.8x the 256-bit
// build at 64 elements), in blocks of 16 doubles as the double arrays.
template <typename Shape>
void MapDouble(const Shape& shape, double* dst, const double* src, int32_t n)
{
    WidthsDouble<16>(n, [&](int32_t i, auto t) { Put(dst + i, shape(Held(Get(t, src + i)))); });
}

// Ramps: sixteen lanes of double positions (float shapes take them rounded, double shapes as they are, rounded
// when stored), then single elements.
template <bool FloatShape, typename Shape>
void RampFloat(const Shape& shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= 16)
    {
        RampLanes16 g(start, step);
        for (; i + 16 <= n; i += 16)
        {
            if constexpr (FloatShape)
                Store(dst + i, shape(g.Floats()));
            else
                Store(dst + i,
                      _mm512_insertf32x8(_mm512_castps256_ps512(Narrow(shape(g.low))), Narrow(shape(g.high)), 1));
            g.Advance();
        }
    }
    double x = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        if constexpr (FloatShape)
            dst[i] = shape(static_cast<float>(x));
        else
            dst[i] = static_cast<float>(shape(x));
        x += step;
    }
}

// With HalfStores a call shorter than 128 doubles stores each vector as two 256-bit halves (the same values): the
// linear ramp, whose calls do little but store, ran at 0.93x the 256-bit build on lines out of the cache in calls of
// 64 with whole 512-bit stores, 1.17-1.19x with halves (1.13x in the cache, where whole stores gave 1.47x).
template <bool HalfStores = false, typename Shape>
void RampDoubles(const Shape& shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= 8)
    {
        __m512d g =
            _mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(step), _mm512_set1_pd(start));
        const __m512d stride = _mm512_set1_pd(step * 8.0);
        const bool halves = HalfStores && n < 128;
        const auto eight = [&](int32_t k)
        {
            const __m512d v = shape(g);
            if (halves)
            {
                _mm256_storeu_pd(dst + k, _mm512_castpd512_pd256(v));
                _mm256_storeu_pd(dst + k + 4, _mm512_extractf64x4_pd(v, 1));
            }
            else
                _mm512_storeu_pd(dst + k, v);
            g = _mm512_add_pd(g, stride);
        };
        for (; i + 16 <= n; i += 16)
        {
            eight(i);
            eight(i + 8);
        }
        if (i + 8 <= n)
        {
            eight(i);
            i += 8;
        }
    }
    double x = i == 0 ? start : FmaScalar(static_cast<double>(i), step, start);
    for (; i < n; ++i)
    {
        dst[i] = shape(x);
        x += step;
    }
}

// The positions of the shapes that evaluate in place: this build's ramp, or start alone for a vanishing (or NaN)
// step.
void FillPositions(float* dst, double start, double step, int32_t n)
{
    if (__builtin_fabs(step) >= 1e-10)
        Ramp(dst, n, start, step);
    else
        for (int32_t i = 0; i < n; ++i)
            dst[i] = static_cast<float>(start);
}

void FillPositions(double* dst, double start, double step, int32_t n)
{
    if (__builtin_fabs(step) >= 1e-10)
        RampDouble(dst, n, start, step);
    else
        for (int32_t i = 0; i < n; ++i)
            dst[i] = start;
}

inline float StandardPow(float x, float y) { return powf(x, y); }
inline double StandardPow(double x, double y) { return pow(x, y); }

template <typename R>
inline R PowerElement(const R* b, R x)
{
    const R u = (x + b[0]) * b[1];
    const R d = R(1) - StandardPow(u, b[4]);
    const R w = d > R(0) ? d : R(0);  // a NaN gives 0
    return FmaScalar(R(1) - StandardPow(w, b[5]), b[3], b[2]);
}

// One piece of a two-piece power in double, the standard pow for every element.
inline double PowerPiece(const double* r, double x) { return PowerElement(r, x); }
}

void PowerShapeEvaluate(const float* b, float* dst, const float* src, int32_t n)
{
    math::FloatGroups(
        dst, src, n,
        [&](__m512 x)
        {
            const __m512 u = _mm512_mul_ps(_mm512_add_ps(x, _mm512_set1_ps(b[0])), _mm512_set1_ps(b[1]));
            const __m512 one = _mm512_set1_ps(1.0f);
            const __m512 r1 = math::Exp(_mm512_mul_ps(_mm512_set1_ps(b[4]), math::Log(u)));
            // The first operand answers a NaN difference: it stays NaN.
            const __m512 w = _mm512_max_ps(_mm512_setzero_ps(), _mm512_sub_ps(one, r1));
            const __m512 r2 = math::Exp(_mm512_mul_ps(_mm512_set1_ps(b[5]), math::Log(w)));
            return _mm512_fmadd_ps(_mm512_sub_ps(one, r2), _mm512_set1_ps(b[3]), _mm512_set1_ps(b[2]));
        },
        [&](int32_t i) { dst[i] = PowerElement(b, src[i]); });
}

void PowerShapeEvaluateDouble(const double* b, double* dst, const double* src, int32_t n)
{
    math::DoubleGroups(
        dst, src, n,
        [&](__m512d x)
        {
            const __m512d u = _mm512_mul_pd(_mm512_add_pd(x, _mm512_set1_pd(b[0])), _mm512_set1_pd(b[1]));
            const __m512d one = _mm512_set1_pd(1.0);
            const __m512d r1 = math::Exp(_mm512_mul_pd(_mm512_set1_pd(b[4]), math::Log(u)));
            const __m512d w = _mm512_max_pd(_mm512_setzero_pd(), _mm512_sub_pd(one, r1));
            const __m512d r2 = math::Exp(_mm512_mul_pd(_mm512_set1_pd(b[5]), math::Log(w)));
            return _mm512_fmadd_pd(_mm512_sub_pd(one, r2), _mm512_set1_pd(b[3]), _mm512_set1_pd(b[2]));
        },
        [&](int32_t i) { dst[i] = PowerElement(b, src[i]); });
}

void SineShapeEvaluate(const float* b, float* dst, const float* src, int32_t n)
{
    math::FloatGroups(
        dst, src, n,
        [&](__m512 x)
        {
            const __m512 t = _mm512_fmadd_ps(_mm512_sub_ps(x, _mm512_set1_ps(b[0])), _mm512_set1_ps(b[1]),
                                             _mm512_set1_ps(-1.5707964f));
            return _mm512_fmadd_ps(math::Sin(t), _mm512_set1_ps(b[3]), _mm512_set1_ps(b[2]));
        },
        [&](int32_t i) { dst[i] = FmaScalar(sinf(FmaScalar(src[i] - b[0], b[1], -1.5707964f)), b[3], b[2]); });
}

void SineShapeEvaluateDouble(const double* b, double* dst, const double* src, int32_t n)
{
    math::DoubleGroups(
        dst, src, n,
        [&](__m512d x)
        {
            const __m512d t = _mm512_fmadd_pd(_mm512_sub_pd(x, _mm512_set1_pd(b[0])), _mm512_set1_pd(b[1]),
                                              _mm512_set1_pd(-1.5707963267948966));
            return _mm512_fmadd_pd(math::Sin(t), _mm512_set1_pd(b[3]), _mm512_set1_pd(b[2]));
        },
        [&](int32_t i) { dst[i] = FmaScalar(sin(FmaScalar(src[i] - b[0], b[1], -1.5707963267948966)), b[3], b[2]); });
}

void VectorLog(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 16 <= n; i += 16)
        Store(dst + i, math::Log(Load(x + i)));
}

void VectorExp(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 16 <= n; i += 16)
        Store(dst + i, math::Exp(Load(x + i)));
}

void VectorSin(float* dst, const float* x, int32_t n)
{
    for (int32_t i = 0; i + 16 <= n; i += 16)
        Store(dst + i, math::Sin(Load(x + i)));
}

void VectorLogDouble(double* dst, const double* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        _mm512_storeu_pd(dst + i, math::Log(_mm512_loadu_pd(x + i)));
}

void VectorExpDouble(double* dst, const double* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        _mm512_storeu_pd(dst + i, math::Exp(_mm512_loadu_pd(x + i)));
}

void VectorSinDouble(double* dst, const double* x, int32_t n)
{
    for (int32_t i = 0; i + 8 <= n; i += 8)
        _mm512_storeu_pd(dst + i, math::Sin(_mm512_loadu_pd(x + i)));
}

// Float shapes.
void ShapeLinearRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    // The segment's constant and slope folded into the ramp: it starts at fma(k, start, c0) and adds k * step.
    RampFloat<false>([](auto x) { return x; }, dst, FmaScalar(r[2], start, r[1]), r[2] * step, n);
}

// The multiply-add of slot 53 with k and c0 rounded to float.
void ShapeLinearMap(const double* r, float* dst, const float* src, int32_t n)
{
    MulConstAddConst(dst, src, n, static_cast<float>(r[2]), static_cast<float>(r[1]));
}

void ShapeQuadraticRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<true>(Quadratic<float>(r), dst, start, step, n);
}

void ShapeQuadraticMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapFloat(Quadratic<float>(r), dst, src, n);
}

void ShapeSqrtQuadraticRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<false>(SqrtQuadratic(r), dst, start, step, n);
}

void ShapeSqrtQuadraticMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapWidened(SqrtQuadratic(r), dst, src, n);
}

void ShapeCubicRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<false>(Cubic(r), dst, start, step, n);
}

void ShapeCubicMap(const double* r, float* dst, const float* src, int32_t n) { MapWidened(Cubic(r), dst, src, n); }

void ShapeOffsetQuarticRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    // The positions start at start + o: they are u directly.
    const Quartic q(r);
    RampFloat<false>([&](auto u) { return q.OfU(u); }, dst, start + r[0], step, n);
}

void ShapeOffsetQuarticMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapWidened(Quartic(r), dst, src, n);
}

void ShapeTwoSidedQuarticMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapWidened(TwoPieceQuartic(r), dst, src, n);
}

void ShapePowerRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    ShapePowerMap(r, dst, dst, n);
}

void ShapePowerMap(const double* r, float* dst, const float* src, int32_t n)
{
    const float block[6] = {float(r[0]), float(r[1]), float(r[2]), float(r[3]), float(r[4]), float(r[5])};
    PowerShapeEvaluate(block, dst, src, n);
}

void ShapeTwoSidedPowerMap(const double* r, float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = src[i];
        dst[i] = static_cast<float>(PowerPiece(x < r[12] ? r : r + 6, x));
    }
}

void ShapeStepsRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    MapFloat(Steps<float>(r), dst, dst, n);
}

void ShapeStepsMap(const double* r, float* dst, const float* src, int32_t n) { MapFloat(Steps<float>(r), dst, src, n); }

void ShapeSquareRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<true>(Square<float>(r), dst, start, step, n);
}

void ShapeSquareMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapFloat(Square<float>(r), dst, src, n);
}

void ShapeSawRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<true>(Saw<float>(r), dst, start, step, n);
}

void ShapeSawMap(const double* r, float* dst, const float* src, int32_t n) { MapFloat(Saw<float>(r), dst, src, n); }

void ShapeTriangleRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    RampFloat<true>(Triangle<float>(r), dst, start, step, n);
}

void ShapeTriangleMap(const double* r, float* dst, const float* src, int32_t n)
{
    MapFloat(Triangle<float>(r), dst, src, n);
}

void ShapeSineRamp(const double* r, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    ShapeSineMap(r, dst, dst, n);
}

void ShapeSineMap(const double* r, float* dst, const float* src, int32_t n)
{
    const float block[4] = {float(r[1]), float(r[5]), float(r[2]), float(r[3])};
    SineShapeEvaluate(block, dst, src, n);
}

// Double shapes.
void ShapeLinearRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles<true>([](auto x) { return x; }, dst, FmaScalar(r[2], start, r[1]), r[2] * step, n);
}

// The multiply-add of slot 121.
void ShapeLinearMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MulConstAddConstDouble(dst, src, n, r[2], r[1]);
}

void ShapeQuadraticRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(Quadratic<double>(r), dst, start, step, n);
}

void ShapeQuadraticMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Quadratic<double>(r), dst, src, n);
}

void ShapeSqrtQuadraticRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(SqrtQuadratic(r), dst, start, step, n);
}

void ShapeSqrtQuadraticMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(SqrtQuadratic(r), dst, src, n);
}

void ShapeCubicRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(Cubic(r), dst, start, step, n);
}

void ShapeCubicMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Cubic(r), dst, src, n);
}

void ShapeOffsetQuarticRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    const Quartic q(r);
    RampDoubles([&](auto u) { return q.OfU(u); }, dst, start + r[0], step, n);
}

void ShapeOffsetQuarticMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Quartic(r), dst, src, n);
}

void ShapeTwoSidedQuarticMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(TwoPieceQuartic(r), dst, src, n);
}

void ShapePowerRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    PowerShapeEvaluateDouble(r, dst, dst, n);
}

void ShapePowerMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    PowerShapeEvaluateDouble(r, dst, src, n);
}

void ShapeTwoSidedPowerMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = PowerPiece(src[i] < r[12] ? r : r + 6, src[i]);
}

void ShapeStepsRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    MapDouble(Steps<double>(r), dst, dst, n);
}

void ShapeStepsMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Steps<double>(r), dst, src, n);
}

void ShapeSquareRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(Square<double>(r), dst, start, step, n);
}

void ShapeSquareMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Square<double>(r), dst, src, n);
}

void ShapeSawRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(Saw<double>(r), dst, start, step, n);
}

void ShapeSawMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Saw<double>(r), dst, src, n);
}

void ShapeTriangleRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    RampDoubles(Triangle<double>(r), dst, start, step, n);
}

void ShapeTriangleMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    MapDouble(Triangle<double>(r), dst, src, n);
}

void ShapeSineRampDouble(const double* r, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    ShapeSineMapDouble(r, dst, dst, n);
}

void ShapeSineMapDouble(const double* r, double* dst, const double* src, int32_t n)
{
    const double block[4] = {r[1], r[5], r[2], r[3]};
    SineShapeEvaluateDouble(block, dst, src, n);
}
}
