/*
 * Checks the cutoff and slope parameters that an equaliser gets from DefineHighPass and
 * DefineLowPass. A cutoff at its open end means that the filter is off, which is the state of a
 * new engine. The tests follow a value from text or position to the parameter, then through Update
 * into the active flags and the designed sections. Keys and storage flags are checked as well,
 * since two equalisers may live side by side with different suffixes.
 */
#include "library/modules/dynamiceq/ZEqCutParameters.h"

#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::string Text(const ZString& s) { return s.ToUTF8String(); }

struct Engine
{
    ZDynamicEqEngine eq;
    explicit Engine(const char* suffix = "")
    {
        eq.DefineBands(3);
        eq.DefineHighPass(nullptr, ZString(suffix));
        eq.DefineLowPass(nullptr, ZString(suffix));
        eq.Reset(2, 48000);
    }
};

TEST(ZEqCutParameters, FreshEqualizerIsOffAndFiltersNothing)
{
    Engine e;
    EXPECT_EQ(Text(e.eq.highPassParameter->GetValueText()), "Off");
    EXPECT_EQ(Text(e.eq.lowPassParameter->GetValueText()), "Off");
    EXPECT_EQ(Text(e.eq.highPassSlopeParameter->GetValueText()), "HP 12");
    EXPECT_EQ(Text(e.eq.lowPassSlopeParameter->GetValueText()), "LP 12");
    // The open ends are opposite: the high-pass is off at the bottom of its range, the low-pass at
    // the top.
    EXPECT_EQ(e.eq.highPassParameter->GetDefaultNormalized(), 0.0);
    EXPECT_EQ(e.eq.lowPassParameter->GetDefaultNormalized(), 1.0);
    // Update is called directly, so the active flags are worked out without any audio being
    // processed.
    e.eq.Update();
    EXPECT_FALSE(e.eq.highPassActive);
    EXPECT_FALSE(e.eq.lowPassActive);
}

