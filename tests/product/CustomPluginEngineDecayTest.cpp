// Where the default state's decay comes from: each of its five reverb engines, with the values the links give
// it, measured alone against the decay its lines and dampening shelves allow per octave band, and the whole state's
// tail against its engines.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "product/CustomPlugin.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace reverbtest;
using producttest::Channels;
using producttest::Product;

namespace
{
constexpr int32_t kDampControl = 17;
// "Inertia" and "Transient": at 0 both transient modules pass their input unchanged. At their defaults they raise
// the attacks into the engines by 12 dB and shape the tail, so the clarity of the whole response is not the
// engines' (CustomPluginTransientControlsTest covers them).
constexpr int32_t kInertiaControl = 33;
constexpr int32_t kTransientControl = 37;
constexpr double kBands[] = {250.0, 500.0, 1000.0, 2000.0, 4000.0};
constexpr double kCheckedBands[] = {500.0, 1000.0, 2000.0};

double BandT30(const ZImpulseResponseReport& report, double centreHz)
{
    for (const auto& b : report.bands)
        if (std::fabs(b.centreHz - centreHz) < 0.1 * centreHz)
            return b.t30.valid ? b.t30.reverbTimeSeconds : 0.0;
    return 0.0;
}

ZImpulseResponseReport Analyse(const Channels& out, double rate, size_t skip = 0)
{
    const float* channels[2] = {out[0].data() + skip, out[1].data() + skip};
    return ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(out[0].size() - skip), rate);
}

// The tail alone: from 80 ms after the onset, past the dry impulse and the early reflections.
ZImpulseResponseReport AnalyseTail(const Channels& out, double rate)
{
    const ZImpulseResponseReport whole = Analyse(out, rate);
    return Analyse(out, rate, size_t(whole.onsetFrame) + size_t(0.08 * rate));
}

// A module of its own with every value of the product's engine, effective at once.
void CopyEngine(ZDeepverbPlugin& from, ZDeepverbPlugin& to)
{
    for (int32_t row = 0; row < from.GetParameterCount() && row < to.GetParameterCount(); ++row)
    {
        ZParameter* source = from.GetParameter(row);
        ZParameter* target = to.GetParameter(row);
        if (source != nullptr && target != nullptr)
        {
            target->SetNormalized(source->GetNormalized());
            target->CommitEffective();
            target->FireValueChanged();
        }
    }
    for (size_t k = 0; k < from.LateGenerators().size(); ++k)
        Set(to.LateGenerators()[k].seed, from.LateGenerators()[k].seed.GetCurrentValue());
    to.Reset();
    to.SetProcessingUpdatePending();
}

void ExpectWithinAllowed(double measured, double allowed, const std::string& what)
{
    EXPECT_GT(measured, 0.95 * allowed) << what;
    EXPECT_LT(measured, 1.12 * allowed) << what;
}

std::string Bands(const ZImpulseResponseReport& r)
{
    std::string text;
    char item[48];
    for (double f : kBands)
    {
        std::snprintf(item, sizeof(item), " %.0f Hz %.2f", f, BandT30(r, f));
        text += item;
    }
    return text;
}
}  // namespace

class CustomPluginEngineDecay : public ::testing::TestWithParam<double>
{
};

