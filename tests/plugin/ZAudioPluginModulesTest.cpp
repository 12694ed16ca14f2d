#include "library/core/ZSystem.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A host with one module stored in its "Module" element; the module reports a missing resource when loaded.
class ModuleHost : public testsupport::GainPlugin
{
public:
    ModuleHost() : testsupport::GainPlugin(ZString("Modrack")) {}

    void Store(ZStoreContext& context) override
    {
        ZXMLNode& element = context.Node().SubItem(ZString("Module"));
        ZStoreContext childContext = context.For(element);
        StoreChild(child, childContext);
        testsupport::GainPlugin::Store(context);
    }
    void ShowMissingResources(const ZString& message) override { reports.push_back(message.ToUTF8String()); }

    class Child : public testsupport::GainPlugin
    {
    public:
        Child() : testsupport::GainPlugin(ZString("Child")) {}
        void Store(ZStoreContext& context) override
        {
            testsupport::GainPlugin::Store(context);
            if (context.IsLoading())
            {
                AddMissingResource(ZString("Hall.wav"));
                AddMissingResource(ZString("Plate.wav"));
            }
        }
        void OnStateLoaded() override
        {
            ++loadedNotifications;
            testsupport::GainPlugin::OnStateLoaded();
        }
        int32_t loadedNotifications = 0;
    } child;
    std::vector<std::string> reports;
};

TEST(ZAudioPluginModules, AttachedModuleDefaults)
{
    testsupport::Rig rig;
    testsupport::GainPlugin module(ZString("Module"));
    module.GetClassSettings().minChannels = 2;
    rig.plugin.AttachChild(module);
    EXPECT_EQ(module.GetRequestedChannelMode(), 11);
    EXPECT_EQ(module.GetUndoSuppression().load(), 1);
    EXPECT_EQ(module.GetControllers(), nullptr);
    rig.plugin.SetRequestedChannelMode(1);
    rig.plugin.Setup();
    rig.plugin.CopySettingsToChild(module, true);
    EXPECT_EQ(module.GetHostChannelCount(), 2);
    EXPECT_EQ(module.GetInternalSampleRate(), 48000.0);
    // The module hears the host's notes.
    const uint8_t on[4] = {0x90, 60, 100, 1};
    rig.plugin.GetMIDIProcessor().ProcessMIDIEvent(0, on);
    EXPECT_EQ(module.GetMIDIProcessor().GetHeld(0, 60), 1);
    rig.plugin.DetachChild(module);
}

// A module's panel is shown inside its host's editor: the answer is the top plug-in's, at any depth.
TEST(ZAudioPluginModules, EditorOpenIsTheTopPluginsAtAnyDepth)
{
    testsupport::GainPlugin top(ZString("Top"));
    testsupport::GainPlugin middle(ZString("Middle"));
    testsupport::GainPlugin inner(ZString("Inner"));
    middle.SetHostPlugin(&top);
    inner.SetHostPlugin(&middle);
    for (const bool open : {true, false})
    {
        top.SetEditorOpen(open);
        middle.SetEditorOpen(!open);
        inner.SetEditorOpen(!open);
        EXPECT_EQ(top.IsEditorOpen(), open);
        EXPECT_EQ(middle.IsEditorOpen(), open);
        EXPECT_EQ(inner.IsEditorOpen(), open);
    }
    // Detached, a plug-in answers for itself.
    inner.SetHostPlugin(nullptr);
    inner.SetEditorOpen(true);
    EXPECT_TRUE(inner.IsEditorOpen());
    middle.SetHostPlugin(nullptr);
}

TEST(ZAudioPluginModules, NestedLoadsReportMissingResourcesOnceAndLeaveNotificationsToTheHost)
{
    ModuleHost host;
    testsupport::TestAdapter adapter(host);
    host.Initialize();
    host.AttachChild(host.child);
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.ApplyProcessingSetup(false);
    ZBuffer chunk;
    ASSERT_TRUE(adapter.SaveState(chunk));
    EXPECT_TRUE(host.reports.empty());
    // Another value than the chunk's: the chunk is stored, not taken as the running state.
    host.level.SetNormalized(0.3);
    ASSERT_TRUE(adapter.LoadState(chunk.GetData(), chunk.GetSize()));
    ASSERT_EQ(host.reports.size(), 1u);
    const std::string& text = host.reports[0];
    EXPECT_EQ(text.find("Could not find following resources."), 0u);
    EXPECT_EQ(text.substr(250), "Hall.wav\nPlate.wav");
    EXPECT_EQ(host.child.loadedNotifications, 0);
    // A load without missing resources shows nothing.
    host.reports.clear();
    ZXMLNode root("Modragsettings");
    ZStoreContext load{0, &root};
    host.testsupport::GainPlugin::Store(load);
    EXPECT_TRUE(host.reports.empty());
    host.DetachChild(host.child);
}

TEST(ZAudioPluginModules, ChildrenAreStoredInFullInsidePresets)
{
    ModuleHost host;
    host.Initialize();
    host.AttachChild(host.child);
    host.child.SetRequestedChannelMode(3);
    ZXMLNode preset("preset");
    host.SavePreset(preset);
    ZXMLNode* module = preset.FindSubItem(ZString("Module"));
    ASSERT_NE(module, nullptr);
    // A module's global keys are written although the document is a preset.
    EXPECT_TRUE(module->HasAttribute("ChannelMode"));
    EXPECT_FALSE(preset.HasAttribute("ChannelMode"));
    host.DetachChild(host.child);
}
}  // namespace
