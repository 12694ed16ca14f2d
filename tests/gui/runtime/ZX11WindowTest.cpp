// A control tree in real X11 windows of a private Xvfb server: painting, embedding in a foreign parent, XTest
// input, the screenshot against the offscreen render, open and close without leftovers, and a host that
// destroys our parent window. Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/runtime/ZPopupWindow.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace gui_test;

namespace
{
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

// The connection reads its socket only when it has data or requests went out since the last read: events that
// came in with a round trip's answer, and input that arrives on a quiet connection, are taken all the same.
TEST_F(X11WindowTest, EventsThatCameWithAnAnswerAndInputOnAQuietConnectionAreTaken)
{
    ZNativeEvent event;
    while (host_.NextEvent(event))
    {
    }
    platform::ZX11WindowSpec spec;
    spec.widthPx = 40;
    spec.heightPx = 30;
    const uint64_t id = host_.CreateWindow(spec);
    host_.ShowWindow(id, true);
    host_.Sync();  // the map's expose is read together with the answer
    bool exposed = false;
    while (host_.NextEvent(event))
        exposed = exposed || (event.kind == ZNativeEventKind::Paint && event.windowId == id);
    EXPECT_TRUE(exposed);
    EXPECT_FALSE(host_.NextEvent(event));
    EXPECT_FALSE(host_.NextEvent(event));

    platform::ZX11Connection& other = system_->GetConnection();
    int32_t sx = 0, sy = 0;
    ASSERT_TRUE(other.GetScreenPosition(id, sx, sy));
    other.FakeMotion(sx + 10, sy + 10);
    other.FakeButton(1, true);
    other.FakeButton(1, false);
    other.Sync();
    bool pressed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pressed && std::chrono::steady_clock::now() < end)
    {
        host_.Wait(50);
        while (host_.NextEvent(event))
            pressed = pressed || (event.kind == ZNativeEventKind::ButtonDown && event.windowId == id);
    }
    EXPECT_TRUE(pressed);
    host_.DestroyWindow(id);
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

TEST_F(X11WindowTest, APopupIsAnOverrideRedirectWindowInsideTheScreenWhoseModalRunAClickEnds)
{
    // The screen is 1280 x 1024: a popup below an anchor near the bottom moves up to stay on it.
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 900}, 300, 100, ZNativeWindowOptions{});
    const X11Scene s = BuildScene(main);
    auto* anchor = new ZTestBox(s.background, "anchor", ZColor(0xFF808080u));
    anchor->SetBounds(10, 60, 100, 30);
    main.Show();
    ASSERT_TRUE(RunUntilPainted(main));

    ZPopupWindow popup(*root_, anchor);
    popup.SetMinimumSize(200, 80);
    auto* end = new ZX11EndBox(&popup, popup, 3);
    end->SetBounds(0, 0, 200, 80);
    popup.PlacePopupNear(*anchor, true);
    EXPECT_EQ(popup.GetX(), 100 + 10 + 50 - 100);
    EXPECT_EQ(popup.GetY(), 1024 - 80);
    const uint64_t id = popup.GetNativeId();
    host_.Sync();
    EXPECT_TRUE(host_.IsOverrideRedirect(id));
    EXPECT_FALSE(host_.IsOverrideRedirect(main.GetNativeId()));
    EXPECT_EQ(host_.GetTransientFor(id), main.GetNativeId());

    // Once the popup is on the screen, the "user" clicks into it; a run that never ends gives up. The popup takes
    // no keyboard focus: the main window keeps it, and the activation with it.
    ASSERT_TRUE(RunUntil([&] { return host_.GetInputFocus() == main.GetNativeId() && main.IsActiveWindow(); }));
    system_->RunOnce(0);
    s.left->events.clear();
    bool clicked = false, sharedActivation = false;
    int32_t px = -1, py = -1;
    ZX11TickProbe probe(*root_,
                        [&]
                        {
                            if (!clicked && host_.IsWindowMapped(id) && popup.IsModalLoopRunning())
                            {
                                host_.GetScreenPosition(id, px, py);
                                sharedActivation = main.IsActiveWindow() && popup.IsActiveWindow() &&
                                                   host_.GetInputFocus() == main.GetNativeId();
                                clicked = true;
                                ClickAt(id, 20, 20);
                            }
                            else if (probe.ticks > 400)
                                popup.EndModal(99);
                        });
    EXPECT_EQ(popup.ExecuteModal(), 3);
    EXPECT_EQ(px, 60);
    EXPECT_EQ(py, 944);
    EXPECT_EQ(end->CountOf(ZInputKind::MouseDown), 1);
    EXPECT_TRUE(sharedActivation);
    // The main window heard nothing of it, not even a change of its activation.
    EXPECT_TRUE(s.left->events.empty());
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_EQ(host_.GetInputFocus(), main.GetNativeId());
    host_.Sync();
    EXPECT_FALSE(host_.IsWindowMapped(id));
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11WindowTest, TheKeyboardFocusMovingBetweenOurWindowsMovesTheActivation)
{
    struct Pair
    {
        ZControl* window;
        ZTestBox* box;
    };
    std::vector<Pair> pairs;
    for (const int32_t x : {50, 400})
    {
        ZControl& window = MakeWindow(1, 1);
        auto* box = new ZTestBox(&window, "box", ZColor(0xFF305070u));
        box->SetBounds(0, 0, 120, 60);
        box->SetFocusable(true);
        window.MakeWindow(nullptr, ZString("window"), ZPoint{x, 50}, 120, 60, ZNativeWindowOptions{});
        window.Show();
        ASSERT_TRUE(RunUntilPainted(window));
        pairs.push_back({&window, box});
    }
    // The window shown last has the focus.
    ASSERT_TRUE(RunUntil([&] { return pairs[1].window->IsActiveWindow() && !pairs[0].window->IsActiveWindow(); }));
    EXPECT_EQ(host_.GetInputFocus(), pairs[1].window->GetNativeId());
    for (const int32_t to : {0, 1, 0})
    {
        SCOPED_TRACE(to);
        const Pair& gaining = pairs[size_t(to)];
        const Pair& losing = pairs[size_t(1 - to)];
        gaining.box->events.clear();
        losing.box->events.clear();
        host_.SetInputFocus(gaining.window->GetNativeId());
        ASSERT_TRUE(RunUntil([&] { return gaining.window->IsActiveWindow() && !losing.window->IsActiveWindow(); }));
        // The control that had the focus in the window left behind hears it lost the focus; the window that got
        // the focus is named in the deactivation.
        ASSERT_GE(losing.box->events.size(), 2u);
        EXPECT_EQ(losing.box->events[0].kind, ZInputKind::FocusLost);
        EXPECT_EQ(losing.box->events[1].kind, ZInputKind::ActivationChange);
        EXPECT_FALSE(losing.box->events[1].activated);
        EXPECT_EQ(losing.box->events[1].related, gaining.window);
        ASSERT_FALSE(gaining.box->events.empty());
        EXPECT_EQ(gaining.box->events.back().kind, ZInputKind::ActivationChange);
        EXPECT_TRUE(gaining.box->events.back().activated);
    }
    // A click into the inactive window activates it and takes the keyboard focus there.
    pairs[1].box->events.clear();
    ClickAt(pairs[1].window->GetNativeId(), 30, 30);
    ASSERT_TRUE(RunUntil([&] { return pairs[1].box->CountOf(ZInputKind::MouseUp) == 1; }));
    EXPECT_EQ(pairs[1].box->CountOf(ZInputKind::MouseDown), 1);
    ASSERT_TRUE(RunUntil([&] { return pairs[1].window->IsActiveWindow() && !pairs[0].window->IsActiveWindow(); }));
    EXPECT_EQ(host_.GetInputFocus(), pairs[1].window->GetNativeId());
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11WindowTest, ShowingAndClosingWindowsWithPopupsAHundredTimesLeavesNothingBehind)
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
        ZControl& window = MakeWindow(1, 1);
        window.MakeWindow(nullptr, ZString("cycle"), ZPoint{50, 50}, 160, 80, ZNativeWindowOptions{});
        BuildScene(window);
        window.Show();
        {
            ZPopupWindow popup(*root_, &window);
            popup.SetMinimumSize(40, 30);
            popup.ClampToWorkArea(ZPoint{1270, 1020});
            popup.SetClosesWhenDeactivated(i % 2 == 0);  // holds the pointer while open
            popup.ShowModalAsync();
            EXPECT_FALSE(window.IsInputAllowed());
            if (i % 10 == 0)
            {
                ASSERT_TRUE(RunUntilPainted(window));
            }
            popup.CloseWindow();
            EXPECT_EQ(popup.GetModalResult(), 2);
        }
        window.CloseWindow();
        windows_.clear();
        system_->RunOnce(0);
    }
    host_.Sync();
    system_->GetConnection().Sync();
    EXPECT_EQ(host_.CountChildren(), windowsBefore);
    EXPECT_EQ(ZTimerService::GetRunningCount(), timersBefore);
    EXPECT_EQ(descriptors(), descriptorsBefore);
    EXPECT_EQ(system_->GetWindowCount(), 0);
    EXPECT_TRUE(root_->GetOpenWindows().empty());
    // No grab of the pointer was left behind: another client gets it.
    EXPECT_TRUE(host_.GrabPointerForPopup(host_.GetRootWindow()));
    host_.GrabPointer(host_.GetRootWindow(), false);
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11WindowTest, AMovableWindowFollowsTheMouseAndABorderResizesIt)
{
    ZControl& window = MakeWindow(1, 1);
    window.MakeWindow(nullptr, ZString("movable"), ZPoint{200, 200}, 300, 200, ZNativeWindowOptions{});
    window.SetMovableByDrag(true);
    window.SetResizable(true, true);
    window.SetMinimumSize(100, 80);
    window.Show();
    ASSERT_TRUE(RunUntilPainted(window));
    const uint64_t id = window.GetNativeId();
    int32_t sx = 0, sy = 0;
    ASSERT_TRUE(host_.GetScreenPosition(id, sx, sy));
    ASSERT_EQ(sx, 200);
    // Moved by a grab point inside, in steps, as a hand does.
    host_.FakeMotion(sx + 150, sy + 30);
    host_.FakeButton(1, true);
    ASSERT_TRUE(RunUntil([&] { return window.IsMoving(); }));
    for (int32_t step = 1; step <= 4; ++step)
    {
        host_.FakeMotion(sx + 150 + 10 * step, sy + 30 + 5 * step);
        ASSERT_TRUE(RunUntil([&] { return window.GetX() == 200 + 10 * step; }));
    }
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return !window.IsMoving(); }));
    host_.Sync();
    system_->GetConnection().Sync();
    ASSERT_TRUE(RunUntil(
        [&]
        {
            int32_t x = 0, y = 0;
            host_.GetScreenPosition(id, x, y);
            return x == 240 && y == 220;
        }));
    // The right border, grabbed in the window's lower right corner, widens and heightens it.
    host_.FakeMotion(240 + 297, 220 + 197);
    host_.FakeButton(1, true);
    ASSERT_TRUE(RunUntil([&] { return window.IsWindowDragActive(); }));
    EXPECT_EQ(window.GetGrabbedBorders(), ZResizeBorders::Right | ZResizeBorders::Bottom);
    host_.FakeMotion(240 + 347, 220 + 227);
    ASSERT_TRUE(RunUntil([&] { return window.GetWidth() == 350; }));
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return !window.IsWindowDragActive(); }));
    EXPECT_EQ(window.GetHeight(), 230);
    EXPECT_EQ(window.GetX(), 240);
    ASSERT_TRUE(RunUntil([&] { return !window.HasPendingFlush(); }));
    host_.Sync();
    system_->GetConnection().Sync();
    std::vector<uint32_t> shot;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(host_.CaptureWindow(id, shot, w, h));
    EXPECT_EQ(w, 350);
    EXPECT_EQ(h, 230);
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

