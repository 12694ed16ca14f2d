// The modulation object of a parameter: created once, its eighteen parameters named after the target, their
// ranges, defaults and tapers, their registration after the target, and kept out of the owner's store and the
// host's list.
#include "library/params/parameters/ZModulationSettings.h"

#include "library/io/xml/ZXMLNode.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A plugin that owns the target parameter. The base and the member are both built before the
// constructor body runs, so the parameter can be defined there with this plugin as its owner.
struct GainPlugin : testsupport::TestPlugin
{
    GainPlugin() { gain.InitReal(this, "Gain", "Gain", ""); }
    ZValueParameter gain{0, 1, 0.5};
};

std::string Name(const ZParameter& p) { return p.GetRawName().ToString().ToUTF8String(); }

// Lists the parameters in the order the tests rely on: depth, analog drift, then the amounts slot
// by slot, 2 + 4 * 4 = 18 in all. The naming and registration tests compare by position in this
// list.
std::vector<ZParameter*> Members(ZModulationSettings& s)
{
    std::vector<ZParameter*> list{&s.GetParameters().depth, &s.GetParameters().analogDrift};
    for (int32_t slot = 0; slot < 4; ++slot)
        for (int32_t i = 0; i < 4; ++i)
            list.push_back(&s.GetAmount(slot, i));
    return list;
}
}  // namespace

TEST(ZModulationSettingsTest, EnsureCreatesOneObjectAndMarksTheTarget)
{
    GainPlugin plugin;
    EXPECT_EQ(plugin.gain.GetModulation(), nullptr);
    ZModulationSettings& first = EnsureModulatorOutput(plugin.gain, nullptr);
    EXPECT_TRUE(plugin.gain.HasFlag(ZParameter::kFlagModulatable));
    // Noted after the first call, so a second set of parameters defined by the next call would
    // show as a higher count.
    const int32_t defined = plugin.GetDefinedCount();
    // The address 8 is no real bank and must not be dereferenced. It merely differs from null, to
    // show that a later call does not replace the bank given at creation.
    ZModulationSettings& second = EnsureModulatorOutput(plugin.gain, reinterpret_cast<ZModulationSourceBank*>(8));
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.GetSourceBank(), nullptr);
    EXPECT_EQ(plugin.GetDefinedCount(), defined);
    EXPECT_EQ(&first.GetTarget(), &plugin.gain);
    // A fresh object: enabled, no slot in use, the transformation the identity line.
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.count, 0);
    EXPECT_FALSE(first.transformationEnabled);
    ASSERT_EQ(first.GetTransformation().GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(first.GetTransformation().GetPoint(1).y, 1.0);
    EXPECT_DOUBLE_EQ(first.GetTransformation().MinY, -1.0);
}

TEST(ZModulationSettingsTest, EighteenParametersNamedAfterTheTarget)
{
    GainPlugin plugin;
    ZModulationSettings& s = EnsureModulatorOutput(plugin.gain, nullptr);
    // The two blanks before the dash are part of the expected names. Slots are lettered from A and
    // sources numbered from 1, so GetAmount(1, 2) is "B3".
    std::vector<std::string> expected{"Gain mod  - Depth", "Gain mod  - Analog drift"};
    for (const char* slot : {"A", "B", "C", "D"})
        for (int32_t i = 1; i <= 4; ++i)
            expected.push_back(std::string("Gain mod  - ") + slot + std::to_string(i));
    const std::vector<ZParameter*> members = Members(s);
    ASSERT_EQ(members.size(), 18u);
    for (size_t i = 0; i < members.size(); ++i)
    {
        EXPECT_EQ(Name(*members[i]), expected[i]);
        EXPECT_EQ(members[i]->GetOwner(), &plugin);
        EXPECT_FALSE(members[i]->HasFlag(ZParameter::kFlagHostVisible)) << expected[i];
        EXPECT_FALSE(members[i]->HasFlag(ZParameter::kFlagStored)) << expected[i];
    }
    // Short names and keys leave out the target's name. The drift's key is "Analog", shorter than
    // its display name.
    EXPECT_EQ(s.GetParameters().depth.GetShortName().ToString(), ZString("Depth"));
    EXPECT_EQ(s.GetParameters().depth.GetKey().ToString(), ZString("Depth"));
    EXPECT_EQ(s.GetParameters().analogDrift.GetKey().ToString(), ZString("Analog"));

    // The owner's store writes the target alone.
    plugin.gain.SetNormalized(0.8);
    // Position 0.3 is off the default for all eighteen, for example -0.4 for the depth, so the
    // store would have a reason to write them if it included them.
    for (ZParameter* p : members)
        p->SetNormalized(0.3);
    ZXMLNode node("s");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    plugin.Store(save);
    EXPECT_EQ(node.GetAttributeCount(), 2);  // "#" and "#Gain"
}

