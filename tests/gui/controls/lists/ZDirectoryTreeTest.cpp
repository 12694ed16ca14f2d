// The directory tree over a temporary folder: its rows in the tree's order, folders read when first needed and
// read afresh after closing, expanders only where a folder holds something to list, and its state stored and
// restored by folder names, reading no deeper than the open folders.
#include "library/gui/controls/lists/ZDirectoryTree.h"

#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace directory_tree_test
{
using controls_test::Text;
namespace fs = std::filesystem;

// Gives the visible rows from top to bottom by their ids, so children of closed folders do not
// appear.
std::vector<std::string> RowTexts(const ZDirectoryTree& tree)
{
    std::vector<std::string> texts;
    for (const ZDirectoryNode* node : tree.GetRows())
        texts.push_back(node->GetId().ToUTF8String());
    return texts;
}

// Tests prepare folder_ on disk, build a tree and find nodes by id among the visible rows.
// MakeTree may be called again in one test; Row, Store and the point helpers then work on the
// newer tree.
class DirectoryTreeTest : public controls_test::StyledFixture
{
protected:
    void MakeFolder(const std::string& relative) { fs::create_directories(folder_.Path() / relative); }
    // Parent folders are made on the way, so "full/inside.txt" also creates "full".
    void MakeFile(const std::string& relative)
    {
        const fs::path path = folder_.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    // The tree over the temporary folder, its root hidden, in a window.
    ZDirectoryTree& MakeTree(bool listFiles)
    {
        ZControl& window = StyledWindow(240, 300);
        window.AddLayout<ZOverlayLayout>(true);
        tree_ = new ZDirectoryTree(&window, Text("tree"), ZString(folder_.Path().string().c_str()), listFiles);
        // With the root hidden, row 0 is the first entry of the temporary folder.
        tree_->SetRootShown(false);
        window.GetLayouts().back()->Add(*tree_);
        id_ = OpenStyled(window);
        tree_->Refresh();
        return *tree_;
    }
    // Throws with the id when no visible row has it, so a missing row ends the test by name. The
    // reference lasts only as long as the node: closing or rereading the parent folder discards
    // it.
    ZDirectoryNode& Row(const char* id)
    {
        for (ZDirectoryNode* node : tree_->GetRows())
            if (node->GetId().ToUTF8String() == id)
                return *node;
        throw std::runtime_error(id);
    }
    // Row rectangles are relative to the tree, while Click takes window coordinates, so the tree's
    // position is added. The 4 pixels move the point just inside the item column.
    ZPoint TextPoint(const char* id)
    {
        const ZRect r = tree_->GetRowRect(tree_->RowOf(&Row(id)));
        return ZPoint{tree_->GetX() + tree_->GetItemColumnX(Row(id)) + 4, tree_->GetY() + (r.top + r.bottom) / 2};
    }
    // Takes back the 4 pixels and goes half an indent to the left. With the item column at 40 and
    // an indent of 16, the text point is 44 and the expander point 32.
    ZPoint ExpanderPoint(const char* id)
    {
        const ZPoint text = TextPoint(id);
        return ZPoint{text.x - 4 - tree_->GetIndent() / 2, text.y};
    }
    std::string Store()
    {
        ZXMLNode state;
        state.SetName(Text("state"));
        tree_->StoreWindowState(state);
        return controls_test::ToText(state);
    }

    testsupport::TemporaryFolder folder_;
    ZDirectoryTree* tree_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(DirectoryTreeTest, FilesComeBeforeFoldersAndNamesInNaturalOrder)
{
    // The files and folders are made in the reverse of the expected order, so the order of
    // creation cannot pass for sorting.
    MakeFile("b10");
    MakeFile("b9");
    MakeFolder("c");
    MakeFolder("a");
    ZDirectoryTree& tree = MakeTree(true);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"b9", "b10", "a", "c"}));
    EXPECT_EQ(ZDirectoryTree::GetNodePath(Row("a")).ToUTF8String(), (folder_.Path() / "a").string());
    // Without the files only the folders.
    ZDirectoryTree& folders = MakeTree(false);
    EXPECT_EQ(RowTexts(folders), (std::vector<std::string>{"a", "c"}));
}

TEST_F(DirectoryTreeTest, AFolderWithNothingToListHasNoExpanderAndAClickThereSelectsIt)
{
    MakeFolder("empty");
    MakeFile("full/inside.txt");
    ZDirectoryTree& tree = MakeTree(true);
    EXPECT_FALSE(Row("empty").HasChildren());
    // HasChildren answers without listing the folder, so drawing an expander does not read every
    // folder on show.
    EXPECT_TRUE(Row("full").HasChildren());
    EXPECT_FALSE(Row("full").IsListed()) << "an unread folder is only looked into for its expander";
    const ZPoint empty = ExpanderPoint("empty");
    // The click lands where an expander would be. As the folder has none, it counts as a click on
    // the row.
    Click(id_, empty.x, empty.y);
    EXPECT_EQ(tree.GetSelected(), &Row("empty"));
    EXPECT_FALSE(Row("empty").IsOpen());
    const ZPoint full = ExpanderPoint("full");
    Click(id_, full.x, full.y);
    EXPECT_TRUE(Row("full").IsOpen());
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"empty", "full", "inside.txt"}));
}

