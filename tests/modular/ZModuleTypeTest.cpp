/*
 * Checks how a modular host's table of module types resolves a name, id or alias to a type, and
 * how the host then creates, names, finds and deletes its modules. Tests that only query types
 * build a host or a ZModuleType directly. Tests that fill the grid first construct TestModuleTypes
 * and then a ModularRig, and add modules to it by type name. That order matters, because the
 * factories have to be installed before the host is built.
 */
#include "tests/modular/ZModularTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Lookup
{
    const char* name;
    const char* typeId;  // null: not found
};

TEST(ZModuleType, RegistryHoldsEveryTypeAndBothTables)
{
    ZAudioPluginModular host(nullptr, false);
    EXPECT_EQ(host.GetTypeCount(), 27);
    EXPECT_EQ(host.GetTypeAliases().GetCount(), 9);
    EXPECT_EQ(host.GetImportNames().GetCount(), 2);
    // The fixed indices pin the registry's order as well as its size: with 27 types the last index
    // is 26. A type inserted before one of the indices used here moves the expected entry and
    // fails the check.
    EXPECT_EQ(host.GetType(0).GetTypeId().ToUTF8String(), "Dynamics");
    EXPECT_EQ(host.GetType(26).GetDisplayName().ToUTF8String(), "Volume & Panorama");
    EXPECT_EQ(host.GetType(15).GetOutputPins(), ZModuleType::kVariableOutputs);
    EXPECT_EQ(host.GetType(16).GetInputPins(), ZModuleType::kVariableInputs);
    ASSERT_NE(host.GetImportNames().Find(ZString("limiter")), nullptr);
    EXPECT_EQ(host.GetImportNames().Find(ZString("limiter"))->ToUTF8String(), "Saturator");
}

TEST(ZModuleType, LookupsByIdNameAndAlias)
{
    ZAudioPluginModular host(nullptr, false);
    // Several spellings lead to one type: dYnAmIcSeQ, Dyn Eq, DynamicEq and AutoDynamicEq all end
    // at the id DynamicsEq, while the near miss AutoEq finds nothing.
    const Lookup cases[] = {
        {"DynamicsEq", "DynamicsEq"},    {"dYnAmIcSeQ", "DynamicsEq"},    {"Dyn Eq", "DynamicsEq"},
        {"DynamicEq", "DynamicsEq"},     {"AutoDynamicEq", "DynamicsEq"}, {"ChannelMatrix", nullptr},
        {"DVerb", "Deepverb"},           {"Deepverb", "Deepverb"},        {"", nullptr},
        {"Volume & Panorama", "VolPan"}, {"NoSuchThing", nullptr},        {"AutoEq", nullptr},
        {"TransientEx", "TransientEx"},  {"TransEx", "TransientEx"},      {"SatMB", "SaturatorMB"},
    };
    for (const Lookup& c : cases)
    {
        const ZModuleType* type = host.FindModuleType(ZString(c.name));
        if (c.typeId == nullptr)
            EXPECT_EQ(type, nullptr) << c.name;
        else
        {
            // The assertion ends the whole test, not just this round of the loop, because the next
            // line dereferences the pointer.
            ASSERT_NE(type, nullptr) << c.name;
            EXPECT_EQ(type->GetTypeId().ToUTF8String(), c.typeId) << c.name;
        }
    }
}

TEST(ZModuleType, DefaultingRulesOfTheConstructor)
{
    // With id and display name left out, the first argument becomes the id, and the display name
    // ends up the same.
    const ZModuleType a(ZString("Short"), ZString(), ZString(), ZString("Cat"), nullptr, 1, 1, false);
    EXPECT_EQ(a.GetTypeId().ToUTF8String(), "Short");
    EXPECT_EQ(a.GetDisplayName().ToUTF8String(), "Short");
    // With an id given, the display name falls back to that id and not to the first argument, so
    // it is Id and not S.
    const ZModuleType b(ZString("S"), ZString("Id"), ZString(), ZString("Cat"), nullptr, 1, 1, false);
    EXPECT_EQ(b.GetDisplayName().ToUTF8String(), "Id");
}

TEST(ZModuleType, ATypeWithoutFactoryBuildsNothing)
{
    const ZModuleType type(ZString("X"), ZString(), ZString(), ZString(), nullptr, 1, 1, false);
    try
    {
        type.Create(nullptr);
        // FAIL records the error and returns, so a Create that comes back normally cannot pass
        // unnoticed.
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Module type X is not available.");
    }
}

TEST(ZModuleType, InstalledFactoriesReachHostsBuiltAfterwards)
{
    {
        testsupport::TestModuleTypes types;
        ZAudioPluginModular host(nullptr, false);
        EXPECT_EQ(host.FindModuleType(ZString("VolPan"))->GetFactory(), &testsupport::CreateUnityModule);
        EXPECT_NE(host.FindModuleType(ZString("Mixer"))->GetFactory(), nullptr);
    }
    // The types object went out of scope with the block above, so a host built now has no factory
    // for VolPan again.
    ZAudioPluginModular host(nullptr, false);
    EXPECT_EQ(host.FindModuleType(ZString("VolPan"))->GetFactory(), nullptr);
}

