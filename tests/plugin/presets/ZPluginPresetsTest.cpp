/*
 * Checks how preset files are named, saved, loaded, stepped through and switched between two
 * slots, with real files on disk. The early tests drive ZPluginPresets on a plain Rig, the
 * stepping tests go through SetsRig, and the last test uses the plug-in's own preset calls. A save
 * makes its file the current preset of its set, and a load or step starts from that current
 * preset, so the order of saves decides where a walk begins. Each test that saves uses its own
 * product name, which keeps its files out of the other tests' walks.
 */
#include "library/plugin/presets/ZPluginPresets.h"

#include "library/core/ZException.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/plugin/presets/ZPresetFilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using testsupport::Rig;

namespace
{
TEST(ZPluginPresets, FolderAndNameTextsCannotLeaveThePresetFolder)
{
    // Refused are parent steps at any depth, rooted and drive paths, empty or single-dot segments,
    // and control characters.
    for (const char* folder : {"..", "../x", "a/../b", "a/..", "/etc", "\\share", "C:/x", "a//b", "./a", "a\x01"})
        EXPECT_THROW(ZPluginPresets::CheckFolderText(ZString(folder)), ZException) << folder;
    // Dots matter only when they make up a whole segment, so "..a" and "a.." pass, and either kind
    // of slash may separate segments.
    for (const char* folder : {"", "Rooms", "Rooms/Large", "Rooms\\Small", "a.b", "..a", "a.."})
        EXPECT_NO_THROW(ZPluginPresets::CheckFolderText(ZString(folder))) << folder;
    // A name is a single segment, so the slashes that a folder text may hold are refused here.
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
    // The spaces around and inside the company text are dropped, giving "Tallowby" in the path. No
    // product name is given, and "Test Gain" stands at its level in the expected path.
    ZPluginPresets presets(rig.plugin, ZString(" Tallow by "), ZString());
    const ZString path = presets.GetPresetFileName(ZString("Rooms"), ZString("Hall"), ZString());
    const ZString expected =
        CombinePath(CombinePath(CombinePath(CombinePath(GetSystemFolder(kFolderDocuments), ZString("Tallowby")),
                                            ZString("Test Gain")),
                                ZString("Rooms")),
                    ZString("Hall.preset"));
    EXPECT_EQ(path, expected);
    // The folder text is checked already when a preset is made current, before a load or save
    // builds a path from it.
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
    // No name is passed: the load reads the current preset, which the save above set to
    // Rooms/Small. The level has moved to 0.9 by then, so only the file can bring back 0.3.
    presets.LoadPresetFile();
    EXPECT_NEAR(rig.plugin.level.GetNormalized(), 0.3, 1e-9);
    // The channel mode is a global key: presets leave it.
    EXPECT_EQ(rig.plugin.GetRequestedChannelMode(), 4);
    // The whole sequence leaves one undo entry, so the direct level changes and the save add none
    // beside the load's.
    EXPECT_EQ(rig.plugin.GetUndoHistory().GetCount(), 1);
}

TEST(ZPluginPresets, ABToggleRestoresExactlyAndCopyCopiesNames)
{
    Rig rig;
    ZPluginPresets presets(rig.plugin, ZString("Tallowby"), ZString("ABTest"));
    const int32_t row = rig.plugin.IndexOfParameter(&rig.plugin.level);
    // The row indexes the slot values below, so a bad one must end the test here instead of
    // reading out of range.
    ASSERT_GE(row, 0);
    ASSERT_LT(row, rig.plugin.GetHostParameterCount());
    rig.plugin.level.SetNormalized(0.123456789);
    presets.ToggleAB();
    EXPECT_EQ(presets.GetActiveSlot(), 1);
    // The first switch to slot 1 keeps the level. It is compared with the value stored for slot 0,
    // not the literal, so that the check can be exact.
    EXPECT_EQ(rig.plugin.level.GetNormalized(), presets.GetSlotValues(0)[row]);
    rig.plugin.level.SetNormalized(0.75);
    presets.ToggleAB();
    EXPECT_EQ(presets.GetActiveSlot(), 0);
    EXPECT_DOUBLE_EQ(rig.plugin.level.GetNormalized(), presets.GetSlotValues(0)[row]);
    // Leaving slot 1 stored its live level, while slot 0 got back its own.
    EXPECT_DOUBLE_EQ(presets.GetSlotValues(1)[row], 0.75);
    // Only slot 0 gets this preset, so "Big" can reach slot 1 only through the copy, which also
    // replaces its 0.75.
    presets.SetCurrentPreset(0, ZString("Rooms"), ZString("Big"));
    presets.CopyAB();
    EXPECT_EQ(presets.GetCurrentName(1), ZString("Big"));
    EXPECT_EQ(presets.GetCurrentFolder(1), ZString("Rooms"));
    EXPECT_EQ(presets.GetSlotValues(1)[row], presets.GetSlotValues(0)[row]);
}
// A plug-in whose definition knows the preset set "drums"; each preset file keeps its own level.
struct SetsRig
{
    explicit SetsRig(const char* product) : presets(rig.plugin, ZString("Tallowby"), ZString(product))
    {
        // The definition is installed after presets was built, so the set names have to be found
        // when a call needs them, not at construction.
        auto definition = std::make_unique<ZPluginDefinition>();
        definition->AddPresetID(ZString("drums"));
        rig.plugin.SetDefinition(std::move(definition));
    }
    // Leaves the level at the saved value and the file as its set's current preset; the tests
    // count on both.
    void Save(const char* folder, const char* name, double level, const char* set = "")
    {
        rig.plugin.level.SetNormalized(level);
        presets.SavePresetFile(ZString(folder), ZString(name), ZString(set));
    }
    // Must be declared before presets, whose constructor takes a reference to this rig's plug-in.
    Rig rig;
    ZPluginPresets presets;
};

TEST(ZPluginPresets, SteppingWalksTheFolderTreeAndWraps)
{
    SetsRig sets("StepTest");
    sets.Save("@drums", "hidden", 0.9);  // another set's folder: never stepped to from the main set
    sets.Save("sub", "c", 0.3);
    sets.Save("", "a", 0.1);
    sets.Save("", "b", 0.2);
    struct Step
    {
        int32_t step;
        const char* folder;
        const char* name;
        double level;
    };
    // The walk order is a, b, sub/c: a folder's own files come before its subfolders. It starts at
    // b, the last one saved. A step of +3 goes once round the three files and ends on b again; -4
    // from b (index 1) gives -3, which wraps to index 0, a.
    for (const Step& s : {Step{+1, "sub", "c", 0.3}, Step{+1, "", "a", 0.1}, Step{-1, "sub", "c", 0.3},
                          Step{-1, "", "b", 0.2}, Step{+3, "", "b", 0.2}, Step{-4, "", "a", 0.1}})
    {
        // No file holds 0.5, so a step that failed to load would show in the level check.
        sets.rig.plugin.level.SetNormalized(0.5);
        ASSERT_TRUE(sets.presets.StepPreset(s.step));
        EXPECT_EQ(sets.presets.GetCurrentFolder(0), ZString(s.folder)) << s.step << " " << s.name;
        EXPECT_EQ(sets.presets.GetCurrentName(0), ZString(s.name)) << s.step;
        EXPECT_NEAR(sets.rig.plugin.level.GetNormalized(), s.level, 1e-9) << s.name;
    }
}

TEST(ZPluginPresets, SteppingFromAMissingPresetLoadsTheFirstInNaturalOrder)
{
    for (int32_t step : {+1, -1})
    {
        SetsRig sets(step > 0 ? "NaturalUp" : "NaturalDown");
        sets.Save("", "Preset 10", 0.4);
        // Natural order compares the numbers, 2 before 10; plain text order would put "Preset 10"
        // first.
        sets.Save("", "Preset 2", 0.2);
        sets.presets.SetCurrentPreset(0, ZString(), ZString("Gone"));
        ASSERT_TRUE(sets.presets.StepPreset(step));
        EXPECT_EQ(sets.presets.GetCurrentName(0), ZString("Preset 2")) << step;
        ASSERT_TRUE(sets.presets.StepPreset(+1));
        EXPECT_EQ(sets.presets.GetCurrentName(0), ZString("Preset 10"));
        // Case and accents do not count when finding the current preset.
        sets.presets.SetCurrentPreset(0, ZString(), ZString("preset 2"));
        // Had the lower-case name not been found, the step would have loaded the first file,
        // "Preset 2", instead of moving on to "Preset 10".
        ASSERT_TRUE(sets.presets.StepPreset(+1));
        EXPECT_EQ(sets.presets.GetCurrentName(0), ZString("Preset 10"));
    }
}

TEST(ZPluginPresets, AMainFolderWithOnlyOtherSetsFilesStepsNowhere)
{
    SetsRig sets("OnlyOthers");
    sets.Save("", "kick", 0.7, "drums");
    sets.presets.SetCurrentPreset(0, ZString(), ZString("Mine"));
    sets.rig.plugin.level.SetNormalized(0.25);
    // With no file of its own to go to, the main set reports false and keeps both its current name
    // and the level.
    EXPECT_FALSE(sets.presets.StepPreset(+1));
    EXPECT_EQ(sets.presets.GetCurrentName(0), ZString("Mine"));
    EXPECT_DOUBLE_EQ(sets.rig.plugin.level.GetNormalized(), 0.25);
    // The drums set steps through its own folder ("@drums" under the main one).
    EXPECT_TRUE(FileExists(sets.presets.GetPresetFileName(ZString("@drums"), ZString("kick"), ZString())));
    // The set is found whatever the case of its ID. Its only file is already current, so the step
    // wraps onto it, still loads it and reports true.
    EXPECT_TRUE(sets.presets.StepPreset(-1, ZString("DRUMS")));
    EXPECT_NEAR(sets.rig.plugin.level.GetNormalized(), 0.7, 1e-9);
    EXPECT_EQ(sets.presets.GetCurrentName(0, ZString("drums")), ZString("kick"));
}

TEST(ZPluginPresets, EverySetKeepsItsOwnCurrentPresetAndUnknownSetsAreRefused)
{
    SetsRig sets("SetCurrents");
    sets.Save("Rooms", "Hall", 0.6);
    sets.Save("Kits", "Dry", 0.2, "Drums");
    EXPECT_EQ(sets.presets.GetCurrentName(0), ZString("Hall"));
    EXPECT_EQ(sets.presets.GetCurrentFolder(0, ZString("drums")), ZString("Kits"));
    EXPECT_EQ(sets.presets.GetCurrentName(0, ZString("drums")), ZString("Dry"));
    sets.rig.plugin.level.SetNormalized(0.9);
    sets.presets.LoadPresetFile(ZString("drums"));
    EXPECT_NEAR(sets.rig.plugin.level.GetNormalized(), 0.2, 1e-9);
    // The copy carries the current preset of the drums set as well as the main one's.
    sets.presets.CopyAB();
    EXPECT_EQ(sets.presets.GetCurrentName(1, ZString("drums")), ZString("Dry"));
    EXPECT_EQ(sets.presets.GetCurrentName(1), ZString("Hall"));

    // A part of an ID does not match, nor does the folder spelling with "@".
    for (const char* unknown : {"bass", "drum", "@drums"})
    {
        try
        {
            sets.presets.StepPreset(+1, ZString(unknown));
            ADD_FAILURE() << unknown;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("Unknown preset ID.")) << unknown;
        }
        EXPECT_THROW(sets.presets.SavePresetFile(ZString(), ZString("x"), ZString(unknown)), ZException);
        EXPECT_THROW((void)sets.presets.GetCurrentName(0, ZString(unknown)), ZException);
    }
    // Without a definition only the main set exists.
    Rig bare;
    ZPluginPresets plain(bare.plugin, ZString("Tallowby"), ZString("NoSets"));
    EXPECT_THROW(plain.StepPreset(+1, ZString("drums")), ZException);
    // The main set needs no definition; without files it steps nowhere and does not throw.
    EXPECT_FALSE(plain.StepPreset(+1));
}

