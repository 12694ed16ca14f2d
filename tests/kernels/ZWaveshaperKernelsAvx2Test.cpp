// The 256-bit waveshaper functions of slot 155 against a scalar reference written from their formulas (bit for
// bit: groups of eight and four with fused steps, inline sine, tanh and atan and refined quotients, the last count
// mod 4 samples with the library functions and exact division) and against the SSE2 build (within a tolerance).
// The build is chosen per test through the slot's kernel for a level; on a processor without AVX2 and FMA the
// tests skip.

#include "library/kernels/ZWaveshaperKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if defined(__x86_64__)
namespace
{
namespace shaperavx2test
{
namespace VK = ZVectorKernels;
constexpr int32_t kSse2 = 0;
constexpr int32_t kAvx2 = VK::kLevelAvx2;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (GetCPUFeatureLevel() < kAvx2)                                                                                  \
    GTEST_SKIP() << "the processor has no AVX2 with FMA"

// Below, at and above the group sizes (4 and 8), with every split between groups and single samples, and long.
const int32_t kCounts[] = {-5, 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 1029};
constexpr int32_t kRoom = 1029 + 16;

enum class Form
{
    Plain,
    Fold,
    Knee,
    KneeFold,
    Antialiased,
};
const Form kForms[] = {Form::Plain, Form::Fold, Form::Knee, Form::KneeFold, Form::Antialiased};
const char* const kFormNames[] = {"plain", "fold", "knee", "knee and fold", "anti-aliased"};
const char* FormName(Form f) { return kFormNames[static_cast<int>(f)]; }

// Curve family of a type (7 and 8 are 1 and 6 folded).
int FamilyOf(int type) { return type == 7 ? 1 : type == 8 ? 6 : type; }

const float kInputConstant[] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
const float kOutputConstant[] = {0.63661975f, 0.83738637f, 0.5f, 1.0f, 0.31830987f, 0.33333334f, 0.15915494f};

double UnitCurve(int family, double v)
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
ZWaveshaper Configure(int type, double knee, bool normalize, bool antialiased)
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

float Fma(float a, float b, float c) { return std::fma(a, b, c); }
double Fma(double a, double b, double c) { return std::fma(a, b, c); }
float VMin(float a, float b) { return a < b ? a : b; }
int32_t Trunc(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
float Bits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
uint32_t BitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float WithSignOf(float m, float z) { return Bits(BitsOf(m) | (BitsOf(z) & 0x80000000u)); }

// a / b by the processor's reciprocal estimate and one Newton step.
float RefinedQuotient(float a, float b)
{
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(b)));
    const float q0 = a * r;
    return Fma(-r, Fma(q0, b, -a), q0);
}

float TriangleFold(float t)
{
    const int32_t n = Trunc(t);
    const float r = t - static_cast<float>(n);
    return (n & 1) ? 1.0f - r : r;
}

// The groups' sine for v >= 0: reduction modulo pi/4, the two polynomials, the quadrant's choice and sign.
float GroupSine(float v)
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
float GroupTanh(float z)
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
        t = (y > 44.4f || ep1 == kInf) ? 1.0f : 1.0f - RefinedQuotient(2.0f, ep1);
    }
    return WithSignOf(t, z);
}

float GroupAtan(float z)
{
    const float y = std::fabs(z);
    const bool notSmall = y >= 0.41421357f, large = y > 2.4142137f;
    const float n = (large ? 0.0f : y) + (notSmall ? -1.0f : 0.0f);
    const float d = (large ? 0.0f : 1.0f) + (notSmall ? y : 0.0f);
    const float t = RefinedQuotient(n, d);
    const float o = large ? 1.5707964f : notSmall ? 0.78539819f : 0.0f;
    const float s = t * t;
    const float p = Fma(s * s, Fma(s, 0.080537446f, -0.13877685f), Fma(s, 0.19977711f, -0.3333295f));
    return WithSignOf(Fma(s * t, p, t) + o, z);
}

