// The 256-bit build of the waveshaper block functions: seven curves, each in plain, fold, knee and knee-and-fold
// block forms (with and without the even-harmonic term) and an anti-aliased form, and the selector of slot 155.
// Compiled for AVX2 and FMA (library/CMakeLists.txt).
//
// Samples go in groups of eight while eight remain, then one group of four, then the last count mod 4 one at a
// time. The groups evaluate sine, tanh and atan inline and divide by the refined reciprocal; the single samples
// call the library and divide exactly, blend as mix * (g - x) + x and fold only magnitudes above 1.

#include "library/kernels/ZWaveshaperKernels.h"
#include "library/kernels/avx2/ZAvx2Math.h"
#include "library/kernels/avx2/ZAvx2ShaperIntegrals.h"
#include "library/kernels/avx2/ZAvx2Support.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>

namespace ZKernelsAVX2
{
namespace
{
using math::AnyLane;
using math::Choose;
using math::Fma;
using math::Splat;
namespace integrals = ZShaperIntegrals;

// The fields a block call reads, copied at entry, and the products formed once per call.
struct ShaperCallAvx2
{
    // Settings keep the same value for the whole block, because the loops read these copies and
    // not the ZWaveshaper; a write to out cannot change them halfway.
    float mix, knee, even, gain, clip, inScale, outScale, foldScale;
    float scaledGain;  // outScale * gain
    float dry;  // 1 - mix
    float kneeRest;  // 1 - knee
    // Takes a folded section in [0, 1] straight to the curve argument, so KneeFold of the scaled
    // curves needs one multiplication where the others use kneeRest and then inScale.
    float kneeSpan;  // inScale * (1 - knee), one fused step

    // Members are initialised in the order they are declared, and the last four are computed from
    // the copied members, not from w. Those copies must therefore stay declared above scaledGain,
    // dry, kneeRest and kneeSpan.
    explicit ShaperCallAvx2(const ZWaveshaper& w)
        : mix(w.mix), knee(w.threshold), even(w.evenAmount), gain(w.outputGain), clip(w.clipLevel),
          inScale(w.inputScale), outScale(w.outputScale), foldScale(w.foldScale), scaledGain(outScale * gain),
          dry(1.0f - mix), kneeRest(1.0f - knee), kneeSpan(support::FmaScalar(-inScale, knee, inScale))
    {
    }
};

// Clears the sign bit only, so -0 becomes +0 and a NaN stays a NaN.
inline __m256 AbsLanes(__m256 x) { return _mm256_and_ps(x, math::Bits(0x7FFFFFFFu)); }
// Ordered comparison: a lane holding NaN gives false and so takes the second value of a Choose.
// The scalar a < b in the single samples decides the same way.
inline __m256 Less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline __m256 Greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }

// Triangle fold onto [0, 1]: the fraction on even whole parts, one minus it on odd ones.
inline __m256 FoldLanes(__m256 t)
{
    // Truncation equals the floor only for t >= 0, and t has to fit an int32 for the parity below
    // to mean anything. For example 1.25 gives n = 1, r = 0.25 and the result 0.75, while 2.25
    // gives n = 2 and the result 0.25. Knee-and-fold lanes below the knee arrive here negative,
    // but their result is discarded by the caller.
    const __m256i n = _mm256_cvttps_epi32(t);
    const __m256 r = _mm256_sub_ps(t, _mm256_cvtepi32_ps(n));
    const __m256 odd =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(n, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)));
    return Choose(odd, _mm256_sub_ps(Splat(1.0f), r), r);
}

// Scalar twin of FoldLanes. The intrinsic truncates like the vector conversion and has a defined
// result for values outside int32, which a plain C++ cast does not.
inline float FoldSingle(float t)
{
    const int32_t n = _mm_cvttss_si32(_mm_set_ss(t));
    const float r = t - static_cast<float>(n);
    return (n & 1) ? 1.0f - r : r;
}

