#include "library/plugin/presets/ZPluginPresets.h"

#include "library/core/ZException.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

using testsupport::Rig;

namespace
{
TEST(ZPluginPresets, FolderAndNameTextsCannotLeaveThePresetFolder)
{
    for (const char* folder : {"..", "../x", "a/../b", "a/..", "/etc", "\\share", "C:/x", "a//b", "./a", "a\x01"})
        EXPECT_THROW(ZPluginPresets::CheckFolderText(ZString(folder)), ZException) << folder;
    for (const char* folder : {"", "Rooms", "Rooms/Large", "Rooms\\Small", "a.b", "..a", "a.."})
        EXPECT_NO_THROW(ZPluginPresets::CheckFolderText(ZString(folder))) << folder;
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "C:x"})
        EXPECT_THROW(ZPluginPresets::CheckNameText(ZString(name)), ZException) << name;
    try
    {
        ZPluginPresets::CheckFolderText(ZString("../../secret"));
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Invalid preset folder: ../../secret"));
    }
}

TEST(ZPluginPresets, FilesLiveUnderTheDocumentsFolder)
{
    Rig rig;
    ZPluginPresets presets(rig.plugin, ZString(" Tallow by "), ZString());
    const ZString path = presets.GetPresetFileName(ZString("Rooms"), ZString("Hall"), ZString());
    const ZString expected =
        CombinePath(CombinePath(CombinePath(CombinePath(GetSystemFolder(kFolderDocuments), ZString("Tallowby")),
                                            ZString("Test Gain")),
                                ZString("Rooms")),
                    ZString("Hall.preset"));
    EXPECT_EQ(path, expected);
    EXPECT_THROW(presets.SetCurrentPreset(0, ZString("../.."), ZString("x")), ZException);
}

TEST(ZPluginPresets, SaveAndLoadRoundTrip)
{
    Rig rig;
    ZPluginPresets presets(rig.plugin, ZString("Tallowby"), ZString("PresetTest"));
    rig.plugin.level.SetNormalized(0.3);
    rig.plugin.SetRequestedChannelMode(4);
    presets.SavePresetFile(ZString("Rooms"), ZString("Small"));
    EXPECT_EQ(presets.GetCurrentName(0), ZString("Small"));
    rig.plugin.level.SetNormalized(0.9);
    presets.LoadPresetFile();
    EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.3, 1e-9);
    // The channel mode is a global key: presets leave it.
    EXPECT_EQ(rig.plugin.GetRequestedChannelMode(), 4);
    EXPECT_EQ(rig.plugin.GetUndoHistory().GetCount(), 1);
}

TEST(ZPluginPresets, ABToggleRestoresExactlyAndCopyCopiesNames)
{
    Rig rig;
    ZPluginPresets presets(rig.plugin, ZString("Tallowby"), ZString("ABTest"));
    const int32_t row = rig.plugin.IndexOfParameter(&rig.plugin.level);
    ASSERT_GE(row, 0);
    ASSERT_LT(row, rig.plugin.GetHostParameterCount());
    rig.plugin.level.SetNormalized(0.123456789);
    presets.ToggleAB();
    EXPECT_EQ(presets.GetActiveSlot(), 1);
    EXPECT_EQ(rig.plugin.level.GetNormalized(), presets.GetSlotValues(0)[row]);
    rig.plugin.level.SetNormalized(0.75);
    presets.ToggleAB();
    EXPECT_EQ(presets.GetActiveSlot(), 0);
    EXPECT_DOUBLE_EQ(rig.plugin.level.GetNormalized(), presets.GetSlotValues(0)[row]);
    EXPECT_DOUBLE_EQ(presets.GetSlotValues(1)[row], 0.75);
    presets.SetCurrentPreset(0, ZString("Rooms"), ZString("Big"));
    presets.CopyAB();
    EXPECT_EQ(presets.GetCurrentName(1), ZString("Big"));
    EXPECT_EQ(presets.GetCurrentFolder(1), ZString("Rooms"));
    EXPECT_EQ(presets.GetSlotValues(1)[row], presets.GetSlotValues(0)[row]);
}
}  // namespace
