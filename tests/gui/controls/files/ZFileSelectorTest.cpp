// The file selector over a temporary folder tree: the list follows the tree's folder, paths select folder and
// file, the step buttons walk the files, filters keep the selection they still list, and a missing or whole-system
// folder lists nothing.
#include "library/gui/controls/files/ZFileSelector.h"

#include "library/core/ZRandomState.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace file_selector_test
{
using controls_test::EventCounter;
using controls_test::Text;
namespace fs = std::filesystem;

// Tests a folder tree and a file list working as one ZFileSelector over files in a temporary
// folder. MakeSelector opens a new window on every call, points selector_ at the new selector and
// counts its three events afresh, so Rows, Current and the counters speak of the latest selector
// only. Selections show in the list at once when made through the selector, but events are posted,
// so a test calls Tick before it reads a count. Paths given to SelectPath and SelectFilePath start
// at the selector's root.
class FileSelectorTest : public file_prompts_test::PromptsFixture
{
protected:
    void MakeFile(const std::string& relative)
    {
        const fs::path path = folder_.Path() / relative;
        // Folders on the way are made as needed, and ones that exist already are no error, so
        // several files can share "Drums".
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    ZString Root() const { return ZString(folder_.Path().string().c_str()); }
    ZFileSelector& MakeSelector(const ZString& root, const ZFileTypeFilter* filter, uint16_t options)
    {
        ZControl& window = StyledWindow(480, 300);
        window.AddLayout<ZOverlayLayout>(true);
        selector_ = new ZFileSelector(&window, Text("Files"), root, filter, options);
        window.GetLayouts().back()->Add(*selector_);
        OpenStyled(window);
        // The counters are attached once the window is open, so events delivered during the set-up
        // are not counted.
        folderChanged_ = std::make_unique<EventCounter<ZEvent24>>(selector_->GetFolderChangedEvent());
        activated_ = std::make_unique<EventCounter<ZEvent24>>(selector_->GetItemActivatedEvent());
        changes_ = std::make_unique<EventCounter<ZEvent24>>(selector_->GetChangeEvent());
        return *selector_;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        // This reads the file's whole name, not the display name, so the rows compare the same
        // under any filter.
        for (int32_t i = 0; i < selector_->GetFileList().GetFileCount(); ++i)
            rows.push_back(selector_->GetFileList().GetFileItem(i)->name.ToUTF8String());
        return rows;
    }
    std::string Current() const { return selector_->GetFileList().GetSelectedFileName().ToUTF8String(); }

    testsupport::TemporaryFolder folder_;
    ZFileSelector* selector_ = nullptr;
    std::unique_ptr<EventCounter<ZEvent24>> folderChanged_, activated_, changes_;
};

TEST_F(FileSelectorTest, TheListFollowsTheTreesFolderAndPathsSelectFolderAndFile)
{
    for (const char* name : {"top.wav", "Drums/Kick 10.wav", "Drums/Kick 2.wav", "Pads/Warm.wav"})
        MakeFile(name);
    ZFileSelector& selector = MakeSelector(Root(), nullptr, ZFileSelector::kTitles);
    // Only files directly in the root are listed; those in Drums and Pads are not.
    EXPECT_EQ(Rows(), std::vector<std::string>{"top.wav"});
    selector.GetTree().SelectPath(ZString((folder_.Path() / "Pads").string().c_str()), true);
    // The first Tick delivers the tree's event to the selector, which fills the list. The
    // selector's own event is posted during that step and reaches the counters with the next Tick.
    Tick();
    EXPECT_EQ(Rows(), std::vector<std::string>{"Warm.wav"});
    Tick();  // the selector re-posts what the tree posted
    EXPECT_EQ(folderChanged_->count, 1);
    EXPECT_GE(changes_->count, 1);
    // The last part of the path is the file and the part before it the folder, so the tree goes to
    // Drums and the list to "Kick 10.wav".
    selector.SelectFilePath(Text("Drums/Kick 10.wav"));
    Tick();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Kick 2.wav", "Kick 10.wav"}));
    EXPECT_EQ(Current(), "Kick 10.wav");
    EXPECT_EQ(folderChanged_->count, 1) << "selecting a path posts no folder change";
    // Taken after the Tick, so changes still pending from the step before cannot be counted
    // against the next one.
    const int32_t changes = changes_->count;
    selector.SelectPath(Text("Drums"), Text("Kick 2.wav"));
    Tick();
    EXPECT_EQ(Current(), "Kick 2.wav");
    EXPECT_EQ(changes_->count, changes) << "the folder already shown: only the file changes";
    ZStringArray files;
    selector.GetSelectedFiles(files);
    ASSERT_EQ(files.GetCount(), 1);
    EXPECT_EQ(files[0].ToUTF8String(), (folder_.Path() / "Drums/Kick 2.wav").string());
    // A folder that is not there opens its deepest existing part.
    selector.SelectPath(Text("Pads/Gone"), Text("Warm.wav"));
    // Pads is the deepest part that exists, and the file name is then looked up there.
    EXPECT_EQ(Current(), "Warm.wav");
    selector.SelectAbsolutePath(ZString((folder_.Path() / "Drums/Kick 10.wav").string().c_str()));
    EXPECT_EQ(Current(), "Kick 10.wav");
    Tick();
    ZBitmap picture(480, 300);
    selector.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "file_selector");
}

// Files dropped on the selector from the desktop: the first one's folder and name are shown, the others left; a
// folder shows its files; a path beyond the root opens the deepest match, the root; a disabled selector takes
// nothing.
TEST_F(FileSelectorTest, DroppedFilesShowTheFirstOneAndADisabledSelectorTakesNone)
{
    for (const char* name : {"top.wav", "Drums/Kick 10.wav", "Drums/Kick 2.wav", "Pads/Warm.wav"})
        MakeFile(name);
    ZFileSelector& selector = MakeSelector(Root(), nullptr, 0);
    ZControl& window = *selector.GetWindow();
    EXPECT_TRUE(window.TakesDroppedFiles());
    const auto full = [&](const char* relative) { return ZString((folder_.Path() / relative).string().c_str()); };
    // A point 20 from the right edge lies over the list, which stands to the right of the tree.
    const ZPoint onList{window.GetWidth() - 20, 40};
    EXPECT_TRUE(window.DeliverDroppedFiles({full("Drums/Kick 10.wav"), full("Pads/Warm.wav")}, onList));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Kick 2.wav", "Kick 10.wav"}));
    EXPECT_EQ(Current(), "Kick 10.wav");
    EXPECT_TRUE(window.DeliverDroppedFiles({full("Pads")}, onList));
    EXPECT_EQ(Rows(), std::vector<std::string>{"Warm.wav"});
    // A dropped folder is selected itself, rather than its parent with the folder as a file name.
    EXPECT_EQ(selector.GetTree().GetSelectedPath().ToUTF8String(), (folder_.Path() / "Pads").string());
    // The path lies beside the root folder, not below it. The drop still counts as taken, and the
    // selector falls back to the root's files.
    EXPECT_TRUE(selector.AcceptFiles({ZString((folder_.Path().parent_path() / "elsewhere.wav").string().c_str())}));
    EXPECT_EQ(Rows(), std::vector<std::string>{"top.wav"});
    EXPECT_FALSE(selector.AcceptFiles({}));
    selector.SetEnabled(false);
    // Refused by both ways in, through the window and by a direct call, and the list keeps the
    // root's rows.
    EXPECT_FALSE(window.DeliverDroppedFiles({full("Drums/Kick 2.wav")}, onList));
    EXPECT_FALSE(selector.AcceptFiles({full("Drums/Kick 2.wav")}));
    EXPECT_EQ(Rows(), std::vector<std::string>{"top.wav"});
}

// The tree and the list stand in the two cells of a splitter; with the list alone there is none and the list fills
// the selector.
TEST_F(FileSelectorTest, TheTreeAndTheListShareASplitterUnlessTheListIsAlone)
{
    MakeFile("top.wav");
    ZFileSelector& selector = MakeSelector(Root(), nullptr, 0);
    ZGridControl* splitter = selector.GetSplitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->GetName().ToUTF8String(), "splitter");
    // The first index is the column: the tree is in column 0 and the list in column 1 of the same
    // row.
    EXPECT_EQ(splitter->GetChildAt(0, 0), &selector.GetTree());
    EXPECT_EQ(splitter->GetChildAt(1, 0), &selector.GetFileList());
    // Strictly less, because edges that merely touched would leave no room for the separator.
    EXPECT_LT(selector.GetTree().GetOriginInWindow().x + selector.GetTree().GetWidth(),
              selector.GetFileList().GetOriginInWindow().x)
        << "the separator lies between them";
    ZFileSelector& alone = MakeSelector(Root(), nullptr, ZFileSelector::kListOnly);
    EXPECT_EQ(alone.GetSplitter(), nullptr);
    // The tree still exists when the list stands alone and can be asked for; it is only hidden.
    EXPECT_FALSE(alone.GetTree().IsVisible());
    EXPECT_EQ(alone.GetFileList().GetWidth(), alone.GetWidth());
    EXPECT_EQ(Rows(), std::vector<std::string>{"top.wav"});
}

