// Gain, pan and mix ramps and the meter parameters.
#include "library/params/host/ZAudioPluginBase.h"

#include "library/kernels/ZVectorKernels.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using testsupport::TestPlugin;

namespace
{
struct Stereo
{
    explicit Stereo(int32_t n, float l = 1, float r = 1) : left(size_t(n), l), right(size_t(n), r) {}
    float* const* Pointers()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

ZGainParameter MakeGain(double value)
{
    return ZGainParameter(std::make_unique<ZBoundGain>(ZValueBinding<double>(value), 0, 2), true);
}

// Moves the effective value as processing would see it after an automation change.
void Move(ZValueParameter& parameter, double from, double to)
{
    parameter.SetPreviousEffective(from);
    parameter.StoreEffective(to);
}

struct Fixture
{
    Fixture()
    {
        plugin.SetChannelCount(2);
        plugin.SetSampleRate(48000);
    }
    TestPlugin plugin;
};
}

TEST(ZGainRamps, UnityGainCopiesOrDoesNothing)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    Stereo in(16, 0.5f, -0.5f), out(16, 9, 9);
    f.plugin.ApplyGainRamp(gain, in.Pointers(), out.Pointers(), 16, 1.0, false);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    f.plugin.ApplyGainRampInPlace(gain, in.Pointers(), 16, 1.0);
    EXPECT_EQ(in.left[3], 0.5f);
}

TEST(ZGainRamps, AGainChangeRampsLinearlyInLinearGain)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    Move(gain, 1, std::sqrt(2.0));
    Stereo block(100);
    f.plugin.ApplyGainRampInPlace(gain, block.Pointers(), 100, 1.0);
    EXPECT_FLOAT_EQ(block.left[0], 1.0f);
    EXPECT_NEAR(block.left[50], 1.5, 1e-5);
    EXPECT_NEAR(block.right[99], 1.99, 1e-5);
    // The next block starts where this one ended: constant.
    Stereo next(4);
    f.plugin.ApplyGainRampInPlace(gain, next.Pointers(), 4, 1.0);
    EXPECT_FLOAT_EQ(next.left[0], 2.0f);
    EXPECT_FLOAT_EQ(next.left[3], 2.0f);
}

TEST(ZGainRamps, AccumulatingAndPoweredGains)
{
    Fixture f;
    ZGainParameter gain = MakeGain(0.5);
    gain.CommitEffective();
    Stereo in(8, 1, 1), out(8, 1, 1);
    f.plugin.ApplyGainRamp(gain, in.Pointers(), out.Pointers(), 8, 1.0, true);
    EXPECT_FLOAT_EQ(out.left[5], 1.25f);
    Stereo block(8, 1, 1);
    f.plugin.ApplyGainRampPowerInPlace(gain, block.Pointers(), 8, 1.0, 2.0);
    EXPECT_FLOAT_EQ(block.left[0], 0.0625f);
}

TEST(ZGainRamps, APanRampStopsAtTheEdge)
{
    Fixture f;
    ZValueParameter pan(-2, 2, 0);
    Move(pan, 0.9, 1.5);
    Stereo in(10, 1, 1), rampOut(10), stepOut(10);
    f.plugin.ApplyPanRamped(pan, in.left.data(), in.right.data(), rampOut.left.data(), rampOut.right.data(), 10, false);
    EXPECT_EQ(pan.GetPreviousEffective(), 1.5);
    // The same kernel with the documented step: (1 - 0.9) / n from 0.9.
    ZVectorKernels::PanStereoRamp(stepOut.left.data(), stepOut.right.data(), in.left.data(), in.right.data(), 10, 1.0f,
                                  0.0f, 0.9f, 0.01f, false, nullptr);
    EXPECT_EQ(rampOut.left, stepOut.left);
    EXPECT_EQ(rampOut.right, stepOut.right);
    // Unchanged at the centre: a copy.
    ZValueParameter centre(-1, 1, 0);
    centre.CommitEffective();
    Stereo copy(10, 3, 3);
    f.plugin.ApplyPanRamped(centre, in.left.data(), in.right.data(), copy.left.data(), copy.right.data(), 10, false);
    EXPECT_EQ(copy.left, in.left);
}

