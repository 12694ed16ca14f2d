// Menus in real X11 windows of a private Xvfb server: real popups that the pointer opens, the keyboard focus
// leaving the window, a run from a click, and an embedded editor's menu. Skipped, with the reason, when Xvfb
// cannot start.
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/runtime/ZPopupWindow.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace
{
// Records the command values a menu reports.
class ZX11MenuChoices : public ZWatchList
{
public:
    void OnChoice(ZEvent40::PayloadType* payload) { values.push_back(payload->words[1]); }
    std::vector<uint64_t> values;
};
}  // namespace

TEST_F(X11WindowTest, APopupMenuAndItsSubMenuAreRealPopupsThePointerOpensAndAClickChoosesFrom)
{
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 300, 200, ZNativeWindowOptions{});
    const X11Scene s = BuildScene(main);
    main.Show();
    ASSERT_TRUE(RunUntilPainted(main));

    ZPopupMenu menu(s.left, ZString("menu"));
    menu.AddItem(ZString("First"), ZString(), -1, 1);
    menu.AddItem(ZString("More"), ZString(), -1, 2);
    auto* sub = new ZPopupMenu(s.left, ZString("sub"));
    sub->AddItem(ZString("Inner one"), ZString(), -1, 21);
    sub->AddItem(ZString("Inner two"), ZString(), -1, 22);
    menu.GetItems().ItemAt(1)->SetSubMenu(sub, true);
    ZX11MenuChoices choices;
    menu.GetChoiceEvent().Connect(&choices, &ZX11MenuChoices::OnChoice);

    // The "user" points at the second row once the menu is on the screen, then clicks the sub-menu's second row.
    const int32_t row = ZPopupMenu::kMinimumRowHeight;
    int32_t step = 0, wait = 0;
    int32_t subX = -1, subY = -1, menuX = -1, menuY = -1;
    bool allActive = false;
    ZX11TickProbe probe(*root_,
                        [&]
                        {
                            if (step == 0 && host_.IsWindowMapped(menu.GetNativeId()) && menu.IsModalLoopRunning())
                            {
                                host_.GetScreenPosition(menu.GetNativeId(), menuX, menuY);
                                host_.FakeMotion(menuX + 10, menuY + row + 5);
                                step = 1;
                            }
                            else if (step == 1 && host_.IsWindowMapped(sub->GetNativeId()) && ++wait > 8)
                            {
                                // Past the moment in which a just-hidden window's clicks are dropped. The menus
                                // share the main window's activation, which keeps the keyboard focus.
                                allActive = main.IsActiveWindow() && menu.IsActiveWindow() && sub->IsActiveWindow() &&
                                            host_.GetInputFocus() == main.GetNativeId();
                                host_.GetScreenPosition(sub->GetNativeId(), subX, subY);
                                ClickAt(sub->GetNativeId(), 10, row + 5);
                                step = 2;
                            }
                            else if (probe.ticks > 400)
                                menu.EndModal(99);
                        });
    EXPECT_EQ(menu.ExecuteNear(*s.left, true), 1);
    EXPECT_EQ(choices.values, std::vector<uint64_t>{22});
    EXPECT_TRUE(allActive);
    host_.Sync();
    EXPECT_TRUE(host_.IsOverrideRedirect(menu.GetNativeId()));
    EXPECT_TRUE(host_.IsOverrideRedirect(sub->GetNativeId()));
    // Below its anchor, centred; the sub-menu beside the row that opened it.
    EXPECT_EQ(menuX, 100 + 10 + 30 - menu.GetWidth() / 2);
    EXPECT_EQ(menuY, 100 + 10 + 40);
    EXPECT_EQ(subX, menuX + menu.GetWidth());
    EXPECT_EQ(subY, menuY + row);
    EXPECT_FALSE(host_.IsWindowMapped(menu.GetNativeId()));
    EXPECT_FALSE(host_.IsWindowMapped(sub->GetNativeId()));
    EXPECT_EQ(s.left->CountOf(ZInputKind::MouseDown), 0) << "the click was the menu's";
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11WindowTest, TheKeyboardFocusLeavingTheWindowClosesItsMenuAndAClickOnAPopupTakesItBack)
{
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 300, 200, ZNativeWindowOptions{});
    const X11Scene s = BuildScene(main);
    main.Show();
    ASSERT_TRUE(RunUntilPainted(main));
    ASSERT_TRUE(RunUntil([&] { return host_.GetInputFocus() == main.GetNativeId() && main.IsActiveWindow(); }));
    // Another application's window, as the host's would be.
    platform::ZX11WindowSpec spec;
    spec.x = 700;
    spec.y = 500;
    spec.widthPx = 100;
    spec.heightPx = 80;
    const uint64_t other = host_.CreateWindow(spec);
    host_.ShowWindow(other, true);
    host_.Sync();

    // A menu running on the main window closes (no choice) when the focus goes to the other application.
    ZPopupMenu menu(s.left, ZString("menu"));
    menu.AddItem(ZString("First"), ZString(), -1, 1);
    menu.AddItem(ZString("Second"), ZString(), -1, 2);
    bool moved = false;
    int32_t guard = 0;
    ZX11TickProbe probe(*root_,
                        [&]
                        {
                            if (!moved && host_.IsWindowMapped(menu.GetNativeId()) && menu.IsModalLoopRunning() &&
                                ++guard > 8)
                            {
                                moved = true;
                                host_.SetInputFocus(other);  // past the moment a modal run ignores
                            }
                            else if (probe.ticks > 400)
                                menu.EndModal(99);
                        });
    EXPECT_EQ(menu.ExecuteNear(*s.left, true), -1);
    EXPECT_EQ(menu.GetModalResult(), 2);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(main.IsActiveWindow());
    host_.Sync();
    EXPECT_EQ(host_.GetInputFocus(), other) << "the closed menu took no focus back";

    // A popup that stays (not modal) loses the activation with its window; a click into it activates the window
    // and the keyboard focus goes to the window, not to the popup.
    ZPopupWindow popup(*root_, s.left);
    popup.SetMinimumSize(120, 60);
    auto* inside = new ZTestBox(&popup, "inside", ZColor(0xFF60A040u));
    inside->SetBounds(0, 0, 120, 60);
    popup.ClampToWorkArea(ZPoint{500, 100});
    popup.Show();
    ASSERT_TRUE(RunUntil([&] { return host_.IsWindowMapped(popup.GetNativeId()); }));
    host_.SetInputFocus(other);
    ASSERT_TRUE(RunUntil([&] { return !main.IsActiveWindow() && !popup.IsActiveWindow(); }));
    inside->events.clear();
    // Past the moment in which a just-hidden window's clicks are dropped.
    ASSERT_TRUE(RunUntil([&] { return !root_->IsInputSuppressed(); }));
    ClickAt(popup.GetNativeId(), 30, 30);
    ASSERT_TRUE(RunUntil([&] { return inside->CountOf(ZInputKind::MouseUp) == 1; }));
    EXPECT_EQ(inside->CountOf(ZInputKind::MouseDown), 1);
    ASSERT_TRUE(RunUntil([&] { return host_.GetInputFocus() == main.GetNativeId() && main.IsActiveWindow(); }));
    EXPECT_TRUE(popup.IsActiveWindow());
    host_.DestroyWindow(other);
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

