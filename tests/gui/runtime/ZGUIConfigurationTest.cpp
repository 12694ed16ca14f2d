/*
 * Runs the GUI settings through their XML file: the text a test writes, the values and timer
 * interval that come out of it, and the document a save leaves behind. Acquiring the ZWindows root
 * loads the file into one settings object shared by the process, so a test writes its text before
 * Acquire() and pairs that call with Release(). SaveGlobalConfiguration() goes the other way, and
 * the tests then parse the file afresh to see what was stored. The fixture resets the shared
 * object and removes the file around a test, so neither leaks into the next.
 */
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
class GUIConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIConfiguration().ResetToStartValues();
        // No file here is fine: remove() then just returns false.
        std::filesystem::remove(Path());
    }
    void TearDown() override
    {
        std::filesystem::remove(Path());
        GetGUIConfiguration().ResetToStartValues();
    }
    static std::filesystem::path Path() { return ZGUIConfiguration::GetFilePath().ToUTF8String(); }
    static void Write(const std::string& text)
    {
        // An ofstream creates a file but no folders, so the parent path has to exist first.
        std::filesystem::create_directories(Path().parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // Acquire() reads it; an earlier text is overwritten whole.
        std::ofstream(Path()) << text;
    }
    static std::string Read()
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(Path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
}  // namespace

// Two sets of values must be told apart: the start values checked here hold while no file could be
// read, the defaults stand in for attributes that a readable file leaves out. Enable, for example,
// starts at 2 but defaults to 1.
TEST_F(GUIConfigurationTest, WithoutAFileTheStartValuesHold)
{
    ZWindows& root = ZWindows::Acquire();
    const ZGUIConfiguration& c = GetGUIConfiguration();
    EXPECT_EQ(c.enable.load(), 2);
    EXPECT_FALSE(c.enablePluginKeyboardInput.load());
    EXPECT_EQ(c.sampleMaxMemory.load(), 10000);
    EXPECT_TRUE(c.sampleRoot.IsEmpty());
    EXPECT_EQ(root.GetIntervalMs(), 25);
    ZWindows::Release();
}

TEST_F(GUIConfigurationTest, AnEmptyRootElementGivesTheDefaults)
{
    Write("<GPU/>");
    ZWindows::Acquire();
    const ZGUIConfiguration& c = GetGUIConfiguration();
    EXPECT_EQ(c.enable.load(), 1);
    EXPECT_TRUE(c.enablePluginKeyboardInput.load());
    EXPECT_EQ(c.sampleMaxMemory.load(), 4000);
    EXPECT_EQ(c.sampleRoot, ZGUIConfiguration::GetDefaultSampleRoot());
    ZWindows::Release();
}

// The interval is 1000 / FPS in whole milliseconds: 50 gives 20, 30 gives 33 (33.3 cut off), and 0
// gives 1000, as one frame per second would. The root element's name does not matter.
TEST_F(GUIConfigurationTest, FramesPerSecondSetTheTimerAndNamesMatchInAnyCase)
{
    const struct
    {
        const char* text;
        int32_t intervalMs;
        int32_t enable;
    } cases[] = {
        {"<GPU FPS=\"50\"/>", 20, 1},
        {"<GPU FPS=\"30\" enable=\"0\"/>", 33, 0},
        {"<GPU fps=\"0\"/>", 1000, 1},
        {"<Other ENABLE=\"2\"/>", 25, 2},
        {"damaged <", 25, 2},
        // Not well-formed: refused whole, as a damaged file is.
        {"<GPU FPS=\"50\" FPS=\"30\" Enable=\"0\"/>", 25, 2},
    };
    for (const auto& c : cases)
    {
        // The 25 and 2 expected of the refused texts are start values, so they are set anew to
        // keep the previous case from showing through.
        GetGUIConfiguration().ResetToStartValues();
        Write(c.text);
        ZWindows& root = ZWindows::Acquire();
        EXPECT_EQ(root.GetIntervalMs(), c.intervalMs) << c.text;
        EXPECT_EQ(GetGUIConfiguration().enable.load(), c.enable) << c.text;
        ZWindows::Release();
    }
}

TEST_F(GUIConfigurationTest, ASaveWritesOnlyWhatDiffersFromTheDefaultsAndKeepsForeignContent)
{
    Write("<Settings Foreign=\"x\" FPS=\"60\"><Child/></Settings>");
    ZWindows& root = ZWindows::Acquire();
    ZGUIConfiguration& c = GetGUIConfiguration();
    // 1000 / 60 is 16.7, cut to 16.
    EXPECT_EQ(root.GetIntervalMs(), 16);
    c.fps = 40;
    c.enable = 2;
    c.tabletMode = true;
    c.enablePluginKeyboardInput = true;
    root.SaveGlobalConfiguration();
    // The save also applies the new rate to the running timer: 1000 / 40 = 25, with no second
    // Acquire().
    EXPECT_EQ(root.GetIntervalMs(), 25);
    ZWindows::Release();

    ZXMLNode document;
    ZXMLDocument::LoadFromFile(document, ZGUIConfiguration::GetFilePath());
    EXPECT_EQ(document.GetName().ToUTF8String(), "Settings");
    EXPECT_EQ(document.GetAttributeText(ZXMLKey("Enable"), ZString()).ToUTF8String(), "2");
    EXPECT_EQ(document.GetAttributeText(ZXMLKey("TabletMode"), ZString()).ToUTF8String(), "1");
    EXPECT_EQ(document.GetAttributeText(ZXMLKey("Foreign"), ZString()).ToUTF8String(), "x");
    // Enable, TabletMode and Foreign make three. FPS, now at its default of 40, was taken out of
    // the file, and the keyboard setting equals its default of true, so it was not written.
    EXPECT_EQ(document.GetAttributeCount(), 3) << Read();
    EXPECT_NE(Read().find("<Child"), std::string::npos);
}

TEST_F(GUIConfigurationTest, ADamagedFileIsReplacedByAFreshDocumentAtASave)
{
    Write("\x01\x02 not xml");
    ZWindows& root = ZWindows::Acquire();
    // Four start values differ from the defaults. Setting those four to their defaults leaves the
    // save nothing to write, hence the count of 0 below.
    GetGUIConfiguration().ResetToStartValues();
    GetGUIConfiguration().enable = 1;
    GetGUIConfiguration().enablePluginKeyboardInput = true;
    GetGUIConfiguration().sampleMaxMemory = 4000;
    GetGUIConfiguration().sampleRoot = ZGUIConfiguration::GetDefaultSampleRoot();
    root.SaveGlobalConfiguration();
    ZWindows::Release();
    ZXMLNode document;
    ZXMLDocument::LoadFromFile(document, ZGUIConfiguration::GetFilePath());
    EXPECT_EQ(document.GetName().ToUTF8String(), "GPU");
    EXPECT_EQ(document.GetAttributeCount(), 0) << Read();
}

// Switching on again gives 2 and not the 1 it started from, so two toggles do not restore the
// former value.
TEST_F(GUIConfigurationTest, GPUAccelerationTogglesBetweenOffAndTheNoFramebufferForm)
{
    ZGUIConfiguration& c = GetGUIConfiguration();
    c.enable = 1;
    c.ToggleGPUAcceleration();
    EXPECT_EQ(c.enable.load(), 0);
    c.ToggleGPUAcceleration();
    EXPECT_EQ(c.enable.load(), 2);
}

// The sample root keeps to a folder that exists (or to no folder at all), and GPU.xml holds it only while it differs
// from the default.
TEST_F(GUIConfigurationTest, TheSampleRootIsAnExistingFolderAndStoredOnlyAwayFromItsDefault)
{
    testsupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder.Path() / "Kits");
    const std::string kits = (folder.Path() / "Kits").string();
    const std::string fallback = ZGUIConfiguration::GetDefaultSampleRoot().ToUTF8String();
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const struct
    {
        std::string file;  // GPU.xml's attributes
        std::string loaded;
        const char* written;  // null: no key after a save
    } cases[] = {
        {"", fallback, nullptr},
        {R"(SampleRoot="")", "", ""},  // no folder at all stays so
        {"SampleRoot=\"" + kits + "\"", kits, kits.c_str()},
        {R"(SampleRoot="Kits")", kits, kits.c_str()},  // relative to the current folder
        {R"(SampleRoot="Missing")", fallback, nullptr},
        {"SampleRoot=\"" + fallback + "\"", fallback, nullptr},
    };
    for (const auto& c : cases)
    {
        Write("<GPU " + c.file + "/>");
        ZWindows& root = ZWindows::Acquire();
        EXPECT_EQ(GetGUIConfiguration().sampleRoot.ToUTF8String(), c.loaded) << c.file;
        root.SaveGlobalConfiguration();
        ZWindows::Release();
        ZXMLNode document;
        ZXMLDocument::LoadFromFile(document, ZGUIConfiguration::GetFilePath());
        const ZXMLKey key("SampleRoot");
        // Null and "" are different outcomes: an empty SampleRoot has to stay in the file, because
        // without the attribute the next load would give the default folder instead of none.
        ASSERT_EQ(document.HasAttribute(key), c.written != nullptr) << c.file;
        if (c.written != nullptr)
        {
            EXPECT_EQ(document.GetAttributeText(key, ZString()).ToUTF8String(), c.written) << c.file;
        }
        GetGUIConfiguration().ResetToStartValues();
    }
    std::filesystem::current_path(previous);
}