namespace
{
// A box that shows the hand cursor.
class ZX11HandBox : public ZTestBox
{
public:
    using ZTestBox::ZTestBox;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }
};
}  // namespace

TEST_F(X11WindowTest, AControlsCursorShowsOnlyWhileItsWindowIsActive)
{
    ZControl& window = MakeWindow(1, 1);
    window.MakeWindow(nullptr, ZString("window"), ZPoint{300, 300}, 200, 100, ZNativeWindowOptions{});
    auto* plain = new ZTestBox(&window, "plain", ZColor(0xFF203040u));
    plain->SetBounds(0, 0, 100, 100);
    auto* hand = new ZX11HandBox(&window, "hand", ZColor(0xFF405060u));
    hand->SetBounds(100, 0, 100, 100);
    window.Show();
    ASSERT_TRUE(RunUntilPainted(window));
    ASSERT_TRUE(RunUntil([&] { return host_.GetInputFocus() == window.GetNativeId(); }));
    platform::ZX11Connection& connection = system_->GetConnection();
    const uint64_t id = window.GetNativeId();
    const uint64_t handCursor = connection.GetStandardCursor(platform::ZX11CursorShape::Hand);
    const uint64_t arrowCursor = connection.GetStandardCursor(platform::ZX11CursorShape::Arrow);
    ASSERT_NE(handCursor, arrowCursor);
    host_.FakeMotion(300 + 20, 300 + 50);
    ASSERT_TRUE(RunUntil([&] { return plain->CountOf(ZInputKind::MouseMove) > 0; }));
    host_.FakeMotion(300 + 150, 300 + 50);
    ASSERT_TRUE(RunUntil([&] { return connection.GetDefinedCursor(id) == handCursor; }));

    // The keyboard focus goes to another application: the window shows the arrow, and its controls get no moves.
    platform::ZX11WindowSpec spec;
    spec.x = 700;
    spec.y = 100;
    spec.widthPx = 80;
    spec.heightPx = 60;
    const uint64_t other = host_.CreateWindow(spec);
    host_.ShowWindow(other, true);
    host_.Sync();
    host_.SetInputFocus(other);
    ASSERT_TRUE(RunUntil([&] { return !window.IsActiveWindow(); }));
    hand->events.clear();
    host_.FakeMotion(300 + 160, 300 + 60);  // still over the hand's control
    ASSERT_TRUE(RunUntil([&] { return connection.GetDefinedCursor(id) == arrowCursor; }));
    EXPECT_EQ(hand->CountOf(ZInputKind::MouseMove), 0);

    // A click activates it again; the hand comes back with the next move.
    ClickAt(id, 160, 60);
    ASSERT_TRUE(RunUntil([&] { return window.IsActiveWindow() && host_.GetInputFocus() == id; }));
    host_.FakeMotion(300 + 170, 300 + 60);
    ASSERT_TRUE(RunUntil([&] { return connection.GetDefinedCursor(id) == handCursor; }));
    host_.DestroyWindow(other);
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

// A display that goes away under the editor, with the software drawer and with OpenGL: the windows close, the
// failure is reported, and the process goes on.
class X11LostServerTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        enableBefore_ = GetGUIConfiguration().enable.load();
        GetGUIConfiguration().enable.store(GetParam());
    }
    void TearDown() override { GetGUIConfiguration().enable.store(enableBefore_); }
    int32_t enableBefore_ = 0;
};

