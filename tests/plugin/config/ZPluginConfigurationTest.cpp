/*
 * Checks how the plug-in flags are read from an XML file in the user's shared folder, and how a
 * module's global configuration survives saving and loading. The flags are read once and then kept
 * for the process, so the fixture clears both the file and the kept values around each test. A
 * missing or broken file must give the defaults.
 */
#include "library/plugin/config/ZPluginConfiguration.h"

#include "library/io/xml/ZXMLDocument.h"
#include "library/runtime/ZModule.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
std::string UserSharedPath(const char* name)
{
    return ZModule::GetDataPath_File_UserShared(ZString(name), false).ToUTF8String();
}

class ZPluginConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting the file is not enough: flags kept from an earlier test would still be
        // returned, so they are forgotten too. Removing a file that does not exist is no error.
        std::filesystem::remove(UserSharedPath("ZPluginConfiguration.xml"));
        ZPluginConfiguration::ForgetForTesting();
    }
    void TearDown() override
    {
        // Repeated after the test so that code running later in this process does not see its
        // flags.
        std::filesystem::remove(UserSharedPath("ZPluginConfiguration.xml"));
        ZPluginConfiguration::ForgetForTesting();
    }
};

TEST_F(ZPluginConfigurationTest, MissingFileGivesTheDefaults)
{
    const ZPluginConfigurationFlags& f = ZPluginConfiguration::ReadPluginConfiguration();
    EXPECT_EQ(f.acm, 0);
    EXPECT_EQ(f.surround, 0);
    EXPECT_EQ(f.ambisonics, 0);
    EXPECT_EQ(f.confirmationEnabled, 1);
    EXPECT_EQ(f.defaultColorsByType, 1);
    EXPECT_EQ(f.allowStyleChangeToFit, 1);
}

TEST_F(ZPluginConfigurationTest, KeysAreReadWhateverTheRootIsCalledAndOnlyOnce)
{
    // Each value is the opposite of its default, so a key that was skipped would show.
    testsupport::WriteFile(UserSharedPath("ZPluginConfiguration.xml"),
                           "<Other Surround=\"1\" Ambisonics=\"1\" ConfirmationEnabled=\"0\"/>");
    const ZPluginConfigurationFlags& f = ZPluginConfiguration::ReadPluginConfiguration();
    EXPECT_EQ(f.surround, 1);
    EXPECT_EQ(f.ambisonics, 1);
    EXPECT_EQ(f.confirmationEnabled, 0);
    // Later changes to the file take effect only in a new process.
    testsupport::WriteFile(UserSharedPath("ZPluginConfiguration.xml"), "<Other Surround=\"0\"/>");
    EXPECT_EQ(ZPluginConfiguration::ReadPluginConfiguration().surround, 1);
}

TEST_F(ZPluginConfigurationTest, BrokenFileBehavesLikeAMissingOne)
{
    // The tag is never closed. Its Surround of 1 must not get through, and the caller still
    // receives a usable document with the root "Configuration".
    testsupport::WriteFile(UserSharedPath("ZPluginConfiguration.xml"), "<Configuration Surround=\"1\"");
    ZXMLNode document;
    ZPluginConfiguration::LoadPluginConfiguration(document);
    EXPECT_EQ(document.GetName(), ZString("Configuration"));
    EXPECT_EQ(ZPluginConfiguration::ReadPluginConfiguration().surround, 0);
}

TEST_F(ZPluginConfigurationTest, TheFileLivesUnderTheSandboxedUserFolder)
{
    const std::string path = UserSharedPath("ZPluginConfiguration.xml");
    const char* home = std::getenv("HOME");
    // Without HOME there is no prefix to compare, so only the file name is checked.
    if (home != nullptr)
    {
        EXPECT_EQ(path.find(std::string(home) + "/."), std::string::npos) << path;
    }
    EXPECT_NE(path.find("ZPluginConfiguration.xml"), std::string::npos);
}

TEST(ZGlobalConfiguration, SaveAndLoadRoundTripKeepingEveryElement)
{
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    // This reference is given back at the end of the test, after the documents of the inner block
    // are gone.
    module->AddRef();
    {
        ZXMLNode document("Anything");
        document.SetAttribute("GUI", ZVariant(int32_t(2)));
        document.AppendChild(ZString("BandPluginDefaultSettings")).SetAttribute("Bands", ZVariant(int32_t(4)));
        // Saving renames the root in the caller's own node, from "Anything" to "Configuration".
        ZPluginConfiguration::SaveGlobalConfiguration(*module, document);
        EXPECT_EQ(document.GetName(), ZString("Configuration"));

        ZXMLNode loaded;
        ZPluginConfiguration::LoadGlobalConfiguration(*module, loaded);
        EXPECT_EQ(loaded.GetName(), ZString("Configuration"));
        // Has to come before GetCachedAttribute, which returns the attribute this lookup found.
        ASSERT_TRUE(loaded.HasAttribute("GUI"));
        EXPECT_EQ(loaded.GetCachedAttribute().ToInt32(), 2);
        // Saved band defaults are the user's data: a layout switch must not lose them.
        EXPECT_NE(loaded.FindSubItem(ZString("BandPluginDefaultSettings")), nullptr);
    }
    module->ZModuleDecRef();
}
}  // namespace
