// The 512-bit build of the waveshaper block functions: seven curves in plain, fold, knee and knee-and-fold forms
// (with and without the even-harmonic term), the anti-aliased forms of types 1, 2, 4, 5 and 6, and the selector
// of slot 155 (types 0 and 3 take the 256-bit build's anti-aliased forms). Compiled for AVX-512
// (library/CMakeLists.txt); the tests compile it again over the portable rendering.
//
// Samples go in steps of 16 while 16 remain, then one step of 8 and one of 4 (256-bit vectors, the four in the low
// half), then the last count mod 4 one at a time. The vector steps evaluate sine, tanh and atan inline and divide
// by the refined reciprocal estimate (14-bit in the steps of 16, 12-bit in those of 8 and 4); the single samples
// call the library and divide exactly, blend as mix * (g - x) + x and fold only magnitudes above 1.

#include "library/kernels/avx512/ZWaveshaperKernelsAvx512.h"
#include "library/kernels/avx512/ZAvx512Math.h"
#include "library/kernels/avx512/ZAvx512Support.h"
// The anti-aliased forms are the 256-bit build's procedure, compiled here again.
#include "library/kernels/avx2/ZAvx2ShaperIntegrals.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>

namespace ZKernelsAVX512
{
namespace
{
namespace integrals = ZShaperIntegrals;

// The fields a block call reads, copied at entry, and the products formed once per call.
struct ShaperCallAvx512
{
    // Members are initialised in the order they are declared, and the products below read these
    // fields, so these must stay above them. In the formulas of this file M is mix, T is knee, S
    // is inScale, W is outScale and G is gain.
    float mix, knee, even, gain, clip, inScale, outScale, foldScale;
    float scaledGain;  // W * G
    float dry;  // 1 - M
    float kneeRest;  // 1 - T
    // This is S * (1 - T), which takes a folded section of 0 to 1 straight to a curve argument.
    // With T = 0.6 and S = 2.5 it is 1.
    float kneeSpan;  // S - T * S, fused