TEST_P(X11LostServerTest, AServerThatGoesAwayClosesTheWindowsAndIsReportedWithoutACrash)
{
    auto server = std::make_unique<platform::ZX11TestServer>();
    std::string reason;
    if (!server->Start(reason))
        GTEST_SKIP() << "no X server for the window tests: " << reason;
    ZWindows& root = ZWindows::Acquire();
    {
        auto owned = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(owned->Open(server->GetDisplayName(), error)) << error;
        ZX11WindowSystem& system = *owned;
        root.SetWindowSystem(std::move(owned));
        ZControl window(nullptr, ZString("window"));
        window.SetRoot(&root);
        window.SetBounds(0, 0, 160, 80);
        BuildScene(window);
        window.MakeWindow(nullptr, ZString("window"), ZPoint{40, 40}, 160, 80, ZNativeWindowOptions{});
        window.Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (system.GetPresentCount() == 0 && std::chrono::steady_clock::now() < end)
            system.RunOnce(50);
        ASSERT_GT(system.GetPresentCount(), 0);
        EXPECT_EQ(system.GetOpenGLDrawer(window.GetNativeId()) != nullptr, GetParam() != 0);

        server.reset();  // the display goes away under the editor
        window.Invalidate();
        while (system.GetFailure().empty() && std::chrono::steady_clock::now() < end + std::chrono::seconds(5))
            system.RunOnce(50);
        EXPECT_EQ(system.GetFailure(), "The connection to the X server was lost.");
        EXPECT_FALSE(window.IsOpen());
        EXPECT_EQ(system.GetWindowCount(), 0);
        EXPECT_TRUE(root.GetOpenWindows().empty());
        // Whatever the editor does next asks nothing of the dead connection.
        window.Show();
        window.CloseWindow();
        system.RunOnce(0);
        EXPECT_FALSE(system.GetConnection().IsOpen());
    }
    ZWindows::Release();
}

INSTANTIATE_TEST_SUITE_P(Drawers, X11LostServerTest, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? std::string("Software") : "OpenGL"; });