// A set's stepping through the plug-in: its current preset lives in the definition, so it is the same for every
// editor; a file that cannot be read leaves the current preset and the values as they were.
TEST(ZAudioPluginPresetFiles, SteppingASetKeepsItsCurrentPresetInThePlugin)
{
    testsupport::PresetFilesPlugin plugin("PluginStep");
    plugin.Save("", "a", 0.1);
    plugin.Save("", "b", 0.2);
    plugin.Save("sub", "c", 0.3);
    plugin.Save("", "main", 0.9, "");
    // The saves left sub/c current in the drums set, so the walk is put back on b: +1 gives sub/c,
    // +1 wraps to a, -1 returns to sub/c.
    plugin.SetCurrent("", "b");
    struct Step
    {
        int32_t step;
        const char* folder;
        const char* name;
        double level;
    };
    for (const Step& s : {Step{+1, "sub", "c", 0.3}, Step{+1, "", "a", 0.1}, Step{-1, "sub", "c", 0.3}})
    {
        ASSERT_TRUE(plugin.StepPreset(s.step, ZString("DRUMS")));
        EXPECT_EQ(plugin.GetCurrentPresetFolder(ZString("drums")), ZString(s.folder)) << s.name;
        EXPECT_EQ(plugin.GetCurrentPresetName(ZString("drums")), ZString(s.name));
        EXPECT_NEAR(plugin.level.GetNormalized(), s.level, 1e-9) << s.name;
    }
    // The main set's current preset is its own.
    EXPECT_EQ(plugin.GetCurrentPresetName(ZString()), ZString("main"));

    // A damaged next file: refused, and nothing changed.
    {
        // The current preset is sub/c, so the next step wraps to this file. The enclosing block
        // closes the stream, which puts the broken text on disk before the step reads it.
        std::ofstream damaged(plugin.FileOf("", "a"), std::ios::binary | std::ios::trunc);
        damaged << "<preset><";
    }
    // Differs from every saved level, so even a partly applied load would be noticed.
    plugin.level.SetNormalized(0.5);
    EXPECT_THROW(plugin.StepPreset(+1, ZString("drums")), ZException);
    EXPECT_EQ(plugin.GetCurrentPresetFolder(ZString("drums")), ZString("sub"));
    EXPECT_EQ(plugin.GetCurrentPresetName(ZString("drums")), ZString("c"));
    EXPECT_DOUBLE_EQ(plugin.level.GetNormalized(), 0.5);
    // Naming the damaged file directly must fail in the same way, with c still current.
    EXPECT_THROW(plugin.LoadPresetFileAsCurrent(ZString(), ZString("a"), ZString("drums")), ZException);
    EXPECT_EQ(plugin.GetCurrentPresetName(ZString("drums")), ZString("c"));

    try
    {
        plugin.StepPreset(+1, ZString("bass"));
        ADD_FAILURE() << "an unknown set stepped";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Unknown preset ID."));
    }
    // A plug-in without preset files refuses them.
    Rig bare;
    EXPECT_THROW(bare.plugin.StepPreset(+1, ZString()), ZException);
    EXPECT_THROW(bare.plugin.SavePresetFile(ZString(), ZString("x"), ZString()), ZException);
}
}  // namespace
