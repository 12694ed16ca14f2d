/*
 * Pins down how a preset document is normalised, flattened into a list, addressed by name and
 * searched for shared attributes. The tests parse small XML texts into a tree, run one of these
 * functions and look at the resulting nodes. Normalising changes the tree itself, while the flat
 * list holds pointers into it, so the tree has to stay alive and unchanged while a list is in use.
 * Full names depend on that list too, because a nameless preset is addressed by its position
 * there.
 */
#include "library/params/presets/ZPresetDocument.h"
#include "library/core/streams/ZMemoryStream.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <vector>

using namespace presettest;

namespace
{
class ZPresetDocumentTest : public PresetFolderTest
{
};

std::vector<std::string> PresetNames(const ZPresetList& list)
{
    std::vector<std::string> names;
    for (ZXMLNode* preset : list)
        names.push_back(Std(preset->GetAttributeText(ZPresetKeys::kName, "-")));
    return names;
}

ZXMLNode& FolderNamed(ZXMLNode& root, const char* name)
{
    // The result is dereferenced without a check, so the test's XML must contain the folder.
    return *root.FindSubItemWithAttribute("Directory", "Name", ZVariant(ZString(name)));
}
}  // namespace

TEST_F(ZPresetDocumentTest, NormalisingCompressesNamedPresetsAndKeepsTheirSettingsInside)
{
    ZXMLNode root;
    LoadText(
        root,
        R"(<Xpresets><Directory Name="Soft"><preset name="Warm" info="" Favourite="1" ExchangeIndex="57" value="3"><detail copy="3"/></preset></Directory></Xpresets>)");
    // The result is the number of changes; here one preset is packed.
    EXPECT_EQ(NormalizePresetDocument(root), 1);
    ZXMLNode& preset = *FolderNamed(root, "Soft").GetFirstChild();
    EXPECT_EQ(Std(preset.GetAttributeText(ZPresetKeys::kName, "")), "Warm");
    EXPECT_EQ(preset.FindAttribute(ZPresetKeys::kInfo), nullptr);  // an empty info is not written
    EXPECT_EQ(preset.FindAttribute(ZPresetKeys::kCompressed)->ToInt32(), 1);
    EXPECT_EQ(preset.FindAttribute(ZPresetKeys::kFavourite)->ToInt32(), 1);
    // The index exists twice afterwards: the outer attribute is reset to 0, while the packed
    // settings still hold the original 57.
    EXPECT_EQ(preset.FindAttribute(ZPresetKeys::kExchangeIndex)->ToInt32(), 0);
    // The detail element has moved into the packed settings, so the preset has no children left in
    // the tree.
    EXPECT_EQ(preset.GetChildCount(), 0);
    ZXMLNode settings;
    GetPresetSettingsDocument(preset, settings);
    // The unpacked root keeps the element name of the original preset.
    EXPECT_EQ(Std(settings.GetName()), "preset");
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("ExchangeIndex"))->ToInt32(), 57);
    EXPECT_EQ(settings.FindAttribute(ZXMLKey("value"))->ToInt32(), 3);
    EXPECT_EQ(settings.FindSubItem("detail")->FindAttribute(ZXMLKey("copy"))->ToInt32(), 3);
    // Compressed presets are left alone the next time.
    EXPECT_EQ(NormalizePresetDocument(root), 0);
}

TEST_F(ZPresetDocumentTest, NormalisingFlattensTheOnlineFolderAndDropsEmptyNamelessPresets)
{
    // changes is the value the pass returns; rootChildren is what is left directly under the root
    // afterwards.
    struct Case
    {
        const char* xml;
        int32_t changes;
        int32_t rootChildren;
    };
    const Case cases[] = {
        // Only the flattening changes: reported, so the file is written back.
        {R"(<r><Directory Name="ONLINE EXCHANGE"><Directory Name="a"><preset name="x" compressed="1"/><Directory Name="deep"><preset name="y" compressed="1"/></Directory></Directory></Directory></r>)",
         1, 1},
        // An empty nameless preset disappears (no change counted for it).
        {R"(<r><preset/><preset name="p" compressed="1"/></r>)", 0, 1},
        // A nameless preset with content stops the pass: reported as no change.
        {R"(<r><preset name="p" value="1"/><preset value="2"/></r>)", 0, 2},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root;
        LoadText(root, c.xml);
        EXPECT_EQ(NormalizePresetDocument(root), c.changes) << c.xml;
        EXPECT_EQ(root.GetChildCount(), c.rootChildren) << c.xml;
    }
    // The loop's trees are gone, so the first case is loaded again to look inside the flattened
    // folder.
    ZXMLNode root;
    LoadText(root, cases[0].xml);
    NormalizePresetDocument(root);
    ZXMLNode& online = FolderNamed(root, "ONLINE EXCHANGE");
    EXPECT_EQ(online.CountSubItemsRecursive("Directory"), 0);
    // x and y both lie directly in the online folder now; the folders "a" and "deep" around them
    // have been dissolved.
    EXPECT_EQ(online.GetChildCount(), 2);
}

