// A panel's own presets: the group its header heads stored into a preset and loaded back without touching the
// next panel, the owner's after-load operations after every load (a failing one too), no owner no presets, and the
// header's share of the plug-in state (switch, collapsed state and the group's current preset).
#include "library/params/presets/ZGroupPresetManager.h"

#include "library/core/ZException.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

using presettest::Std;

namespace
{
// A static list, because the log hook set in SetUp captures nothing and needs a place both it and
// the tests can reach.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

// Two panels, each a header followed by one value, set up in that order: Size belongs to Early and
// Decay to Late. Its counter and switch let the tests see the after-load call and make a load
// fail.
class GroupPlugin : public testsupport::TestPlugin
{
public:
    GroupPlugin()
    {
        early.InitPanelSwitch(this, ZString("Early"), ZString("Early1"), ZString(), false, true);
        size.SetNames(this, ZString("Size"), ZString("Size1"), ZString());
        late.InitPanel(this, ZString("Late"), ZString("Late1"), ZString(), false);
        decay.SetNames(this, ZString("Decay"), ZString("Decay1"), ZString());
    }
    bool StoreParts(ZParameter* part, ZStoreContext& context) override
    {
        // A throwing value of 1 raises the library's own exception and 2 a standard one, since the
        // loader treats them differently; 0 goes on to the normal store.
        ++partStores;
        if (throwing == 1)
            throw ZException(ZString("refused"));
        if (throwing == 2)
            throw std::runtime_error("broken");
        return testsupport::TestPlugin::StoreParts(part, context);
    }
    void OnStateLoaded() override { ++loaded; }

    ZPanelParameter early;
    ZValueParameter size{0, 10, 2};
    ZPanelParameter late;
    ZValueParameter decay{0, 10, 3};
    int partStores = 0;
    int loaded = 0;
    int throwing = 0;
};

class GroupPresetManagerTest : public presettest::PresetFolderTest
{
protected:
    void SetUp() override
    {
        presettest::PresetFolderTest::SetUp();
        Logged().clear();
        SetExceptionLogHook([](const ZString& text) { Logged().push_back(text.ToUTF8String()); });
    }
    void TearDown() override
    {
        // The hook is global, so it is removed here to keep later tests from logging into this
        // list.
        SetExceptionLogHook(nullptr);
        presettest::PresetFolderTest::TearDown();
    }
};
}  // namespace

TEST_F(GroupPresetManagerTest, APresetHoldsItsPanelAloneAndLoadsItBack)
{
    GroupPlugin plugin;
    ZGroupPresetManager& manager = ZGroupPresetManager::Attach(plugin.early, ZString("TestEarly"), 39);
    EXPECT_EQ(plugin.early.GetPresetManager(), &manager);
    // Stored with Size at 0.7 and the switch off, then both are moved away, so the values checked
    // after the load can come from the preset alone.
    plugin.size.SetNormalized(0.7);
    plugin.early.SetNormalized(0.0);
    manager.CreatePreset(nullptr, ZString("Small"));
    EXPECT_TRUE(std::filesystem::exists(presettest::UserFolder() / "TestEarly.presets"));
    plugin.size.SetNormalized(0.1);
    plugin.early.SetNormalized(1.0);
    // Decay stood at 3 of 10, or 0.3, when the preset was made. A preset that reached into the
    // next panel would bring that back in place of 0.9.
    plugin.decay.SetNormalized(0.9);
    // Reads the presets again from the file, so the one found below has been through the disk.
    manager.LoadXML();
    ZXMLNode* preset = manager.FindPreset(ZString("Small"));
    ASSERT_NE(preset, nullptr);
    const int before = plugin.loadedGUI;
    EXPECT_TRUE(manager.ApplyPreset(*preset, nullptr));
    EXPECT_NEAR(plugin.size.GetNormalized(), 0.7, 1e-9);
    EXPECT_FALSE(plugin.early.GetState()) << "the header's switch is part of its group";
    EXPECT_NEAR(plugin.decay.GetNormalized(), 0.9, 1e-9) << "the next panel is not the group's";
    EXPECT_EQ(plugin.loaded, 1);
    EXPECT_EQ(plugin.loadedGUI, before + 1);
    // A second manager replaces the first.
    ZGroupPresetManager& second = ZGroupPresetManager::Attach(plugin.early, ZString("TestEarly2"), 39);
    EXPECT_EQ(plugin.early.GetPresetManager(), &second);
}

