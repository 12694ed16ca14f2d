/*
 * Checks the waveshaper block kernels against double-precision formulas written out here. The
 * tests fill a parameter block with Configure, fetch a kernel through the selector, run it on a
 * buffer and compare the output with Memoryless or, for the anti-aliased form, with a running
 * difference quotient of Integral. Memoryless kernels depend on the parameters and the current
 * sample, so they are called even with a null state. Anti-aliased kernels carry the previous
 * input, integral and slope in the state, so consecutive blocks must share one state and run in
 * order.
 */
#include "library/kernels/ZWaveshaperKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include "platform/ZProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

class WaveshaperKernels : public ZKernelTest
{
};

// Types 7 and 8 reuse curves 1 and 6; other values pass through unchanged. The result indexes the
// seven-entry constant tables, so Configure needs a type from 0 to 8.
int CurveOf(int type) { return type == 7 ? 1 : type == 8 ? 6 : type; }

// The curves g(s) as the curve table writes them.
double Curve(int curve, double s)
{
    switch (curve)
    {
    case 0:
        return std::sin(s);
    case 1:
        return s - 0.15 * s * s - 0.15 * s * s * s;
    case 2:
        return 1 - (s - 1) * (s - 1);
    case 3:
        return s / (1 + s * s);
    case 4:
        return std::tanh(s);
    case 5:
        return s * (s * s + 27) / (9 * s * s + 27);
    default:
        return std::atan(s);
    }
}

const float kInputConstant[] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
const float kOutputConstant[] = {0.63661975f, 0.83738637f, 0.5f, 1.0f, 0.31830987f, 0.33333334f, 0.15915494f};

// T(s): k_out * g(k_in * s), or s / (1 + (k_in * s)^2) for curve 3.
double Term(const ZWaveshaper& w, int curve, double s)
{
    // Equals the general form as long as outputScale * inputScale is 1, as Configure sets them;
    // outputScale itself is not read here.
    if (curve == 3)
        return s / (1 + (w.inputScale * s) * (w.inputScale * s));
    return w.outputScale * Curve(curve, w.inputScale * s);
}

// The parameter block as the waveshaper's set-up fills it.
ZWaveshaper Configure(int type, double threshold, bool normalize, bool antialiased)
{
    ZWaveshaper w;
    const int curve = CurveOf(type);
    // A threshold of 1e-8 or less counts as off: x becomes 0 and q becomes 1, so the curve starts
    // at zero.
    const bool linearPart = threshold > 1e-8;
    const double x = linearPart ? threshold : 0.0;
    // q stretches the section from the threshold to 1 over the curve's full argument range. Since
    // q * (1 - x) = 1, the curve still starts with slope 1 and joins the linear part without a
    // kink. For threshold 0.3 and curve 0, inputScale is 1.5707964 / 0.7, about 2.244, and
    // outputScale is 0.7 * 0.63661975, about 0.4456. The upper bound avoids dividing by zero near
    // 1.
    const double q = (linearPart && threshold < 0.9999999999) ? 1.0 / (1.0 - threshold) : 1.0;
    w.type = type;
    w.threshold = static_cast<float>(x);
    w.antialiased = antialiased;
    w.normalized = normalize;
    w.foldScale = static_cast<float>(std::min(q, 100000.0));
    w.inputScale = static_cast<float>(q * kInputConstant[curve]);
    w.outputScale = static_cast<float>((1 - x) * kOutputConstant[curve]);
    w.outputGain = 1.0f;
    w.clipLevel = 1.0f;
    // Term reads inputScale and outputScale, so both must be set before this. The result is the
    // curve's height above the threshold at full scale.
    const double e = Term(w, curve, 1 - x);
    w.endValue = static_cast<float>(e);
    // Normalising picks the gain that brings full scale to 1 and leaves the clip level at 1. The
    // anti-aliased gain also contains outputScale, because the slope of the integral is the bare g
    // without k_out.
    if (normalize)
        w.outputGain = static_cast<float>(antialiased ? w.outputScale / (x + e) : 1 / (x + e));
    else
        w.clipLevel = static_cast<float>(e);
    return w;
}

double Fold(double a)
{
    // A triangle wave of period 2: an even whole part returns the fraction, an odd one returns 1
    // minus it. So 1.5 gives 0.5, 2 gives 0 and 3 gives 1. The argument must not be negative,
    // which holds because callers pass magnitudes.
    const double n = std::trunc(a);
    const double r = a - n;
    return static_cast<int64_t>(n) % 2 ? 1 - r : r;
}

