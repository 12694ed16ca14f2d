// The public controls linked to the output limiter: "Limiter" switches it (bypassed at 0) and "Out" moves its
// output gain from -12 dB (0) to +12 dB (1). Loud noise and an impulse are rendered with each control at 0, its default
// and 1, and the change its link range implies is checked.
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using producttest::Channels;
constexpr double kControlsRate = 48000.0;
constexpr int32_t kControlsLength = 48000;

int32_t LimiterControlRow(producttest::Product& product, const char* name)
{
    ZMultiParameterHost& controls = product.plugin->GetProductMultiParameters();
    for (int32_t i = 0; i < product.plugin->GetHostParameterCount(); ++i)
        if (controls.Get(i).Name == ZString(name))
            return i;
    return -1;
}

Channels LimiterLoudNoise()
{
    Channels s(2, std::vector<float>(size_t(kControlsLength)));
    uint32_t x = 77;
    for (auto& c : s)
        for (float& v : c)
        {
            x = x * 1664525u + 1013904223u;
            v = 4.0f * float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23);
        }
    return s;
}

Channels LimiterImpulse(float amplitude)
{
    Channels s(2, std::vector<float>(size_t(kControlsLength), 0.0f));
    // After the first blocks, in which a control set before them ramps in.
    s[0][12000] = s[1][12000] = amplitude;
    return s;
}

// A fresh product with one control at value (negative: left at its default), the signal rendered through it.
Channels LimiterRender(const char* control, double value, const Channels& input)
{
    producttest::Product product(kControlsRate);
    const int32_t row = LimiterControlRow(product, control);
    EXPECT_GE(row, 0) << control;
    if (row >= 0 && value >= 0.0)
        product.SetControl(row, value);
    return testsupport::RunInBlocks(product.adapter, input, 512);
}

double LimiterDefaultOf(const char* control)
{
    producttest::Product product(kControlsRate);
    const int32_t row = LimiterControlRow(product, control);
    return row >= 0 ? product.plugin->GetProductMultiParameters().Get(row).GetValueParameter().GetNormalized() : -1.0;
}

float LimiterPeak(const Channels& s)
{
    float peak = 0.0f;
    for (const auto& c : s)
        for (float v : c)
            peak = std::max(peak, std::fabs(v));
    return peak;
}

double LimiterEnergyDb(const Channels& s)
{
    double sum = 0.0;
    for (const auto& c : s)
        for (float v : c)
            sum += double(v) * double(v);
    return 10.0 * std::log10(std::max(sum, 1e-30));
}
}  // namespace

TEST(CustomPluginLimiterControls, LimiterSwitchHoldsTheCeilingOnlyWhenOn)
{
    EXPECT_DOUBLE_EQ(LimiterDefaultOf("Limiter"), 1.0);
    const Channels noise = LimiterLoudNoise();
    const Channels impulse = LimiterImpulse(4.0f);
    for (const Channels* signal : {&noise, &impulse})
    {
        const Channels off = LimiterRender("Limiter", 0.0, *signal);
        const Channels standard = LimiterRender("Limiter", -1.0, *signal);
        const Channels on = LimiterRender("Limiter", 1.0, *signal);
        // On (its default): the output stays at or below the 0 dB ceiling; off, the loud input passes above it.
        EXPECT_LE(LimiterPeak(on), 1.0f);
        EXPECT_LE(LimiterPeak(standard), 1.0f);
        EXPECT_GT(LimiterPeak(off), 1.05f);
    }
}

TEST(CustomPluginLimiterControls, OutMovesTheLimiterOutputGainByTwentyFourDecibels)
{
    // Out's link: "Limiter 1 - Output gain" from -12 dB (0) to +12 dB (1).
    const double standard = LimiterDefaultOf("Out");
    ASSERT_GE(standard, 0.0);
    // A quiet impulse stays below the limiter's threshold: its level follows the output gain exactly.
    const Channels impulse = LimiterImpulse(0.01f);
    const double low = LimiterEnergyDb(LimiterRender("Out", 0.0, impulse));
    const double middle = LimiterEnergyDb(LimiterRender("Out", -1.0, impulse));
    const double high = LimiterEnergyDb(LimiterRender("Out", 1.0, impulse));
    EXPECT_NEAR(high - low, 24.0, 0.1);
    EXPECT_NEAR(middle - low, 24.0 * standard, 0.1);

    // Loud noise: the ceiling holds at every setting, and 12 dB less output gain is at least 6 dB quieter.
    const Channels noise = LimiterLoudNoise();
    const Channels loud = LimiterRender("Out", 1.0, noise);
    const Channels soft = LimiterRender("Out", 0.0, noise);
    const Channels normal = LimiterRender("Out", -1.0, noise);
    for (const Channels* c : {&loud, &soft, &normal})
        EXPECT_LE(LimiterPeak(*c), 1.0f);
    EXPECT_GT(LimiterEnergyDb(normal) - LimiterEnergyDb(soft), 6.0);
    EXPECT_GT(LimiterEnergyDb(loud), LimiterEnergyDb(normal));
}

// With Limiter off its module is bypassed, gains and all: Out's level moves to the mixer's gains (Link I/O's links),
// so that Out and Link I/O act as with the limiter on. Before, Out did nothing then.
TEST(CustomPluginLimiterControls, OutAndLinkIOKeepTheirLevelsWithTheLimiterOff)
{
    const Channels impulse = LimiterImpulse(0.01f);
    const auto energy = [&](const std::vector<std::pair<const char*, double>>& controls)
    {
        producttest::Product product(kControlsRate);
        for (const auto& [name, value] : controls)
        {
            const int32_t row = LimiterControlRow(product, name);
            EXPECT_GE(row, 0) << name;
            if (row >= 0)
                product.SetControl(row, value);
        }
        return LimiterEnergyDb(testsupport::RunInBlocks(product.adapter, impulse, 512));
    };
    for (const double limiter : {1.0, 0.0})
    {
        SCOPED_TRACE(limiter);
        const double low = energy({{"Limiter", limiter}, {"Out", 0.0}});
        const double middle = energy({{"Limiter", limiter}});
        const double high = energy({{"Limiter", limiter}, {"Out", 1.0}});
        EXPECT_NEAR(high - low, 24.0, 0.1);
        EXPECT_NEAR(middle - low, 12.0, 0.1);
        // In raised by 7.2 dB, taken back off at the output while Link I/O is on, whichever way the limiter is.
        EXPECT_NEAR(energy({{"Limiter", limiter}, {"In", 0.8}}) - middle, 7.2, 0.1);
        EXPECT_NEAR(energy({{"Limiter", limiter}, {"In", 0.8}, {"Link I/O", 1.0}}), middle, 0.1);
    }
}
