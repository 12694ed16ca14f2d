/*
 * Picks a waveshaping function for a curve type and a set of flags, and runs it over blocks of
 * float samples. SelectShaper turns the type into a curve number and indexes a table of template
 * instances, so curve, threshold and fold choices are settled before a sample loop starts. The
 * memoryless path copies the parameters, then shapes four samples at a time with SSE2 and finishes
 * the rest one by one. The antialiased path instead takes difference quotients of each curve's
 * antiderivative and keeps its last input, integral and slope in the state. Consecutive blocks of
 * one stream must therefore reach it in order with the same state.
 */
#include "library/kernels/ZWaveshaperKernels.h"

#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"
#if defined(__x86_64__)
#include "library/kernels/avx512/ZWaveshaperKernelsAvx512.h"
#endif

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZVectorKernels
{
// constinit makes this a constant initialization, so the entry is already set when dynamic
// initializers of other globals run.
constinit decltype(SelectShaper) SelectShaper{
    ZKernelSlot<SelectShaper, ZKernelsSSE2::SelectShaper ZAVX2(SelectShaper) ZAVX512(SelectShaper)>{}};
}

namespace ZKernelsSSE2
{
namespace
{
// How a magnitude outside the curve's own range is treated. It is a template argument, so each
// form compiles to its own loop.
enum class Form
{
    // Curve below magnitude 1, the fixed clip level from 1 upwards.
    Plain,
    // The magnitude is folded into [0, 1] before the curve, so the clip level is not used.
    Fold,
    // Linear gain below the threshold, the curve applied to the excess up to 1, then the clip
    // level.
    Threshold,
    // Linear gain below the threshold; the excess above it is folded into the remaining room, 1 -
    // threshold.
    ThresholdFold,
};

// The shaping constants a block reads once per call.
struct Params
{
    float gain;
    float clip;
    float threshold;
    float inputScale;
    float outputScale;
    float foldScale;
    float even;
    float mix;