struct Call
{
    float mix, knee, even, gain, clip, in, out, fold, k, dry, rest, span;
    explicit Call(const ZWaveshaper& w)
        : mix(w.mix), knee(w.threshold), even(w.evenAmount), gain(w.outputGain), clip(w.clipLevel), in(w.inputScale),
          out(w.outputScale), fold(w.foldScale), k(w.outputScale * w.outputGain), dry(1.0f - mix), rest(1.0f - knee),
          span(Fma(-w.inputScale, w.threshold, w.inputScale))
    {
    }
};

// Unit curve of types 0 and 1 at v.
float SineOrCubic(int family, float v, bool grouped)
{
    if (family == 0)
        return grouped ? GroupSine(v) : std::sin(v);
    if (grouped)
    {
        const float t = (v * v) * -0.15f;
        return Fma(v, t, t + v);
    }
    const float t = (v * v) * 0.15f;
    return v + Fma(-v, t, -t);
}

float Divide(float a, float b, bool grouped) { return grouped ? RefinedQuotient(a, b) : a / b; }

// Plain and fold forms' magnitude from r (a, or the folded a).
float ScaledMagnitude(int family, const Call& p, float r, bool grouped, bool folded)
{
    switch (family)
    {
    case 0:
    case 1:
        return SineOrCubic(family, r * p.in, grouped) * p.k;
    case 2:
    {
        const float s = Fma(r, p.in, -1.0f);
        return folded ? Fma(-s, s, 1.0f) * p.k : Fma(-(s * s), p.k, p.k);
    }
    case 3:
    {
        const float w = p.in * r;
        return Divide(p.gain * r, Fma(w, w, 1.0f), grouped);
    }
    case 5:
    {
        const float w = p.in * r, s2 = w * w;
        return Divide((s2 + 27.0f) * (w * p.k), Fma(s2, 9.0f, 27.0f), grouped);
    }
    default:
    {
        const float z = p.in * r;
        if (grouped)
            return p.k * (family == 4 ? GroupTanh(z) : GroupAtan(z));
        const float f = family == 4 ? std::tanh(z) : std::atan(z);
        return folded ? (f * p.out) * p.gain : p.k * f;
    }
    }
}

// Knee forms' magnitude from the part r above the knee; for types 0 and 1 the knee-and-fold groups pass the
// curve argument itself (argument set).
float KneeMagnitude(int family, const Call& p, float r, bool grouped, bool argument = false)
{
    switch (family)
    {
    case 0:
    case 1:
        return Fma(p.out, SineOrCubic(family, argument ? r : r * p.in, grouped), p.knee) * p.gain;
    case 2:
    {
        const float s = Fma(r, p.in, -1.0f);
        const float w = Fma(s, s, -1.0f);
        return Fma(-w, p.out, p.knee) * p.gain;
    }
    case 3:
    {
        const float w = p.in * r;
        return (p.knee + Divide(r, Fma(w, w, 1.0f), grouped)) * p.gain;
    }
    case 5:
    {
        const float w = p.in * r, s2 = w * w;
        return (p.knee + Divide((s2 + 27.0f) * (w * p.out), Fma(s2, 9.0f, 27.0f), grouped)) * p.gain;
    }
    default:
    {
        const float z = p.in * r;
        const float f = grouped       ? (family == 4 ? GroupTanh(z) : GroupAtan(z))
                        : family == 4 ? std::tanh(z)
                                      : std::atan(z);
        return p.gain * Fma(f, p.out, p.knee);
    }
    }
}

