// The sound of the product's default state (the whole output: dry, early reflections and the five engines'
// tails through the chain around them), measured on its impulse response at the common rates.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

int32_t SoundControl(producttest::Product& product, const char* name)
{
    ZMultiParameterHost& list = product.plugin->GetProductMultiParameters();
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.Get(i).Name == ZString(name))
            return i;
    return -1;
}

// The wet alone: the defaults with Dry at 0, an impulse or a held step of 0.5 on both channels.
producttest::Channels RenderWet(double rate, double seconds, bool step)
{
    producttest::Product product(rate);
    const int32_t dry = SoundControl(product, "Dry");
    EXPECT_GE(dry, 0);
    product.SetControl(dry, 0.0);
    if (!step)
        return product.RenderImpulse(seconds);
    const int32_t total = int32_t(seconds * rate);
    producttest::Channels in(2, std::vector<float>(size_t(total), 0.5f));
    producttest::Channels out(2, std::vector<float>(size_t(total), 0.0f));
    for (int32_t at = 0; at < total; at += 512)
    {
        const int32_t n = std::min(512, total - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        product.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

// Pearson's correlation of two runs at lag 0, with its sign.
double SignedCorrelation(const float* a, const float* b, int64_t n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double MidBandMean(const ZImpulseResponseReport& r, bool edt)
{
    double sum = 0.0;
    int32_t count = 0;
    for (const ZOctaveBandDecay& band : r.bands)
        if (band.centreHz == 500.0 || band.centreHz == 1000.0)
        {
            const ZDecayFit& fit = edt ? band.edt : band.t30;
            if (fit.valid)
            {
                sum += fit.reverbTimeSeconds;
                ++count;
            }
        }
    return count > 0 ? sum / count : 0.0;
}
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

// The wet of the default state beside a concert hall's (Dragonfly Hall's figures, measured the same way, as
// `make sound` prints them): its level against the dry, its stereo image and its DC gain; the decay shape, the
// clarity and the onset's echo density are recorded with the test.
TEST(CustomPluginWetSound, DefaultWetSitsBesideAHall)
{
    constexpr double kRate = 48000.0;
    const auto wet = RenderWet(kRate, 4.0, false);
    const float* channels[2] = {wet[0].data(), wet[1].data()};
    const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(wet[0].size()), kRate);
    ASSERT_TRUE(r.t30.valid);
    const double t30 = MidBandMean(r, false);
    const double edt = MidBandMean(r, true);
    ASSERT_GT(t30, 0.0);
    Record("t30MidSeconds", t30);
    Record("edtOverT30Mid", edt / t30);
    Record("c80Db", r.c80Db);
    Record("echoDensityRiseSeconds", r.echoDensityRiseSeconds);
    // The wet's energy per channel against the unit impulse of the dry: the hall's is -14.3 dB.
    double energy = 0.0;
    for (const auto& channel : wet)
        for (float v : channel)
            energy += double(v) * v;
    const double wetDb = 10.0 * std::log10(energy / 2.0);
    Record("wetEnergyDb", wetDb);
    EXPECT_NEAR(wetDb, -14.3, 3.0);
    // The tail from 80 ms on for a second: nearly uncorrelated, never in opposite phase, and no lag within 1 ms
    // lines the channels up (the hall: 0.00 and 0.05).
    const int64_t tail = r.onsetFrame + int64_t(0.08 * kRate);
    const int64_t length = int64_t(kRate);
    ASSERT_LE(tail + length, int64_t(wet[0].size()));
    const double lag0 = SignedCorrelation(wet[0].data() + tail, wet[1].data() + tail, length);
    const double iacc = ZImpulseResponseAnalysis::CrossCorrelation(wet[0].data() + tail, wet[1].data() + tail, length,
                                                                   int32_t(0.001 * kRate));
    Record("tailCorrelationLag0", lag0);
    Record("tailIacc", iacc);
    EXPECT_GE(lag0, -0.1);
    EXPECT_LE(lag0, 0.2);
    EXPECT_LE(iacc, 0.2);
    // A held step: the steady wet over the last second stays 60 dB under it.
    const auto held = RenderWet(kRate, 3.0, true);
    for (const auto& channel : held)
    {
        double sum = 0.0;
        for (size_t i = channel.size() - size_t(kRate); i < channel.size(); ++i)
            sum += channel[i];
        EXPECT_LT(std::fabs(sum / kRate) / 0.5, 1e-3);
    }
}

// "Size" at 0 is a small room, not early reflections alone: whatever "Time" says, the late lines keep a tail that
// carries energy past 80 ms and turns dense.
TEST(CustomPluginWetSound, SmallestSizeKeepsADenseTail)
{
    constexpr double kRate = 48000.0;
    // Time still sets how long the small room rings.
    double last = 0.05;
    for (const double time : {0.0, 0.4, 1.0})
    {
        SCOPED_TRACE(time);
        producttest::Product product(kRate);
        const int32_t dry = SoundControl(product, "Dry"), size = SoundControl(product, "Size"),
                      decay = SoundControl(product, "Time");
        ASSERT_GE(dry, 0);
        ASSERT_GE(size, 0);
        ASSERT_GE(decay, 0);
        product.SetControl(dry, 0.0);
        product.SetControl(size, 0.0);
        product.SetControl(decay, time);
        const auto wet = product.RenderImpulse(time > 0.5 ? 6.0 : 3.0);
        const float* channels[2] = {wet[0].data(), wet[1].data()};
        const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(wet[0].size()), kRate);
        const double at150 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.15);
        Record(("c80DbAtTime" + std::to_string(time)).c_str(), r.c80Db);
        Record(("reverbSecondsAtTime" + std::to_string(time)).c_str(), r.reverbTimeSeconds);
        // The early reflections alone gave C80 24 to 40 dB and a decay of 0.1 to 0.2 s at every Time.
        EXPECT_LT(r.c80Db, 23.0);
        EXPECT_GT(at150, 0.85);
        ASSERT_GE(r.echoDensityRiseSeconds, 0.0);
        EXPECT_LT(r.echoDensityRiseSeconds, 0.15);
        EXPECT_GT(r.reverbTimeSeconds, last * 1.5);
        last = r.reverbTimeSeconds;
    }
}