    explicit ShaperCallAvx512(const ZWaveshaper& w)
        : mix(w.mix), knee(w.threshold), even(w.evenAmount), gain(w.outputGain), clip(w.clipLevel),
          inScale(w.inputScale), outScale(w.outputScale), foldScale(w.foldScale), scaledGain(outScale * gain),
          dry(1.0f - mix), kneeRest(1.0f - knee), kneeSpan(support::FmaScalar(-knee, inScale, inScale))
    {
    }
};

// Sixteen lanes with mask registers.
struct ShaperLanes16
{
    using V = __m512;
    using M = __mmask16;
    static V Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, V v) { _mm512_storeu_ps(p, v); }
    static V Splat(float x) { return _mm512_set1_ps(x); }
    static V Zero() { return _mm512_setzero_ps(); }
    static V Add(V a, V b) { return _mm512_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V Fma(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V Fnma(V a, V b, V c) { return _mm512_fnmadd_ps(a, b, c); }
    static V Fms(V a, V b, V c) { return _mm512_fmsub_ps(a, b, c); }
    static V Min(V a, V b) { return _mm512_min_ps(a, b); }
    static V Abs(V x) { return math::AbsBits(x); }
    static V Sign(V x)
    {
        return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(int32_t(0x80000000u))));
    }
    static V Or(V a, V b)
    {
        return _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
    }
    static V Xor(V a, V b)
    {
        return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
    }
    // The ordered comparisons are false for a NaN lane, so Choose then takes its ifClear value.
    // The curve code relies on this to decide where NaN goes.
    static M Less(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M LessEqual(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M Greater(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M GreaterEqual(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static M Equal(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    // True for a >= b and also when either side is NaN, unlike GreaterEqual.
    static M NotLessUnordered(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLT_UQ); }
    static M Unordered(V a) { return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q); }
    static M Either(M a, M b) { return static_cast<M>(a | b); }
    static bool Any(M m) { return m != 0; }
    // The blend intrinsic takes the value for clear bits first, hence the swapped arguments.
    static V Choose(M m, V ifSet, V ifClear) { return _mm512_mask_blend_ps(m, ifClear, ifSet); }
    static V Masked(M m, V x) { return _mm512_maskz_mov_ps(m, x); }
    static V Round(V x) { return _mm512_roundscale_ps(x, (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)); }
    // 2^n for integral n in the exponent field.
    static V PowerOfTwo(V n)
    {
        // 8388735 is 2^23 + 127, so the sum holds n + 127 in its lowest mantissa bits, and the
        // shift moves that into the exponent while the rest falls off the top. For n = 3 the field
        // is 130, which reads as 8. From n = 129 up the field would spill into the sign bit, so
        // callers must replace such lanes.
        return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_castps_si512(_mm512_add_ps(n, Splat(8388735.0f))), 23));
    }
#ifdef AUROVANE_AVX512_EMULATED
    // The portable rendering has no 14-bit estimate: the 12-bit one of each half.
    static V Reciprocal(V b)
    {
        const __m256 low = _mm256_rcp_ps(_mm512_castps512_ps256(b));
        const __m256 high = _mm256_rcp_ps(support::UpperHalf(b));
        return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
    }
#else
    // The estimate is good to about 14 bits only; QuotientShaper adds the correction that brings a
    // quotient close to full float precision.
    static V Reciprocal(V b) { return _mm512_rcp14_ps(b); }
#endif
    // A triangle wave of period 2 for t >= 0: the fraction is kept in even sections and mirrored
    // in odd ones, so 1.3 gives 0.7 and 2.3 gives 0.3. The knee-and-fold form also passes negative
    // t for lanes below the knee, and drops those results afterwards. The whole part has to fit a
    // 32-bit integer.
    static V Fold(V t)
    {
        const __m512i n = support::TruncateToInt32(t);
        const V r = _mm512_sub_ps(t, support::Int32ToFloat(n));
        return Choose(_mm512_test_epi32_mask(n, _mm512_set1_epi32(1)), _mm512_sub_ps(Splat(1.0f), r), r);
    }
    static V Sin(V x) { return math::Sin(x); }
};

// Eight lanes (and the four of the last step, in the low half) with vector masks.
struct ShaperLanes8
{
    using V = __m256;
    using M = __m256;
    static V Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V Splat(float x) { return _mm256_set1_ps(x); }
    static V Zero() { return _mm256_setzero_ps(); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V Fnma(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
    static V Fms(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    static V Bits(uint32_t b) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(b))); }
    static V Abs(V x) { return _mm256_and_ps(x, Bits(0x7FFFFFFFu)); }
    static V Sign(V x) { return _mm256_and_ps(x, Bits(0x80000000u)); }
    static V Or(V a, V b) { return _mm256_or_ps(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_ps(a, b); }
    static M Less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M LessEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static M Greater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M GreaterEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static M Equal(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static M NotLessUnordered(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
    static M Unordered(V a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
    static M Either(M a, M b) { return _mm256_or_ps(a, b); }
    // Only the top bit of each lane is read here, and the same holds for the blend in Choose,
    // while Masked ands the whole lane. A mask must therefore be all ones or all zeros per lane.
    static bool Any(M m) { return _mm256_movemask_ps(m) != 0; }
    static V Choose(M m, V ifSet, V ifClear) { return _mm256_blendv_ps(ifClear, ifSet, m); }
    static V Masked(M m, V x) { return _mm256_and_ps(m, x); }
    static V Round(V x) { return _mm256_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V PowerOfTwo(V n)
    {
        return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_castps_si256(_mm256_add_ps(n, Splat(8388735.0f))), 23));
    }
    static V Reciprocal(V b) { return _mm256_rcp_ps(b); }
    static V Fold(V t)
    {
        const __m256i n = _mm256_cvttps_epi32(t);
        const V r = _mm256_sub_ps(t, _mm256_cvtepi32_ps(n));
        // The low bit is widened to a full-lane mask by the compare, because the blend looks at
        // the top bit and would not see bit 0.
        const V odd =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(n, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)));
        return Choose(odd, _mm256_sub_ps(Splat(1.0f), r), r);
    }
    // The sine of the 16-lane routine, lane for lane.
    static V Sin(V t)
    {
        const V a = Abs(t);
        // 1.2732395 is 4 / pi, so j is the octant of |t|, and the next line raises odd octants to
        // the next even one. That leaves a remainder between about -pi/4 and pi/4. For t = 2,
        // 2.546 truncates to 2 and stays 2.
        __m256i j = _mm256_cvttps_epi32(_mm256_mul_ps(a, Splat(1.2732395f)));
        j = _mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
        const V jf = _mm256_cvtepi32_ps(j);
        // pi/4 is subtracted in three parts of falling size, which keeps digits that a single
        // rounded constant would lose when j is large. For t = 2 the remainder is 0.4292.
        V r = _mm256_fnmadd_ps(jf, Splat(0.78515625f), a);
        r = _mm256_fnmadd_ps(jf, Splat(0.00024187565f), r);
        r = _mm256_fnmadd_ps(jf, Splat(3.774895e-08f), r);
        const V r2 = Mul(r, r), r3 = Mul(r2, r), r4 = Mul(r2, r2);
        // Both polynomials are evaluated for every lane, since neighbouring lanes may need
        // different ones; the octant picks between them below.
        V s = Fma(r3, Fma(Splat(-0.00019515296f), r4, Fma(Splat(0.008332161f), r2, Splat(-0.16666655f))), r);
        V c = Fma(r4, Fma(Splat(2.4433157e-05f), r4, Fma(Splat(-0.0013887316f), r2, Splat(0.041666646f))),
                  Fma(Splat(-0.5f), r2, Splat(1.0f)));
        // A magnitude too large for the conversion gives the most negative integer, which is still
        // negative after the rounding to even, so the sign of j marks those lanes.
        const V overflow = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), j));
        if (Any(_mm256_and_ps(overflow, Less(a, Splat(__builtin_inff())))))
        {
            // The remainder is meaningless after a failed conversion and the polynomial would grow
            // without bound, so the sine is set to 0 and the cosine to 1.
            s = _mm256_andnot_ps(overflow, s);
            c = Choose(overflow, Splat(1.0f), c);
        }
        // Bit 1 of the octant selects the cosine: for t = 2, j is 2 and cos(0.4292) = 0.9093,
        // which is sin(2).
        const V cosine =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(j, _mm256_set1_epi32(2)), _mm256_set1_epi32(2)));
        // Bit 2 of the octant marks the negative half period, and the shift by 29 moves it to the
        // sign bit, where the sign of t is combined with it. For t = 4, j is 6 and the result is
        // -cos(0.7124) = -0.7568.
        const V sign = _mm256_xor_ps(
            _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(j, _mm256_set1_epi32(4)), 29)), Sign(t));
        return _mm256_xor_ps(Choose(cosine, c, s), sign);
    }
};

