#pragma once
// Vector logarithm, exponential and sine of the 512-bit build, on sixteen floats or eight doubles. Each fused step
// is written out, so every kernel naming one of these routines computes the same bits; the special-value
// corrections run only when some lane needs them. The kernels' shorter groups (8 and 4 floats, 4 and 2 doubles)
// go through the same routines on a padded copy (PaddedGroups), so a lane's value does not depend on the group.
//
// Included only by files compiled for AVX-512.

#include "library/kernels/avx512/ZAvx512Support.h"

#include <immintrin.h>

#include <cstdint>
#include <initializer_list>

namespace ZKernelsAVX512::math
{
inline __m512 Splat(float x) { return _mm512_set1_ps(x); }
inline __m512 Bits(uint32_t b) { return _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int32_t>(b))); }
inline __m512 Fma(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
inline __m512 Choose(__mmask16 m, __m512 ifSet, __m512 ifClear) { return _mm512_mask_blend_ps(m, ifClear, ifSet); }
inline __m512 AbsBits(__m512 x)
{
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7fffffff)));
}

inline __m512d SplatD(double x) { return _mm512_set1_pd(x); }
inline __m512d BitsD(uint64_t b) { return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<int64_t>(b))); }
inline __m512d Fma(__m512d a, __m512d b, __m512d c) { return _mm512_fmadd_pd(a, b, c); }
inline __m512d Choose(__mmask8 m, __m512d ifSet, __m512d ifClear) { return _mm512_mask_blend_pd(m, ifClear, ifSet); }
inline __m512d AbsBits(__m512d x)
{
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(x), _mm512_set1_epi64(0x7fffffffffffffffll)));
}

inline __m512 Log(__m512 v)
{
    const __m512i bits = _mm512_castps_si512(v);
    const __m512 m = _mm512_castsi512_ps(
        _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0x007fffff)), _mm512_set1_epi32(0x3f000000)));
    const __m512i field = _mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(0xff));
    const __mmask16 upper = _mm512_cmp_ps_mask(m, Splat(0.70710677f), _CMP_GT_OQ);
    const __m512 e = support::Int32ToFloat(_mm512_mask_blend_epi32(
        upper, _mm512_sub_epi32(field, _mm512_set1_epi32(127)), _mm512_sub_epi32(field, _mm512_set1_epi32(126))));
    const __m512 m1 = _mm512_sub_ps(m, Splat(1.0f));
    const __m512 x = Choose(upper, m1, _mm512_sub_ps(_mm512_add_ps(m, m), Splat(1.0f)));
    const __m512 x2 = _mm512_mul_ps(x, x), x4 = _mm512_mul_ps(x2, x2), x8 = _mm512_mul_ps(x4, x4);
    const __m512 a = Fma(Splat(0.070376836f), x8, Fma(Splat(-0.24999994f), x, Splat(0.3333333f)));
    const __m512 b = Fma(Splat(-0.16668057f), x, Splat(0.20000714f));
    const __m512 c =
        Fma(Fma(Splat(-0.1151461f), x, Splat(0.116769984f)), x2, Fma(Splat(-0.12420141f), x, Splat(0.14249323f)));
    const __m512 p = Fma(c, x4, Fma(b, x2, a));
    __m512 y = Fma(Splat(-0.5f), x2, x);
    y = Fma(_mm512_mul_ps(x2, x), p, y);
    y = Fma(e, Splat(-0.00021219444f), y);
    y = Fma(e, Splat(0.693359375f), y);
    const __mmask16 tiny = _mm512_cmp_ps_mask(v, Bits(0x00800000u), _CMP_LT_OQ);
    const __mmask16 nonFinite = _mm512_cmp_ps_mask(AbsBits(v), Splat(__builtin_inff()), _CMP_NLT_UQ);
    if ((tiny | nonFinite) != 0)
    {
        // The exponent field compared as an integer: denormals-are-zero cannot change the answer.
        const __mmask16 zeroField = _mm512_cmpeq_epi32_mask(field, _mm512_setzero_si512());
        y = Choose(tiny, Bits(0x7fc00101u), y);
        y = Choose(zeroField, Bits(0xff800000u), y);
        y = Choose(nonFinite, v, y);
        y = Choose(_mm512_cmpeq_epi32_mask(bits, _mm512_set1_epi32(int32_t(0xff800000u))), Bits(0x7fc00101u), y);
    }
    return y;
}

