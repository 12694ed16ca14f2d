/*
 * Gives preset tests a target to store and load, byte-level file helpers and a fixture that resets
 * what one test could leave behind for the next. A test runs a NumberTarget through StorePreset
 * and LoadPreset, then reads its counters and the last seen flag to tell what the preset code
 * called. XML for a load goes through a scratch file in LoadText, so it takes the same path as a
 * document read from disk. The folders and the authoring mode outlive a single test, so SetUp
 * restores both before a test body runs.
 */
#pragma once
// A preset target with one stored number and a user data folder emptied for each test.
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace presettest
{
inline std::string Std(const ZString& text) { return text.ToUTF8String(); }
inline ZString Text(const std::string& utf8) { return testsupport::FromStd(utf8); }
inline ZString PathText(const std::filesystem::path& path) { return testsupport::FromStd(path.string()); }

// Stores "value" (and a child "detail" holding it again); refuses to load a preset without "value".
class NumberTarget : public ZPresetable
{
public:
    bool StorePreset(ZXMLNode& element, int32_t index, ZParameterView* parent, bool silent,
                     const ZString& proposed) override
    {
        // Counts the attempt before the base class can refuse it, so a refused store raises stores
        // too but writes neither value nor detail.
        ++stores;
        if (!ZPresetable::StorePreset(element, index, parent, silent, proposed))
            return false;
        element.SetAttribute(ZXMLKey("value"), ZVariant(int32_t(value)));
        element.SubItem("detail").SetAttribute(ZXMLKey("copy"), ZVariant(int32_t(value)));
        sawPresetFlag = IsPresetTree(element);
        return true;
    }
    bool LoadPreset(ZXMLNode& element) override
    {
        ++loads;
        sawPresetFlag = IsPresetTree(element);
        // A preset without the attribute is refused with value and shared left as they were,
        // though loads and sawPresetFlag have already been updated.
        const ZVariant* stored = element.FindAttribute(ZXMLKey("value"));
        if (stored == nullptr)
            return false;
        value = stored->ToInt32();
        shared = element.GetAttributeText(ZXMLKey("SharedAttribute0"), ZString()).ToUTF8String();
        return true;
    }
    int value = 0;
    int loads = 0;
    int stores = 0;
    bool sawPresetFlag = false;
    std::string shared;
};

inline std::filesystem::path UserFolder() { return GetSystemFolder(kFolderUserData).ToUTF8String(); }

inline std::string ReadBytes(const std::filesystem::path& path)
{
    // A file that can't be opened yields an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every test starts from an empty user data folder and no all-users presets.
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the lines below delete whole folder trees at whatever paths the
        // folder calls return.
        testsupport::Sandbox::Instance();
        std::filesystem::remove_all(UserFolder());
        std::filesystem::create_directories(UserFolder());
        const ZStringArray global = GetGlobalDataFolders();
        for (int32_t i = 0; i < global.GetCount(); ++i)
            std::filesystem::remove_all(global[i].ToUTF8String());
        SetPresetAuthoringMode(false);
    }
    void TearDown() override { SetPresetAuthoringMode(false); }

    // A document of XML text written to the file.
    static void WriteDocument(const std::filesystem::path& path, const std::string& xml)
    {
        WriteBytes(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
    }
    static void LoadText(ZXMLNode& root, const std::string& xml)
    {
        const std::filesystem::path path = UserFolder() / "scratch.xml";
        WriteDocument(path, xml);
        ZXMLDocument::LoadFromFile(root, PathText(path));
        std::filesystem::remove(path);
    }
};
}  // namespace presettest
