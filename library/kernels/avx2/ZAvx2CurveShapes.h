#pragma once
// The curve shapes both 256-bit curve builds compute in doubles from the unrounded fields (the float build rounds
// only their results): lanes fused, single elements in the reference formula's order. AVX2 and FMA translation units
// only.

#include "library/kernels/avx2/ZAvx2Support.h"

#include <immintrin.h>

#include <cmath>

namespace ZKernelsAVX2::curveshapes
{
using namespace support;

inline __m256d WideDouble(double v) { return _mm256_set1_pd(v); }

struct SqrtQuadratic
{
    double a, b, c, t, o, k, s;
    explicit SqrtQuadratic(const double* r) : a(r[0]), b(r[1]), c(r[2]), t(r[5]), o(r[6]), k(r[7]), s(r[8]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d root = _mm256_max_pd(_mm256_fmadd_pd(WideDouble(k), x, WideDouble(o)), _mm256_setzero_pd());
        const __m256d u = _mm256_fmadd_pd(WideDouble(s), _mm256_sqrt_pd(root), WideDouble(t));
        return _mm256_fmadd_pd(_mm256_fmadd_pd(WideDouble(a), u, WideDouble(b)), u, WideDouble(c));
    }
    double operator()(double x) const
    {
        const double u = FmaScalar(s, std::sqrt(MaxScalar(FmaScalar(k, x, o), 0.0)), t);
        return FmaScalar(FmaScalar(a, u, b), u, c);
    }
};

struct Cubic
{
    double a, b, c, d;
    explicit Cubic(const double* r) : a(r[0]), b(r[1]), c(r[2]), d(r[3]) {}
    __m256d operator()(__m256d x) const
    {
        return _mm256_fmadd_pd(_mm256_fmadd_pd(_mm256_fmadd_pd(WideDouble(a), x, WideDouble(b)), x, WideDouble(c)), x,
                               WideDouble(d));
    }
    double operator()(double x) const { return FmaScalar(FmaScalar(FmaScalar(a, x, b), x, c), x, d); }
};

// m = x + o is formed by the caller. The lanes fuse every step; the single elements round each product and sum
// and fuse only the last step.
struct OffsetQuartic
{
    double o, c4, c3, c2, c1, c0;
    explicit OffsetQuartic(const double* r) : o(r[0]), c4(r[1]), c3(r[2]), c2(r[3]), c1(r[4]), c0(r[5]) {}
    __m256d operator()(__m256d m) const
    {
        const __m256d m2 = _mm256_mul_pd(m, m);
        const __m256d inner = _mm256_fmadd_pd(WideDouble(c4), m2, _mm256_fmadd_pd(WideDouble(c3), m, WideDouble(c2)));
        return _mm256_fmadd_pd(m2, inner, _mm256_fmadd_pd(WideDouble(c1), m, WideDouble(c0)));
    }
    // The other grouping of the inner term: c4 * m2 + c2 fused first.
    __m256d TwoSided(__m256d m) const
    {
        const __m256d m2 = _mm256_mul_pd(m, m);
        const __m256d inner = _mm256_fmadd_pd(WideDouble(c3), m, _mm256_fmadd_pd(WideDouble(c4), m2, WideDouble(c2)));
        return _mm256_fmadd_pd(m2, inner, _mm256_fmadd_pd(WideDouble(c1), m, WideDouble(c0)));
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

// The offset quartics take m = x + o.
struct OffsetMap
{
    const OffsetQuartic& q;
    __m256d operator()(__m256d x) const { return q(_mm256_add_pd(x, WideDouble(q.o))); }
    double operator()(double x) const { return q(x + q.o); }
};

struct TwoSidedMap
{
    OffsetQuartic lower, upper;
    double split;
    explicit TwoSidedMap(const double* r) : lower(r), upper(r + 6), split(r[12]) {}
    __m256d operator()(__m256d x) const
    {
        const __m256d low = lower.TwoSided(_mm256_add_pd(x, WideDouble(lower.o)));
        const __m256d high = upper.TwoSided(_mm256_add_pd(x, WideDouble(upper.o)));
        return _mm256_blendv_pd(low, high, _mm256_cmp_pd(x, WideDouble(split), _CMP_GE_OQ));
    }
    double operator()(double x) const { return x >= split ? upper.TwoSided(x + upper.o) : lower.TwoSided(x + lower.o); }
};
}  // namespace ZKernelsAVX2::curveshapes