    // Copies by value, so a change to the source object during a block does not reach that block's
    // remaining samples.
    explicit Params(const ZWaveshaper& w)
        : gain(w.outputGain), clip(w.clipLevel), threshold(w.threshold), inputScale(w.inputScale),
          outputScale(w.outputScale), foldScale(w.foldScale), even(w.evenAmount), mix(w.mix)
    {
    }
};

// Folds a magnitude into [0, 1]: the fraction on even whole parts, one minus it on odd ones.
inline float Fold(float a)
{
    // A triangle wave with peaks at odd integers: 1.25 gives n = 1, r = 0.25 and 0.75, while 2.25
    // gives 0.25. The whole part has to fit in an int32.
    const int32_t n = simd::TruncToInt32(a);
    const float r = a - static_cast<float>(n);
    return (n & 1) ? 1.0f - r : r;
}

// Curve term T(s) = k_out * g(k_in * s); curve 3 is s / (1 + (k_in * s)^2) without k_out.
template <int Curve>
inline float CurveTerm(float s, float kIn, float kOut)
{
    const float x = kIn * s;
    if constexpr (Curve == 0)
        return kOut * std::sin(x);
    else if constexpr (Curve == 1)
    {
        // The result is x - 0.15x^2 - 0.15x^3 before kOut; x = 1 gives 0.7.
        const float u = 0.15f * x * x;
        return kOut * (x - (u * x + u));
    }
    else if constexpr (Curve == 2)
        return kOut * (1.0f - (x - 1.0f) * (x - 1.0f));
    else if constexpr (Curve == 3)
        return s / (1.0f + x * x);
    else if constexpr (Curve == 4)
        return kOut * std::tanh(x);
    else if constexpr (Curve == 5)
        return kOut * (x * (x * x + 27.0f) / (9.0f * x * x + 27.0f));
    else
        return kOut * std::atan(x);
}

// Shapes the magnitude and puts the sign back afterwards, so the curve is odd-symmetric whatever
// its formula does below zero. Shape4 is the four-lane counterpart, and a change here has to be
// made there too.
template <int Curve, Form F, bool Even>
inline float ShapeSample(const Params& p, float v)
{
    const float a = std::fabs(v);
    const float x = p.threshold;
    float m;
    if constexpr (F == Form::Plain)
        m = a < 1.0f ? p.gain * CurveTerm<Curve>(a, p.inputScale, p.outputScale) : p.clip;
    else if constexpr (F == Form::Fold)
        m = p.gain * CurveTerm<Curve>(Fold(a), p.inputScale, p.outputScale);
    else if constexpr (F == Form::Threshold)
    {
        // Every curve term is 0 at s = 0, so the linear part and the curve meet at gain *
        // threshold. With threshold 0.5 and a = 0.75 the curve sees 0.25, and 0.5 is added back.
        if (a < x)
            m = p.gain * a;
        else if (a < 1.0f)
            m = p.gain * (CurveTerm<Curve>(a - x, p.inputScale, p.outputScale) + x);
        else
            m = p.clip;
    }
    else
    {
        if (a < x)
            m = p.gain * a;
        else
        {
            // With threshold 0.5 and foldScale 2, a = 1.25 gives 0.75 * 2 = 1.5, which folds to
            // 0.5 and scales back to d = 0.25. Multiplying by 1 - x keeps the folded excess within
            // the room above the threshold.
            const float d = a <= 1.0f ? a - x : Fold((a - x) * p.foldScale) * (1.0f - x);
            m = p.gain * (CurveTerm<Curve>(d, p.inputScale, p.outputScale) + x);
        }
    }
    // The test is on v, not on m, because m can itself be negative when the gain is.
    const float y = v < 0.0f ? -m : m;
    float h = 0.0f;
    if constexpr (Even)
    {
        // The added term is zero where the output is zero and where shaping changed nothing. For v
        // = 0.8 and y = 0.6, e is min(0.6, 0.2) = 0.2 and h is even * 0.04. Its sign does not
        // follow v, which breaks the odd symmetry and so brings in even harmonics.
        const float ay = std::fabs(y);
        const float ad = std::fabs(y - v);
        const float e = ay < ad ? ay : ad;
        h = p.even * (e * e);
    }
    // mix = 0 returns v and mix = 1 returns y + h, so the even term fades with the wet signal.
    return (y - v + h) * p.mix + v;
}

#if defined(__SSE2__)
// -0.0f has only the sign bit set, so the and-not clears just that bit.
inline __m128 Abs4(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
// Mask lanes must be all ones or all zeros, as the compare instructions produce. Both inputs are
// computed beforehand, and an infinity or NaN in the rejected one leaves no trace.
inline __m128 Select4(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// nm / dn from the reciprocal estimate and one Newton step on the quotient.
inline __m128 Divide4(__m128 nm, __m128 dn)
{
    // The estimate has about 12 good bits, and the correction by the remainder nm - dn * q0
    // roughly doubles that. The result is not correctly rounded, so last bits can differ from a
    // true division. Both callers pass a divisor of at least 1, so zero does not occur.
    const __m128 r = _mm_rcp_ps(dn);
    const __m128 q0 = _mm_mul_ps(nm, r);
    return _mm_add_ps(q0, _mm_mul_ps(r, _mm_sub_ps(nm, _mm_mul_ps(dn, q0))));
}

// Four-lane sin, tanh and atan (minimax polynomials of the classic single-precision library, about 2 ulp),
// so the saturating curves run four samples per step instead of four library calls.
inline __m128 Sign4(__m128 x) { return _mm_and_ps(x, _mm_set1_ps(-0.0f)); }

// Works on the magnitude and applies the input sign at the end, since sine is odd.
inline __m128 Sin4(__m128 x)
{
    const __m128 sign = Sign4(x);
    x = Abs4(x);
    // Octant j (made even), reduced argument in [-pi/4, pi/4] by a three-part pi/4.
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.27323954473516f)));
    // Rounding odd octants up to even centres the remainder on zero. For x = 2, 2.546 truncates to
    // 2, becomes 3, then 2; the remainder 2 - pi/2 = 0.429 goes to the cosine polynomial and gives
    // 0.909.
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    // The largest part goes first and has few significant bits, so its product with a moderate y
    // is exact and the cancellation loses nothing. Merging the three steps into one would cost
    // accuracy.
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(0.78515625f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(2.4187564849853515625e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(3.77489497744594108e-8f)));
    // Octants 4..7 negate; octants 2 and 6 use the cosine polynomial.
    const __m128 flip = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29));
    const __m128 useCos = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_set1_epi32(2)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
    c = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(c, z), z), _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_set1_ps(1.0f));
    __m128 sn = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    sn = _mm_add_ps(_mm_mul_ps(sn, z), _mm_set1_ps(-1.6666654611e-1f));
    sn = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sn, z), x), x);
    // The two sign flips can cancel. For x = -4 the magnitude lands in octant 6, giving
    // cos(-0.712) = 0.757; flip and sign both negate it, so the result stays 0.757.
    return _mm_xor_ps(_mm_xor_ps(Select4(useCos, c, sn), flip), sign);
}