TEST_F(ZPresetDocumentTest, TheFlatListSortsFoldersAndHidesTopLevelRandomizerFolders)
{
    ZXMLNode root;
    LoadText(
        root,
        R"(<r><Directory Name="Zeta"><preset name="z"/></Directory><preset name="top"/><Directory Name="randomizer"><preset name="r"/></Directory><Directory Name="alpha"><Directory Name="Randomizer"><preset name="nested"/></Directory><preset name="a"/></Directory><Directory Name="Beta"><preset name="b"/></Directory></r>)");
    ZPresetList list;
    CollectPresets(root, list, true);
    // Presets of a folder come before those of its sub-folders, so "top" leads although Zeta
    // precedes it in the document, and "a" precedes "nested". Folders are sorted without regard to
    // case: alpha, Beta, Zeta. The randomizer folder inside alpha is kept because hiding applies
    // to the top level.
    EXPECT_EQ(PresetNames(list), (std::vector<std::string>{"top", "a", "nested", "b", "z"}));
    list.clear();
    CollectPresets(root, list, false);
    // With hiding off, "r" appears where its folder sorts, between Beta and Zeta.
    EXPECT_EQ(PresetNames(list), (std::vector<std::string>{"top", "a", "nested", "b", "r", "z"}));
    // Authoring mode overrides the hiding: the same call with true now yields all six presets
    // instead of five.
    SetPresetAuthoringMode(true);
    list.clear();
    CollectPresets(root, list, true);
    EXPECT_EQ(list.size(), 6u);
}

TEST_F(ZPresetDocumentTest, FullNamesFindPresetsByFolderPathOrIndex)
{
    ZXMLNode root;
    LoadText(
        root,
        R"(<r><Directory Name="Pads"><Directory Name="Soft"><preset name="Warm"/></Directory></Directory><preset/><preset name="x"/><preset name="y"/><preset name="z"/></r>)");
    ZPresetList list;
    CollectPresets(root, list, true);
    // Root presets come first, so the order is the nameless one at 0, then x, y and z, and Warm at
    // 4.
    ASSERT_EQ(list.size(), 5u);
    ZXMLNode* warm = list[4];
    EXPECT_EQ(Std(GetPresetFullName(*warm, list)), "Pads~Soft~Warm");
    // Without a name to use, the full name is "~" followed by the position in the list, so it
    // holds just as long as the list does not change.
    EXPECT_EQ(Std(GetPresetFullName(*list[0], list)), "~0");
    struct Case
    {
        const char* fullName;
        int32_t index;
    };
    // Names match without regard to case, but the folder path must be complete: "Pads~Warm" skips
    // Soft and fails. After a bare "~" a number is read as an index; no digits count as 0, and 7
    // or -1 lie outside the five entries.
    const Case cases[] = {{"Pads~Soft~Warm", 4},
                          {"pads~soft~WARM", 4},
                          {"Pads~Warm", -1},
                          {"~7", -1},
                          {"~", 0},
                          {"~3", 3},
                          {"~-1", -1},
                          {"", -1},
                          {"x", 1},
                          {"Nope~x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindPresetIndex(root, list, c.fullName), c.index) << c.fullName;
}

TEST_F(ZPresetDocumentTest, SharedAttributesStopAtTheFirstMissingIndex)
{
    ZXMLNode root;
    LoadText(
        root,
        R"(<r><Directory Name="F" SharedAttribute0="a" SharedAttribute2="c"><preset name="p" SharedAttribute1="own"/><preset name="q"/></Directory></r>)");
    ZXMLNode& folder = FolderNamed(root, "F");
    ZXMLNode first("preset");
    // Indexes are tried upwards from 0, on the preset and its folder, until one is found in
    // neither. For p the search finds 0, 1 and 2 and ends at 3.
    CopySharedAttributes(*folder.GetFirstChild(), first);
    // 0 and 2 from the folder, 1 from the preset.
    EXPECT_EQ(first.GetAttributeCount(), 3);
    EXPECT_EQ(Std(first.GetAttributeText(ZXMLKey("SharedAttribute1"), "")), "own");
    ZXMLNode second("preset");
    CopySharedAttributes(*folder.GetLastChild(), second);
    // q has no attribute 1 of its own, and neither has the folder, so the search ends there and
    // the folder's attribute 2 is not reached.
    EXPECT_EQ(second.GetAttributeCount(), 1);
    EXPECT_EQ(Std(second.GetAttributeText(ZXMLKey("SharedAttribute0"), "")), "a");
}
