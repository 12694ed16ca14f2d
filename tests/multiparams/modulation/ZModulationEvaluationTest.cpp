/*
 * Feeds the modulation arithmetic with fake modulators and settings whose numbers are set by hand,
 * so each expected result can be worked out on paper. The entries of a source are combined in
 * order, the sources are summed, and the sum passes an optional curve and the depth; drift from a
 * random generator may act as well. The result moves a parameter's value, a frequency position or
 * a block of samples. A small rig ties both fakes to one context, which also carries the
 * generator's state from one evaluation to the next.
 */
#include "library/multiparams/modulation/ZModulationEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Modulators with fixed values; a modulator may lack a state object or be inactive.
class FakeSources : public ZModulationSources
{
public:
    double GetModulatorValue(int32_t m, ZModulationContext&, const ZParameter*, int32_t k) override
    {
        // Lets a test prove that no modulator was asked at all.
        ++calls;
        // The value grows by slope with each step of k, so a block shows whether every sample gets
        // its own modulation.
        return values[size_t(m)] + slope * k;
    }
    bool HasState(int32_t m) const override { return hasState[size_t(m)]; }
    bool IsActive(int32_t m) const override { return active[size_t(m)]; }
    bool IsPassedOverWhenIdle(int32_t m) const override { return passedOver[size_t(m)]; }
    std::vector<double> values = {1, 0.5, 0.25, 0.8};
    std::vector<bool> hasState = {true, true, true, true};
    std::vector<bool> active = {true, true, true, true};
    std::vector<bool> passedOver = {false, false, false, false};
    double slope = 0;
    int32_t calls = 0;
};

class FakeSettings : public ZModulationSettingsView
{
public:
    struct Source
    {
        bool upAndDown = false;
        std::vector<Entry> entries;
    };
    bool IsEnabled() const override { return enabled; }
    int32_t GetCount() const override { return int32_t(sources.size()); }
    bool IsCircular() const override { return circular; }
    int32_t GetDomain() const override { return domain; }
    bool IsUpAndDown(int32_t s) const override { return sources[size_t(s)].upAndDown; }
    int32_t GetEntryCount(int32_t s) const override { return int32_t(sources[size_t(s)].entries.size()); }
    Entry GetEntry(int32_t s, int32_t e) const override { return sources[size_t(s)].entries[size_t(e)]; }
    double TransformEntry(int32_t, int32_t, double v) override { return invertEntries ? 1 - v : v; }
    bool IsTransformationEnabled() const override { return transformation; }
    // Squaring shows whether the curve acts on the finished sum: 0.5 and 0.25 give 0.75 squared,
    // not the sum of their squares.
    double Transform(double sum) override { return sum * sum; }
    double GetDepth() const override { return depth; }
    double GetDriftAmount() const override { return driftAmount; }
    ZDriftSettings GetGlobalDrift() const override { return drift; }

    bool enabled = true, circular = false, transformation = false, invertEntries = false;
    int32_t domain = 0;
    double depth = 1, driftAmount = 0;
    ZDriftSettings drift;
    std::vector<Source> sources;
};

struct Rig
{
    // The context points to this rig's own modulators, so a copied rig would still refer to those
    // of the one it was copied from.
    Rig() { context.sources = &modulators; }
    FakeSources modulators;
    FakeSettings settings;
    ZModulationContext context;
    double Evaluate(int32_t k = 0) { return ZModulationEvaluation::EvaluateModulation(settings, context, nullptr, k); }
};
}

