// Files dropped from other applications, offscreen: which control of a window takes them, which windows other
// applications see as drop targets, and the file addresses of a drag's text/uri-list.
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiActivationTestSupport.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dropped_files_test
{
using gui_test::ZFileTaker;
using gui_test::ZTestBox;

class ZDroppedFilesTest : public gui_test::ZGuiFixture
{
protected:
    void Drop(uint64_t id, int32_t x, int32_t y, std::vector<std::string> files)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::FilesDropped;
        event.windowId = id;
        event.x = x;
        event.y = y;
        event.files = std::make_shared<const std::vector<std::string>>(std::move(files));
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }
};

// window 200 x 100: a panel that takes files (0..99) holding a plain box and a disabled box, a box that takes
// files but declines them (100..149), and a plain box no taker lies above (150..199).
TEST_F(ZDroppedFilesTest, TheFirstTakerAboveTheEnabledControlUnderThePointGetsThem)
{
    ZControl& window = MakeWindow(200, 100);
    auto* panel = new ZFileTaker(&window, "panel", true);
    panel->SetBounds(0, 0, 100, 100);
    auto* plain = new ZTestBox(panel, "plain", ZColor(0xFF202020u));
    plain->SetBounds(0, 0, 50, 100);
    auto* disabledTaker = new ZFileTaker(panel, "disabled", true);
    disabledTaker->SetBounds(50, 0, 50, 100);
    disabledTaker->SetEnabled(false);
    auto* decliner = new ZFileTaker(&window, "decliner", false);
    decliner->SetBounds(100, 0, 50, 100);
    auto* outside = new ZTestBox(&window, "outside", ZColor(0xFF202020u));
    outside->SetBounds(150, 0, 50, 100);
    EXPECT_TRUE(window.TakesDroppedFiles());
    EXPECT_FALSE(outside->TakesDroppedFiles());
    const uint64_t id = Open(window);
    // Marked before it opened, the window is a drop target from its first moment.
    EXPECT_TRUE(system_->AcceptsFiles(id));

    const std::vector<std::string> files{"/music/Kick 9.wav", "/music/Snare.wav"};
    const std::vector<ZString> paths{ZString("/a.wav")};
    const struct
    {
        int32_t x;
        bool taken;
        const char* who;
    } cases[] = {{10, true, "panel"}, {60, true, "panel"}, {120, false, "decliner"}, {170, false, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        panel->received.clear();
        decliner->received.clear();
        disabledTaker->received.clear();
        EXPECT_EQ(window.DeliverDroppedFiles(paths, ZPoint{c.x, 50}), c.taken);
        const std::string who = c.who == nullptr ? "" : c.who;
        EXPECT_EQ(panel->received.size(), who == "panel" ? 1u : 0u);
        EXPECT_EQ(decliner->received.size(), who == "decliner" ? 1u : 0u);
        EXPECT_TRUE(disabledTaker->received.empty()) << "a disabled control takes nothing";
    }
    // Through the window procedure, every path in order.
    panel->received.clear();
    Drop(id, 20, 20, files);
    EXPECT_EQ(panel->received, files);
}

TEST_F(ZDroppedFilesTest, AControlMarkedWhileItsWindowIsOpenMakesItADropTarget)
{
    ZControl& window = MakeWindow(100, 100);
    auto* box = new ZTestBox(&window, "box", ZColor(0xFF202020u));
    box->SetBounds(0, 0, 100, 100);
    const uint64_t id = Open(window);
    EXPECT_FALSE(system_->AcceptsFiles(id));
    EXPECT_FALSE(window.DeliverDroppedFiles({ZString("/a")}, ZPoint{5, 5}));
    box->AcceptDroppedFiles();
    EXPECT_TRUE(system_->AcceptsFiles(id));
    EXPECT_TRUE(window.TakesDroppedFiles());
}

class ZDroppedFilesModalTest : public gui_activation_test::GuiActivationTest
{
};

// While a modal window of its own is open, the window below takes no drop.
TEST_F(ZDroppedFilesModalTest, AModalWindowKeepsDropsFromTheWindowBelow)
{
    gui_activation_test::ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    auto* taker = new ZFileTaker(&main, "taker", true);
    taker->SetBounds(0, 0, 100, 40);
    main.Show();
    const std::vector<ZString> paths{ZString("/a.wav")};
    EXPECT_TRUE(main.DeliverDroppedFiles(paths, ZPoint{5, 5}));
    gui_activation_test::ZRecordingWindow& dialog = NewWindow(&main, ZPoint{40, 40});
    dialog.ShowModalAsync();
    EXPECT_FALSE(main.DeliverDroppedFiles(paths, ZPoint{5, 5}));
    dialog.EndModal(1);
    EXPECT_TRUE(main.DeliverDroppedFiles(paths, ZPoint{5, 5}));
    EXPECT_EQ(taker->received.size(), 2u);
}

// The local files of a text/uri-list, decoded; everything else is left out.
TEST(ZFileUriList, LocalFileAddressesAreDecodedAndTheRestLeftOut)
{
    const std::string list = "# dragged from a file manager\r\n"
                             "file:///home/user/Kick%209.wav\r\n"
                             "file://localhost/tmp/a%C3%A9.wav\r\n"
                             "FILE:/tmp/plain\n"
                             "\r\n"
                             "https://example.org/x.wav\r\n"
                             "file://otherhost.invalid/tmp/remote.wav\r\n"
                             "file:///tmp/bad%2\r\n"
                             "file:///tmp/nul%00.wav\r\n"
                             "file:relative/path\r\n"
                             "file:///tmp/last";
    EXPECT_EQ(platform::ParseFileUriList(list),
              (std::vector<std::string>{"/home/user/Kick 9.wav", "/tmp/a\xC3\xA9.wav", "/tmp/plain", "/tmp/last"}));
    EXPECT_TRUE(platform::ParseFileUriList("").empty());
    for (const std::string path : {"/tmp/Kick 9 #1 100%.wav", "/tmp/\xC3\xA9t\xC3\xA9/a;b?c", "/"})
        EXPECT_EQ(platform::ParseFileUriList(platform::MakeFileUri(path)), std::vector<std::string>{path}) << path;
}
}  // namespace dropped_files_test