TEST(ZModuleType, UniqueModuleNamesTakeTheSmallestFreeNumber)
{
    testsupport::TestModuleTypes types;
    testsupport::ModularRig rig;
    EXPECT_EQ(rig.host.MakeUniqueModuleName(ZString("Limiter")).ToUTF8String(), "Limiter 1");
    rig.Add("Limiter", 0, 0);
    rig.Add("Limiter", 0, 1);
    rig.Add("Limiter", 0, 2);
    // Slots count from 0, so this renames the second module and frees the number 2.
    rig.host.GetSlot(1).SetInstanceName(ZString("Something"));
    rig.host.GetSlot(2).SetInstanceName(ZString("LIMITER 3"));
    // Number 1 is still taken by slot 0, so the answer is the gap at 2 and not 4, the number after
    // the last module.
    EXPECT_EQ(rig.host.MakeUniqueModuleName(ZString("Limiter")).ToUTF8String(), "Limiter 2");
}

TEST(ZModuleType, NestedHostsFollowTheirFamily)
{
    testsupport::TestModuleTypes types;
    testsupport::ModularRig rig;
    ZModuleSlot& lean = rig.Add("Modular", 0, 0);
    // The pointer form of the cast yields null for a wrong type, which the assertion catches; the
    // reference casts further down throw instead.
    auto* nested = dynamic_cast<ZAudioPluginModularFX*>(&lean.GetModule());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetBusCount(), 6);
    EXPECT_TRUE(nested->GetClassSettings().lean);
    ZModuleSlot& full = rig.Add("ModularEx", 1, 0);
    EXPECT_FALSE(full.GetModule().GetClassSettings().lean);
    ZModuleSlot& wide = rig.Add("Modular32", 2, 0);
    EXPECT_EQ(dynamic_cast<ZAudioPluginModular&>(wide.GetModule()).GetBusCount(), 32);

    // The pointer owns the plug-in and second only refers into it, so alt has to outlive every use
    // of second.
    std::unique_ptr<ZAudioPlugin> alt(CreateModularAlt(nullptr));
    auto& second = dynamic_cast<ZAudioPluginModular&>(*alt);
    ASSERT_EQ(second.GetInputNames().size(), 2u);
    EXPECT_EQ(second.GetInputNames()[0].ToUTF8String(), "Input");
    EXPECT_EQ(second.GetInputNames()[1].ToUTF8String(), "Side-chain");
}

TEST(ZModuleType, FindModuleByIdThrowsForAnUnknownName)
{
    testsupport::TestModuleTypes types;
    testsupport::ModularRig rig;
    ZModuleSlot& slot = rig.Add("VolPan", 0, 0);
    // Comparing addresses proves that the lookup returns the slot itself. The generated name uses
    // the display name plus a number, not the id VolPan.
    EXPECT_EQ(&rig.host.FindModuleByID(ZString("Volume & Panorama 1")), &slot);
    try
    {
        rig.host.FindModuleByID(ZString("Nope 7"));
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Module with id Nope 7 has not been found.");
    }
}
}  // namespace

namespace
{
TEST(ZAudioPluginWithFX, AnEmptyHostAnswersForNoModules)
{
    testsupport::TestModuleTypes types;
    testsupport::ModularRig rig;
    EXPECT_EQ(rig.host.GetSleepTail(), 0);
    EXPECT_TRUE(rig.host.CanSleep());
    // The setting takes effect through UpdateMaxBlockSize, which turns a configured maximum of 0
    // into 1.
    rig.host.GetClassSettings().configuredMaxBlock = 0;
    rig.host.UpdateMaxBlockSize();
    EXPECT_EQ(rig.host.GetInternalMaxBlockSize(), 1);
}

TEST(ZAudioPluginWithFX, UninitializeDeletesTheModulesAndKeepsTheRegistry)
{
    testsupport::TestModuleTypes types;
    testsupport::ModularRig rig;
    rig.Add("VolPan", 0, 0);
    rig.Add("Saturator", 1, 0);
    std::vector<ZAudioPlugin*> list;
    rig.host.AddToList(list);
    // Two modules were added, yet the list has three entries, one more than the slots account for.
    EXPECT_EQ(list.size(), 3u);
    rig.host.GetCell(1, 0)->OnModuleChanged();
    EXPECT_TRUE(rig.host.GetCell(1, 0)->IsRenamed());
    rig.host.Uninitialize();
    EXPECT_EQ(rig.host.GetSlotCount(), 0);
    // The cell is looked up again because Uninitialize empties the grid; a cell pointer fetched
    // earlier must not be used past that call.
    EXPECT_EQ(rig.host.GetCell(0, 0), nullptr);
    EXPECT_EQ(rig.host.GetTypeCount(), 27);
}
}  // namespace
