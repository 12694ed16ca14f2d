// The 256-bit build of the curve shape kernels (envelope segments), single-precision output. Quadratic, Square,
// Saw and Triangle compute in floats from coefficients rounded once; SqrtQuadratic, Cubic and the offset quartics
// compute in doubles and round only the result. Ramp positions are formed in doubles (RampLanes8) and, for the
// float shapes, rounded before use. Compiled for AVX2 and FMA (library/CMakeLists.txt).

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
inline __m256d Wide(double v) { return _mm256_set1_pd(v); }
inline __m256 Wide(float v) { return _mm256_set1_ps(v); }
inline __m256 Narrow(__m256d low, __m256d high) { return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)); }

// Whole blocks of B along the chained double ramp (vector(lanes) gives eight outputs), then the rest from
// fma(step, i0, start) by repeated addition (single(x) gives one output).
template <int32_t B, typename Vector, typename Single>
inline void ChainedRamp(float* dst, int32_t n, double start, double step, Vector&& vector, Single&& single)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= B)
    {
        RampLanes8 g(start, step);
        for (; i + B <= n; i += B)
            for (int32_t k = i; k < i + B; k += 8)
            {
                Store(dst + k, vector(g));
                g.Advance();
            }
    }
    double x = FmaScalar(step, static_cast<double>(i), start);
    for (; i < n; ++i)
    {
        dst[i] = single(x);
        x += step;
    }
}

// Whole blocks of B read from src (both halves widened to doubles when Double), then one element at a time.
template <int32_t B, typename Vector, typename Single>
inline void MapBlocks(float* dst, const float* src, int32_t n, Vector&& vector, Single&& single)
{
    Blocks<B>(
        n, [&](int32_t i) { Store(dst + i, vector(Load(src + i))); }, [&](int32_t i) { dst[i] = single(src[i]); });
}

inline __m256d Low(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
inline __m256d High(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }

struct QuadraticF
{
    float a, b, c;
    explicit QuadraticF(const double* r) : a(float(r[0])), b(float(r[1])), c(float(r[2])) {}
    __m256 operator()(__m256 x) const { return _mm256_fmadd_ps(_mm256_fmadd_ps(Wide(a), x, Wide(b)), x, Wide(c)); }
    float operator()(float x) const { return FmaScalar(FmaScalar(a, x, b), x, c); }
};

// The level of odd periods where trunc((x - o) * k), as a 32-bit integer, is odd; beyond the integer range the
// conversion gives -2^31, an even period.
struct SquareF
{
    float o, even, odd, k;
    explicit SquareF(const double* r) : o(float(r[1])), even(float(r[2])), odd(float(r[3])), k(float(r[5])) {}
    __m256 operator()(__m256 x) const
    {
        const __m256i period = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(x, Wide(o)), Wide(k)));
        const __m256i oddMask =
            _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(period, _mm256_set1_epi32(1)));
        return _mm256_blendv_ps(Wide(even), Wide(odd), _mm256_castsi256_ps(oddMask));
    }
    float operator()(float x) const
    {
        const int32_t period = _mm_cvtt_ss2si(_mm_set_ss((x - o) * k));
        return (period & 1) != 0 ? odd : even;
    }
};

struct SawF
{
    float o, base, range, k;
    explicit SawF(const double* r) : o(float(r[1])), base(float(r[2])), range(float(r[3])), k(float(r[4])) {}
    __m256 operator()(__m256 x) const
    {
        const __m256 v = _mm256_mul_ps(_mm256_sub_ps(x, Wide(o)), Wide(k));
        return _mm256_fmadd_ps(_mm256_sub_ps(v, _mm256_floor_ps(v)), Wide(range), Wide(base));
    }
    float operator()(float x) const
    {
        const float v = (x - o) * k;
        return FmaScalar(v - std::floor(v), range, base);
    }
};

struct TriangleF
{
    float o, base, range, k;
    explicit TriangleF(const double* r) : o(float(r[1])), base(float(r[2])), range(float(r[3])), k(float(r[5])) {}
    __m256 operator()(__m256 x) const
    {
        const __m256 v = _mm256_mul_ps(_mm256_sub_ps(x, Wide(o)), Wide(k));
        const __m256 f = _mm256_sub_ps(v, _mm256_floor_ps(v));
        const __m256 folded = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_fmadd_ps(f, Wide(2.0f), Wide(-1.0f)));
        return _mm256_fmadd_ps(_mm256_sub_ps(Wide(1.0f), folded), Wide(range), Wide(base));
    }
    float operator()(float x) const
    {
        const float v = (x - o) * k;
        const float f = v - std::floor(v);
        return FmaScalar(1.0f - std::fabs(FmaScalar(f, 2.0f, -1.0f)), range, base);
    }
};

