/*
 * Checks how multiparameter values are written to presets and read back. Attributes are named by
 * one-based number, so "1" belongs to index 0. Loading and applying stored values also push them
 * to linked targets, with exceptions for locked, not storable and randomizing multiparameters.
 */
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::AddLink;
using testsupport::TargetPlugin;

namespace
{
struct Rig
{
    Rig() : plugin(4), host(&plugin) { host.CreateMultiParameters(4); }
    ZMultiParameter& mp(int32_t i) { return host.Get(i); }
    TargetPlugin plugin;
    ZMultiParameterHost host;
};

std::string Attribute(ZXMLNode& node, const char* name)
{
    // HasAttribute comes first because GetCachedAttribute returns what that lookup found.
    return node.HasAttribute(ZXMLKey(ZString::FromCString(name))) ? node.GetCachedAttribute().ToString().ToUTF8String()
                                                                  : std::string("(none)");
}
}

TEST(ZMultiParameterPresets, StoredTextsQuantiseFromThreeSteps)
{
    Rig rig;
    // Five steps lie 0.25 apart: 0.6 x 4 = 2.4 rounds to 2 and is stored as 0.5. With two steps,
    // the 0.6 below is stored as it is.
    rig.mp(0).StepCount.GetValue().Set(5);
    rig.mp(0).Setup();
    rig.mp(0).GetValueParameter().SetBoth(0.6);
    rig.mp(1).StepCount.GetValue().Set(2);
    rig.mp(1).Setup();
    rig.mp(1).GetValueParameter().SetBoth(0.6);
    rig.mp(2).GetValueParameter().SetBoth(0.25);
    rig.mp(3).StorableInPresets = false;
    ZXMLNode preset(ZString("Preset"));
    rig.host.StorePresetValues(preset, -1);
    EXPECT_EQ(Attribute(preset, "1"), "0.5000000000");
    EXPECT_EQ(Attribute(preset, "2"), "0.6000000000");
    EXPECT_EQ(Attribute(preset, "3"), "0.2500000000");
    EXPECT_EQ(Attribute(preset, "4"), "(none)");
    // Storable alone decides outside presets.
    ZXMLNode settings(ZString("Settings"));
    rig.mp(3).StorePresetValue(settings, false);
    EXPECT_EQ(Attribute(settings, "4"), "0.5000000000");
}

TEST(ZMultiParameterPresets, LoadingPushesTheValueAtOnce)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp(0);
    AddLink(mp, 0);
    mp.Speed.GetValue().Set(5);  // a glide that a preset load skips
    mp.Speed.StoreEffective(5);
    mp.AttachLinks();
    rig.mp(1).DefaultValue = 0.75;
    ZXMLNode preset(ZString("Preset"));
    preset.SetAttribute(ZXMLKey("1"), ZVariant(ZString("0.2000000000")));
    preset.SetAttribute(ZXMLKey("3"), ZVariant(ZString("not a number")));
    // A number above the range is limited to 1. For the text that is no number, the test only
    // demands a result within 0 to 1.
    preset.SetAttribute(ZXMLKey("4"), ZVariant(ZString("7")));
    // No valid value is negative, so -1 shows which entries the load has filled in, the default
    // for the missing attribute included.
    std::vector<double> slot(4, -1.0);
    rig.host.LoadPresetValues(preset, -1, slot);
    EXPECT_DOUBLE_EQ(mp.GetValueParameter().GetCurrentValue(), 0.2);
    EXPECT_DOUBLE_EQ(mp.GetEffective(), 0.2);
    EXPECT_DOUBLE_EQ(rig.plugin.Target(0), 0.2);
    EXPECT_DOUBLE_EQ(rig.mp(1).GetValueParameter().GetCurrentValue(), 0.75);  // missing: the default
    EXPECT_DOUBLE_EQ(slot[0], 0.2);
    EXPECT_DOUBLE_EQ(slot[1], 0.75);
    const double third = rig.mp(2).GetValueParameter().GetCurrentValue();
    EXPECT_TRUE(third >= 0 && third <= 1);
    EXPECT_DOUBLE_EQ(rig.mp(3).GetValueParameter().GetCurrentValue(), 1.0);
}

TEST(ZMultiParameterPresets, LockedNotStorableAndRandomTriggersKeepOrSkip)
{
    Rig rig;
    bool lockState = true;
    // The lock is read through the pointer at each load, so changing the local variable later is
    // enough to unlock.
    rig.mp(0).PresetLockSource = &lockState;
    rig.mp(0).GetValueParameter().SetBoth(0.3);
    rig.mp(1).StorableInPresets = false;
    rig.mp(1).GetValueParameter().SetBoth(0.3);
    ZMultiParameter& trigger = rig.mp(2);
    trigger.SetMode(ZMultiParameter::kTrigger);
    trigger.Randomizer = true;
    AddLink(trigger, 2);
    trigger.AttachLinks();
    const double before = rig.plugin.Target(2);
    ZXMLNode preset(ZString("Preset"));
    for (const char* name : {"1", "2", "3"})
        preset.SetAttribute(ZXMLKey(ZString::FromCString(name)), ZVariant(ZString("0.9")));
    // An empty slot list is accepted; the values are then loaded without being recorded.
    rig.host.LoadPresetValues(preset, 3, {});
    EXPECT_DOUBLE_EQ(rig.mp(0).GetValueParameter().GetCurrentValue(), 0.3);
    EXPECT_DOUBLE_EQ(rig.mp(1).GetValueParameter().GetCurrentValue(), 0.3);
    EXPECT_DOUBLE_EQ(trigger.GetValueParameter().GetCurrentValue(), 0.9);
    // The randomizing trigger takes the value 0.9 itself, but its link must not fire just because
    // a preset was loaded.
    EXPECT_DOUBLE_EQ(rig.plugin.Target(2), before);  // not pushed to the targets
    lockState = false;
    rig.host.LoadPresetValues(preset, 1, {});
    EXPECT_DOUBLE_EQ(rig.mp(0).GetValueParameter().GetCurrentValue(), 0.9);
}

TEST(ZMultiParameterPresets, StoredValuesApplyAndPush)
{
    Rig rig;
    AddLink(rig.mp(0), 0);
    rig.mp(0).AttachLinks();
    rig.mp(1).Storable = false;
    // The list is shorter than the four multiparameters, and entries match by index. The 0.9 meets
    // one that is not storable, which stays at 0.5.
    const std::vector<double> values = {0.4, 0.9, 2.0};
    rig.host.ApplyStoredValues(values, true, true);
    EXPECT_DOUBLE_EQ(rig.mp(0).GetValueParameter().GetCurrentValue(), 0.4);
    EXPECT_DOUBLE_EQ(rig.plugin.Target(0), 0.4);
    EXPECT_DOUBLE_EQ(rig.mp(1).GetValueParameter().GetCurrentValue(), 0.5);
    EXPECT_DOUBLE_EQ(rig.mp(2).GetValueParameter().GetCurrentValue(), 1.0);  // clamped
}
