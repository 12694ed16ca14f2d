#pragma once
// The scalar reference of the wide builds' waveshaper functions (slot 155), written from their formulas: the
// vector steps with fused steps, inline sine, tanh and atan and refined quotients, the last count mod 4 samples
// with the library functions and exact division, and the anti-aliased forms one sample at a time. Shared by the
// 256-bit and 512-bit tests.

#include "library/kernels/ZWaveshaperKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace shaperreference
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

enum class Form
{
    Plain,
    Fold,
    Knee,
    KneeFold,
    Antialiased,
};
inline const Form kForms[] = {Form::Plain, Form::Fold, Form::Knee, Form::KneeFold, Form::Antialiased};
inline const char* const kFormNames[] = {"plain", "fold", "knee", "knee and fold", "anti-aliased"};
inline const char* FormName(Form f) { return kFormNames[static_cast<int>(f)]; }

// Curve family of a type (7 and 8 are 1 and 6 folded).
inline int FamilyOf(int type) { return type == 7 ? 1 : type == 8 ? 6 : type; }

inline const float kInputConstant[] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
inline const float kOutputConstant[] = {0.63661975f, 0.83738637f, 0.5f, 1.0f, 0.31830987f, 0.33333334f, 0.15915494f};

inline double UnitCurve(int family, double v)
{
    switch (family)
    {
    case 0:
        return std::sin(v);
    case 1:
        return v - 0.15 * v * v - 0.15 * v * v * v;
    case 2:
        return 1 - (v - 1) * (v - 1);
    case 3:
        return v / (1 + v * v);
    case 4:
        return std::tanh(v);
    case 5:
        return v * (v * v + 27) / (9 * v * v + 27);
    default:
        return std::atan(v);
    }
}

// The record as the waveshaper's set-up fills it.
inline ZWaveshaper Configure(int type, double knee, bool normalize, bool antialiased)
{
    ZWaveshaper w;
    const int family = FamilyOf(type);
    const bool kneeOn = knee > 1e-8;
    const double x = kneeOn ? knee : 0.0;
    const double d = (kneeOn && knee < 0.9999999999) ? 1.0 / (1.0 - knee) : 1.0;
    w.type = type;
    w.threshold = static_cast<float>(x);
    w.antialiased = antialiased;
    w.normalized = normalize;
    w.foldScale = static_cast<float>(std::min(d, 100000.0));
    w.inputScale = static_cast<float>(d) * kInputConstant[family];
    w.outputScale = static_cast<float>(1 - x) * kOutputConstant[family];
    w.outputGain = 1.0f;
    w.clipLevel = 1.0f;
    const double r = 1 - x;
    const double unit = family == 3 ? r / (1 + (w.inputScale * r) * (w.inputScale * r))
                                    : w.outputScale * UnitCurve(family, w.inputScale * r);
    w.endValue = static_cast<float>(unit);
    if (normalize)
        w.outputGain = static_cast<float>(antialiased ? w.outputScale / (x + unit) : 1 / (x + unit));
    else
        w.clipLevel = static_cast<float>(unit);
    return w;
}

// ---- The reference, one sample at a time ----

inline float Fma(float a, float b, float c) { return std::fma(a, b, c); }
inline double Fma(double a, double b, double c) { return std::fma(a, b, c); }
inline float VMin(float a, float b) { return a < b ? a : b; }
inline int32_t Trunc(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
inline float Bits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline uint32_t BitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline float WithSignOf(float m, float z) { return Bits(BitsOf(m) | (BitsOf(z) & 0x80000000u)); }

// The processor's reciprocal estimates: the 12-bit one of the 256-bit (and 128-bit) instructions, the 14-bit one of
// the 512-bit instructions (run only on a processor that has them).
using Estimate = float (*)(float);
inline float Estimate12(float b) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(b))); }
[[gnu::target("avx512f")]] inline float Estimate14(float b)
{
    return _mm_cvtss_f32(_mm_rcp14_ss(_mm_setzero_ps(), _mm_set_ss(b)));
}

// a / b by a reciprocal estimate and one Newton step.
inline float RefinedQuotient(float a, float b, Estimate estimate)
{
    const float r = estimate(b);
    const float q0 = a * r;
    return Fma(-r, Fma(q0, b, -a), q0);
}

inline float TriangleFold(float t)
{
    const int32_t n = Trunc(t);
    const float r = t - static_cast<float>(n);
    return (n & 1) ? 1.0f - r : r;
}