TEST_F(FileSelectorTest, StepsWalkTheFilesClampedAndAlwaysActivate)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        MakeFile(name);
    ZFileSelector& selector = MakeSelector(Root(), nullptr, ZFileSelector::kStepButtons);
    selector.SelectPath(ZString(), Text("a.wav"));
    struct Case
    {
        int32_t step;
        const char* current;
    };
    // From "a.wav", a step of -1 stays at the first file, and the third step forward stays at
    // "c.wav", the last. The list does not wrap around.
    const Case cases[] = {{-1, "a.wav"}, {1, "b.wav"}, {1, "c.wav"}, {1, "c.wav"}, {-1, "b.wav"}};
    for (const Case& c : cases)
    {
        selector.Step(c.step);
        EXPECT_EQ(Current(), c.current) << c.step;
    }
    Tick();
    // All five steps activate a file, including the two that were stopped at an end and left the
    // selection where it was.
    EXPECT_EQ(activated_->count, int(std::size(cases)));
    // Random: the shared generator's next draw, shifted by 16, modulo the rows.
    ZRandomState::Set(12345);
    // The expected row is worked out from the seed just set, and with three files it is 0, 1 or 2.
    // Another draw from the shared generator before the step would break the match.
    const uint32_t expected = uint32_t(ZRandomState::Step(12345) >> 16) % 3u;
    // A step of 0 asks for a random file.
    selector.Step(0);
    EXPECT_EQ(selector.GetFileList().GetCurrent(), int32_t(expected));
    // One file: no step at all.
    fs::remove(folder_.Path() / "b.wav");
    fs::remove(folder_.Path() / "c.wav");
    selector.RefreshFileList(ZString());
    // Delivers the activation posted by the random step, so that it is part of the count taken
    // next and not mistaken for one from a single-file step.
    Tick();
    const int32_t activations = activated_->count;
    // With one file left, neither a normal nor a random step may activate it again.
    selector.Step(1);
    selector.Step(0);
    Tick();
    EXPECT_EQ(activated_->count, activations);
}

