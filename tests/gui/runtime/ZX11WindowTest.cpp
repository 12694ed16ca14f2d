// A control tree in real X11 windows of a private Xvfb server: painting, embedding in a foreign parent, XTest
// input, the screenshot against the offscreen render, open and close without leftovers, and a host that
// destroys our parent window. Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/runtime/ZTimer.h"
#include "library/gui/runtime/ZX11WindowSystem.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace gui_test;

namespace
{
// Keysyms of the keys the tests press (X's own numbers).
constexpr uint32_t kKeysymA = 0x61;
constexpr uint32_t kKeysymTab = 0xFF09;
constexpr uint32_t kKeysymEacute = 0xE9;

struct X11Scene
{
    ZTestBox* background;
    ZTestBox* left;
    ZTestBox* right;
    ZTestBox* inner;
};

X11Scene BuildScene(ZControl& window)
{
    X11Scene s{};
    s.background = new ZTestBox(&window, "background", ZColor(0xFF1E2430u));
    s.background->SetBounds(0, 0, window.GetWidth(), window.GetHeight());
    s.background->SetHandles(false);
    s.left = new ZTestBox(s.background, "left", ZColor(0xFFD04830u));
    s.left->SetBounds(10, 10, 60, 40);
    s.right = new ZTestBox(s.background, "right", ZColor(0xFF3078D0u));
    s.right->SetBounds(90, 10, 60, 40);
    s.inner = new ZTestBox(s.right, "inner", ZColor(0xFFF0C040u));
    s.inner->SetBounds(20, 25, 60, 30);  // cut off by right
    for (ZTestBox* box : {s.left, s.right})
        box->SetFocusable(true);
    return s;
}

class X11WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server_ = new platform::ZX11TestServer();
        if (!server_->Start(reason_))
        {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the window tests: " << reason_;
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        std::string hostError;
        ASSERT_TRUE(host_.Open(server_->GetDisplayName(), hostError)) << hostError;
    }
    void TearDown() override
    {
        windows_.clear();
        host_.Close();
        if (root_ != nullptr)
            ZWindows::Release();
    }
    ZControl& MakeWindow(int32_t widthPx, int32_t heightPx)
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("window")));
        ZControl& window = *windows_.back();
        window.SetRoot(root_);
        window.SetBounds(0, 0, widthPx, heightPx);
        return window;
    }
    // Serves the window system until the condition holds (false after five seconds of real time).
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            system_->RunOnce(50);
        }
        return true;
    }
    // Runs until the window presented again and no paint is waiting.
    bool RunUntilPainted(ZControl& window)
    {
        const int32_t before = system_->GetPresentCount();
        return RunUntil([&] { return system_->GetPresentCount() > before && !window.HasPendingFlush(); });
    }
    void ClickAt(uint64_t id, int32_t x, int32_t y, int32_t button = 1)
    {
        int32_t sx = 0, sy = 0;
        ASSERT_TRUE(host_.GetScreenPosition(id, sx, sy));
        host_.FakeMotion(sx + x, sy + y);
        host_.FakeButton(button, true);
        host_.FakeButton(button, false);
    }

    static platform::ZX11TestServer* server_;
    static std::string reason_;
    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    platform::ZX11Connection host_;  // plays the host: foreign windows, XTest input, screenshots
    std::vector<std::unique_ptr<ZControl>> windows_;
};
platform::ZX11TestServer* X11WindowTest::server_ = nullptr;
std::string X11WindowTest::reason_;

// The same tree rendered by the offscreen window system.
std::vector<uint32_t> RenderOffscreen(int32_t widthPx, int32_t heightPx)
{
    ZWindows& root = ZWindows::Acquire();
    root.SetWindowSystem(std::make_unique<ZOffscreenWindowSystem>());
    auto* system = static_cast<ZOffscreenWindowSystem*>(root.GetWindowSystem());
    std::vector<uint32_t> pixels;
    {
        auto window = std::make_unique<ZControl>(nullptr, ZString("window"));
        window->SetRoot(&root);
        window->SetBounds(0, 0, widthPx, heightPx);
        BuildScene(*window);
        const uint64_t id = system->CreateWindowFor(*window, ZNativeWindowOptions{});
        system->ShowNativeWindow(id, true);
        system->AdvanceClock(root.GetIntervalMs());
        const ZBitmap& screen = *system->GetScreen(id);
        for (int32_t y = 0; y < heightPx; ++y)
            for (int32_t x = 0; x < widthPx; ++x)
                pixels.push_back(screen.PixelAt(x, y) & 0x00FFFFFFu);
    }
    ZWindows::Release();
    return pixels;
}

