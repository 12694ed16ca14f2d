#pragma once
// Vector quotient, sine, cosine, logarithm, exponential and power on eight floats, for the 256-bit kernels.
// Every operation is written out (fused steps as fused steps), so every kernel that names one of these routines
// computes the same bits; the special-value corrections run only when some lane needs them.
//
// Only files compiled for AVX2 and FMA include this header (the build gives the folder's files those flags).
// It includes nothing that defines out-of-line code of its own, so no function compiled for the wider registers
// can stand in for a baseline one at link time.

#include <immintrin.h>

#include <cstdint>

namespace ZKernelsAVX2::math
{
inline __m256 Splat(float x) { return _mm256_set1_ps(x); }
inline __m256 Bits(uint32_t b) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(b))); }
inline __m256 Fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline bool AnyLane(__m256 mask) { return _mm256_movemask_ps(mask) != 0; }
inline __m256 Choose(__m256 mask, __m256 ifSet, __m256 ifClear) { return _mm256_blendv_ps(ifClear, ifSet, mask); }

// a / b from the reciprocal estimate refined by one Newton step on the quotient.
inline __m256 Quotient(__m256 a, __m256 b)
{
    const __m256 r = _mm256_rcp_ps(b);
    const __m256 q0 = _mm256_mul_ps(a, r);
    const __m256 residual = _mm256_fmsub_ps(q0, b, a);
    return _mm256_fnmadd_ps(r, residual, q0);
}

namespace detail
{
struct SineCosine
{
    __m256 s, c;  // the two polynomials on the reduced argument
    __m256i q;  // the even quadrant count
};

inline SineCosine Reduce(__m256 x)
{
    const __m256 xa = _mm256_and_ps(x, Bits(0x7FFFFFFFu));
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(xa, Splat(1.2732395f)));
    q = _mm256_and_si256(_mm256_add_epi32(q, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
    const __m256 yq = _mm256_cvtepi32_ps(q);
    __m256 r = _mm256_fnmadd_ps(yq, Splat(0.78515625f), xa);
    r = _mm256_fnmadd_ps(yq, Splat(2.4187564849853515625E-4f), r);
    r = _mm256_fnmadd_ps(yq, Splat(3.77489497744594108E-8f), r);
    const __m256 r2 = _mm256_mul_ps(r, r);
    const __m256 r3 = _mm256_mul_ps(r2, r);
    const __m256 r4 = _mm256_mul_ps(r2, r2);
    __m256 s =
        Fma(Fma(r4, Splat(-1.9515295891E-4f), Fma(Splat(8.3321608736E-3f), r2, Splat(-1.6666654611E-1f))), r3, r);
    __m256 c =
        Fma(Fma(r4, Splat(2.443315711809948E-5f), Fma(Splat(-1.388731625493765E-3f), r2, Splat(4.166664568298827E-2f))),
            r4, Fma(Splat(-0.5f), r2, Splat(1.0f)));
    // A quadrant count beyond 32 bits: those lanes read as angle 0.
    const __m256 overflow = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), q));
    const __m256 finite = _mm256_cmp_ps(xa, Splat(__builtin_inff()), _CMP_LT_OQ);
    if (AnyLane(_mm256_and_ps(overflow, finite)))
    {
        s = _mm256_andnot_ps(overflow, s);
        c = Choose(overflow, Splat(1.0f), c);
    }
    return {s, c, q};
}

// Bit 2 of q moved to the sign position.
inline __m256 QuadrantSign(__m256i q)
{
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(q, _mm256_set1_epi32(4)), 29));
}
}

inline __m256 Sin(__m256 x)
{
    const detail::SineCosine sc = detail::Reduce(x);
    const __m256 swap =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(sc.q, _mm256_set1_epi32(2)), _mm256_set1_epi32(2)));
    const __m256 v = Choose(swap, sc.c, sc.s);
    const __m256 sign = _mm256_xor_ps(detail::QuadrantSign(sc.q), _mm256_and_ps(x, Bits(0x80000000u)));
    return _mm256_xor_ps(v, sign);
}

inline __m256 Cos(__m256 x)
{
    const detail::SineCosine sc = detail::Reduce(x);
    const __m256 swap =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(sc.q, _mm256_set1_epi32(2)), _mm256_set1_epi32(2)));
    const __m256 v = Choose(swap, sc.s, sc.c);
    const __m256i q2 = _mm256_add_epi32(sc.q, _mm256_set1_epi32(2));
    return _mm256_xor_ps(v, detail::QuadrantSign(q2));
}

