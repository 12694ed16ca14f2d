// Files dragged from another application onto a real X11 window of a private Xvfb server, through the XDND
// protocol: a second connection plays the file manager (served by a second thread, as another process would be),
// offers a text/uri-list, moves over the window and drops. Skipped, with the reason, when Xvfb cannot start.
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"

#include <string>
#include <vector>

using namespace gui_test;

namespace x11_dropped_files_test
{
class X11DroppedFilesTest : public X11WindowTest
{
protected:
    // A window of 160 x 80: a box taking files on the left half, a plain box on the right.
    uint64_t OpenScene()
    {
        ZControl& window = MakeWindow(160, 80);
        taker_ = new ZFileTaker(&window, "taker", true);
        taker_->SetBounds(0, 0, 80, 80);
        auto* plain = new ZTestBox(&window, "plain", ZColor(0xFF3078D0u));
        plain->SetBounds(80, 0, 80, 80);
        const uint64_t id = system_->CreateWindowFor(window, ZNativeWindowOptions{});
        system_->ShowNativeWindow(id, true);
        EXPECT_TRUE(RunUntilPainted(window));
        return id;
    }
    // The drag moved over the window's point; the window's answer (-1: none in time, 0 refused, 1 accepted).
    int32_t DragOver(uint64_t id, int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        EXPECT_TRUE(host_.GetScreenPosition(id, sx, sy));
        host_.SendDragPosition(id, sx + x, sy + y);
        RunUntil([&] { return host_.GetDragStatus() >= 0; });
        return host_.GetDragStatus();
    }
    ZFileTaker* taker_ = nullptr;
};

TEST_F(X11DroppedFilesTest, FilesDroppedFromAFileManagerReachTheControlUnderThePointer)
{
    const uint64_t id = OpenScene();
    const std::vector<std::string> files{"/tmp/Kick 9.wav", "/tmp/\xC3\xA9t\xC3\xA9 #2.wav"};
    const std::string list = "# from the test\r\n" + platform::MakeFileUri(files[0]) + "\r\n" +
                             platform::MakeFileUri(files[1]) + "\r\nhttps://example.org/skipped.wav\r\n";
    ASSERT_TRUE(host_.StartFileDrag(id, list));
    WhileServing(host_,
                 [&]
                 {
                     EXPECT_EQ(DragOver(id, 30, 40), 1) << "a copy of files is accepted";
                     host_.SendDragDrop(id);
                     ASSERT_TRUE(RunUntil([&] { return host_.GetDragFinished() >= 0 && !taker_->received.empty(); }));
                 });
    EXPECT_EQ(host_.GetDragFinished(), 1);
    EXPECT_EQ(taker_->received, files);
}

TEST_F(X11DroppedFilesTest, ADragOfNoFilesOrOverAWindowThatTakesNoneIsRefused)
{
    const uint64_t id = OpenScene();
    // A plain text is no file.
    ASSERT_TRUE(host_.StartFileDrag(id, "file:///tmp/a.wav\r\n", false));
    WhileServing(host_,
                 [&]
                 {
                     EXPECT_EQ(DragOver(id, 30, 40), 0);
                     host_.SendDragDrop(id);
                     ASSERT_TRUE(RunUntil([&] { return host_.GetDragFinished() >= 0; }));
                     EXPECT_EQ(host_.GetDragFinished(), 0);
                 });
    EXPECT_TRUE(taker_->received.empty());

    // A window without a control that takes files is no drop target at all; a drag sent to it anyway is refused.
    ZControl& other = MakeWindow(60, 60);
    const uint64_t otherId = system_->CreateWindowFor(other, ZNativeWindowOptions{});
    system_->ShowNativeWindow(otherId, true);
    ASSERT_TRUE(RunUntilPainted(other));
    ASSERT_TRUE(host_.StartFileDrag(otherId, "file:///tmp/a.wav\r\n"));
    WhileServing(host_,
                 [&]
                 {
                     EXPECT_EQ(DragOver(otherId, 10, 10), 0);
                     host_.SendDragLeave(otherId);
                 });
}
}  // namespace x11_dropped_files_test
