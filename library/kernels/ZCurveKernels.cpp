/*
 * Evaluates parametric curve shapes over arrays, either at given source positions (maps) or along
 * evenly spaced positions (ramps), for float and double data. Apart from the linear ones, a kernel
 * builds a small shape object from a record of doubles and hands it to MapLoop, RampLoop or
 * PositionRamp. Those loops call the shape's operator() with four lanes at a time where they can
 * and with single values for the rest. One operator() serves both because scalar and lane helpers
 * share their names. The entries at the end tie the baseline kernels to their wider versions, and
 * callers go through those entries.
 */
#include "library/kernels/ZCurveKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZDoubleKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Scalar operations; the lane types below mirror them exactly.
inline float Sqrt(float v) { return std::sqrt(v); }
inline double Sqrt(double v) { return std::sqrt(v); }
// The comparison is written so that a NaN on either side, or two zeros, gives b, which is also
// what _mm_max_pd does. SqrtQuadratic and Power pass the bound 0 as b, so a NaN argument becomes 0
// there. std::max would return a NaN held in a, and single values would then differ from the
// lanes.
inline float Max(float a, float b) { return a > b ? a : b; }
inline double Max(double a, double b) { return a > b ? a : b; }
inline float Abs(float v) { return std::fabs(v); }
inline double Abs(double v) { return std::fabs(v); }
inline float Trunc(float v) { return std::trunc(v); }
inline double Trunc(double v) { return std::trunc(v); }
inline float Floor(float v) { return std::floor(v); }
inline double Floor(double v) { return std::floor(v); }
inline float Pow(float a, float b) { return std::pow(a, b); }
inline double Pow(double a, double b) { return std::pow(a, b); }
inline float Sin(float v) { return std::sin(v); }
inline double Sin(double v) { return std::sin(v); }
// A NaN on either side compares false, so a selection built on this takes its second value.
// _mm_cmpge_pd in the D4 version behaves the same way.
inline bool AtLeast(float a, float b) { return a >= b; }
inline bool AtLeast(double a, double b) { return a >= b; }
// Both values are evaluated before the call, as in the lane versions. That costs nothing for
// Square, whose two levels are constants; TwoSided uses a plain conditional for single values so
// that the unused side is not computed.
template <typename T>
inline T Select(bool mask, T a, T b)
{
    return mask ? a : b;
}

using ZKernelsSSE2::simd::TruncToInt32;
// Testing the low bit also works for negative values in two's complement: -3.5 truncates to -3,
// and -3 & 1 is 1.
inline bool TruncIsOdd(float v) { return (TruncToInt32(v) & 1) != 0; }
inline bool TruncIsOdd(double v) { return (TruncToInt32(v) & 1) != 0; }

#if defined(__SSE2__)
using ZKernelsSSE2::simd::F4;
using F4Mask = ZKernelsSSE2::simd::M4;

inline F4 Sqrt(F4 a) { return _mm_sqrt_ps(a.v); }
inline F4Mask AtLeast(F4 a, F4 b) { return a >= b; }
// Exact truncation: values of 2^23 and more are integers already.
inline F4 Trunc(F4 a)
{
    // The work is done on the magnitude, because the rounding trick below needs a non-negative
    // input; the sign comes back in the last step.
    const __m128 magnitude = Abs(a).v;
    const __m128 big = _mm_set1_ps(8388608.0f);
    // At 2^23 a float has no fraction bits left, so the addition rounds to an integer and the
    // subtraction brings that integer back: 2.7 becomes 3. The two operations must be carried out
    // as written; if they were cancelled algebraically, the fraction would survive.
    __m128 r = _mm_sub_ps(_mm_add_ps(magnitude, big), big);
    // Where rounding went up, one is taken off: 3 > 2.7 gives 2, while 2.2 was already rounded to
    // 2 and stays.
    r = _mm_sub_ps(r, _mm_and_ps(_mm_cmpgt_ps(r, magnitude), _mm_set1_ps(1.0f)));
    // Lanes of 2^23 or more keep the input. Infinities and NaN also fail the less-than test and
    // pass through unchanged.
    r = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(magnitude, big), r), _mm_andnot_ps(_mm_cmplt_ps(magnitude, big), a.v));
    // Copies the sign bit of the input onto the result, so -2.7 gives -2 and -0.3 gives -0.0,
    // matching std::trunc.
    return _mm_or_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), r), _mm_and_ps(_mm_set1_ps(-0.0f), a.v));
}
inline F4 Floor(F4 a)
{
    const __m128 t = Trunc(a).v;
    // Truncation moves negative fractions up, so one is subtracted where the result lies above the
    // input: -2.7 truncates to -2 and ends at -3. Positive values and integers are left alone.
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a.v), _mm_set1_ps(1.0f)));
}
inline F4Mask TruncIsOdd(F4 a)
{
    const __m128i one = _mm_set1_epi32(1);
    // For NaN and for values outside the int32 range the conversion returns 0x80000000, whose low
    // bit is clear, so those lanes count as even. The integer compare turns the bit into all ones
    // or all zeros, the form a lane mask needs.
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(_mm_cvttps_epi32(a.v), one), one);
    return {_mm_castsi128_ps(odd)};
}