TEST(ZModulationEvaluation, NothingOnGivesZeroAndTheEffectiveValue)
{
    Rig rig;
    rig.settings.enabled = false;
    EXPECT_EQ(rig.Evaluate(), 0.0);
    // Enabled but without sources: the result is 0 and no modulator is asked.
    rig.settings.enabled = true;  // Count 0
    EXPECT_EQ(rig.Evaluate(), 0.0);
    EXPECT_EQ(rig.modulators.calls, 0);
    ZBoundDouble value(ZValueBinding<double>(0.3), 0, 1);
    ZModulatedParameter p;
    p.settings = &rig.settings;
    p.modulationOn = true;
    p.blockStart = 0.3;
    p.effective = 0.3;
    p.value = &value;
    // The modulation is switched on but adds 0, so the block's start value comes back.
    EXPECT_DOUBLE_EQ(ZModulationEvaluation::GetModulatedValue(p, rig.context, 0), 0.3);
    // Without settings the effective value is returned, and 0.7 instead of 0.3 tells the two
    // apart.
    p.settings = nullptr;
    p.effective = 0.7;
    EXPECT_DOUBLE_EQ(ZModulationEvaluation::GetModulatedValue(p, rig.context, 0), 0.7);
}

TEST(ZModulationEvaluation, SourcesAndOperations)
{
    Rig rig;
    rig.settings.depth = 0.8;
    // An entry lists modulator, operation and amount. Up and down maps 0..1 to -1..1, so 1 stays 1
    // and 0.5 becomes 0; then come the amount and the depth: 1 * 0.5 * 0.8 = 0.4.
    rig.settings.sources = {{true, {{0, 0, 0.5}}}};  // modulator value 1, up and down, amount 0.5
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.5 * 0.8);
    rig.settings.sources[0].entries[0].modulator = 1;  // value 0.5: the bipolar middle
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.0);

    // Second entries: o = 0.5 (modulator 1 with amount 1), w = 0.25 (modulator 2).
    struct Case
    {
        int32_t operation;
        double amount, expected;
    };
    // The amount fades the operation in. Multiplying with amount 0 leaves 0.5 as it is, adding
    // with 0.5 gives 0.5 + 0.5 * 0.25 = 0.625, and the minimum with 0.5 stops halfway between 0.5
    // and 0.25, at 0.375. The unknown operation 7 also leaves 0.5.
    const Case cases[] = {
        {ZModulationSettingsView::kMul, 1, 0.125},   {ZModulationSettingsView::kMul, 0, 0.5},
        {ZModulationSettingsView::kAdd, 0.5, 0.625}, {ZModulationSettingsView::kSub, 1, 0.25},
        {ZModulationSettingsView::kMax, 1, 0.5},     {ZModulationSettingsView::kMin, 1, 0.25},
        {ZModulationSettingsView::kMin, 0.5, 0.375}, {7, 1, 0.5},
    };
    // Takes back the 0.8 from above, which would scale every expected value below.
    rig.settings.depth = 1;
    for (const Case& c : cases)
    {
        rig.settings.sources = {{false, {{1, 0, 1}, {2, c.operation, c.amount}}}};
        EXPECT_DOUBLE_EQ(rig.Evaluate(), c.expected) << c.operation << " " << c.amount;
    }

    // Two sources add; an inactive modulator skips its source or its entry; the output curve squares.
    rig.settings.sources = {{false, {{1, 0, 1}}}, {false, {{2, 0, 1}, {3, ZModulationSettingsView::kAdd, 1}}}};
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.5 + 0.25 + 0.8);
    // Modulator 3 is a second entry, so only its 0.8 drops out and its source keeps 0.25.
    rig.modulators.active[3] = false;
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.75);
    // Modulator 1 is the first entry of its source, so the whole source drops out.
    rig.modulators.active[1] = false;
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.25);
    rig.modulators.hasState[1] = false;  // no state object: counts as active
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.75);
    rig.settings.transformation = true;
    // (0.5 + 0.25) squared is 0.5625.
    EXPECT_DOUBLE_EQ(rig.Evaluate(), 0.5625);
}

