// The file selector in a real X11 window of a private Xvfb server over a temporary folder tree, painted by the
// built-in style: a click on a folder of the tree lists its files, a double click on a file activates it
// and a file dragged from a file manager (XDND) shows in its folder (AUROVANE_SCREENSHOT_DIR=<folder> writes the
// pictures). Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <fstream>

namespace
{
using namespace controls_x11;

// The tests write a small folder tree to disk, open a window on the fixture's X server, lay a file
// selector over it and steer it with faked pointer input or a faked file drag. Each waits for a
// first paint before it asks for rectangles or sends input. What the input causes is awaited with
// RunUntil, since it reaches the window as events that must be processed first. The listener
// counts activations, so the click test can wait for its double click to arrive.
class Activations : public ZWatchList
{
public:
    void OnActivated(ZEvent24::PayloadType*) { ++count; }
    int count = 0;
};

TEST_F(X11ControlsTest, AFileSelectorListsTheClickedFolderAndActivatesADoubleClickedFile)
{
    testsupport::TemporaryFolder folder;
    // In plain character order "Kick 10.wav" would come first, as '1' sorts before '9', so "Kick
    // 9.wav" at index 0 proves that numbers are compared. The root holds two files and Rooms
    // three, so the file count alone tells which folder is listed.
    for (const char* name : {"Kick 10.wav", "Kick 9.wav", "Rooms/Hall.wav", "Rooms/Plate.wav", "Rooms/Room.wav"})
    {
        // An output stream creates no folders, so the parent has to exist first; for a folder
        // already there the call does nothing. The unnamed stream closes at the end of its
        // statement, so the file is complete before the selector reads the folder.
        std::filesystem::create_directories((folder.Path() / name).parent_path());
        std::ofstream(folder.Path() / name) << "x";
    }
    OpenSystem(0);
    ZControl& window = OpenDescribed("<window/>", 520, 260);
    auto* selector = new ZFileSelector(&window, ZString("Files"), ZString(folder.Path().string().c_str()), nullptr,
                                       ZFileSelector::kDecoratedTree | ZFileSelector::kTitles);
    window.AddLayout<ZOverlayLayout>(true).Add(*selector);
    Activations activations;
    selector->GetItemActivatedEvent().Connect(&activations, &Activations::OnActivated);
    window.ComputeMinimumSizes();
    window.Relayout();
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    SaveShot(Capture(window.GetNativeId()), "file-selector.png");
    ZFileListBox& list = selector->GetFileList();
    ASSERT_EQ(list.GetFileCount(), 2);
    EXPECT_EQ(list.GetFileItem(0)->name.ToUTF8String(), "Kick 9.wav") << "natural order";
    // The tree's row of "Rooms", clicked.
    ZDirectoryTree& tree = selector->GetTree();
    // Stays -1 when no row has the name, and the assertion after the loop then ends the test
    // before it is used as an index.
    int32_t rooms = -1;
    for (size_t i = 0; i < tree.GetRows().size(); ++i)
        if (tree.GetRows()[i]->name.ToUTF8String() == "Rooms")
            rooms = int32_t(i);
    ASSERT_GE(rooms, 0);
    const ZRect row = tree.GetRowRect(rooms);
    const ZPoint at =
        ScreenPoint(tree, tree.GetItemColumnX(*tree.GetRows()[size_t(rooms)]) + 8, (row.top + row.bottom) / 2);
    host_.FakeMotion(at.x, at.y);
    host_.FakeButton(1, true);
    host_.FakeButton(1, false);
    const bool listed = RunUntil([&] { return list.GetFileCount() == 3; });
    ASSERT_TRUE(listed) << (tree.GetSelected() ? tree.GetSelected()->name.ToUTF8String() : "none") << " row " << row.top
                        << ".." << row.bottom << " at " << at.x << "," << at.y;
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    SaveShot(Capture(window.GetNativeId()), "file-selector-rooms.png");
    // A double click on the second file activates it.
    const ZRect file = list.GetItemRect(1);
    const ZPoint on = ScreenPoint(list, (file.left + file.right) / 2, (file.top + file.bottom) / 2);
    host_.FakeMotion(on.x, on.y);
    // Both clicks go out back to back at one spot, with no wait between them that could stretch
    // them into two single clicks.
    for (int i = 0; i < 2; ++i)
    {
        host_.FakeButton(1, true);
        host_.FakeButton(1, false);
    }
    EXPECT_TRUE(RunUntil([&] { return activations.count > 0; }));
    EXPECT_EQ(list.GetSelectedFileName().ToUTF8String(), "Plate.wav");
}

TEST_F(X11ControlsTest, AFileDraggedFromAFileManagerOntoTheSelectorShowsInItsFolder)
{
    testsupport::TemporaryFolder folder;
    // The file to be dropped lies in Pads while the selector starts at the root, so showing it
    // takes a change of folder as well as a selection.
    for (const char* name : {"top.wav", "Pads/Soft.wav", "Pads/Warm.wav", "Pads/Notes.txt", "Pads/Groove.mid"})
    {
        std::filesystem::create_directories((folder.Path() / name).parent_path());
        std::ofstream(folder.Path() / name) << "x";
    }
    OpenSystem(0);
    ZControl& window = OpenDescribed("<window/>", 520, 260);
    auto* selector = new ZFileSelector(&window, ZString("Files"), ZString(folder.Path().string().c_str()), nullptr,
                                       ZFileSelector::kDecoratedTree | ZFileSelector::kTitles | ZFileSelector::kIcons);
    window.AddLayout<ZOverlayLayout>(true).Add(*selector);
    window.ComputeMinimumSizes();
    window.Relayout();
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    ZFileListBox& list = selector->GetFileList();
    const uint64_t id = window.GetNativeId();
    // A dragged list of URIs ends each entry with a carriage return and a line feed, even when
    // there is one entry.
    ASSERT_TRUE(host_.StartFileDrag(id, platform::MakeFileUri((folder.Path() / "Pads/Warm.wav").string()) + "\r\n"));
    // The test plays the file manager too: in XDND the target asks the source for the data, so the
    // host has to keep answering while the body waits. An ASSERT that fails in here leaves just
    // the lambda, and the checks after it still run.
    gui_test::WhileServing(host_,
                           [&]
                           {
                               const ZPoint at = ScreenPoint(list, 40, 40);
                               host_.SendDragPosition(id, at.x, at.y);
                               // A value below 0 means that the window has not answered the
                               // position yet. The drop may follow only after the answer, here 1
                               // for accepted.
                               ASSERT_TRUE(RunUntil([&] { return host_.GetDragStatus() >= 0; }));
                               EXPECT_EQ(host_.GetDragStatus(), 1);
                               host_.SendDragDrop(id);
                               EXPECT_TRUE(
                                   RunUntil([&] { return list.GetSelectedFileName().ToUTF8String() == "Warm.wav"; }));
                               EXPECT_TRUE(RunUntil([&] { return host_.GetDragFinished() == 1; }));
                           });
    EXPECT_EQ(selector->GetTree().GetSelectedPath().ToUTF8String(), (folder.Path() / "Pads").string());
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    SaveShot(Capture(id), "file-selector-dropped.png");
}
}  // namespace
