#include "library/modules/dynamics/ZDynamicsMB.h"

#include "library/modules/dynamics/ZDynamics.h"
#include "tests/modules/dynamics/ZDynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// In the helpers' namespace: the test files of a batch share one translation unit.
namespace dyntest
{
namespace
{
using MBRig = ModuleRig<ZDynamicsMB>;

double Rms(const std::vector<float>& v, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}
}  // namespace

TEST(ZDynamicsMB, SixDynamicsBandsWithTheModuleAsParent)
{
    MBRig rig;
    ZDynamicsMB& p = *rig.plugin;
    EXPECT_EQ(p.GetName(), ZString("ZDynamicsMB"));
    EXPECT_EQ(p.GetCategory(), ZString("Dynamics"));
    ASSERT_EQ(p.GetBandPluginCount(), 6);
    for (int32_t b = 0; b < 6; ++b)
    {
        EXPECT_EQ(p.GetBand(b).GetHostPlugin(), &p);
        EXPECT_TRUE(p.GetBand(b).IsLean());
        EXPECT_EQ(p.GetBand(b).GetInputPortCount(), 1);
    }
    ZModule large;
    large.SetName(ZString("ZDynamicsMBLarge"));
    ZDynamicsMB named(large);
    EXPECT_EQ(named.GetName(), ZString("ZDynamicsMBLarge"));
}

TEST(ZDynamicsMB, TemporaryGainIsGivenBackByTheBandsMeanRatio)
{
    struct Case
    {
        double temp;
        bool processors;
        double ratios[3];
        double factor;
    };
    const Case cases[] = {
        {6.0, true, {2.0, 4.0, 6.0}, 0.25},
        {6.0, false, {2.0, 4.0, 6.0}, 1.0},
        {-6.0, true, {2.0, 4.0, 6.0}, 1.0},
        {6.0, true, {0.0, -1.0, 1.5}, 1.0},  // a mean below 1
        {6.0, true, {20.0, 1.0, 1.0}, 1.0 / (22.0 / 3.0)},  // 20 counts as 20
    };
    for (const Case& c : cases)
    {
        MBRig rig;
        ZDynamicsMB& p = *rig.plugin;
        p.SetBandCount(3);
        Set(p.tempGain, c.temp);
        for (int32_t b = 0; b < 6; ++b)
        {
            // Bands beyond the active ones do not count.
            Set(p.GetBand(b).ratio1, b < 3 ? c.ratios[b] : 20.0);
            Set(p.GetBand(b).processor1, c.processors);
        }
        EXPECT_NEAR(p.ComputeCompensationFactor(), c.factor, 1e-12) << c.temp << " " << c.ratios[0];
    }
}

// +6 dB in; out −6 / 4 dB: a quiet signal (below every threshold) rises by 4.5 dB.
TEST(ZDynamicsMB, TheCompensatedTemporaryGainShowsInTheOutput)
{
    MBRig rig;
    ZDynamicsMB& p = *rig.plugin;
    p.SetBandCount(3);
    p.Features = uint8_t(p.Features | ZAudioPluginMB::kFeatureTempGain);
    Set(p.tempGain, 6.0);
    const double ratios[3] = {2.0, 4.0, 6.0};
    for (int32_t b = 0; b < 3; ++b)
        Set(p.GetBand(b).ratio1, ratios[b]);
    Signal in = testsupport::Noise(2, 24000, 3);
    for (auto& c : in)
        for (float& v : c)
            v *= 0.01f;
    const Signal out = rig.Run(in, 512);
    EXPECT_NEAR(Db(Rms(out[0], 4800) / Rms(in[0], 4800)), 4.5, 0.1);
}
TEST(ZDynamicsMB, AStateWithItsBandsRoundTripsByteForByte)
{
    const auto save = [](MBRig& rig)
    {
        ZBuffer chunk;
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    };
    MBRig source;
    ZDynamicsMB& p = *source.plugin;
    p.SetBandCount(4);
    Set(p.tempGain, 3.0);
    Set(p.GetBand(1).ratio1, 6.0);
    Set(p.GetBand(2).gate, true);
    p.GetBand(3).Expander1 = true;
    p.GetBand(3).SetProcessingUpdatePending();
    // A block applies the settings (silence would let the module sleep): the bands' graphs then show their
    // curves, as in any state a host saves.
    source.Run(testsupport::Noise(2, 512, 1), 512);
    const auto chunk = save(source);
    MBRig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    target.Run(testsupport::Noise(2, 512, 1), 512);
    EXPECT_EQ(save(target), chunk);
    EXPECT_EQ(target.plugin->GetBandCount(), 4);
    EXPECT_NEAR(target.plugin->GetBand(1).ratio1.GetEffectiveValue(), 6.0, 1e-12);
    EXPECT_TRUE(target.plugin->GetBand(2).gate.GetState());
    EXPECT_TRUE(target.plugin->GetBand(3).Expander1);
}
}  // namespace dyntest
