// A parameter's block of modulation values: slots of constant and per-sample sources, their operations,
// inversion and UpAndDown, unassigned and inactive sources, Depth, the analog drift, rendering once per pass,
// and the audio path with sixteen modulated parameters.
#include "library/params/parameters/ZModulationSettings.h"
#include "library/params/parameters/ZModulationSourceBank.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace modrendertest
{
// Reports itself constant for the block, so its number is read through GetBlockValue; RenderBlock
// leaves the buffer untouched, and a render through that path would show up as wrong samples.
// Clearing active plays a modulator that is switched off.
class Constant : public ZModulator
{
public:
    explicit Constant(double v) : value(v) {}
    bool IsActive() const override { return active; }
    bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return true; }
    double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override { return value; }
    void RenderBlock(ZProcessContext&, void*, const ZParameter*, float*, int32_t) override {}
    double value;
    bool active = true;
};

// A ramp 0, 1/n, 2/n ... over the block; counts its renders.
class Ramp : public ZModulator
{
public:
    bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return false; }
    // Zero on purpose: a render that took this source for a constant would give a flat 0 instead
    // of the ramp, and the per-sample checks would fail.
    double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override { return 0; }
    void RenderBlock(ZProcessContext&, void*, const ZParameter*, float* out, int32_t n) override
    {
        ++renders;
        for (int32_t i = 0; i < n; ++i)
            out[i] = float(i) / float(n);
    }
    int32_t renders = 0;
};

// The bank is handed raw pointers to the constants and the ramp, and the targets are initialised
// with the plug-in. Members are destroyed in reverse order, so the bank goes before its modulators
// and the targets before the plug-in; keep that order when adding members.
struct Rig
{
    Rig()
    {
        // 0: 0.25, 1: 0.3, 2: 0.4, 3: 0, 4: the ramp, 5: 0.8
        for (double v : {0.25, 0.3, 0.4, 0.0})
            constants.push_back(std::make_unique<Constant>(v));
        // This one is constants[4] but source 5, because the ramp enters the bank before it. For
        // the first four, the vector index and the source index agree.
        constants.push_back(std::make_unique<Constant>(0.8));
        for (int32_t i = 0; i < 4; ++i)
            bank.Add(constants[size_t(i)].get(), ZString("C") + ZString::FromInteger(i));
        bank.Add(&ramp, ZString("Ramp"));
        bank.Add(constants[4].get(), ZString("C5"));
        for (int32_t k = 0; k < 16; ++k)
        {
            targets.push_back(std::make_unique<ZValueParameter>(0, 1, 0.5));
            targets.back()->InitReal(&plugin, ZString("P") + ZString::FromInteger(k), ZString("P"), ZString());
        }
        // Prepare takes the bank's count, so it has to come after the last Add; here that count is
        // 6.
        context.Prepare(bank.GetCount(), 1024, 16);
        // A fixed seed makes two rigs that render the same blocks give the same drift, which the
        // drift test compares sample by sample.
        context.randomState = 1234;
    }
    // Sets Depth back to 1 on each call, so expected values are the bare sum of the slots. A test
    // that wants another Depth must store it after this call.
    ZModulationSettings& Settings(int32_t k = 0)
    {
        ZModulationSettings& s = EnsureModulatorOutput(*targets[size_t(k)], &bank);
        s.GetParameters().depth.StoreEffective(1.0);
        return s;
    }
    // Assigns source j of a slot and returns it for the caller to set invert or operation. The
    // counts are only ever raised: Source(s, 1, 0, 2) makes count 2 and slotCounts[1] 1, and
    // reassigning slot 0 later leaves both alone, so the other slots stay in use.
    ZModulationSource& Source(ZModulationSettings& s, int32_t slot, int32_t j, int32_t index, double amount = 1.0)
    {
        s.count = std::max(s.count, slot + 1);
        s.slotCounts[slot] = std::max(s.slotCounts[slot], j + 1);
        ZModulationSource& source = s.GetParameters().slots[slot].sources[j];
        source.sourceIndex = index;
        source.amount.StoreEffective(amount);
        return source;
    }
    std::vector<float> Render(ZModulationSettings& s, int32_t n = 32)
    {
        // Prefilled with 99, a value no test expects, so a sample the render leaves unwritten
        // fails, also where zeros are expected.
        std::vector<float> out(size_t(n), 99.0f);
        // Starts a new pass; within one pass a source is rendered once, so a second render without
        // this would reuse the ramp's earlier block.
        context.BeginPass();
        s.RenderModulation(context, out.data(), n);
        return out;
    }