// Four double-precision lanes in two registers.
struct D4
{
    // Elements 0 and 1 sit in lo, 2 and 3 in hi, the lower index in the lower half of each
    // register. LoadLanes, StoreLanes and the start positions in RampLoop rely on this order.
    __m128d lo, hi;
    D4() = default;
    D4(__m128d l, __m128d h) : lo(l), hi(h) {}
    // Copying lo into hi works because lo is declared first and members are initialised in
    // declaration order. The shapes use this constructor when V(c) spreads a coefficient over the
    // lanes.
    D4(double x) : lo(_mm_set1_pd(x)), hi(lo) {}
    friend D4 operator+(D4 a, D4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    friend D4 operator-(D4 a, D4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
    friend D4 operator*(D4 a, D4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
};
struct D4Mask
{
    // A 64-bit lane must be all ones or all zeros. Select2 blends bit by bit, so a partly set lane
    // would mix the bits of both values into a meaningless number.
    __m128d lo, hi;
};

inline D4 Sqrt(D4 a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }
inline D4 Max(D4 a, D4 b) { return {_mm_max_pd(a.lo, b.lo), _mm_max_pd(a.hi, b.hi)}; }
// -0.0 has only the sign bit set, so and-not clears the sign and leaves the other bits, including
// those of a NaN, as they are.
inline __m128d Abs2(__m128d a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
inline D4 Abs(D4 a) { return {Abs2(a.lo), Abs2(a.hi)}; }
inline D4Mask AtLeast(D4 a, D4 b) { return {_mm_cmpge_pd(a.lo, b.lo), _mm_cmpge_pd(a.hi, b.hi)}; }
inline __m128d Select2(__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
inline D4 Select(D4Mask m, D4 a, D4 b) { return {Select2(m.lo, a.lo, b.lo), Select2(m.hi, a.hi, b.hi)}; }
// Exact truncation: values of 2^52 and more are integers already.
inline __m128d Trunc2(__m128d a)
{
    // Same scheme as the F4 version, with 2^52 as the point where a double has no fraction bits
    // left. 5.5 is a tie and rounds to the even 6; 6 > 5.5 takes one off and gives 5. Large
    // values, infinities and NaN fall back to the input.
    const __m128d magnitude = Abs2(a);
    const __m128d big = _mm_set1_pd(4503599627370496.0);
    __m128d r = _mm_sub_pd(_mm_add_pd(magnitude, big), big);
    r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, magnitude), _mm_set1_pd(1.0)));
    r = Select2(_mm_cmplt_pd(magnitude, big), r, a);
    // Abs2 first drops whatever sign the result carries, so that the input's sign can simply be
    // or-ed in, for zeros as well.
    return _mm_or_pd(Abs2(r), _mm_and_pd(_mm_set1_pd(-0.0), a));
}
inline __m128d Floor2(__m128d a)
{
    // Corrects negative fractions as the F4 Floor does: -0.25 truncates to -0.0, which is above
    // the input, and becomes -1.
    const __m128d t = Trunc2(a);
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, a), _mm_set1_pd(1.0)));
}
inline D4 Trunc(D4 a) { return {Trunc2(a.lo), Trunc2(a.hi)}; }
inline D4 Floor(D4 a) { return {Floor2(a.lo), Floor2(a.hi)}; }
inline __m128d TruncIsOdd2(__m128d a)
{
    const __m128i i = _mm_cvttpd_epi32(a);  // two int32 in the low half
    // Each int32 is doubled so that it fills a whole 64-bit lane; otherwise the 32-bit compare
    // would not give a mask usable on doubles. For {3.9, 2.0} the integers 3, 2 become 3, 3, 2, 2,
    // and the mask is all ones in the first lane and zero in the second.
    const __m128i wide = _mm_unpacklo_epi32(i, i);
    const __m128i one = _mm_set1_epi32(1);
    return _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(wide, one), one));
}
inline D4Mask TruncIsOdd(D4 a) { return {TruncIsOdd2(a.lo), TruncIsOdd2(a.hi)}; }

// The runtime's scalar sin and pow, lane by lane: the arithmetic around the calls still runs in lanes, and every
// lane sees exactly the scalar operations.
inline F4 Sin(F4 a)
{
    // _mm_store_ps and _mm_load_ps require a 16-byte aligned address, hence the alignas on this
    // and the other scratch arrays.
    alignas(16) float t[4];
    _mm_store_ps(t, a.v);
    for (float& v : t)
        v = std::sin(v);
    return _mm_load_ps(t);
}
inline F4 Pow(F4 a, F4 b)
{
    alignas(16) float x[4], y[4];
    _mm_store_ps(x, a.v);
    _mm_store_ps(y, b.v);
    // The results overwrite the bases in x, and the exponents in y are only read. For the F4
    // version this is the float overload of std::pow, the same one the scalar Pow calls.
    for (int j = 0; j < 4; ++j)
        x[j] = std::pow(x[j], y[j]);
    return _mm_load_ps(x);
}
inline D4 Sin(D4 a)
{
    alignas(16) double t[4];
    _mm_store_pd(t, a.lo);
    _mm_store_pd(t + 2, a.hi);
    for (double& v : t)
        v = std::sin(v);
    return {_mm_load_pd(t), _mm_load_pd(t + 2)};
}
inline D4 Pow(D4 a, D4 b)
{
    alignas(16) double x[4], y[4];
    _mm_store_pd(x, a.lo);
    _mm_store_pd(x + 2, a.hi);
    _mm_store_pd(y, b.lo);
    _mm_store_pd(y + 2, b.hi);
    for (int j = 0; j < 4; ++j)
        x[j] = std::pow(x[j], y[j]);
    return {_mm_load_pd(x), _mm_load_pd(x + 2)};
}

// Loads and stores of four elements in the lanes of the compute type.
inline F4 LoadLanes(const float* p, float) { return _mm_loadu_ps(p); }
// The unnamed second parameter is only a tag: callers pass C() to choose the lane type by
// overload. Double sources have an overload for double lanes only, so a float computation on
// double data does not compile.
inline D4 LoadLanes(const float* p, double)
{
    const __m128 x = _mm_loadu_ps(p);
    // _mm_cvtps_pd widens just the two lower floats, so _mm_movehl_ps first moves elements 2 and 3
    // down for the second register.
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
inline D4 LoadLanes(const double* p, double) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
inline void StoreLanes(float* p, F4 v) { _mm_storeu_ps(p, v.v); }
// Each conversion leaves two floats in the lower half of its register, and _mm_movelh_ps joins the
// halves in element order. This is the single rounding to float for shapes computed in double.
inline void StoreLanes(float* p, D4 v) { _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi))); }
inline void StoreLanes(double* p, D4 v)
{
    _mm_storeu_pd(p, v.lo);
    _mm_storeu_pd(p + 2, v.hi);
}
// Ramp positions are 64-bit; the 32-bit shapes evaluate them rounded.
inline F4 PositionLanes(D4 x, float) { return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi)); }
inline D4 PositionLanes(D4 x, double) { return x; }
#endif

