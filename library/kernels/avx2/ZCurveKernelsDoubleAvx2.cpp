// The 256-bit build of the curve shape kernels with 64-bit output: the shapes of the float build, every one in
// doubles from its unrounded fields, four lanes per vector, with a double-precision logarithm, exponential and sine
// of their own for Power and Sine. Ramp positions chain over four lanes (fma(step, k,
// start), then + 4 * step per vector); the elements after the blocks restart at fma(step, N, start) and add step.
// Compiled for AVX2 and FMA (library/CMakeLists.txt).

#include "library/kernels/avx2/ZAvx2CurveShapes.h"
#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace ZKernelsAVX2
{
using namespace support;
using namespace curveshapes;

namespace
{
inline __m256d Wide64(double v) { return _mm256_set1_pd(v); }
inline __m256d Load64(const double* p) { return _mm256_loadu_pd(p); }
inline void Store64(double* p, __m256d v) { _mm256_storeu_pd(p, v); }

// Four lanes of a double ramp: lane k starts at fma(step, k, start); each Advance adds the rounded 4 * step.
struct RampLanes4
{
    __m256d value, stride;
    RampLanes4(double start, double step)
        : value(_mm256_fmadd_pd(_mm256_set1_pd(step), _mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(start))),
          stride(_mm256_set1_pd(4.0 * step))
    {
    }
    void Advance() { value = _mm256_add_pd(value, stride); }
};

// Whole blocks of B along the chained ramp, then the rest one at a time.
template <int32_t B, typename Shape>
inline void ChainedRamp64(const Shape& shape, double* dst, int32_t n, double start, double step)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= B)
    {
        RampLanes4 g(start, step);
        for (; i + B <= n; i += B)
            for (int32_t k = i; k < i + B; k += 4)
            {
                Store64(dst + k, shape(g.value));
                g.Advance();
            }
    }
    double x = FmaScalar(step, static_cast<double>(i), start);
    for (; i < n; ++i)
    {
        dst[i] = shape(x);
        x += step;
    }
}

// Whole blocks of B read from src, then one element at a time; each vector is read before it is written.
template <int32_t B, typename Shape>
inline void MapBlocks64(const Shape& shape, double* dst, const double* src, int32_t n)
{
    Blocks<B, 4>(
        n, [&](int32_t i) { Store64(dst + i, shape(Load64(src + i))); }, [&](int32_t i) { dst[i] = shape(src[i]); });
}

// Blocks of four while four remain, then one block of two (in the low lanes, the high ones zero), then at most one
// single element.
template <typename Shape>
inline void FourThenTwo64(const Shape& shape, double* dst, const double* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        Store64(dst + i, shape(Load64(src + i)));
    if (i + 2 <= n)
    {
        const __m256d y = shape(_mm256_set_m128d(_mm_setzero_pd(), _mm_loadu_pd(src + i)));
        _mm_storeu_pd(dst + i, _mm256_castpd256_pd128(y));
        i += 2;
    }
    if (i < n)
        dst[i] = shape(src[i]);
}

// The positions of the ramps that evaluate in place: the table's ramp, or start alone for a vanishing step.
inline void FillPositions64(double* dst, double start, double step, int32_t n)
{
    if (std::fabs(step) >= 1e-10)
        table::RampDouble(dst, n, start, step);
    else
        for (int32_t i = 0; i < n; ++i)
            dst[i] = start;
}

struct Quadratic64
{
    double a, b, c;
    explicit Quadratic64(const double* r) : a(r[0]), b(r[1]), c(r[2]) {}
    __m256d operator()(__m256d x) const
    {
        return _mm256_fmadd_pd(_mm256_fmadd_pd(Wide64(a), x, Wide64(b)), x, Wide64(c));
    }
    double operator()(double x) const { return FmaScalar(FmaScalar(a, x, b), x, c); }
};

// fma(trunc((x - o) * k), h, base): the vector blocks truncate through 32-bit integers (-2^31 beyond their range),
// the single element in floating point.
struct Steps64
{
    double o, base, k, h;
    explicit Steps64(const double* r) : o(r[1]), base(r[2]), k(r[4]), h(r[5]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d t =
            _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(x, Wide64(o)), Wide64(k))));
        return _mm256_fmadd_pd(t, Wide64(h), Wide64(base));
    }
    double operator()(double x) const { return FmaScalar(std::trunc((x - o) * k), h, base); }
};