inline __m512 Exp(__m512 y)
{
    const __m512 n =
        _mm512_roundscale_ps(_mm512_mul_ps(y, Splat(1.442695f)), (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    __m512 r = _mm512_fnmadd_ps(n, Splat(0.693359375f), y);
    r = Fma(n, Splat(0.00021219444f), r);
    const __m512 r2 = _mm512_mul_ps(r, r), r4 = _mm512_mul_ps(r2, r2);
    const __m512 b1 = Fma(Splat(0.16666667f), r, Splat(0.5f));
    const __m512 b2 = Fma(Splat(0.008333334f), r, Splat(0.041666668f));
    const __m512 b3 = Fma(Splat(0.0001984127f), r, Splat(0.0013888889f));
    const __m512 q = Fma(r4, b3, Fma(r2, b2, b1));
    const __m512 z = Fma(r2, q, r);
    const __m512 power =
        _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_castps_si512(_mm512_add_ps(n, Splat(8388735.0f))), 23));
    __m512 result = Fma(z, power, power);
    const __mmask16 outside = _mm512_cmp_ps_mask(AbsBits(y), Splat(87.3f), _CMP_NLT_UQ);  // also NaN and infinities
    if (outside != 0)
    {
        const __mmask16 negative = _mm512_cmpgt_epi32_mask(_mm512_setzero_si512(), _mm512_castps_si512(y));
        result = Choose(outside, _mm512_mask_blend_ps(negative, Splat(__builtin_inff()), _mm512_setzero_ps()), result);
        result = Choose(_mm512_cmp_ps_mask(y, y, _CMP_UNORD_Q), y, result);
    }
    return result;
}

inline __m512 Sin(__m512 t)
{
    const __m512 a = AbsBits(t);
    __m512i j = support::TruncateToInt32(_mm512_mul_ps(a, Splat(1.2732395f)));
    j = _mm512_and_si512(_mm512_add_epi32(j, _mm512_set1_epi32(1)), _mm512_set1_epi32(~1));
    const __m512 jf = support::Int32ToFloat(j);
    __m512 r = _mm512_fnmadd_ps(jf, Splat(0.78515625f), a);
    r = _mm512_fnmadd_ps(jf, Splat(0.00024187565f), r);
    r = _mm512_fnmadd_ps(jf, Splat(3.774895e-08f), r);
    const __m512 r2 = _mm512_mul_ps(r, r), r3 = _mm512_mul_ps(r2, r), r4 = _mm512_mul_ps(r2, r2);
    __m512 s = Fma(r3, Fma(Splat(-0.00019515296f), r4, Fma(Splat(0.008332161f), r2, Splat(-0.16666655f))), r);
    __m512 c = Fma(r4, Fma(Splat(2.4433157e-05f), r4, Fma(Splat(-0.0013887316f), r2, Splat(0.041666646f))),
                   Fma(Splat(-0.5f), r2, Splat(1.0f)));
    // A quadrant count beyond 32 bits: with a finite such lane in the group, those lanes read as angle 0.
    const __mmask16 overflow = _mm512_cmpgt_epi32_mask(_mm512_setzero_si512(), j);
    const __mmask16 finite = _mm512_cmp_ps_mask(a, Splat(__builtin_inff()), _CMP_LT_OQ);
    if ((overflow & finite) != 0)
    {
        s = Choose(overflow, _mm512_setzero_ps(), s);
        c = Choose(overflow, Splat(1.0f), c);
    }
    const __mmask16 cosine = _mm512_test_epi32_mask(j, _mm512_set1_epi32(2));
    const __m512i sign =
        _mm512_xor_si512(_mm512_slli_epi32(_mm512_and_si512(j, _mm512_set1_epi32(4)), 29),
                         _mm512_and_si512(_mm512_castps_si512(t), _mm512_set1_epi32(int32_t(0x80000000u))));
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(Choose(cosine, c, s)), sign));
}