// The groups' sine for v >= 0: reduction modulo pi/4, the two polynomials, the quadrant's choice and sign.
inline float GroupSine(float v)
{
    const int32_t q = Trunc(v * 1.2732395f) + 1;
    const int32_t j = q & ~1;
    const float y = static_cast<float>(j);
    float r = Fma(-y, 0.78515625f, v);
    r = Fma(-y, 0.00024187565f, r);
    r = Fma(-y, 3.774895e-8f, r);
    const float z = r * r, z2 = z * z, r3 = z * r;
    float p = Fma(0.008332161f, z, -0.16666655f);
    p = Fma(z2, -0.00019515296f, p);
    float s = Fma(p, r3, r);
    const float c0 = Fma(-0.5f, z, 1.0f);
    float pc = Fma(z, -0.0013887316f, 0.041666646f);
    pc = Fma(z2, 0.000024433157f, pc);
    float c = Fma(pc, z2, c0);
    if (q < 0 && v < kInf)
    {
        s = 0.0f;
        c = 1.0f;
    }
    const float result = (q & 2) ? c : s;
    return (q & 4) ? -result : result;
}

// The groups' tanh: polynomial to 0.625, 1 - 2 / (e^(2y) + 1) by the inline exponential above, 1 where that
// saturates.
inline float GroupTanh(float z, Estimate estimate)
{
    const float y = std::fabs(z);
    float t = y;
    if (y <= 0.625f)
    {
        const float s = y * y;
        float p = Fma(-0.0057049887f, s, 0.020639088f);
        p = Fma(p, s, -0.053739715f);
        p = Fma(p, s, 0.13331442f);
        p = Fma(p, s, -0.33333281f);
        t = Fma(s * y, p, y);
    }
    else if (y > 0.625f)
    {
        const float arg = y + y;
        const float n = std::nearbyint(y * 2.8853900f);
        float r = Fma(-n, 0.693359375f, arg);
        r = Fma(n, 2.12194440e-4f, r);
        const float r2 = r * r, r4 = r2 * r2;
        const float q = Fma(Fma(1.0f / 120.0f, r, 1.0f / 24.0f), r2,
                            Fma(Fma(1.0f / 5040.0f, r, 1.0f / 720.0f), r4, Fma(1.0f / 6.0f, r, 0.5f)));
        const float zz = Fma(q, r2, r);
        const float scale = Bits(BitsOf(n + 8388735.0f) << 23);
        float e = Fma(zz, scale, scale);
        if (!(std::fabs(arg) < 87.3f))
            e = kInf;
        const float ep1 = e + 1.0f;
        t = (y > 44.4f || ep1 == kInf) ? 1.0f : 1.0f - RefinedQuotient(2.0f, ep1, estimate);
    }
    return WithSignOf(t, z);
}

inline float GroupAtan(float z, Estimate estimate)
{
    const float y = std::fabs(z);
    const bool notSmall = y >= 0.41421357f, large = y > 2.4142137f;
    const float n = (large ? 0.0f : y) + (notSmall ? -1.0f : 0.0f);
    const float d = (large ? 0.0f : 1.0f) + (notSmall ? y : 0.0f);
    const float t = RefinedQuotient(n, d, estimate);
    const float o = large ? 1.5707964f : notSmall ? 0.78539819f : 0.0f;
    const float s = t * t;
    const float p = Fma(s * s, Fma(s, 0.080537446f, -0.13877685f), Fma(s, 0.19977711f, -0.3333295f));
    return WithSignOf(Fma(s * t, p, t) + o, z);
}

// The builds whose vector steps the reference follows.
enum class Build
{
    Avx2,  // groups of 8 and 4
    Avx512,  // steps of 16, 8 and 4
};

struct Call
{
    float mix, knee, even, gain, clip, in, out, fold, k, dry, rest, span;
    Build build;
    Call(const ZWaveshaper& w, Build b)
        : mix(w.mix), knee(w.threshold), even(w.evenAmount), gain(w.outputGain), clip(w.clipLevel), in(w.inputScale),
          out(w.outputScale), fold(w.foldScale), k(w.outputScale * w.outputGain), dry(1.0f - mix), rest(1.0f - knee),
          span(Fma(-w.inputScale, w.threshold, w.inputScale)), build(b)
    {
    }
};

// In what follows, estimate is the reciprocal estimate of a sample's vector step, null for the single samples.