// Splits x into n * ln 2 plus a small remainder, evaluates a polynomial on the remainder and
// scales by 2^n. Tanh4 relies on the clamp for large arguments.
inline __m128 Exp4(__m128 x)
{
    // The limits keep the exponent field built below in the normal range: -87 gives n = -126 and
    // field 1, 88 gives n = 127 and field 254. Wider limits would spill into zero, infinity or the
    // sign bit.
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-87.0f)), _mm_set1_ps(88.0f));
    // 2^n with n = round(x / ln 2); the remainder by a two-part ln 2.
    const __m128 t = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    __m128 n = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
    // The conversion truncates toward zero, so negative values need one taken off to become a
    // floor. For x = -1, t is about -0.94, truncates to 0 and is corrected to -1.
    n = _mm_sub_ps(n, _mm_and_ps(_mm_cmpgt_ps(n, t), _mm_set1_ps(1.0f)));
    // 0.693359375 is 355/512, short enough that n times it is exact in float; the second, negative
    // constant corrects it to ln 2.
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.9875691500e-4f), x), _mm_set1_ps(1.3981999507e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(8.3334519073e-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(4.1665795894e-2f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.6666665459e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(5.0000001201e-1f));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), _mm_set1_ps(1.0f));
    // Adding the bias 127 and shifting by 23 writes n straight into the float exponent field,
    // which yields 2^n.
    const __m128i e = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(e));
}

inline __m128 Tanh4(__m128 x)
{
    const __m128 sign = Sign4(x);
    const __m128 a = Abs4(x);
    // Small arguments: odd polynomial; larger: 1 - 2 / (e^(2a) + 1).
    const __m128 z = _mm_mul_ps(a, a);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-5.70498872745e-3f), z), _mm_set1_ps(2.06390887954e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-5.37397155531e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.33314422036e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-3.33332819422e-1f));
    p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), a), a);
    // For large a, Exp4 saturates at e^88, the quotient vanishes against 1 and q becomes exactly
    // 1.
    const __m128 e = Exp4(_mm_add_ps(a, a));
    const __m128 q = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, _mm_set1_ps(1.0f))));
    // Near zero the exponential form subtracts nearly equal numbers and loses digits, so the
    // polynomial serves below 0.625. The chosen value is not negative, which lets a plain OR set
    // the sign.
    return _mm_or_ps(Select4(_mm_cmplt_ps(a, _mm_set1_ps(0.625f)), p, q), sign);
}