// Shapes: record fields rounded once to the compute type C; operator() evaluates one value or four lanes.
// Every one-sided shape runs in lanes; sin and pow are called lane by lane inside them.
template <typename C>
struct Identity
{
    // MapLoop reads kVector at compile time to decide whether its lane loops exist for a shape.
    // RampLoop does not look at it and uses lanes whenever SSE2 is available.
    static constexpr bool kVector = true;
    template <typename V>
    V operator()(V x) const
    {
        return x;
    }
};

template <typename C>
struct Quadratic
{
    static constexpr bool kVector = true;
    // The record lists the highest power first: r[0] x^2 + r[1] x + r[2]. Nested multiplication
    // must keep this order, because another order of operations would round differently.
    C a, b, c;
    explicit Quadratic(const double* r) : a(C(r[0])), b(C(r[1])), c(C(r[2])) {}
    template <typename V>
    V operator()(V x) const
    {
        return (V(a) * x + V(b)) * x + V(c);
    }
};

template <typename C>
struct SqrtQuadratic
{
    static constexpr bool kVector = true;
    // r[3] and r[4] are not read; the parameters of the square root start at r[5]. The initialiser
    // list and the index mapping have to change together.
    C a, b, c, t, o, g, s;
    explicit SqrtQuadratic(const double* r)
        : a(C(r[0])), b(C(r[1])), c(C(r[2])), t(C(r[5])), o(C(r[6])), g(C(r[7])), s(C(r[8]))
    {
    }
    template <typename V>
    V operator()(V x) const
    {
        // The quadratic is applied to u = sqrt(g*x + o)*s + t, not to x itself. Clamping at 0
        // comes before the root, so positions where g*x + o is negative all give u = t instead of
        // NaN. With g = 1, o = 0, s = 2, t = 1, x = 9 gives u = 7.
        const V u = Sqrt(Max(V(g) * x + V(o), V(C(0)))) * V(s) + V(t);
        return (V(a) * u + V(b)) * u + V(c);
    }
};

template <typename C>
struct Cubic
{
    static constexpr bool kVector = true;
    // Four coefficients from r[0], the highest power first.
    C a, b, c, d;
    explicit Cubic(const double* r) : a(C(r[0])), b(C(r[1])), c(C(r[2])), d(C(r[3])) {}
    template <typename V>
    V operator()(V x) const
    {
        return ((V(a) * x + V(b)) * x + V(c)) * x + V(d);
    }
};

template <typename C>
struct OffsetQuartic
{
    static constexpr bool kVector = true;
    // The offset comes first, then the coefficients from the fourth power down. The set takes
    // exactly six record values, which TwoSided depends on when it places the second set at r + 6,
    // and TwoSided also takes the type of its split from the member o.
    C o, c4, c3, c2, c1, c0;
    explicit OffsetQuartic(const double* r)
        : o(C(r[0])), c4(C(r[1])), c3(C(r[2])), c2(C(r[3])), c1(C(r[4])), c0(C(r[5]))
    {
    }
    template <typename V>
    V operator()(V x) const
    {
        // The polynomial runs in the shifted position, so c0 is the value at x = -o.
        const V X = x + V(o);
        return (((V(c4) * X + V(c3)) * X + V(c2)) * X + V(c1)) * X + V(c0);
    }
};

template <typename C>
struct Power
{
    static constexpr bool kVector = true;
    static constexpr bool kCallsPerLane = true;  // a two-sided vector form would call pow for both sets
    // Six record values, as in OffsetQuartic, so that TwoSided can hold two sets of either shape
    // back to back.
    C o, s, base, range, p, q;
    explicit Power(const double* r) : o(C(r[0])), s(C(r[1])), base(C(r[2])), range(C(r[3])), p(C(r[4])), q(C(r[5])) {}
    template <typename V>
    V operator()(V x) const
    {
        // Defined from the segment's start on, (x + o)*s >= 0; earlier positions are not guarded.
        const V rise = Pow((x + V(o)) * V(s), V(p));
        // The clamp holds the curve at its end once rise passes 1: for positive q the inner power
        // is then 0 and the result is range + base. With o = 0, s = 1, p = 1, q = 2, range = 10
        // and base = 0, x = 0.5 gives rise 0.5, then 1 - 0.25, then 7.5.
        return (V(C(1)) - Pow(Max(V(C(1)) - rise, V(C(0))), V(q))) * V(range) + V(base);
    }
};

// Lower set below the split, upper set at and above it.
template <typename Shape>
struct TwoSided
{
    // The record holds 13 values: the lower set in r[0] to r[5], the upper set in r[6] to r[11],
    // and the split in r[12].
    Shape lower, upper;
    decltype(Shape::o) split;
    // The requires test is false for shapes that do not declare kCallsPerLane, so OffsetQuartic
    // stays vectorised. Power declares it and drops to single values: four positions cost 8 pow
    // calls that way, against 16 if both sets were evaluated in lanes.
    static constexpr bool kVector = Shape::kVector && !requires { requires Shape::kCallsPerLane; };
    explicit TwoSided(const double* r) : lower(r), upper(r + 6), split(decltype(split)(r[12])) {}
    template <typename V>
    V operator()(V x) const
    {
        // Single values evaluate just the side they need, while lanes must compute both sides and
        // blend. The result is the same: a position equal to the split takes the upper set, and
        // NaN, which fails the comparison, takes the lower one.
        if constexpr (std::is_floating_point_v<V>)
            return x >= split ? upper(x) : lower(x);
        else
            return Select(AtLeast(x, V(split)), upper(x), lower(x));
    }
};

template <typename C>
struct Steps
{
    static constexpr bool kVector = true;
    // r[0] and r[3] are not read. The rate k comes from r[4] and the height of a step from r[5];
    // in Square, Triangle and Sine r[5] is the rate instead.
    C o, base, k, step;
    explicit Steps(const double* r) : o(C(r[1])), base(C(r[2])), k(C(r[4])), step(C(r[5])) {}
    template <typename V>
    V operator()(V x) const
    {
        // With o = 0, k = 4, step = 0.25 and base = 0, x = 0.6 gives 2.4, truncated to 2, so 0.5.
        // Truncation goes toward zero, so products between -1 and 1 all give base and the level
        // around o is twice as wide as the others.
        return Trunc((x - V(o)) * V(k)) * V(step) + V(base);
    }
};

