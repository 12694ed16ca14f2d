// The multiband limiter: six band-mode limiters and the saturation master, the band threshold offsets by slope
// and crossovers, the two compensation modes over the six-band sum, the clip level, the parameter rename, its
// stored keys, and its audio path (finite, block-size independent, realtime safe).
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "tests/modules/limiter/ZDynamicsPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace limitertest;

namespace
{
// Crossovers spread evenly on the logarithmic axis: band i covers 1.30103 + i / 2 .. 1.30103 + (i + 1) / 2.
void SpreadEvenly(ZLimiterMBPlugin& p)
{
    for (int32_t j = 0; j < 5; ++j)
        p.BandLimits[j]->Assign(ZBandLimitParameter::kLog10Min + 0.5 * double(j + 1));
}

void SetSlope(ZLimiterMBPlugin& p, double db)
{
    Set(p.slope, db);
    p.UpdateBandOffsets();
}
}  // namespace

TEST(ZLimiterMBPlugin, SixBandModeLimitersAndASaturationMaster)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    EXPECT_EQ(p.GetName(), ZString("ZLimiterMB"));
    EXPECT_EQ(p.GetCategory(), ZString("Dynamics"));
    EXPECT_EQ(p.GetModuleName(), ZString("ZLimiterMB"));
    EXPECT_EQ(p.GetInputPortCount(), 2);
    ASSERT_EQ(p.GetBandPluginCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
    {
        ZDynamicsPlugin& band = p.GetLimiterBand(i);
        EXPECT_TRUE(band.IsBandMode());
        EXPECT_EQ(band.GetHostPlugin(), &p);
        EXPECT_EQ(band.GetThresholdFactor(), &p.BandThresholdFactor);
        EXPECT_TRUE(band.IsLean());
        // Relative threshold and output gain instead of input gain, ceiling and absolute threshold.
        EXPECT_DOUBLE_EQ(band.threshold.GetValue().GetMinimum(), -12.0);
        EXPECT_EQ(band.saturation.GetName(false), ZString("Saturation"));
        EXPECT_EQ(band.inputGain.GetOwner(), nullptr);
    }
    ASSERT_NE(p.GetMasterPlugin(), nullptr);
    EXPECT_NE(dynamic_cast<ZSaturatorPlugin*>(p.GetMasterPlugin()), nullptr);
    EXPECT_EQ(p.GetMasterPlugin()->GetHostPlugin(), &p);
    EXPECT_DOUBLE_EQ(p.slope.GetCurrentValue(), -3.0);
    EXPECT_DOUBLE_EQ(p.slope.GetValue().GetMinimum(), -12.0);
    EXPECT_DOUBLE_EQ(p.slope.GetValue().GetMaximum(), 12.0);
    EXPECT_EQ(p.limiterMode.FormatValue(), ZString("Manual"));
    EXPECT_EQ(p.limiterMode.FormatPosition(0.5), ZString("Automatic output gain compensation"));
    EXPECT_EQ(p.limiterMode.FormatPosition(1.0), ZString("Automatic threshold compensation"));
}

TEST(ZLimiterMBPlugin, BandOffsetsFollowTheBandCountTheSlopeAndTheCrossovers)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    SetSlope(p, 0.0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(p.GetLimiterBand(i).thresholdOffset, -7.2, 1e-12);
    SpreadEvenly(p);
    SetSlope(p, 6.0);
    EXPECT_NEAR(p.GetLimiterBand(0).thresholdOffset, -6.7, 1e-9);
    EXPECT_NEAR(p.GetLimiterBand(5).thresholdOffset, -1.7, 1e-9);
    SetSlope(p, -6.0);
    EXPECT_NEAR(p.GetLimiterBand(0).thresholdOffset, -1.7, 1e-9);
    EXPECT_NEAR(p.GetLimiterBand(5).thresholdOffset, -6.7, 1e-9);
    // The band's threshold in use: T = 10^((Threshold + offset) / 20) once the band has updated.
    rig.Setup();
    EXPECT_NEAR(p.GetLimiterBand(5).GetLinearThreshold(), std::pow(10.0, -6.7 / 20.0), 1e-9);
}

