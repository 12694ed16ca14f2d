// The favourite folders of a whole-system directory tree, in the sandbox's shared user data folder: the menu read
// from "FavouritePaths.xml" each time, adding and removing by exact path, sorted entries, and favourites whose
// folder is gone offered for removal.
#include "library/gui/controls/files/ZFavouritePaths.h"

#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace favourite_paths_test
{
using controls_test::Text;
using file_prompts_test::Given;
namespace fs = std::filesystem;

// Works the favourites menu the way a user does, against a real tree and the real file. A path is
// selected in the tree, ShowMenu fills the tree's popup menu and menu paths, and Update is handed
// a value from that menu: a favourite's place in the list, or one of the two commands, which act
// on the selected path. The prompts are answered and recorded through Given(). The file outlives a
// test, so SetUp removes it each time, and the tests must not run at once on the same user data
// folder.
class FavouritePathsTest : public file_prompts_test::PromptsFixture
{
protected:
    void SetUp() override
    {
        file_prompts_test::PromptsFixture::SetUp();
        // A file that is not there is no error for fs::remove, so this also works before the first
        // favourite was ever saved.
        fs::remove(File());
    }
    static fs::path File() { return fs::path(ZFavouritePaths::GetFilePath().ToUTF8String()); }
    static std::string FileText()
    {
        std::ifstream in(File());
        std::stringstream text;
        // A file that does not exist gives an empty string, and the searches in the test then fail
        // with that empty text shown.
        text << in.rdbuf();
        return text.str();
    }
    ZString PathOf(const std::string& relative) const { return ZString((folder_.Path() / relative).string().c_str()); }
    ZDirectoryTree& MakeTree()
    {
        ZControl& window = StyledWindow(360, 300);
        window.AddLayout<ZOverlayLayout>(true);
        // The empty root path makes this a tree of the whole system, so folders are selected by
        // their absolute paths, as PathOf builds them.
        tree_ = new ZDirectoryTree(&window, Text("tree"), ZString(), false, true);
        window.GetLayouts().back()->Add(*tree_);
        OpenStyled(window);
        return *tree_;
    }
    // Opens the menu and answers it with the item of the value.
    std::vector<std::string> MenuTexts()
    {
        ZFavouritePaths::ShowMenu(*tree_);
        std::vector<std::string> texts;
        ZPopupMenu::ItemList& items = tree_->GetPopupMenu()->GetItems();
        // Separators carry kNoResult and are written as "-", other items as their number. Two
        // favourites thus read 0, 1, -, 10000, 10001.
        for (int32_t i = 0; i < items.ItemCount(); ++i)
            texts.push_back(items.ItemAt(i)->GetValue() == ZPopupMenu::kNoResult
                                ? "-"
                                : std::to_string(int64_t(items.ItemAt(i)->GetValue())));
        return texts;
    }
    void Choose(int64_t value)
    {
        // Opening the menu brings the tree's menu paths up to date, and a favourite's value is a
        // place in them. The texts themselves are not needed here.
        MenuTexts();
        ZFavouritePaths::Update(*tree_, value);
    }
    void Add(const std::string& relative)
    {
        tree_->SelectPath(PathOf(relative), false);
        Choose(ZDirectoryTree::kAddFavourite);
    }

    testsupport::TemporaryFolder folder_;
    ZDirectoryTree* tree_ = nullptr;
};

TEST_F(FavouritePathsTest, WithoutAFileTheMenuHasTheTwoCommandsAndAddStartsTheFile)
{
    fs::create_directories(folder_.Path() / "Hall");
    MakeTree();
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"10000", "10001"})) << "no separator without favourites";
    Add("Hall");
    const std::string text = FileText();
    EXPECT_NE(text.find("<FavouritePaths"), std::string::npos) << text;
    EXPECT_NE(text.find("<Path>"), std::string::npos) << text;
    EXPECT_NE(text.find((folder_.Path() / "Hall").string()), std::string::npos) << text;
    EXPECT_TRUE(Given().errors.empty());
    // Adding the same path a second time is answered with an information, not an error, and the
    // text names the folder.
    Add("Hall");
    ASSERT_EQ(Given().informations.size(), 1u);
    EXPECT_EQ(Given().informations[0],
              "Directory '" + (folder_.Path() / "Hall").string() + "' already is in the Favourites.");
}