// Every engine's Length is the 2.345 s the "Time" control sets, but "Damp" at its default puts the high shelf
// (-1.65 dB, every third line) at 1.78 kHz, so the tail the lines and shelves allow is 1.0 to 1.7 s by band. Each
// engine, run alone with its values and its late tail only, decays as they allow.
TEST_P(CustomPluginEngineDecay, EachEngineDecaysAsItsLinesAndShelvesAllow)
{
    const double rate = GetParam();
    Product product(rate);
    product.RenderImpulse(0.05);
    for (int32_t k = 1; k <= 5; ++k)
    {
        ZDeepverbPlugin& engine = product.Engine(k);
        const ZLateReflections& l = engine.LateGenerators()[0];
        EXPECT_NEAR(l.length.GetEffectiveValue(), 0.1 + 59.9 * std::pow(0.44, 4), 1e-6);
        EXPECT_NEAR(l.dampHighFrequency.GetEffectiveValue(), 20.0 * std::pow(1000.0, 0.65), 0.01);
        Rig rig(rate);
        CopyEngine(engine, *rig.plugin);
        Set(rig.plugin->dryWet, 1.0);
        Set(rig.plugin->earlyLate, 1.0);
        const ZImpulseResponseReport r = Analyse(rig.Run(Impulse(2, size_t(3.0 * rate)), 512), rate);
        std::string allowed;
        char item[48];
        for (double f : kBands)
        {
            std::snprintf(item, sizeof(item), " %.0f Hz %.2f", f, AllowedT60(*rig.plugin, f));
            allowed += item;
        }
        std::printf("engine %d at %.0f Hz: Length %.3f s, Complexity %d, high shelf %.0f Hz; allowed%s; measured "
                    "T30 %.2f s,%s\n",
                    k, rate, l.length.GetEffectiveValue(), int(l.treeCount), l.dampHighFrequency.GetEffectiveValue(),
                    allowed.c_str(), r.t30.reverbTimeSeconds, Bands(r).c_str());
        for (double f : kCheckedBands)
            ExpectWithinAllowed(BandT30(r, f), AllowedT60(*rig.plugin, f),
                                "engine " + std::to_string(k) + " at " + std::to_string(int(f)) + " Hz");
    }
}

// The whole state's tail decays as its engines allow; its T30 over the whole response is shorter because the
// dry impulse carries most of the energy (the wet is about 15 dB under it) and bends the start of the decay curve. With
// "Damp" at 0 the tail's middle bands decay as Length says.
TEST_P(CustomPluginEngineDecay, StateTailDecaysAsItsEnginesAllow)
{
    const double rate = GetParam();
    {
        Product product(rate);
        product.SetControl(kInertiaControl, 0.0);
        product.SetControl(kTransientControl, 0.0);
        const Channels out = product.RenderImpulse(3.0);
        const ZImpulseResponseReport whole = Analyse(out, rate);
        const ZImpulseResponseReport tail = AnalyseTail(out, rate);
        std::printf("state at %.0f Hz: T30 %.2f s, C50 %.1f dB; tail T30 %.2f s,%s\n", rate,
                    whole.t30.reverbTimeSeconds, whole.c50Db, tail.t30.reverbTimeSeconds, Bands(tail).c_str());
        RecordProperty("t30Seconds", std::to_string(whole.t30.reverbTimeSeconds));
        RecordProperty("tailT30Seconds", std::to_string(tail.t30.reverbTimeSeconds));
        ASSERT_TRUE(whole.t30.valid);
        ASSERT_TRUE(tail.t30.valid);
        EXPECT_LT(whole.t30.reverbTimeSeconds, tail.t30.reverbTimeSeconds);
        EXPECT_GT(whole.c50Db, 12.0);
        for (double f : kCheckedBands)
        {
            double allowed = 0.0;
            for (int32_t k = 1; k <= 5; ++k)
                allowed += AllowedT60(product.Engine(k), f) / 5.0;
            ExpectWithinAllowed(BandT30(tail, f), allowed, "state at " + std::to_string(int(f)) + " Hz");
        }
    }
    {
        Product product(rate);
        product.SetControl(kDampControl, 0.0);
        const double length = product.Engine(1).LateGenerators()[0].length.GetEffectiveValue();
        const ZImpulseResponseReport tail = AnalyseTail(product.RenderImpulse(3.5), rate);
        std::printf("state without damping at %.0f Hz: tail T30 %.2f s,%s\n", rate, tail.t30.reverbTimeSeconds,
                    Bands(tail).c_str());
        for (double f : {1000.0, 2000.0})
            EXPECT_NEAR(BandT30(tail, f), length, 0.1 * length) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CustomPluginEngineDecay, ::testing::Values(44100.0, 48000.0, 96000.0));
