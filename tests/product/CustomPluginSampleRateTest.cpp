// The sample rates the product serves: below 8 kHz its filter designs turn unstable, so the adapters refuse those
// rates (VST 3 answers setupProcessing with false; VST 2 keeps the rate it had, answers -1 and is silent until a
// rate it serves comes); at both ends of the range it
// accepts, an impulse through every control at either end dies away.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"
#include "product/CustomPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

void QuietRates(const ZString&) {}

class CustomPluginSampleRate : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietRates); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_F(CustomPluginSampleRate, Vst3RefusesRatesBelowTheRange)
{
    for (double rate : {1000.0, 3500.0, 7999.0})
    {
        hostrender::Vst3Plugin plugin;
        plugin.Initialize();
        EXPECT_EQ(plugin.Setup(rate, 512, false), platform::vst3::kResultFalse) << rate;
        EXPECT_NE(plugin.Adapter().GetPlugin().GetSampleRate(), rate);
    }
    for (double rate : {CustomPlugin::kLowestRate, 44100.0, CustomPlugin::kHighestRate})
    {
        hostrender::Vst3Plugin plugin;
        plugin.Initialize();
        EXPECT_EQ(plugin.Setup(rate, 512, false), platform::vst3::kResultOk) << rate;
        EXPECT_EQ(plugin.Adapter().GetPlugin().GetSampleRate(), rate);
    }
    EXPECT_EQ(hostrender::Vst3Plugin().Setup(CustomPlugin::kHighestRate * 2, 512, false), platform::vst3::kResultFalse);
}

TEST_F(CustomPluginSampleRate, Vst2KeepsTheLastRateItServes)
{
    hostrender::Vst2Plugin plugin;
    plugin.Open(48000.0, 512);
    plugin.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 2000.0f);
    plugin.Resume();
    ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(plugin.Effect());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetPlugin().GetSampleRate(), 48000.0);
}

// Noise through a plug-in at a rate it does not serve: every output sample is zero in both formats, whether it
// never had a rate or served one before (a refused rate never leaves a channel passed through).
hostrender::Channels NoiseBlocks(int32_t frames)
{
    hostrender::Channels noise(2, std::vector<float>(size_t(frames)));
    uint32_t state = 1;
    for (auto& channel : noise)
        for (float& x : channel)
            x = float(int32_t(state = state * 1664525u + 1013904223u)) * 0x1p-32f;
    return noise;
}

double Peak(const hostrender::Channels& channels)
{
    double peak = 0.0;
    for (const auto& channel : channels)
        for (float x : channel)
            peak = std::max(peak, double(std::fabs(x)));
    return peak;
}

TEST_F(CustomPluginSampleRate, RatesOutsideTheRangeAreSilentInBothFormats)
{
    for (double rate : {4000.0, 7999.0, 768001.0, 1536000.0})
        for (bool servedBefore : {false, true})
        {
            SCOPED_TRACE(std::to_string(rate) + (servedBefore ? ", after 48 kHz" : ", fresh"));
            const hostrender::Channels noise = NoiseBlocks(2048);
            {
                hostrender::Vst2Plugin plugin;
                plugin.Dispatch(vst2::effOpen);
                if (servedBefore)
                {
                    EXPECT_EQ(plugin.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
                }
                // The refusal, for a host that looks.
                EXPECT_EQ(plugin.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(rate)), -1);
                plugin.Dispatch(vst2::effSetBlockSize, 0, 512);
                plugin.Resume();
                hostrender::Channels in = noise;
                hostrender::Channels out(2, std::vector<float>(noise[0].size(), 1.0f));
                for (size_t at = 0; at < noise[0].size(); at += 512)
                {
                    float* ip[2] = {in[0].data() + at, in[1].data() + at};
                    float* op[2] = {out[0].data() + at, out[1].data() + at};
                    plugin.Process(ip, op, 512);
                }
                EXPECT_EQ(Peak(out), 0.0) << "VST 2";
                // A rate it serves brings the sound back.
                EXPECT_EQ(plugin.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f), 0);
                float* ip[2] = {in[0].data(), in[1].data()};
                float* op[2] = {out[0].data(), out[1].data()};
                plugin.Process(ip, op, 512);
                EXPECT_GT(Peak(out), 0.0) << "VST 2 at 44.1 kHz again";
            }
            {
                // A host that processes although setupProcessing refused the rate.
                hostrender::Vst3Plugin plugin;
                plugin.Initialize();
                if (servedBefore)
                {
                    EXPECT_EQ(plugin.Setup(48000.0, 512, false), platform::vst3::kResultOk);
                }
                EXPECT_EQ(plugin.Setup(rate, 512, false), platform::vst3::kResultFalse);
                plugin.Activate();
                hostrender::Channels in = noise;
                hostrender::Channels out(2, std::vector<float>(noise[0].size(), 1.0f));
                for (size_t at = 0; at < noise[0].size(); at += 512)
                {
                    float* ip[2] = {in[0].data() + at, in[1].data() + at};
                    float* op[2] = {out[0].data() + at, out[1].data() + at};
                    plugin.Process(ip, op, 512, nullptr);
                }
                EXPECT_EQ(Peak(out), 0.0) << "VST 3";
            }
        }
}