inline __m256 Log(__m256 u)
{
    const __m256i bits = _mm256_castps_si256(u);
    const __m256 m = _mm256_or_ps(_mm256_and_ps(u, Bits(0x007FFFFFu)), Bits(0x3F000000u));
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(
        _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(127)));
    const __m256 upper = _mm256_cmp_ps(m, Bits(0x3F3504F3u), _CMP_GT_OQ);
    e = _mm256_add_ps(e, _mm256_and_ps(upper, Splat(1.0f)));
    const __m256 m1 = _mm256_sub_ps(m, Splat(1.0f));
    const __m256 x = Choose(upper, m1, _mm256_add_ps(m1, m));
    const __m256 x2 = _mm256_mul_ps(x, x);
    const __m256 x4 = _mm256_mul_ps(x2, x2);
    const __m256 x8 = _mm256_mul_ps(x4, x4);
    const __m256 p =
        Fma(Fma(Fma(Splat(-1.1514610310E-1f), x, Splat(1.1676998740E-1f)), x2,
                Fma(Splat(-1.2420140846E-1f), x, Splat(1.4249322787E-1f))),
            x4,
            Fma(Fma(Splat(-1.6668057665E-1f), x, Splat(2.0000714765E-1f)), x2,
                Fma(x8, Splat(7.0376836292E-2f), Fma(Splat(-2.4999993993E-1f), x, Splat(3.3333331174E-1f)))));
    const __m256 r = _mm256_mul_ps(_mm256_mul_ps(x2, x), p);
    __m256 result =
        Fma(e, Splat(0.693359375f), _mm256_add_ps(Fma(e, Splat(-2.12194440E-4f), r), Fma(Splat(-0.5f), x2, x)));
    const __m256 magnitude = _mm256_and_ps(u, Bits(0x7FFFFFFFu));
    const __m256 tiny = _mm256_cmp_ps(u, Bits(0x00800000u), _CMP_LT_OQ);
    const __m256 nonFinite = _mm256_cmp_ps(magnitude, Splat(__builtin_inff()), _CMP_NLT_UQ);
    if (AnyLane(_mm256_or_ps(tiny, nonFinite)))
    {
        // Zero or subnormal: the exponent field is zero (compared as integers, so denormals-are-zero cannot
        // change the answer).
        const __m256 zeroField = _mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7F800000)), _mm256_setzero_si256()));
        result = Choose(tiny, Bits(0x7FC00101u), result);
        result = Choose(zeroField, Bits(0xFF800000u), result);
        result = Choose(nonFinite, u, result);
        const __m256 minusInfinity =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(bits, _mm256_set1_epi32(int32_t(0xFF800000u))));
        result = Choose(minusInfinity, Bits(0x7FC00101u), result);
    }
    return result;
}

// exp(t) with the reduction integer r already chosen (r holds an integer value).
inline __m256 ExpWithReduction(__m256 t, __m256 r)
{
    __m256 x = _mm256_fnmadd_ps(r, Splat(0.693359375f), t);
    x = _mm256_fnmadd_ps(r, Splat(-2.12194440E-4f), x);
    const __m256 x2 = _mm256_mul_ps(x, x);
    const __m256 x4 = _mm256_mul_ps(x2, x2);
    const __m256 q =
        Fma(Fma(Splat(1.0f / 120.0f), x, Splat(1.0f / 24.0f)), x2,
            Fma(Fma(Splat(1.0f / 5040.0f), x, Splat(1.0f / 720.0f)), x4, Fma(Splat(1.0f / 6.0f), x, Splat(0.5f))));
    const __m256 z = Fma(q, x2, x);
    const __m256 n =
        _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_castps_si256(_mm256_add_ps(r, Splat(8388735.0f))), 23));
    __m256 result = Fma(z, n, n);
    const __m256 magnitude = _mm256_and_ps(t, Bits(0x7FFFFFFFu));
    const __m256 outside = _mm256_cmp_ps(magnitude, Splat(87.3f), _CMP_NLT_UQ);  // also NaN and infinities
    if (AnyLane(outside))
    {
        const __m256 negative = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), _mm256_castps_si256(t)));
        const __m256 limit = _mm256_andnot_ps(negative, Splat(__builtin_inff()));
        result = Choose(outside, limit, result);
        result = Choose(_mm256_cmp_ps(t, t, _CMP_UNORD_Q), t, result);
    }
    return result;
}

inline __m256 Exp(__m256 t)
{
    const __m256 r = _mm256_round_ps(_mm256_mul_ps(t, Splat(1.442695f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return ExpWithReduction(t, r);
}

// base^e as exp(e * ln(base)): a zero base gives 0 for e > 0, a negative base not-a-number.
inline __m256 Pow(__m256 base, __m256 e) { return Exp(_mm256_mul_ps(e, Log(base))); }
}
