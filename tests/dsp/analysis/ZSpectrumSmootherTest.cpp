// The analyser's smoothing: the kernel set from a width range, one kernel's Gaussian weights, the weighted mean
// (directly and through the FFT) and the weighted maximum against their formulas in double precision, and the
// multi-kernel pass that follows the smoothing envelope point by point.
#include "library/dsp/analysis/ZSpectrumSmoother.h"
#include "library/dsp/analysis/ZAnalyzer.h"

#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace smoothertest
{
using dsptest::Noise;

class ZSpectrumSmootherTest : public dsptest::DspTest
{
};

// The unnormalised weight at distance k of a kernel of width w.
double Weight(double w, int32_t k) { return std::exp(-4.0 * double(k) * double(k) / (w * w)); }

// dst[j] = sum_t w[t] src[clamp(j + t - h)] / B in double precision, or with maximum the largest weighted term.
std::vector<double> Reference(const std::vector<float>& src, double width, bool maximum)
{
    const int32_t n = int32_t(src.size());
    const int32_t h = int32_t(std::ceil(width));
    double b = 1.0;
    for (int32_t k = 1; k <= h; ++k)
        b += 2.0 * Weight(width, k);
    std::vector<double> out(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
    {
        double acc = 0.0, best = 0.0;
        for (int32_t t = -h; t <= h; ++t)
        {
            const double x = src[size_t(std::clamp(j + t, 0, n - 1))];
            acc += Weight(width, t) * x;
            best = std::max(best, Weight(width, t) * x);
        }
        out[size_t(j)] = maximum ? best : acc / b;
    }
    return out;
}

TEST_F(ZSpectrumSmootherTest, TheRangeGivesItsKernels)
{
    struct Case
    {
        double a, b;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {0.3, 0.5, {}},
        {2.0, 2.0, {2.0}},
        {5.12, 51.2, {5.12, 8.0, 16.64, 31.04, 51.2}},
        {1.0, 1024.0, {1.0, 11.23, 41.92, 93.07, 164.68, 256.75, 369.28, 502.27, 655.72, 829.63, 1024.0}}};
    for (const Case& c : cases)
    {
        ZSpectrumSmoother smoother;
        smoother.SetRange(c.a, c.b);
        ASSERT_EQ(smoother.GetKernelCount(), int32_t(c.widths.size())) << c.b;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(smoother.GetKernel(int32_t(i)).GetWidth(), c.widths[i], 0.01) << c.b << " " << i;
    }
    // The analyser's defaults: one kernel of 51.2 points; a smoothness of 2 is capped at the whole axis.
    ZAnalyzer analyzer;
    ASSERT_EQ(analyzer.Smoother.GetKernelCount(), 1);
    EXPECT_DOUBLE_EQ(analyzer.Smoother.GetKernel(0).GetWidth(), 51.2);
    analyzer.Smoothness = 2.0;
    analyzer.UpdateSmoothing();
    EXPECT_DOUBLE_EQ(analyzer.Smoother.GetMaximumWidth(), 1024.0);
}

TEST_F(ZSpectrumSmootherTest, AKernelIsANormalisedGaussianOrABox)
{
    ZSmoothingKernel one(1.0);
    ASSERT_EQ(one.GetTapCount(), 3);
    EXPECT_NEAR(one.GetNormaliser(), 1.0 + 2.0 * std::exp(-4.0), 1e-6);
    EXPECT_NEAR(one.GetWeights()[0] * one.GetNormaliser(), std::exp(-4.0), 1e-6);
    EXPECT_NEAR(one.GetWeights()[1] * one.GetNormaliser(), 1.0, 1e-6);
    ZSmoothingKernel box(3.5);
    box.Build(3.5, 1.0);
    ASSERT_EQ(box.GetTapCount(), 9);
    for (int32_t t = 0; t < 9; ++t)
        EXPECT_NEAR(box.GetWeights()[t], 1.0 / 9.0, 1e-6);
    // Narrowed, then below one tap per side: the last kernel built stays, though its storage kept the wide size.
    box.Build(10.0, 0.0);
    box.Build(2.0, 0.0);
    box.Build(0.0, 0.0);
    EXPECT_EQ(box.GetTapCount(), 5);
    // Freed, no kernel is left.
    box.Free();
    EXPECT_EQ(box.GetTapCount(), 0);
}

// Both passes against their formulas; the FFT form of a wide kernel equals its direct form, and a constant stays
// constant to the ends.
TEST_F(ZSpectrumSmootherTest, AverageAndMaximumFollowTheirFormulas)
{
    std::vector<float> src = Noise(1024, 3, 1.0f);
    for (float& x : src)
        x = std::fabs(x) + 0.01f;
    for (const double width : {1.5, 7.3, 30.2, 31.0, 51.2, 200.0})
    {
        ZSmoothingKernel kernel(width);
        std::vector<float> average(1024), direct(1024), maximum(1024);
        kernel.ApplyAverage(src.data(), average.data(), 1024, true);
        kernel.ApplyAverage(src.data(), direct.data(), 1024, false);
        kernel.ApplyMaximum(src.data(), maximum.data(), 1024);
        const std::vector<double> expectedAverage = Reference(src, width, false);
        const std::vector<double> expectedMaximum = Reference(src, width, true);
        for (int32_t j = 0; j < 1024; ++j)
        {
            ASSERT_NEAR(average[size_t(j)], expectedAverage[size_t(j)], 1e-5) << width << " " << j;
            ASSERT_NEAR(direct[size_t(j)], expectedAverage[size_t(j)], 1e-5) << width << " " << j;
            ASSERT_NEAR(maximum[size_t(j)], expectedMaximum[size_t(j)], 1e-5) << width << " " << j;
        }
        std::vector<float> flat(1024, 0.7f);
        kernel.ApplyAverage(flat.data(), flat.data(), 1024, true);
        for (float v : flat)
            ASSERT_NEAR(v, 0.7f, 1e-5f) << width;
    }
    // A lone spike keeps its height and spreads by the unnormalised weights.
    std::vector<float> spike(200, 0.0f);
    spike[100] = 1.0f;
    ZSmoothingKernel kernel(10.0);
    kernel.ApplyMaximum(spike.data(), spike.data(), 200);
    for (int32_t d = 0; d <= 10; ++d)
        EXPECT_NEAR(spike[size_t(100 + d)], Weight(10.0, d), 1e-6) << d;
}

// Each point takes its value between the two kernels the squared envelope names: 0 the narrowest everywhere, 1
// the widest, 0.5 a quarter of the way along the set.
TEST_F(ZSpectrumSmootherTest, TheEnvelopeChoosesTheKernelOfEachPoint)
{
    std::vector<float> src = Noise(1024, 5, 1.0f);
    for (float& x : src)
        x = std::fabs(x);
    for (const double level : {0.0, 1.0, 0.5})
    {
        ZSpectrumSmoother smoother;
        smoother.SetRange(2.0, 64.0);
        const int32_t count = smoother.GetKernelCount();
        ASSERT_EQ(count, 6);
        smoother.SmoothnessEnv.ClearPoints();
        smoother.SmoothnessEnv.AddPoint(new ZEnvelopePoint(0.0, level, 0.0));
        smoother.SmoothnessEnv.AddPoint(new ZEnvelopePoint(1.0, level, 0.0));
        std::vector<float> out(1024);
        smoother.ProcessAverage(src.data(), out.data(), 1024);
        const double f = level * level * double(count - 1);
        const int32_t i = std::min(int32_t(f), count - 1);
        std::vector<float> a(1024), b(1024);
        smoother.GetKernel(i).ApplyAverage(src.data(), a.data(), 1024, true);
        smoother.GetKernel(std::min(i + 1, count - 1)).ApplyAverage(src.data(), b.data(), 1024, true);
        for (int32_t j = 0; j < 1024; ++j)
        {
            ASSERT_NEAR(smoother.GetPositions()[j], f, 1e-6) << level;
            const double e = i >= count - 1 ? b[size_t(j)] : a[size_t(j)] + (f - i) * (b[size_t(j)] - a[size_t(j)]);
            ASSERT_NEAR(out[size_t(j)], e, 1e-5) << level << " " << j;
        }
    }
    // No kernel copies; one kernel ignores the envelope.
    ZSpectrumSmoother none;
    std::vector<float> out(1024);
    none.ProcessMaximum(src.data(), out.data(), 1024);
    EXPECT_EQ(out, src);
}
}  // namespace smoothertest