TEST_F(FavouritePathsTest, FavouritesAreSortedAndRemovedOnlyByTheirExactPath)
{
    fs::create_directories(folder_.Path() / "Zeta");
    fs::create_directories(folder_.Path() / "Alpha");
    fs::create_directories(folder_.Path() / "alpha2");
    MakeTree();
    Add("Zeta");
    Add("Alpha");
    // Zeta was added first, so Alpha at place 0 shows that the entries are sorted and not kept in
    // the order of adding.
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"0", "1", "-", "10000", "10001"}));
    EXPECT_EQ(tree_->GetMenuPaths()[0], PathOf("Alpha"));
    EXPECT_EQ(tree_->GetMenuPaths()[1], PathOf("Zeta"));
    // Another case is another folder here.
    fs::rename(folder_.Path() / "alpha2", folder_.Path() / "ALPHA");
    // The rename happened on disk without the tree, so the root is set again before ALPHA is
    // selected. Alpha and ALPHA side by side need a file system that tells case apart.
    tree_->SetRootPath(ZString(), false, true);
    tree_->SelectPath(PathOf("ALPHA"), false);
    // Only Alpha and Zeta are favourites at this point. A comparison that ignored case would
    // remove Alpha here instead of reporting that ALPHA is not present.
    Choose(ZDirectoryTree::kRemoveFavourite);
    ASSERT_EQ(Given().informations.size(), 1u);
    EXPECT_EQ(Given().informations[0],
              "Directory '" + PathOf("ALPHA").ToUTF8String() + "' is not present in the Favourites.");
    tree_->SelectPath(PathOf("Alpha"), false);
    // If the tree had picked ALPHA instead, the removal below would find nothing, and the failure
    // would look like one of the favourites.
    ASSERT_EQ(tree_->GetSelectedPath(), PathOf("Alpha")) << "the folder of that exact name";
    Choose(ZDirectoryTree::kRemoveFavourite);
    MenuTexts();
    ASSERT_EQ(tree_->GetMenuPaths().GetCount(), 1);
    EXPECT_EQ(tree_->GetMenuPaths()[0], PathOf("Zeta"));
}

TEST_F(FavouritePathsTest, AFavouriteReRootsTheTreeAndAVanishedOneIsOfferedForRemoval)
{
    fs::create_directories(folder_.Path() / "Keep/Inner");
    fs::create_directories(folder_.Path() / "Gone");
    MakeTree();
    Add("Gone");
    Add("Keep/Inner");
    // The tree now shows only Keep. Choosing a favourite has to bring back the whole system, even
    // though Keep/Inner lies below the current root.
    tree_->SetRootPath(PathOf("Keep"), false, true);
    Choose(1);  // Keep/Inner, after Gone
    EXPECT_TRUE(tree_->GetNodePath(nullptr).IsEmpty()) << "the whole system again";
    EXPECT_EQ(tree_->GetRootCaption().GetText().ToUTF8String(), "Root");
    EXPECT_EQ(tree_->GetSelectedPath(), PathOf("Keep/Inner"));
    // Only the folder goes; its entry stays in the favourites file, still at place 0 because Gone
    // sorts before Keep.
    fs::remove_all(folder_.Path() / "Gone");
    Given().yes = false;
    Choose(0);
    ASSERT_EQ(Given().questions.size(), 1u);
    // "Yes" is the preselected answer of the question, whatever the test then replies.
    EXPECT_TRUE(Given().defaultYes[0]);
    EXPECT_EQ(Given().questions[0], "Directory '" + PathOf("Gone").ToUTF8String() +
                                        "' doesn't exist. Do you want to remove it from the favourites?");
    MenuTexts();
    EXPECT_EQ(tree_->GetMenuPaths().GetCount(), 2) << "\"No\" keeps it";
    Given().yes = true;
    // The same choice again, this time answered with "Yes": the entry is dropped and Keep/Inner
    // moves from place 1 to place 0.
    Choose(0);
    MenuTexts();
    ASSERT_EQ(tree_->GetMenuPaths().GetCount(), 1);
    EXPECT_EQ(tree_->GetMenuPaths()[0], PathOf("Keep/Inner"));
}
}  // namespace favourite_paths_test