// The level of odd periods where trunc((x - o) * k), as a 32-bit integer, is odd; beyond the integer range the
// conversion gives -2^31, an even period.
struct Square64
{
    double o, even, odd, k;
    explicit Square64(const double* r) : o(r[1]), even(r[2]), odd(r[3]), k(r[5]) {}
    __m256d operator()(__m256d x) const
    {
        const __m128i period = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(x, Wide64(o)), Wide64(k)));
        const __m256i oddMask =
            _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_cvtepi32_epi64(_mm_and_si128(period, _mm_set1_epi32(1))));
        return _mm256_blendv_pd(Wide64(even), Wide64(odd), _mm256_castsi256_pd(oddMask));
    }
    double operator()(double x) const
    {
        const int32_t period = _mm_cvttsd_si32(_mm_set_sd((x - o) * k));
        return (period & 1) != 0 ? odd : even;
    }
};

struct Saw64
{
    double o, base, range, k;
    explicit Saw64(const double* r) : o(r[1]), base(r[2]), range(r[3]), k(r[4]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d v = _mm256_mul_pd(_mm256_sub_pd(x, Wide64(o)), Wide64(k));
        return _mm256_fmadd_pd(_mm256_sub_pd(v, _mm256_floor_pd(v)), Wide64(range), Wide64(base));
    }
    double operator()(double x) const
    {
        const double v = (x - o) * k;
        return FmaScalar(v - std::floor(v), range, base);
    }
};

struct Triangle64
{
    double o, base, range, k;
    explicit Triangle64(const double* r) : o(r[1]), base(r[2]), range(r[3]), k(r[5]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d v = _mm256_mul_pd(_mm256_sub_pd(x, Wide64(o)), Wide64(k));
        const __m256d f = _mm256_sub_pd(v, _mm256_floor_pd(v));
        const __m256d folded = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_fmadd_pd(f, Wide64(2.0), Wide64(-1.0)));
        return _mm256_fmadd_pd(_mm256_sub_pd(Wide64(1.0), folded), Wide64(range), Wide64(base));
    }
    double operator()(double x) const
    {
        const double v = (x - o) * k;
        const double f = v - std::floor(v);
        return FmaScalar(1.0 - std::fabs(FmaScalar(f, 2.0, -1.0)), range, base);
    }
};

inline __m256d Bits64(uint64_t b) { return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<int64_t>(b))); }
inline bool AnyLane64(__m256d mask) { return _mm256_movemask_pd(mask) != 0; }

