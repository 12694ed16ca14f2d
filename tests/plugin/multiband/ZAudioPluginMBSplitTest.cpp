#include "tests/plugin/multiband/ZMultibandTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using mbtest::MBRig;
using mbtest::ModuleOptions;

namespace
{
// A band that writes what it hears on its side-chain port (channel 0) to its output.
class SideChainEcho : public mbtest::Band
{
public:
    SideChainEcho() : mbtest::Band(0, 2) {}
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
    {
        const int32_t stride = GetChannelsPerPort();
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                outputs[c][i] = inputs[stride + c][i];
    }
};

// Two bands whose plug-ins hear the side-chain port.
class EchoModule : public ZAudioPluginMB
{
public:
    explicit EchoModule(bool usesSideChain) : ZAudioPluginMB(ZString("Echo Multiband")), uses_(usesSideChain)
    {
        DefaultBandCount = 2;
        for (int32_t b = 0; b < 2; ++b)
            AddBandPlugin(std::make_unique<SideChainEcho>());
        SetPortLayout(2, 2, 1);
    }
    int32_t AdjustChannelCount(int32_t) const override { return 2; }
    // Whether the side-chain counts as used (a modulator analysing it, for the plug-in base).
    bool UsesSideChainModulation() const override { return uses_; }

private:
    bool uses_;
};

struct EchoRig
{
    explicit EchoRig(bool usesSideChain) : plugin(usesSideChain), adapter(plugin)
    {
        plugin.Initialize();
        adapter.SetHostChannelCounts(4, 2);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(512);
        adapter.ApplyProcessingSetup(false);
        plugin.crossoverMode.GetValue().Set(0);  // complementary first-order pair: the bands add up exactly
        plugin.Setup();
    }
    EchoModule plugin;
    testsupport::TestAdapter adapter;
};
}  // namespace

TEST(ZAudioPluginMBSplit, BandsThatUseTheSideChainGetItSplitOrWholeFromTheFirstBlock)
{
    EchoRig rig(false);
    ASSERT_TRUE(rig.plugin.UsesSideChain());
    auto input = testsupport::Noise(4, 2048, 21);
    const auto out = testsupport::RunInBlocks(rig.adapter, input, 256);
    // Split side-chain: the two bands of the side-chain add up to the side-chain input.
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(out[0][i], input[2][i], 1e-5) << i;
    // With side-chain filtering off every band receives the whole side-chain: twice it in the sum.
    rig.plugin.FilterSideChain = false;
    const auto unsplit = testsupport::RunInBlocks(rig.adapter, input, 256);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(unsplit[0][i], 2.0f * input[2][i], 1e-5) << i;
}

TEST(ZAudioPluginMBSplit, ASideChainNoChildUsesIsNotUsed)
{
    // One-port bands: the side-chain goes unused, and the band inputs' side-chain slots hold the main band.
    ModuleOptions options;
    options.inputPorts = 2;
    MBRig rig(options);
    for (auto* band : rig.plugin.bands)
        band->SetPortLayout(2, 1, 1);
    rig.Setup();
    auto input = testsupport::Noise(4, 1024, 22);
    rig.Run(input, 256);
    EXPECT_FALSE(rig.plugin.UsesSideChain());
}

TEST(ZAudioPluginMBSplit, AMonoPluginGetsNoPanoramaAndNoStereoSplit)
{
    MBRig rig(ModuleOptions(), 48000, 512);
    mbtest::Module& p = rig.plugin;
    testsupport::TestAdapter& adapter = rig.adapter;
    adapter.SetHostChannelCounts(1, 1);
    adapter.ApplyProcessingSetup(false);
    ASSERT_EQ(p.GetChannelCount(), 1);
    p.crossoverType.GetValue().Set(5);
    p.BandPanoramas[0]->GetValue().Set(1.0);
    p.BandPanoramas[0]->StoreEffective(1.0);
    p.Setup();
    auto input = testsupport::Noise(1, 1024, 24);
    const auto out = testsupport::RunInBlocks(adapter, input, 256);
    // Every band receives the whole signal: three times the input.
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[0][i], 3.0f * input[0][i], 1e-5);
}

TEST(ZAudioPluginMBSplit, AHostedModuleStartsWithoutDrySignal)
{
    testsupport::GainPlugin host(ZString("Host"));
    host.Initialize();
    ModuleOptions options;
    options.features = 0x68 | 0x10;
    mbtest::Module module(options);
    host.AttachChild(module);
    EXPECT_DOUBLE_EQ(module.dry.GetValue().GetDefault(), 0.0);
    EXPECT_DOUBLE_EQ(module.dry.GetEffectiveValue(), 0.0);
    host.DetachChild(module);
    mbtest::Module alone(options);
    alone.Initialize();
    EXPECT_DOUBLE_EQ(alone.dry.GetValue().GetDefault(), 1.0);
}

TEST(ZAudioPluginMBSplit, FewerBandsAfterALoadTruncateTheDelaySets)
{
    ModuleOptions options;
    options.latencies = {0, 64, 0, 32, 0, 0};
    options.features2 = 0x41 | 0x08;
    options.defaultBandCount = 4;
    MBRig rig(options);
    EXPECT_EQ(rig.plugin.GetBandAlignDelays().GetBandCount(), 4);
    EXPECT_EQ(rig.plugin.GetBandDryDelays().GetBandCount(), 4);
    rig.plugin.SetBandCount(2);
    rig.Setup();
    EXPECT_EQ(rig.plugin.GetBandAlignDelays().GetBandCount(), 2);
    EXPECT_EQ(rig.plugin.GetBandDryDelays().GetBandCount(), 2);
    // The sleep delay follows the slowest band and the crossover.
    rig.plugin.bands[1]->sleepTail = 500;
    EXPECT_EQ(rig.plugin.GetSleepTail(), 500);
}