// tanh of the groups: odd polynomial up to 0.625, 1 - 2 / (e^(2y) + 1) above, 1 beyond 44.4 (and wherever the
// exponential overflows, where the refined quotient would not be defined).
inline __m256 TanhLanes(__m256 z)
{
    // The work is done on the magnitude and the sign of z is put back at the end, which makes the
    // result exactly odd.
    const __m256 y = AbsLanes(z);
    // Two ordered tests instead of one test and its complement: a NaN lane fails both and keeps
    // the value that t starts with.
    const __m256 small = _mm256_cmp_ps(y, Splat(0.625f), _CMP_LE_OQ);
    const __m256 large = Greater(y, Splat(0.625f));
    __m256 t = y;  // NaN, in neither range, passes
    // Each range is computed only if some lane falls in it. A mixed group runs both blocks, and
    // the Choose in each leaves the lanes of the other range alone.
    if (AnyLane(small))
    {
        // The polynomial runs in s = y * y, and the result is y + y * s * p. Adding y last keeps
        // small inputs accurate, since the correction is tiny beside y.
        const __m256 s = Mul(y, y);
        __m256 p = Fma(Splat(-0.0057049887f), s, Splat(0.020639088f));
        p = Fma(p, s, Splat(-0.053739715f));
        p = Fma(p, s, Splat(0.13331442f));
        p = Fma(p, s, Splat(-0.33333281f));
        t = Choose(small, Fma(Mul(s, y), p, y), t);
    }
    if (AnyLane(large))
    {
        // n is the whole number nearest to 2y / ln 2, the power of two to split off e^(2y). For y
        // = 1 the product is 2.885, so n = 3.
        const __m256 n = _mm256_round_ps(Mul(y, Splat(2.8853900f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256 e = math::ExpWithReduction(_mm256_add_ps(y, y), n);
        const __m256 ep1 = _mm256_add_ps(e, Splat(1.0f));
        // For y = 1, e^2 is 7.389 and 1 - 2 / 8.389 gives 0.7616, which is tanh(1).
        __m256 big = _mm256_sub_ps(Splat(1.0f), math::Quotient(Splat(2.0f), ep1));
        // Both tests are needed: e^(2y) leaves the float range near y = 44.36, a little below the
        // 44.4 limit, and the comparison with infinity catches the lanes in between. Forcing 1
        // loses nothing, as tanh already rounds to 1 in float from a little above 9.
        const __m256 saturated =
            _mm256_or_ps(Greater(y, Splat(44.4f)), _mm256_cmp_ps(ep1, Splat(__builtin_inff()), _CMP_EQ_OQ));
        big = Choose(saturated, Splat(1.0f), big);
        t = Choose(large, big, t);
    }
    // A plain OR can restore the sign because t carries no sign bit of its own here. An input of
    // -0 comes back as -0.
    return _mm256_or_ps(t, _mm256_and_ps(z, math::Bits(0x80000000u)));
}

// atan of the groups: reduction by tan(pi/8) and tan(3 pi/8) into one refined quotient, then the polynomial.
inline __m256 AtanLanes(__m256 z)
{
    const __m256 y = AbsLanes(z);
    // Lanes above the upper limit are set in this mask too, and the sums below depend on it: it
    // supplies their -1 in the numerator and their y in the denominator.
    const __m256 notSmall = _mm256_cmp_ps(y, Splat(0.41421357f), _CMP_GE_OQ);
    const __m256 large = Greater(y, Splat(2.4142137f));
    // The masks pick one of three fractions without branching: y / 1 below 0.414, (y - 1) / (y +
    // 1) in the middle, and -1 / y above 2.414. In each case the quotient stays within about 0.414
    // in magnitude, the range the polynomial has to cover.
    const __m256 numerator = _mm256_add_ps(_mm256_andnot_ps(large, y), _mm256_and_ps(notSmall, Splat(-1.0f)));
    const __m256 denominator = _mm256_add_ps(_mm256_andnot_ps(large, Splat(1.0f)), _mm256_and_ps(notSmall, y));
    const __m256 t = math::Quotient(numerator, denominator);
    // The angle taken out by the reduction: 0, pi/4 or pi/2. For y = 3 the quotient is -0.3333,
    // its arctangent -0.3217, and adding 1.5708 gives 1.2490.
    const __m256 offset = Choose(large, Splat(1.5707964f), _mm256_and_ps(notSmall, Splat(0.78539819f)));
    const __m256 s = Mul(t, t);
    // The four coefficients are evaluated in two independent pairs joined by s * s, which shortens
    // the dependency chain compared with one step per coefficient.
    const __m256 p = Fma(Mul(s, s), Fma(s, Splat(0.080537446f), Splat(-0.13877685f)),
                         Fma(s, Splat(0.19977711f), Splat(-0.3333295f)));
    const __m256 a = _mm256_add_ps(Fma(Mul(s, t), p, t), offset);
    // The sum is never negative, since the offset outweighs a negative reduced angle, so OR is
    // enough to copy the sign of z.
    return _mm256_or_ps(a, _mm256_and_ps(z, math::Bits(0x80000000u)));
}

// Each curve gives the shaped magnitude of the plain and fold forms from a magnitude r (Scaled; the single
// samples of the fold form through Folded), of the knee forms from the part r above the knee (Knee), and of the
// knee-and-fold groups from the folded section fd (KneeFold).
struct SineAvx2
{
    // F for the lanes and FSingle for one float are the pair that the shape templates below
    // require of a curve.
    static __m256 F(__m256 v) { return math::Sin(v); }
    static float FSingle(float v) { return sinf(v); }
};

// The curve is v - 0.15 v^2 - 0.15 v^3, meant for magnitudes; the sign is added by the caller. At
// v = 1 it gives 0.7 and at v = 0.5 it gives 0.44375.
struct CubicAvx2
{
    static __m256 F(__m256 v)
    {
        // t is negative here, so the result is v * t + (t + v).
        const __m256 t = Mul(Mul(v, v), Splat(-0.15f));
        return Fma(v, t, _mm256_add_ps(t, v));
    }
    static float FSingle(float v)
    {
        // t is positive here and is subtracted instead: v + (-v * t - t). The algebra matches the
        // lanes but the rounding order does not, so last bits may differ.
        const float t = (v * v) * 0.15f;
        return v + support::FmaScalar(-v, t, -t);
    }
};

// Curves evaluated as outScale * f(inScale * r) (types 0 and 1): the knee-and-fold argument is fd * kneeSpan.
template <typename Curve>
struct ScaledCurveAvx2
{
    // scaledGain already contains the output gain, so nothing after this call may apply it again.
    static __m256 Scaled(const ShaperCallAvx2& p, __m256 r)
    {
        return Mul(Curve::F(Mul(r, Splat(p.inScale))), Splat(p.scaledGain));
    }
    static float ScaledSingle(const ShaperCallAvx2& p, float r) { return Curve::FSingle(r * p.inScale) * p.scaledGain; }
    static float Folded(const ShaperCallAvx2& p, float r) { return ScaledSingle(p, r); }
    // Takes v with the input scale already applied. The knee level is added before the gain, so
    // the curve starts from gain * knee, where the straight part below the knee ends.
    static __m256 KneeOf(const ShaperCallAvx2& p, __m256 v)
    {
        return Mul(Fma(Splat(p.outScale), Curve::F(v), Splat(p.knee)), Splat(p.gain));
    }
    static __m256 Knee(const ShaperCallAvx2& p, __m256 r) { return KneeOf(p, Mul(r, Splat(p.inScale))); }
    // Equals Knee at r = fd * (1 - knee) apart from rounding, because kneeSpan holds both factors.
    static __m256 KneeFold(const ShaperCallAvx2& p, __m256 fd) { return KneeOf(p, Mul(fd, Splat(p.kneeSpan))); }
    // Also serves the single samples of the knee-and-fold form, which pass in the folded part
    // already multiplied by kneeRest; there is no scalar KneeFold.
    static float Knee(const ShaperCallAvx2& p, float r)
    {
        return support::FmaScalar(p.outScale, Curve::FSingle(r * p.inScale), p.knee) * p.gain;
    }
};

using SineShapeAvx2 = ScaledCurveAvx2<SineAvx2>;
using CubicShapeAvx2 = ScaledCurveAvx2<CubicAvx2>;

// Curves whose knee-and-fold groups take r = fd * (1 - knee).
template <typename Derived>
struct SectionCurveAvx2
{
    // The derived class is passed as a template argument, so its Knee is called directly without a
    // virtual call. With knee = 0.6, a folded section of 0.5 becomes r = 0.2.
    static __m256 KneeFold(const ShaperCallAvx2& p, __m256 fd) { return Derived::Knee(p, Mul(fd, Splat(p.kneeRest))); }
};

// 1 - (v - 1)^2 through s = v - 1, the same in the groups and the single samples.
struct QuadraticShapeAvx2 : SectionCurveAvx2<QuadraticShapeAvx2>
{
    // Computes k - s^2 * k. With v = 0.5, s is -0.5 and the result 0.75 k; the peak k is reached
    // at v = 1.
    static __m256 Scaled(const ShaperCallAvx2& p, __m256 r)
    {
        const __m256 k = Splat(p.scaledGain);
        const __m256 s = _mm256_fmsub_ps(r, Splat(p.inScale), Splat(1.0f));
        return _mm256_fnmadd_ps(Mul(s, s), k, k);
    }
    static float ScaledSingle(const ShaperCallAvx2& p, float r)
    {
        const float s = support::FmaScalar(r, p.inScale, -1.0f);
        return support::FmaScalar(-(s * s), p.scaledGain, p.scaledGain);
    }
    // The fold form's own rounding: w = 1 - s * s, then w * K.
    static __m256 FoldedLanes(const ShaperCallAvx2& p, __m256 r)
    {
        const __m256 s = _mm256_fmsub_ps(r, Splat(p.inScale), Splat(1.0f));
        return Mul(_mm256_fnmadd_ps(s, s, Splat(1.0f)), Splat(p.scaledGain));
    }
    // Scalar counterpart of FoldedLanes with the same two roundings, so it must change together
    // with it.
    static float Folded(const ShaperCallAvx2& p, float r)
    {
        const float s = support::FmaScalar(r, p.inScale, -1.0f);
        return support::FmaScalar(-s, s, 1.0f) * p.scaledGain;
    }
    static __m256 Knee(const ShaperCallAvx2& p, __m256 d)
    {
        const __m256 s = _mm256_fmsub_ps(d, Splat(p.inScale), Splat(1.0f));
        // w is s^2 - 1, the negative of the curve, and the negated multiply-add below turns it
        // back. With v = 0.5, w is -0.75 and the sum is knee + 0.75 * outScale.
        const __m256 w = _mm256_fmsub_ps(s, s, Splat(1.0f));
        return Mul(_mm256_fnmadd_ps(w, Splat(p.outScale), Splat(p.knee)), Splat(p.gain));
    }
    static float Knee(const ShaperCallAvx2& p, float d)
    {
        const float s = support::FmaScalar(d, p.inScale, -1.0f);
        const float w = support::FmaScalar(s, s, -1.0f);
        return support::FmaScalar(-w, p.outScale, p.knee) * p.gain;
    }
};

// v / (1 + v^2) with v = inScale * r, the numerator carrying gain (plain, fold) or added to the knee (knee forms).
struct RationalShapeAvx2 : SectionCurveAvx2<RationalShapeAvx2>
{
    // Never below 1, so the quotients that use it cannot divide by zero.
    static __m256 Denominator(const ShaperCallAvx2& p, __m256 r)
    {
        const __m256 w = Mul(Splat(p.inScale), r);
        return Fma(w, w, Splat(1.0f));
    }
    static float Denominator(const ShaperCallAvx2& p, float r)
    {
        const float w = p.inScale * r;
        return support::FmaScalar(w, w, 1.0f);
    }
    // The numerator is r itself, not inScale * r, and outScale is not read by this curve. With
    // gain = 1, inScale = 2 and r = 0.5 the result is 0.5 / 2 = 0.25.
    static __m256 Scaled(const ShaperCallAvx2& p, __m256 r)
    {
        return math::Quotient(Mul(Splat(p.gain), r), Denominator(p, r));
    }
    static float ScaledSingle(const ShaperCallAvx2& p, float r) { return (p.gain * r) / Denominator(p, r); }
    static float Folded(const ShaperCallAvx2& p, float r) { return ScaledSingle(p, r); }
    // The gain stays out of the quotient here because it has to multiply the knee level as well.
    static __m256 Knee(const ShaperCallAvx2& p, __m256 r)
    {
        return Mul(_mm256_add_ps(Splat(p.knee), math::Quotient(r, Denominator(p, r))), Splat(p.gain));
    }
    static float Knee(const ShaperCallAvx2& p, float r) { return (p.knee + r / Denominator(p, r)) * p.gain; }
};

// v (v^2 + 27) / (9 v^2 + 27) with v = inScale * r; c = outScale * gain without a knee, outScale with one.
struct RationalTanhShapeAvx2 : SectionCurveAvx2<RationalTanhShapeAvx2>
{
    // The factor c is multiplied into the numerator, so only one quotient is needed, and the
    // denominator is at least 27. For v = 1 and c = 1 the value is 28 / 36 = 0.778; at v = 3 it is
    // exactly 1, and it keeps growing beyond that.
    static __m256 Ratio(const ShaperCallAvx2& p, __m256 r, float c)
    {
        const __m256 w = Mul(Splat(p.inScale), r);
        const __m256 s2 = Mul(w, w);
        return math::Quotient(Mul(_mm256_add_ps(s2, Splat(27.0f)), Mul(w, Splat(c))),
                              Fma(s2, Splat(9.0f), Splat(27.0f)));
    }
    static float Ratio(const ShaperCallAvx2& p, float r, float c)
    {
        const float w = p.inScale * r;
        const float s2 = w * w;
        return ((s2 + 27.0f) * (w * c)) / support::FmaScalar(s2, 9.0f, 27.0f);
    }
    static __m256 Scaled(const ShaperCallAvx2& p, __m256 r) { return Ratio(p, r, p.scaledGain); }
    static float ScaledSingle(const ShaperCallAvx2& p, float r) { return Ratio(p, r, p.scaledGain); }
    static float Folded(const ShaperCallAvx2& p, float r) { return ScaledSingle(p, r); }
    // Passes outScale and not scaledGain, since the gain is applied once to the whole sum. Using
    // scaledGain here would apply it twice to the curve.
    static __m256 Knee(const ShaperCallAvx2& p, __m256 r)
    {
        return Mul(_mm256_add_ps(Splat(p.knee), Ratio(p, r, p.outScale)), Splat(p.gain));
    }
    static float Knee(const ShaperCallAvx2& p, float r) { return (p.knee + Ratio(p, r, p.outScale)) * p.gain; }
};

// (outScale * gain) * T(inScale * r), the library function in the single samples; the single samples of the
// fold form multiply by outScale, then by gain.
template <typename Lanes>
struct TranscendentalShapeAvx2 : SectionCurveAvx2<TranscendentalShapeAvx2<Lanes>>
{
    // Lanes must supply F and FSingle, as TanhAvx2 and AtanAvx2 do.
    static __m256 Scaled(const ShaperCallAvx2& p, __m256 r)
    {
        return Mul(Splat(p.scaledGain), Lanes::F(Mul(Splat(p.inScale), r)));
    }
    static float ScaledSingle(const ShaperCallAvx2& p, float r) { return p.scaledGain * Lanes::FSingle(p.inScale * r); }
    static float Folded(const ShaperCallAvx2& p, float r)
    {
        return (Lanes::FSingle(p.inScale * r) * p.outScale) * p.gain;
    }
    // r is the part above the knee; at r = 0 both tanh and atan give 0, so the value is gain *
    // knee and joins the straight part.
    static __m256 Knee(const ShaperCallAvx2& p, __m256 r)
    {
        return Mul(Splat(p.gain), Fma(Lanes::F(Mul(Splat(p.inScale), r)), Splat(p.outScale), Splat(p.knee)));
    }
    static float Knee(const ShaperCallAvx2& p, float r)
    {
        return p.gain * support::FmaScalar(Lanes::FSingle(p.inScale * r), p.outScale, p.knee);
    }
};

// The groups use the inline approximation and the single samples tanhf, so the same input may
// differ in its last bits depending on its position in the block.
struct TanhAvx2
{
    static __m256 F(__m256 z) { return TanhLanes(z); }
    static float FSingle(float z) { return tanhf(z); }
};
struct AtanAvx2
{
    static __m256 F(__m256 z) { return AtanLanes(z); }
    static float FSingle(float z) { return atanf(z); }
};
using TanhShapeAvx2 = TranscendentalShapeAvx2<TanhAvx2>;
using AtanShapeAvx2 = TranscendentalShapeAvx2<AtanAvx2>;

// Chooses at compile time by asking whether the shape has a FoldedLanes, which only the quadratic
// one does. Renaming that method or changing its parameters would still compile, but would
// silently switch its fold groups to Scaled.
template <typename Shape>
inline __m256 FoldedOf(const ShaperCallAvx2& p, __m256 r)
{
    if constexpr (requires { Shape::FoldedLanes(p, r); })
        return Shape::FoldedLanes(p, r);
    else
        return Shape::Scaled(p, r);
}

// Used as a template argument, so the branches on it vanish from the sample loops.
enum class ShaperFormAvx2
{
    // Magnitudes below 1 go through the curve; from 1 upwards the output is the clip level.
    Plain,
    // Every magnitude is brought into [0, 1] and shaped there; the clip level is not used.
    Fold,
    // Straight gain below the knee, the curve from the knee up to 1, the clip level from 1 on.
    Knee,
    // Straight gain below the knee, and above it the curve over the folded section, without a clip
    // level.
    KneeFold,
};

// Shapes the magnitude, restores the sign, then blends with the input. Choose receives both values
// already computed, so lanes outside a range still pass through the curve and their result is
// dropped.
template <typename Shape, ShaperFormAvx2 Form, bool Even>
inline __m256 ShapeLanesAvx2(const ShaperCallAvx2& p, __m256 x)
{
    const __m256 a = AbsLanes(x);
    const __m256 one = Splat(1.0f);
    __m256 m;
    if constexpr (Form == ShaperFormAvx2::Plain)
        m = Choose(Less(a, one), Shape::Scaled(p, a), Splat(p.clip));
    else if constexpr (Form == ShaperFormAvx2::Fold)
        m = FoldedOf<Shape>(p, FoldLanes(a));
    else if constexpr (Form == ShaperFormAvx2::Knee)
    {
        const __m256 knee = Splat(p.knee);
        const __m256 curve = Choose(Less(a, one), Shape::Knee(p, _mm256_sub_ps(a, knee)), Splat(p.clip));
        // The knee test is applied last and so wins over the limit at 1, the same priority as in
        // the single samples.
        m = Choose(Less(a, knee), Mul(Splat(p.gain), a), curve);
    }
    else
    {
        const __m256 knee = Splat(p.knee);
        // Scales the part above the knee so that the fold works in whole sections. With knee = 0.5
        // and foldScale = 2, a magnitude of 1.25 gives 1.5, which folds to 0.5 and becomes r =
        // 0.25, the same as for a magnitude of 0.75.
        const __m256 fd = FoldLanes(Mul(_mm256_sub_ps(a, knee), Splat(p.foldScale)));
        m = Choose(Less(a, knee), Mul(Splat(p.gain), a), Shape::KneeFold(p, fd));
    }
    // XOR flips the sign of m instead of setting it, which stays right if a setting makes m
    // negative. An input of -0 is not below zero and leaves m as it is.
    const __m256 g = _mm256_xor_ps(m, _mm256_and_ps(Less(x, _mm256_setzero_ps()), math::Bits(0x80000000u)));
    const __m256 dryPart = Mul(x, Splat(p.dry));
    if constexpr (Even)
    {
        // h is the smaller of the shaped level and its distance from the input, so the extra term
        // vanishes where the output is zero or equals the input.
        const __m256 h = _mm256_min_ps(AbsLanes(g), AbsLanes(_mm256_sub_ps(g, x)));
        // The term is added with the same sign for both halves of the wave, which is what makes it
        // even. With g = 0.8, x = 0.5 and an amount of 0.5, h is 0.3 and the result 0.845; for the
        // mirrored input it is -0.755 and not -0.845.
        const __m256 e = Fma(Splat(p.even), Mul(h, h), g);
        return Fma(Splat(p.mix), e, dryPart);
    }
    else
        return Fma(Splat(p.mix), g, dryPart);
}

// Scalar counterpart of ShapeLanesAvx2: a change to a form has to be made in both, or the last
// samples of a block will sound different from the rest.
template <typename Shape, ShaperFormAvx2 Form, bool Even>
inline float ShapeSingleAvx2(const ShaperCallAvx2& p, float x)
{
    const float a = __builtin_fabsf(x);
    float m;
    // Leaving a magnitude of exactly 1 unfolded is consistent, because FoldSingle(1) also gives 1.
    if constexpr (Form == ShaperFormAvx2::Plain)
        m = a < 1.0f ? Shape::ScaledSingle(p, a) : p.clip;
    else if constexpr (Form == ShaperFormAvx2::Fold)
        m = Shape::Folded(p, a > 1.0f ? FoldSingle(a) : a);
    else if constexpr (Form == ShaperFormAvx2::Knee)
        m = a < p.knee ? p.gain * a : a < 1.0f ? Shape::Knee(p, a - p.knee) : p.clip;
    else
        m = a < p.knee ? p.gain * a
                       : Shape::Knee(p, a > 1.0f ? FoldSingle((a - p.knee) * p.foldScale) * p.kneeRest : a - p.knee);
    const float g = x < 0.0f ? -m : m;
    // The difference from the input serves both the even term and the blend, so a mix of 0 returns
    // x itself for finite values.
    const float d = g - x;
    if constexpr (Even)
    {
        const float h = support::MinScalar(__builtin_fabsf(g), __builtin_fabsf(d));
        return support::FmaScalar(support::FmaScalar(h * h, p.even, d), p.mix, x);
    }
    else
        return support::FmaScalar(p.mix, d, x);
}

// A block of 15 samples runs as one group of eight, one of four and three singles. Each result is
// stored only after its inputs are loaded, at the same positions, so in and out may be the same
// buffer.
template <typename Shape, ShaperFormAvx2 Form, bool Even>
void ShapeBodyAvx2(const ShaperCallAvx2& p, const float* in, float* out, int32_t n)
{
    int32_t i = 0;
    // Written as n - i >= 8 because i + 8 could overflow for n near the int32 limit.
    for (; n - i >= 8; i += 8)
        support::Store(out + i, ShapeLanesAvx2<Shape, Form, Even>(p, support::Load(in + i)));
    // At most seven samples are left, so a single test replaces a loop.
    if (n - i >= 4)
    {
        // The group of four in the low lanes (the upper ones hold zeros and are not stored).
        const __m256 x = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(in + i), 0);
        _mm_storeu_ps(out + i, _mm256_castps256_ps128(ShapeLanesAvx2<Shape, Form, Even>(p, x)));
        i += 4;
    }
    for (; i < n; ++i)
        out[i] = ShapeSingleAvx2<Shape, Form, Even>(p, in[i]);
}

// Shared entry of all forms except the anti-aliased ones. A negative or NaN even amount fails the
// test below and selects the body without that term.
template <typename Shape, ShaperFormAvx2 Form>
void ShapeEntryAvx2(const ZWaveshaper* shaper, const float* in, float* out, int32_t n)
{
    // Returns before shaper is read or out is written.
    if (n <= 0)
        return;
    const ShaperCallAvx2 p(*shaper);
    // The even-harmonic test is made once per call, so the sample loops carry no configuration tests.
    if (static_cast<double>(p.even) > 1e-8)
        ShapeBodyAvx2<Shape, Form, true>(p, in, out, n);
    else
        ShapeBodyAvx2<Shape, Form, false>(p, in, out, n);
}
}

// The state parameter is unnamed because this form keeps nothing between calls; it is there so
// that the function fits the table type.
void ShapeSine(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<SineShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
// With folding, an input of 1.5 is shaped like 0.5, before the blend with the dry signal.
void ShapeSineFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<SineShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeSineKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<SineShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeSineKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<SineShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
// The anti-aliased forms are the ones that hand the state on, so consecutive blocks of a signal
// should come with the same state object.
void ShapeSineAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::SineIntegral>(s, state, in, out, n);
}

// The cubic functions serve two selector types, 1 and 7.
void ShapeCubic(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<CubicShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
void ShapeCubicFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<CubicShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeCubicKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<CubicShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeCubicKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<CubicShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeCubicAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::CubicIntegral>(s, state, in, out, n);
}

void ShapeQuadratic(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<QuadraticShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
// The one fold form whose groups go through FoldedLanes.
void ShapeQuadraticFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<QuadraticShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeQuadraticKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<QuadraticShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeQuadraticKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<QuadraticShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeQuadraticAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::QuadraticIntegral>(s, state, in, out, n);
}

// Takes gain, but not the output scale, into the curve; see RationalShapeAvx2.
void ShapeRational(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
void ShapeRationalFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeRationalKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeRationalKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeRationalAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::RationalIntegral>(s, state, in, out, n);
}

void ShapeTanh(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<TanhShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
void ShapeTanhFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<TanhShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeTanhKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<TanhShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeTanhKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<TanhShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeTanhAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::TanhIntegral>(s, state, in, out, n);
}

void ShapeRationalTanh(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalTanhShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
void ShapeRationalTanhFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalTanhShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeRationalTanhKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalTanhShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeRationalTanhKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<RationalTanhShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeRationalTanhAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::RationalTanhIntegral>(s, state, in, out, n);
}

// The arctangent functions serve selector types 6 and 8.
void ShapeAtan(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<AtanShapeAvx2, ShaperFormAvx2::Plain>(s, in, out, n);
}
void ShapeAtanFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<AtanShapeAvx2, ShaperFormAvx2::Fold>(s, in, out, n);
}
void ShapeAtanKnee(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<AtanShapeAvx2, ShaperFormAvx2::Knee>(s, in, out, n);
}
void ShapeAtanKneeFolded(const ZWaveshaper* s, ZWaveshaperState*, const float* in, float* out, int32_t n)
{
    ShapeEntryAvx2<AtanShapeAvx2, ShaperFormAvx2::KneeFold>(s, in, out, n);
}
void ShapeAtanAntialiased(const ZWaveshaper* s, ZWaveshaperState* state, const float* in, float* out, int32_t n)
{
    integrals::Antialiased<integrals::AtanIntegral>(s, state, in, out, n);
}

