// The directory tree over a temporary folder as the file selector and the select-path dialog use it: hidden
// folders left out, ".dirsettings" priorities and fonts, selecting by path, re-rooting, the folder operations of
// its button bar (asking through ZFilePrompts) and the quick root buttons of a whole-system tree.
#include "library/gui/controls/lists/ZDirectoryTree.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace directory_tree_buttons_test
{
using controls_test::Text;
using file_prompts_test::Given;
namespace fs = std::filesystem;

// Each test lays out folder_ on disk, builds a tree with MakeTree and then calls the tree's own
// operations. Given() holds the prompt answers, set before an operation runs, and records the
// questions, titles and errors it produced. Tests look at both sides afterwards: the disk through
// Exists, the tree through Selected and Children.
class DirectoryTreeButtonsTest : public file_prompts_test::PromptsFixture
{
protected:
    void MakeFolder(const std::string& relative) { fs::create_directories(folder_.Path() / relative); }
    // The attributes go into the file exactly as passed, so a caller can also write a document
    // that does not parse. The stream is a temporary, closed at the end of the statement, so the
    // file is complete before a tree reads it.
    void Settings(const std::string& relative, const std::string& attributes)
    {
        MakeFolder(relative);
        std::ofstream(folder_.Path() / relative / ".dirsettings") << "<?xml version=\"1.0\"?><s " << attributes << "/>";
    }
    bool Exists(const std::string& relative) const { return fs::is_directory(folder_.Path() / relative); }
    ZString Root() const { return ZString(folder_.Path().string().c_str()); }
    ZString PathOf(const std::string& relative) const { return ZString((folder_.Path() / relative).string().c_str()); }
    // An empty root gives the tree of the whole system. A second call in one test opens another
    // window, and tree_, id_ and changes_ then belong to the newer tree.
    ZDirectoryTree& MakeTree(const ZString& root, bool decorated)
    {
        ZControl& window = StyledWindow(360, 300);
        window.AddLayout<ZOverlayLayout>(true);
        tree_ = new ZDirectoryTree(&window, Text("tree"), root, false, decorated);
        tree_->CreateButtons();
        window.GetLayouts().back()->Add(*tree_);
        id_ = OpenStyled(window);
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(tree_->GetSelectionChangeEvent());
        tree_->Refresh();
        return *tree_;
    }
    // Lists only the children already read; it does not call EnsureChildren, so an unread folder
    // gives an empty list.
    std::vector<std::string> Children(const ZDirectoryNode& node) const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < node.GetChildCount(); ++i)
            names.push_back(node.GetChild(i)->name.ToUTF8String());
        return names;
    }
    // The path is relative to the tree's root, which keeps the temporary folder's name out of the
    // expected texts.
    std::string Selected() const
    {
        return tree_->GetSelected() != nullptr ? tree_->GetSelected()->GetRelativePath().ToUTF8String() : "(none)";
    }
    std::vector<std::string> ButtonNames() const
    {
        std::vector<std::string> names;
        for (ZControl* child : tree_->GetChildren())
            if (dynamic_cast<ZButton*>(child) != nullptr)
                names.push_back(child->GetName().ToUTF8String());
        return names;
    }
    // Selection changes are posted, so Tick has to deliver them before the count is read. The
    // count is a running total and is not reset between calls.
    int32_t Changes()
    {
        Tick();
        return changes_->count;
    }

    testsupport::TemporaryFolder folder_;
    ZDirectoryTree* tree_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