inline __m512d Log(__m512d v)
{
    const __m512i bits = _mm512_castpd_si512(v);
    const __m512d m = _mm512_castsi512_pd(_mm512_or_si512(
        _mm512_and_si512(bits, _mm512_set1_epi64(0x000fffffffffffffll)), _mm512_set1_epi64(0x3fe0000000000000ll)));
    const __m512i field = _mm512_and_si512(_mm512_srli_epi64(bits, 52), _mm512_set1_epi64(0x7ff));
    // The field as a double (exactly: it is below 2^11) through the bits of 2^52 + field.
    __m512d e = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(field, _mm512_set1_epi64(0x4330000000000000ll))),
                              SplatD(4503599627370496.0 + 1023.0));
    const __mmask8 upper = _mm512_cmp_pd_mask(m, SplatD(0.7071067811865476), _CMP_GT_OQ);
    e = _mm512_mask_add_pd(e, upper, e, SplatD(1.0));
    const __m512d mm = Choose(upper, m, _mm512_add_pd(m, m));
    const __m512d x = _mm512_sub_pd(mm, SplatD(1.0));
    const __m512d x2 = _mm512_mul_pd(x, x), x4 = _mm512_mul_pd(x2, x2);
    const __m512d p = Fma(Fma(SplatD(4.705791198788817), x, SplatD(14.498922534161093)), x2,
                          Fma(Fma(SplatD(0.00010187566380458093), x, SplatD(0.497494994976747)), x4,
                              Fma(SplatD(17.936867850781983), x, SplatD(7.708387337558854))));
    const __m512d q = Fma(Fma(SplatD(45.227914583753225), x, SplatD(82.98752669127767)), x2,
                          Fma(_mm512_add_pd(mm, SplatD(10.287358718916746)), x4,
                              Fma(SplatD(71.15447506185639), x, SplatD(23.125162012676533))));
    const __m512d ratio = _mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(x2, x), p), q);
    const __m512d low = Fma(e, SplatD(-0.00021219444005469057), ratio);
    __m512d y = Fma(e, SplatD(0.693359375), _mm512_add_pd(low, Fma(SplatD(-0.5), x2, x)));
    const __mmask8 tiny = _mm512_cmp_pd_mask(v, BitsD(0x0010000000000000ull), _CMP_LT_OQ);
    const __mmask8 nonFinite = _mm512_cmp_pd_mask(AbsBits(v), SplatD(__builtin_inf()), _CMP_NLT_UQ);
    if ((tiny | nonFinite) != 0)
    {
        const __mmask8 zeroField = _mm512_cmpeq_epi64_mask(field, _mm512_setzero_si512());
        y = Choose(tiny, BitsD(0x7ff8000000000101ull), y);
        y = Choose(zeroField, BitsD(0xfff0000000000000ull), y);
        y = Choose(nonFinite, v, y);
        y = Choose(_mm512_cmpeq_epi64_mask(bits, _mm512_set1_epi64(int64_t(0xfff0000000000000ull))),
                   BitsD(0x7ff8000000000101ull), y);
    }
    return y;
}

inline __m512d Exp(__m512d y)
{
    const __m512d n = _mm512_roundscale_pd(_mm512_mul_pd(y, SplatD(1.4426950408889634)),
                                           (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    __m512d r = _mm512_fnmadd_pd(n, SplatD(0.693145751953125), y);
    r = _mm512_fnmadd_pd(n, SplatD(1.4286068203094173e-06), r);
    const __m512d r2 = _mm512_mul_pd(r, r), r4 = _mm512_mul_pd(r2, r2), r8 = _mm512_mul_pd(r4, r4);
    const __m512d a = Fma(r2, Fma(SplatD(1.0 / 6.0), r, SplatD(0.5)), r);
    const __m512d b =
        Fma(r2, Fma(SplatD(1.0 / 5040.0), r, SplatD(1.0 / 720.0)), Fma(SplatD(1.0 / 120.0), r, SplatD(1.0 / 24.0)));
    const __m512d c = Fma(r4, Fma(SplatD(1.0 / 6227020800.0), r, SplatD(1.0 / 479001600.0)),
                          Fma(r2, Fma(SplatD(1.0 / 39916800.0), r, SplatD(1.0 / 3628800.0)),
                              Fma(SplatD(1.0 / 362880.0), r, SplatD(1.0 / 40320.0))));
    const __m512d z = Fma(r8, c, Fma(r4, b, a));
    const __m512d power =
        _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_castpd_si512(_mm512_add_pd(n, SplatD(4503599627371519.0))), 52));
    __m512d result = Fma(z, power, power);
    const __mmask8 outside = _mm512_cmp_pd_mask(AbsBits(y), SplatD(708.39), _CMP_NLT_UQ);
    if (outside != 0)
    {
        const __mmask8 negative = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), _mm512_castpd_si512(y));
        result = Choose(outside, _mm512_mask_blend_pd(negative, SplatD(__builtin_inf()), _mm512_setzero_pd()), result);
        result = Choose(_mm512_cmp_pd_mask(y, y, _CMP_UNORD_Q), y, result);
    }
    return result;
}