inline __m128 Atan4(__m128 x)
{
    const __m128 sign = Sign4(x);
    const __m128 a = Abs4(x);
    const __m128 one = _mm_set1_ps(1.0f);
    // Reduce by the octant: beyond tan(3pi/8) use -1/a and pi/2; beyond tan(pi/8) use (a-1)/(a+1) and pi/4.
    const __m128 big = _mm_cmpgt_ps(a, _mm_set1_ps(2.414213562373095f));
    // Excluding the big lanes keeps the masks disjoint, so the OR that forms base picks at most
    // one constant.
    const __m128 mid = _mm_andnot_ps(big, _mm_cmpgt_ps(a, _mm_set1_ps(0.4142135623730950f)));
    // For a = 1 the mid case gives r = 0 and base pi/4. At a = 0 the unused -1/a lane is infinite,
    // but the mask discards it.
    const __m128 r = Select4(big, _mm_div_ps(_mm_set1_ps(-1.0f), a),
                             Select4(mid, _mm_div_ps(_mm_sub_ps(a, one), _mm_add_ps(a, one)), a));
    const __m128 base =
        _mm_or_ps(_mm_and_ps(big, _mm_set1_ps(1.5707963267948966f)), _mm_and_ps(mid, _mm_set1_ps(0.7853981633974483f)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(8.05374449538e-2f), z), _mm_set1_ps(-1.38776856032e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.99777106478e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-3.33329491539e-1f));
    p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), r), r);
    return _mm_or_ps(_mm_add_ps(base, p), sign);
}

// Four-lane version of Fold, with the same truncation and odd-part test.
inline __m128 Fold4(__m128 a)
{
    const __m128i n = _mm_cvttps_epi32(a);
    const __m128 r = _mm_sub_ps(a, _mm_cvtepi32_ps(n));
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(n, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    return Select4(odd, _mm_sub_ps(_mm_set1_ps(1.0f), r), r);
}

// Curve numbers must mean the same as in CurveTerm, because one block can run through both.
template <int Curve>
inline __m128 CurveTerm4(__m128 s, __m128 kIn, __m128 kOut)
{
    const __m128 x = _mm_mul_ps(kIn, s);
    if constexpr (Curve == 0)
        return _mm_mul_ps(kOut, Sin4(x));
    else if constexpr (Curve == 1)
    {
        // t carries the minus sign, so the sum below is -0.15x^3 - 0.15x^2 + x.
        const __m128 t = _mm_mul_ps(_mm_set1_ps(-0.15f), _mm_mul_ps(x, x));
        return _mm_mul_ps(kOut, _mm_add_ps(_mm_mul_ps(t, x), _mm_add_ps(t, x)));
    }
    else if constexpr (Curve == 2)
    {
        const __m128 d = _mm_sub_ps(x, _mm_set1_ps(1.0f));
        return _mm_mul_ps(kOut, _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(d, d)));
    }
    else if constexpr (Curve == 3)
        return Divide4(s, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x, x)));
    else if constexpr (Curve == 4)
        return _mm_mul_ps(kOut, Tanh4(x));
    else if constexpr (Curve == 5)
    {
        const __m128 xx = _mm_mul_ps(x, x);
        const __m128 nm = _mm_mul_ps(x, _mm_add_ps(xx, _mm_set1_ps(27.0f)));
        const __m128 dn = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9.0f), xx), _mm_set1_ps(27.0f));
        return _mm_mul_ps(kOut, Divide4(nm, dn));
    }
    else
        return _mm_mul_ps(kOut, Atan4(x));
}