TEST_F(DirectoryTreeButtonsTest, HiddenFoldersStayOutAndSettingsOrderAndStyleTheRows)
{
    for (const char* name : {"a10", "a9", "B", ".git"})
        MakeFolder(name);
    Settings("first", "priority=\"-1\" font=\"Bold\"");
    Settings("last", "priority=\"5\" font=\"huge\"");
    Settings("wrapped", "priority=\"300\"");
    Settings("damaged", "priority=\"-2\" <<<");
    ZDirectoryTree& tree = MakeTree(Root(), true);
    // Priority sorts first, then the name in natural order without regard to case: -1 puts "first"
    // ahead of the folders without a priority, 5 and 44 come after them. The file of "damaged"
    // does not parse, so its -2 is not used and it sorts by name between "B" and "last".
    EXPECT_EQ(Children(*tree.GetRoot()),
              (std::vector<std::string>{"first", "a9", "a10", "B", "damaged", "last", "wrapped"}));
    EXPECT_EQ(tree.GetRoot()->GetChild(6)->GetPriority(), 44) << "300 modulo 256";
    EXPECT_EQ(tree.GetRoot()->GetChild(0)->GetRowCaption().Data().fontIndex, ZFontSlot::Bold);
    // "huge" names no font, so the row keeps the normal one, while the priority from the same file
    // still counts.
    EXPECT_EQ(tree.GetRoot()->GetChild(5)->GetRowCaption().Data().fontIndex, ZFontSlot::Normal);
    EXPECT_GE(tree.GetRowHeight(), 18);
    // Without decoration the files are not read.
    tree.SetRootPath(Root(), false, false);
    // This tree has no window and is never refreshed, so its root has to be read by hand. With the
    // settings ignored, "first" falls back to its place by name.
    ZDirectoryTree plain(nullptr, Text("plain"), Root(), false, false);
    plain.GetRoot()->EnsureChildren();
    EXPECT_EQ(Children(*plain.GetRoot()),
              (std::vector<std::string>{"a9", "a10", "B", "damaged", "first", "last", "wrapped"}));
}

TEST_F(DirectoryTreeButtonsTest, SelectingAPathOpensTheWayAndStopsAtTheDeepestFolderThatExists)
{
    MakeFolder("Samples/Drums/Kicks");
    ZDirectoryTree& tree = MakeTree(Root(), false);
    // The way down is Samples, then Drums; "Gone" does not exist, so the selection stays on Drums.
    // Passing through two levels still posts a single change.
    tree.SelectPath(PathOf("Samples/Drums/Gone"), true);
    EXPECT_EQ(Selected(), "Samples/Drums");
    EXPECT_TRUE(tree.FindNode(Text("Samples"), false)->IsOpen());
    EXPECT_EQ(Changes(), 1);
    // Unlike SelectPath, FindNode needs the whole path to exist and gives null otherwise. It
    // ignores case, and the node it finds carries the spelling used on disk.
    EXPECT_EQ(tree.FindNode(Text("Samples/Gone"), false), nullptr);
    EXPECT_EQ(tree.FindNode(Text("samples/drums/KICKS"), false)->GetPath().ToUTF8String(),
              (folder_.Path() / "Samples/Drums/Kicks").string());
    tree.SelectPath(PathOf("Samples/Drums"), true);
    EXPECT_EQ(Changes(), 1) << "the same folder again posts nothing";
    tree.SetRootPath(PathOf("Samples"), true, true);
    EXPECT_EQ(tree.GetRootCaption().GetText().ToUTF8String(), (folder_.Path() / "Samples").string());
    tree.SetRootPath(PathOf("Samples"), false, false);
    EXPECT_EQ(tree.GetRootCaption().GetText().ToUTF8String(), "Root");
}

TEST_F(DirectoryTreeButtonsTest, AFolderThatVanishedSaysItCannotBeRead)
{
    MakeFolder("Hall/Inner");
    ZDirectoryTree& tree = MakeTree(Root(), false);
    ZDirectoryNode& hall = *tree.FindNode(Text("Hall"), false);
    // Direct children of the root outlive this call, so the reference to Hall stays valid. The
    // folder is left closed and unread, which forces ToggleOpen to go to the disk.
    tree.CollapseAll(nullptr, false, true);
    fs::remove_all(folder_.Path() / "Hall");
    tree.ToggleOpen(&hall);
    // A failed read leaves the node in the tree without children and marks it, and the caption
    // tells the user why nothing opened.
    EXPECT_EQ(hall.GetChildCount(), 0);
    EXPECT_TRUE(hall.IsUnreadable());
    EXPECT_EQ(hall.GetRowCaption().GetText().ToUTF8String(), "Hall (cannot be read)");
}

