// The product's own preset document: a preset stored through the manager brings every public value back.
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "product/CustomPlugin.h"
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Each test gets its own plug-in: the member is constructed with the fixture, but initialized only
// in SetUp, once the sandbox exists and the user's preset file is gone.
struct ProductPresets : ::testing::Test
{
    void SetUp() override
    {
        testsupport::Sandbox::Instance();
        // This has to come before Initialize, so that no preset stored by an earlier test is
        // found; a missing file is no error for remove_all.
        std::filesystem::remove_all(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
        plugin->Initialize();
    }
    // Normalized values in index order, so two snapshots can be compared position by position.
    std::vector<double> Values()
    {
        std::vector<double> values;
        ZMultiParameterHost& mps = plugin->GetProductMultiParameters();
        for (int32_t i = 0; i < plugin->GetPublicMultiCount(); ++i)
            values.push_back(mps.Get(i).GetValueParameter().GetNormalized());
        return values;
    }
    std::unique_ptr<CustomPlugin> plugin{new CustomPlugin(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()})};
};
}  // namespace

TEST_F(ProductPresets, AStoredPresetLoadsEveryPublicValueBack)
{
    ZPresetManager& manager = plugin->GetPresetManager();
    ZMultiParameterHost& mps = plugin->GetProductMultiParameters();
    // Every third control is set, alternating by parity: index 0 gets 0.25, 3 gets 0.75, 6 gets
    // 0.25. The rest keep their defaults, which the preset must bring back too.
    for (int32_t i = 0; i < plugin->GetPublicMultiCount(); i += 3)
        mps.Get(i).GetValueParameter().SetNormalized(0.25 + 0.5 * double(i % 2));
    // Read back rather than taken from the numbers above, so the expectation is what the
    // parameters really hold.
    const std::vector<double> stored = Values();
    manager.CreatePreset(nullptr, "Mine");
    ASSERT_TRUE(std::filesystem::exists(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets"));
    // 0.9 is neither 0.25 nor 0.75, so a load that changed nothing would fail the comparison
    // below.
    for (int32_t i = 0; i < plugin->GetPublicMultiCount(); ++i)
        mps.Get(i).GetValueParameter().SetNormalized(0.9);
    manager.GetCurrentPreset().id = "";
    ASSERT_TRUE(manager.LoadAdjacentPreset(nullptr, 1));
    EXPECT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), "Mine");
    const std::vector<double> loaded = Values();
    ASSERT_EQ(loaded.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_NEAR(loaded[i], stored[i], 1e-9) << "multiparameter " << i;
    // A damaged preset leaves the plug-in as it was.
    ZXMLNode& preset = *manager.GetDocument().GetFirstChild();
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    preset.GetValue().SetBinary(junk, sizeof junk, false);
    EXPECT_THROW(manager.ApplyPreset(preset, nullptr), ZException);
    // Compared exactly, without a tolerance: the failed load must not have written any value.
    EXPECT_EQ(Values(), loaded);
}

namespace
{
// The factory bank as its table names it: every preset's name and settings, read from the table's text.
struct FactoryEntry
{
    std::string name;
    // Control name and displayed text, in table order; the text becomes a number only through the
    // control's own TextToValue.
    std::vector<std::pair<std::string, std::string>> settings;
};

// Scans line by line, and each setting goes to the preset opened last. An unreadable file gives an
// empty result, which the caller's minimum size catches.
std::vector<FactoryEntry> ReadFactoryTable()
{
    std::ifstream in(AUROVANE_FACTORY_PRESET_TABLE);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FactoryEntry> entries;
    // A preset opens at the line start with its name followed by a brace, as in {"Name", {, while
    // a setting is two quoted strings closed by a brace, as in {"Control", "Text"}. Neither
    // pattern matches the other's form.
    const std::regex preset("^\\{\"([^\"]+)\", \\{");
    const std::regex setting("\\{\"([^\"]+)\", \"([^\"]+)\"\\}");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        if (std::regex_search(line, match, preset))
            entries.push_back({match[1], {}});
        // Without an entry there is no back() to add to, so text ahead of the first preset is
        // dropped. A preset's opening line passes on to the loop below, as it may hold settings
        // too.
        if (entries.empty() || line.rfind("//", 0) == 0)
            continue;
        for (std::sregex_iterator it(line.begin(), line.end(), setting), end; it != end; ++it)
            entries.back().settings.emplace_back((*it)[1], (*it)[2]);
    }
    return entries;
}

// Takes the first exact match and throws when there is none, so a table naming an unknown control
// fails the test.
ZMultiParameter& ControlNamed(CustomPlugin& plugin, const std::string& name)
{
    ZMultiParameterHost& mps = plugin.GetProductMultiParameters();
    for (int32_t i = 0; i < plugin.GetPublicMultiCount(); ++i)
        if (mps.Get(i).Name.ToUTF8String() == name)
            return mps.Get(i);
    throw ZException(ZString("no control ") + ZString(name.c_str()));
}
}  // namespace

