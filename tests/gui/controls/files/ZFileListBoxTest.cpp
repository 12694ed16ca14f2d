// The file list over a temporary folder: rows in natural order with the filter's single extension left out,
// renames and deletes that ask first and report failures, and a folder that cannot be read shown as empty with
// the reason.
#include "library/gui/controls/files/ZFileListBox.h"

#include "library/io/files/ZFileTypeFilter.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace file_list_test
{
using controls_test::Text;
using file_prompts_test::Given;
namespace fs = std::filesystem;

// Runs a ZFileListBox in a styled window over real files in a temporary folder. Load fills the
// rows from a folder and an optional filter, Select picks a row by its file name, and a rename or
// delete then acts on that row, after which the tests compare the rows with the disk. Given()
// holds the answers to the prompts and records what was asked, so a test sets it before the
// action. MakeList has to come before Rows, Select and Key, since it sets the list and the window
// id they use.
class FileListTest : public file_prompts_test::PromptsFixture
{
protected:
    // The temporary stream closes the file at once. The folder must exist already, because a
    // stream that cannot open its file does not throw.
    void MakeFile(const std::string& name) { std::ofstream(folder_.Path() / name) << "x"; }
    bool Exists(const std::string& name) const { return fs::exists(folder_.Path() / name); }
    ZString Folder() const { return ZString(folder_.Path().string().c_str()); }
    ZFileListBox& MakeList()
    {
        ZControl& window = StyledWindow(240, 160);
        window.AddLayout<ZOverlayLayout>(true);
        list_ = new ZFileListBox(&window, Text("FileList"), false);
        window.GetLayouts().back()->Add(*list_);
        id_ = OpenStyled(window);
        return *list_;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        // These are the names as shown, which can lack the extension; the name on disk is checked
        // with Exists or GetSelectedFileName.
        for (int32_t i = 0; i < list_->GetFileCount(); ++i)
            rows.push_back(list_->GetFileItem(i)->displayName.ToUTF8String());
        return rows;
    }
    // The lookup takes the whole file name, even where the row leaves the extension out.
    void Select(const char* name) { list_->SelectIndex(list_->FindFile(Text(name)), false); }

    testsupport::TemporaryFolder folder_;
    ZFileListBox* list_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(FileListTest, OneExtensionIsLeftOutOfTheRowsAndAddedBackOnRename)
{
    MakeFile("Bright.zpresets");
    MakeFile("notes.txt");
    ZFileTypeFilter filter;
    // A single extension in the filter is the case in which rows drop it: "Bright.zpresets" shows
    // as "Bright", and "notes.txt" is not listed.
    filter.AddGroup(Text("Preset folders"), Text("zpresets"));
    ZFileListBox& list = MakeList();
    list.Load(Folder(), &filter);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bright"}));
    Select("Bright.zpresets");
    Given().edit = true;
    // The blanks around the typed name are cut off and the hidden extension is added back, so "
    // Dark " becomes "Dark.zpresets" on disk.
    Given().text = " Dark ";
    list.RenameSelectedFile();
    ASSERT_EQ(Given().titles, (std::vector<std::string>{"Rename file \"Bright\" to"}));
    EXPECT_TRUE(Exists("Dark.zpresets"));
    EXPECT_FALSE(Exists("Bright.zpresets"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Dark"}));
    // The renamed file stays selected, here under its full name.
    EXPECT_EQ(list.GetSelectedFileName().ToUTF8String(), "Dark.zpresets");
    EXPECT_TRUE(Given().errors.empty());
}

TEST_F(FileListTest, WithoutOneExtensionRowsShowWholeNamesAndARenameTakesTheTypedName)
{
    struct Case
    {
        const char* extensions;  // null: no filter
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {nullptr, {"a.wav", "b.aif", "c.txt"}}, {"wav;aif", {"a.wav", "b.aif"}}, {"", {"a.wav", "b.aif", "c.txt"}}};
    for (const Case& c : cases)
    {
        // The loop variable is a reference into the array, so the difference is the case's index,
        // 0 to 2. Each case gets its own folder, and the "z.flac" left by one rename does not turn
        // up in the next.
        const fs::path sub = folder_.Path() / std::to_string(&c - cases);
        fs::create_directories(sub);
        for (const char* name : {"a.wav", "b.aif", "c.txt"})
            std::ofstream(sub / name) << "x";
        ZFileTypeFilter filter;
        if (c.extensions != nullptr)
            filter.AddGroup(Text("Sounds"), Text(c.extensions));
        // The first case makes the window and the list, and the later ones load into the same
        // list.
        ZFileListBox& list = list_ != nullptr ? *list_ : MakeList();
        list.Load(ZString(sub.string().c_str()), c.extensions != nullptr ? &filter : nullptr);
        EXPECT_EQ(Rows(), c.rows) << (c.extensions != nullptr ? c.extensions : "no filter");
        Select("a.wav");
        Given().edit = true;
        // No extension is hidden here, so none is added back and the typed name is used as it is,
        // even with a new extension.
        Given().text = "z.flac";
        list.RenameSelectedFile();
        EXPECT_TRUE(fs::exists(sub / "z.flac"));
        // With the filter "wav;aif" the new name is no longer one the filter lists, yet the row
        // stays and remains the current one.
        EXPECT_EQ(list.GetFileItem(list.GetCurrent())->displayName.ToUTF8String(), "z.flac");
    }
}

TEST_F(FileListTest, NamesFollowNaturalOrder)
{
    // Runs of digits compare as numbers and case is ignored, so 2, 3 and 10 follow each other.
    // Compared letter by letter, "Room 10" would come before "Room 2".
    for (const char* name : {"Room 10.wav", "room 3.wav", "Room 2.wav", "Hall.wav", "hall 1.wav"})
        MakeFile(name);
    ZFileListBox& list = MakeList();
    list.Load(Folder(), nullptr);
    // A blank sorts before the dot: "hall 1" before "hall.wav".
    EXPECT_EQ(Rows(), (std::vector<std::string>{"hall 1.wav", "Hall.wav", "Room 2.wav", "room 3.wav", "Room 10.wav"}));
    EXPECT_EQ(list.FindFile(Text("ROOM 3.WAV")), 3) << "a lookup ignores case";
    ZBitmap picture(240, 160);
    Tick();
    list.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "file_list");
}

TEST_F(FileListTest, RenamingOntoAnExistingFileReportsTheFailureAndKeepsTheRow)
{
    MakeFile("one.wav");
    MakeFile("two.wav");
    ZFileListBox& list = MakeList();
    list.Load(Folder(), nullptr);
    Select("one.wav");
    Given().edit = true;
    // std::filesystem::rename may replace an existing file, so the list has to refuse this name
    // itself or "two.wav" would be lost.
    Given().text = "two.wav";
    list.RenameSelectedFile();
    ASSERT_EQ(Given().errors.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the message and leaves the reason after it open.
    EXPECT_EQ(Given().errors[0].rfind("Could not rename file \"", 0), 0u) << Given().errors[0];
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_TRUE(Exists("one.wav"));
    EXPECT_EQ(list.GetSelectedFileName().ToUTF8String(), "one.wav");
    // A cancelled edit renames nothing.
    Given().edit = false;
    list.RenameSelectedFile();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one.wav", "two.wav"}));
}

TEST_F(FileListTest, DeleteAsksFirstAndRemovesReadOnlyFiles)
{
    MakeFile("keep.wav");
    MakeFile("locked.wav");
    // This replaces all permission bits, leaving the file without write permission. On POSIX
    // systems removing a file depends on the rights of its folder; elsewhere the file's own
    // read-only state can matter.
    fs::permissions(folder_.Path() / "locked.wav", fs::perms::owner_read | fs::perms::group_read);
    ZFileListBox& list = MakeList();
    list.Load(Folder(), nullptr);
    Select("locked.wav");
    Given().yes = false;
    list.DeleteSelectedFile();
    ASSERT_EQ(Given().questions.size(), 1u);
    EXPECT_NE(Given().questions[0].find("locked.wav"), std::string::npos) << Given().questions[0];
    EXPECT_TRUE(Exists("locked.wav")) << "\"No\" deletes nothing";
    EXPECT_EQ(Rows().size(), 2u);
    Given().yes = true;
    // The key goes to the window, so the list needs the focus to receive it. The row is still
    // selected after the "No" above.
    list.SetFocus();
    Key(id_, 46);  // Delete
    EXPECT_FALSE(Exists("locked.wav"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"keep.wav"}));
    EXPECT_TRUE(Given().errors.empty());
}

TEST_F(FileListTest, AnEmptyListRenamesAndDeletesNothing)
{
    ZFileListBox& list = MakeList();
    list.Load(Folder(), nullptr);
    // Both answers are set to go ahead, so a prompt that did open would not be hidden by a
    // refusal.
    Given().yes = Given().edit = true;
    list.SetFocus();
    Key(id_, 46);  // Delete
    list.RenameSelectedFile();
    EXPECT_TRUE(Given().questions.empty());
    EXPECT_TRUE(Given().titles.empty());
}

TEST_F(FileListTest, AFolderThatCannotBeListedShowsEmptyWithTheReason)
{
    MakeFile("a.wav");
    fs::create_directories(folder_.Path() / "links");
    // A link that points to itself exists as an entry but cannot be resolved, which is a different
    // failure from a path that is not there.
    fs::create_symlink(folder_.Path() / "links/loop", folder_.Path() / "links/loop");
    struct Case
    {
        std::string folder;
        const char* reason;
    };
    const Case cases[] = {{(folder_.Path() / "vanished").string(), "Could not access path"},
                          {(folder_.Path() / "links/loop").string(), "Could not access path"},
                          {(folder_.Path() / "a.wav").string(), "Could not access path"}};
    ZFileListBox& list = MakeList();
    for (const Case& c : cases)
    {
        // Each case starts from a list with one row, "a.wav", as the folder "links" is not listed
        // as a file. A count of 0 afterwards shows that the old row was cleared and not merely
        // never loaded.
        list.Load(Folder(), nullptr);
        ASSERT_EQ(list.GetFileCount(), 1);
        list.Load(ZString(c.folder.c_str()), nullptr);
        EXPECT_EQ(list.GetFileCount(), 0) << c.folder;
        EXPECT_NE(list.GetLoadProblem().ToUTF8String().find(c.reason), std::string::npos)
            << list.GetLoadProblem().ToUTF8String();
    }
    Tick();
    ZBitmap picture(240, 160);
    list.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "file_list_unreadable");
    // A load that succeeds must also clear the reason left by the failed one.
    list.Load(Folder(), nullptr);
    EXPECT_TRUE(list.GetLoadProblem().IsEmpty());
}

TEST_F(FileListTest, AFolderWithoutReadPermissionShowsEmptyWithTheReason)
{
    const fs::path locked = folder_.Path() / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "a.wav") << "x";
    fs::permissions(locked, fs::perms::none);
    std::error_code error;
    // The error code overload reports the refusal without throwing. A user such as root can read
    // the folder all the same, and then there is nothing to test.
    fs::directory_iterator probe(locked, error);
    if (!error)
    {
        // The rights are given back before the skip leaves the test, so that the temporary folder
        // can be cleared away.
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this user reads folders without read permission (root)";
    }
    ZFileListBox& list = MakeList();
    list.Load(ZString(locked.string().c_str()), nullptr);
    // Restored straight after the load and before the checks, since the list already holds its
    // result and a failed check must not leave a locked folder behind.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(list.GetFileCount(), 0);
    EXPECT_NE(list.GetLoadProblem().ToUTF8String().find("Could not read the folder"), std::string::npos);
}
}  // namespace file_list_test
