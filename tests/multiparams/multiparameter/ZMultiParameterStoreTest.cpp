#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::AddLink;
using testsupport::TargetPlugin;

namespace
{
ZString Attribute(ZXMLNode& node, const char* key)
{
    return node.GetAttributeText(ZXMLKey(ZString(key)), ZString("<none>"));
}
}

TEST(ZMultiParameterStore, DefaultsWriteOnlyTheAlwaysWrittenAttributes)
{
    TargetPlugin plugin(2);
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    mp.Speed.GetValue().Set(0.2);
    mp.ParameterRangesEnabled = true;  // the table default
    ZXMLNode node("MultiParameter0");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    mp.StoreSettings(save);
    EXPECT_EQ(Attribute(node, "Mode"), ZString("Normal"));
    EXPECT_EQ(Attribute(node, "ValueMode"), ZString("Percents"));
    EXPECT_EQ(Attribute(node, "GUIEditorMode2"), ZString("Normal"));
    EXPECT_TRUE(node.HasAttribute("GUISameRow"));
    EXPECT_EQ(node.GetAttributeCount(), 4);

    // A reset object writes Speed 0; an element without Speed loads 0.2.
    mp.Speed.GetValue().Set(0);
    ZXMLNode second("MultiParameter0");
    ZStoreContext save2{ZStoreContext::kSaving, &second};
    mp.StoreSettings(save2);
    EXPECT_TRUE(second.HasAttribute("Speed"));
    ZXMLNode bare("MultiParameter0");
    ZStoreContext load{0, &bare};
    mp.StoreSettings(load);
    EXPECT_EQ(mp.Speed.GetCurrentValue(), 0.2);
    EXPECT_FALSE(mp.ParameterRangesEnabled);
}

TEST(ZMultiParameterStore, SettingsRoundTripAndNormalForm)
{
    TargetPlugin plugin(2);
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    mp.Name = "  Size ";
    mp.Group = "Mix#2";
    mp.GUISelectedTab = 3;
    mp.SetMode(ZMultiParameter::kBanks);
    mp.BankCount = 2;
    mp.ResizeBankNames();
    mp.BankName[1] = "Hall";
    mp.XYRatioPower = 2;
    mp.Randomizer = true;  // not a Banks setting: dropped
    mp.ValueMode = 3;
    mp.VMExpression = "x";  // not the Expression mode: dropped
    mp.GUIColor = 0x00FF0000;  // alpha 0: no colour
    mp.GUIGroupColor = 0x80FF0000;
    mp.GUIEditorMode = 20;
    mp.GUIPanelType = 18;
    mp.StepCount.GetValue().Set(5);
    mp.SwitchTime.GetValue().Set(1.5);
    mp.GetValueParameter().SetBoth(0.25);
    ZXMLNode node("MultiParameter0");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    mp.StoreSettings(save);
    EXPECT_EQ(Attribute(node, "Name"), ZString("  Size "));
    EXPECT_FALSE(mp.Randomizer);
    EXPECT_TRUE(mp.VMExpression.IsEmpty());
    EXPECT_EQ(mp.GUIColor, ZMultiParameter::kNoColor);
    EXPECT_FALSE(node.HasAttribute("GUIColor"));
    EXPECT_EQ(Attribute(node, "GUIGroupColor"), ZString("FF000080"));

    mp.Reset();
    ZStoreContext load{0, &node};
    mp.StoreSettings(load);
    EXPECT_EQ(mp.Name, ZString("Size"));
    EXPECT_EQ(mp.GetMode(), ZMultiParameter::kBanks);
    EXPECT_EQ(mp.BankCount.load(), 2);
    EXPECT_EQ(mp.BankName[1], ZString("Hall"));
    EXPECT_EQ(mp.XYRatioPower, 2.0);
    EXPECT_EQ(mp.ValueMode.load(), 3);
    EXPECT_EQ(mp.GUIGroupColor, 0x80FF0000u);
    EXPECT_EQ(mp.GUIEditorMode, 20);
    EXPECT_EQ(mp.GUIPanelType, 18);
    EXPECT_EQ(mp.GUISelectedTab, 3);
    EXPECT_EQ(mp.StepCount.GetCurrentValue(), 5);
    EXPECT_EQ(mp.SwitchTime.GetCurrentValue(), 1.5);
    EXPECT_EQ(mp.GetValueParameter().GetCurrentValue(), 0.25);
}

