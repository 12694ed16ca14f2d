// The product's own preset document: a preset stored through the manager brings every public value back.
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "product/CustomPlugin.h"
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
struct ProductPresets : ::testing::Test
{
    void SetUp() override
    {
        testsupport::Sandbox::Instance();
        std::filesystem::remove_all(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
        plugin->Initialize();
    }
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
    for (int32_t i = 0; i < plugin->GetPublicMultiCount(); i += 3)
        mps.Get(i).GetValueParameter().SetNormalized(0.25 + 0.5 * double(i % 2));
    const std::vector<double> stored = Values();
    manager.CreatePreset(nullptr, "Mine");
    ASSERT_TRUE(std::filesystem::exists(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets"));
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
    EXPECT_EQ(Values(), loaded);
}