// Returns a / b from a rough reciprocal r with one correction: q0 = a * r, then q0 - r * (q0 * b -
// a). For 1 / 3 with r = 0.333 the residual is -0.001 and the result 0.333333. An infinite b gives
// r = 0 and then 0 * infinity, which is NaN, so callers must handle that case themselves.
template <typename L>
inline typename L::V QuotientShaper(typename L::V a, typename L::V b)
{
    const typename L::V r = L::Reciprocal(b);
    const typename L::V q0 = L::Mul(a, r);
    return L::Fnma(r, L::Fms(q0, b, a), q0);
}

// tanh: odd polynomial up to 0.625, 1 - 2 / (e^(2y) + 1) above, 1 beyond 44.4 and wherever e^(2y) overflows.
template <typename L>
inline typename L::V TanhShaper(typename L::V z)
{
    using V = typename L::V;
    const V y = L::Abs(z);
    // The two ranges are tested separately instead of one being the inverse of the other, so that
    // a NaN lane belongs to neither.
    const auto small = L::LessEqual(y, L::Splat(0.625f));
    const auto large = L::Greater(y, L::Splat(0.625f));
    V t = y;  // NaN, in neither range, passes
    // Each branch is skipped when no lane needs it; when it runs it computes all lanes, and Choose
    // keeps only those in range.
    if (L::Any(small))
    {
        const V s = L::Mul(y, y);
        V p = L::Fma(L::Splat(-0.0057049887f), s, L::Splat(0.020639088f));
        p = L::Fma(p, s, L::Splat(-0.053739715f));
        p = L::Fma(p, s, L::Splat(0.13331442f));
        p = L::Fma(p, s, L::Splat(-0.33333281f));
        t = L::Choose(small, L::Fma(L::Mul(s, y), p, y), t);
    }
    if (L::Any(large))
    {
        // 2.88539 is 2 / ln 2, so n is the nearest power of two for e^(2y). With y = 1, n is 3 and
        // the remainder after the reduction is 2 - 3 * ln 2 = -0.0794.
        const V n = L::Round(L::Mul(y, L::Splat(2.8853900f)));
        const V arg = L::Add(y, y);
        // ln 2 is split into 0.693359375 minus 2.1219444e-4, which is why the first step subtracts
        // and the second adds.
        V r = L::Fnma(n, L::Splat(0.693359375f), arg);
        r = L::Fma(n, L::Splat(2.12194440e-4f), r);
        const V r2 = L::Mul(r, r), r4 = L::Mul(r2, r2);
        // q holds the series terms from 1/2 to 1/5040, grouped in pairs, so that e^r = 1 + r + r^2
        // * q.
        const V q = L::Fma(L::Fma(L::Splat(1.0f / 120.0f), r, L::Splat(1.0f / 24.0f)), r2,
                           L::Fma(L::Fma(L::Splat(1.0f / 5040.0f), r, L::Splat(1.0f / 720.0f)), r4,
                                  L::Fma(L::Splat(1.0f / 6.0f), r, L::Splat(0.5f))));
        const V power = L::PowerOfTwo(n);
        // Multiplies out to power * (1 + r + r^2 * q). For y = 1 this is 8 * 0.9236 = 7.389, and
        // the result below becomes 1 - 2 / 8.389 = 0.7616.
        V e = L::Fma(L::Fma(q, r2, r), power, power);
        // Past this limit the exponent trick in PowerOfTwo can leave its range, so e is replaced
        // by infinity. The test is also true for NaN, which the second Choose puts back.
        const auto outside = L::NotLessUnordered(arg, L::Splat(87.3f));
        if (L::Any(outside))
        {
            e = L::Choose(outside, L::Splat(__builtin_inff()), e);
            e = L::Choose(L::Unordered(arg), arg, e);
        }
        const V ep1 = L::Add(e, L::Splat(1.0f));
        V big = L::Sub(L::Splat(1.0f), QuotientShaper<L>(L::Splat(2.0f), ep1));
        // With ep1 infinite the quotient is NaN, so those lanes must be overwritten with the limit
        // value 1 and not merely rounded to it.
        big = L::Choose(L::Either(L::Greater(y, L::Splat(44.4f)), L::Equal(ep1, L::Splat(__builtin_inff()))),
                        L::Splat(1.0f), big);
        t = L::Choose(large, big, t);
    }
    // t carries no sign at this point, so or-ing in the sign bit of z is enough to make the
    // function odd.
    return L::Or(t, L::Sign(z));
}