// Every branch for all four lanes, chosen by masks.
template <int Curve, Form F, bool Even>
inline __m128 Shape4(const Params& p, __m128 v)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gain = _mm_set1_ps(p.gain);
    const __m128 kIn = _mm_set1_ps(p.inputScale);
    const __m128 kOut = _mm_set1_ps(p.outputScale);
    const __m128 a = Abs4(v);
    __m128 m;
    if constexpr (F == Form::Plain)
        m = Select4(_mm_cmplt_ps(a, one), _mm_mul_ps(gain, CurveTerm4<Curve>(a, kIn, kOut)), _mm_set1_ps(p.clip));
    else if constexpr (F == Form::Fold)
        m = _mm_mul_ps(gain, CurveTerm4<Curve>(Fold4(a), kIn, kOut));
    else if constexpr (F == Form::Threshold)
    {
        const __m128 x = _mm_set1_ps(p.threshold);
        const __m128 curve = _mm_mul_ps(gain, _mm_add_ps(CurveTerm4<Curve>(_mm_sub_ps(a, x), kIn, kOut), x));
        // The outer mask decides first. Lanes below the threshold have fed a negative a - x to the
        // curve, and that value is dropped here.
        m = Select4(_mm_cmplt_ps(a, x), _mm_mul_ps(gain, a), Select4(_mm_cmplt_ps(a, one), curve, _mm_set1_ps(p.clip)));
    }
    else
    {
        const __m128 x = _mm_set1_ps(p.threshold);
        // There is no separate case for a <= 1. With foldScale equal to 1 / (1 - x), the scaled
        // excess stays within [0, 1] there, and Fold4 returns that range unchanged, so d comes out
        // as a - x.
        const __m128 d = _mm_mul_ps(Fold4(_mm_mul_ps(_mm_sub_ps(a, x), _mm_set1_ps(p.foldScale))), _mm_sub_ps(one, x));
        const __m128 curve = _mm_mul_ps(gain, _mm_add_ps(CurveTerm4<Curve>(d, kIn, kOut), x));
        m = Select4(_mm_cmplt_ps(a, x), _mm_mul_ps(gain, a), curve);
    }
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    // Toggling the sign bit is the lane-wise form of -m and also holds for a negative m.
    const __m128 y = _mm_xor_ps(m, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
    __m128 wet = y;
    if constexpr (Even)
    {
        const __m128 e = _mm_min_ps(Abs4(y), Abs4(_mm_sub_ps(y, v)));
        wet = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(p.even), _mm_mul_ps(e, e)));
    }
    const __m128 mix = _mm_set1_ps(p.mix);
    // Algebraically the same blend as in ShapeSample, written as a weighted sum.
    return _mm_add_ps(_mm_mul_ps(v, _mm_sub_ps(one, mix)), _mm_mul_ps(mix, wet));
}
#endif

// Unaligned loads and stores put no alignment demand on the buffers. Each group is read before it
// is written, so out may be the same buffer as in.
template <int Curve, Form F, bool Even>
void ShapeBlock(const Params& p, const float* in, float* out, int32_t count)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, Shape4<Curve, F, Even>(p, _mm_loadu_ps(in + i)));
#endif
    for (; i < count; ++i)
        out[i] = ShapeSample<Curve, F, Even>(p, in[i]);
}

// The state parameter is unnamed and unused; it is there so that these functions and the
// antialiased ones share one pointer type. Even amounts of 1e-8 or less, negative ones included,
// take the loop without the even term.
template <int Curve, Form F>
void Memoryless(const ZWaveshaper* params, ZWaveshaperState*, const float* in, float* out, int32_t count)
{
    if (count <= 0)
        return;
    const Params p(*params);
    // The even-harmonic test is made once per call, so the sample loops carry no configuration tests.
    if (static_cast<double>(p.even) > 1e-8)
        ShapeBlock<Curve, F, true>(p, in, out, count);
    else
        ShapeBlock<Curve, F, false>(p, in, out, count);
}

// Input constant c and antiderivative F of each curve (double precision); beyond full scale F goes on as the
// straight line whose slope is the curve's value at full scale.
template <int Curve>
struct Antiderivative;

template <>
struct Antiderivative<0>
{
    // pi/2 puts full scale at the peak of the sine, so the line outside has slope 1.
    static constexpr double c = 1.5707963267948966;
    static double Inside(double w) { return 1.0 - std::cos(w); }
    // Both pieces give 1 at w = pi/2. They have to agree there in every specialization, or a step
    // across full scale would divide a false jump by delta and produce a spike.
    static double Outside(double w) { return std::fabs(w) - 0.5707963267948966; }
};
#if defined(__SSE2__)
// Two-lane double operations for the polynomial antiderivatives, so they can be evaluated two samples at a time
// with exactly the scalar operations.
struct D2
{
    __m128d v;
    // The converting constructors are implicit on purpose: they turn intrinsic results back into
    // D2 and let T(0.5) work for double and D2 alike.
    D2(__m128d x) : v(x) {}
    D2(double x) : v(_mm_set1_pd(x)) {}
    friend D2 operator+(D2 a, D2 b) { return _mm_add_pd(a.v, b.v); }
    friend D2 operator-(D2 a, D2 b) { return _mm_sub_pd(a.v, b.v); }
    friend D2 operator*(D2 a, D2 b) { return _mm_mul_pd(a.v, b.v); }
};
inline D2 Fabs(D2 a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v); }
#endif
// The double overload beside the D2 one lets the same template body call Fabs for either type.
inline double Fabs(double a) { return std::fabs(a); }