// An impulse at the rate with one control at one end: finite, never above 2, and the last tenth quieter than
// the first (nothing builds up).
void ExpectDiesAway(double rate, const std::vector<int32_t>& rows, double value, double seconds)
{
    const int32_t total = int32_t(seconds * rate);
    hostrender::Channels input(2, std::vector<float>(size_t(total), 0.0f));
    input[0][0] = input[1][0] = 0.5f;
    hostrender::RenderSpec spec;
    spec.rate = rate;
    spec.block = 512;
    spec.input = &input;
    for (int32_t row : rows)
        spec.upFront.push_back({row, value, 0});
    const std::string what =
        "rows from " + std::to_string(rows.empty() ? -1 : rows[0]) + " at " + std::to_string(value);
    const hostrender::Channels out = hostrender::RenderVst3(spec);
    ASSERT_EQ(out.size(), 2u);
    double peak = 0.0;
    for (const auto& channel : out)
        for (float x : channel)
        {
            ASSERT_TRUE(std::isfinite(x)) << what;
            peak = std::max(peak, double(std::fabs(x)));
        }
    EXPECT_LE(peak, 2.0) << what;
    const int32_t tenth = total / 10;
    EXPECT_LE(hostrender::Energy(out, total - tenth, total), hostrender::Energy(out, 0, tenth) + 1e-12) << what;
}

class CustomPluginLowestRate : public CustomPluginSampleRate, public ::testing::WithParamInterface<std::vector<int32_t>>
{
};

// Groups of controls moved together to either end (renders are costly); none: the defaults.
TEST_P(CustomPluginLowestRate, EveryControlStaysStable)
{
    for (double value : {0.0, 1.0})
        ExpectDiesAway(CustomPlugin::kLowestRate, GetParam(), value, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CustomPluginLowestRate,
    ::testing::Values(std::vector<int32_t>{}, std::vector<int32_t>{0}, std::vector<int32_t>{2}, std::vector<int32_t>{3},
                      std::vector<int32_t>{1, 4, 5, 6, 7}, std::vector<int32_t>{8, 10, 11, 12, 13},
                      std::vector<int32_t>{9, 14, 15, 16, 17}, std::vector<int32_t>{18, 19, 20, 21, 22},
                      std::vector<int32_t>{23, 24, 25, 26, 27}, std::vector<int32_t>{28, 29, 30, 31, 32},
                      std::vector<int32_t>{33, 34, 35, 36, 37}, std::vector<int32_t>{38, 39, 40}));

// At the highest rate the controls that move filters and line lengths (a render there is costly).
TEST_F(CustomPluginSampleRate, FiltersAndLinesStayStableAtTheHighestRate)
{
    ExpectDiesAway(CustomPlugin::kHighestRate, {}, 0.0, 0.1);
    for (double value : {0.0, 1.0})
        ExpectDiesAway(CustomPlugin::kHighestRate, {15, 16, 17, 22, 29, 34, 35}, value, 0.1);
}
}  // namespace