// The double-precision logarithm: the significand in [0.5, 1), a rational approximation of degree 5 over 5, the
// exponent times ln 2 in two parts; special values only when some lane needs them.
inline __m256d Log64(__m256d u)
{
    const __m256i bits = _mm256_castpd_si256(u);
    const __m256d m = _mm256_or_pd(_mm256_and_pd(u, Bits64(0x000FFFFFFFFFFFFFull)), Bits64(0x3FE0000000000000ull));
    // The 11-bit exponent field as a double: its bits placed under 2^52, then 2^52 taken away (exact).
    const __m256i field = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
    const __m256d fieldValue =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(field, _mm256_set1_epi64x(0x4330000000000000ll))),
                      Wide64(4503599627370496.0));
    __m256d e = _mm256_sub_pd(fieldValue, Wide64(1023.0));
    const __m256d upper = _mm256_cmp_pd(m, Wide64(0.7071067811865476), _CMP_GT_OQ);
    e = _mm256_add_pd(e, _mm256_and_pd(upper, Wide64(1.0)));
    const __m256d m1 = _mm256_sub_pd(m, Wide64(1.0));
    const __m256d x = _mm256_blendv_pd(_mm256_add_pd(m1, m), m1, upper);
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d x4 = _mm256_mul_pd(x2, x2);
    const auto f = [](__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); };
    const __m256d p = f(f(Wide64(4.70579119878881725854E0), x, Wide64(1.44989225341610930846E1)), x2,
                        f(f(Wide64(1.01875663804580931796E-4), x, Wide64(4.97494994976747001425E-1)), x4,
                          f(Wide64(1.79368678507819816313E1), x, Wide64(7.70838733755885391666E0))));
    const __m256d q = f(f(Wide64(4.52279145837532221105E1), x, Wide64(8.29875266912776603211E1)), x2,
                        f(_mm256_add_pd(x, Wide64(1.12873587189167450590E1)), x4,
                          f(Wide64(7.11544750618563894466E1), x, Wide64(2.31251620126765340583E1))));
    const __m256d ratio = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(x2, x), p), q);
    __m256d result = f(e, Wide64(0.693359375),
                       _mm256_add_pd(f(e, Wide64(-2.121944400546905827679E-4), ratio), f(Wide64(-0.5), x2, x)));
    const __m256d tiny = _mm256_cmp_pd(u, Bits64(0x0010000000000000ull), _CMP_LT_OQ);
    const __m256d nonFinite = _mm256_cmp_pd(_mm256_andnot_pd(Wide64(-0.0), u), Wide64(__builtin_inf()), _CMP_NLT_UQ);
    if (AnyLane64(_mm256_or_pd(tiny, nonFinite)))
    {
        // Zero or subnormal: the exponent field is zero (compared as integers).
        const __m256d zeroField = _mm256_castsi256_pd(_mm256_cmpeq_epi64(field, _mm256_setzero_si256()));
        result = _mm256_blendv_pd(result, Bits64(0x7FF8000000000101ull), tiny);
        result = _mm256_blendv_pd(result, Wide64(-__builtin_inf()), zeroField);
        result = _mm256_blendv_pd(result, u, nonFinite);
        const __m256d minusInfinity =
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(bits, _mm256_set1_epi64x(int64_t(0xFFF0000000000000ull))));
        result = _mm256_blendv_pd(result, Bits64(0x7FF8000000000101ull), minusInfinity);
    }
    return result;
}

// The double-precision exponential: r = round(t / ln 2), the Taylor polynomial to x^13 / 13! on the rest, 2^r in
// the exponent field.
inline __m256d Exp64(__m256d t)
{
    const __m256d r =
        _mm256_round_pd(_mm256_mul_pd(t, Wide64(1.4426950408889634)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d x = _mm256_fnmadd_pd(r, Wide64(0.693145751953125), t);
    x = _mm256_fnmadd_pd(r, Wide64(1.42860682030941723212E-6), x);
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d x4 = _mm256_mul_pd(x2, x2);
    const __m256d x8 = _mm256_mul_pd(x4, x4);
    const auto f = [](__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); };
    const auto c = [](double factorial) { return Wide64(1.0 / factorial); };
    const __m256d high =
        f(f(f(c(6227020800.0), x, c(479001600.0)), x4,
            f(f(c(39916800.0), x, c(3628800.0)), x2, f(c(362880.0), x, c(40320.0)))),
          x8, f(f(f(c(5040.0), x, c(720.0)), x2, f(c(120.0), x, c(24.0))), x4, f(f(c(6.0), x, c(2.0)), x2, x)));
    const __m256d n =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(_mm256_add_pd(r, Wide64(4503599627371519.0))), 52));
    __m256d result = f(high, n, n);
    const __m256d outside =
        _mm256_cmp_pd(_mm256_andnot_pd(Wide64(-0.0), t), Wide64(708.39), _CMP_NLT_UQ);  // also NaN and infinities
    if (AnyLane64(outside))
    {
        const __m256d negative = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ);
        result = _mm256_blendv_pd(result, _mm256_andnot_pd(negative, Wide64(__builtin_inf())), outside);
        result = _mm256_blendv_pd(result, t, _mm256_cmp_pd(t, t, _CMP_UNORD_Q));
    }
    return result;
}