enum Form
{
    kPlain,
    kFold,
    kThreshold,
    kThresholdFold,
};

// One sample of a memoryless form, in double precision.
double Memoryless(const ZWaveshaper& w, int curve, Form form, double v)
{
    // The shaping works on the magnitude and the sign is put back afterwards, so the curve itself
    // is odd; the even-harmonic term is added after that.
    const double a = std::fabs(v);
    const double x = w.threshold;
    const double G = w.outputGain;
    double m;
    switch (form)
    {
    case kPlain:
        // The clip level is used without G: it already is the final output at full scale, 1 when
        // normalised and the curve's end value otherwise.
        m = a < 1 ? G * Term(w, curve, a) : w.clipLevel;
        break;
    case kFold:
        m = G * Term(w, curve, Fold(a));
        break;
    case kThreshold:
        // The curve sees the distance above x and x is added back. At a = x the curve term is 0,
        // so both branches meet at G * x.
        m = a < x ? G * a : a < 1 ? G * (Term(w, curve, a - x) + x) : w.clipLevel;
        break;
    default:
        // Above 1 the distance from x is measured in units of 1 - x, folded and scaled back. With
        // x = 0.5 and a = 1.25, foldScale is 2: 0.75 * 2 = 1.5 folds to 0.5, times 0.5 is 0.25,
        // the same curve argument as for a = 0.75.
        m = a < x ? G * a : G * (Term(w, curve, a <= 1 ? a - x : Fold((a - x) * w.foldScale) * (1 - x)) + x);
    }
    const double y = v < 0 ? -m : m;
    // The squared term has the same sign for positive and negative samples, which is what makes it
    // an even harmonic. Taking the smaller of |y| and |y - v| makes it vanish where the curve
    // leaves the sample unchanged.
    const double h = w.evenAmount > 1e-8 ? w.evenAmount * std::pow(std::min(std::fabs(y), std::fabs(y - v)), 2) : 0;
    return v + w.mix * (y - v + h);
}

ZWaveshaperBlockFunction Select(int type, Form form)
{
    return ZVectorKernels::SelectShaper(false, form == kThreshold || form == kThresholdFold,
                                        form == kFold || form == kThresholdFold, type);
}

TEST_F(WaveshaperKernels, SelectorMapsTypesAndFlags)
{
    using ZVectorKernels::SelectShaper;
    // Types just outside 0 to 8 and far beyond must yield null for every flag combination; bits 0,
    // 1 and 2 of flags stand for anti-aliased, threshold and fold.
    for (int type : {-1, 9, 10, 1000})
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(SelectShaper(flags & 1, flags & 2, flags & 4, type), nullptr) << type;
    std::set<ZWaveshaperBlockFunction> distinct;
    for (int type = 0; type <= 6; ++type)
        for (int flags = 0; flags < 8; ++flags)
        {
            const auto fn = SelectShaper(flags & 1, flags & 2, flags & 4, type);
            ASSERT_NE(fn, nullptr);
            distinct.insert(fn);
            // Types 7 and 8 share the very functions of curves 1 and 6.
            if (type == 1 || type == 6)
            {
                EXPECT_EQ(SelectShaper(flags & 1, flags & 2, flags & 4, type + (type == 1 ? 6 : 2)), fn);
            }
        }
    // Seven curves with five functions each: four combinations of threshold and fold, plus one
    // anti-aliased function shared by its four flag combinations.
    EXPECT_EQ(distinct.size(), 35u);
    // With the anti-aliased flag the other flags do not matter.
    EXPECT_EQ(SelectShaper(true, true, true, 7), SelectShaper(true, false, false, 1));
    // The table holds the selector of this processor's build.
    EXPECT_EQ(SelectShaper.Load(), SelectShaper.KernelFor(GetCPUFeatureLevel()));
    EXPECT_EQ(SelectShaper.KernelFor(0), &ZKernelsSSE2::SelectShaper);
}