// atan: reduction by tan(pi/8) and tan(3 pi/8) into one refined quotient, then the polynomial.
template <typename L>
inline typename L::V AtanShaper(typename L::V z)
{
    using V = typename L::V;
    const V y = L::Abs(z);
    // These masks form three cases: y / 1 with offset 0, (y - 1) / (y + 1) with offset pi/4, and
    // -1 / y with offset pi/2. Each numerator and denominator is a sum of two selected parts, so
    // one division serves all lanes. For y = 3 the quotient is -1/3, whose arctangent -0.3217 plus
    // 1.5708 gives 1.2490.
    const auto notSmall = L::GreaterEqual(y, L::Splat(0.41421357f));
    const auto large = L::Greater(y, L::Splat(2.4142137f));
    const V numerator = L::Add(L::Choose(large, L::Zero(), y), L::Masked(notSmall, L::Splat(-1.0f)));
    const V denominator = L::Add(L::Choose(large, L::Zero(), L::Splat(1.0f)), L::Masked(notSmall, y));
    const V t = QuotientShaper<L>(numerator, denominator);
    const V offset = L::Choose(large, L::Splat(1.5707964f), L::Masked(notSmall, L::Splat(0.78539819f)));
    const V s = L::Mul(t, t);
    // p is the polynomial in s = t^2 for atan(t) = t + t * s * p; it is used only for |t| up to
    // about 0.414, where the reduction leaves it.
    const V p = L::Fma(L::Mul(s, s), L::Fma(s, L::Splat(0.080537446f), L::Splat(-0.13877685f)),
                       L::Fma(s, L::Splat(0.19977711f), L::Splat(-0.3333295f)));
    return L::Or(L::Add(L::Fma(L::Mul(s, t), p, t), offset), L::Sign(z));
}

// Same triangle as the vector Fold, for t >= 0 whose whole part fits a 32-bit integer. An even n
// returns the remainder and an odd n returns it mirrored.
inline float FoldShaperSingle(float t)
{
    const int32_t n = _mm_cvttss_si32(_mm_set_ss(t));
    const float r = t - static_cast<float>(n);
    return (n & 1) ? 1.0f - r : r;
}
inline float FmaShaper(float a, float b, float c) { return support::FmaScalar(a, b, c); }

// Per curve: the shaped magnitude of the plain and fold forms from a magnitude r (Scaled; the single samples of the
// fold form through Folded), of the knee form from the part r above the knee (Knee), and of the knee-and-fold
// vector steps from the folded section fd (KneeFold).

// Curves scaled as (Q(v) * W + T) * G in the knee forms, the knee-and-fold steps at v = fd * S1.
template <typename Curve>
struct ArgumentCurveShaper
{
    // Adapts a curve that is a function of one scaled argument to the interface the form templates
    // call. Curve supplies Plain, KneeOf and FoldedSingle; the input scale is applied here, so a
    // curve must not apply it again.
    template <typename L>
    static typename L::V Scaled(const ShaperCallAvx512& p, typename L::V r)
    {
        return Curve::template Plain<L>(p, L::Mul(L::Splat(p.inScale), r));
    }
    template <typename L>
    static typename L::V Knee(const ShaperCallAvx512& p, typename L::V r)
    {
        return Curve::template KneeOf<L>(p, L::Mul(r, L::Splat(p.inScale)));
    }
    template <typename L>
    static typename L::V KneeFold(const ShaperCallAvx512& p, typename L::V fd)
    {
        // kneeSpan does two jobs in one multiply: it shrinks the folded section to the width above
        // the knee and applies the input scale. With T = 0.6, S = 2.5 and fd = 0.5 the argument is
        // 0.5, the same as r = 0.2 in Knee.
        return Curve::template KneeOf<L>(p, L::Mul(L::Splat(p.kneeSpan), fd));
    }
    static float Scaled(const ShaperCallAvx512& p, float r) { return Curve::Plain(p, p.inScale * r); }
    static float Folded(const ShaperCallAvx512& p, float r) { return Curve::FoldedSingle(p, p.inScale * r); }
    // The single samples have no KneeFold; ShapeSingleAvx512 passes the folded part already
    // multiplied by 1 - T, so this function serves both knee forms.
    static float Knee(const ShaperCallAvx512& p, float r) { return Curve::KneeOf(p, r * p.inScale); }
};

struct SineCurveAvx512
{
    template <typename L>
    static typename L::V Plain(const ShaperCallAvx512& p, typename L::V v)
    {
        return L::Mul(L::Sin(v), L::Splat(p.scaledGain));
    }
    template <typename L>
    static typename L::V KneeOf(const ShaperCallAvx512& p, typename L::V v)
    {
        return L::Mul(L::Fma(L::Sin(v), L::Splat(p.outScale), L::Splat(p.knee)), L::Splat(p.gain));
    }
    static float Plain(const ShaperCallAvx512& p, float v) { return sinf(v) * p.scaledGain; }
    // Multiplies by W and then by G, where Plain uses the product formed in advance. The rounding
    // can differ in the last bit, so the two are not interchangeable if results must stay
    // identical.
    static float FoldedSingle(const ShaperCallAvx512& p, float v) { return (sinf(v) * p.outScale) * p.gain; }
    static float KneeOf(const ShaperCallAvx512& p, float v) { return FmaShaper(sinf(v), p.outScale, p.knee) * p.gain; }
};