template <typename C>
struct Square
{
    static constexpr bool kVector = true;
    // r[2] and r[3] are the two output levels themselves, not a base and a range as in Saw and
    // Triangle. The rate comes from r[5].
    C o, even, odd, k;
    explicit Square(const double* r) : o(C(r[1])), even(C(r[2])), odd(C(r[3])), k(C(r[5])) {}
    template <typename V>
    V operator()(V x) const
    {
        // k counts half periods per unit of position, since the level changes at each integer.
        // With o = 0 and k = 2, x = 0.3 gives 0.6, truncated to 0 and even, and x = 0.7 gives 1.4,
        // truncated to 1 and odd.
        return Select(TruncIsOdd((x - V(o)) * V(k)), V(odd), V(even));
    }
};

template <typename C>
struct Saw
{
    static constexpr bool kVector = true;
    // The rate is r[4] here, whereas Triangle and Sine take theirs from r[5].
    C o, base, range, k;
    explicit Saw(const double* r) : o(C(r[1])), base(C(r[2])), range(C(r[3])), k(C(r[4])) {}
    template <typename V>
    V operator()(V x) const
    {
        const V v = (x - V(o)) * V(k);
        // Floor rather than Trunc keeps the fraction from going negative before o, so the pattern
        // repeats there too: v = -0.25 has floor -1 and gives 0.75, the same as v = 0.75.
        return (v - Floor(v)) * V(range) + V(base);
    }
};

template <typename C>
struct Triangle
{
    static constexpr bool kVector = true;
    C o, base, range, k;
    explicit Triangle(const double* r) : o(C(r[1])), base(C(r[2])), range(C(r[3])), k(C(r[5])) {}
    template <typename V>
    V operator()(V x) const
    {
        const V v = (x - V(o)) * V(k);
        const V f = v - Floor(v);
        // Folds the rising fraction into an up and down stroke: f = 0 gives 0, f = 0.5 gives 1 and
        // f = 0.75 gives 1 - 0.5 = 0.5. One period is one unit of v, and the output runs between
        // base and base + range.
        return (V(C(1)) - Abs(V(C(2)) * f - V(C(1)))) * V(range) + V(base);
    }
};

template <typename C>
struct Sine
{
    static constexpr bool kVector = true;
    C o, base, range, k;
    explicit Sine(const double* r) : o(C(r[1])), base(C(r[2])), range(C(r[3])), k(C(r[5])) {}
    template <typename V>
    V operator()(V x) const
    {
        // Subtracting a quarter turn makes the wave start at its minimum: x = o gives -1 and so
        // base - range, and (x - o)*k equal to pi gives base + range. Here base is the middle of
        // the wave and range its amplitude, unlike in Triangle, where base is one end. k is in
        // radians per unit of position.
        return Sin((x - V(o)) * V(k) - V(C(1.5707963267948966))) * V(range) + V(base);
    }
};

// Evaluates the shape at the source positions in the compute type C.
template <typename C, typename Shape, typename Out, typename In>
void MapLoop(const Shape& shape, Out* dst, const In* src, int32_t n)
{
    // The index is shared by the loops below, each going on where the last one stopped. For n = 15
    // they handle eight, four and then three single values. An n of 0 or less enters none of them.
    int32_t i = 0;
#if defined(__SSE2__)
    // For a shape with kVector false this block is dropped at compile time, and the scalar loop
    // then runs from index 0 over the whole array.
    if constexpr (Shape::kVector)
    {
        // Eight positions per step; both loads come before the stores, since dst may be src.
        for (; i + 8 <= n; i += 8)
        {
            const auto x0 = LoadLanes(src + i, C());
            const auto x1 = LoadLanes(src + i + 4, C());
            const auto y0 = shape(x0);
            const auto y1 = shape(x1);
            StoreLanes(dst + i, y0);
            StoreLanes(dst + i + 4, y1);
        }
        // Each load completes before its store, so dst equal to src works here too. Arrays that
        // overlap with a shift are different: a store could overwrite source values that are yet
        // to be read.
        for (; i + 4 <= n; i += 4)
            StoreLanes(dst + i, shape(LoadLanes(src + i, C())));
    }
#endif
    // The source is converted to C before the shape and the result to Out after it, the same two
    // conversions the lane loads and stores make.
    for (; i < n; ++i)
        dst[i] = static_cast<Out>(shape(static_cast<C>(src[i])));
}

// Evaluates the shape along start + i*step, the positions formed by repeated addition in 64 bits.
template <typename C, typename Shape, typename Out>
void RampLoop(const Shape& shape, Out* dst, double start, double step, int32_t n)
{
    int32_t i = 0;
    double x = start;
#if defined(__SSE2__)
    if (n >= 4)
    {
        // _mm_set_pd takes the upper element first, so the lanes hold start, start + step, start +
        // 2*step and start + 3*step in that order.
        D4 position(_mm_set_pd(start + step, start), _mm_set_pd(start + 3.0 * step, start + 2.0 * step));
        // All lanes move on by four samples at once, so rounding error builds up once per group of
        // four rather than once per sample.
        const D4 stride(4.0 * step);
        for (; i + 4 <= n; i += 4)
        {
            // Positions advance in 64 bits even when the shape computes in float; only the copy
            // handed to the shape is rounded, so float rounding does not accumulate along the
            // ramp.
            StoreLanes(dst + i, shape(PositionLanes(position, C())));
            position = position + stride;
        }
        // After the loop the first lane already stands at sample i, and the tail carries on from
        // there. For n = 6 one group covers samples 0 to 3, x becomes start + 4*step, and samples
        // 4 and 5 are done singly.
        x = _mm_cvtsd_f64(position.lo);
    }
#endif
    for (; i < n; ++i, x += step)
        dst[i] = static_cast<Out>(shape(static_cast<C>(x)));
}