TEST_F(WaveshaperKernels, MemorylessFormsMatchTheReference)
{
    // 39 is not a multiple of 4, so three samples are left for the scalar path after the vector
    // groups.
    const int32_t n = 39;
    std::vector<float> in = RandomValues<float>(n, 5, -3.0f, 3.0f);
    in[0] = 0.0f;
    in[1] = 1.0f;
    in[2] = -1.0f;
    in[3] = 0.25f;
    for (int type = 0; type <= 8; ++type)
        for (Form form : {kPlain, kFold, kThreshold, kThresholdFold})
            for (float even : {0.0f, 0.7f})
                for (bool normalize : {true, false})
                {
                    SCOPED_TRACE("type " + std::to_string(type) + " form " + std::to_string(form) + " even " +
                                 std::to_string(even) + (normalize ? " normalised" : ""));
                    const bool threshold = form == kThreshold || form == kThresholdFold;
                    ZWaveshaper w = Configure(type, threshold && normalize ? 0.3 : 0.0, normalize, false);
                    w.evenAmount = even;
                    w.mix = 0.8f;
                    const auto fn = Select(type, form);
                    // The extra element holds a marker that must survive, which shows that the
                    // kernel does not write past n.
                    std::vector<float> out(n + 1, 77.0f);
                    ZWaveshaperState state;
                    fn(&w, &state, in.data(), out.data(), n);
                    for (int32_t i = 0; i < n; ++i)
                    {
                        const double expected = Memoryless(w, CurveOf(type), form, in[i]);
                        // The tolerance is absolute up to magnitude 1 and relative above it, since
                        // unclipped even-harmonic sums can exceed 1.
                        EXPECT_NEAR(out[i], expected, 2e-5 * std::max(1.0, std::fabs(expected))) << in[i];
                    }
                    EXPECT_EQ(out[n], 77.0f);
                    // In place, as the multi-channel processing calls it.
                    std::vector<float> buffer(in);
                    fn(&w, &state, buffer.data(), buffer.data(), n);
                    EXPECT_EQ(std::vector<float>(out.begin(), out.end() - 1), buffer);
                }
}

TEST_F(WaveshaperKernels, MemorylessEdgeCases)
{
    // Count 0 or negative, count 1..3 (the scalar path), mix 0.
    ZWaveshaper w = Configure(4, 0.0, true, false);
    float sample = 0.5f;
    float out = 9.0f;
    for (int32_t count : {0, -4})
    {
        Select(4, kPlain)(&w, nullptr, &sample, &out, count);
        EXPECT_EQ(out, 9.0f);
    }
    // With mix 0 the input must come back exactly, even beyond full scale and with an
    // even-harmonic amount set. Seven samples cover a group of four and three single ones.
    w.mix = 0.0f;
    w.evenAmount = 0.5f;
    std::vector<float> in = {0.1f, -0.7f, 1.5f, 3.0f, -0.2f, 0.9f, -1.0f};
    for (Form form : {kPlain, kFold, kThreshold, kThresholdFold})
    {
        std::vector<float> o(in.size());
        Select(4, form)(&w, nullptr, in.data(), o.data(), static_cast<int32_t>(in.size()));
        EXPECT_EQ(o, in) << form;
    }

    // Full scale gives the clip level exactly; normalised, the curve just below it is 1 as well.
    for (int type = 0; type <= 6; ++type)
    {
        ZWaveshaper n = Configure(type, 0.0, true, false);
        std::vector<float> v = {1.0f, -1.0f, 0.9999999f, 2.0f, 1.0f};
        std::vector<float> o(v.size());
        Select(type, kPlain)(&n, nullptr, v.data(), o.data(), 5);
        EXPECT_EQ(o[0], 1.0f) << type;
        EXPECT_EQ(o[1], -1.0f) << type;
        EXPECT_NEAR(o[2], 1.0f, 2e-6) << type;
        EXPECT_EQ(o[4], 1.0f) << type;  // scalar tail
    }

    // At the threshold the curve branch gives G*x, like the linear branch.
    ZWaveshaper t = Configure(1, 0.4, true, false);
    // 0.4f equals the stored threshold, so a < x is false and the curve branch runs with argument
    // 0. The fifth copy goes through the scalar path.
    std::vector<float> at = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    std::vector<float> o(5);
    Select(1, kThreshold)(&t, nullptr, at.data(), o.data(), 5);
    for (float v : o)
        EXPECT_NEAR(v, t.outputGain * 0.4f, 1e-6);

    // E at exactly 1e-8 adds no even-harmonic term.
    ZWaveshaper e = Configure(0, 0.0, true, false);
    std::vector<float> wave = {0.3f, -0.6f, 0.9f, -0.1f, 0.5f};
    std::vector<float> plain(5), tiny(5);
    Select(0, kPlain)(&e, nullptr, wave.data(), plain.data(), 5);
    // The float nearest to 1e-8 lies slightly below the double 1e-8, so the strict comparison
    // leaves the term off.
    e.evenAmount = 1e-8f;
    Select(0, kPlain)(&e, nullptr, wave.data(), tiny.data(), 5);
    EXPECT_EQ(plain, tiny);

    // Curve 0 normalised at v = 0.5: sin(pi/4); with E = 1, 0.5 + (s - 0.5) + (s - 0.5)^2, about 0.75.
    ZWaveshaper s = Configure(0, 0.0, true, false);
    EXPECT_NEAR(s.outputGain, kPi / 2, 1e-6);
    std::vector<float> half(5, 0.5f), r(5);
    Select(0, kPlain)(&s, nullptr, half.data(), r.data(), 5);
    for (float v : r)
        EXPECT_NEAR(v, std::sin(kPi / 4), 1e-6);
    // Here |y - v| = 0.2071 is smaller than |y| = 0.7071; its square, 0.0429, added to 0.7071
    // gives 0.75.
    s.evenAmount = 1.0f;
    Select(0, kPlain)(&s, nullptr, half.data(), r.data(), 5);
    for (float v : r)
        EXPECT_NEAR(v, 0.75, 1e-6);
}