// The double-precision sine: the even quadrant count q of |a| * 4/pi, the rest by pi/4 in three parts, the sine
// and cosine polynomials, chosen by bit 1 of q and signed by bit 2 of q and the sign of a.
inline __m256d Sin64(__m256d a)
{
    const __m256d xa = _mm256_andnot_pd(Wide64(-0.0), a);
    __m128i q = _mm256_cvttpd_epi32(_mm256_mul_pd(xa, Wide64(1.2732395447351628)));
    q = _mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m256d yq = _mm256_cvtepi32_pd(q);
    __m256d r = _mm256_fnmadd_pd(yq, Wide64(7.853981554508209228515625E-1), xa);
    r = _mm256_fnmadd_pd(yq, Wide64(7.94662735614792836714E-9), r);
    r = _mm256_fnmadd_pd(yq, Wide64(3.06161699786838294307E-17), r);
    const __m256d z = _mm256_mul_pd(r, r);
    const __m256d z2 = _mm256_mul_pd(z, z);
    const __m256d z4 = _mm256_mul_pd(z2, z2);
    const auto f = [](__m256d x, __m256d y, __m256d w) { return _mm256_fmadd_pd(x, y, w); };
    const auto poly = [&](double c0, double c1, double c2, double c3, double c4, double c5)
    { return f(f(Wide64(c3), z, Wide64(c2)), z2, f(f(Wide64(c5), z, Wide64(c4)), z4, f(Wide64(c1), z, Wide64(c0)))); };
    __m256d s = f(_mm256_mul_pd(z, r),
                  poly(-1.66666666666666307295E-1, 8.33333333332211858878E-3, -1.98412698295895385996E-4,
                       2.75573136213857245213E-6, -2.50507477628578072866E-8, 1.58962301576546568060E-10),
                  r);
    __m256d c = f(z2,
                  poly(4.16666666666665929218E-2, -1.38888888888730564116E-3, 2.48015872888517045348E-5,
                       -2.75573141792967388112E-7, 2.08757008419747316778E-9, -1.13585365213876817300E-11),
                  f(Wide64(-0.5), z, Wide64(1.0)));
    const __m256i wideQ = _mm256_cvtepi32_epi64(q);
    // A quadrant count beyond 32 bits: those lanes read as angle 0.
    const __m256d overflow = _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), wideQ));
    const __m256d finite = _mm256_cmp_pd(xa, Wide64(__builtin_inf()), _CMP_LT_OQ);
    const __m256d reset = _mm256_and_pd(overflow, finite);
    if (AnyLane64(reset))
    {
        s = _mm256_andnot_pd(reset, s);
        c = _mm256_blendv_pd(c, Wide64(1.0), reset);
    }
    const __m256d swap =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(wideQ, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
    const __m256d v = _mm256_blendv_pd(s, c, swap);
    const __m256d quadrantSign =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(wideQ, _mm256_set1_epi64x(4)), 61));
    return _mm256_xor_pd(v, _mm256_xor_pd(quadrantSign, _mm256_and_pd(a, Wide64(-0.0))));
}

// u = (x + o) * s; y = fma(1 - (1 - u^p)^q clamped, range, base): the vector logarithm and exponential in the
// blocks, pow for the last element.
struct Power64
{
    double o, s, base, range, p, q;
    explicit Power64(const double* r) : o(r[0]), s(r[1]), base(r[2]), range(r[3]), p(r[4]), q(r[5]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d u = _mm256_mul_pd(_mm256_add_pd(x, Wide64(o)), Wide64(s));
        const __m256d v = Exp64(_mm256_mul_pd(Wide64(p), Log64(u)));
        const __m256d w = _mm256_max_pd(_mm256_sub_pd(Wide64(1.0), v), _mm256_setzero_pd());
        const __m256d z = Exp64(_mm256_mul_pd(Wide64(q), Log64(w)));
        return _mm256_fmadd_pd(_mm256_sub_pd(Wide64(1.0), z), Wide64(range), Wide64(base));
    }
    double operator()(double x) const
    {
        const double u = (x + o) * s;
        return FmaScalar(1.0 - std::pow(MaxScalar(1.0 - std::pow(u, p), 0.0), q), range, base);
    }
};