    testsupport::TestPlugin plugin;
    std::vector<std::unique_ptr<ZValueParameter>> targets;
    std::vector<std::unique_ptr<Constant>> constants;
    Ramp ramp;
    ZModulationSourceBank bank;
    ZProcessContext context;
};

// A failing ASSERT returns from this helper only: the first wrong sample is reported once and the
// calling test goes on.
void ExpectAll(const std::vector<float>& out, double v)
{
    for (float x : out)
        ASSERT_NEAR(x, v, 1e-6);
}
}  // namespace modrendertest

using modrendertest::ExpectAll;
using RenderRig = modrendertest::Rig;

TEST(ZModulationRender, ConstantFirstSourcesWithAmountInvertAndUpAndDown)
{
    struct Case
    {
        const char* name;
        double amount;
        bool upAndDown;
        bool invert;
        double expected;
    };
    // Source 0 gives 0.25. UpAndDown maps it to 2 x 0.25 - 1 = -0.5, and the amount multiplies
    // afterwards: -1 turns that into 0.5, where scaling first would give 2 x -0.25 - 1 = -1.5.
    // Inversion gives 1 - 0.25 = 0.75.
    const Case cases[] = {
        {"plain", 1, false, false, 0.25},
        {"up and down", 1, true, false, -0.5},
        {"up and down, amount -1", -1, true, false, 0.5},
        {"inverted", 1, false, true, 0.75},
        {"half", 0.5, false, false, 0.125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no invert or UpAndDown setting carries over from the one
        // before.
        RenderRig rig;
        ZModulationSettings& s = rig.Settings();
        rig.Source(s, 0, 0, 0, c.amount).invert = c.invert;
        s.GetParameters().upAndDown[0] = c.upAndDown;
        ExpectAll(rig.Render(s), c.expected);
    }
}

TEST(ZModulationRender, FurtherSourcesFoldInByTheirOperation)
{
    // With 0.3 at amount 0.5, operation 1 gives 0.8 + 0.15 = 0.95 and operation 2 gives 0.8 - 0.15
    // = 0.65. Operation 4 lands halfway from 0.8 to 0.3, at 0.55, while operation 3 keeps 0.8. At
    // amount 0 each of the five operations must leave the slot value as it was.
    struct Case
    {
        int32_t operation;
        int32_t index;  // of the further source
        double amount;
        double expected;
    };
    // Slot value 0.8 (source 5), a further constant 0 (source 3) or 0.3 (source 1).
    const Case cases[] = {
        {0, 3, 0.5, 0.4},  // Mul: 0.8 x (0 x 0.5 + 1 - 0.5)
        {1, 1, 0.5, 0.95}, {2, 1, 0.5, 0.65}, {3, 1, 0.5, 0.8}, {4, 1, 0.5, 0.55}, {0, 1, 0.0, 0.8}, {1, 1, 0.0, 0.8},
        {2, 1, 0.0, 0.8},  {3, 1, 0.0, 0.8},  {4, 1, 0.0, 0.8}, {7, 1, 1.0, 0.8},  // no such operation: unchanged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.operation << " " << c.amount);
        RenderRig rig;
        ZModulationSettings& s = rig.Settings();
        rig.Source(s, 0, 0, 5);
        rig.Source(s, 0, 1, c.index, c.amount).operation = c.operation;
        ExpectAll(rig.Render(s), c.expected);
    }
    // A per-sample further source folds in sample by sample: Add of the ramp at 0.5.
    RenderRig rig;
    ZModulationSettings& s = rig.Settings();
    rig.Source(s, 0, 0, 5);
    rig.Source(s, 0, 1, 4, 0.5).operation = 1;
    const std::vector<float> out = rig.Render(s);
    // The sum is not clamped by the render: at i = 16 it is already 0.8 + 0.25 = 1.05.
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_NEAR(out[size_t(i)], 0.8 + 0.5 * i / 32.0, 1e-6);
}

TEST(ZModulationRender, SlotsAddAndDepthScales)
{
    RenderRig rig;
    ZModulationSettings& s = rig.Settings();
    // One source in each of two slots: 0.3 + 0.4 = 0.7, which Depth 0.5 then brings to 0.35.
    rig.Source(s, 0, 0, 1);
    rig.Source(s, 1, 0, 2);
    ExpectAll(rig.Render(s), 0.7);
    s.GetParameters().depth.StoreEffective(0.5);
    ExpectAll(rig.Render(s), 0.35);
    s.GetParameters().depth.StoreEffective(0.0);
    ExpectAll(rig.Render(s), 0.0);
    // Off, or no slot in use: zeros.
    s.GetParameters().depth.StoreEffective(1.0);
    // Depth is back at 1 first, so the zeros come from the switch and not from the Depth of 0
    // tested before.
    s.enabled = false;
    ExpectAll(rig.Render(s), 0.0);
    s.enabled = true;
    // The sources stay assigned in their slots; the count alone takes them out of use.
    s.count = 0;
    ExpectAll(rig.Render(s), 0.0);
}

TEST(ZModulationRender, UnassignedOrSwitchedOffFirstSourceSkipsOnlyItsSlot)
{
    RenderRig rig;
    ZModulationSettings& s = rig.Settings();
    // An index of -1 means unassigned. Slot 0 still counts as in use, so the render has to step
    // over it to reach the 0.4 of slot 1.
    rig.Source(s, 0, 0, -1);
    rig.Source(s, 1, 0, 2);
    // The other slot, the output transformation and Depth still apply.
    ExpectAll(rig.Render(s), 0.4);
    s.transformationEnabled = true;
    {
        // The point and the change counter are altered together under the settings' lock, and the
        // inner scope releases it before the next render on this same thread.
        const ZLockGuard guard = ZLockGuard::Wait(s.GetLock());
        s.GetTransformation().GetPoint(1).y = 0.5;  // half of the sum
        s.GetTransformation().AdvanceChangeCounter();
    }
    s.GetParameters().depth.StoreEffective(0.5);
    // 0.4 from slot 1, halved to 0.2 by the curve and to 0.1 by Depth.
    ExpectAll(rig.Render(s), 0.1);
    // A first source whose modulator is off: its slot gives nothing, the next still adds.
    s.transformationEnabled = false;
    s.GetParameters().depth.StoreEffective(1.0);
    rig.Source(s, 0, 0, 1);
    rig.constants[1]->active = false;
    ExpectAll(rig.Render(s), 0.4);
    // An unassigned further source ends its slot's chain.
    rig.constants[1]->active = true;
    // Slot 0 is now 0.3, an unassigned source, then an Add of 0.4. The chain ends at the gap, so
    // the total is 0.3 + 0.4 from slot 1 = 0.7; had the Add been reached it would be 1.1.
    rig.Source(s, 0, 1, -1);
    rig.Source(s, 0, 2, 2, 1.0).operation = 1;
    ExpectAll(rig.Render(s), 0.7);
}

TEST(ZModulationRender, ASourceIsRenderedOncePerPassAndMaskedSourcesGiveZeros)
{
    RenderRig rig;
    ZModulationSettings& a = rig.Settings(0);
    ZModulationSettings& b = rig.Settings(1);
    rig.Source(a, 0, 0, 4);
    rig.Source(b, 0, 0, 4);
    std::vector<float> out(32);
    // Both parameters render within one pass without Rig::Render, which would begin a pass for
    // each and so render the ramp twice.
    rig.context.BeginPass();
    a.RenderModulation(rig.context, out.data(), 32);
    b.RenderModulation(rig.context, out.data(), 32);
    EXPECT_EQ(rig.ramp.renders, 1);
    EXPECT_NEAR(out[16], 0.5, 1e-6);
    rig.context.BeginPass();
    b.RenderModulation(rig.context, out.data(), 32);
    EXPECT_EQ(rig.ramp.renders, 2);
    // Bit 4 is the ramp's index in the bank. The buffer still holds the ramp of the last render,
    // so the zeros expected below must really be written.
    rig.context.activeMask &= ~(uint64_t(1) << 4);
    rig.context.BeginPass();
    b.RenderModulation(rig.context, out.data(), 32);
    EXPECT_EQ(rig.ramp.renders, 2);
    ExpectAll(out, 0.0);
}

// Two rigs with the same seed each render 3000 blocks of 32, or 96000 samples: 32 spans of 3000
// samples between control values.
TEST(ZModulationRender, AnalogDriftIsCentredBoundedAndRepeatable)
{
    std::vector<float> runs[2];
    for (auto& run : runs)
    {
        RenderRig rig;
        rig.bank.environment.driftEnabled = true;
        rig.bank.environment.driftAmount = 0.5;
        rig.bank.environment.driftSpeed = 1.0;  // a control value every 3000 samples at 48 kHz
        rig.bank.environment.sampleRate = 48000;
        ZModulationSettings& s = rig.Settings();
        s.enabled = false;  // drift comes even without sources, and Depth does not scale it
        s.GetParameters().depth.StoreEffective(0.0);
        s.GetParameters().analogDrift.StoreEffective(0.4);
        double sum = 0;
        for (int32_t b = 0; b < 3000; ++b)
        {
            const std::vector<float> out = rig.Render(s);
            for (float x : out)
            {
                // The bound is the parameter's drift times the environment's amount: 0.4 x 0.5 =
                // 0.2.
                ASSERT_LE(std::fabs(x), 0.4 * 0.5 + 1e-6);
                sum += x;
            }
            run.insert(run.end(), out.begin(), out.end());
        }
        EXPECT_LT(std::fabs(sum / double(run.size())), 0.1);
        // Off while suspended.
        rig.bank.environment.driftSuspended = true;
        ExpectAll(rig.Render(s), 0.0);
    }
    // Exact equality of floats holds only while both runs use the same seed, settings and sequence
    // of block lengths.
    EXPECT_EQ(runs[0], runs[1]);
    // Speed 1: the curve bends at its control values, 3000 samples apart; between them it is smooth.
    const std::vector<float>& r = runs[0];
    EXPECT_NE(r[0], r[2999]);
    // Speed 0: the first control value is replaced after 48000 samples, not before.
    RenderRig slow;
    // Speed, amount and sample rate are left at the environment's defaults here, so this part
    // depends on them.
    slow.bank.environment.driftEnabled = true;
    ZModulationSettings& s = slow.Settings();
    s.GetParameters().analogDrift.StoreEffective(1.0);
    slow.Render(s);
    const float first = slow.context.drift[0].p[3];
    // Together with the render above, this makes 1500 blocks of 32, exactly 48000 samples. The
    // control value must survive all of them and change with the next block.
    for (int32_t b = 1; b < 1500; ++b)
        slow.Render(s);
    EXPECT_EQ(slow.context.drift[0].p[3], first);
    slow.Render(s);
    EXPECT_NE(slow.context.drift[0].p[3], first);
}

TEST(ZModulationRender, SixteenModulatedParametersRenderRealtimeSafe)
{
    RenderRig rig;
    rig.bank.environment.driftEnabled = true;
    std::vector<ZModulationSettings*> all;
    for (int32_t k = 0; k < 16; ++k)
    {
        ZModulationSettings& s = rig.Settings(k);
        rig.Source(s, 0, 0, 4);
        // Over the 16 parameters this pairs the four plain constants with operations 0 to 4, each
        // operation occurring at least three times.
        rig.Source(s, 0, 1, k % 4, 0.5).operation = k % 5;
        // The source's transformation is created here, during setup, so that nothing has to be set
        // up for it within the probed loop.
        rig.Source(s, 1, 0, 5).EnsureTransformation();
        s.GetParameters().slots[1].sources[0].transformationEnabled = true;
        s.transformationEnabled = k % 2 == 0;
        s.GetParameters().analogDrift.StoreEffective(0.2);
        all.push_back(&s);
    }
    std::vector<float> out(32);
    for (ZModulationSettings* s : all)  // the first pass outside the probe: lazily bound kernels
        s->RenderModulation(rig.context, out.data(), 32);
    // Calls RenderModulation with a buffer made beforehand; Rig::Render allocates a vector on each
    // call and would itself be counted.
    EXPECT_REALTIME_SAFE(for (int32_t b = 0; b < 100; ++b) {
        rig.context.BeginPass();
        for (ZModulationSettings* s : all)
            s->RenderModulation(rig.context, out.data(), 32);
    });
    // The buffer is shared, so this looks at the last parameter's final block only.
    for (float x : out)
        EXPECT_TRUE(std::isfinite(x));
}

TEST(ZModulationRender, ApplyToBlockInTheControlDomainAndInHertz)
{
    struct Case
    {
        const char* name;
        int32_t domain;
        bool circular;
        double value;  // normalised
        double expected;
    };
    // The source gives 0.25 at Depth 1.
    const double at1k = std::log(1000.0 / 20.0) / std::log(1000.0);
    // In the plain domain, 0.9 + 0.25 = 1.15 is clamped to 1 or wraps to 0.15. In domain 1 a
    // modulation of 0.25 is 2500 Hz; position 0.99 is about 18665 Hz, so the sum passes 20 kHz and
    // holds at 1.
    const Case cases[] = {
        {"plain", 0, false, 0.5, 0.75},
        {"plain, clamped", 0, false, 0.9, 1.0},
        {"plain, circular", 0, true, 0.9, 0.15},
        // 1 kHz + 2500 Hz = 3.5 kHz on the 20 Hz .. 20 kHz scale.
        {"linear frequency", 1, false, at1k, std::log(3500.0 / 20.0) / std::log(1000.0)},
        {"linear frequency, at the top", 1, false, 0.99, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderRig rig;
        ZModulationSettings& s = rig.Settings();
        rig.Source(s, 0, 0, 0);
        s.domain = c.domain;
        s.circular = c.circular;
        std::vector<float> values(32, float(c.value));
        rig.context.BeginPass();
        s.ApplyToBlock(rig.context, values.data(), 32);
        ExpectAll(values, c.expected);
    }
    // Off, or nothing in use without drift: the values stay.
    RenderRig rig;
    ZModulationSettings& s = rig.Settings();
    // One buffer serves both calls below without a refill, since neither may change it: first no
    // slot is in use, then a source is assigned but the settings are off.
    std::vector<float> values(32, 0.3f);
    s.ApplyToBlock(rig.context, values.data(), 32);
    ExpectAll(values, 0.3);
    rig.Source(s, 0, 0, 0);
    s.enabled = false;
    s.ApplyToBlock(rig.context, values.data(), 32);
    ExpectAll(values, 0.3);
}

// A whole block against a per-sample reference in double precision: a per-sample source over random positions,
// in both domains, clamped or circular, for a short block, the longest rendered block and one beyond it (whose
// tail keeps the last modulation value).
TEST(ZModulationRender, ApplyToBlockMatchesAPerSampleReference)
{
    const double ln1000 = std::log(1000.0);
    for (const int32_t domain : {0, 1})
        for (const bool circular : {false, true})
            for (const int32_t n : {37, 1024, 1500})
            {
                SCOPED_TRACE(testing::Message() << domain << " " << circular << " " << n);
                RenderRig rig;
                ZModulationSettings& s = rig.Settings();
                rig.Source(s, 0, 0, 4, 0.7);
                s.domain = domain;
                s.circular = circular;
                const int32_t rendered = std::min(n, ZModulationSettings::kMaxRenderBlock);
                // The ramp divides by the block length, so the reference has to be rendered at the
                // length ApplyToBlock renders. For 1500 values that is 1024, and the ramp rises in
                // steps of 1/1024, not 1/1500.
                std::vector<float> m(static_cast<size_t>(rendered));
                rig.context.BeginPass();
                s.RenderModulation(rig.context, m.data(), rendered);
                std::vector<float> values(static_cast<size_t>(n));
                uint32_t state = 12345u;
                for (float& v : values)
                {
                    // A repeatable random sequence; the unsigned arithmetic wraps at 32 bits. The
                    // upper 24 bits convert to float exactly, giving positions from 0 up to but
                    // not including 1.
                    state = state * 1664525u + 1013904223u;
                    v = float(state >> 8) / float(1u << 24);
                }
                const std::vector<float> before = values;
                // The second pass renders the ramp anew; it depends only on the block length, so
                // it matches the values saved in m.
                rig.context.BeginPass();
                s.ApplyToBlock(rig.context, values.data(), n);
                for (int32_t i = 0; i < n; ++i)
                {
                    // Beyond the rendered part, the last value is held: with 1500 values, samples
                    // 1024 to 1499 use m[1023].
                    const double mi = m[size_t(std::min(i, rendered - 1))];
                    double x = before[size_t(i)];
                    if (domain == 1)
                    {
                        // The frequency is limited before going back to a position, so x is within
                        // 0 and 1 here even when circular. From position 0 with 0.35, 20 Hz
                        // becomes 3520 Hz.
                        const double f = std::clamp(20.0 * std::pow(1000.0, x) + 10000.0 * mi, 20.0, 20000.0);
                        x = std::log(f / 20.0) / ln1000;
                    }
                    else
                        x += mi;
                    // Adding 10 keeps the sum positive before the whole part is removed: 1.3
                    // becomes 11.3 - 11 = 0.3.
                    x = circular ? x + 10.0 - std::floor(x + 10.0) : std::clamp(x, 0.0, 1.0);
                    double d = std::fabs(double(values[size_t(i)]) - x);
                    // On a circle 0 and 1 are the same place. A result of 0.9999999 against a
                    // reference of 0 differs by 0.9999999 directly but by only 1e-7 the other way
                    // round.
                    if (circular)
                        d = std::min(d, 1.0 - d);
                    ASSERT_LE(d, 2e-6) << i;
                }
            }
}

// 20 Hz moved by 0.001 (10 Hz) lands on 30 Hz; above 20 kHz the position holds at 1.
TEST(ZModulationRender, LinearFrequencyMovesByTenKilohertzAUnit)
{
    RenderRig rig;
    ZModulationSettings& s = rig.Settings();
    rig.Source(s, 0, 0, 0, 0.004);  // 0.25 x 0.004
    s.domain = 1;
    std::vector<float> m(4);
    rig.context.BeginPass();
    s.RenderModulation(rig.context, m.data(), 4);
    // Checks the modulation itself first, so a failure further down points to the conversion to
    // hertz and not to the source.
    ASSERT_NEAR(m[0], 0.001, 1e-7);
    std::vector<float> values = {0.0f, 0.0f, 0.99995f, 1.0f};  // 19993 Hz + 10 Hz is past the top
    rig.context.BeginPass();
    s.ApplyToBlock(rig.context, values.data(), 4);
    EXPECT_NEAR(values[0], std::log(30.0 / 20.0) / std::log(1000.0), 1e-6);
    // A tolerance of 0 asks for identical results: equal inputs under a constant source must not
    // depend on their place in the block.
    EXPECT_NEAR(values[1], values[0], 0.0);
    EXPECT_EQ(values[3], 1.0f);
    EXPECT_NEAR(values[2], 1.0f, 1e-7);
}
