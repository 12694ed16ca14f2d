/*
 * Checks how preset trees are merged, how presets without names are told apart and how folders
 * become a sorted node tree. The merge tests load a target and a source from short XML texts and
 * call MergePresetTrees, which changes the target and returns the number of presets taken over.
 * Children puts a folder's direct entries into one string, so that names and order are compared
 * together.
 */
#include "library/params/presets/ZPresetMerge.h"
#include "library/params/presets/ZPresetFolderNode.h"
#include "tests/params/presets/ZPresetTestSupport.h"

using namespace presettest;

namespace
{
class ZPresetMergeTest : public PresetFolderTest
{
};

std::string Children(const ZXMLNode& folder)
{
    std::string text;
    for (const ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        // The one key finds name on a preset and Name on a Directory alike, so the attribute
        // lookup ignores letter case.
        text += Std(child->GetName()) + ":" + Std(child->GetAttributeText(ZPresetKeys::kName, "")) + ";";
    }
    return text;
}
}  // namespace

TEST_F(ZPresetMergeTest, KeywordsSortFoldersIntoCategoriesInTableOrder)
{
    struct Case
    {
        const char* name;
        const char* category;
    };
    // Keywords also match inside words: Sharp contains arp and Monkey contains key. The first hit
    // in the table decides, so Sharp Leads goes to Arp. A name without a keyword, like Quiet, is
    // its own category.
    const Case cases[] = {{"Sharp Leads", "Arp"}, {"Synth Bass", "Bass"}, {"Monkey Business", "Keyboards"},
                          {"Effect Pads", "FX"},  {"DRUM kit", "Drums"},  {"Quiet", "Quiet"},
                          {"Droning", "Drones"},  {"bells", "Bells"}};
    for (const Case& c : cases)
        EXPECT_EQ(Std(GetPresetCategory(c.name)), c.category) << c.name;
}

TEST_F(ZPresetMergeTest, ReplacingByNameKeepsTheTargetsNameInformationAndFavourite)
{
    ZXMLNode target;
    LoadText(
        target,
        R"(<r><preset name="Warm" info="mine" Favourite="1" compressed="1"/><Directory Name="Bass"><preset name="b"/></Directory></r>)");
    ZXMLNode source;
    LoadText(
        source,
        R"(<r><preset name="WARM" info="theirs" compressed="1"/><preset name="New"/><preset name="new"/><Directory Name="bass patches"><preset name="c"/></Directory><Directory Name="Other"><preset name="o1"/><Directory Name="In"><preset name="o2"/></Directory></Directory><junk/></r>)");
    // Counted: Warm replaced, New and new added (the index does not see them), c merged into Bass (sorting on),
    // Other copied whole with two presets.
    EXPECT_EQ(MergePresetTrees(target, source, 0, ZPresetMergeMode::kReplaceEqual, true), 6);
    ZXMLNode& warm = *target.GetFirstChild();
    EXPECT_EQ(Std(warm.GetAttributeText(ZPresetKeys::kInfo, "")), "mine");
    EXPECT_NE(warm.FindAttribute(ZPresetKeys::kFavourite), nullptr);
    EXPECT_EQ(warm.FindAttribute(ZPresetKeys::kExchangeIndex)->ToInt32(), 0);
    // Existing children keep their places, and additions are appended in source order.
    EXPECT_EQ(Children(target), "preset:Warm;Directory:Bass;preset:New;preset:new;Directory:Other;");
    // Sorting turns bass patches into the category Bass, which the target already has, so c joins
    // b there.
    ZXMLNode& bass = *target.FindSubItemWithAttribute("Directory", "Name", ZVariant(ZString("Bass")));
    EXPECT_EQ(Children(bass), "preset:b;preset:c;");
    // Every preset of a folder copied whole carries the exchange index.
    ZXMLNode& other = *target.GetLastChild();
    EXPECT_EQ(
        Std(other.FindSubItem("Directory")->FindSubItem("preset")->GetAttributeText(ZPresetKeys::kExchangeIndex, "")),
        "0");
    // An element that is neither a preset nor a Directory is left out of the merge.
    EXPECT_EQ(target.FindSubItem("junk"), nullptr);
}