struct CubicCurveAvx512
{
    // Q(t) = t - 0.15 t^2 - 0.15 t^3, so Q(1) = 0.7. The minus sign sits in u here, while the
    // single-sample version keeps u positive and negates inside the fused step; the rounding
    // differs, the polynomial does not.
    template <typename L>
    static typename L::V Q(typename L::V t)
    {
        const typename L::V u = L::Mul(L::Mul(t, t), L::Splat(-0.15f));
        return L::Fma(t, u, L::Add(u, t));
    }
    static float Q(float t)
    {
        const float u = (t * t) * 0.15f;
        return t + FmaShaper(-t, u, -u);
    }
    template <typename L>
    static typename L::V Plain(const ShaperCallAvx512& p, typename L::V v)
    {
        return L::Mul(Q<L>(v), L::Splat(p.scaledGain));
    }
    template <typename L>
    static typename L::V KneeOf(const ShaperCallAvx512& p, typename L::V v)
    {
        return L::Mul(L::Fma(Q<L>(v), L::Splat(p.outScale), L::Splat(p.knee)), L::Splat(p.gain));
    }
    static float Plain(const ShaperCallAvx512& p, float v) { return Q(v) * p.scaledGain; }
    static float FoldedSingle(const ShaperCallAvx512& p, float v) { return Plain(p, v); }
    static float KneeOf(const ShaperCallAvx512& p, float v) { return FmaShaper(Q(v), p.outScale, p.knee) * p.gain; }
};

struct TanhCurveAvx512
{
    template <typename L>
    static typename L::V Plain(const ShaperCallAvx512& p, typename L::V z)
    {
        return L::Mul(L::Splat(p.scaledGain), TanhShaper<L>(z));
    }
    template <typename L>
    static typename L::V KneeOf(const ShaperCallAvx512& p, typename L::V z)
    {
        // The knee is added before the gain is applied, so at z = 0 the curve gives T * G, which
        // is where the straight part below the knee ends.
        return L::Mul(L::Splat(p.gain), L::Fma(L::Splat(p.outScale), TanhShaper<L>(z), L::Splat(p.knee)));
    }
    static float Plain(const ShaperCallAvx512& p, float z) { return p.scaledGain * tanhf(z); }
    static float FoldedSingle(const ShaperCallAvx512& p, float z) { return p.gain * (p.outScale * tanhf(z)); }
    static float KneeOf(const ShaperCallAvx512& p, float z) { return p.gain * FmaShaper(p.outScale, tanhf(z), p.knee); }
};

struct AtanCurveAvx512
{
    template <typename L>
    static typename L::V Plain(const ShaperCallAvx512& p, typename L::V w)
    {
        return L::Mul(L::Splat(p.scaledGain), AtanShaper<L>(w));
    }
    template <typename L>
    static typename L::V KneeOf(const ShaperCallAvx512& p, typename L::V w)
    {
        return L::Mul(L::Fma(AtanShaper<L>(w), L::Splat(p.outScale), L::Splat(p.knee)), L::Splat(p.gain));
    }
    static float Plain(const ShaperCallAvx512& p, float w) { return p.scaledGain * atanf(w); }
    static float FoldedSingle(const ShaperCallAvx512& p, float w) { return p.gain * (p.outScale * atanf(w)); }
    static float KneeOf(const ShaperCallAvx512& p, float w) { return FmaShaper(atanf(w), p.outScale, p.knee) * p.gain; }
};

// t (t^2 + 27) / (9 t^2 + 27) times K: K = W * G in the plain and fold forms, W in the knee forms.
struct RationalTanhCurveAvx512
{
    // k goes into the numerator before the division, so scaling needs no extra rounding
    // afterwards. With k = 1, t = 1 gives 28 / 36 = 0.778 and t = 3 gives exactly 108 / 108 = 1.
    // Beyond that the ratio keeps rising, towards t / 9, instead of levelling off as tanh does.
    template <typename L>
    static typename L::V Ratio(typename L::V t, float k)
    {
        const typename L::V t2 = L::Mul(t, t);
        return QuotientShaper<L>(L::Mul(L::Mul(L::Splat(k), t), L::Add(t2, L::Splat(27.0f))),
                                 L::Fma(t2, L::Splat(9.0f), L::Splat(27.0f)));
    }
    static float Ratio(float t, float k)
    {
        const float t2 = t * t;
        return ((k * t) * (t2 + 27.0f)) / FmaShaper(t2, 9.0f, 27.0f);
    }
    template <typename L>
    static typename L::V Plain(const ShaperCallAvx512& p, typename L::V t)
    {
        return Ratio<L>(t, p.scaledGain);
    }
    template <typename L>
    static typename L::V KneeOf(const ShaperCallAvx512& p, typename L::V t)
    {
        // Ratio already contains W, so the knee is joined by a plain addition and not by the fused
        // step the other curves use.
        return L::Mul(L::Add(Ratio<L>(t, p.outScale), L::Splat(p.knee)), L::Splat(p.gain));
    }
    static float Plain(const ShaperCallAvx512& p, float t) { return Ratio(t, p.scaledGain); }
    static float FoldedSingle(const ShaperCallAvx512& p, float t) { return Plain(p, t); }
    static float KneeOf(const ShaperCallAvx512& p, float t) { return (Ratio(t, p.outScale) + p.knee) * p.gain; }
};

