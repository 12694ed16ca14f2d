// A single bad input sample (infinite, NaN or absurdly large) in the middle of a host block never reaches the
// engines: through VST 2 and VST 3 the output stays finite and under the ceiling, and it is the render of the same
// input with silence in that sample's place. Before, one infinity or 1e30 rang at full scale for seconds.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"
#include "library/plugin/ZAudioPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kBadRate = 48000.0;
constexpr int32_t kBadBlock = 512;
constexpr int32_t kBadTotal = int32_t(0.4 * kBadRate);
// Inside a block, not at its start.
constexpr int32_t kBadAt = 10 * kBadBlock + 137;

void QuietBadInput(const ZString&) {}

hostrender::Channels BadTone(float bad)
{
    hostrender::Channels input(2, std::vector<float>(size_t(kBadTotal), 0.0f));
    for (size_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kBadTotal; ++i)
            input[c][size_t(i)] = float(0.1 * std::sin(2.0 * M_PI * (440.0 + 110.0 * double(c)) * i / kBadRate));
    input[0][size_t(kBadAt)] = bad;
    input[1][size_t(kBadAt + 3)] = bad;
    return input;
}

hostrender::Channels BadRender(bool vst3, const hostrender::Channels& input)
{
    hostrender::RenderSpec spec;
    spec.rate = kBadRate;
    spec.block = kBadBlock;
    spec.input = &input;
    return vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
}

class CustomPluginBadInput : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietBadInput); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_P(CustomPluginBadInput, ABadSampleIsHeardAsSilence)
{
    const hostrender::Channels clean = BadRender(GetParam(), BadTone(0.0f));
    ASSERT_EQ(clean.size(), 2u);
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad :
         {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 2.0f * ZAudioPlugin::kAbsurdLevel})
    {
        const hostrender::Channels out = BadRender(GetParam(), BadTone(bad));
        ASSERT_EQ(out.size(), 2u);
        float peak = 0.0f;
        bool finite = true;
        for (const auto& channel : out)
            for (float v : channel)
            {
                finite = finite && std::isfinite(v);
                peak = std::max(peak, std::fabs(v));
            }
        EXPECT_TRUE(finite) << bad;
        EXPECT_LE(peak, ZAudioPlugin::kSafetyCeiling) << bad;
        // The tone alone: the same sound as with silence there, from the bad sample on.
        EXPECT_LT(hostrender::Db(hostrender::DifferenceEnergy(out, clean, 0, kBadTotal) /
                                 hostrender::Energy(clean, kBadAt, kBadTotal)),
                  -120.0)
            << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginBadInput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