TEST(ZLimiterMBPlugin, CompensationModesScaleTheOutputOrTheThresholdsBySixBands)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    SetSlope(p, 0.0);
    const double d = 6.0 * std::pow(10.0, -7.2 / 20.0);
    p.limiterMode.Set(1);
    p.UpdateBandOffsets();
    EXPECT_DOUBLE_EQ(p.BandThresholdFactor, 1.0);
    EXPECT_FLOAT_EQ(p.OutputScale, float(1.0 / d));
    EXPECT_NEAR(p.OutputScale, 0.38, 0.01);
    p.limiterMode.Set(2);
    p.UpdateBandOffsets();
    EXPECT_FLOAT_EQ(p.OutputScale, 1.0f);
    EXPECT_NEAR(p.BandThresholdFactor, 1.0 / d, 1e-12);
    rig.Setup();
    EXPECT_NEAR(p.GetLimiterBand(0).GetLinearThreshold(), std::pow(10.0, -7.2 / 20.0) / d, 1e-9);
    // Back to Manual: both factors are 1 and every band is marked for an update.
    for (int32_t i = 0; i < 6; ++i)
        p.GetLimiterBand(i).TakeProcessingUpdatePending();
    p.limiterMode.Set(0);
    EXPECT_TRUE(p.UpdateBandOffsets());
    EXPECT_DOUBLE_EQ(p.BandThresholdFactor, 1.0);
    EXPECT_FLOAT_EQ(p.OutputScale, 1.0f);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(p.GetLimiterBand(i).TakeProcessingUpdatePending());
    // Steady settings mark nothing.
    EXPECT_FALSE(p.UpdateBandOffsets());
}

TEST(ZLimiterMBPlugin, ClipLevelIsTheMastersWhileTheMasterIsOn)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    p.MasterEnabled = true;
    EXPECT_DOUBLE_EQ(p.GetOutputCeiling(), p.GetMasterPlugin()->GetOutputCeiling());
    p.MasterEnabled = false;
    EXPECT_DOUBLE_EQ(p.GetOutputCeiling(), -1.0);
}

TEST(ZLimiterMBPlugin, ThresholdIsRenamedToTheSaturationThreshold)
{
    MBRig rig;
    ZString name("Threshold");
    EXPECT_TRUE(rig.plugin->RenameParameter(name));
    EXPECT_EQ(name, ZString("Saturation - Threshold"));
    ZString other("Slope");
    EXPECT_FALSE(rig.plugin->RenameParameter(other));
    EXPECT_EQ(other, ZString("Slope"));
}

TEST(ZLimiterMBPlugin, StoresSlopeAndModeByText)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    p.limiterMode.Set(2);
    Set(p.slope, 6.0);
    ZXMLNode saved("LimiterMB");
    ZStoreContext save{ZStoreContext::kSaving, &saved};
    p.StoreLock(save);
    EXPECT_EQ(saved.GetAttributeText("LimiterMode", ZString()), ZString("Automatic threshold compensation"));
    EXPECT_EQ(saved.GetAttributeText("LimiterSlope", ZString()).ToDouble(), 6.0);

    MBRig other;
    ZStoreContext load{0, &saved};
    other.plugin->StoreLock(load);
    EXPECT_EQ(other.plugin->limiterMode.Get(), 2);
    EXPECT_DOUBLE_EQ(other.plugin->slope.GetCurrentValue(), 6.0);

    // An unknown text loads as Manual; an absent one leaves the mode; an absent slope is -3 dB.
    ZXMLNode odd("LimiterMB");
    odd.SetAttribute("LimiterMode", ZVariant(ZString("automatic OUTPUT gain compensation")));
    ZStoreContext loadOdd{0, &odd};
    other.plugin->StoreLock(loadOdd);
    EXPECT_EQ(other.plugin->limiterMode.Get(), 1);
    ZXMLNode empty("LimiterMB");
    ZStoreContext loadEmpty{0, &empty};
    other.plugin->StoreLock(loadEmpty);
    EXPECT_EQ(other.plugin->limiterMode.Get(), 1);
    EXPECT_DOUBLE_EQ(other.plugin->slope.GetCurrentValue(), -3.0);
    ZXMLNode unknown("LimiterMB");
    unknown.SetAttribute("LimiterMode", ZVariant(ZString("Loud")));
    ZStoreContext loadUnknown{0, &unknown};
    other.plugin->StoreLock(loadUnknown);
    EXPECT_EQ(other.plugin->limiterMode.Get(), 0);
}

TEST(ZLimiterMBPlugin, BandSaturationScalesTheSoftCurveToTheBandThreshold)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    ZDynamicsPlugin& band = p.GetLimiterBand(0);
    // T = 0.5: threshold + offset = 20 log10 0.5.
    Set(band.threshold, 20.0 * std::log10(0.5) - band.thresholdOffset);
    Set(band.kneeSize, 0.0);
    Set(band.saturation, 1.0);
    band.ApplySettingsNow();
    ASSERT_NEAR(band.GetLinearThreshold(), 0.5, 1e-12);
    // The amount ramps in over the first block; a second block sees it whole.
    const int32_t n = 512;
    Signal in(2, std::vector<float>(n, 0.5f));
    Signal out(2, std::vector<float>(n));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    band.ProcessBasicPlugin(ip, op, n);
    band.ProcessBasicPlugin(ip, op, n);
    ZWaveshaperStage shaper;
    shaper.Setup(0, 0.0, true, true);
    ZWaveshaperState state;
    std::vector<float> ones(size_t(2 * n), 1.0f);
    shaper.ProcessRamp(state, ones.data(), ones.data(), 2 * n, 1.0, 0.0);
    EXPECT_NEAR(out[0][size_t(n - 1)], 0.5f * ones[size_t(2 * n - 1)], 1e-5f);
    EXPECT_LT(out[0][size_t(n - 1)], 0.5f);
}

