// The 256-bit build of the curve shape kernels with 64-bit output: the shapes of the float build, every one in
// doubles from its unrounded fields, four lanes per vector. Ramp positions chain over four lanes (fma(step, k,
// start), then + 4 * step per vector); the elements after the blocks restart at fma(step, N, start) and add step.
// Compiled for AVX2 and FMA (library/CMakeLists.txt).

#include "library/dsp/kernels/avx2/ZAvx2Support.h"
#include "library/dsp/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace ZKernelsAVX2
{
using namespace support;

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

struct SqrtQuadratic64
{
    double a, b, c, t, o, k, s;
    explicit SqrtQuadratic64(const double* r) : a(r[0]), b(r[1]), c(r[2]), t(r[5]), o(r[6]), k(r[7]), s(r[8]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d root = _mm256_max_pd(_mm256_fmadd_pd(Wide64(k), x, Wide64(o)), _mm256_setzero_pd());
        const __m256d u = _mm256_fmadd_pd(Wide64(s), _mm256_sqrt_pd(root), Wide64(t));
        return _mm256_fmadd_pd(_mm256_fmadd_pd(Wide64(a), u, Wide64(b)), u, Wide64(c));
    }
    double operator()(double x) const
    {
        const double u = FmaScalar(s, std::sqrt(MaxScalar(FmaScalar(k, x, o), 0.0)), t);
        return FmaScalar(FmaScalar(a, u, b), u, c);
    }
};

struct Cubic64
{
    double a, b, c, d;
    explicit Cubic64(const double* r) : a(r[0]), b(r[1]), c(r[2]), d(r[3]) {}
    __m256d operator()(__m256d x) const
    {
        return _mm256_fmadd_pd(_mm256_fmadd_pd(_mm256_fmadd_pd(Wide64(a), x, Wide64(b)), x, Wide64(c)), x, Wide64(d));
    }
    double operator()(double x) const { return FmaScalar(FmaScalar(FmaScalar(a, x, b), x, c), x, d); }
};

// m = x + o is formed by the caller. The lanes fuse every step; the single elements round each product and sum
// and fuse only the last step. TwoSided: the other grouping of the inner term (c4 * m2 + c2 fused first).
struct OffsetQuartic64
{
    double o, c4, c3, c2, c1, c0;
    explicit OffsetQuartic64(const double* r) : o(r[0]), c4(r[1]), c3(r[2]), c2(r[3]), c1(r[4]), c0(r[5]) {}
    __m256d operator()(__m256d m) const
    {
        const __m256d m2 = _mm256_mul_pd(m, m);
        const __m256d inner = _mm256_fmadd_pd(Wide64(c4), m2, _mm256_fmadd_pd(Wide64(c3), m, Wide64(c2)));
        return _mm256_fmadd_pd(m2, inner, _mm256_fmadd_pd(Wide64(c1), m, Wide64(c0)));
    }
    __m256d TwoSided(__m256d m) const
    {
        const __m256d m2 = _mm256_mul_pd(m, m);
        const __m256d inner = _mm256_fmadd_pd(Wide64(c3), m, _mm256_fmadd_pd(Wide64(c4), m2, Wide64(c2)));
        return _mm256_fmadd_pd(m2, inner, _mm256_fmadd_pd(Wide64(c1), m, Wide64(c0)));
    }
    double operator()(double m) const
    {
        const double m2 = m * m;
        const double inner = c4 * m2 + (c3 * m + c2);
        return FmaScalar(m2, inner, c1 * m + c0);
    }
    double TwoSided(double m) const
    {
        const double m2 = m * m;
        const double inner = c3 * m + (c4 * m2 + c2);
        return FmaScalar(m2, inner, c1 * m + c0);
    }
};

struct OffsetMap64
{
    const OffsetQuartic64& q;
    __m256d operator()(__m256d x) const { return q(_mm256_add_pd(x, Wide64(q.o))); }
    double operator()(double x) const { return q(x + q.o); }
};

// Both sides in every lane, the upper one from the split point on.
struct TwoSidedMap64
{
    OffsetQuartic64 lower, upper;
    double split;
    explicit TwoSidedMap64(const double* r) : lower(r), upper(r + 6), split(r[12]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d low = lower.TwoSided(_mm256_add_pd(x, Wide64(lower.o)));
        const __m256d high = upper.TwoSided(_mm256_add_pd(x, Wide64(upper.o)));
        return _mm256_blendv_pd(low, high, _mm256_cmp_pd(x, Wide64(split), _CMP_GE_OQ));
    }
    double operator()(double x) const { return x >= split ? upper.TwoSided(x + upper.o) : lower.TwoSided(x + lower.o); }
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
    ChainedRamp64<4>(SqrtQuadratic64(shape), dst, n, start, step);
}

void ShapeSqrtQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<4>(SqrtQuadratic64(shape), dst, src, n);
}

void ShapeCubicRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<16>(Cubic64(shape), dst, n, start, step);
}

void ShapeCubicMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<16>(Cubic64(shape), dst, src, n);
}

// The chain starts at start + o, so its positions are m directly.
void ShapeOffsetQuarticRampDouble(const double* shape, double* dst, double start, double step, int32_t n)
{
    ChainedRamp64<8>(OffsetQuartic64(shape), dst, n, start + shape[0], step);
}

void ShapeOffsetQuarticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    const OffsetQuartic64 q(shape);
    MapBlocks64<8>(OffsetMap64{q}, dst, src, n);
}

void ShapeTwoSidedQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n)
{
    MapBlocks64<4>(TwoSidedMap64(shape), dst, src, n);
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
}