template <>
struct Antiderivative<1>
{
    // The point where x - 0.15x^2 - 0.15x^3 peaks. The value there, 0.7248, is the slope used
    // outside.
    static constexpr double c = 1.1941918983186133;
    template <typename T>
    static T Inside(T w)
    {
        return w * w * (T(0.5) - T(0.05) * Fabs(w) - T(0.0375) * w * w);
    }
    template <typename T>
    static T Outside(T w)
    {
        return T(0.7248232177119183) * Fabs(w) - T(0.31394781631824953);
    }
};
template <>
struct Antiderivative<2>
{
    static constexpr double c = 1.0;
    template <typename T>
    static T Inside(T w)
    {
        // w^2 - |w|^3 / 3, whose derivative for positive w is 2w - w^2, the same as 1 - (w - 1)^2.
        // At w = 1 it meets the outside line at 2/3.
        return w * w + (T(-0.3333333333333333) * Fabs(w)) * (w * w);
    }
    template <typename T>
    static T Outside(T w)
    {
        return Fabs(w) - T(0.33333333333333326);
    }
};
template <>
struct Antiderivative<3>
{
    static constexpr double c = 1.0;
    static double Inside(double w) { return 0.5 * std::log(w * w + 1.0); }
    // The curve w / (1 + w^2) is 0.5 at w = 1, hence the slope of one half.
    static double Outside(double w) { return 0.5 * std::fabs(w) - 0.15342640972002736; }
};
template <>
struct Antiderivative<4>
{
    static constexpr double c = 3.141592653589793;
    // Applied only for |w| up to pi, so cosh stays small. The outside slope is tanh(pi) = 0.99627.
    static double Inside(double w) { return std::log(std::cosh(std::fabs(w))); }
    static double Outside(double w) { return 0.99627207622075 * std::fabs(w) - 0.6795698613736127; }
};
template <>
struct Antiderivative<5>
{
    static constexpr double c = 3.0;
    // 4.394449155 is (4/3) ln 27 to ten digits; the outside offset matches it rather than the exact value.
    static double Inside(double w)
    {
        // Differentiates to w(w^2 + 27) / (9w^2 + 27), which reaches 1 at w = 3; that is why c is
        // 3 and the outside slope 1.
        return 0.05555555555555555 * w * w - 4.394449155 + 1.3333333333333333 * std::log(9.0 * w * w + 27.0);
    }
    static double Outside(double w) { return std::fabs(w) - 0.651607518834374; }
};
template <>
struct Antiderivative<6>
{
    static constexpr double c = 6.283185307179586;
    static double Inside(double w)
    {
        const double a = std::fabs(w);
        // The derivative is atan(a), and atan(2 pi) = 1.41297 is the slope outside.
        return a * std::atan(a) - 0.5 * std::log(w * w + 1.0);
    }
    static double Outside(double w) { return 1.4129651365067377 * std::fabs(w) - 1.8503844667068492; }
};