TEST_F(FileSelectorTest, AFilterKeepsTheFileItStillListsAndSetsTheIcons)
{
    for (const char* name : {"a.aif", "b.wav", "c.wav"})
        MakeFile(name);
    ZFileTypeFilter wav;
    wav.AddGroup(Text("Wave"), Text("wav"));
    ZFileTypeFilter both;
    both.AddGroup(Text("Sound"), Text("wav;aif"));
    ZFileSelector& selector =
        MakeSelector(Root(), &both, ZFileSelector::kIcons | ZFileSelector::kNoIconsForOneExtension);
    EXPECT_TRUE(selector.GetFileList().ShowsIcons());
    selector.SelectPath(ZString(), Text("c.wav"));
    // "c.wav" moves from row 2 to row 1 when "a.aif" drops out, so the selection has to be kept by
    // name and not by row.
    selector.SetFilter(&wav);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b.wav", "c.wav"}));
    EXPECT_EQ(Current(), "c.wav");
    // With this option a filter of one extension turns the icons off, while the two extensions
    // above kept them. Without the option, as in the last check, one extension shows icons too.
    ZFileSelector& single = MakeSelector(Root(), &wav, ZFileSelector::kIcons | ZFileSelector::kNoIconsForOneExtension);
    EXPECT_FALSE(single.GetFileList().ShowsIcons());
    EXPECT_TRUE(MakeSelector(Root(), &wav, ZFileSelector::kIcons).GetFileList().ShowsIcons());
}

TEST_F(FileSelectorTest, AMissingFolderDisablesTheListAndTheWholeSystemRootListsNothing)
{
    MakeFile("Room/a.wav");
    const ZString root = ZString((folder_.Path() / "Room").string().c_str());
    ZFileSelector& selector = MakeSelector(root, nullptr, 0);
    EXPECT_EQ(Rows(), std::vector<std::string>{"a.wav"});
    fs::remove_all(folder_.Path() / "Room");
    // The folder was removed without the selector knowing; the refresh is where it finds out,
    // empties the list and disables it.
    selector.RefreshFileList(ZString());
    EXPECT_FALSE(selector.GetFileList().IsEnabled());
    EXPECT_EQ(selector.GetFileList().GetFileCount(), 0);
    // A missing root is made.
    ZFileSelector& made = MakeSelector(ZString((folder_.Path() / "New/Bank").string().c_str()), nullptr, 0);
    // Both levels are made, "New" as well as "Bank" inside it.
    EXPECT_TRUE(fs::is_directory(folder_.Path() / "New/Bank"));
    EXPECT_TRUE(made.GetFileList().IsEnabled());
    // The whole system's root has no files; the process's own folder is not shown for it.
    ZFileSelector& whole = MakeSelector(ZString(), nullptr, ZFileSelector::kElementOptions);
    EXPECT_TRUE(whole.HasNoRootPath());
    EXPECT_EQ(whole.GetFileList().GetFileCount(), 0);
    // The path names a folder and not a file, so the tree selects "New" itself.
    whole.SelectAbsolutePath(ZString((folder_.Path() / "New").string().c_str()));
    EXPECT_EQ(whole.GetTree().GetSelectedPath().ToUTF8String(), (folder_.Path() / "New").string());
}
}  // namespace file_selector_test