// Unit curve of types 0 and 1 at v.
inline float SineOrCubic(int family, float v, Estimate estimate)
{
    if (family == 0)
        return estimate ? GroupSine(v) : std::sin(v);
    if (estimate)
    {
        const float t = (v * v) * -0.15f;
        return Fma(v, t, t + v);
    }
    const float t = (v * v) * 0.15f;
    return v + Fma(-v, t, -t);
}

inline float Divide(float a, float b, Estimate estimate) { return estimate ? RefinedQuotient(a, b, estimate) : a / b; }

inline float Transcendental(int family, float z, Estimate estimate)
{
    if (estimate)
        return family == 4 ? GroupTanh(z, estimate) : GroupAtan(z, estimate);
    return family == 4 ? std::tanh(z) : std::atan(z);
}

// Plain and fold forms' magnitude from r (a, or the folded a).
inline float ScaledMagnitude(int family, const Call& p, float r, Estimate estimate, bool folded)
{
    switch (family)
    {
    case 0:
    case 1:
        // The single samples of the 512-bit sine fold form multiply by W, then by G.
        if (family == 0 && folded && !estimate && p.build == Build::Avx512)
            return (std::sin(r * p.in) * p.out) * p.gain;
        return SineOrCubic(family, r * p.in, estimate) * p.k;
    case 2:
    {
        const float s = Fma(r, p.in, -1.0f);
        // The 256-bit fold groups and every build's single fold samples form 1 - s^2 first.
        const bool oneMinus = folded && (!estimate || p.build == Build::Avx2);
        return oneMinus ? Fma(-s, s, 1.0f) * p.k : Fma(-(s * s), p.k, p.k);
    }
    case 3:
    {
        const float w = p.in * r;
        return Divide(p.gain * r, Fma(w, w, 1.0f), estimate);
    }
    case 5:
    {
        const float w = p.in * r, s2 = w * w;
        return Divide((s2 + 27.0f) * (w * p.k), Fma(s2, 9.0f, 27.0f), estimate);
    }
    default:
    {
        const float f = Transcendental(family, p.in * r, estimate);
        return folded && !estimate ? (f * p.out) * p.gain : p.k * f;
    }
    }
}

// Knee forms' magnitude from the part r above the knee; with argument set, r is the curve's argument itself (the
// knee-and-fold steps of the curves that scale the folded section by S1).
inline float KneeMagnitude(int family, const Call& p, float r, Estimate estimate, bool argument = false)
{
    const float v = argument ? r : r * p.in;
    switch (family)
    {
    case 0:
    case 1:
        return Fma(p.out, SineOrCubic(family, v, estimate), p.knee) * p.gain;
    case 2:
    {
        const float s = Fma(r, p.in, -1.0f);
        const float w = Fma(s, s, -1.0f);
        return Fma(-w, p.out, p.knee) * p.gain;
    }
    case 3:
    {
        const float w = p.in * r;
        return (p.knee + Divide(r, Fma(w, w, 1.0f), estimate)) * p.gain;
    }
    case 5:
    {
        const float s2 = v * v;
        return (p.knee + Divide((s2 + 27.0f) * (v * p.out), Fma(s2, 9.0f, 27.0f), estimate)) * p.gain;
    }
    default:
        return p.gain * Fma(Transcendental(family, v, estimate), p.out, p.knee);
    }
}

inline float BlockSample(int family, Form form, const Call& p, bool even, float x, Estimate estimate)
{
    const float a = std::fabs(x);
    float m = 0.0f;
    switch (form)
    {
    case Form::Plain:
        m = a < 1.0f ? ScaledMagnitude(family, p, a, estimate, false) : p.clip;
        break;
    case Form::Fold:
        m = ScaledMagnitude(family, p, estimate || a > 1.0f ? TriangleFold(a) : a, estimate, true);
        break;
    case Form::Knee:
        m = a < p.knee ? p.gain * a : a < 1.0f ? KneeMagnitude(family, p, a - p.knee, estimate) : p.clip;
        break;
    default:
        if (a < p.knee)
            m = p.gain * a;
        else if (estimate)
        {
            // S1 * fold: types 0 and 1 in both builds, 4, 5 and 6 in the 512-bit build; (1 - T) * fold otherwise.
            const float fd = TriangleFold((a - p.knee) * p.fold);
            const bool spans = family <= 1 || (family >= 4 && p.build == Build::Avx512);
            m = spans ? KneeMagnitude(family, p, fd * p.span, estimate, true)
                      : KneeMagnitude(family, p, fd * p.rest, estimate);
        }
        else
            m = KneeMagnitude(family, p, a > 1.0f ? TriangleFold((a - p.knee) * p.fold) * p.rest : a - p.knee, nullptr);
    }
    const float g = x < 0.0f ? -m : m;
    if (estimate)
    {
        const float dryPart = x * p.dry;
        if (!even)
            return Fma(p.mix, g, dryPart);
        const float h = VMin(std::fabs(g), std::fabs(g - x));
        return Fma(p.mix, Fma(p.even, h * h, g), dryPart);
    }
    const float d = g - x;
    if (!even)
        return Fma(p.mix, d, x);
    const float h = VMin(std::fabs(g), std::fabs(d));
    return Fma(Fma(h * h, p.even, d), p.mix, x);
}