TEST_F(ZPresetMergeTest, AddingNeverReplacesAndLeavesExchangeIndexesAlone)
{
    ZXMLNode target;
    LoadText(target, R"(<r><preset name="A"/></r>)");
    ZXMLNode source;
    LoadText(source, R"(<r><preset name="A"/><preset name="A"/></r>)");
    // Both presets are appended although the target has an A already, giving 1 + 2 = 3 children,
    // and the index -1 leaves them without an ExchangeIndex attribute.
    EXPECT_EQ(MergePresetTrees(target, source, -1, ZPresetMergeMode::kAddAll, false), 2);
    EXPECT_EQ(target.GetChildCount(), 3);
    EXPECT_EQ(target.GetLastChild()->FindAttribute(ZPresetKeys::kExchangeIndex), nullptr);
    ZXMLNode empty;
    EXPECT_EQ(MergePresetTrees(target, empty, 0, ZPresetMergeMode::kReplaceEqual, false), 0);
}

TEST_F(ZPresetMergeTest, NamelessPresetsMatchByContentOrCannotBeMerged)
{
    ZXMLNode preset;
    LoadText(preset, R"(<preset info="x" ExchangeIndex="3" Favourite="1"/>)");
    // The key joins the attributes in document order but skips ExchangeIndex, which a merge writes
    // and which would make otherwise equal presets differ.
    EXPECT_EQ(Std(GetPresetContentKey(preset)), "info=x;Favourite=1;");
    ZXMLNode bare("preset");
    EXPECT_EQ(Std(GetPresetMergeKey(bare)), "");
    ZXMLNode target;
    // This preset has a child element but no attributes, and children do not count towards the
    // key. Its key is empty, so a merge that replaces by key has nothing to match it with and
    // throws.
    LoadText(target, R"(<r><preset><settings/></preset></r>)");
    ZXMLNode source;
    LoadText(source, R"(<r><preset name="a"/></r>)");
    try
    {
        MergePresetTrees(target, source, 0, ZPresetMergeMode::kReplaceEqual, false);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(Std(e.GetMessage()), "Cannot merge presets without names.");
    }
    ZXMLNode unnamedFolder;
    LoadText(unnamedFolder, R"(<r><Directory/></r>)");
    EXPECT_THROW(MergePresetTrees(target, unnamedFolder, 0, ZPresetMergeMode::kAddAll, false), ZException);
}

TEST_F(ZPresetMergeTest, FolderNodesSortByNameAndHideRandomizerFoldersAtAnyDepth)
{
    ZXMLNode root;
    LoadText(
        root,
        R"(<r><Directory Name="Zeta"/><Directory Name="alpha"><Directory Name="Randomizer Multi"/><Directory Name="x"/></Directory><Directory Name="Beta"/><preset name="p"/></r>)");
    ZPresetFolderNode tree;
    tree.Build(root);
    ASSERT_EQ(tree.children.size(), 3u);
    EXPECT_EQ(Std(tree.children[0]->name), "alpha");
    EXPECT_EQ(Std(tree.children[1]->name), "Beta");
    EXPECT_EQ(Std(tree.children[2]->name), "Zeta");
    // The children vector owns the nodes; next and previous are plain pointers between neighbours
    // in sorted order.
    EXPECT_EQ(tree.children[0]->next, tree.children[1].get());
    EXPECT_EQ(tree.children[2]->previous, tree.children[1].get());
    // The document has two folders in alpha, but Randomizer Multi is hidden until authoring mode
    // is on. The mode takes effect while building, so the tree has to be built again to show it.
    EXPECT_EQ(tree.children[0]->children.size(), 1u);
    EXPECT_EQ(tree.children[0]->children[0]->depth, 2);
    EXPECT_EQ(tree.children[0]->flags, ZPresetFolderNode::kNewNodeFlags);
    SetPresetAuthoringMode(true);
    tree.Build(root);
    EXPECT_EQ(tree.children[0]->children.size(), 2u);
    ZXMLNode broken;
    LoadText(broken, R"(<r><Directory/></r>)");
    EXPECT_THROW(tree.Build(broken), ZException);
}