// Without a document of the user's own, the manager reads the all-users factory bank: every preset loads its
// settings over whatever was set, and the user's first store keeps the bank in the user's document, leaving the
// shared copy as it was.
TEST_F(ProductPresets, TheFactoryBankLoadsWhenTheUserHasNoDocument)
{
    const std::vector<FactoryEntry> table = ReadFactoryTable();
    // Keeps an empty table from agreeing with an empty bank further down.
    ASSERT_GE(table.size(), 10u);
    const std::filesystem::path shared =
        testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
    std::filesystem::create_directories(shared.parent_path());
    std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared, std::filesystem::copy_options::overwrite_existing);
    const auto sharedSize = std::filesystem::file_size(shared);

    const std::vector<double> defaults = Values();
    ZPresetManager& manager = plugin->GetPresetManager();
    // Initialize ran before the shared copy was put in place, so the document is read again here.
    manager.LoadXML();
    // Entries are matched to the table by position, so the bank must keep the table's order.
    const ZPresetList list = manager.CollectFlatList(true);
    ASSERT_EQ(list.size(), table.size());
    ZMultiParameterHost& mps = plugin->GetProductMultiParameters();
    for (size_t k = 0; k < table.size(); ++k)
    {
        // Scrambled before each preset, so values left by the previous one cannot pass for loaded
        // ones.
        for (int32_t i = 0; i < plugin->GetPublicMultiCount(); ++i)
            mps.Get(i).GetValueParameter().SetNormalized(i % 2 == 0 ? 0.93 : 0.07);
        ASSERT_TRUE(manager.ApplyPreset(*list[k], nullptr)) << table[k].name;
        manager.RecordCurrentPreset(*list[k]);
        EXPECT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), table[k].name);
        for (const auto& [control, shown] : table[k].settings)
        {
            ZMultiParameter& mp = ControlNamed(*plugin, control);
            EXPECT_NEAR(mp.GetValueParameter().GetNormalized(), mp.TextToValue(ZString(shown.c_str())), 1e-6)
                << table[k].name << ": " << control;
        }
        // A control the preset leaves alone is back at its default, not at what was set before.
        EXPECT_NEAR(ControlNamed(*plugin, "Eco").GetValueParameter().GetNormalized(),
                    defaults[size_t(ControlNamed(*plugin, "Eco").GetIndex())], 1e-9)
            << table[k].name;
    }

    manager.CreatePreset(nullptr, "Mine");
    // Read afresh from disk: a table of 10 must now give 11, the bank plus the new preset.
    manager.LoadXML();
    EXPECT_EQ(manager.CollectFlatList(true).size(), table.size() + 1);
    EXPECT_TRUE(std::filesystem::exists(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets"));
    EXPECT_EQ(std::filesystem::file_size(shared), sharedSize);
    // SetUp clears only the user's file, so the shared bank is removed here to keep it from other
    // tests.
    std::filesystem::remove(shared);
}