// Ramps of the shapes with runtime functions: positions first (through the ramp kernels), then in place.
template <typename Shape>
void PositionRamp(const Shape& shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    // Steps smaller than 1e-10 in magnitude are treated as no movement, and the buffer is filled
    // with the start position. A NaN step fails the test as well and takes the same branch.
    if (std::fabs(step) >= 1e-10)
        ZVectorKernels::Ramp(dst, n, start, step);
    else
        std::fill_n(dst, n, static_cast<float>(start));
    // dst serves as the position buffer and is then overwritten with the curve values, so no extra
    // memory is needed. This depends on MapLoop accepting the same array as source and target.
    MapLoop<float>(shape, dst, dst, n);
}

template <typename Shape>
void PositionRamp(const Shape& shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    // Same threshold as the float overload, but the positions keep their full 64-bit precision, in
    // the ramp as well as in the constant fill.
    if (std::fabs(step) >= 1e-10)
        ZVectorKernels::RampDouble(dst, n, start, step);
    else
        std::fill_n(dst, n, start);
    MapLoop<double>(shape, dst, dst, n);
}

// The linear ramp folds the shape into the ramp: it starts at start*k + c and adds step*k per sample.
template <typename Out>
void LinearRamp(const double* r, Out* dst, double start, double step, int32_t n)
{
    // r[2] is the slope, r[1] the constant, and r[0] is not read. With r[1] = 1, r[2] = 2, start =
    // 3 and step = 0.5 the ramp begins at 7 and adds 1 per sample: 7, 8, 9. The sum runs in double
    // for float output too and is rounded only when stored.
    RampLoop<double>(Identity<double>(), dst, start * r[2] + r[1], step * r[2], n);
}
}

namespace ZKernelsSSE2
{
void ShapeLinearRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    LinearRamp(shape, dst, start, step, n);
}
void ShapeLinearMap(const double* shape, float* dst, const float* src, int32_t n)
{
    // The factor r[2] is passed before the addend r[1], the reverse of their order in the record.
    // Both are narrowed to float first, whereas the linear ramp above works in double.
    ZVectorKernels::MulConstAddConst(dst, src, n, static_cast<float>(shape[2]), static_cast<float>(shape[1]));
}
void ShapeQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    // The plain quadratic is evaluated in float for float data, while the square-root, cubic and
    // quartic kernels below compute in double and round on the store. Changing the template
    // argument changes the output bits.
    RampLoop<float>(Quadratic<float>(shape), dst, start, step, n);
}
void ShapeQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Quadratic<float>(shape), dst, src, n);
}
void ShapeSqrtQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<double>(SqrtQuadratic<double>(shape), dst, start, step, n);
}
void ShapeSqrtQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<double>(SqrtQuadratic<double>(shape), dst, src, n);
}
void ShapeCubicRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<double>(Cubic<double>(shape), dst, start, step, n);
}
void ShapeCubicMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<double>(Cubic<double>(shape), dst, src, n);
}
void ShapeOffsetQuarticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<double>(OffsetQuartic<double>(shape), dst, start, step, n);
}
void ShapeOffsetQuarticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<double>(OffsetQuartic<double>(shape), dst, src, n);
}
void ShapeTwoSidedQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    // Despite the name, each side is an OffsetQuartic; a quadratic side is one whose two highest
    // coefficients are 0. The record needs 13 values.
    MapLoop<double>(TwoSided<OffsetQuartic<double>>(shape), dst, src, n);
}
void ShapePowerRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    // Going through PositionRamp means the shape sees positions already rounded to float, exactly
    // as ShapePowerMap would see them in a source array.
    PositionRamp(Power<float>(shape), dst, start, step, n);
}
void ShapePowerMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Power<float>(shape), dst, src, n);
}
void ShapeTwoSidedPowerMap(const double* shape, float* dst, const float* src, int32_t n)
{
    // Computes in double one element at a time, whereas ShapePowerMap uses float lanes. The same
    // set of parameters can therefore differ in the last bits between the two kernels.
    MapLoop<double>(TwoSided<Power<double>>(shape), dst, src, n);
}
void ShapeStepsRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    // Steps takes the two-pass route as well, although it calls no runtime function; Square, Saw
    // and Triangle go through RampLoop.
    PositionRamp(Steps<float>(shape), dst, start, step, n);
}
void ShapeStepsMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Steps<float>(shape), dst, src, n);
}
void ShapeSquareRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<float>(Square<float>(shape), dst, start, step, n);
}
void ShapeSquareMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Square<float>(shape), dst, src, n);
}
void ShapeSawRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<float>(Saw<float>(shape), dst, start, step, n);
}
void ShapeSawMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Saw<float>(shape), dst, src, n);
}
void ShapeTriangleRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    RampLoop<float>(Triangle<float>(shape), dst, start, step, n);
}
void ShapeTriangleMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Triangle<float>(shape), dst, src, n);
}
void ShapeSineRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    PositionRamp(Sine<float>(shape), dst, start, step, n);
}
void ShapeSineMap(const double* shape, float* dst, const float* src, int32_t n)
{
    MapLoop<float>(Sine<float>(shape), dst, src, n);
}

void ShapeLinearRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    LinearRamp(shape, dst, start, step, n);
}
void ShapeLinearMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    // Same record layout as the float map, passed on without narrowing.
    ZVectorKernels::MulConstAddConstDouble(dst, src, n, shape[2], shape[1]);
}
void ShapeQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    // The double kernels use double as the compute type throughout, including the shapes whose
    // float kernels compute in float, so results are not limited to float precision.
    RampLoop<double>(Quadratic<double>(shape), dst, start, step, n);
}
void ShapeQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Quadratic<double>(shape), dst, src, n);
}
void ShapeSqrtQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(SqrtQuadratic<double>(shape), dst, start, step, n);
}
void ShapeSqrtQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(SqrtQuadratic<double>(shape), dst, src, n);
}
void ShapeCubicRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(Cubic<double>(shape), dst, start, step, n);
}
void ShapeCubicMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Cubic<double>(shape), dst, src, n);
}
void ShapeOffsetQuarticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(OffsetQuartic<double>(shape), dst, start, step, n);
}
void ShapeOffsetQuarticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(OffsetQuartic<double>(shape), dst, src, n);
}
void ShapeTwoSidedQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(TwoSided<OffsetQuartic<double>>(shape), dst, src, n);
}
void ShapePowerRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    PositionRamp(Power<double>(shape), dst, start, step, n);
}
void ShapePowerMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Power<double>(shape), dst, src, n);
}
void ShapeTwoSidedPowerMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    // As in the float kernel, the two-sided power runs through the scalar loop; here neither the
    // load nor the store has to convert.
    MapLoop<double>(TwoSided<Power<double>>(shape), dst, src, n);
}
void ShapeStepsRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    PositionRamp(Steps<double>(shape), dst, start, step, n);
}
void ShapeStepsMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Steps<double>(shape), dst, src, n);
}
void ShapeSquareRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(Square<double>(shape), dst, start, step, n);
}
void ShapeSquareMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Square<double>(shape), dst, src, n);
}
void ShapeSawRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(Saw<double>(shape), dst, start, step, n);
}
void ShapeSawMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Saw<double>(shape), dst, src, n);
}
void ShapeTriangleRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    RampLoop<double>(Triangle<double>(shape), dst, start, step, n);
}
void ShapeTriangleMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Triangle<double>(shape), dst, src, n);
}
void ShapeSineRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    PositionRamp(Sine<double>(shape), dst, start, step, n);
}
void ShapeSineMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapLoop<double>(Sine<double>(shape), dst, src, n);
}
}