TEST_F(DirectoryTreeButtonsTest, AFolderTreeHasOnlyTheFolderButtonsAndTheWholeSystemTheQuickRootsToo)
{
    MakeTree(Root(), false);
    EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"create", "rename", "delete"}));
    ZDirectoryTree& whole = MakeTree(ZString(), false);
    EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"create", "rename", "delete", "Root", "Home", "Desktop",
                                                       "Documents", "Downloads", "Drives", "Favourites"}));
    // The index counts the quick root buttons from zero: Root 0, Home 1, Desktop 2, Documents 3.
    // GetNodePath(nullptr) gives the path of the tree's root.
    whole.ShowRootFolder(3);
    EXPECT_EQ(whole.GetNodePath(nullptr).ToUTF8String(), GetSystemFolder(kFolderDocuments).ToUTF8String());
    EXPECT_EQ(whole.GetRootCaption().GetText().ToUTF8String(), GetSystemFolder(kFolderDocuments).ToUTF8String());
    whole.ShowRootFolder(0);
    EXPECT_TRUE(whole.GetNodePath(nullptr).IsEmpty());
    EXPECT_EQ(whole.GetRootCaption().GetText().ToUTF8String(), "Root");
    // The button positions are read below, so the layout has to be brought up to date first.
    whole.GetWindow()->Relayout();
    Tick();
    ZControl* rootButton = nullptr;
    for (ZControl* child : whole.GetChildren())
        if (child->GetName() == Text("Root"))
            rootButton = child;
    ASSERT_NE(rootButton, nullptr);
    // A button at x with width w covers the columns x to x + w - 1, so the rows must start beyond
    // that last column.
    EXPECT_GT(whole.GetRowsRect().left, rootButton->GetX() + rootButton->GetEffectiveWidth() - 1)
        << "the rows keep clear of the button bar";
    ZBitmap picture(360, 300);
    whole.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "directory_tree_whole_system");
    whole.ShowDrivesMenu();
    ASSERT_NE(whole.GetPopupMenu(), nullptr);
    EXPECT_EQ(whole.GetMenuPaths()[0].ToUTF8String(), "/");
    whole.OnDriveChosen(0);
    EXPECT_EQ(whole.GetNodePath(nullptr).ToUTF8String(), "/");
    EXPECT_EQ(whole.GetRootCaption().GetText().ToUTF8String(), "/");
    // A drive or standard folder of the whole system is never renamed or deleted from here.
    whole.ShowRootFolder(0);
    whole.SelectPath(GetSystemFolder(kFolderDocuments), false);
    // Both prompts would be answered with consent, so the empty records below show that the
    // operations stop before they ask.
    Given().yes = Given().edit = true;
    Given().text = "x";
    whole.DeleteFolder();
    whole.RenameFolder();
    EXPECT_TRUE(Given().questions.empty());
    EXPECT_TRUE(Given().titles.empty());
}

TEST_F(DirectoryTreeButtonsTest, CreateMakesTheTrimmedFolderWithItsParentsAndSelectsIt)
{
    MakeFolder("Rooms");
    ZDirectoryTree& tree = MakeTree(Root(), false);
    tree.SelectPath(PathOf("Rooms"), false);
    Given().edit = true;
    struct Case
    {
        const char* typed;
        const char* made;
        const char* selected;
    };
    // The cases build on each other, as each folder is made inside the one selected before: Rooms,
    // then Rooms/Small, then Rooms/Small/a/b. The last name is blank after trimming, so nothing is
    // made and the selection stays.
    const Case cases[] = {{"  Small  ", "Rooms/Small", "Rooms/Small"},
                          {"a/b", "Rooms/Small/a/b", "Rooms/Small/a/b"},
                          {"   ", "Rooms/Small/a/b", "Rooms/Small/a/b"}};
    int32_t changes = 0;
    for (const Case& c : cases)
    {
        Given().text = c.typed;
        tree.CreateFolder();
        EXPECT_TRUE(Exists(c.made)) << c.typed;
        EXPECT_EQ(Selected(), c.selected) << c.typed;
        changes = Changes();
    }
    EXPECT_EQ(changes, 2) << "the empty name changed no selection";
    EXPECT_EQ(Given().titles.front(), "Enter new directory name");
    // An existing folder is only selected.
    tree.SelectPath(PathOf("Rooms"), false);
    Given().text = "Small";
    tree.CreateFolder();
    EXPECT_EQ(Selected(), "Rooms/Small");
    EXPECT_TRUE(Given().errors.empty());
}