// A block of a build: the 256-bit build in groups of 8 and 4, the 512-bit build in steps of 16 (with estimate16),
// then 8 and 4; the single samples after them.
inline void BlockReference(Build build, int family, Form form, const ZWaveshaper& w, const float* in, float* out,
                           int32_t n, Estimate estimate16 = Estimate12)
{
    if (n <= 0)
        return;
    const Call p(w, build);
    const bool even = static_cast<double>(w.evenAmount) > 1e-8;
    const int32_t sixteens = build == Build::Avx512 ? n / 16 * 16 : 0;
    const int32_t rest = n - sixteens;
    const int32_t stepped = sixteens + (build == Build::Avx512 ? (rest >= 8 ? 8 : 0) + ((rest % 8) >= 4 ? 4 : 0)
                                                               : rest / 8 * 8 + (rest % 8 >= 4 ? 4 : 0));
    for (int32_t i = 0; i < n; ++i)
        out[i] = BlockSample(family, form, p, even, in[i],
                             i < sixteens  ? estimate16
                             : i < stepped ? Estimate12
                                           : nullptr);
}

inline const double kC1[] = {1.5707963267948966, 1.1941918983186133, 1.0, 1.0, 3.141592653589793, 3.0,
                             6.283185307179586};

// Antiderivative at u for an input inside (|x| <= 1) or beyond full scale, with the fused steps of each type.
inline double Antiderivative(int family, double u, bool inside)
{
    const double a = std::fabs(u);
    switch (family)
    {
    case 0:
        return inside ? 1.0 - std::cos(u) : a - 0.5707963267948966;
    case 1:
    {
        if (!inside)
            return Fma(a, 0.7248232177119183, -0.31394781631824953);
        const double u2 = u * u;
        return Fma(a, -0.05, Fma(u2, -0.0375, 0.5)) * u2;
    }
    case 2:
        return inside ? Fma(a * -0.3333333333333333, u * u, u * u) : a - 0.33333333333333326;
    case 3:
        return inside ? 0.5 * std::log(Fma(u, u, 1.0)) : Fma(0.5, a, -0.15342640972002736);
    case 4:
        return inside ? std::log(std::cosh(a)) : Fma(a, 0.99627207622075, -0.6795698613736127);
    case 5:
    {
        if (!inside)
            return a - 0.651607518834374;
        const double s2 = u * u;
        return Fma(std::log(Fma(s2, 9.0, 27.0)), 1.3333333333333333, Fma(s2, 0.05555555555555555, -4.394449155));
    }
    default:
        return inside ? Fma(a, std::atan(a), -0.5 * std::log(Fma(u, u, 1.0)))
                      : Fma(a, 1.4129651365067377, -1.8503844667068492);
    }
}

inline void AntialiasedReference(int family, const ZWaveshaper& w, ZWaveshaperState& s, const float* in, float* out,
                                 int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        const double u = static_cast<double>(x) * kC1[family];
        const double F = Antiderivative(family, u, std::fabs(static_cast<double>(x)) <= 1.0);
        if (std::fabs(u - s.previousInput) > 1e-10)
            s.previousSlope = (F - s.previousIntegral) / (u - s.previousInput);
        const float g = static_cast<float>(s.previousSlope) * w.outputGain;
        const float d = g - x;
        const float h = VMin(std::fabs(g), std::fabs(d));
        out[i] = Fma(Fma(h * h, w.evenAmount, d), w.mix, x);
        s.previousInput = u;
        s.previousIntegral = F;
    }
}

}