TEST(ZEqCutParameters, PositionAndTextTable)
{
    Engine e;
    ZParameter& hp = *e.eq.highPassParameter;
    ZParameter& lp = *e.eq.lowPassParameter;
    struct Case
    {
        ZParameter* parameter;
        double position;
        const char* text;
    };
    // Only the open end reads Off, with a small margin for rounding such as 1e-10. The other end
    // is an ordinary frequency: a high-pass at 1 shows 20.0 kHz. The low-pass at 0.5 is
    // 10^(1.30103 + 1.5) = 632.5 Hz.
    const Case cases[] = {
        {&hp, 0.0, "Off"}, {&hp, 1e-10, "Off"},       {&hp, 0.001, "20.14 Hz"}, {&hp, 1.0, "20.0 kHz"},
        {&lp, 1.0, "Off"}, {&lp, 1.0 - 1e-11, "Off"}, {&lp, 0.0, "20.00 Hz"},   {&lp, 0.5, "632.5 Hz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.parameter->NormalizedToText(c.position)), c.text) << c.position;
    EXPECT_NEAR(std::pow(10.0, 1.3010299956639813 + 3.0 * 0.001), 20.14, 0.005);
    // 10 kHz is 4 on the log axis, so its position is (4 - 1.30103) / 3 = 0.899657.
    EXPECT_NEAR(lp.TextToNormalized("10 kHz"), 0.899657, 1e-6);
    EXPECT_EQ(hp.TextToNormalized("0"), 0.0);
    lp.SetNormalized(lp.TextToNormalized("10 kHz"));
    EXPECT_NEAR(e.eq.lowPassParameter->GetCurrentValue(), 4.0, 1e-12);
    EXPECT_EQ(Text(lp.GetValueText()), "10.0 kHz");
}

TEST(ZEqCutParameters, KeysCarryTheSuffixAndTheSlopesNeverShareOne)
{
    // The suffix is appended to the key, so two sets of cut parameters can be stored together
    // without clashing.
    Engine plain;
    Engine midSide("EQMS");
    EXPECT_EQ(Text(plain.eq.highPassParameter->GetKey().ToString()), "High-pass");
    EXPECT_EQ(Text(plain.eq.highPassSlopeParameter->GetKey().ToString()), "HPType");
    EXPECT_EQ(Text(plain.eq.lowPassParameter->GetKey().ToString()), "Low-pass");
    EXPECT_EQ(Text(plain.eq.lowPassSlopeParameter->GetKey().ToString()), "LPType");
    EXPECT_EQ(Text(midSide.eq.highPassParameter->GetKey().ToString()), "High-passEQMS");
    EXPECT_EQ(Text(midSide.eq.highPassSlopeParameter->GetKey().ToString()), "HPTypeEQMS");
    EXPECT_EQ(Text(midSide.eq.lowPassParameter->GetKey().ToString()), "Low-passEQMS");
    EXPECT_EQ(Text(midSide.eq.lowPassSlopeParameter->GetKey().ToString()), "LPTypeEQMS");
    EXPECT_TRUE(plain.eq.highPassParameter->HasFlag(ZParameter::kFlagStored));
    // The cutoff is flagged as stored and its slope is not, so slopes depend on the engine's own
    // state routine to be kept.
    EXPECT_FALSE(plain.eq.highPassSlopeParameter->HasFlag(ZParameter::kFlagStored));
    EXPECT_FALSE(plain.eq.lowPassSlopeParameter->HasFlag(ZParameter::kFlagStored));
    EXPECT_TRUE(plain.eq.highPassParameter->HasFlag(ZParameter::kFlagSmooth));
    EXPECT_FALSE(plain.eq.highPassParameter->HasFlag(ZParameter::kFlagImmediate));
    EXPECT_TRUE(plain.eq.lowPassSlopeParameter->HasFlag(ZParameter::kFlagImmediate));
}

TEST(ZEqCutParameters, ActivityLimitsThroughTheParameters)
{
    struct Case
    {
        bool highPass;
        const char* text;
        bool active;
    };
    const Case cases[] = {
        {true, "20 Hz", false},   {true, "21 Hz", true},     {true, "1 kHz", true},
        {false, "20 kHz", false}, {false, "19999 Hz", true}, {false, "1 kHz", true},
    };
    for (const Case& c : cases)
    {
        Engine e;
        ZParameter& p = c.highPass ? static_cast<ZParameter&>(*e.eq.highPassParameter)
                                   : static_cast<ZParameter&>(*e.eq.lowPassParameter);
        // Cleared first, since an engine that has just been set up may already have an update
        // pending. The flag found afterwards then comes from the change itself.
        e.eq.updatePending.store(false);
        // The effective value alone is moved, and that must be enough to reach the design. At
        // exactly 20 Hz or 20 kHz the filter stays off, and 1 Hz inside the limit it is on.
        p.SetEffectiveNormalized(p.TextToNormalized(c.text));
        EXPECT_TRUE(e.eq.updatePending.load());
        e.eq.Update();
        EXPECT_EQ(c.highPass ? e.eq.highPassActive : e.eq.lowPassActive, c.active) << c.text;
        // The other cut is still at its open end and must not be switched on by its neighbour.
        EXPECT_FALSE(c.highPass ? e.eq.lowPassActive : e.eq.highPassActive) << c.text;
    }
    // The slope reaches the design: "HP 36" is five second-order sections.
    Engine e;
    e.eq.highPassParameter->SetEffectiveNormalized(0.5);
    e.eq.highPassSlopeParameter->SetNormalized(4.0 / 11.0);
    e.eq.Update();
    EXPECT_EQ(e.eq.highPassSections.count, 3);
    e.eq.highPassSlopeParameter->SetNormalized(0.0);
    e.eq.Update();
    EXPECT_EQ(e.eq.highPassSections.count, 0);
}
}  // namespace