using SineShapeAvx512 = ArgumentCurveShaper<SineCurveAvx512>;
using CubicShapeAvx512 = ArgumentCurveShaper<CubicCurveAvx512>;
using TanhShapeAvx512 = ArgumentCurveShaper<TanhCurveAvx512>;
using RationalTanhShapeAvx512 = ArgumentCurveShaper<RationalTanhCurveAvx512>;
using AtanShapeAvx512 = ArgumentCurveShaper<AtanCurveAvx512>;

// 1 - (v - 1)^2 through u = S * r - 1: s - s * u^2 with s = W * G; the knee forms T - W * (u * u - 1); the
// knee-and-fold steps at r = fd * (1 - T).
struct QuadraticShapeAvx512
{
    // The parabola peaks at S * r = 1 with the value W * G and falls again on both sides: S * r =
    // 0.5 gives u = -0.5 and 0.75 of the peak.
    template <typename L>
    static typename L::V Scaled(const ShaperCallAvx512& p, typename L::V r)
    {
        const typename L::V s = L::Splat(p.scaledGain);
        const typename L::V u = L::Fms(L::Splat(p.inScale), r, L::Splat(1.0f));
        return L::Fnma(s, L::Mul(u, u), s);
    }
    template <typename L>
    static typename L::V Knee(const ShaperCallAvx512& p, typename L::V r)
    {
        const typename L::V u = L::Fms(L::Splat(p.inScale), r, L::Splat(1.0f));
        // w is u^2 - 1, which is zero or negative between the roots, so subtracting W * w raises
        // the curve above the knee. At r = 0, u is -1, w is 0 and the result is T * G.
        const typename L::V w = L::Fms(u, u, L::Splat(1.0f));
        return L::Mul(L::Fnma(L::Splat(p.outScale), w, L::Splat(p.knee)), L::Splat(p.gain));
    }
    template <typename L>
    static typename L::V KneeFold(const ShaperCallAvx512& p, typename L::V fd)
    {
        // Only 1 - T is applied here, because Knee multiplies by S itself; using kneeSpan would
        // apply the input scale twice.
        return Knee<L>(p, L::Mul(fd, L::Splat(p.kneeRest)));
    }
    static float Scaled(const ShaperCallAvx512& p, float r)
    {
        const float u = FmaShaper(p.inScale, r, -1.0f);
        return FmaShaper(-p.scaledGain, u * u, p.scaledGain);
    }
    // Forms 1 - u^2 in one fused step and scales it afterwards, whereas Scaled fuses the scale
    // into the subtraction, so the last bit can differ between them.
    static float Folded(const ShaperCallAvx512& p, float r)
    {
        const float u = FmaShaper(p.inScale, r, -1.0f);
        return FmaShaper(-u, u, 1.0f) * p.scaledGain;
    }
    static float Knee(const ShaperCallAvx512& p, float r)
    {
        const float u = FmaShaper(p.inScale, r, -1.0f);
        const float w = FmaShaper(u, u, -1.0f);
        return FmaShaper(-p.outScale, w, p.knee) * p.gain;
    }
};

// z / ((S * z)^2 + 1), the numerator carrying G (plain, fold) or added to T (knee forms); the knee-and-fold steps
// at v = fd * (1 - T).
struct RationalShapeAvx512
{
    // A square plus 1 is never below 1, so the quotients built on this cannot divide by zero.
    template <typename L>
    static typename L::V Denominator(const ShaperCallAvx512& p, typename L::V z)
    {
        const typename L::V w = L::Mul(L::Splat(p.inScale), z);
        return L::Fma(w, w, L::Splat(1.0f));
    }
    static float Denominator(const ShaperCallAvx512& p, float z)
    {
        const float w = p.inScale * z;
        return FmaShaper(w, w, 1.0f);
    }
    template <typename L>
    static typename L::V Scaled(const ShaperCallAvx512& p, typename L::V r)
    {
        // The curve peaks where S * r = 1, at G / (2 * S), and falls off beyond. outScale plays no
        // part in this shape.
        return QuotientShaper<L>(L::Mul(L::Splat(p.gain), r), Denominator<L>(p, r));
    }
    template <typename L>
    static typename L::V Knee(const ShaperCallAvx512& p, typename L::V r)
    {
        return L::Mul(L::Add(L::Splat(p.knee), QuotientShaper<L>(r, Denominator<L>(p, r))), L::Splat(p.gain));
    }
    template <typename L>
    static typename L::V KneeFold(const ShaperCallAvx512& p, typename L::V fd)
    {
        return Knee<L>(p, L::Mul(fd, L::Splat(p.kneeRest)));
    }
    static float Scaled(const ShaperCallAvx512& p, float r) { return (p.gain * r) / Denominator(p, r); }
    static float Folded(const ShaperCallAvx512& p, float r) { return Scaled(p, r); }
    static float Knee(const ShaperCallAvx512& p, float r) { return (p.knee + r / Denominator(p, r)) * p.gain; }
};

enum class ShaperFormAvx512
{
    Plain,
    Fold,
    Knee,
    KneeFold,
};