TEST_F(WaveshaperKernels, SaturatingCurvesKeepSinglePrecisionAccuracy)
{
    // Plain form with unit gain and mix: the output is k_out * g(k_in * a), over wide argument ranges.
    const int32_t n = 4001;
    std::vector<float> in(n);
    // The inputs run from -2000/2001 to 2000/2001 and stay below full scale, so the clip level,
    // which is not recomputed for the replaced scales, never enters.
    for (int32_t i = 0; i < n; ++i)
        in[i] = (i - 2000) / 2001.0f;
    for (int type : {0, 4, 6})
        for (float scale : {1.0f, 7.0f, 40.0f})
        {
            ZWaveshaper w = Configure(type, 0.0, false, false);
            w.inputScale = scale;
            w.outputScale = 1.0f;
            w.outputGain = 1.0f;
            std::vector<float> out(n);
            Select(type, kPlain)(&w, nullptr, in.data(), out.data(), n);
            for (int32_t i = 0; i < n; ++i)
            {
                const float s = scale * std::fabs(in[i]);  // the argument as the kernel rounds it
                const double expected = (in[i] < 0 ? -1 : 1) * Curve(type, s);
                ASSERT_NEAR(out[i], expected, 3e-7 + 3e-7 * std::fabs(expected))
                    << type << " " << scale << " " << in[i];
            }
        }
}

TEST_F(WaveshaperKernels, FoldingMirrorsBeyondFullScale)
{
    ZWaveshaper f = Configure(7, 0.0, true, false);
    const double G = f.outputGain;
    std::vector<float> in = {-1.5f, 3.0f, 0.5f, 2.0f, -1.5f, 3.0f};
    std::vector<float> out(in.size());
    Select(7, kFold)(&f, nullptr, in.data(), out.data(), 6);
    // -1.5 folds to 0.5 and keeps its sign, 3 folds to 1 and 2 folds to 0. The last two inputs
    // repeat the first two so that the scalar path meets them as well.
    const double expected[] = {-G * Term(f, 1, 0.5), G * Term(f, 1, 1.0), G * Term(f, 1, 0.5), 0.0,
                               -G * Term(f, 1, 0.5), G * Term(f, 1, 1.0)};
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 2e-6) << i;

    // Threshold and fold, x = 0.5: the curve between x and 1 is mirrored back and forth, the linear part is not.
    ZWaveshaper tf = Configure(7, 0.5, true, false);
    const double g = tf.outputGain;
    auto y = [&](double a) { return g * (Term(tf, 1, a - 0.5) + 0.5); };
    const std::vector<float> a = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f};
    // With foldScale 2, input 1.5 gives (1.5 - 0.5) * 2 = 2, which folds to 0 and lands on the
    // threshold value g * 0.5; input 2 gives 3, which folds to 1, full scale.
    const std::vector<double> want = {g * 0.25, g * 0.5, y(0.75), 1.0, y(0.75), g * 0.5, 1.0, g * 0.5};
    for (int32_t count : {8, 3})  // vector body and scalar path
    {
        std::vector<float> o(a.size());
        Select(7, kThresholdFold)(&tf, nullptr, a.data(), o.data(), count);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_NEAR(o[i], want[i], 2e-6) << "count " << count << " input " << a[i];
    }
}