void SavePicture(const std::vector<uint32_t>& pixels, int32_t widthPx, int32_t heightPx, const char* name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    testsupport::TestPicture picture{widthPx, heightPx, pixels};
    for (uint32_t& p : picture.pixels)
        p |= 0xFF000000u;
    testsupport::WritePng((std::filesystem::path(folder) / name).string(), testsupport::ScalePicture(picture, 2));
}
}  // namespace

TEST_F(X11WindowTest, AnEmbeddedTreeShowsExactlyTheOffscreenRender)
{
    const std::vector<uint32_t> expected = [&]
    {
        // The offscreen render needs the root to itself.
        windows_.clear();
        host_.Close();
        ZWindows::Release();
        root_ = nullptr;
        return RenderOffscreen(160, 80);
    }();
    SetUp();
    platform::ZX11WindowSpec hostSpec;
    hostSpec.widthPx = 200;
    hostSpec.heightPx = 120;
    hostSpec.toolWindow = false;
    const uint64_t hostWindow = host_.CreateWindow(hostSpec);
    host_.ShowWindow(hostWindow, true);
    host_.Sync();

    ZControl& window = MakeWindow(160, 80);
    BuildScene(window);
    ZNativeWindowOptions options;
    options.parentId = hostWindow;
    const uint64_t id = system_->CreateWindowFor(window, options);
    system_->ShowNativeWindow(id, true);
    ASSERT_TRUE(RunUntilPainted(window));
    host_.Sync();
    EXPECT_EQ(host_.CountChildren(hostWindow), 1);

    std::vector<uint32_t> shot;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(host_.CaptureWindow(id, shot, w, h));
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 80);
    SavePicture(shot, w, h, "x11_window.png");
    int32_t differing = 0;
    for (size_t i = 0; i < shot.size(); ++i)
        differing += shot[i] != expected[i];
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
    host_.DestroyWindow(hostWindow);
}