TEST(ZGainRamps, EqualPowerMixAndCompensatedBlend)
{
    Fixture f;
    ZValueParameter mix(0, 1, 0.5);
    mix.CommitEffective();
    Stereo dry(8, 1, 1), wet(8, 1, 1);
    f.plugin.MixDryWetRamped(mix, dry.Pointers(), wet.Pointers(), 8, true);
    EXPECT_NEAR(wet.left[0], 2 * 0.70710677, 1e-6);

    ZValueParameter blend(0, 2, 1);
    blend.CommitEffective();
    Stereo first(8, 1, 1), second(8, 0, 0);
    f.plugin.BlendTwoSignalsRamped(blend, first.Pointers(), second.Pointers(), 8, true);
    EXPECT_NEAR(second.left[4], 0.70710677, 1e-6);
    Stereo first2(8, 0, 0), second2(8, 1, 1);
    f.plugin.BlendTwoSignalsRamped(blend, first2.Pointers(), second2.Pointers(), 8, true);
    EXPECT_NEAR(second2.left[4], 0.70710677, 1e-6);
}

TEST(ZGainRamps, AMixRampOverALongBlockUsesBoundedScratch)
{
    Fixture f;
    ZValueParameter mix(0, 1, 0);
    Move(mix, 0, 1);
    Stereo dry(5000, 1, 1), wet(5000, 0, 0);
    f.plugin.MixDryWetRamped(mix, dry.Pointers(), wet.Pointers(), 5000, false);
    // Wet weight w = i / n, dry weight 1 - w, seamless across the scratch chunks.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR(wet.left[size_t(i)], 1 - i / 5000.0, 1e-6) << i;
    EXPECT_EQ(mix.GetPreviousEffective(), 1);
}

TEST(ZGainRamps, MetersHoldPeaksAndFall)
{
    Fixture f;
    ZValueParameter inDb(-100, 0, -20);
    f.plugin.UpdateMeterLinear(inDb, -60, 480);
    EXPECT_NEAR(inDb.GetCurrentValue(), -20.4, 1e-9);
    EXPECT_NEAR(inDb.GetEffectiveValue(), -20.4, 1e-9);
    f.plugin.UpdateMeterLinear(inDb, -3, 480);
    EXPECT_EQ(inDb.GetCurrentValue(), -3);

    ZValueParameter in(0, 2, 1);
    f.plugin.UpdateMeterExponential(in, 0, 48000);
    EXPECT_NEAR(in.GetCurrentValue(), std::exp(-1.0), 1e-9);

    ZValueParameter reduction(-60, 0, -6);
    f.plugin.UpdateMeterReduction(reduction, 1.0, 480);
    const double a = std::pow(10.0, -6.0 / 20);
    EXPECT_NEAR(reduction.GetCurrentValue(), 20 * std::log10(1 - std::exp(-480.0 / 48000) * (1 - a)), 1e-9);
}

TEST(ZGainRamps, StereoAmountCrossMixes)
{
    Fixture f;
    ZValueParameter amount(-1, 1, 0);
    amount.CommitEffective();
    Stereo block(8, 1, -1);
    f.plugin.ApplyStereoAmountRamped(amount, block.left.data(), block.right.data(), 8, false);
    EXPECT_EQ(block.left[0], 1);
    EXPECT_EQ(block.right[0], -1);
}

TEST(ZGainRamps, RampsAreRealtimeSafe)
{
    Fixture f;
    ZGainParameter gain = MakeGain(1);
    ZValueParameter pan(-1, 1, 0), mix(0, 1, 0.3), meter(-100, 0, -50);
    Stereo a(4096), b(4096);
    auto run = [&]
    {
        Move(gain, 1, 1.2);
        Move(pan, 0, 0.5);
        Move(mix, 0.3, 0.7);
        f.plugin.ApplyGainPanRamped(gain, pan, a.Pointers(), b.Pointers(), 4096, 1.0, 0.0, false);
        f.plugin.MixDryWetRamped(mix, a.Pointers(), b.Pointers(), 4096, true);
        f.plugin.UpdateMeterLinear(meter, -10, 4096);
    };
    EXPECT_REALTIME_SAFE(run());
}