// Input constant of each curve in the anti-aliased forms, and the antiderivatives of the table.
const double kC[] = {1.5707963267948966, 1.1941918983186133, 1.0, 1.0, 3.141592653589793, 3.0, 6.283185307179586};

// Integral of the clipped curve over w = v * kC. It is even in v and 0 at v = 0, matching the zero
// start of the running difference in the test below.
double Integral(int curve, double v)
{
    const double w = v * kC[curve];
    const double a = std::fabs(w);
    if (std::fabs(v) <= 1)
    {
        switch (curve)
        {
        case 0:
            return 1 - std::cos(w);
        case 1:
            return w * w * (0.5 - 0.05 * a - 0.0375 * w * w);
        case 2:
            return w * w - a * w * w / 3;
        case 3:
            return 0.5 * std::log(w * w + 1);
        case 4:
            return std::log(std::cosh(a));
        case 5:
            return w * w / 18 - 4.394449155 + 4.0 / 3 * std::log(9 * w * w + 27);
        default:
            return a * std::atan(a) - 0.5 * std::log(w * w + 1);
        }
    }
    // Past full scale the curve holds its end value, so the integral is a straight line with that
    // slope. The offsets make both pieces meet at |v| = 1: for curve 0 both give 1. A jump there
    // would be divided by a small input step and show up as a spike.
    switch (curve)
    {
    case 0:
        return a - 0.5707963267948966;
    case 1:
        return 0.7248232177119183 * a - 0.31394781631824953;
    case 2:
        return a - 0.33333333333333326;
    case 3:
        return 0.5 * a - 0.15342640972002736;
    case 4:
        return 0.99627207622075 * a - 0.6795698613736127;
    case 5:
        return a - 0.651607518834374;
    default:
        return 1.4129651365067377 * a - 1.8503844667068492;
    }
}

TEST_F(WaveshaperKernels, AntialiasedFormsFollowTheMeanSlope)
{
    const int32_t n = 64;
    std::vector<float> in = RandomValues<float>(n, 6, -1.6f, 1.6f);
    in[10] = in[9];  // a held input keeps the previous slope
    for (int type = 0; type <= 6; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        ZWaveshaper w = Configure(type, 0.0, true, true);
        w.mix = 0.7f;
        w.evenAmount = 0.4f;
        const auto fn = ZVectorKernels::SelectShaper(true, false, false, type);
        ZWaveshaperState state;
        std::vector<float> out(n);
        // Two calls: the state carries the previous sample across the block boundary.
        fn(&w, &state, in.data(), out.data(), 20);
        fn(&w, &state, in.data() + 20, out.data() + 20, n - 20);
        double prevW = 0, prevF = 0, slope = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const double wv = static_cast<double>(in[i]) * kC[type];
            const double F = Integral(type, in[i]);
            // For nearly equal inputs the quotient would be 0/0 or mostly rounding error, so the
            // last slope is kept.
            if (std::fabs(wv - prevW) > 1e-10)
                slope = (F - prevF) / (wv - prevW);
            const float y = static_cast<float>(slope) * w.outputGain;
            const float e = std::min(std::fabs(y), std::fabs(y - in[i]));
            const float expected = (y - in[i] + w.evenAmount * e * e) * w.mix + in[i];
            EXPECT_NEAR(out[i], expected, 1e-5) << i;
            prevW = wv;
            prevF = F;
        }
        EXPECT_DOUBLE_EQ(state.previousInput, prevW);
        EXPECT_NEAR(state.previousIntegral, prevF, 1e-12);
        EXPECT_NEAR(state.previousSlope, slope, 1e-9);

        // A slow rise through full scale gives an output close to 1 on both sides: F is continuous there.
        ZWaveshaper unity = Configure(type, 0.0, true, true);
        ZWaveshaperState fresh;
        const std::vector<float> ramp = {0.9996f, 0.9998f, 1.0f, 1.0002f, 1.0004f};
        std::vector<float> o(ramp.size());
        fn(&unity, &fresh, ramp.data(), o.data(), 5);
        // The first output is skipped: it is the mean slope over the whole jump from 0 to 0.9996,
        // about 0.64 for curve 0, and not close to 1.
        for (size_t i = 1; i < ramp.size(); ++i)
            EXPECT_NEAR(o[i], 1.0f, 2e-3) << i;
    }
}

