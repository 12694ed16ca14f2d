/*
 * Checks two ways of splitting a signal into bands without filters. The level curve turns a
 * measured level in dB into a gain for each band, while the stereo weights divide the signal by
 * its place in the panorama or between mid and side. For the weights the bands must add back up to
 * the input, and weights changed while running must glide over one block.
 */
#include "library/dsp/crossover/ZLevelSplitCurve.h"
#include "library/dsp/crossover/ZStereoBandWeights.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZStereoAndLevelSplitTest : public DspTest
{
};
}  // namespace

TEST_F(ZStereoAndLevelSplitTest, LevelCurveOfTwoBands)
{
    // Limit position 0.5, slope parameter 0.5 (curve argument 10 * 0.125 + 0.1 = 1.35).
    const double t = CrossoverThresholdDb(0.5);
    // The position maps to 40 * log10(0.5) = -12.041 dB. For 0.005 the same formula gives about
    // -92 dB, which is held at -80 below.
    EXPECT_NEAR(t, -12.041, 1e-3);
    ZLevelSplitCurve curve;
    // The slope goes in negative and comes back as 1.35, so its sign does not matter to the curve.
    curve.Set(2, &t, -1.35);
    EXPECT_DOUBLE_EQ(curve.GetSlope(), 1.35);
    EXPECT_NEAR(curve.BandGainDb(0, t), -6.0, 1e-9);
    EXPECT_NEAR(curve.BandGainDb(1, t), -6.0, 1e-9);
    // Above the threshold band 0 falls along a line: 1.35 * -12.041 - 6 is about -22.26 dB.
    EXPECT_NEAR(curve.BandGainDb(0, 0.0), 1.35 * (t - 0.0) - 6.0, 1e-9);
    EXPECT_NEAR(curve.BandGainDb(0, 0.0), -22.26, 0.01);
    EXPECT_NEAR(curve.BandGainDb(1, 0.0), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(CrossoverThresholdDb(0.005), -80.0);
    // Applied per sample, in place.
    std::vector<float> x(4, 1.0f);
    const float levels[4] = {float(t), float(t), 0.0f, -80.0f};
    // The last level, -80 dB, lies far below the threshold, where the line of band 0 would give a
    // boost of about 86 dB. The gain stops at 0 dB, so x[3] remains 1.
    curve.ApplyBand(0, x.data(), x.data(), 4, levels);
    EXPECT_NEAR(x[0], std::pow(10.0, -6.0 / 20.0), 1e-5);
    EXPECT_NEAR(x[3], 1.0f, 1e-6);
    // One band copies.
    ZLevelSplitCurve single;
    // A single band has no limits, so the pointer may be null.
    single.Set(1, nullptr, 1.0);
    std::vector<float> y(4, 0.5f);
    std::vector<float> z(4);
    single.ApplyBand(0, y.data(), z.data(), 4, levels);
    EXPECT_EQ(z, y);
}

TEST_F(ZStereoAndLevelSplitTest, PanoramaWeightsOfTwoBandsReturnTheInput)
{
    ZStereoBandWeights weights;
    const double position = 0.5;
    weights.Setup(2, &position, false);
    // The weights of each side sum to 1 over the bands, 2/3 + 1/3, and that is what makes the band
    // outputs add up to the input.
    EXPECT_NEAR(weights.GetFirst(0), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(weights.GetFirst(1), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(weights.GetSecond(0), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(weights.GetSecond(1), 2.0 / 3.0, 1e-12);
    const std::vector<float> left = Noise(300, 1);
    const std::vector<float> right = Noise(300, 2);
    std::vector<float> sumL(300, 0.0f), sumR(300, 0.0f), l(300), r(300);
    for (int32_t b = 0; b < 2; ++b)
    {
        weights.ApplyBand(b, left.data(), right.data(), l.data(), r.data(), 300);
        for (size_t i = 0; i < 300; ++i)
        {
            sumL[i] += l[i];
            sumR[i] += r[i];
        }
    }
    for (size_t i = 0; i < 300; ++i)
    {
        ASSERT_NEAR(sumL[i], left[i], 1e-6);
        ASSERT_NEAR(sumR[i], right[i], 1e-6);
    }
}

TEST_F(ZStereoAndLevelSplitTest, MidSideWeightsOfThreeBandsSumToHalfAndReturnTheInput)
{
    ZStereoBandWeights weights;
    const double positions[2] = {0.3, 0.8};
    weights.Setup(3, positions, true);
    double first = 0.0, second = 0.0;
    for (int32_t b = 0; b < 3; ++b)
    {
        first += weights.GetFirst(b);
        second += weights.GetSecond(b);
    }
    // Half is enough here because mid and side overlap: 0.5 * (L + R) + 0.5 * (L - R) = L, and
    // with a minus between them the same terms give R.
    EXPECT_NEAR(first, 0.5, 1e-12);
    EXPECT_NEAR(second, 0.5, 1e-12);
    const std::vector<float> left = Noise(200, 3);
    const std::vector<float> right = Noise(200, 4);
    std::vector<float> sumL(200, 0.0f), sumR(200, 0.0f), l(200), r(200);
    for (int32_t b = 0; b < 3; ++b)
    {
        weights.ApplyBand(b, left.data(), right.data(), l.data(), r.data(), 200);
        for (size_t i = 0; i < 200; ++i)
        {
            sumL[i] += l[i];
            sumR[i] += r[i];
        }
    }
    for (size_t i = 0; i < 200; ++i)
    {
        ASSERT_NEAR(sumL[i], left[i], 1e-5);
        ASSERT_NEAR(sumR[i], right[i], 1e-5);
    }
}

TEST_F(ZStereoAndLevelSplitTest, NewWeightsRampOnlyAtAnUnchangedBandCount)
{
    ZStereoBandWeights weights;
    // The room is reserved up front so that the Setup inside the probe below has nothing to
    // allocate.
    weights.Reserve(6);
    const double a = 0.5;
    const double b = 0.0;
    // The first setup has no earlier weights to start from and therefore applies without a ramp.
    weights.Setup(2, &a, false);
    EXPECT_FALSE(weights.IsRampPending(0));
    EXPECT_REALTIME_SAFE(weights.Setup(2, &b, false));
    EXPECT_TRUE(weights.IsRampPending(0));
    const std::vector<float> ones(100, 1.0f);
    std::vector<float> l(100), r(100);
    weights.ApplyBand(0, ones.data(), ones.data(), l.data(), r.data(), 100);
    // Position 0 gives the left weights (1/2, 1/2): band 0 moves from 2/3 towards 1/2 over the block.
    EXPECT_NEAR(l[0], 2.0 / 3.0, 1e-6);
    // The ramp moves by 1/100 of the difference per sample and starts at the old weight, so sample
    // 99 has gone 99/100 of the way, to about 0.5017. Applying the band uses up its pending ramp.
    EXPECT_NEAR(l[99], 2.0 / 3.0 + 0.99 * (0.5 - 2.0 / 3.0), 1e-5);
    EXPECT_FALSE(weights.IsRampPending(0));
    // Another band count, or a reset, applies at once.
    const double three[2] = {0.2, 0.6};
    weights.Setup(3, three, false);
    EXPECT_FALSE(weights.IsRampPending(0));
    weights.Forget();
    weights.Setup(3, three, false);
    EXPECT_FALSE(weights.IsRampPending(1));
}