// Both failures make LoadPreset return false, and OnStateLoaded still runs once. The library's own
// exception leaves no log line, whereas the standard one is logged with the method's name.
TEST_F(GroupPresetManagerTest, AFailingLoadStillRunsTheAfterLoadOperations)
{
    const struct
    {
        int throwing;
        size_t logged;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases)
    {
        GroupPlugin plugin;
        // Built directly, not attached, and declared after the plug-in, so it is destroyed before
        // the header it refers to.
        ZGroupPresetManager manager(plugin.early, ZString("TestEarly"), 39);
        ZXMLNode preset("preset");
        preset.SetAttribute(ZXMLKey("#Size1"), ZVariant(5.0));
        // Set once the plug-in is built, so the load under test is what meets the exception.
        plugin.throwing = c.throwing;
        Logged().clear();
        EXPECT_FALSE(manager.GetGroupTarget().LoadPreset(preset)) << c.throwing;
        EXPECT_EQ(plugin.loaded, 1) << c.throwing;
        // An assertion, not an expectation, because the first entry is read next and an empty list
        // would make that invalid.
        ASSERT_EQ(Logged().size(), c.logged) << c.throwing;
        if (c.logged != 0)
        {
            EXPECT_EQ(Logged()[0], "SYSTEM EXCEPTION! ZPresetManagerPluginGroupBase::LoadPreset");
        }
    }
}

// Without an owner there is no group to walk through. Storing and loading both return false, and
// the preset stays without attributes, even a name.
TEST_F(GroupPresetManagerTest, AHeaderWithoutOwnerHasNoGroupPresets)
{
    ZPanelParameter header;
    header.InitPanelSwitch(nullptr, ZString("Alone"), ZString("Alone"), ZString(), false, false);
    ZGroupPresetManager manager(header, ZString("TestAlone"), 39);
    ZXMLNode preset("preset");
    EXPECT_FALSE(manager.GetGroupTarget().StorePreset(preset, 0, nullptr, true, ZString()));
    EXPECT_FALSE(manager.GetGroupTarget().LoadPreset(preset));
    EXPECT_EQ(preset.GetAttributeCount(), 0);
}

TEST_F(GroupPresetManagerTest, TheHeaderStoresTheGroupsCurrentPresetOnlyWhenThereIsOne)
{
    GroupPlugin plugin;
    ZGroupPresetManager& manager = ZGroupPresetManager::Attach(plugin.early, ZString("TestEarly"), 39);
    ZXMLNode state("state");
    ZStoreContext save{ZStoreContext::kSaving, &state};
    plugin.early.LoadStoreState(save, false);
    EXPECT_EQ(state.FindSubItem(ZString("#Early1PresetManager")), nullptr) << "no current preset: no child";
    // An id is enough to count as a current preset, so the next save adds a child named after the
    // header's key.
    manager.GetCurrentPreset().id = ZString("Rooms~Small");
    plugin.early.LoadStoreState(save, false);
    ZXMLNode* child = state.FindSubItem(ZString("#Early1PresetManager"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Std(child->GetAttributeText(ZXMLKey("CurrentPresetID"), ZString())), "Rooms~Small");
    // Emptied so that the id checked below must come from the saved state. The name was never set
    // here: loading takes it from the id, as the part after the tilde.
    manager.GetCurrentPreset().Clear();
    ZStoreContext load{ZStoreContext::kShortKeys, &state};
    plugin.early.LoadStoreState(load, false);
    EXPECT_EQ(Std(manager.GetCurrentPreset().id), "Rooms~Small");
    EXPECT_EQ(Std(manager.GetCurrentPreset().name), "Small");
}