// Shapes the magnitude, restores the sign and blends with the input. All arms of a form are
// computed for every lane and Choose then keeps one, so an arm may receive values outside its own
// range as long as its result is dropped.
template <typename Shape, ShaperFormAvx512 Form, bool Even, typename L>
inline typename L::V ShapeLanesAvx512(const ShaperCallAvx512& p, typename L::V x)
{
    using V = typename L::V;
    const V a = L::Abs(x);
    const V one = L::Splat(1.0f);
    V m;
    if constexpr (Form == ShaperFormAvx512::Plain)
        m = L::Choose(L::Less(a, one), Shape::template Scaled<L>(p, a), L::Splat(p.clip));
    else if constexpr (Form == ShaperFormAvx512::Fold)
        m = Shape::template Scaled<L>(p, L::Fold(a));
    else if constexpr (Form == ShaperFormAvx512::Knee)
    {
        const V knee = L::Splat(p.knee);
        // Lanes below the knee pass a negative a - knee into the curve here; the next Choose
        // replaces them with the straight line G * a.
        const V curve = L::Choose(L::Less(a, one), Shape::template Knee<L>(p, L::Sub(a, knee)), L::Splat(p.clip));
        m = L::Choose(L::Less(a, knee), L::Mul(L::Splat(p.gain), a), curve);
    }
    else
    {
        const V knee = L::Splat(p.knee);
        // With knee 0.6 and foldScale 2.5, a = 1.2 gives 0.6 * 2.5 = 1.5, which folds back to 0.5.
        // No clip level is used in this form, since the fold itself bounds the section.
        const V fd = L::Fold(L::Mul(L::Sub(a, knee), L::Splat(p.foldScale)));
        m = L::Choose(L::Less(a, knee), L::Mul(L::Splat(p.gain), a), Shape::template KneeFold<L>(p, fd));
    }
    // The sign is flipped and not set, because a shaped magnitude may itself be negative. An input
    // of -0.0 is not less than zero and leaves m as it is.
    const V g = L::Xor(m, L::Masked(L::Less(x, L::Zero()), L::Splat(-0.0f)));
    const V dryPart = L::Mul(x, L::Splat(p.dry));
    if constexpr (Even)
    {
        // h is the smaller of the shaped level and its distance from the input, so the added term
        // vanishes both where the output is zero and where the curve leaves the sample unchanged.
        // The square is added with the same sign for both polarities, which makes the term even.
        // For x = 0.5 and g = 0.8, h is 0.3 and h^2 is 0.09.
        const V h = L::Min(L::Abs(g), L::Abs(L::Sub(g, x)));
        return L::Fma(L::Splat(p.mix), L::Fma(L::Splat(p.even), L::Mul(h, h), g), dryPart);
    }
    else
        return L::Fma(L::Splat(p.mix), g, dryPart);
}

// The scalar counterpart of ShapeLanesAvx512, evaluating only the arm it needs. In the
// knee-and-fold form, samples from the knee up to 1 use a - knee directly; this agrees with the
// vector path, up to rounding, when foldScale is 1 / (1 - T). With T = 0.6 and a = 0.8 both then
// reach the curve with 0.2.
template <typename Shape, ShaperFormAvx512 Form, bool Even>
inline float ShapeSingleAvx512(const ShaperCallAvx512& p, float x)
{
    const float a = __builtin_fabsf(x);
    float m;
    if constexpr (Form == ShaperFormAvx512::Plain)
        m = a < 1.0f ? Shape::Scaled(p, a) : p.clip;
    else if constexpr (Form == ShaperFormAvx512::Fold)
        m = Shape::Folded(p, a > 1.0f ? FoldShaperSingle(a) : a);
    else if constexpr (Form == ShaperFormAvx512::Knee)
        m = a < p.knee ? p.gain * a : a < 1.0f ? Shape::Knee(p, a - p.knee) : p.clip;
    else
        m = a < p.knee
                ? p.gain * a
                : Shape::Knee(p, a > 1.0f ? p.kneeRest * FoldShaperSingle((a - p.knee) * p.foldScale) : a - p.knee);
    const float g = x < 0.0f ? -m : m;
    // d is the change made by the curve, so mix * d + x equals the vector blend apart from
    // rounding: x = 0.5, g = 0.8 and mix = 0.5 give 0.65 either way.
    const float d = g - x;
    if constexpr (Even)
    {
        const float ag = __builtin_fabsf(g), ad = __builtin_fabsf(d);
        const float h = ag < ad ? ag : ad;
        return FmaShaper(p.mix, FmaShaper(p.even, h * h, d), x);
    }
    else
        return FmaShaper(p.mix, d, x);
}