TEST(ZModulationEvaluation, ANegativeModulatorSilencesEverythingEvenDrift)
{
    Rig rig;
    // The first source alone would give 0.5 and drift is on, yet the negative index in the second
    // makes the whole result exactly 0.
    rig.settings.sources = {{false, {{1, 0, 1}}}, {false, {{-1, 0, 1}}}};
    rig.settings.drift = {true, 1.0, false};
    rig.settings.driftAmount = 0.5;
    EXPECT_EQ(rig.Evaluate(), 0.0);
    // The same holds when the negative index stands in a later entry.
    rig.settings.sources = {{false, {{1, 0, 1}, {-1, ZModulationSettingsView::kAdd, 1}}}};
    EXPECT_EQ(rig.Evaluate(), 0.0);
}

TEST(ZModulationEvaluation, DriftFollowsTheSharedGeneratorAndItsSwitches)
{
    Rig rig;
    // Drift does not depend on the modulation switch: with it off, the settings still count as
    // active.
    rig.settings.enabled = false;
    rig.settings.driftAmount = 0.5;
    rig.settings.drift = {true, 0.2, false};
    EXPECT_TRUE(ZModulationEvaluation::IsModulationActive(rig.settings));
    rig.context.randomState = 12345;
    uint64_t x = 12345;
    for (int32_t i = 0; i < 4; ++i)
    {
        // Repeats the generator step by step. The product may wrap at 64 bits without harm, as
        // 2^48 divides 2^64 and the remainder stays the same.
        x = (x * 25214903917ull + 11ull) % (uint64_t(1) << 48);
        // The upper 32 of the 48 bits give a number from -0.5 up to just below 0.5, so with the
        // amounts 0.5 and 0.2 the drift stays within 0.1 either way.
        const double u = double(x >> 16) / 4294967296.0 - 0.5;
        EXPECT_DOUBLE_EQ(rig.Evaluate(), 2 * 0.5 * 0.2 * u) << i;
    }
    // The states match only if each evaluation moved the generator by exactly one step.
    EXPECT_EQ(rig.context.randomState, x);
    // Drift is off when the first switch is false, and also when the last one is true.
    for (ZDriftSettings off : {ZDriftSettings{false, 0.2, false}, ZDriftSettings{true, 0.2, true}})
    {
        rig.settings.drift = off;
        EXPECT_FALSE(ZModulationEvaluation::IsModulationActive(rig.settings));
        EXPECT_EQ(rig.Evaluate(), 0.0);
    }
    rig.settings.drift = {true, 0.2, false};
    // An amount this small counts as none.
    rig.settings.driftAmount = 1e-9;
    EXPECT_FALSE(ZModulationEvaluation::IsModulationActive(rig.settings));
}

TEST(ZModulationEvaluation, IdleTest)
{
    Rig rig;
    EXPECT_TRUE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));  // Count 0
    rig.settings.sources = {{false, {{0, 0, 1}, {1, 0, 1}}}};
    EXPECT_FALSE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));  // active
    rig.modulators.active = {false, false, true, true};
    EXPECT_TRUE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
    // A modulator without a state object counts as active here too, so the modulation is not idle
    // although its active flag is false.
    rig.modulators.hasState[1] = false;
    EXPECT_FALSE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
    // The passed-over flag outweighs the missing state object.
    rig.modulators.passedOver[1] = true;
    EXPECT_TRUE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
    rig.settings.enabled = false;  // not consulted
    EXPECT_TRUE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
    // A negative index keeps the modulation from being idle, although evaluating it gives 0.
    rig.settings.sources[0].entries[0].modulator = -1;
    EXPECT_FALSE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
    rig.settings.sources[0].entries[0].modulator = 0;
    // Drift needs no modulator, so it prevents idling even when all modulators rest.
    rig.settings.drift = {true, 1, false};
    rig.settings.driftAmount = 0.1;
    EXPECT_FALSE(ZModulationEvaluation::IsModulationIdle(rig.settings, rig.modulators));
}