// Mean slope of the antiderivative between consecutive samples, in double precision. Only the held slope runs
// from sample to sample, so each piece of the block first evaluates the antiderivative at every sample (the
// transcendental calls), then forms slopes and outputs four samples at a time; a group in which some input step
// is too small for a slope runs through the sample-serial step instead. Every value equals the serial loop's.
template <int Curve>
void Antialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count)
{
    using A = Antiderivative<Curve>;
    // The stored input is already scaled by c and the stored integral belongs to this curve's F,
    // so state left by one curve does not fit another.
    double previousSlope = state->previousSlope;
    const float gain = params->outputGain;
    const float even = params->evenAmount;
    const float mix = params->mix;

    // A multiple of four, so only the last piece of a block can leave samples for the serial tail.
    constexpr int32_t kPiece = 64;
    // Entry 0 holds the previous sample's w and F, entry j + 1 those of sample j of the piece.
    alignas(16) double w[kPiece + 1];
    alignas(16) double integral[kPiece + 1];
    w[0] = state->previousInput;
    integral[0] = state->previousIntegral;

    // Takes the slope where ShapeSample uses the curve value. Of the parameters, only gain, even
    // amount and mix are read on this path; the input scaling is the fixed c.
    const auto output = [&](float v, double slope)
    {
        const float y = static_cast<float>(slope) * gain;
        const float ay = std::fabs(y);
        const float ad = std::fabs(y - v);
        const float e = ay < ad ? ay : ad;
        const float h = even * (e * e);
        return (y - v + h) * mix + v;
    };
    // A count of zero or less skips the loop, and the state is written back as it was read.
    for (int32_t base = 0; base < count; base += kPiece)
    {
        const int32_t m = count - base < kPiece ? count - base : kPiece;
        const float* x = in + base;
        float* y = out + base;
        int32_t first = 0;
#if defined(__SSE2__)
        // Holds only for curves whose Inside is a template, 1 and 2. The others call scalar
        // library functions and leave the whole piece to the loop after this block.
        if constexpr (requires { A::template Inside<D2>; })
        {
            const __m128d one = _mm_set1_pd(1.0);
            for (; first + 2 <= m; first += 2)
            {
                // Loads exactly eight bytes, two floats, so the last pair never reads past the
                // input.
                const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + first));
                const __m128d vd = _mm_cvtps_pd(_mm_castsi128_ps(pair));
                const __m128d wj = _mm_mul_pd(vd, _mm_set1_pd(A::c));
                // Not inside for NaN, like the scalar comparison.
                const __m128d inside = _mm_cmple_pd(Fabs(D2(vd)).v, one);
                const __m128d f =
                    _mm_or_pd(_mm_and_pd(inside, A::Inside(D2(wj)).v), _mm_andnot_pd(inside, A::Outside(D2(wj)).v));
                _mm_storeu_pd(w + first + 1, wj);
                _mm_storeu_pd(integral + first + 1, f);
            }
        }
#endif
        // Takes the odd last sample after the paired loop, or the whole piece when first is still
        // 0.
        for (int32_t j = first; j < m; ++j)
        {
            const double vd = x[j];
            const double wj = vd * A::c;
            w[j + 1] = wj;
            integral[j + 1] = std::fabs(vd) <= 1.0 ? A::Inside(wj) : A::Outside(wj);
        }
        const auto serial = [&](int32_t j)
        {
            // The quotient is the curve's mean over the step. For curve 2 going from 0 to 0.5, F
            // rises by 0.2083 and the slope is 0.4167, where the curve itself is 0.75 at 0.5. For
            // a tiny delta, rounding error would dominate the quotient, so the last slope is kept.
            const double delta = w[j + 1] - w[j];
            // A NaN delta fails the test too, so the slope is held across a NaN sample.
            if (std::fabs(delta) > 1e-10)
                previousSlope = (integral[j + 1] - integral[j]) / delta;
            y[j] = output(x[j], previousSlope);
        };
        int32_t j = 0;