// Blocks of eight while eight remain, then one block of four (in the low lanes, the high ones zero), then up to
// three single elements. The blocks read before they write, so dst may be src.
template <typename Vector, typename Single>
inline void EightThenFour(float* dst, const float* src, int32_t n, Vector&& vector, Single&& single)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(dst + i, vector(Load(src + i)));
    if (i + 4 <= n)
    {
        const __m256 y = vector(_mm256_set_m128(_mm_setzero_ps(), _mm_loadu_ps(src + i)));
        _mm_storeu_ps(dst + i, _mm256_castps256_ps128(y));
        i += 4;
    }
    for (; i < n; ++i)
        dst[i] = single(src[i]);
}

// The positions of the ramps that evaluate in place: the table's ramp (the widest build the processor runs), or
// start alone for a vanishing step.
inline void FillPositions(float* dst, double start, double step, int32_t n)
{
    if (std::fabs(step) >= 1e-10)
        table::Ramp(dst, n, start, step);
    else
        for (int32_t i = 0; i < n; ++i)
            dst[i] = static_cast<float>(start);
}

// Vector blocks truncate through 32-bit integers (-2^31 beyond their range), the single elements in floats.
struct StepsF
{
    float o, base, k, h;
    explicit StepsF(const double* r) : o(float(r[1])), base(float(r[2])), k(float(r[4])), h(float(r[5])) {}
    __m256 operator()(__m256 x) const
    {
        const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(x, Wide(o)), Wide(k))));
        return _mm256_fmadd_ps(t, Wide(h), Wide(base));
    }
    float operator()(float x) const { return FmaScalar(std::trunc((x - o) * k), h, base); }
};

// u = (x + o) * s; y = fma(1 - (1 - u^p)^q clamped, range, base): the vector logarithm and exponential in the
// blocks, powf for the single elements.
struct PowerF
{
    float o, s, base, range, p, q;
    explicit PowerF(const double* r)
        : o(float(r[0])), s(float(r[1])), base(float(r[2])), range(float(r[3])), p(float(r[4])), q(float(r[5]))
    {
    }
    __m256 operator()(__m256 x) const
    {
        const __m256 u = _mm256_mul_ps(_mm256_add_ps(x, Wide(o)), Wide(s));
        const __m256 w = _mm256_max_ps(_mm256_sub_ps(Wide(1.0f), math::Pow(u, Wide(p))), _mm256_setzero_ps());
        return _mm256_fmadd_ps(_mm256_sub_ps(Wide(1.0f), math::Pow(w, Wide(q))), Wide(range), Wide(base));
    }
    float operator()(float x) const
    {
        const float u = (x + o) * s;
        return FmaScalar(1.0f - std::pow(MaxScalar(1.0f - std::pow(u, p), 0.0f), q), range, base);
    }
};

// a = fma(x - o, k, -pi/2 as a float); y = fma(sin a, range, base).
struct SineF
{
    float o, base, range, k;
    explicit SineF(const double* r) : o(float(r[1])), base(float(r[2])), range(float(r[3])), k(float(r[5])) {}
    __m256 operator()(__m256 x) const
    {
        const __m256 a = _mm256_fmadd_ps(_mm256_sub_ps(x, Wide(o)), Wide(k), Wide(-1.5707964f));
        return _mm256_fmadd_ps(math::Sin(a), Wide(range), Wide(base));
    }
    float operator()(float x) const { return FmaScalar(std::sin(FmaScalar(x - o, k, -1.5707964f)), range, base); }
};

// A float shape along the chained ramp, positions rounded to float before use.
template <int32_t B, typename Shape>
inline void FloatRamp(const Shape& shape, float* dst, double start, double step, int32_t n)
{
    ChainedRamp<B>(
        dst, n, start, step, [&](const RampLanes8& g) { return shape(g.Floats()); },
        [&](double x) { return shape(static_cast<float>(x)); });
}

// A double shape along the chained ramp, rounded to float when stored.
template <typename Shape>
inline void DoubleRamp(const Shape& shape, float* dst, double start, double step, int32_t n)
{
    ChainedRamp<8>(
        dst, n, start, step, [&](const RampLanes8& g) { return Narrow(shape(g.low), shape(g.high)); },
        [&](double x) { return static_cast<float>(shape(x)); });
}

template <typename Shape>
inline void DoubleMap(const Shape& shape, float* dst, const float* src, int32_t n)
{
    MapBlocks<8>(
        dst, src, n, [&](__m256 x) { return Narrow(shape(Low(x)), shape(High(x))); },
        [&](float x) { return static_cast<float>(shape(static_cast<double>(x))); });
}

}