TEST(ZModulationEvaluation, FrequencyDomainAndWrapping)
{
    Rig rig;
    rig.settings.sources = {{false, {{0, 0, 0.1}}}};  // m = 0.1
    rig.settings.domain = 1;
    const double y = ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0, rig.context, nullptr, 0);
    // Position 0 stands for 20 Hz and the whole scale covers a factor of 1000. Adding 1000 Hz
    // gives 1020 Hz, which is 51 times 20 Hz, so the position is ln 51 / ln 1000, about 0.569.
    EXPECT_NEAR(y, std::log(51.0) / std::log(1000.0), 1e-12);  // 20 Hz + 1000 Hz
    // Far too large an amount ends at the top of the scale, and its negative below at the bottom.
    rig.settings.sources[0].entries[0].amount = 100;
    EXPECT_NEAR(ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0.5, rig.context, nullptr, 0), 1.0, 1e-12);
    rig.settings.sources[0].entries[0].amount = -100;
    EXPECT_NEAR(ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0.5, rig.context, nullptr, 0), 0.0, 1e-12);

    // In domain 0 the modulation is added to the position itself. Circular settings wrap the
    // result: 0.75 + 0.5 = 1.25 becomes 0.25 and 0.25 - 0.5 = -0.25 becomes 0.75. Without wrapping
    // the latter is held at 0.
    rig.settings.domain = 0;
    rig.settings.circular = true;
    rig.settings.sources[0].entries[0].amount = 0.5;
    EXPECT_NEAR(ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0.75, rig.context, nullptr, 0), 0.25, 1e-12);
    rig.settings.sources[0].entries[0].amount = -0.5;
    EXPECT_NEAR(ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0.25, rig.context, nullptr, 0), 0.75, 1e-12);
    rig.settings.circular = false;
    EXPECT_EQ(ZModulationEvaluation::GetModulatedFrequency(rig.settings, 0.25, rig.context, nullptr, 0), 0.0);
}

TEST(ZModulationEvaluation, ModulatedValueAndBlocks)
{
    Rig rig;
    ZBoundDouble value(ZValueBinding<double>(2), 0, 10);
    ZModulatedParameter p;
    p.settings = &rig.settings;
    p.value = &value;
    p.modulationOn = true;
    p.blockStart = 2;
    p.blockEnd = 2;
    p.effective = 2;
    rig.settings.sources = {{false, {{0, 0, 0.1}}}};  // +0.1 of the range
    // The amount applies to the range 0..10 and not to the value: 2 + 0.1 * 10 = 3.
    EXPECT_NEAR(ZModulationEvaluation::GetModulatedValue(p, rig.context, 0), 3.0, 1e-12);

    // Equal block ends: one constant, then the modulation per sample (the modulator rises by 0.01 per sample).
    rig.modulators.slope = 0.01;
    float out[8];
    ZModulationEvaluation::RenderBlock(p, rig.context, 8, out);
    // Sample 0 gives 3 and sample 7 gives 10 * (0.2 + 0.107) = 3.07. The output is float, hence
    // the wider tolerance.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], 10 * (0.2 + 0.1 * (1 + 0.01 * i)), 1e-5) << i;

    // Switched off: the ramp from start to end; on without the ramp flag: the start alone.
    rig.modulators.slope = 0;
    p.blockEnd = 6;
    p.modulationOn = false;
    ZModulationEvaluation::RenderBlock(p, rig.context, 8, out);
    // The step is (6 - 2) / 8 = 0.5, so the last sample is 5.5 and the end value 6 is not reached
    // within the block.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], 2 + 0.5 * i, 1e-5) << i;
    p.modulationOn = true;
    // The parameter's own switch is on and only the settings are off. Without the ramp flag this
    // holds the start value, although the block ends at 6.
    rig.settings.enabled = false;
    ZModulationEvaluation::RenderBlock(p, rig.context, 8, out);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], 2, 1e-6) << i;
    // With the flag the ramp runs as before and the modulation adds its constant 1 on top of every
    // sample.
    p.rampWhileModulated = true;
    rig.settings.enabled = true;
    ZModulationEvaluation::RenderBlock(p, rig.context, 8, out);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], 2 + 0.5 * i + 1, 1e-5) << i;
}