TEST(ZLimiterMBPlugin, ProcessesLoudNoiseTheSameForEveryBlockSize)
{
    const auto in = Noise(2.0, 12000, 21);
    Signal reference;
    for (int32_t block : {4096, 1, 5, 64, 1000, 1024, 1025})
    {
        SCOPED_TRACE(block);
        MBRig rig;
        ZLimiterMBPlugin& p = *rig.plugin;
        p.limiterMode.Set(1);
        Set(p.slope, 3.0);
        for (int32_t i = 0; i < 6; ++i)
        {
            Set(p.GetLimiterBand(i).attack, 0.001 * double(i + 1));
            Set(p.GetLimiterBand(i).saturation, 0.1 * double(i));
        }
        rig.Setup();
        const auto out = rig.Run(in, block);
        for (const auto& c : out)
            for (float v : c)
                ASSERT_TRUE(std::isfinite(v));
        if (reference.empty())
        {
            reference = out;
            // Three bands are active: the third band's 3 ms look-ahead leads.
            EXPECT_GE(p.GetLatency(), 144);
            continue;
        }
        EXPECT_EQ(FirstDifference(out, reference), -1);
    }
}

TEST(ZLimiterMBPlugin, EveryParameterAutomatedEveryBlockAllocatesNothing)
{
    MBRig rig;
    ZLimiterMBPlugin& p = *rig.plugin;
    const auto in = Noise(2.0, 256, 4);
    Signal out(2, std::vector<float>(256));
    float* ip[4] = {const_cast<float*>(in[0].data()), const_cast<float*>(in[1].data()), nullptr, nullptr};
    float* op[2] = {out[0].data(), out[1].data()};
    rig.adapter.ProcessAudio(ip, op, 256);
    for (int32_t step = 0; step < 120; ++step)
    {
        Set(p.slope, -12.0 + double(step % 25));
        p.limiterMode.Set(step % 3);
        for (int32_t b = 0; b < 6; ++b)
        {
            ZDynamicsPlugin& band = p.GetLimiterBand(b);
            const auto ranges = ValueRanges(band);
            for (size_t i = 0; i < ranges.size(); ++i)
            {
                const double x = std::fmod(0.29 * double(step) + 0.13 * double(i + size_t(b)), 1.0);
                Set(*ranges[i].parameter, ranges[i].minimum + x * (ranges[i].maximum - ranges[i].minimum));
            }
            Set(band.mode, (step + b) % 3);
            Set(band.character, (step + b) % 2);
        }
        EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 1 + (step * 53) % 256));
    }
}

// Band timing moved live while sound plays (no set-up in between): the bands stay aligned as a fresh set-up
// aligns them, the reported latency follows, and an impulse comes out as a set-up with those values plays it.
TEST(ZLimiterMBPlugin, BandTimingMovedLiveAlignsTheBandsAsASetUpDoes)
{
    const auto settings = [](ZLimiterMBPlugin& p)
    {
        for (int32_t i = 0; i < 6; ++i)
        {
            Set(p.GetLimiterBand(i).attack, 0.002 * double(6 - i));
            Set(p.GetLimiterBand(i).peakHold, 0.001 * double(i % 3));
            Set(p.GetLimiterBand(i).lookAhead, 0.5 + 0.5 * double(i % 4));
        }
    };
    // Quiet noise keeps every band awake (a sleeping band takes its settings when sound reaches it).
    Signal head = Noise(0.001, 4800, 31);
    Signal in = Noise(0.001, 36000, 32);
    for (auto& c : in)
        c[24000] += 0.05f;
    MBRig live;
    live.Run(head, 256);
    settings(*live.plugin);
    MBRig fresh;
    settings(*fresh.plugin);
    fresh.Setup();
    fresh.Run(head, 256);
    const auto a = live.Run(in, 256);
    const auto b = fresh.Run(in, 256);
    EXPECT_EQ(live.plugin->GetLatency(), fresh.plugin->GetLatency());
    EXPECT_GT(live.plugin->GetLatency(), 0);
    ASSERT_GE(live.plugin->GetBandCount(), 2);
    for (int32_t i = 0; i < live.plugin->GetBandCount(); ++i)
        EXPECT_EQ(live.plugin->GetLimiterBand(i).GetLatency(), fresh.plugin->GetLimiterBand(i).GetLatency()) << i;
    // Once the lines have played what they held at the change.
    double worst = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 19200; i < a[c].size(); ++i)
            worst = std::max(worst, std::fabs(double(a[c][i]) - double(b[c][i])));
    EXPECT_LT(worst, 1e-6);
}