TEST(ZMultiParameterStore, OlderAndOddAttributesLoadWithDefaults)
{
    TargetPlugin plugin(1);
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    struct Case
    {
        const char* key;
        const char* text;
        int32_t mode;
    };
    const Case cases[] = {{"GUIEditorMode", "XY-pad big", 20}, {"GUIEditorMode", "XY-pad", 20},
                          {"GUIEditorMode", "XY-pad 2", 18},   {"GUIEditorMode", "xy-pad big", 0},
                          {"GUIEditorMode", "Spacer", 22},     {"GUICheckBoxes", "1", 9}};
    for (const Case& c : cases)
    {
        ZXMLNode node("MultiParameter0");
        node.SetAttribute(ZXMLKey(ZString(c.key)), ZVariant(ZString(c.text)));
        node.SetAttribute("Mode", ZVariant(ZString("banks")));
        node.SetAttribute("BankCount", ZVariant(int32_t(100000)));
        node.SetAttribute("Unknown", ZVariant(int32_t(1)));
        ZStoreContext load{0, &node};
        mp.StoreSettings(load);
        EXPECT_EQ(mp.GUIEditorMode, c.mode) << c.text;
        EXPECT_EQ(mp.GetMode(), ZMultiParameter::kBanks);
        EXPECT_EQ(mp.BankCount.load(), ZMultiParameter::kMaxBanks);  // clamped
    }
    ZXMLNode node("MultiParameter0");
    node.SetAttribute("Mode", ZVariant(ZString("Nonsense")));
    node.SetAttribute("BankName0", ZVariant(ZString("x")));
    ZStoreContext load{0, &node};
    mp.StoreSettings(load);
    EXPECT_EQ(mp.GetMode(), ZMultiParameter::kNormal);
    EXPECT_EQ(mp.BankCount.load(), 4);
    EXPECT_TRUE(mp.BankName[0].IsEmpty());
}

TEST(ZMultiParameterStore, BankValuesAsDoublesAndLegacyFloats)
{
    TargetPlugin plugin(2);
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    mp.SetMode(ZMultiParameter::kBanks);
    ZParameterRange& link = AddLink(mp, 0);
    link.ParameterName = "Mod - T0";
    // A new link's banks stand at 0.5 before any is set.
    for (int32_t i = 0; i < ZParameterRange::kBankSlots; ++i)
        ASSERT_EQ(link.GetBankValues()[i], 0.5) << i;
    const double values[4] = {0.1, 0.2, 0.3, 0.4};
    std::memcpy(link.MakeBankValues(), values, sizeof(values));
    ZXMLNode node("MultiParameter0");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    mp.LoadStoreLinks(save);
    ZXMLNode* child = node.FindSubItem("Parameter");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Attribute(*child, "ExtRes"), ZString("1"));
    EXPECT_FALSE(child->HasAttribute("Interpolate"));
    uint8_t raw[64];
    EXPECT_EQ(child->GetValueBytes(raw, 64, false, 1), 32);

    ZStoreContext load{0, &node};
    mp.LoadStoreLinksAndReset(load);
    ASSERT_EQ(mp.GetLinkCount(), 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(mp.GetLink(0).GetBankValues()[i], values[i]);

    // Legacy floats, one out of range, and a block shorter than the bank count.
    const float floats[3] = {1.5f, 0.25f, -2.0f};
    child->RemoveAttribute("ExtRes");
    child->SetValueBytes(floats, sizeof(floats), false);
    mp.LoadStoreLinksAndReset(load);
    EXPECT_EQ(mp.GetLink(0).GetBankValues()[0], 1.0);
    EXPECT_EQ(mp.GetLink(0).GetBankValues()[1], 0.25);
    EXPECT_EQ(mp.GetLink(0).GetBankValues()[2], 0.0);
    EXPECT_EQ(mp.GetLink(0).GetBankValues()[3], 0.0);

    // A Normal-mode multiparameter resets the banks.
    mp.SetMode(ZMultiParameter::kNormal);
    mp.LoadStoreLinksAndReset(load);
    EXPECT_EQ(mp.GetLink(0).GetBankValues()[1], 0.5);
}