namespace
{
// Per curve family: the anti-aliased form, then plain, fold, knee, knee and fold.
constexpr ZWaveshaperBlockFunction kShaperFamiliesAvx2[7][5] = {
    {ShapeSineAntialiased, ShapeSine, ShapeSineFolded, ShapeSineKnee, ShapeSineKneeFolded},
    {ShapeCubicAntialiased, ShapeCubic, ShapeCubicFolded, ShapeCubicKnee, ShapeCubicKneeFolded},
    {ShapeQuadraticAntialiased, ShapeQuadratic, ShapeQuadraticFolded, ShapeQuadraticKnee, ShapeQuadraticKneeFolded},
    {ShapeRationalAntialiased, ShapeRational, ShapeRationalFolded, ShapeRationalKnee, ShapeRationalKneeFolded},
    {ShapeTanhAntialiased, ShapeTanh, ShapeTanhFolded, ShapeTanhKnee, ShapeTanhKneeFolded},
    {ShapeRationalTanhAntialiased, ShapeRationalTanh, ShapeRationalTanhFolded, ShapeRationalTanhKnee,
     ShapeRationalTanhKneeFolded},
    {ShapeAtanAntialiased, ShapeAtan, ShapeAtanFolded, ShapeAtanKnee, ShapeAtanKneeFolded},
};
// Types 7 and 8 are the curves of types 1 and 6; folding is the fold flag's business, not the type's.
constexpr int32_t kShaperFamilyOfTypeAvx2[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
}

// Returns a function pointer for the caller to keep and call per block, or null for a type outside
// 0 to 8.
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool knee, bool fold, int32_t type)
{
    // The unsigned cast turns negative types into large numbers, so one comparison covers both
    // ends; -1 becomes 4294967295.
    if (static_cast<uint32_t>(type) > 8)
        return nullptr;
    const ZWaveshaperBlockFunction* family = kShaperFamiliesAvx2[kShaperFamilyOfTypeAvx2[type]];
    // Anti-aliasing takes precedence: knee and fold are ignored, as each family has a single
    // anti-aliased form.
    if (antialiased)
        return family[0];
    // Plain is 1, fold 2, knee 3 and both together 4, which must match the column order of the
    // table. Type 8 with only the knee set maps to family 6, column 3, ShapeAtanKnee.
    return family[1 + (knee ? 2 : 0) + (fold ? 1 : 0)];
}
}