// Each step loads its samples before storing, so in and out may be the same array. A count of 31
// runs as 16, 8, 4 and 3 single samples. Where a sample falls decides which arithmetic it gets, so
// splitting a block differently can change low bits.
template <typename Shape, ShaperFormAvx512 Form, bool Even>
void ShapeBodyAvx512(const ShaperCallAvx512& p, const float* in, float* out, int32_t n)
{
    int32_t i = 0;
    for (; n - i >= 16; i += 16)
        ShaperLanes16::Store(out + i,
                             ShapeLanesAvx512<Shape, Form, Even, ShaperLanes16>(p, ShaperLanes16::Load(in + i)));
    // A single test is enough, because at most 15 samples remain after the steps of 16, and at
    // most 7 after this one.
    if (n - i >= 8)
    {
        ShaperLanes8::Store(out + i, ShapeLanesAvx512<Shape, Form, Even, ShaperLanes8>(p, ShaperLanes8::Load(in + i)));
        i += 8;
    }
    if (n - i >= 4)
    {
        // The step of four in the low lanes (the upper ones hold zeros and are not stored).
        const __m256 x = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(in + i), 0);
        // Only four floats are read and four written, so nothing past the end of either array is
        // touched.
        _mm_storeu_ps(out + i, _mm256_castps256_ps128(ShapeLanesAvx512<Shape, Form, Even, ShaperLanes8>(p, x)));
        i += 4;
    }
    for (; i < n; ++i)
        out[i] = ShapeSingleAvx512<Shape, Form, Even>(p, in[i]);
}

template <typename Shape, ShaperFormAvx512 Form>
void ShapeEntryAvx512(const ZWaveshaper* shaper, const float* in, float* out, int32_t n)
{
    // Returns before the shaper is read, so an empty block needs no valid settings.
    if (n <= 0)
        return;
    const ShaperCallAvx512 p(*shaper);
    // The even-harmonic test is made once per call, so the sample loops carry no configuration tests.
    if (static_cast<double>(p.even) > 1e-8)
        ShapeBodyAvx512<Shape, Form, true>(p, in, out, n);
    else
        ShapeBodyAvx512<Shape, Form, false>(p, in, out, n);
}

// Gives the stateless forms the signature of a block function. The state argument is unnamed and
// left untouched, so these forms carry nothing from one call to the next.
template <typename Shape, ShaperFormAvx512 Form>
void EntryAvx512(const ZWaveshaper* shaper, ZWaveshaperState*, const float* in, float* out, int32_t count)
{
    ShapeEntryAvx512<Shape, Form>(shaper, in, out, count);
}

// The position is the index SelectShaper computes, 2 for a threshold plus 1 for a fold, so the
// order of the four entries must not change.
template <typename Shape>
constexpr ZWaveshaperBlockFunction kEntriesAvx512[4] = {
    EntryAvx512<Shape, ShaperFormAvx512::Plain>, EntryAvx512<Shape, ShaperFormAvx512::Fold>,
    EntryAvx512<Shape, ShaperFormAvx512::Knee>, EntryAvx512<Shape, ShaperFormAvx512::KneeFold>};
}

// Unlike the entries above, the anti-aliased functions receive the state and hand it on to the
// shared procedure; the integral type given as template argument selects the curve.
void ShaperAntialiasedType1(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::CubicIntegral>(s, state, in, out, n);
}
void ShaperAntialiasedType2(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::QuadraticIntegral>(s, state, in, out, n);
}
void ShaperAntialiasedType4(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::TanhIntegral>(s, state, in, out, n);
}
void ShaperAntialiasedType5(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::RationalTanhIntegral>(s, state, in, out, n);
}
void ShaperAntialiasedType6(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::AtanIntegral>(s, state, in, out, n);
}

namespace
{
// Per curve family: the plain, fold, knee and knee-and-fold entries.
constexpr const ZWaveshaperBlockFunction* kShaperFamiliesAvx512[7] = {
    kEntriesAvx512<SineShapeAvx512>,     kEntriesAvx512<CubicShapeAvx512>, kEntriesAvx512<QuadraticShapeAvx512>,
    kEntriesAvx512<RationalShapeAvx512>, kEntriesAvx512<TanhShapeAvx512>,  kEntriesAvx512<RationalTanhShapeAvx512>,
    kEntriesAvx512<AtanShapeAvx512>,
};
// Indexed by family, so the order must match the family table above: sine, cubic, quadratic,
// rational, tanh, rational tanh, atan.
constexpr ZWaveshaperBlockFunction kAntialiasedAvx512[7] = {
    ZKernelsAVX2::ShapeSineAntialiased,
    ShaperAntialiasedType1,
    ShaperAntialiasedType2,
    ZKernelsAVX2::ShapeRationalAntialiased,
    ShaperAntialiasedType4,
    ShaperAntialiasedType5,
    ShaperAntialiasedType6,
};
// Maps the nine types to seven families: type 7 shares the cubic entries with type 1, and type 8
// shares the atan entries with type 6.
constexpr int32_t kShaperFamilyOfTypeAvx512[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
}

ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type)
{
    // The unsigned cast turns a negative type into a large number, so one comparison rejects both
    // ends of the range. Callers have to be ready for the null result.
    if (static_cast<uint32_t>(type) > 8)
        return nullptr;
    const int32_t family = kShaperFamilyOfTypeAvx512[type];
    // The anti-aliased choice comes first and ignores threshold and fold; each family has a single
    // anti-aliased function.
    if (antialiased)
        return kAntialiasedAvx512[family];
    // For example, type 4 with threshold and fold set picks entry 3 of the tanh family, its
    // knee-and-fold form.
    return kShaperFamiliesAvx512[family][(threshold ? 2 : 0) + (fold ? 1 : 0)];
}
}