namespace
{
// Runs a menu from its release, as a button does; the chosen row is kept.
class ZX11MenuButton : public ZTestBox
{
public:
    ZX11MenuButton(ZControl* parent, ZPopupMenu*& menu) : ZTestBox(parent, "button", ZColor(0xFF806040u)), menu_(menu)
    {
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        ZTestBox::OnInputEvent(event);
        if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left && menu_ != nullptr)
            chosen = menu_->ExecuteNear(*this, true);
        return true;
    }
    int32_t chosen = -2;

private:
    ZPopupMenu*& menu_;
};
}  // namespace

TEST_F(X11WindowTest, AMenuRunFromAClickTakesThePointerFromTheWindowThatHeldIt)
{
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 300, 200, ZNativeWindowOptions{});
    ZPopupMenu* shown = nullptr;
    auto* button = new ZX11MenuButton(&main, shown);
    button->SetBounds(20, 20, 100, 30);
    main.Show();
    ASSERT_TRUE(RunUntilPainted(main));
    ZPopupMenu menu(button, ZString("menu"));
    menu.AddItem(ZString("First"), ZString(), -1, 1);
    menu.AddItem(ZString("Second"), ZString(), -1, 2);
    shown = &menu;

    // The button's release runs the menu while the button still holds the pointer; the "user" clicks its second
    // row once it is on the screen.
    const int32_t row = ZPopupMenu::kMinimumRowHeight;
    int32_t wait = 0;
    bool clicked = false;
    ZX11TickProbe probe(*root_,
                        [&]
                        {
                            if (!clicked && host_.IsWindowMapped(menu.GetNativeId()) && menu.IsModalLoopRunning() &&
                                ++wait > 8)
                            {
                                clicked = true;
                                ClickAt(menu.GetNativeId(), 10, row + 5);
                            }
                            else if (probe.ticks > 300)
                                menu.EndModal(-1);
                        });
    ClickAt(main.GetNativeId(), 40, 30);
    ASSERT_TRUE(RunUntil([&] { return button->chosen != -2; }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(button->chosen, 1);
    EXPECT_EQ(button->CountOf(ZInputKind::MouseDown), 1);
    EXPECT_EQ(button->CountOf(ZInputKind::MouseUp), 1) << "the menu's click was the menu's";
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11WindowTest, AMenuOfAnEmbeddedEditorClosesOnAPressInTheHostsWindow)
{
    // The plug-in's window inside a host's, without the keyboard focus (plug-in keyboard input off): no focus
    // change ever tells it the user went elsewhere, the menu's pointer grab does.
    GetGUIConfiguration().enablePluginKeyboardInput.store(false);
    const uint64_t hostWindow = host_.CreateWindow(platform::ZX11WindowSpec{0, 100, 100, 400, 300, false, false, ""});
    host_.ShowWindow(hostWindow, true);
    host_.Sync();
    ZControl& main = MakeWindow(200, 150);
    ZNativeWindowOptions options;
    options.parentId = hostWindow;
    main.MakeWindow(nullptr, ZString("editor"), ZPoint{0, 0}, 200, 150, options);
    ASSERT_EQ(main.GetWidth(), 200);
    const X11Scene s = BuildScene(main);
    main.Show();
    ASSERT_TRUE(RunUntilPainted(main));
    EXPECT_NE(host_.GetInputFocus(), main.GetNativeId());

    ZPopupMenu menu(s.left, ZString("menu"));
    menu.AddItem(ZString("First"), ZString(), -1, 1);
    menu.AddItem(ZString("Second"), ZString(), -1, 2);
    int32_t wait = 0;
    bool pressed = false, heldByMenu = false;
    ZX11TickProbe probe(*root_,
                        [&]
                        {
                            if (!pressed && host_.IsWindowMapped(menu.GetNativeId()) && menu.IsModalLoopRunning() &&
                                ++wait > 8)
                            {
                                pressed = true;
                                heldByMenu = !host_.GrabPointerForPopup(hostWindow);
                                if (!heldByMenu)
                                    host_.GrabPointer(hostWindow, false);
                                ClickAt(hostWindow, 380, 280);  // the host's own area, outside our windows
                            }
                            else if (probe.ticks > 300)
                                menu.EndModal(99);
                        });
    EXPECT_EQ(menu.ExecuteNear(*s.left, true), -1);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(heldByMenu) << "the open menu did not hold the pointer";
    EXPECT_EQ(menu.GetModalResult(), 2);
    EXPECT_EQ(s.left->CountOf(ZInputKind::MouseDown), 0);
    system_->RunOnce(0);
    host_.Sync();
    EXPECT_TRUE(host_.GrabPointerForPopup(hostWindow)) << "the menu's grab was left behind";
    host_.GrabPointer(hostWindow, false);

    // The grab went with the menu: the editor's own controls take the next click, once past the moment in which
    // a just-hidden window's clicks are dropped.
    ASSERT_TRUE(RunUntil([&] { return !root_->IsInputSuppressed(); }));
    ClickAt(main.GetNativeId(), 100, 20);
    ASSERT_TRUE(RunUntil([&] { return s.right->CountOf(ZInputKind::MouseUp) == 1; }));
    EXPECT_EQ(s.right->CountOf(ZInputKind::MouseDown), 1);
    host_.DestroyWindow(hostWindow);
    host_.Sync();
    system_->RunOnce(0);
}

namespace
{
// The window's pixels as the server shows them, opaque.
testsupport::TestPicture CaptureShown(platform::ZX11Connection& connection, uint64_t id)
{
    testsupport::TestPicture picture;
    std::vector<uint32_t> pixels;
    if (!connection.CaptureWindow(id, pixels, picture.width, picture.height))
        return picture;
    for (uint32_t pixel : pixels)
        picture.pixels.push_back(pixel | 0xFF000000u);
    return picture;
}

void SaveShot(const testsupport::TestPicture& picture, const std::string& name)
{
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"); folder != nullptr && !picture.pixels.empty())
        testsupport::WritePng((std::filesystem::path(folder) / name).string(), testsupport::ScalePicture(picture, 2));
}
}  // namespace

// A menu run modally paints in its own loop: the server shows its rows, not the black of a window never drawn,
// in software and with either GL mode.
TEST_F(X11WindowTest, AMenuRunModallyShowsItsPaintedRowsOnTheServer)
{
    ASSERT_TRUE(std::filesystem::exists(texttest::kPinnedRoboto)) << "run scripts/setup";
    texttest::ClearFontFolders();
    texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
    ZFont::InitLibrary();
    std::unique_ptr<ZTexturedStyle> style = stylesheet::MakeBuiltInStyle(1.0);
    InstallStandardElements();
    const int32_t enableBefore = GetGUIConfiguration().enable.load();
    for (const int32_t enable : {0, 1, 2})
    {
        GetGUIConfiguration().enable.store(enable);
        ZControl& main = MakeWindow(1, 1);
        main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 300, 200, ZNativeWindowOptions{});
        main.SetPaintHook(std::make_unique<ZWindowPaintHook>());
        main.GetPaintHook().SetStyle(style.get());
        const X11Scene s = BuildScene(main);
        main.Show();
        ASSERT_TRUE(RunUntilPainted(main));

        ZPopupMenu menu(s.left, ZString("menu"));
        for (const char* caption : {"First row", "Second row", "Third row", "Fourth row"})
            menu.AddItem(ZString(caption), ZString(), -1, 1);
        int32_t wait = 0;
        testsupport::TestPicture shown;
        ZBitmap expected;  // the menu's own picture, painted offscreen: what the server must show
        ZX11TickProbe probe(*root_,
                            [&]
                            {
                                if (shown.pixels.empty() && host_.IsWindowMapped(menu.GetNativeId()) &&
                                    menu.IsModalLoopRunning() && ++wait > 8)
                                {
                                    ZDrawerOpenGL::SyncDisplay();
                                    host_.Sync();
                                    shown = CaptureShown(host_, menu.GetNativeId());
                                    root_->CaptureWindow(menu, expected);
                                    menu.EndModal(-1);
                                }
                                else if (probe.ticks > 400)
                                    menu.EndModal(-1);
                            });
        menu.ExecuteNear(*s.left, true);
        SaveShot(shown, "x11_modal_menu_enable" + std::to_string(enable) + ".png");
        ASSERT_EQ(shown.width, menu.GetWidth()) << enable;
        ASSERT_EQ(shown.height, menu.GetHeight()) << enable;
        ASSERT_EQ(expected.GetWidth(), shown.width);
        int64_t black = 0, differing = 0;
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x)
            {
                const uint32_t got = shown.pixels[size_t(y) * size_t(shown.width) + size_t(x)] & 0xFFFFFFu;
                black += got == 0 ? 1 : 0;
                const uint32_t want = expected.PixelAt(x, y);
                for (int32_t shift : {0, 8, 16})
                    if (std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > 8)
                    {
                        ++differing;
                        break;
                    }
            }
        const int64_t all = int64_t(shown.width) * shown.height;
        EXPECT_LT(black, all / 10) << "enable " << enable << ": the menu's window stayed black";
        EXPECT_LT(differing, all / 20) << "enable " << enable;
        EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
    }
    GetGUIConfiguration().enable.store(enableBefore);
    windows_.clear();
    style.reset();  // its fonts go before the library
    ZFont::DoneLibrary();
}
