// The sound of the product's default state (the whole output: dry, early reflections and the five engines'
// tails through the chain around them), measured on its impulse response at the common rates.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
producttest::Channels RenderImpulse(double rate, double seconds)
{
    return producttest::Product(rate).RenderImpulse(seconds);
}

void Record(const char* key, double value) { ::testing::Test::RecordProperty(key, std::to_string(value)); }
}  // namespace

class CustomPluginSound : public ::testing::TestWithParam<double>
{
};

// The engines' short lines multiply the echoes fast: the tail is smooth within 100 ms (50 to 60 ms) and its
// echo density is near that of noise at 100 ms; the figures are recorded with the test.
TEST_P(CustomPluginSound, DefaultStateDecaysDenseDecorrelatedAndWithoutDc)
{
    const double rate = GetParam();
    const auto out = RenderImpulse(rate, 1.5);
    int64_t subnormal = 0;
    for (const auto& channel : out)
        for (float v : channel)
        {
            ASSERT_TRUE(std::isfinite(v));
            subnormal += (v != 0.0f && std::fpclassify(v) == FP_SUBNORMAL) ? 1 : 0;
        }
    EXPECT_EQ(subnormal, 0);
    const float* channels[2] = {out[0].data(), out[1].data()};
    const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(out[0].size()), rate);
    const double at100 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.1);
    Record("echoDensity50ms", ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.05));
    Record("echoDensity100ms", at100);
    Record("echoDensity200ms", ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.2));
    Record("smoothTailSeconds", r.echoDensityRiseSeconds);
    Record("t30Seconds", r.t30.reverbTimeSeconds);
    Record("tailCrossCorrelation", r.tailCrossCorrelation);
    ASSERT_TRUE(r.t30.valid);
    EXPECT_GT(at100, 0.8);
    ASSERT_GE(r.echoDensityRiseSeconds, 0.0);
    EXPECT_LT(r.echoDensityRiseSeconds, 0.1);
    ASSERT_TRUE(r.hasCrossCorrelation);
    EXPECT_LT(std::fabs(r.tailCrossCorrelation), 0.3);
    EXPECT_LT(std::fabs(r.dcLevel[0]), 1e-4);
    EXPECT_LT(std::fabs(r.dcLevel[1]), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rates, CustomPluginSound, ::testing::Values(44100.0, 48000.0, 96000.0));
