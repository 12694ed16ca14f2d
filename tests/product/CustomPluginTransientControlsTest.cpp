// The public controls linked to the transient modules of the default state ("Transient" to both modules' Attack,
// "Inertia" to the second module's Sustain): each moves its module parameter across the link's range and so
// changes the product's output, on a drum-like signal and on an impulse.
#include "library/modules/transient/ZTransient.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr double TckRate = 48000;

int32_t TcControlIndex(CustomPlugin& plugin, const char* name)
{
    ZMultiParameterHost& list = plugin.GetProductMultiParameters();
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.Get(i).Name == ZString(name))
            return i;
    return -1;
}

ZTransient& TcTransientModule(producttest::Product& product, int32_t k)
{
    return dynamic_cast<ZTransient&>(
        product.plugin->FindModuleByID(ZString("Transient ") + ZString::FromInteger(k)).GetModule());
}

// Decaying noise bursts, eight per second.
producttest::Channels TcDrumSignal(size_t n)
{
    producttest::Channels s = testsupport::Noise(2, n, 21);
    const size_t period = size_t(TckRate / 8);
    for (auto& c : s)
        for (size_t j = 0; j < n; ++j)
            c[j] = float(c[j] * (0.01 + 0.8 * std::exp(-double(j % period) / (0.01 * TckRate))));
    return s;
}

producttest::Channels TcRender(producttest::Product& product, const producttest::Channels& input)
{
    producttest::Channels in = input;
    const int32_t total = int32_t(in[0].size());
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

// The level of a minus b relative to b, in dB.
double TcDifferenceDb(const producttest::Channels& a, const producttest::Channels& b)
{
    double diff = 0, ref = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t j = 0; j < a[c].size(); ++j)
        {
            diff += (double(a[c][j]) - b[c][j]) * (double(a[c][j]) - b[c][j]);
            ref += double(b[c][j]) * b[c][j];
        }
    return 10 * std::log10((diff + 1e-30) / (ref + 1e-30));
}

struct TcSetting
{
    double control;
    producttest::Channels drum, impulse;
    double attack1, attack2, sustain2;
};

TcSetting TcRenderAt(const char* control, double value, bool useDefault)
{
    producttest::Product product(TckRate);
    const int32_t index = TcControlIndex(*product.plugin, control);
    EXPECT_GE(index, 0) << control;
    ZMultiParameter& mp = product.plugin->GetProductMultiParameters().Get(index);
    const double v = useDefault ? mp.GetValueParameter().GetEffectiveValue() : value;
    if (!useDefault)
        product.SetControl(index, value);
    TcSetting s;
    s.control = v;
    s.drum = TcRender(product, TcDrumSignal(size_t(TckRate)));
    s.attack1 = TcTransientModule(product, 1).attack.GetEffectiveValue();
    s.attack2 = TcTransientModule(product, 2).attack.GetEffectiveValue();
    s.sustain2 = TcTransientModule(product, 2).sustain.GetEffectiveValue();
    producttest::Product fresh(TckRate);
    if (!useDefault)
        fresh.SetControl(index, value);
    s.impulse = fresh.RenderImpulse(0.5);
    return s;
}
}  // namespace

TEST(CustomPluginTransientControls, TransientMovesTheFirstModulesAttackAcrossItsRange)
{
    const TcSetting low = TcRenderAt("Transient", 0.0, false);
    const TcSetting mid = TcRenderAt("Transient", 0.0, true);
    const TcSetting high = TcRenderAt("Transient", 1.0, false);
    RecordProperty("defaultControl", std::to_string(mid.control));
    RecordProperty("attackAtDefault", std::to_string(mid.attack1));
    // The link spans the upper half of the Attack range: 0 dB at 0, +24 dB at 1; the second module's Attack
    // runs the other way (its link ends at the range's start), down to -24 dB.
    EXPECT_NEAR(low.attack1, 0.0, 1e-6);
    EXPECT_NEAR(high.attack1, 24.0, 1e-6);
    EXPECT_NEAR(low.attack2, 0.0, 1e-6);
    EXPECT_NEAR(high.attack2, -24.0, 1e-6);
    EXPECT_GE(mid.attack1, -24.0);
    EXPECT_LE(mid.attack1, 24.0);
    // The output changes from end to end: the difference is within 10 dB of the output's own level (attacks
    // raised by 24 dB before the reverb, lowered by 24 dB after it), and from the default to each end.
    const double ends = TcDifferenceDb(high.drum, low.drum);
    RecordProperty("drumChangeDb", std::to_string(ends));
    EXPECT_GT(ends, -10.0);
    EXPECT_GT(TcDifferenceDb(high.impulse, low.impulse), -10.0);
    // The default (the control's middle: +12 dB and -12 dB) lies between them, audibly apart from both.
    EXPECT_NEAR(mid.attack1, 12.0, 1e-6);
    EXPECT_NEAR(mid.attack2, -12.0, 1e-6);
    EXPECT_GT(TcDifferenceDb(mid.drum, low.drum), -30.0);
    EXPECT_GT(TcDifferenceDb(mid.drum, high.drum), -30.0);
}

TEST(CustomPluginTransientControls, InertiaMovesTheSecondModulesSustain)
{
    const TcSetting low = TcRenderAt("Inertia", 0.0, false);
    const TcSetting mid = TcRenderAt("Inertia", 0.0, true);
    const TcSetting high = TcRenderAt("Inertia", 1.0, false);
    RecordProperty("sustainAtDefault", std::to_string(mid.sustain2));
    EXPECT_NEAR(low.sustain2, 0.0, 1e-6);
    EXPECT_NEAR(high.sustain2, 24.0, 1e-6);
    const double ends = TcDifferenceDb(high.drum, low.drum);
    RecordProperty("drumChangeDb", std::to_string(ends));
    EXPECT_GT(ends, -10.0);
    EXPECT_GT(TcDifferenceDb(high.impulse, low.impulse), -10.0);
    EXPECT_NEAR(mid.sustain2, 12.0, 1e-6);
    EXPECT_GT(TcDifferenceDb(mid.drum, low.drum), -30.0);
    EXPECT_GT(TcDifferenceDb(mid.drum, high.drum), -30.0);
}
