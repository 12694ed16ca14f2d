// The public controls linked to the transient modules of the default state ("Transient" to the first module's Attack
// before the reverb, "Inertia" to the second one's Attack, Sustain and Resolution on the wet): each moves its module
// parameters across the link's range and so changes the product's output, on a drum-like signal and on an impulse.
// Both start at 0, where the modules pass their input unchanged.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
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
    double attack1, attack2, sustain2, resolution2;
};

// The control at value (or at its default), rendered on the drum signal and, in a fresh product, on an impulse; with
// wetOnly the dry path is silent (Dry at 0), so the renders hold the wet alone.
TcSetting TcRenderAt(const char* control, double value, bool useDefault, bool wetOnly = false)
{
    producttest::Product product(TckRate);
    const int32_t index = TcControlIndex(*product.plugin, control);
    const int32_t dry = TcControlIndex(*product.plugin, "Dry");
    EXPECT_GE(index, 0) << control;
    ZMultiParameter& mp = product.plugin->GetProductMultiParameters().Get(index);
    const double v = useDefault ? mp.GetValueParameter().GetEffectiveValue() : value;
    if (!useDefault)
        product.SetControl(index, value);
    if (wetOnly)
        product.SetControl(dry, 0.0);
    TcSetting s;
    s.control = v;
    s.drum = TcRender(product, TcDrumSignal(size_t(TckRate)));
    s.attack1 = TcTransientModule(product, 1).attack.GetEffectiveValue();
    s.attack2 = TcTransientModule(product, 2).attack.GetEffectiveValue();
    s.sustain2 = TcTransientModule(product, 2).sustain.GetEffectiveValue();
    s.resolution2 = TcTransientModule(product, 2).resolution.GetEffectiveValue();
    producttest::Product fresh(TckRate);
    if (!useDefault)
        fresh.SetControl(index, value);
    if (wetOnly)
        fresh.SetControl(dry, 0.0);
    s.impulse = fresh.RenderImpulse(wetOnly ? 3.0 : 0.5);
    return s;
}

ZImpulseResponseReport TcAnalyse(const producttest::Channels& wet)
{
    const float* channels[2] = {wet[0].data(), wet[1].data()};
    return ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(wet[0].size()), TckRate);
}
}  // namespace

TEST(CustomPluginTransientControls, TransientMovesTheFirstModulesAttackAcrossItsRange)
{
    const TcSetting low = TcRenderAt("Transient", 0.0, false);
    const TcSetting atDefault = TcRenderAt("Transient", 0.0, true);
    const TcSetting half = TcRenderAt("Transient", 0.5, false);
    const TcSetting high = TcRenderAt("Transient", 1.0, false);
    // The link spans the upper half of the Attack range: 0 dB at 0 (the default), +24 dB at 1. The second module
    // is Inertia's and stays neutral.
    EXPECT_EQ(atDefault.control, 0.0);
    EXPECT_NEAR(low.attack1, 0.0, 1e-6);
    EXPECT_NEAR(half.attack1, 12.0, 1e-6);
    EXPECT_NEAR(high.attack1, 24.0, 1e-6);
    for (const TcSetting* s : {&low, &half, &high})
        EXPECT_NEAR(s->attack2, 0.0, 1e-6);
    EXPECT_TRUE(atDefault.drum == low.drum) << "the default is the control at 0";
    // The output changes from end to end: the difference is within 10 dB of the output's own level, and the
    // middle lies audibly apart from both ends.
    const double ends = TcDifferenceDb(high.drum, low.drum);
    RecordProperty("drumChangeDb", std::to_string(ends));
    EXPECT_GT(ends, -10.0);
    EXPECT_GT(TcDifferenceDb(high.impulse, low.impulse), -10.0);
    EXPECT_GT(TcDifferenceDb(half.drum, low.drum), -30.0);
    EXPECT_GT(TcDifferenceDb(half.drum, high.drum), -30.0);
}

// Inertia: the tail follows the input more slowly. At its top the wet's attacks are cut by 24 dB, what follows
// them raised by 24 dB and the stages the module tells apart last 200 ms instead of 20: an impulse's wet swells in
// (its early energy falls against the late and its first 10 dB of decay take far longer), and the wet of a drum
// pattern changes throughout.
TEST(CustomPluginTransientControls, InertiaSlowsTheWetsOnset)
{
    const TcSetting low = TcRenderAt("Inertia", 0.0, false, true);
    const TcSetting atDefault = TcRenderAt("Inertia", 0.0, true, true);
    const TcSetting high = TcRenderAt("Inertia", 1.0, false, true);
    EXPECT_EQ(atDefault.control, 0.0);
    EXPECT_NEAR(low.sustain2, 0.0, 1e-6);
    EXPECT_NEAR(low.attack2, 0.0, 1e-6);
    EXPECT_NEAR(low.resolution2, 0.02, 1e-6);
    EXPECT_NEAR(high.sustain2, 24.0, 1e-6);
    EXPECT_NEAR(high.attack2, -24.0, 1e-6);
    EXPECT_NEAR(high.resolution2, 0.2, 1e-6);
    for (const TcSetting* s : {&low, &high})
        EXPECT_NEAR(s->attack1, 0.0, 1e-6);
    const ZImpulseResponseReport still = TcAnalyse(low.impulse);
    const ZImpulseResponseReport slow = TcAnalyse(high.impulse);
    RecordProperty("c80Db", std::to_string(still.c80Db) + " -> " + std::to_string(slow.c80Db));
    RecordProperty("edtSeconds",
                   std::to_string(still.edt.reverbTimeSeconds) + " -> " + std::to_string(slow.edt.reverbTimeSeconds));
    EXPECT_LT(slow.c80Db, still.c80Db - 10.0);
    ASSERT_TRUE(still.edt.valid);
    ASSERT_TRUE(slow.edt.valid);
    EXPECT_GT(slow.edt.reverbTimeSeconds, 2.0 * still.edt.reverbTimeSeconds);
    // The wet of the drums (measured alone) changes by a good part of its level.
    const double ends = TcDifferenceDb(high.drum, low.drum);
    RecordProperty("drumChangeDb", std::to_string(ends));
    EXPECT_GT(ends, -13.0);
}