TEST(ZMultiParameterStore, HostStoreRoundTripsAndResetsMissingElements)
{
    TargetPlugin plugin(3);
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(3);
    host.Get(0).Name = "Mix";
    AddLink(host.Get(0), 1, 0, 0.3, 0.5).ParameterName = "Mod - T1";
    host.Get(2).Name = "Unused";
    ZXMLNode state("State");
    ZStoreContext save{ZStoreContext::kSaving, &state};
    host.Store(save);
    ZXMLNode* element = state.FindSubItem("MultiParameters");
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->FindSubItem("MultiParameter0"), nullptr);
    EXPECT_EQ(element->FindSubItem("MultiParameter1"), nullptr);
    element->FindSubItem("MultiParameter2")->Delete();

    host.Get(0).Reset();
    host.Get(2).Name = "Stale";
    ZStoreContext load{0, &state};
    host.Store(load);
    EXPECT_EQ(host.Get(0).Name, ZString("Mix"));
    ASSERT_EQ(host.Get(0).GetLinkCount(), 1);
    EXPECT_EQ(host.Get(0).GetLink(0).FullRange, 0);
    EXPECT_EQ(host.Get(0).GetLink(0).Value.GetCurrentValue(), 0.3);
    EXPECT_TRUE(host.Get(2).Name.IsEmpty());
}

// Each multiparameter loads the first child FindSubItem finds under its name, whatever the children's order,
// case, gaps and repeats.
TEST(ZMultiParameterStore, HostLoadTakesTheFirstChildOfEachName)
{
    const std::vector<std::vector<const char*>> documents = {
        {"MultiParameter0", "MultiParameter1", "MultiParameter2", "MultiParameter3"},
        {"MultiParameter1", "MultiParameter0", "MultiParameter3", "MultiParameter2"},
        {"MultiParameter0", "MultiParameter1", "MultiParameter1", "MultiParameter2"},
        {"MultiParameter0", "MultiParameter2", "MultiParameter1", "MultiParameter2", "MultiParameter3"},
        {"multiparameter0", "MULTIPARAMETER1", "MultiParameter2", "MultiParameter2"},
        {"MultiParameter0", "MultiParameter2", "MultiParameter3"},
        {"Other", "MultiParameter0", "MultiParameter1", "MultiParameter2", "MultiParameter3"},
        {"MultiParameter0", "MultiParameter01", "MultiParameter1", "MultiParameter2", "MultiParameter3"}};
    for (size_t d = 0; d < documents.size(); ++d)
    {
        ZXMLNode state("State");
        ZXMLNode& element = state.SubItem(ZString("MultiParameters"));
        for (size_t c = 0; c < documents[d].size(); ++c)
            element.AppendChild(ZString(documents[d][c]))
                .SetAttribute("Name", ZVariant(ZString::FromInteger(int64_t(c))));
        TargetPlugin plugin(1);
        ZMultiParameterHost host(&plugin);
        host.CreateMultiParameters(4);
        ZStoreContext load{0, &state};
        host.Store(load);
        for (int32_t i = 0; i < 4; ++i)
        {
            const ZXMLNode* first = element.FindSubItem(ZString("MultiParameter") + ZString::FromInteger(i));
            const ZString expected = first != nullptr ? first->GetAttributeText(ZXMLKey("Name"), ZString()) : ZString();
            EXPECT_EQ(host.Get(i).Name, expected) << d << " " << i;
        }
    }
}

TEST(ZMultiParameterStore, StoredStepCountIsHeldInsideItsRange)
{
    struct Case
    {
        int32_t stored;
        int32_t expected;
    };
    for (const Case c : {Case{5000, 1000}, Case{-5, 1}, Case{0, 1}, Case{12, 12}})
    {
        TargetPlugin plugin(1);
        ZMultiParameterHost host(&plugin);
        host.CreateMultiParameters(1);
        ZXMLNode node("MultiParameter0");
        node.SetAttribute(ZXMLKey("StepCount"), ZVariant(c.stored));
        ZStoreContext load{0, &node};
        host.Get(0).StoreSettings(load);
        EXPECT_EQ(host.Get(0).StepCount.GetCurrentValue(), c.expected) << c.stored;
    }
}
