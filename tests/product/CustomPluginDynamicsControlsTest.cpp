// The public control that drives the dynamics module ("Dynamics"): at 0, at its default (0.5) and at 1, with noise
// and with an impulse through the whole product, it changes the output as its links imply. It blends the first
// processor in (Dry/Wet 0 .. 1) and moves its ratio from 1 : 3 through 1 : 1.69 (an upward expansion above the
// threshold, at the default) to 4.25 : 1, above a threshold of −6.1 dB that is its own: Follow used to move it
// (0 dB at Follow's 0, where Dynamics went unheard). The module sits in the reverb's input only: the renders compare
// the wet part of the output (the output less the output with "Wet" at 0), without the output limiter.
#include "library/core/ZSystem.h"
#include "library/modular/ZModuleSlot.h"
#include "library/modules/dynamics/ZDynamics.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// A namespace of its own: the test files of a batch share one translation unit.
namespace dyncontrols
{
namespace
{
using producttest::Channels;
using producttest::Product;

constexpr double kRate = 48000.0;
constexpr int32_t kWet = 0;
constexpr int32_t kFollow = 36;
constexpr int32_t kDynamics = 38;
constexpr int32_t kLimiter = 39;
constexpr int32_t kTotal = 24000;
constexpr int32_t kMeasureFrom = 4800;

void Quiet(const ZString&) {}

Channels NoiseAt(float amplitude)
{
    Channels in(2, std::vector<float>(size_t(kTotal)));
    uint32_t x = 12345;
    for (size_t i = 0; i < size_t(kTotal); ++i)
    {
        x = x * 1664525u + 1013904223u;
        const float v = amplitude * (float(x >> 8) / float(1u << 23) - 1.0f);
        in[0][i] = in[1][i] = v;
    }
    return in;
}

Channels ImpulseAt(float amplitude)
{
    Channels in(2, std::vector<float>(size_t(kTotal), 0.0f));
    in[0][100] = in[1][100] = amplitude;
    return in;
}

Channels Render(const std::vector<std::pair<int32_t, double>>& controls, const Channels& input)
{
    Product product(kRate);
    product.SetControl(kLimiter, 0.0);
    for (const auto& [index, value] : controls)
        if (value >= 0.0)
            product.SetControl(index, value);
    Channels in = input;
    Channels out(2, std::vector<float>(size_t(kTotal), 0.0f));
    for (int32_t at = 0; at < kTotal; at += 512)
    {
        const int32_t n = std::min(512, kTotal - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        product.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

// The output less the output without the reverberation (dry: that render).
Channels WetPart(const Channels& out, const Channels& dry)
{
    Channels wet = out;
    for (size_t c = 0; c < wet.size(); ++c)
        for (size_t i = 0; i < wet[c].size(); ++i)
            wet[c][i] -= dry[c][i];
    return wet;
}

double EnergyDb(const Channels& s, int32_t from)
{
    double e = 0.0;
    for (const auto& c : s)
        for (size_t i = size_t(from); i < c.size(); ++i)
            e += double(c[i]) * c[i];
    return 10.0 * std::log10(e + 1e-30);
}

class CustomPluginDynamicsControls : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&Quiet); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};
}  // namespace

TEST_F(CustomPluginDynamicsControls, TheLinkedParametersFollowTheControls)
{
    Product product(kRate);
    auto& dynamics = dynamic_cast<ZDynamics&>(product.plugin->FindModuleByID(ZString("Dynamics 1")).GetModule());
    const double wet[3] = {0.0, 0.5, 1.0};
    const double ratio[3] = {-1.0, 0.3125, 4.25};
    for (int32_t k = 0; k < 3; ++k)
    {
        product.SetControl(kDynamics, 0.5 * k);
        EXPECT_NEAR(dynamics.dryWet.GetEffectiveValue(), wet[k], 1e-9) << k;
        EXPECT_NEAR(dynamics.ratio1.GetEffectiveValue(), ratio[k], 1e-9) << k;
    }
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t control : {kDynamics, kFollow})
        {
            product.SetControl(control, 0.5 * k);
            EXPECT_NEAR(dynamics.threshold1.GetEffectiveValue(), 0.703, 1e-9) << control << " at " << 0.5 * k;
        }
}

// Noise around +1 dB: blended out at 0, half blended in at the default (expanding above its threshold: how far
// depends on the levels the other stages give the processor, so only a change is required), compressed at 1 (at
// least 2 dB quieter). A lone impulse (−6 dB) never lifts the detector (10 ms attack) to the
// −6.1 dB threshold, so it passes alike.
TEST_F(CustomPluginDynamicsControls, DynamicsExpandsThenCompressesLoudNoiseAndLeavesAnImpulse)
{
    const Channels noise = NoiseAt(2.0f);
    const Channels dry = Render({{kWet, 0.0}}, noise);
    const double e0 = EnergyDb(WetPart(Render({{kDynamics, 0.0}}, noise), dry), kMeasureFrom);
    const double eDefault = EnergyDb(WetPart(Render({}, noise), dry), kMeasureFrom);
    const double e1 = EnergyDb(WetPart(Render({{kDynamics, 1.0}}, noise), dry), kMeasureFrom);
    EXPECT_GT(std::fabs(eDefault - e0), 0.1);
    EXPECT_LT(e1, e0 - 2.0);

    const Channels impulse = ImpulseAt(0.5f);
    const Channels dryImpulse = Render({{kWet, 0.0}}, impulse);
    const double i0 = EnergyDb(WetPart(Render({{kDynamics, 0.0}}, impulse), dryImpulse), 0);
    const double iDefault = EnergyDb(WetPart(Render({}, impulse), dryImpulse), 0);
    const double i1 = EnergyDb(WetPart(Render({{kDynamics, 1.0}}, impulse), dryImpulse), 0);
    EXPECT_NEAR(iDefault, i0, 0.1);
    EXPECT_NEAR(i1, i0, 0.1);
}

}  // namespace dyncontrols