TEST_F(DirectoryTreeButtonsTest, RenameChangesTheFolderOnDiskAndReportsAFailure)
{
    MakeFolder("Plate");
    MakeFolder("Spring");
    ZDirectoryTree& tree = MakeTree(Root(), false);
    tree.SelectPath(PathOf("Plate"), false);
    Given().edit = true;
    // Trimmed, this is "plate", which differs from the present name only in case. The two checks
    // on disk need a file system that tells the cases apart.
    Given().text = " plate ";
    tree.RenameFolder();
    EXPECT_EQ(Given().titles.back(), "Rename directory \"Plate\" to");
    EXPECT_TRUE(Exists("plate"));
    EXPECT_FALSE(Exists("Plate")) << "a change of case is carried out";
    EXPECT_EQ(tree.GetSelected()->GetRowCaption().GetText().ToUTF8String(), "plate");
    // "Spring" already exists, so the rename fails: one error is reported and the node keeps the
    // name "plate".
    Given().text = "Spring";
    tree.RenameFolder();
    ASSERT_EQ(Given().errors.size(), 1u);
    EXPECT_EQ(Given().errors[0].rfind("Could not rename file", 0), 0u) << Given().errors[0];
    EXPECT_EQ(tree.GetSelected()->name.ToUTF8String(), "plate");
    EXPECT_EQ(Changes(), 2);
}

TEST_F(DirectoryTreeButtonsTest, DeleteAsksWithNoAsDefaultAndMovesTheSelectionUp)
{
    for (const char* name : {"Box/a", "Box/b", "Box/c/deep"})
        MakeFolder(name);
    std::ofstream(folder_.Path() / "Box/c/deep/file.wav") << "x";
    ZDirectoryTree& tree = MakeTree(Root(), false);
    // The root asks nothing.
    tree.SelectRow(0, false);
    ASSERT_EQ(tree.GetSelected(), tree.GetRoot());
    tree.DeleteFolder();
    EXPECT_TRUE(Given().questions.empty());
    tree.SelectPath(PathOf("Box/c"), false);
    Given().yes = false;
    tree.DeleteFolder();
    ASSERT_EQ(Given().questions.size(), 1u);
    // The question offers No as its default, so confirming it without a choice deletes nothing.
    EXPECT_FALSE(Given().defaultYes[0]);
    EXPECT_NE(Given().questions[0].find("\nc\n"), std::string::npos) << Given().questions[0];
    EXPECT_TRUE(Exists("Box/c"));
    // "c" still holds a sub-folder with a file, so this deletion has to take the whole subtree.
    Given().yes = true;
    tree.DeleteFolder();
    EXPECT_FALSE(Exists("Box/c"));
    EXPECT_EQ(Selected(), "Box/b") << "the sibling above";
    // These two calls delete "b" and then "a". After "b" the selection goes up to "a"; "a" has no
    // sibling above it, so Box is selected next.
    tree.DeleteFolder();
    tree.DeleteFolder();
    EXPECT_EQ(Selected(), "Box") << "the first child's parent";
    EXPECT_EQ(Children(*tree.FindNode(Text("Box"), false)), std::vector<std::string>{});
    EXPECT_TRUE(Given().errors.empty());
    Tick();
    ZBitmap picture(360, 300);
    tree.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "directory_tree_buttons");
}
}  // namespace directory_tree_buttons_test