TEST_F(X11WindowTest, SynthesisedInputReachesTheRightControls)
{
    ZControl& window = MakeWindow(160, 80);
    const X11Scene s = BuildScene(window);
    const uint64_t id = system_->CreateWindowFor(window, ZNativeWindowOptions{});
    system_->ShowNativeWindow(id, true);
    ASSERT_TRUE(RunUntilPainted(window));

    ClickAt(id, 20, 20);
    ASSERT_TRUE(RunUntil([&] { return s.left->CountOf(ZInputKind::MouseUp) == 1; }));
    EXPECT_EQ(s.left->CountOf(ZInputKind::MouseDown), 1);
    EXPECT_EQ(window.GetFocusControl(), s.left);
    // A second press at once is a double-click; the right box gets none of it.
    ClickAt(id, 21, 20);
    ASSERT_TRUE(RunUntil([&] { return s.left->CountOf(ZInputKind::MouseUp) == 2; }));
    EXPECT_EQ(s.left->CountOf(ZInputKind::DoubleClick), 1);
    EXPECT_TRUE(s.right->events.empty());

    ClickAt(id, 100, 20, 5);  // wheel towards the user
    ASSERT_TRUE(RunUntil([&] { return s.right->CountOf(ZInputKind::Wheel) == 1; }));
    for (const ZInputEvent& e : s.right->events)
    {
        if (e.kind == ZInputKind::Wheel)
        {
            EXPECT_EQ(e.wheelDelta, -120);
        }
    }

    // Keys go to the focused control: the pointer is over the window, which holds the input focus.
    host_.FakeMotion(0, 0);
    int32_t sx = 0, sy = 0;
    host_.GetScreenPosition(id, sx, sy);
    host_.FakeMotion(sx + 20, sy + 20);
    s.left->events.clear();
    host_.FakeKey(kKeysymA, true);
    host_.FakeKey(kKeysymA, false);
    ASSERT_TRUE(RunUntil([&] { return s.left->CountOf(ZInputKind::KeyUp) == 1; }));
    const auto keys = [&]
    {
        std::vector<ZInputEvent> list;
        for (const ZInputEvent& e : s.left->events)
            if (!e.IsMouse())
                list.push_back(e);
        return list;
    };
    std::vector<ZInputEvent> k = keys();
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].kind, ZInputKind::KeyDown);
    EXPECT_EQ(k[0].virtualKey, 'A');
    EXPECT_EQ(k[1].kind, ZInputKind::Character);
    EXPECT_EQ(k[1].character, u'a');
    EXPECT_EQ(k[2].kind, ZInputKind::KeyUp);
    if (host_.FakeKey(kKeysymEacute, true))
    {
        host_.FakeKey(kKeysymEacute, false);
        ASSERT_TRUE(RunUntil([&] { return s.left->CountOf(ZInputKind::KeyUp) == 2; }));
        k = keys();
        ASSERT_EQ(k.size(), 6u);
        EXPECT_EQ(k[4].character, u'\u00e9');
    }
    // Tab the control does not take walks the tab chain.
    s.left->SetHandles(false);
    host_.FakeKey(kKeysymTab, true);
    host_.FakeKey(kKeysymTab, false);
    ASSERT_TRUE(RunUntil([&] { return window.GetFocusControl() == s.right; }));
}

TEST_F(X11WindowTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    host_.Sync();
    const int32_t windowsBefore = host_.CountChildren();
    const int32_t timersBefore = ZTimerService::GetRunningCount();
    const auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto descriptorsBefore = descriptors();
    for (int i = 0; i < 100; ++i)
    {
        ZControl& window = MakeWindow(120, 60);
        BuildScene(window);
        const uint64_t id = system_->CreateWindowFor(window, ZNativeWindowOptions{});
        system_->ShowNativeWindow(id, true);
        if (i % 10 == 0)
        {
            ASSERT_TRUE(RunUntilPainted(window));
        }
        windows_.clear();
        system_->RunOnce(0);
    }
    host_.Sync();
    system_->GetConnection().Sync();
    EXPECT_EQ(host_.CountChildren(), windowsBefore);
    EXPECT_EQ(ZTimerService::GetRunningCount(), timersBefore);
    EXPECT_EQ(descriptors(), descriptorsBefore);
    EXPECT_EQ(system_->GetWindowCount(), 0);
}

TEST_F(X11WindowTest, AHostThatDestroysOurParentClosesTheEditorWithoutACrash)
{
    const uint64_t hostWindow = host_.CreateWindow(platform::ZX11WindowSpec{0, 0, 0, 200, 100, false, false, ""});
    host_.ShowWindow(hostWindow, true);
    host_.Sync();
    ZControl& window = MakeWindow(120, 60);
    const X11Scene s = BuildScene(window);
    ZNativeWindowOptions options;
    options.parentId = hostWindow;
    const uint64_t id = system_->CreateWindowFor(window, options);
    system_->ShowNativeWindow(id, true);
    ASSERT_TRUE(RunUntilPainted(window));
    host_.DestroyWindow(hostWindow);
    host_.Sync();
    // Our window died with its parent: the next requests to it fail and the editor closes.
    s.left->Invalidate();
    system_->UpdateNativeWindow(id);
    window.FlushInvalidation();
    system_->UpdateNativeWindow(id);
    system_->GetConnection().Sync();
    ASSERT_TRUE(RunUntil([&] { return !system_->GetFailure().empty(); })) << "no error was noticed";
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(system_->GetWindowCount(), 0);
    EXPECT_NE(system_->GetFailure().find("X error"), std::string::npos) << system_->GetFailure();
}