inline __m512d Sin(__m512d t)
{
    const __m512d a = AbsBits(t);
    __m256i j = support::TruncateToInt32(_mm512_mul_pd(a, SplatD(1.2732395447351628)));
    j = _mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
    const __m512d jf = support::Int32ToDouble(j);
    __m512d r = _mm512_fnmadd_pd(jf, SplatD(0.7853981554508209), a);
    r = _mm512_fnmadd_pd(jf, SplatD(7.946627356147928e-09), r);
    r = _mm512_fnmadd_pd(jf, SplatD(3.061616997868383e-17), r);
    const __m512d z = _mm512_mul_pd(r, r), z2 = _mm512_mul_pd(z, z), z4 = _mm512_mul_pd(z2, z2);
    const auto poly = [&](double k0, double k1, double k2, double k3, double k4, double k5)
    {
        return Fma(Fma(SplatD(k5), z, SplatD(k4)), z4,
                   Fma(Fma(SplatD(k3), z, SplatD(k2)), z2, Fma(SplatD(k1), z, SplatD(k0))));
    };
    __m512d s = Fma(_mm512_mul_pd(z, r),
                    poly(-0.1666666666666663, 0.008333333333322118, -0.0001984126982958954, 2.7557313621385722e-06,
                         -2.5050747762857807e-08, 1.5896230157654656e-10),
                    r);
    __m512d c = Fma(z2,
                    poly(0.041666666666666595, -0.0013888888888873056, 2.4801587288851704e-05, -2.755731417929674e-07,
                         2.087570084197473e-09, -1.1358536521387682e-11),
                    Fma(SplatD(-0.5), z, SplatD(1.0)));
    const __m512i j64 = support::Int32ToInt64(j);
    const __mmask8 overflow = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), j64) &
                              _mm512_cmp_pd_mask(a, SplatD(__builtin_inf()), _CMP_LT_OQ);
    s = Choose(overflow, _mm512_setzero_pd(), s);
    c = Choose(overflow, SplatD(1.0), c);
    const __mmask8 cosine = _mm512_test_epi64_mask(j64, _mm512_set1_epi64(2));
    const __m512i sign =
        _mm512_xor_si512(_mm512_slli_epi64(_mm512_and_si512(j64, _mm512_set1_epi64(4)), 61),
                         _mm512_and_si512(_mm512_castpd_si512(t), _mm512_set1_epi64(int64_t(0x8000000000000000ull))));
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(Choose(cosine, c, s)), sign));
}

// The groups of the approximated routines: W-lane vectors while W remain, then one group of W/2 and one of W/4
// (each evaluated on a copy padded with the group's first value, so the group's lanes decide alone), then the
// last elements one at a time. vector(lanes) evaluates a full vector; single(i) writes element i.
template <typename T, typename V, int32_t W, typename Load, typename Store, typename Vector, typename Single>
inline void PaddedGroups(T* dst, const T* src, int32_t n, Load&& load, Store&& store, Vector&& vector, Single&& single)
{
    int32_t i = 0;
    for (; i + W <= n; i += W)
        store(dst + i, vector(load(src + i)));
    for (const int32_t w : {W / 2, W / 4})
        if (n - i >= w)
        {
            alignas(64) T lane[W];
            for (int32_t k = 0; k < W; ++k)
                lane[k] = src[i + (k < w ? k : 0)];
            store(lane, vector(load(lane)));
            for (int32_t k = 0; k < w; ++k)
                dst[i + k] = lane[k];
            i += w;
        }
    for (; i < n; ++i)
        single(i);
}

template <typename Vector, typename Single>
inline void FloatGroups(float* dst, const float* src, int32_t n, Vector&& vector, Single&& single)
{
    PaddedGroups<float, __m512, 16>(
        dst, src, n, [](const float* p) { return _mm512_loadu_ps(p); },
        [](float* p, __m512 v) { _mm512_storeu_ps(p, v); }, vector, single);
}

template <typename Vector, typename Single>
inline void DoubleGroups(double* dst, const double* src, int32_t n, Vector&& vector, Single&& single)
{
    PaddedGroups<double, __m512d, 8>(
        dst, src, n, [](const double* p) { return _mm512_loadu_pd(p); },
        [](double* p, __m512d v) { _mm512_storeu_pd(p, v); }, vector, single);
}
}