// a = fma(x - o, k, -pi/2); y = fma(sin a, range, base), sin from the library for the last element.
struct Sine64
{
    double o, base, range, k;
    explicit Sine64(const double* r) : o(r[1]), base(r[2]), range(r[3]), k(r[5]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d a = _mm256_fmadd_pd(_mm256_sub_pd(x, Wide64(o)), Wide64(k), Wide64(-1.5707963267948966));
        return _mm256_fmadd_pd(Sin64(a), Wide64(range), Wide64(base));
    }
    double operator()(double x) const
    {
        return FmaScalar(std::sin(FmaScalar(x - o, k, -1.5707963267948966)), range, base);
    }
};

// The identity on the chained values (the Linear ramp chains its output).
struct Chained64
{
    __m256d operator()(__m256d x) const { return x; }
    double operator()(double x) const { return x; }
};
}

// The segment's constant and slope folded into the ramp: it starts at fma(k, start, c) and adds k * step.
void ShapeLinearRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Chained64{}, dst, n, FmaScalar(shape[2], start, shape[1]), shape[2] * step);
}

// The table's multiply-add, the widest build the processor runs.
void ShapeLinearMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    table::MulConstAddConstDouble(dst, src, n, shape[2], shape[1]);
}

void ShapeQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Quadratic64(shape), dst, n, start, step);
}

void ShapeQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<16>(Quadratic64(shape), dst, src, n);
}

void ShapeSqrtQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<4>(SqrtQuadratic(shape), dst, n, start, step);
}

void ShapeSqrtQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<4>(SqrtQuadratic(shape), dst, src, n);
}

void ShapeCubicRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Cubic(shape), dst, n, start, step);
}

void ShapeCubicMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<16>(Cubic(shape), dst, src, n);
}

// The chain starts at start + o, so its positions are m directly.
void ShapeOffsetQuarticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<8>(OffsetQuartic(shape), dst, n, start + shape[0], step);
}

void ShapeOffsetQuarticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    const OffsetQuartic q(shape);
    MapBlocks64<8>(OffsetMap{q}, dst, src, n);
}

void ShapeTwoSidedQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<4>(TwoSidedMap(shape), dst, src, n);
}

// Each element picks its side's coefficients, then evaluates with pow; the clamp takes 0 for a NaN, as the vector
// maximum does.
void ShapeTwoSidedPowerMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = src[i];
        const double* r = x < shape[12] ? shape : shape + 6;
        const double u = (x + r[0]) * r[1];
        const double w = MaxScalar(1.0 - std::pow(u, r[4]), 0.0);
        dst[i] = FmaScalar(1.0 - std::pow(w, r[5]), r[3], r[2]);
    }
}

void ShapeStepsRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions64(dst, start, step, n);
    FourThenTwo64(Steps64(shape), dst, dst, n);
}

void ShapeStepsMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    FourThenTwo64(Steps64(shape), dst, src, n);
}

// Positions of block g: fma(step, g, start) + j * step, the products j * step formed once; the rest chained.
void ShapeSquareRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    const Square64 square(shape);
    int32_t i = 0;
    if (n >= 4)
    {
        const __m256d offsets = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), Wide64(step));
        for (; i + 4 <= n; i += 4)
            Store64(dst + i, square(_mm256_add_pd(Wide64(FmaScalar(step, static_cast<double>(i), start)), offsets)));
    }
    double x = FmaScalar(step, static_cast<double>(i), start);
    for (; i < n; ++i)
    {
        dst[i] = square(x);
        x += step;
    }
}

void ShapeSquareMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<4>(Square64(shape), dst, src, n);
}

void ShapeSawRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Saw64(shape), dst, n, start, step);
}

void ShapeSawMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<16>(Saw64(shape), dst, src, n);
}

void ShapeTriangleRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Triangle64(shape), dst, n, start, step);
}

void ShapeTriangleMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<16>(Triangle64(shape), dst, src, n);
}

void ShapePowerRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions64(dst, start, step, n);
    FourThenTwo64(Power64(shape), dst, dst, n);
}

void ShapePowerMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    FourThenTwo64(Power64(shape), dst, src, n);
}

void ShapeSineRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions64(dst, start, step, n);
    FourThenTwo64(Sine64(shape), dst, dst, n);
}

void ShapeSineMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    FourThenTwo64(Sine64(shape), dst, src, n);
}
}