#if defined(__SSE2__)
        const __m128d limit = _mm_set1_pd(1e-10);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const __m128 vGain = _mm_set1_ps(gain), vEven = _mm_set1_ps(even), vMix = _mm_set1_ps(mix);
        const __m128 floatMagnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        for (; j + 4 <= m; j += 4)
        {
            // j is a multiple of four and the arrays are 16-byte aligned, so entries j and j + 2
            // allow aligned loads; the entries one further on do not.
            const __m128d d0 = _mm_sub_pd(_mm_loadu_pd(w + j + 1), _mm_load_pd(w + j));
            const __m128d d1 = _mm_sub_pd(_mm_loadu_pd(w + j + 3), _mm_load_pd(w + j + 2));
            const int big = _mm_movemask_pd(_mm_cmpgt_pd(_mm_and_pd(d0, magnitude), limit)) |
                            (_mm_movemask_pd(_mm_cmpgt_pd(_mm_and_pd(d1, magnitude), limit)) << 2);
            // 15 means all four steps are large enough. Otherwise a lane needs the slope held from
            // the lane before it, which only the serial order supplies.
            if (big != 15)
            {
                for (int32_t k = j; k < j + 4; ++k)
                    serial(k);
                continue;
            }
            const __m128d s0 = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(integral + j + 1), _mm_load_pd(integral + j)), d0);
            const __m128d s1 =
                _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(integral + j + 3), _mm_load_pd(integral + j + 2)), d1);
            // The last lane's slope is the one a following serial group, tail, piece or call has
            // to hold.
            previousSlope = _mm_cvtsd_f64(_mm_unpackhi_pd(s1, s1));
            const __m128 v = _mm_loadu_ps(x + j);
            // Each conversion leaves two floats in its low half, and movelh joins them in sample
            // order. Slopes narrow to float before the gain, as in output.
            const __m128 slope = _mm_movelh_ps(_mm_cvtpd_ps(s0), _mm_cvtpd_ps(s1));
            const __m128 yv = _mm_mul_ps(slope, vGain);
            const __m128 diff = _mm_sub_ps(yv, v);
            const __m128 e = _mm_min_ps(_mm_and_ps(yv, floatMagnitude), _mm_and_ps(diff, floatMagnitude));
            const __m128 h = _mm_mul_ps(vEven, _mm_mul_ps(e, e));
            // Keeps the operation order of output; regrouping would make results depend on which
            // path a group took.
            _mm_storeu_ps(y + j, _mm_add_ps(_mm_mul_ps(_mm_add_ps(diff, h), vMix), v));
        }
#endif
        for (; j < m; ++j)
            serial(j);
        // The last sample of this piece becomes entry 0, the predecessor of the next piece's first
        // sample.
        w[0] = w[m];
        integral[0] = integral[m];
    }
    state->previousInput = w[0];
    state->previousIntegral = integral[0];
    state->previousSlope = previousSlope;
}

constexpr int kCurveCount = 7;

// The position in the table is the curve number, so the order must follow the template arguments.
template <Form F>
constexpr ZWaveshaperBlockFunction kMemoryless[kCurveCount] = {
    Memoryless<0, F>, Memoryless<1, F>, Memoryless<2, F>, Memoryless<3, F>,
    Memoryless<4, F>, Memoryless<5, F>, Memoryless<6, F>,
};
constexpr ZWaveshaperBlockFunction kAntialiased[kCurveCount] = {
    Antialiased<0>, Antialiased<1>, Antialiased<2>, Antialiased<3>, Antialiased<4>, Antialiased<5>, Antialiased<6>,
};
// Types 7 and 8 are curves 1 and 6; folding is the fold flag's business, not the type's.
constexpr int kCurveOfType[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
}

// Returns null for a type outside 0 to 8, so the result needs a check before it is called.
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type)
{
    // The unsigned cast turns negative types into large values, so one comparison rejects both
    // ends.
    if (static_cast<uint32_t>(type) > 8)
        return nullptr;
    const int curve = kCurveOfType[type];
    // Antialiasing takes precedence: the threshold and fold flags have no effect once it is set.
    if (antialiased)
        return kAntialiased[curve];
    if (threshold)
        return fold ? kMemoryless<Form::ThresholdFold>[curve] : kMemoryless<Form::Threshold>[curve];
    return fold ? kMemoryless<Form::Fold>[curve] : kMemoryless<Form::Plain>[curve];
}
}