TEST_F(DirectoryTreeTest, AFolderClosedAndOpenedAgainShowsWhatIsOnDiskThen)
{
    MakeFile("hall/one.preset");
    ZDirectoryTree& tree = MakeTree(true);
    tree.ToggleOpen(&Row("hall"));
    ASSERT_EQ(RowTexts(tree), (std::vector<std::string>{"hall", "one.preset"}));
    // The selection inside the folder goes to the folder when it closes, and its children go.
    tree.SelectRow(1, false);
    tree.ToggleOpen(&Row("hall"));
    EXPECT_EQ(tree.GetSelected(), &Row("hall"));
    EXPECT_FALSE(Row("hall").IsListed());
    EXPECT_EQ(Row("hall").GetChildCount(), 0);
    // Made while the folder is closed. It shows up because closing threw the old children away and
    // opening lists the folder again.
    MakeFile("hall/two.preset");
    tree.ToggleOpen(&Row("hall"));
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"hall", "one.preset", "two.preset"}));
}

TEST_F(DirectoryTreeTest, CollapsingAllDiscardsTheSubfoldersAndExpandingAllReadsEveryFolder)
{
    MakeFolder("a/b/c");
    MakeFolder("d");
    ZDirectoryTree& tree = MakeTree(false);
    // With true as the second argument every folder is opened, which reads all levels down to "c".
    tree.CollapseAll(nullptr, true, true);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"a", "b", "c", "d"}));
    Tick();
    ZBitmap picture(240, 300);
    tree.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "directory_tree");
    // A direct child of the root survives the collapse, so this reference may be used afterwards;
    // one to "c" could not.
    ZDirectoryNode& a = Row("a");
    tree.SelectRow(tree.RowOf(&Row("c")), false);
    tree.CollapseAll(nullptr, false, true);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(a.GetChildCount(), 0);
    EXPECT_EQ(tree.GetSelected(), &a) << "the selection left the discarded folders";
}

TEST_F(DirectoryTreeTest, TheStateStoresOpenFoldersByNameAndRestoresThemReadingOnTheWay)
{
    MakeFolder("halls/large/old");
    MakeFolder("halls/small");
    MakeFolder("rooms/dry");
    ZDirectoryTree& tree = MakeTree(false);
    tree.ToggleOpen(&Row("halls"));
    // The selection is stored as the path of ids from the top, halls then large, separately from
    // the nested entries for the open folders.
    tree.SelectRow(tree.RowOf(&Row("large")), false);
    // "large" was never read: storing does not read it, and "rooms" stays closed and unread.
    EXPECT_EQ(Store(), "<state open=\"1\"><selected><item id=\"halls\"/><item id=\"large\"/></selected>"
                       "<item open=\"1\" id=\"halls\"/></state>");
    EXPECT_FALSE(Row("large").IsListed());
    EXPECT_FALSE(Row("rooms").IsListed());
    ZXMLNode state;
    controls_test::Parse(state, Store());

    // A new tree: the stored path is read folder by folder; a closed folder is read afresh when opened.
    ZDirectoryTree& again = MakeTree(false);
    // "large" can only be found once "halls" has been read, so loading reads that level and stops
    // there. "rooms" is not open in the state and stays unread, which is why "wet", made later,
    // appears when it is opened.
    again.LoadWindowState(state);
    EXPECT_EQ(RowTexts(again), (std::vector<std::string>{"halls", "large", "small", "rooms"}));
    ASSERT_NE(again.GetSelected(), nullptr);
    EXPECT_EQ(again.GetSelected()->GetId().ToUTF8String(), "large");
    MakeFolder("rooms/wet");
    again.ToggleOpen(&Row("rooms"));
    EXPECT_EQ(RowTexts(again), (std::vector<std::string>{"halls", "large", "small", "rooms", "dry", "wet"}));

    // A path whose second level is gone selects the first level's folder.
    fs::remove_all(folder_.Path() / "halls" / "large");
    ZDirectoryTree& gone = MakeTree(false);
    gone.LoadWindowState(state);
    ASSERT_NE(gone.GetSelected(), nullptr);
    EXPECT_EQ(gone.GetSelected()->GetId().ToUTF8String(), "halls");
}

TEST_F(DirectoryTreeTest, RereadingAFolderMovesTheSelectionUpAndShowsItsNewContents)
{
    MakeFolder("a/inner");
    ZDirectoryTree& tree = MakeTree(false);
    tree.ToggleOpen(&Row("a"));
    tree.SelectRow(tree.RowOf(&Row("inner")), false);
    // Added after "a" was read, so only a new reading can find it.
    MakeFolder("a/second");
    // The old children are replaced, "inner" among them, so the selection has to leave for "a"
    // itself. The folder ends up closed, yet its two children are already counted.
    tree.RereadNode(Row("a"));
    EXPECT_EQ(tree.GetSelected(), &Row("a"));
    EXPECT_EQ(Row("a").GetChildCount(), 2);
    EXPECT_FALSE(Row("a").IsOpen());
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"a"}));
}
}  // namespace directory_tree_test