namespace ZVectorKernels
{
// decltype takes the type from the header's declaration, so it is written in one place. constinit
// makes the compiler reject an initialiser that would have to run at startup, so an entry is
// already set when other static initialisers execute.
constinit decltype(ShapeLinearRamp) ShapeLinearRamp{
    // No comma stands between the baseline function and the macros, so ZAVX2 and ZAVX512 have to
    // supply their own comma or expand to nothing. The baseline kernel is thus the one candidate
    // that is listed unconditionally.
    ZKernelSlot<ShapeLinearRamp, ZKernelsSSE2::ShapeLinearRamp ZAVX2(ShapeLinearRamp) ZAVX512(ShapeLinearRamp)>{}};
constinit decltype(ShapeLinearMap) ShapeLinearMap{
    ZKernelSlot<ShapeLinearMap, ZKernelsSSE2::ShapeLinearMap ZAVX2(ShapeLinearMap) ZAVX512(ShapeLinearMap)>{}};
constinit decltype(ShapeQuadraticRamp) ShapeQuadraticRamp{
    ZKernelSlot<ShapeQuadraticRamp,
                ZKernelsSSE2::ShapeQuadraticRamp ZAVX2(ShapeQuadraticRamp) ZAVX512(ShapeQuadraticRamp)>{}};
constinit decltype(ShapeQuadraticMap) ShapeQuadraticMap{
    ZKernelSlot<ShapeQuadraticMap,
                ZKernelsSSE2::ShapeQuadraticMap ZAVX2(ShapeQuadraticMap) ZAVX512(ShapeQuadraticMap)>{}};
constinit decltype(ShapeSqrtQuadraticRamp) ShapeSqrtQuadraticRamp{
    ZKernelSlot<ShapeSqrtQuadraticRamp,
                ZKernelsSSE2::ShapeSqrtQuadraticRamp ZAVX2(ShapeSqrtQuadraticRamp) ZAVX512(ShapeSqrtQuadraticRamp)>{}};
constinit decltype(ShapeSqrtQuadraticMap) ShapeSqrtQuadraticMap{
    ZKernelSlot<ShapeSqrtQuadraticMap,
                ZKernelsSSE2::ShapeSqrtQuadraticMap ZAVX2(ShapeSqrtQuadraticMap) ZAVX512(ShapeSqrtQuadraticMap)>{}};
constinit decltype(ShapeCubicRamp) ShapeCubicRamp{
    ZKernelSlot<ShapeCubicRamp, ZKernelsSSE2::ShapeCubicRamp ZAVX2(ShapeCubicRamp) ZAVX512(ShapeCubicRamp)>{}};
constinit decltype(ShapeCubicMap) ShapeCubicMap{
    ZKernelSlot<ShapeCubicMap, ZKernelsSSE2::ShapeCubicMap ZAVX2(ShapeCubicMap) ZAVX512(ShapeCubicMap)>{}};
constinit decltype(ShapeOffsetQuarticRamp) ShapeOffsetQuarticRamp{
    ZKernelSlot<ShapeOffsetQuarticRamp,
                ZKernelsSSE2::ShapeOffsetQuarticRamp ZAVX2(ShapeOffsetQuarticRamp) ZAVX512(ShapeOffsetQuarticRamp)>{}};
constinit decltype(ShapeOffsetQuarticMap) ShapeOffsetQuarticMap{
    ZKernelSlot<ShapeOffsetQuarticMap,
                ZKernelsSSE2::ShapeOffsetQuarticMap ZAVX2(ShapeOffsetQuarticMap) ZAVX512(ShapeOffsetQuarticMap)>{}};
// The name given to ZAVX512 reads Quartic here and in the matching Double entry, while the other
// entries repeat a single name throughout. A search or rename has to cover both spellings.
constinit decltype(ShapeTwoSidedQuadraticMap) ShapeTwoSidedQuadraticMap{
    ZKernelSlot<ShapeTwoSidedQuadraticMap, ZKernelsSSE2::ShapeTwoSidedQuadraticMap ZAVX2(ShapeTwoSidedQuadraticMap)
                                               ZAVX512(ShapeTwoSidedQuarticMap)>{}};
constinit decltype(ShapePowerRamp) ShapePowerRamp{
    ZKernelSlot<ShapePowerRamp, ZKernelsSSE2::ShapePowerRamp ZAVX2(ShapePowerRamp) ZAVX512(ShapePowerRamp)>{}};
constinit decltype(ShapePowerMap) ShapePowerMap{
    ZKernelSlot<ShapePowerMap, ZKernelsSSE2::ShapePowerMap ZAVX2(ShapePowerMap) ZAVX512(ShapePowerMap)>{}};
constinit decltype(ShapeTwoSidedPowerMap) ShapeTwoSidedPowerMap{
    ZKernelSlot<ShapeTwoSidedPowerMap,
                ZKernelsSSE2::ShapeTwoSidedPowerMap ZAVX2(ShapeTwoSidedPowerMap) ZAVX512(ShapeTwoSidedPowerMap)>{}};
constinit decltype(ShapeStepsRamp) ShapeStepsRamp{
    ZKernelSlot<ShapeStepsRamp, ZKernelsSSE2::ShapeStepsRamp ZAVX2(ShapeStepsRamp) ZAVX512(ShapeStepsRamp)>{}};
constinit decltype(ShapeStepsMap) ShapeStepsMap{
    ZKernelSlot<ShapeStepsMap, ZKernelsSSE2::ShapeStepsMap ZAVX2(ShapeStepsMap) ZAVX512(ShapeStepsMap)>{}};
constinit decltype(ShapeSquareRamp) ShapeSquareRamp{
    ZKernelSlot<ShapeSquareRamp, ZKernelsSSE2::ShapeSquareRamp ZAVX2(ShapeSquareRamp) ZAVX512(ShapeSquareRamp)>{}};
constinit decltype(ShapeSquareMap) ShapeSquareMap{
    ZKernelSlot<ShapeSquareMap, ZKernelsSSE2::ShapeSquareMap ZAVX2(ShapeSquareMap) ZAVX512(ShapeSquareMap)>{}};
constinit decltype(ShapeSawRamp) ShapeSawRamp{
    ZKernelSlot<ShapeSawRamp, ZKernelsSSE2::ShapeSawRamp ZAVX2(ShapeSawRamp) ZAVX512(ShapeSawRamp)>{}};
constinit decltype(ShapeSawMap) ShapeSawMap{
    ZKernelSlot<ShapeSawMap, ZKernelsSSE2::ShapeSawMap ZAVX2(ShapeSawMap) ZAVX512(ShapeSawMap)>{}};
constinit decltype(ShapeTriangleRamp) ShapeTriangleRamp{
    ZKernelSlot<ShapeTriangleRamp,
                ZKernelsSSE2::ShapeTriangleRamp ZAVX2(ShapeTriangleRamp) ZAVX512(ShapeTriangleRamp)>{}};
constinit decltype(ShapeTriangleMap) ShapeTriangleMap{
    ZKernelSlot<ShapeTriangleMap, ZKernelsSSE2::ShapeTriangleMap ZAVX2(ShapeTriangleMap) ZAVX512(ShapeTriangleMap)>{}};
constinit decltype(ShapeSineRamp) ShapeSineRamp{
    ZKernelSlot<ShapeSineRamp, ZKernelsSSE2::ShapeSineRamp ZAVX2(ShapeSineRamp) ZAVX512(ShapeSineRamp)>{}};
constinit decltype(ShapeSineMap) ShapeSineMap{
    ZKernelSlot<ShapeSineMap, ZKernelsSSE2::ShapeSineMap ZAVX2(ShapeSineMap) ZAVX512(ShapeSineMap)>{}};
constinit decltype(ShapeLinearRampDouble) ShapeLinearRampDouble{
    ZKernelSlot<ShapeLinearRampDouble,
                ZKernelsSSE2::ShapeLinearRampDouble ZAVX2(ShapeLinearRampDouble) ZAVX512(ShapeLinearRampDouble)>{}};
constinit decltype(ShapeLinearMapDouble) ShapeLinearMapDouble{
    ZKernelSlot<ShapeLinearMapDouble,
                ZKernelsSSE2::ShapeLinearMapDouble ZAVX2(ShapeLinearMapDouble) ZAVX512(ShapeLinearMapDouble)>{}};
constinit decltype(ShapeQuadraticRampDouble) ShapeQuadraticRampDouble{
    ZKernelSlot<ShapeQuadraticRampDouble, ZKernelsSSE2::ShapeQuadraticRampDouble ZAVX2(ShapeQuadraticRampDouble)
                                              ZAVX512(ShapeQuadraticRampDouble)>{}};
constinit decltype(ShapeQuadraticMapDouble) ShapeQuadraticMapDouble{
    ZKernelSlot<ShapeQuadraticMapDouble, ZKernelsSSE2::ShapeQuadraticMapDouble ZAVX2(ShapeQuadraticMapDouble)
                                             ZAVX512(ShapeQuadraticMapDouble)>{}};
constinit decltype(ShapeSqrtQuadraticRampDouble) ShapeSqrtQuadraticRampDouble{
    ZKernelSlot<ShapeSqrtQuadraticRampDouble,
                ZKernelsSSE2::ShapeSqrtQuadraticRampDouble ZAVX2(ShapeSqrtQuadraticRampDouble)
                    ZAVX512(ShapeSqrtQuadraticRampDouble)>{}};
constinit decltype(ShapeSqrtQuadraticMapDouble) ShapeSqrtQuadraticMapDouble{
    ZKernelSlot<ShapeSqrtQuadraticMapDouble, ZKernelsSSE2::ShapeSqrtQuadraticMapDouble ZAVX2(
                                                 ShapeSqrtQuadraticMapDouble) ZAVX512(ShapeSqrtQuadraticMapDouble)>{}};
constinit decltype(ShapeCubicRampDouble) ShapeCubicRampDouble{
    ZKernelSlot<ShapeCubicRampDouble,
                ZKernelsSSE2::ShapeCubicRampDouble ZAVX2(ShapeCubicRampDouble) ZAVX512(ShapeCubicRampDouble)>{}};
constinit decltype(ShapeCubicMapDouble) ShapeCubicMapDouble{
    ZKernelSlot<ShapeCubicMapDouble,
                ZKernelsSSE2::ShapeCubicMapDouble ZAVX2(ShapeCubicMapDouble) ZAVX512(ShapeCubicMapDouble)>{}};
constinit decltype(ShapeOffsetQuarticRampDouble) ShapeOffsetQuarticRampDouble{
    ZKernelSlot<ShapeOffsetQuarticRampDouble,
                ZKernelsSSE2::ShapeOffsetQuarticRampDouble ZAVX2(ShapeOffsetQuarticRampDouble)
                    ZAVX512(ShapeOffsetQuarticRampDouble)>{}};
constinit decltype(ShapeOffsetQuarticMapDouble) ShapeOffsetQuarticMapDouble{
    ZKernelSlot<ShapeOffsetQuarticMapDouble, ZKernelsSSE2::ShapeOffsetQuarticMapDouble ZAVX2(
                                                 ShapeOffsetQuarticMapDouble) ZAVX512(ShapeOffsetQuarticMapDouble)>{}};
constinit decltype(ShapeTwoSidedQuadraticMapDouble) ShapeTwoSidedQuadraticMapDouble{
    ZKernelSlot<ShapeTwoSidedQuadraticMapDouble,
                ZKernelsSSE2::ShapeTwoSidedQuadraticMapDouble ZAVX2(ShapeTwoSidedQuadraticMapDouble)
                    ZAVX512(ShapeTwoSidedQuarticMapDouble)>{}};
constinit decltype(ShapePowerRampDouble) ShapePowerRampDouble{
    ZKernelSlot<ShapePowerRampDouble,
                ZKernelsSSE2::ShapePowerRampDouble ZAVX2(ShapePowerRampDouble) ZAVX512(ShapePowerRampDouble)>{}};
constinit decltype(ShapePowerMapDouble) ShapePowerMapDouble{
    ZKernelSlot<ShapePowerMapDouble,
                ZKernelsSSE2::ShapePowerMapDouble ZAVX2(ShapePowerMapDouble) ZAVX512(ShapePowerMapDouble)>{}};
constinit decltype(ShapeTwoSidedPowerMapDouble) ShapeTwoSidedPowerMapDouble{
    ZKernelSlot<ShapeTwoSidedPowerMapDouble, ZKernelsSSE2::ShapeTwoSidedPowerMapDouble ZAVX2(
                                                 ShapeTwoSidedPowerMapDouble) ZAVX512(ShapeTwoSidedPowerMapDouble)>{}};
constinit decltype(ShapeStepsRampDouble) ShapeStepsRampDouble{
    ZKernelSlot<ShapeStepsRampDouble,
                ZKernelsSSE2::ShapeStepsRampDouble ZAVX2(ShapeStepsRampDouble) ZAVX512(ShapeStepsRampDouble)>{}};
constinit decltype(ShapeStepsMapDouble) ShapeStepsMapDouble{
    ZKernelSlot<ShapeStepsMapDouble,
                ZKernelsSSE2::ShapeStepsMapDouble ZAVX2(ShapeStepsMapDouble) ZAVX512(ShapeStepsMapDouble)>{}};
constinit decltype(ShapeSquareRampDouble) ShapeSquareRampDouble{
    ZKernelSlot<ShapeSquareRampDouble,
                ZKernelsSSE2::ShapeSquareRampDouble ZAVX2(ShapeSquareRampDouble) ZAVX512(ShapeSquareRampDouble)>{}};
constinit decltype(ShapeSquareMapDouble) ShapeSquareMapDouble{
    ZKernelSlot<ShapeSquareMapDouble,
                ZKernelsSSE2::ShapeSquareMapDouble ZAVX2(ShapeSquareMapDouble) ZAVX512(ShapeSquareMapDouble)>{}};
constinit decltype(ShapeSawRampDouble) ShapeSawRampDouble{
    ZKernelSlot<ShapeSawRampDouble,
                ZKernelsSSE2::ShapeSawRampDouble ZAVX2(ShapeSawRampDouble) ZAVX512(ShapeSawRampDouble)>{}};
constinit decltype(ShapeSawMapDouble) ShapeSawMapDouble{
    ZKernelSlot<ShapeSawMapDouble,
                ZKernelsSSE2::ShapeSawMapDouble ZAVX2(ShapeSawMapDouble) ZAVX512(ShapeSawMapDouble)>{}};
constinit decltype(ShapeTriangleRampDouble) ShapeTriangleRampDouble{
    ZKernelSlot<ShapeTriangleRampDouble, ZKernelsSSE2::ShapeTriangleRampDouble ZAVX2(ShapeTriangleRampDouble)
                                             ZAVX512(ShapeTriangleRampDouble)>{}};
constinit decltype(ShapeTriangleMapDouble) ShapeTriangleMapDouble{
    ZKernelSlot<ShapeTriangleMapDouble,
                ZKernelsSSE2::ShapeTriangleMapDouble ZAVX2(ShapeTriangleMapDouble) ZAVX512(ShapeTriangleMapDouble)>{}};
constinit decltype(ShapeSineRampDouble) ShapeSineRampDouble{
    ZKernelSlot<ShapeSineRampDouble,
                ZKernelsSSE2::ShapeSineRampDouble ZAVX2(ShapeSineRampDouble) ZAVX512(ShapeSineRampDouble)>{}};
constinit decltype(ShapeSineMapDouble) ShapeSineMapDouble{
    ZKernelSlot<ShapeSineMapDouble,
                ZKernelsSSE2::ShapeSineMapDouble ZAVX2(ShapeSineMapDouble) ZAVX512(ShapeSineMapDouble)>{}};
}

#if defined(__x86_64__)
// The table slots the 256-bit curve kernels call, compiled for the baseline (see ZKernelsAvx2.h).
namespace ZKernelsAVX2::table
{
// An ordinary function with a fixed name in front of the dispatched entry. The result of Ramp is
// handed back to the caller, although PositionRamp above ignores it.
double Ramp(float* dst, int32_t n, double start, double step) { return ZVectorKernels::Ramp(dst, n, start, step); }
// Keeps the argument order of the entry, factor a before addend b, as ShapeLinearMap passes them.
void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b)
{
    ZVectorKernels::MulConstAddConst(dst, src, n, a, b);
}
// Double counterpart of Ramp above. The signature must stay in step with the RampDouble entry, as
// the arguments are passed straight through.
double RampDouble(double* dst, int32_t n, double start, double step)
{
    return ZVectorKernels::RampDouble(dst, n, start, step);
}
void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b)
{
    ZVectorKernels::MulConstAddConstDouble(dst, src, n, a, b);
}
}
#endif