TEST_F(WaveshaperKernels, AntialiasedEdgeCases)
{
    const auto sine = ZVectorKernels::SelectShaper(true, false, false, 0);
    ZWaveshaper w = Configure(0, 0.0, false, false);  // G = 1
    w.outputGain = 1.0f;
    ZWaveshaperState state;
    float v = 0.0f;
    float out = 5.0f;
    // Zero input does not differ from the fresh state's previous input, so no division takes place
    // and the slope stays 0.
    sine(&w, &state, &v, &out, 1);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(state.previousSlope, 0.0);

    v = 0.5f;
    sine(&w, &state, &v, &out, 1);
    EXPECT_NEAR(out, (1 - std::cos(kPi / 4)) / (kPi / 4), 1e-6);
    const float first = out;
    sine(&w, &state, &v, &out, 1);  // the same sample again holds the slope
    EXPECT_EQ(out, first);

    const ZWaveshaperState before = state;
    out = 5.0f;
    // An empty block must touch neither the output nor the state.
    sine(&w, &state, &v, &out, 0);
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(state.previousInput, before.previousInput);
    EXPECT_EQ(state.previousIntegral, before.previousIntegral);
    EXPECT_EQ(state.previousSlope, before.previousSlope);

    // A NaN sample is not screened; the slope is held across it and the next finite samples recover.
    const std::vector<float> withNan = {0.2f, std::nanf(""), 0.3f, 0.4f};
    std::vector<float> o(4);
    ZWaveshaperState s2;
    sine(&w, &s2, withNan.data(), o.data(), 4);
    // The NaN also becomes the previous input, so the difference at 0.3 is NaN too and fails the
    // comparison; 0.3 therefore reuses the slope from 0.2. At 0.4 both inputs are finite again and
    // the slope is computed anew.
    EXPECT_TRUE(std::isnan(o[1]));
    EXPECT_TRUE(std::isfinite(o[2]));
    EXPECT_TRUE(std::isfinite(o[3]));
    EXPECT_FALSE(std::isnan(s2.previousSlope));
}

TEST_F(WaveshaperKernels, AntialiasedFormsIgnoreHowTheBlockIsSplit)
{
    // Long blocks with held and NaN samples at scattered positions: one call, odd pieces and in-place calls must
    // give the same bits (the grouped slopes and the sample-serial step agree exactly).
    const int32_t n = 300;
    std::vector<float> in = RandomValues<float>(n, 11, -1.4f, 1.4f);
    // The copies are made in ascending order, so neighbouring positions such as 5 and 6 form a run
    // of three equal samples.
    for (int32_t i : {5, 6, 64, 65, 130, 199})
        in[static_cast<size_t>(i)] = in[static_cast<size_t>(i) - 1];
    in[150] = std::nanf("");
    for (int type = 0; type <= 6; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        ZWaveshaper w = Configure(type, 0.0, true, true);
        w.mix = 0.8f;
        w.evenAmount = 0.3f;
        const auto fn = ZVectorKernels::SelectShaper(true, false, false, type);
        ZWaveshaperState whole, pieces, inPlace;
        std::vector<float> a(n), b(n), c = in;
        fn(&w, &whole, in.data(), a.data(), n);
        int32_t at = 0;
        // The sizes add up to 300 and put the block starts at 1, 4, 11, 75, 140 and 142, so
        // samples fall at other places within the vector groups than in the single call.
        for (int32_t size : {1, 3, 7, 64, 65, 2, 158})
        {
            fn(&w, &pieces, in.data() + at, b.data() + at, size);
            at += size;
        }
        ASSERT_EQ(at, n);
        fn(&w, &inPlace, c.data(), c.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            // Bits are compared because the NaN at sample 150 would not compare equal to itself.
            EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i], &c[i], sizeof(float)), 0) << i;
        }
        EXPECT_EQ(whole.previousSlope, pieces.previousSlope);
        EXPECT_EQ(whole.previousIntegral, inPlace.previousIntegral);
    }
}
}