float BlockSample(int family, Form form, const Call& p, bool even, float x, bool grouped)
{
    const float a = std::fabs(x);
    float m = 0.0f;
    switch (form)
    {
    case Form::Plain:
        m = a < 1.0f ? ScaledMagnitude(family, p, a, grouped, false) : p.clip;
        break;
    case Form::Fold:
        m = ScaledMagnitude(family, p, grouped || a > 1.0f ? TriangleFold(a) : a, grouped, true);
        break;
    case Form::Knee:
        m = a < p.knee ? p.gain * a : a < 1.0f ? KneeMagnitude(family, p, a - p.knee, grouped) : p.clip;
        break;
    default:
        if (a < p.knee)
            m = p.gain * a;
        else if (grouped)
        {
            const float fd = TriangleFold((a - p.knee) * p.fold);
            m = family <= 1 ? KneeMagnitude(family, p, fd * p.span, true, true)
                            : KneeMagnitude(family, p, fd * p.rest, true);
        }
        else
            m = KneeMagnitude(family, p, a > 1.0f ? TriangleFold((a - p.knee) * p.fold) * p.rest : a - p.knee, false);
    }
    const float g = x < 0.0f ? -m : m;
    if (grouped)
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

void BlockReference(int family, Form form, const ZWaveshaper& w, const float* in, float* out, int32_t n)
{
    if (n <= 0)
        return;
    const Call p(w);
    const bool even = static_cast<double>(w.evenAmount) > 1e-8;
    const int32_t grouped = n / 8 * 8 + (n % 8 >= 4 ? 4 : 0);
    for (int32_t i = 0; i < n; ++i)
        out[i] = BlockSample(family, form, p, even, in[i], i < grouped);
}

const double kC1[] = {1.5707963267948966, 1.1941918983186133, 1.0, 1.0, 3.141592653589793, 3.0, 6.283185307179586};

// Antiderivative at u for an input inside (|x| <= 1) or beyond full scale, with the fused steps of each type.
double Antiderivative(int family, double u, bool inside)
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

void AntialiasedReference(int family, const ZWaveshaper& w, ZWaveshaperState& s, const float* in, float* out, int32_t n)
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

// ---- Cases ----

ZWaveshaperBlockFunction Kernel(int32_t level, int type, Form form)
{
    const bool knee = form == Form::Knee || form == Form::KneeFold;
    const bool fold = form == Form::Fold || form == Form::KneeFold;
    return VK::SelectShaper.KernelFor(level)(form == Form::Antialiased, knee, fold, type);
}

struct Setting
{
    int type;
    Form form;
    float knee;
    bool normalize;
    float even;
    float mix;
};

std::vector<Setting> Settings()
{
    std::vector<Setting> s;
    for (int type = 0; type <= 8; ++type)
        for (Form form : kForms)
        {
            if (form == Form::Antialiased && type >= 7)
                continue;
            const bool knee = form == Form::Knee || form == Form::KneeFold;
            for (bool normalize : {true, false})
                for (float even : {0.0f, 0.6f})
                    s.push_back({type, form, knee ? (normalize ? 0.3f : 0.55f) : 0.0f, normalize, even,
                                 normalize ? 0.8f : 1.0f});
        }
    return s;
}

ZWaveshaper Record(const Setting& s)
{
    ZWaveshaper w = Configure(s.type, s.knee, s.normalize, s.form == Form::Antialiased);
    w.evenAmount = s.even;
    w.mix = s.mix;
    return w;
}

std::string Describe(const Setting& s)
{
    return "type " + std::to_string(s.type) + " " + FormName(s.form) + " knee " + std::to_string(s.knee) +
           (s.normalize ? " normalised" : "") + " even " + std::to_string(s.even);
}

// Values of one block, at an offset into the array (unaligned), in place or from a separate input.
struct Block
{
    std::vector<float> in = std::vector<float>(kRoom, 0.0f), out = std::vector<float>(kRoom, -7.0f);
};

::testing::AssertionResult SameArrays(const std::vector<float>& got, const std::vector<float>& want, double tolerance)
{
    for (size_t i = 0; i < got.size(); ++i)
    {
        const bool same = tolerance == 0 ? ::SameBits(got[i], want[i]) : ::Near(got[i], want[i], tolerance);
        if (!same)
            return ::testing::AssertionFailure()
                   << "index " << i << ": " << ::Describe(got[i]) << " against " << ::Describe(want[i]);
    }
    return ::testing::AssertionSuccess();
}

// Runs a level's kernel (or the reference) on a block; for the anti-aliased form in two calls, the state going
// from the first to the second.
void RunShaper(const Setting& s, int32_t level, bool reference, Block& b, int32_t offset, int32_t n, bool inPlace,
               ZWaveshaperState& state)
{
    const ZWaveshaper w = Record(s);
    const float* in = (inPlace ? b.out.data() : b.in.data()) + offset;
    float* out = b.out.data() + offset;
    if (inPlace)
        std::copy(b.in.begin(), b.in.end(), b.out.begin());
    const int32_t first = n > 0 ? n / 3 : n;
    const int32_t parts[2] = {first, n > 0 ? n - first : n};
    int32_t at = 0;
    for (int32_t part : parts)
    {
        if (s.form != Form::Antialiased && at > 0)
            break;
        const int32_t count = s.form == Form::Antialiased ? part : n;
        if (reference)
        {
            if (s.form == Form::Antialiased)
                AntialiasedReference(FamilyOf(s.type), w, state, in + at, out + at, count);
            else
                BlockReference(FamilyOf(s.type), s.form, w, in + at, out + at, count);
        }
        else
            Kernel(level, s.type, s.form)(&w, &state, in + at, out + at, count);
        at += count > 0 ? count : 0;
    }
}

void Fill(Block& b, uint32_t seed, bool specials, Form form, float knee)
{
    b.in = RandomValues<float>(kRoom, seed, -2.6f, 2.6f);
    if (!specials)
        return;
    // Fold forms leave magnitudes of 2^31 and more and non-finite inputs open.
    const bool folds = form == Form::Fold || form == Form::KneeFold;
    const std::vector<float> values =
        folds ? std::vector<float>{-0.0f, 0.0f, 1.0f, -1.0f, 1.5f, -2.25f, 3.25f, 2.0f, knee, 1e-30f, 0.99999994f}
              : std::vector<float>{kInf, -kInf, kNaN, -0.0f, 0.0f, 1e30f, -1e-30f, 1.0f, -1.0f, knee, 0.99999994f};
    for (size_t k = 0; k * 5 + 2 < b.in.size(); ++k)
        b.in[k * 5 + 2] = values[k % values.size()];
}

class ZWaveshaperKernelsAvx2Test : public ZKernelTest
{
};

TEST_F(ZWaveshaperKernelsAvx2Test, EveryFunctionMatchesItsFormulaAndTheSse2Build)
{
    SKIP_WITHOUT_AVX2();
    uint32_t seed = 1;
    for (const Setting& s : Settings())
        for (const int32_t n : kCounts)
            for (const int32_t offset : {0, 1})
                for (const bool inPlace : {false, true})
                {
                    Block wide, want, narrow;
                    Fill(wide, ++seed, false, s.form, s.knee);
                    want.in = narrow.in = wide.in;
                    ZWaveshaperState sw{0.1, 0.05, 0.3}, sr = sw, sn = sw;
                    RunShaper(s, kAvx2, false, wide, offset, n, inPlace, sw);
                    RunShaper(s, kAvx2, true, want, offset, n, inPlace, sr);
                    RunShaper(s, kSse2, false, narrow, offset, n, inPlace, sn);
                    const std::string where = Describe(s) + " n=" + std::to_string(n) +
                                              " offset=" + std::to_string(offset) + (inPlace ? " in place" : "");
                    ASSERT_TRUE(SameArrays(wide.out, want.out, 0.0)) << where << " against the reference";
                    EXPECT_TRUE(::SameBits(sw.previousInput, sr.previousInput) &&
                                ::SameBits(sw.previousIntegral, sr.previousIntegral) &&
                                ::SameBits(sw.previousSlope, sr.previousSlope))
                        << where << " state";
                    ASSERT_TRUE(SameArrays(wide.out, narrow.out, 1e-6)) << where << " against the SSE2 build";
                    EXPECT_NEAR(sw.previousSlope, sn.previousSlope, 1e-9) << where;
                }
}

TEST_F(ZWaveshaperKernelsAvx2Test, SpecialValuesFollowTheFormula)
{
    SKIP_WITHOUT_AVX2();
    uint32_t seed = 7000;
    for (const Setting& s : Settings())
        for (const int32_t n : {13, 1029})
            for (const bool inPlace : {false, true})
            {
                Block wide, want;
                Fill(wide, ++seed, true, s.form, s.knee);
                want.in = wide.in;
                ZWaveshaperState sw, sr;
                RunShaper(s, kAvx2, false, wide, 1, n, inPlace, sw);
                RunShaper(s, kAvx2, true, want, 1, n, inPlace, sr);
                ASSERT_TRUE(SameArrays(wide.out, want.out, 0.0))
                    << Describe(s) << " n=" << n << (inPlace ? " in place" : "");
                EXPECT_TRUE(::SameBits(sw.previousSlope, sr.previousSlope)) << Describe(s);
            }
}

// Normalised, fully wet, without the even-harmonic term: the values the curves are known by. Each input fills
// 13 samples, so the group of eight, the group of four and a single sample all give it.
TEST_F(ZWaveshaperKernelsAvx2Test, CurveExamples)
{
    SKIP_WITHOUT_AVX2();
    struct Example
    {
        int type;
        Form form;
        double knee;
        bool normalize;
        float x;
        double want;
    };
    const Example examples[] = {
        {0, Form::Plain, 0, true, 0.25f, 0.382683},
        {0, Form::Plain, 0, true, 0.5f, 0.707107},
        {0, Form::Plain, 0, true, 0.75f, 0.923880},
        {0, Form::Plain, 0, true, -1.0f, -1.0},
        {0, Form::Plain, 0, true, 2.0f, 1.0},
        {0, Form::Knee, 0.5, true, 0.25f, 0.305508},
        {0, Form::Knee, 0.5, true, 0.5f, 0.611015},
        {0, Form::Knee, 0.5, true, 0.75f, 0.886069},
        {0, Form::Knee, 0.5, true, 1.0f, 1.0},
        {1, Form::Plain, 0, true, 0.25f, 0.387939},
        {1, Form::Plain, 0, true, 0.5f, 0.705945},
        {1, Form::Plain, 0, true, 0.75f, 0.920980},
        {1, Form::Knee, 0.5, true, 0.25f, 0.311147},
        {1, Form::Knee, 0.5, true, 0.75f, 0.888934},
        {7, Form::Fold, 0, true, 1.5f, 0.705945},
        {7, Form::Fold, 0, true, 2.25f, 0.387939},
        {7, Form::Fold, 0, true, 3.25f, 0.920980},
        {7, Form::Fold, 0, true, -1.5f, -0.705945},
        {7, Form::KneeFold, 0.5, true, 1.25f, 0.888934},
        {2, Form::Plain, 0, true, 0.25f, 0.4375},
        {2, Form::Plain, 0, true, 0.75f, 0.9375},
        {2, Form::Plain, 0, false, 0.5f, 0.375},
        {2, Form::Plain, 0, false, 2.0f, 0.5},
        {2, Form::Knee, 0.5, true, 0.25f, 1.0 / 3},
        {2, Form::Knee, 0.5, true, 0.75f, 0.916667},
        {2, Form::Fold, 0, true, 2.25f, 0.4375},
        {2, Form::Fold, 0, true, 3.25f, 0.9375},
        {3, Form::Plain, 0, true, 0.5f, 0.8},
        {3, Form::Plain, 0, true, -0.5f, -0.8},
        {3, Form::Plain, 0, true, 3.0f, 1.0},
        {3, Form::Fold, 0, true, 2.5f, 0.8},
        {3, Form::Fold, 0, true, -3.25f, -0.96},
        {3, Form::Knee, 0.5, true, 0.25f, 1.0 / 3},
        {3, Form::Knee, 0.5, true, 0.75f, 14.0 / 15},
        {4, Form::Plain, 0, true, 0.5f, 0.92058},
        {4, Form::Plain, 0, true, 0.1f, 0.30535},
        {4, Form::Plain, 0, true, 7.0f, 1.0},
        {4, Form::Plain, 0, true, -0.5f, -0.92058},
        {4, Form::Fold, 0, true, 1.5f, 0.92058},
        {5, Form::Plain, 0, true, 0.5f, 0.92857},
        {5, Form::Plain, 0, true, 0.25f, 0.64474},
        {5, Form::Plain, 0, true, 0.1f, 0.29223},
        {5, Form::Plain, 0, true, 4.0f, 1.0},
        {5, Form::Fold, 0, true, 1.5f, 0.92857},
        {5, Form::Fold, 0, true, 2.0f, 0.0},
        {5, Form::Knee, 0.5, true, 0.25f, 0.375},
        {5, Form::Knee, 0.5, true, 1.0f, 1.0},
        {6, Form::Plain, 0, true, 0.5f, 0.89360},
        {6, Form::Plain, 0, true, 0.25f, 0.71048},
        {6, Form::Plain, 0, true, 0.1f, 0.39702},
        {6, Form::Plain, 0, true, 5.0f, 1.0},
        {6, Form::Plain, 0, true, -0.5f, -0.89360},
        {8, Form::Fold, 0, true, 1.5f, 0.89360},
        {8, Form::Fold, 0, true, 2.25f, 0.71048},
        {8, Form::Fold, 0, true, 2.0f, 0.0},
    };
    for (const Example& e : examples)
    {
        ZWaveshaper w = Configure(e.type, e.knee, e.normalize, false);
        w.mix = 1.0f;
        w.evenAmount = 0.0f;
        std::vector<float> in(13, e.x), out(13);
        Kernel(kAvx2, e.type, e.form)(&w, nullptr, in.data(), out.data(), 13);
        for (int32_t i = 0; i < 13; ++i)
            EXPECT_NEAR(out[i], e.want, 1e-5) << "type " << e.type << " " << FormName(e.form) << " knee " << e.knee
                                              << " x " << e.x << " sample " << i;
    }
    // Anti-aliased, from a fresh state, a constant 0.5: the curve's mean between 0 and the first argument, then
    // the same quotient again.
    const struct
    {
        int type;
        double want;
    } means[] = {{0, 0.372923}, {1, 0.376283}, {2, 0.416667}};
    for (const auto& m : means)
    {
        ZWaveshaper w = Configure(m.type, 0.0, m.type == 1, true);
        if (m.type != 1)
            w.outputGain = 1.0f;
        w.mix = 1.0f;
        w.evenAmount = 0.0f;
        ZWaveshaperState state;
        std::vector<float> in(6, 0.5f), out(6);
        Kernel(kAvx2, m.type, Form::Antialiased)(&w, &state, in.data(), out.data(), 6);
        for (float y : out)
            EXPECT_NEAR(y, m.want, 1e-5) << "type " << m.type;
    }
}

// The even-harmonic term takes its body only above 1e-8: the float nearest 1e-8 gives the body without it, the
// next float the body with it.
TEST_F(ZWaveshaperKernelsAvx2Test, EvenHarmonicThreshold)
{
    SKIP_WITHOUT_AVX2();
    const float nearest = 9.99999993922529e-9f;
    const float above = std::nextafter(nearest, 1.0f);
    ASSERT_EQ(static_cast<double>(nearest), 9.99999993922529e-9);
    const std::vector<float> in = RandomValues<float>(29, 3, -1.2f, 1.2f);
    for (int type = 0; type <= 6; ++type)
    {
        ZWaveshaper w = Configure(type, 0.0, true, false);
        w.mix = 0.7f;
        std::vector<float> none(29), at(29), with(29), want(29);
        const auto kernel = Kernel(kAvx2, type, Form::Plain);
        kernel(&w, nullptr, in.data(), none.data(), 29);
        w.evenAmount = nearest;
        kernel(&w, nullptr, in.data(), at.data(), 29);
        EXPECT_TRUE(SameArrays(at, none, 0.0)) << type;
        w.evenAmount = above;
        kernel(&w, nullptr, in.data(), with.data(), 29);
        const Call p(w);
        const int32_t grouped = 24 + 4;
        for (int32_t i = 0; i < 29; ++i)
            want[i] = BlockSample(type, Form::Plain, p, true, in[i], i < grouped);
        EXPECT_TRUE(SameArrays(with, want, 0.0)) << type;
    }
}

// wet 0 gives the input back, in the groups and the single samples, in every block form.
TEST_F(ZWaveshaperKernelsAvx2Test, DryMixGivesTheInput)
{
    SKIP_WITHOUT_AVX2();
    const std::vector<float> in = RandomValues<float>(15, 4, -3.0f, 3.0f);
    for (int type = 0; type <= 8; ++type)
        for (Form form : {Form::Plain, Form::Fold, Form::Knee, Form::KneeFold})
            for (float even : {0.0f, 0.5f})
            {
                ZWaveshaper w = Configure(type, form == Form::Knee || form == Form::KneeFold ? 0.4 : 0.0, true, false);
                w.mix = 0.0f;
                w.evenAmount = even;
                std::vector<float> out(15);
                Kernel(kAvx2, type, form)(&w, nullptr, in.data(), out.data(), 15);
                EXPECT_EQ(out, in) << type << " " << FormName(form);
            }
}

// The 256-bit selector: five functions per family, types 7 and 8 sharing those of 1 and 6, no function for any
// other type, and none of them the SSE2 build's.
TEST(ZWaveshaperAvx2Selector, MapsTypesAndFlagsToTheNamedFunctions)
{
    using namespace ZKernelsAVX2;
    const ZWaveshaperBlockFunction named[7][5] = {
        {ShapeSineAntialiased, ShapeSine, ShapeSineFolded, ShapeSineKnee, ShapeSineKneeFolded},
        {ShapeCubicAntialiased, ShapeCubic, ShapeCubicFolded, ShapeCubicKnee, ShapeCubicKneeFolded},
        {ShapeQuadraticAntialiased, ShapeQuadratic, ShapeQuadraticFolded, ShapeQuadraticKnee, ShapeQuadraticKneeFolded},
        {ShapeRationalAntialiased, ShapeRational, ShapeRationalFolded, ShapeRationalKnee, ShapeRationalKneeFolded},
        {ShapeTanhAntialiased, ShapeTanh, ShapeTanhFolded, ShapeTanhKnee, ShapeTanhKneeFolded},
        {ShapeRationalTanhAntialiased, ShapeRationalTanh, ShapeRationalTanhFolded, ShapeRationalTanhKnee,
         ShapeRationalTanhKneeFolded},
        {ShapeAtanAntialiased, ShapeAtan, ShapeAtanFolded, ShapeAtanKnee, ShapeAtanKneeFolded},
    };
    const auto select = VK::SelectShaper.KernelFor(kAvx2);
    EXPECT_EQ(select, &ZKernelsAVX2::SelectShaper);
    std::set<ZWaveshaperBlockFunction> wide, narrow;
    for (int type = 0; type <= 8; ++type)
        for (int flags = 0; flags < 8; ++flags)
        {
            const bool antialiased = flags & 1, knee = flags & 2, fold = flags & 4;
            const int form = antialiased ? 0 : 1 + (knee ? 2 : 0) + (fold ? 1 : 0);
            EXPECT_EQ(select(antialiased, knee, fold, type), named[FamilyOf(type)][form])
                << "type " << type << " flags " << flags;
            wide.insert(select(antialiased, knee, fold, type));
            narrow.insert(ZKernelsSSE2::SelectShaper(antialiased, knee, fold, type));
        }
    EXPECT_EQ(wide.size(), 35u);
    for (ZWaveshaperBlockFunction f : wide)
        EXPECT_EQ(narrow.count(f), 0u);
    for (int type : {-1, 9, 10, 1000, std::numeric_limits<int>::min()})
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(select(flags & 1, flags & 2, flags & 4, type), nullptr) << type;
}

// Levels below 8 bind the SSE2 selector, level 8 the 256-bit one; the table holds the kernel of this processor.
TEST(ZWaveshaperAvx2Selector, SlotBindsTheSelectorOfTheLevel)
{
    for (int32_t level = 0; level < kAvx2; ++level)
        EXPECT_EQ(VK::SelectShaper.KernelFor(level), &ZKernelsSSE2::SelectShaper) << level;
    EXPECT_EQ(VK::SelectShaper.KernelFor(kAvx2), &ZKernelsAVX2::SelectShaper);
    EXPECT_NE(VK::SelectShaper(false, false, false, 0), nullptr);
    EXPECT_EQ(VK::SelectShaper.Load(), VK::SelectShaper.KernelFor(GetCPUFeatureLevel()));
}
}
}
#endif