// The segment's constant and slope folded into the ramp: it starts at fma(k, start, c) and adds k * step.
void ShapeLinearRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    ChainedRamp<32>(
        dst, n, FmaScalar(shape[2], start, shape[1]), shape[2] * step, [](const RampLanes8& g) { return g.Floats(); },
        [](double x) { return static_cast<float>(x); });
}

// The table's multiply-add, the widest build the processor runs.
void ShapeLinearMap(const double* shape, float* dst, const float* src, int32_t n)
{
    table::MulConstAddConst(dst, src, n, static_cast<float>(shape[2]), static_cast<float>(shape[1]));
}

void ShapeQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    FloatRamp<32>(QuadraticF(shape), dst, start, step, n);
}

void ShapeQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const QuadraticF q(shape);
    MapBlocks<32>(dst, src, n, q, q);
}

void ShapeSqrtQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    DoubleRamp(SqrtQuadratic(shape), dst, start, step, n);
}

void ShapeSqrtQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    DoubleMap(SqrtQuadratic(shape), dst, src, n);
}

void ShapeCubicRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    DoubleRamp(Cubic(shape), dst, start, step, n);
}

void ShapeCubicMap(const double* shape, float* dst, const float* src, int32_t n)
{
    DoubleMap(Cubic(shape), dst, src, n);
}

// The chain starts at start + o, so its positions are m directly.
void ShapeOffsetQuarticRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    DoubleRamp(OffsetQuartic(shape), dst, start + shape[0], step, n);
}

void ShapeOffsetQuarticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const OffsetQuartic q(shape);
    DoubleMap(OffsetMap{q}, dst, src, n);
}

void ShapeTwoSidedQuadraticMap(const double* shape, float* dst, const float* src, int32_t n)
{
    DoubleMap(TwoSidedMap(shape), dst, src, n);
}

// Positions of block g: fma(step, g, start) + j * step, the products j * step formed once; the rest chained.
void ShapeSquareRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    const SquareF square(shape);
    int32_t i = 0;
    if (n >= 8)
    {
        const __m256d jLow = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), Wide(step));
        const __m256d jHigh = _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), Wide(step));
        for (; i + 8 <= n; i += 8)
        {
            const __m256d first = Wide(FmaScalar(step, static_cast<double>(i), start));
            Store(dst + i, square(Narrow(_mm256_add_pd(first, jLow), _mm256_add_pd(first, jHigh))));
        }
    }
    double x = FmaScalar(step, static_cast<double>(i), start);
    for (; i < n; ++i)
    {
        dst[i] = square(static_cast<float>(x));
        x += step;
    }
}

void ShapeSquareMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const SquareF square(shape);
    MapBlocks<8>(dst, src, n, square, square);
}

void ShapeSawRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    FloatRamp<16>(SawF(shape), dst, start, step, n);
}

void ShapeSawMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const SawF saw(shape);
    MapBlocks<32>(dst, src, n, saw, saw);
}

void ShapeTriangleRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    FloatRamp<16>(TriangleF(shape), dst, start, step, n);
}

void ShapeTriangleMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const TriangleF triangle(shape);
    MapBlocks<32>(dst, src, n, triangle, triangle);
}

void ShapeStepsRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    const StepsF steps(shape);
    EightThenFour(dst, dst, n, steps, steps);
}

void ShapeStepsMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const StepsF steps(shape);
    EightThenFour(dst, src, n, steps, steps);
}

void ShapePowerRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    const PowerF power(shape);
    EightThenFour(dst, dst, n, power, power);
}

void ShapePowerMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const PowerF power(shape);
    EightThenFour(dst, src, n, power, power);
}

// Each element picks its side's coefficients, then evaluates once in doubles with pow (no vector power in double
// precision); the clamp takes 0 for a NaN, as the vector maximum does.
void ShapeTwoSidedPowerMap(const double* shape, float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = src[i];
        const double* r = x < shape[12] ? shape : shape + 6;
        const double u = (x + r[0]) * r[1];
        const double w = MaxScalar(1.0 - std::pow(u, r[4]), 0.0);
        dst[i] = static_cast<float>(FmaScalar(1.0 - std::pow(w, r[5]), r[3], r[2]));
    }
}

void ShapeSineRamp(const double* shape, float* dst, double start, double step, int32_t n)
{
    if (n <= 0)
        return;
    FillPositions(dst, start, step, n);
    const SineF sine(shape);
    EightThenFour(dst, dst, n, sine, sine);
}

void ShapeSineMap(const double* shape, float* dst, const float* src, int32_t n)
{
    const SineF sine(shape);
    EightThenFour(dst, src, n, sine, sine);
}
}