TEST(ZModulationSettingsTest, RangesDefaultsAndTapers)
{
    GainPlugin plugin;
    ZModulationSettings& s = EnsureModulatorOutput(plugin.gain, nullptr);
    struct Case
    {
        ZValueParameter* p;
        double minimum;
        double maximum;
        double standard;
        double position;
        double value;
    };
    // The first amount of a slot reaches from -1 to 1, the later ones from 0 to 1; one of each is
    // checked in detail.
    ZValueParameter& a1 = s.GetAmount(0, 0);
    ZValueParameter& b3 = s.GetAmount(1, 2);
    // For the signed square, position 0.75 lies 0.5 of the half range above the middle; squared
    // that is 0.25, so f = 0.625. On -1..1 this gives 0.25, on 0..1 it gives 0.625. Position 0.25
    // mirrors it with f = 0.375, hence -0.25.
    const Case cases[] = {
        {&s.GetParameters().depth, -1, 1, 0, 0.75, 0.5},  // linear
        {&s.GetParameters().analogDrift, 0, 1, 0, 0.5, 0.25},  // square
        {&a1, -1, 1, 1, 0.75, 0.25},  // signed square: f = 0.5 + 0.5 * 0.25
        {&a1, -1, 1, 1, 0.25, -0.25},
        {&b3, 0, 1, 1, 0.75, 0.625},
        {&b3, 0, 1, 1, 0.5, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Name(*c.p));
        const ZBoundDouble& v = c.p->GetValue();
        EXPECT_DOUBLE_EQ(v.GetMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ(v.GetMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ(v.GetDefault(), c.standard);
        // Checked both ways, so a change to a taper must change its inverse too.
        EXPECT_NEAR(v.PositionToValue(c.position), c.value, 1e-12);
        EXPECT_NEAR(v.ValueToPosition(c.value), c.position, 1e-12);
    }
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        EXPECT_DOUBLE_EQ(s.GetAmount(slot, 0).GetValue().GetMinimum(), -1.0);
        for (int32_t i = 1; i < 4; ++i)
            EXPECT_DOUBLE_EQ(s.GetAmount(slot, i).GetValue().GetMinimum(), 0.0);
    }
}

TEST(ZModulationSettingsTest, AnalogDriftDefaultKeepsItsUnclampedNeutral)
{
    GainPlugin plugin;
    ZModulationSettings& s = EnsureModulatorOutput(plugin.gain, nullptr);
    // One number inside the range and one beyond each end.
    for (double x : {0.1, 1.5, -0.5})
    {
        SCOPED_TRACE(x);
        // Value and default are held in 0..1 while the neutral keeps the number as given: 1.5
        // yields value 1, default 1 and neutral 1.5.
        s.SetAnalogDriftDefault(x);
        const ZBoundDouble& v = s.GetParameters().analogDrift.GetValue();
        EXPECT_DOUBLE_EQ(v.Get(), std::clamp(x, 0.0, 1.0));
        EXPECT_DOUBLE_EQ(v.GetDefault(), std::clamp(x, 0.0, 1.0));
        EXPECT_DOUBLE_EQ(s.GetAnalogDriftNeutral(), x);
    }
}

TEST(ZModulationSettingsTest, DepthTextShowsWhereTheTargetGoes)
{
    GainPlugin plugin;
    ZModulationSettings& s = EnsureModulatorOutput(plugin.gain, nullptr);
    plugin.gain.SetNormalized(0.5);
    ZModulationDepthParameter& depth = s.GetParameters().depth;
    struct Case
    {
        double position;
        bool circular;
        double targetPosition;
    };
    // The target stands at 0.5. Depth position 0.75 is a depth of 0.5 and takes it to 1.0;
    // position 0 is a depth of -1 and would reach -0.5, which is held at 0. In circular mode 1.0
    // wraps round to 0.
    const Case cases[] = {{0.75, false, 1.0}, {0.5, false, 0.5}, {0.0, false, 0.0}, {0.75, true, 0.0}};
    for (const Case& c : cases)
    {
        s.circular = c.circular;
        const std::string text = depth.NormalizedToText(c.position).ToUTF8String();
        const std::string target = plugin.gain.NormalizedToText(c.targetPosition).ToUTF8String();
        EXPECT_NE(text.find(" , max " + target), std::string::npos) << text;
    }
    // A depth of 0.5 is shown as 50, and typing "50" leads back to position 0.75.
    EXPECT_NE(depth.NormalizedToText(0.75).ToUTF8String().find("50"), std::string::npos);
    EXPECT_NEAR(depth.TextToNormalized(ZString("50")), 0.75, 1e-12);
}

TEST(ZModulationSettingsTest, RegistrationFollowsTheTargetInOrder)
{
    GainPlugin plugin;
    // Without a modulation object, the parameter is registered by itself and takes index 0.
    ZValueParameter alone(0, 1, 0);
    alone.InitReal(&plugin, "Alone", "Alone", "");
    RegisterWithModulation(alone, plugin, ZString("P"));
    EXPECT_EQ(plugin.GetParameterCount(), 1);

    // The modulation has to exist before registration, since the call registers what the parameter
    // has at that moment.
    ZModulationSettings& s = EnsureModulatorOutput(plugin.gain, nullptr);
    RegisterWithModulation(plugin.gain, plugin, ZString("P"));
    const std::vector<ZParameter*> members = Members(s);
    // Index 0 is the lone parameter, 1 the target, and 2 to 19 its modulation parameters. The
    // assertion also keeps the lookups below within the list.
    ASSERT_EQ(plugin.GetParameterCount(), 2 + 18);
    EXPECT_EQ(plugin.GetParameter(1), &plugin.gain);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(plugin.GetParameter(int32_t(2 + i)), members[i]) << i;
}
