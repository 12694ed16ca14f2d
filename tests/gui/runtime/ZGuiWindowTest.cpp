// Windows of the offscreen window system: the opening pass and its bounds, showing and hiding with owned
// windows, nested modal runs driven from the GUI tick, popups placed inside the work area, moving and resizing
// with the mouse, in-GUI drag and drop, collapse groups and the focus when controls go away.
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControlDetacher.h"
#include "library/gui/runtime/ZPopupWindow.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <functional>
#include <thread>

namespace gui_window_test
{
constexpr ZColor kWindowGrey(0xFF606060u);

// A box that runs an action when the left button goes up over it.
class ZActionBox : public gui_test::ZTestBox
{
public:
    ZActionBox(ZControl* parent, const char* name, std::function<void()> action)
        : ZTestBox(parent, name, kWindowGrey), action_(std::move(action))
    {
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        ZTestBox::OnInputEvent(event);
        if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left && action_)
            action_();
        return true;
    }

private:
    std::function<void()> action_;
};

using gui_test::ZTickScript;

// A box that starts a drag on its first move with the button held, and records how the drag ended.
class ZDragBox : public gui_test::ZTestBox
{
public:
    ZDragBox(ZControl* parent, const char* name, bool accepts) : ZTestBox(parent, name, kWindowGrey), accepts_(accepts)
    {
        SetHandles(false);
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        ZTestBox::OnInputEvent(event);
        if (event.kind == ZInputKind::MouseMove && (event.modifiers & kModifierLeft) != 0 && source_)
            StartDragDrop(ZString("payload"));
        return false;
    }
    bool OnDragOver(ZControl*, const ZString& text, ZPoint) override { return accepts_ && text == ZString("payload"); }
    bool AcceptDrop(ZControl* source, const ZString& text, ZPoint point) override
    {
        dropped = text.ToUTF8String();
        dropPoint = point;
        dropSource = source;
        return accepts_;
    }
    void OnDragFinished(ZControl* target, const ZString&, ZPoint point, bool accepted) override
    {
        ++finished;
        finishTarget = target;
        finishPoint = point;
        finishAccepted = accepted;
    }
    void SetSource(bool source) { source_ = source; }

    std::string dropped;
    ZPoint dropPoint;
    ZControl* dropSource = nullptr;
    int32_t finished = 0;
    ZControl* finishTarget = nullptr;
    ZPoint finishPoint{-1, -1};
    bool finishAccepted = true;

private:
    bool accepts_;
    bool source_ = false;
};

class GuiWindowTest : public gui_test::ZGuiFixture
{
protected:
    // A plain control the test turns into a window.
    ZControl& NewControl(int32_t widthPx, int32_t heightPx)
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("control")));
        ZControl& control = *windows_.back();
        control.SetRoot(root_);
        control.SetBounds(0, 0, widthPx, heightPx);
        return control;
    }
    ZControl& NewWindow(ZControl* owner, ZPoint position, int32_t widthPx, int32_t heightPx)
    {
        ZControl& window = NewControl(1, 1);
        window.MakeWindow(owner, ZString("window"), position, widthPx, heightPx, ZNativeWindowOptions{});
        return window;
    }
    void ClickIn(const ZControl& window, int32_t x, int32_t y)
    {
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left,
                             kModifierLeft);
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, 0);
    }
    void Mouse(const ZControl& window, ZNativeEventKind kind, int32_t x, int32_t y,
               ZMouseButton button = ZMouseButton::None, uint32_t modifiers = 0)
    {
        system_->InjectMouse(window.GetNativeId(), kind, x, y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    bool NativeVisible(const ZControl& window) const { return system_->IsWindowVisible(window.GetNativeId()); }
};
}  // namespace gui_window_test

using gui_window_test::GuiWindowTest;

TEST_F(GuiWindowTest, NewWindowsTakeTheirSizesRaisedToSixteenAndToTheSizeStep)
{
    const struct
    {
        int32_t step, width, height, expectedWidth, expectedHeight;
    } cases[] = {{0, 10, 10, 16, 16}, {4, 17, 30, 20, 32}, {0, 300, 200, 300, 200}, {8, 401, 300, 408, 304}};
    for (const auto& c : cases)
    {
        root_->SetWindowSizeStep(c.step);
        ZControl& window = NewWindow(nullptr, ZPoint{5, 5}, c.width, c.height);
        EXPECT_EQ(window.GetWidth(), c.expectedWidth) << c.step << " " << c.width;
        EXPECT_EQ(window.GetHeight(), c.expectedHeight) << c.step << " " << c.height;
        EXPECT_FALSE(window.IsVisible());  // hidden until shown
        EXPECT_EQ(window.GetControlType(), ZControlType::Window);
    }
    root_->SetWindowSizeStep(0);
    // Position (0, 0) keeps the control's own position and size.
    ZControl& own = NewControl(1, 1);
    own.SetBounds(7, 8, 300, 200);
    own.MakeWindow(nullptr, ZString("own"), ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    EXPECT_EQ((ZRect{own.GetX(), own.GetY(), own.GetWidth(), own.GetHeight()}), (ZRect{7, 8, 300, 200}));
}

TEST_F(GuiWindowTest, TheOpeningPassCentresOnceAndFitsTheBoundsToTheWorkArea)
{
    ZControl& window = NewWindow(nullptr, ZPoint{1, 1}, 400, 300);
    window.SetControlType(ZControlType::Static);
    window.SetCentreOnOpen(true);
    window.Show();
    EXPECT_EQ(window.GetControlType(), ZControlType::Window);
    // Work area (0, 0)-(1919, 1039).
    EXPECT_EQ(window.GetX(), 959 - 200);
    EXPECT_EQ(window.GetY(), 519 - 150);
    EXPECT_TRUE(NativeVisible(window));
    window.SetBounds(10, 20, 400, 300);
    window.Open();
    EXPECT_EQ(window.GetX(), 10);  // centred at most once

    // Too wide for the work area: moved to its left edge and cut to its width; a window that fits stays.
    system_->SetWorkArea(ZRect{0, 0, 999, 799});
    window.SetBounds(50, 20, 1200, 300);
    window.UpdateWindowBounds();
    EXPECT_EQ((ZRect{window.GetX(), window.GetY(), window.GetWidth(), window.GetHeight()}), (ZRect{0, 20, 1000, 300}));
    window.SetBounds(30, 40, 200, 100);
    window.UpdateWindowBounds();
    EXPECT_EQ((ZRect{window.GetX(), window.GetY(), window.GetWidth(), window.GetHeight()}), (ZRect{30, 40, 200, 100}));
    // The size step rounds up.
    root_->SetWindowSizeStep(8);
    window.SetBounds(30, 40, 401, 300);
    window.UpdateWindowBounds();
    EXPECT_EQ(window.GetWidth(), 408);
    EXPECT_EQ(window.GetHeight(), 304);
    root_->SetWindowSizeStep(0);
    // Sizes: the work area limits a window, the minimum size a client size.
    window.SetMinimumSize(100, 80);
    window.SetSize(3000, 500);
    EXPECT_EQ(window.GetWidth(), 1000);
    window.SetClientSize(0, 300);
    EXPECT_EQ(window.GetWidth(), 100);
    EXPECT_EQ(window.GetHeight(), 80);
    window.SetClientSize(50, 500);
    EXPECT_EQ(window.GetWidth(), 100);
    EXPECT_EQ(window.GetHeight(), 500);
}

TEST_F(GuiWindowTest, HidingAWindowHidesItsOwnedWindowsFirstAndShowingBringsBackThoseThatWereShown)
{
    ZControl& main = NewWindow(nullptr, ZPoint{10, 10}, 300, 200);
    ZControl& tool = NewWindow(&main, ZPoint{20, 20}, 100, 80);
    ZControl& palette = NewWindow(&main, ZPoint{30, 30}, 100, 80);
    EXPECT_EQ(main.GetOwnedWindows(), (std::vector<ZControl*>{&tool, &palette}));
    main.Show();
    tool.Show();
    palette.Show();
    palette.HideWindowTree();  // hidden by itself: stays hidden
    main.HideWindowTree();
    EXPECT_FALSE(NativeVisible(main));
    EXPECT_FALSE(NativeVisible(tool));
    EXPECT_TRUE(tool.IsShownBitSet());
    main.Show();
    EXPECT_TRUE(NativeVisible(tool));
    EXPECT_FALSE(NativeVisible(palette));
    // Closing closes the owned windows first; they do not come back.
    main.CloseWindow();
    EXPECT_FALSE(tool.IsShownBitSet());
    main.Show();
    EXPECT_FALSE(NativeVisible(tool));
    // An owned window that goes away leaves its owner's list.
    windows_.erase(windows_.begin() + 1);
    EXPECT_EQ(main.GetOwnedWindows(), (std::vector<ZControl*>{&palette}));
}

TEST_F(GuiWindowTest, ModalRunsNestAndOnlyTheInnermostTakesInput)
{
    ZControl& main = NewWindow(nullptr, ZPoint{10, 10}, 300, 200);
    auto* mainBox = new gui_test::ZTestBox(&main, "mainbox", gui_window_test::kWindowGrey);
    mainBox->SetBounds(0, 0, 300, 200);
    main.Show();
    ZControl& outer = NewWindow(&main, ZPoint{40, 40}, 200, 100);
    ZControl& inner = NewWindow(&outer, ZPoint{60, 60}, 100, 50);
    int32_t innerResult = -1, depthInside = 0;
    auto* open = new gui_window_test::ZActionBox(&outer, "open", [&] { innerResult = inner.ExecuteModal(); });
    open->SetBounds(0, 0, 100, 100);
    auto* close = new gui_window_test::ZActionBox(&outer, "close", [&] { outer.EndModal(1); });
    close->SetBounds(100, 0, 100, 100);
    auto* end = new gui_window_test::ZActionBox(&inner, "end",
                                                [&]
                                                {
                                                    depthInside = system_->GetModalDepth();
                                                    inner.EndModal(7);
                                                });
    end->SetBounds(0, 0, 100, 50);

    gui_window_test::ZTickScript script(*root_);
    script.Add([&] { ClickIn(outer, 10, 10); });  // opens the inner run
    script.Add([&] { ClickIn(main, 10, 10); });  // refused: below both runs
    script.Add([&] { ClickIn(outer, 150, 10); });  // refused: below the inner run
    script.Add([&] { ClickIn(inner, 10, 10); });  // ends the inner run with 7
    script.Add([&] { ClickIn(outer, 150, 10); });  // ends the outer run with 1
    const int32_t outerResult = outer.ExecuteModal();
    EXPECT_EQ(outerResult, 1);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(depthInside, 2);
    EXPECT_EQ(script.GetDone(), 5u);
    EXPECT_EQ(mainBox->CountOf(ZInputKind::MouseDown), 0);
    EXPECT_EQ(close->CountOf(ZInputKind::MouseDown), 1);
    EXPECT_FALSE(NativeVisible(outer));
    EXPECT_FALSE(NativeVisible(inner));
    EXPECT_FALSE(outer.IsModal());
    EXPECT_EQ(main.GetModalResult(), 0);
    EXPECT_EQ(system_->GetModalDepth(), 0);
    // Input reaches the main window again once the clock passed the hide.
    Tick();
    Tick();
    Tick();
    Tick();
    ClickIn(main, 10, 10);
    system_->ProcessPendingMessages();
    EXPECT_EQ(mainBox->CountOf(ZInputKind::MouseDown), 1);
}

TEST_F(GuiWindowTest, ClosingAModalWindowOrEscapeEndsItsRunWithTwo)
{
    ZControl& main = NewWindow(nullptr, ZPoint{10, 10}, 300, 200);
    main.Show();
    ZControl& dialog = NewWindow(&main, ZPoint{40, 40}, 200, 100);
    gui_window_test::ZTickScript script(*root_);
    script.Add([&] { dialog.CloseWindow(); });
    EXPECT_EQ(dialog.ExecuteModal(), 2);
    EXPECT_FALSE(NativeVisible(dialog));
    script.Add([&] { system_->InjectKey(dialog.GetNativeId(), kVirtualKeyEscape); });
    EXPECT_EQ(dialog.ExecuteModal(), 2);
    // Keys that reach a window below the run go to the modal window.
    script.Add([&] { system_->InjectKey(main.GetNativeId(), kVirtualKeyEscape); });
    EXPECT_EQ(dialog.ExecuteModal(), 2);
    EXPECT_TRUE(NativeVisible(main));
    EXPECT_EQ(script.GetDone(), 3u);
    // A control without a native window runs nothing.
    ZControl& plain = NewControl(10, 10);
    EXPECT_EQ(plain.ExecuteModal(), 2);
    // Escape closes a free window that was shown, never a window embedded in a host's.
    main.SetFocus();
    system_->InjectKey(main.GetNativeId(), kVirtualKeyEscape);
    system_->ProcessPendingMessages();
    EXPECT_FALSE(NativeVisible(main));
    ZControl& embedded = NewControl(100, 100);
    ZNativeWindowOptions hosted;
    hosted.parentId = 77;
    embedded.MakeWindow(nullptr, ZString("editor"), ZPoint{0, 0}, 1, 1, hosted);
    embedded.Show();
    system_->InjectKey(embedded.GetNativeId(), kVirtualKeyEscape);
    system_->ProcessPendingMessages();
    EXPECT_TRUE(NativeVisible(embedded));
    EXPECT_FALSE(embedded.IsTopmostModalChain());
}

TEST_F(GuiWindowTest, PopupsArePlacedNextToTheirAnchorInsideTheWorkArea)
{
    system_->SetWorkArea(ZRect{0, 0, 999, 799});
    ZControl& main = NewWindow(nullptr, ZPoint{100, 100}, 600, 600);
    auto* anchor = new gui_test::ZTestBox(&main, "anchor", gui_window_test::kWindowGrey);
    main.Show();
    ZPopupWindow popup(*root_, anchor);
    popup.SetMinimumSize(200, 150);
    EXPECT_EQ(popup.GetOwnerWindow(), &main);
    EXPECT_TRUE(system_->IsPopup(popup.GetNativeId()));
    EXPECT_EQ(popup.GetControlType(), ZControlType::Menu);
    const struct
    {
        int32_t mainX, anchorX, anchorY;
        bool below;
        ZRect expected;  // x, y, width, height
    } cases[] = {
        {100, 200, 100, true, {100 + 200 + 50 - 100, 100 + 100 + 30, 200, 150}},  // fits: centred below
        {100, 200, 100, false, {250, 200, 200, 150}},  // over the anchor
        {100, 10, 560, true, {60, 650, 200, 150}},  // near the bottom: its bottom on the work area's
        {350, 550, 10, true, {800, 140, 200, 150}},  // near the right: shifted left
        {0, 0, 10, true, {0, 140, 200, 150}},  // never left of the work area
    };
    for (const auto& c : cases)
    {
        main.SetBounds(c.mainX, 100, 600, 600);
        anchor->SetBounds(c.anchorX, c.anchorY, 100, 30);
        main.UpdatePlacement();
        popup.PlacePopupNear(*anchor, c.below);
        EXPECT_EQ((ZRect{popup.GetX(), popup.GetY(), popup.GetWidth(), popup.GetHeight()}), c.expected)
            << c.mainX << " " << c.anchorX << " " << c.anchorY;
    }
    // At the cursor: moved inside the work area, then run modally.
    system_->SetCursorScreenPosition(ZPoint{950, 780});
    gui_window_test::ZTickScript script(*root_);
    script.Add([&] { popup.EndModal(5); });
    EXPECT_EQ(popup.PlaceNearCursor(), 5);
    EXPECT_EQ(popup.GetX(), 800);
    EXPECT_EQ(popup.GetY(), 650);
    EXPECT_EQ(popup.ClampToWorkArea(ZPoint{-20, 10}), (ZPoint{0, 10}));
}

TEST_F(GuiWindowTest, BordersResizeAndTheRestOfAMovableWindowMovesIt)
{
    ZControl& window = NewWindow(nullptr, ZPoint{100, 100}, 300, 200);
    window.SetResizable(true, true);
    window.SetMovableByDrag(true);
    window.SetMinimumSize(100, 80);
    auto* inside = new gui_test::ZTestBox(&window, "inside", gui_window_test::kWindowGrey);
    inside->SetBounds(50, 50, 200, 100);
    window.Show();
    const struct
    {
        int32_t x, y;
        ZResizeBorders borders;
    } hits[] = {{3, 3, ZResizeBorders::Left | ZResizeBorders::Top},
                {296, 100, ZResizeBorders::Right},
                {100, 197, ZResizeBorders::Bottom},
                {20, 100, ZResizeBorders::None},
                {297, 197, ZResizeBorders::Right | ZResizeBorders::Bottom},
                {100, 60, ZResizeBorders::None},
                {3, 100, ZResizeBorders::Left}};
    for (const auto& h : hits)
        EXPECT_EQ(window.HitTestResizeBorder(h.x, h.y), h.borders) << h.x << " " << h.y;
    window.SetFixedPosition(true);
    EXPECT_EQ(window.HitTestResizeBorder(3, 3), ZResizeBorders::None);
    EXPECT_EQ(window.HitTestResizeBorder(297, 197), ZResizeBorders::Right | ZResizeBorders::Bottom);
    window.SetFixedPosition(false);

    // The left border dragged past the minimum width keeps the right edge.
    Mouse(window, ZNativeEventKind::ButtonDown, 2, 120, ZMouseButton::Left, kModifierLeft);
    EXPECT_TRUE(window.IsWindowDragActive());
    EXPECT_EQ(window.GetGrabbedBorders(), ZResizeBorders::Left);
    EXPECT_TRUE(system_->HasCapture(window.GetNativeId()));
    Mouse(window, ZNativeEventKind::MouseMove, 250, 120, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(window.GetX(), 300);
    EXPECT_EQ(window.GetWidth(), 100);
    Mouse(window, ZNativeEventKind::ButtonUp, 0, 120, ZMouseButton::Left, 0);
    EXPECT_FALSE(window.IsWindowDragActive());
    EXPECT_FALSE(system_->HasCapture(window.GetNativeId()));
    EXPECT_EQ(window.GetX() + window.GetWidth() - 1, 399);

    // Elsewhere the window follows the mouse by its grab point.
    window.SetBounds(100, 100, 300, 200);
    window.UpdateWindowBounds();
    Mouse(window, ZNativeEventKind::ButtonDown, 150, 30, ZMouseButton::Left, kModifierLeft);
    EXPECT_TRUE(window.IsMoving());
    EXPECT_EQ(window.GetGrabbedBorders(), ZResizeBorders::None);
    Mouse(window, ZNativeEventKind::MouseMove, 160, 45, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(window.GetX(), 110);
    EXPECT_EQ(window.GetY(), 115);
    Mouse(window, ZNativeEventKind::MouseMove, 150, 30, ZMouseButton::None, kModifierLeft);  // the mouse kept up
    EXPECT_EQ(window.GetX(), 110);
    Mouse(window, ZNativeEventKind::ButtonUp, 150, 30, ZMouseButton::Left, 0);
    EXPECT_FALSE(window.IsMoving());
    EXPECT_EQ(window.GetWidth(), 300);

    // A window that is not horizontally resizable keeps its minimum width whatever the right border does.
    window.SetResizable(false, true);
    EXPECT_EQ(window.HitTestResizeBorder(296, 100), ZResizeBorders::None);
    window.BeginWindowMove(ZPoint{296, 196}, ZResizeBorders::Right | ZResizeBorders::Bottom);
    Mouse(window, ZNativeEventKind::MouseMove, 350, 230, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(window.GetWidth(), 100);
    EXPECT_EQ(window.GetHeight(), 234);
    Mouse(window, ZNativeEventKind::ButtonUp, 350, 230, ZMouseButton::Left, 0);
    EXPECT_FALSE(window.IsWindowDragActive());
}

TEST_F(GuiWindowTest, ATextIsDraggedToTheControlThatAcceptsIt)
{
    ZControl& window = NewWindow(nullptr, ZPoint{10, 10}, 300, 100);
    auto* source = new gui_window_test::ZDragBox(&window, "source", false);
    source->SetBounds(0, 0, 100, 100);
    source->SetSource(true);
    source->SetFocusable(true);
    auto* target = new gui_window_test::ZDragBox(&window, "target", true);
    target->SetBounds(100, 0, 100, 100);
    auto* refuses = new gui_window_test::ZDragBox(&window, "refuses", false);
    refuses->SetBounds(200, 0, 100, 100);
    window.Show();

    Mouse(window, ZNativeEventKind::ButtonDown, 10, 10, ZMouseButton::Left, kModifierLeft);
    Mouse(window, ZNativeEventKind::MouseMove, 12, 10, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(root_->GetDragSource(), source);
    EXPECT_EQ(window.GetCaptureControl(), nullptr);  // the mouse goes where it points
    Mouse(window, ZNativeEventKind::MouseMove, 150, 20, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(root_->GetDragCursorKind(), ZCursorKind::Pin);
    EXPECT_EQ(window.GetHoverControl(), target);
    Mouse(window, ZNativeEventKind::MouseMove, 250, 20, ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(root_->GetDragCursorKind(), ZCursorKind::HandAlternate);
    Mouse(window, ZNativeEventKind::MouseMove, 140, 30, ZMouseButton::None, kModifierLeft);
    Mouse(window, ZNativeEventKind::ButtonUp, 140, 30, ZMouseButton::Left, 0);
    EXPECT_EQ(root_->GetDragSource(), nullptr);
    EXPECT_EQ(root_->GetDragCursorKind(), ZCursorKind::None);
    EXPECT_EQ(target->dropped, "payload");
    EXPECT_EQ(target->dropPoint, (ZPoint{40, 30}));
    EXPECT_EQ(target->dropSource, source);
    EXPECT_EQ(target->CountOf(ZInputKind::MouseUp), 0);  // the drop is not delivered as a button up
    EXPECT_EQ(source->finished, 1);
    EXPECT_EQ(source->finishTarget, target);
    EXPECT_TRUE(source->finishAccepted);
    EXPECT_FALSE(HasAnyFlag(source->GetStateBits(), ZControlState::Pressed));

    // Escape cancels a drag without closing the window.
    Mouse(window, ZNativeEventKind::ButtonDown, 10, 10, ZMouseButton::Left, kModifierLeft);
    Mouse(window, ZNativeEventKind::MouseMove, 12, 10, ZMouseButton::None, kModifierLeft);
    ASSERT_EQ(root_->GetDragSource(), source);
    system_->InjectKey(window.GetNativeId(), kVirtualKeyEscape);
    system_->ProcessPendingMessages();
    EXPECT_EQ(root_->GetDragSource(), nullptr);
    EXPECT_EQ(source->finished, 2);
    EXPECT_EQ(source->finishTarget, source);
    EXPECT_EQ(source->finishPoint, (ZPoint{0, 0}));
    EXPECT_FALSE(source->finishAccepted);
    EXPECT_TRUE(NativeVisible(window));
    Mouse(window, ZNativeEventKind::ButtonUp, 10, 10, ZMouseButton::Left, 0);

    // Any press ends a drag that was left open; a drop the target refuses is reported so.
    source->StartDragDrop(ZString("payload"));
    Mouse(window, ZNativeEventKind::ButtonDown, 150, 10, ZMouseButton::Right, kModifierRight);
    EXPECT_EQ(root_->GetDragSource(), nullptr);
    Mouse(window, ZNativeEventKind::ButtonUp, 150, 10, ZMouseButton::Right, 0);
    source->StartDragDrop(ZString("payload"));
    Mouse(window, ZNativeEventKind::ButtonUp, 250, 10, ZMouseButton::Left, 0);
    EXPECT_EQ(source->finishTarget, refuses);
    EXPECT_FALSE(source->finishAccepted);
}

TEST_F(GuiWindowTest, AGroupCollapsesTogetherAndTheWindowShrinksByWhatItGrew)
{
    ZControl& window = NewWindow(nullptr, ZPoint{10, 10}, 200, 60);
    auto& column = window.AddLayout<ZLineLayout>(true);
    auto* header = new ZControl(&window, ZString("header"));
    header->SetMinimumSize(0, 20);
    header->GetCell().stretchY = 0;
    auto* panel = new ZControl(&window, ZString("panel"));
    panel->SetMinimumSize(0, 100);
    column.Add(*header);
    column.Add(*panel);
    panel->SetCollapsed(true, 0, 10);
    window.Show();
    EXPECT_EQ(window.GetHeight(), 60);
    panel->SetCollapsed(false);
    EXPECT_EQ(window.GetHeight(), 120);  // grew for the panel
    EXPECT_EQ(panel->GetHeight(), 100);
    panel->ToggleCollapsed();
    EXPECT_TRUE(panel->IsCollapsed());
    EXPECT_EQ(window.GetHeight(), 30);  // 120 - (100 - 10)

    // Two controls of one group follow each other, whichever is changed.
    auto* a = new ZControl(&window, ZString("a"));
    auto* b = new ZControl(&window, ZString("b"));
    b->ShareCollapseStateWith(*a);
    a->SetCollapsed(true);
    EXPECT_TRUE(b->IsCollapsed());
    b->ToggleCollapsed();
    EXPECT_FALSE(a->IsCollapsed());
    b->LeaveCollapseGroup();
    a->SetCollapsed(true);
    EXPECT_FALSE(b->IsCollapsed());
    delete a;
    b->SetCollapsed(true);
    EXPECT_TRUE(b->IsCollapsed());
}

TEST_F(GuiWindowTest, HidingOrDisablingTheFocusedControlMovesTheFocusOn)
{
    ZControl& window = NewWindow(nullptr, ZPoint{10, 10}, 300, 100);
    auto* a = new gui_test::ZTestBox(&window, "a", gui_window_test::kWindowGrey);
    auto* panel = new gui_test::ZTestBox(&window, "panel", gui_window_test::kWindowGrey);
    auto* inPanel = new gui_test::ZTestBox(panel, "inpanel", gui_window_test::kWindowGrey);
    auto* c = new gui_test::ZTestBox(&window, "c", gui_window_test::kWindowGrey);
    a->SetBounds(0, 0, 50, 50);
    panel->SetBounds(60, 0, 100, 50);
    inPanel->SetBounds(10, 10, 30, 30);
    c->SetBounds(200, 0, 50, 50);
    for (ZControl* box : {static_cast<ZControl*>(a), static_cast<ZControl*>(inPanel), static_cast<ZControl*>(c)})
        box->SetFocusable(true);
    window.Show();
    EXPECT_EQ(window.GetFocusControl(), a);  // the first of the tab chain
    c->SetVisible(false);  // not on the focus path
    EXPECT_EQ(window.GetFocusControl(), a);
    c->SetVisible(true);
    a->SetVisible(false);
    EXPECT_EQ(window.GetFocusControl(), inPanel);
    panel->SetEnabled(false);  // its descendants no longer qualify
    EXPECT_EQ(window.GetFocusControl(), c);
    EXPECT_FALSE(inPanel->CanReceiveFocus());
    c->SetMayBeShown(false);
    c->SetVisible(false);
    EXPECT_FALSE(c->SetVisible(true));
    EXPECT_FALSE(c->IsVisible());
    EXPECT_EQ(window.GetFocusControl(), nullptr);  // nothing left to take it
}

namespace gui_window_test
{
// Paints red, or throws when told to.
class ZThrowingBox : public gui_test::ZTestBox
{
public:
    using ZTestBox::ZTestBox;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        if (throws)
            throw ZException(ZString("paint failed"));
        ZTestBox::Paint(drawer, clip);
    }
    bool throws = false;
};
}  // namespace gui_window_test

TEST_F(GuiWindowTest, AScreenshotDrawsTheWholeWindowAsTheScreenShowsIt)
{
    ZControl& editor = NewControl(1, 1);
    editor.SetBounds(0, 0, 120, 60);
    editor.SetTitle(ZString("editor"));
    ASSERT_TRUE(editor.OpenAsNativeWindow(ZNativeWindowOptions{}));
    EXPECT_FALSE(editor.OpenAsNativeWindow(ZNativeWindowOptions{}));
    EXPECT_EQ(editor.GetWidth(), 120);
    auto* back = new gui_test::ZTestBox(&editor, "back", ZColor(0xFF203040u));
    back->SetBounds(0, 0, 120, 60);
    auto* box = new gui_window_test::ZThrowingBox(back, "box", ZColor(0xFFD04020u));
    box->SetBounds(10, 10, 50, 30);
    editor.Show();
    Tick();
    const ZBitmap& screen = *system_->GetScreen(editor.GetNativeId());
    ZBitmap shot;
    editor.TakeWindowScreenshot(shot);
    ASSERT_EQ(shot.GetWidth(), 120);
    ASSERT_EQ(shot.GetHeight(), 60);
    int32_t differing = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 120; ++x)
            differing += shot.PixelAt(x, y) != screen.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(shot.PixelAt(20, 20), 0xFFD04020u);
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::None);
    // A paint that throws passes on, and the hover mode is off again.
    box->throws = true;
    EXPECT_THROW(editor.TakeWindowScreenshot(shot), ZException);
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::None);
    // Nothing was left waiting by the screenshots.
    box->throws = false;
    EXPECT_FALSE(editor.HasPendingFlush());
    // A scale change resizes by the ratio and lays the window out again.
    editor.ApplyScaleChange(1.0, 1.5);
    EXPECT_EQ(editor.GetWidth(), 180);
    EXPECT_EQ(editor.GetHeight(), 90);
}

TEST_F(GuiWindowTest, AWindowShownFromAnotherThreadAppearsAtTheNextTick)
{
    ZControl& main = NewWindow(nullptr, ZPoint{10, 10}, 200, 100);
    ZControl& tool = NewWindow(&main, ZPoint{30, 30}, 50, 50);
    main.Show();
    tool.Show();
    std::thread other([&] { main.ShowFromAnyThread(false); });
    other.join();
    EXPECT_TRUE(NativeVisible(main));
    Tick();
    EXPECT_FALSE(NativeVisible(main));
    EXPECT_FALSE(NativeVisible(tool));
    std::thread again([&] { main.ShowFromAnyThread(true); });
    again.join();
    Tick();
    EXPECT_TRUE(NativeVisible(main));
    EXPECT_TRUE(NativeVisible(tool));
}

TEST_F(GuiWindowTest, ADialogDestroyedDuringItsModalRunEndsItWithTwo)
{
    ZControl& main = NewWindow(nullptr, ZPoint{10, 10}, 200, 100);
    main.Show();
    windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("dialog")));
    ZControl* dialog = windows_.back().get();
    dialog->SetRoot(root_);
    dialog->MakeWindow(&main, ZString("dialog"), ZPoint{20, 20}, 80, 60, ZNativeWindowOptions{});
    gui_window_test::ZTickScript script(*root_);
    script.Add([&] { windows_.pop_back(); });
    EXPECT_EQ(dialog->ExecuteModal(), 2);
    EXPECT_EQ(system_->GetModalDepth(), 0);
    EXPECT_TRUE(main.GetOwnedWindows().empty());
    EXPECT_TRUE(main.IsInputAllowed());
}

TEST_F(GuiWindowTest, ADetachedControlComesBackToItsPlaceAndOpensAgainWhereItWasLeft)
{
    ZControl& window = NewWindow(nullptr, ZPoint{100, 50}, 200, 300);
    auto& column = window.AddLayout<ZLineLayout>(true);
    ZControl* parts[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        parts[i] = new gui_test::ZTestBox(&window, i == 1 ? "middle" : "part", gui_window_test::kWindowGrey);
        column.Add(*parts[i]);
    }
    window.Show();
    ZControl& middle = *parts[1];
    EXPECT_EQ(middle.GetY(), 100);
    ZControlDetacher detacher;
    detacher.Detach(middle, &window, ZString("Middle"));
    EXPECT_EQ(detacher.GetControl(), &middle);
    EXPECT_EQ(middle.GetParent(), nullptr);
    ASSERT_TRUE(middle.HasNativeWindow());
    EXPECT_TRUE(NativeVisible(middle));
    EXPECT_EQ(middle.GetOwnerWindow(), &window);
    EXPECT_EQ(middle.GetTitle().ToUTF8String(), "Middle");
    EXPECT_EQ((ZPoint{middle.GetX(), middle.GetY()}), (ZPoint{100, 150}));  // where it was on the screen
    EXPECT_EQ(column.GetControls(), (std::vector<ZControl*>{parts[0], parts[2]}));
    EXPECT_EQ(parts[2]->GetY(), 150);  // the others share the room

    // Moved and resized as a window, then put back at the same index.
    middle.SetBounds(300, 200, 120, 90);
    middle.UpdateWindowBounds();
    detacher.Reattach();
    EXPECT_EQ(detacher.GetControl(), nullptr);
    EXPECT_EQ(middle.GetParent(), &window);
    EXPECT_FALSE(middle.HasNativeWindow());
    EXPECT_FALSE(middle.IsWindowControl());
    EXPECT_EQ(column.GetControls(), (std::vector<ZControl*>{parts[0], parts[1], parts[2]}));
    EXPECT_EQ(middle.GetY(), 100);
    EXPECT_EQ(root_->GetOpenWindows(), (std::vector<ZControl*>{&window}));
    // Out again: at the rectangle it had when it came back.
    detacher.Detach(middle, &window, ZString());
    EXPECT_EQ((ZRect{middle.GetX(), middle.GetY(), middle.GetWidth(), middle.GetHeight()}), (ZRect{300, 200, 120, 90}));
    // The former parent still owns it: destroying the window destroys it and empties the record.
    windows_.clear();
    EXPECT_EQ(detacher.GetControl(), nullptr);
    EXPECT_TRUE(root_->GetOpenWindows().empty());
}

TEST_F(GuiWindowTest, TitleBarButtonsMaximiseRestoreMinimiseAndClose)
{
    ZControl& window = NewWindow(nullptr, ZPoint{100, 100}, 300, 200);
    window.SetMovableByDrag(true);
    window.Show();
    window.Maximize();  // not resizable: stays
    EXPECT_FALSE(window.IsMaximized());
    window.SetResizable(true, true);
    window.ToggleMaximize();
    EXPECT_TRUE(window.IsMaximized());
    EXPECT_EQ((ZRect{window.GetX(), window.GetY(), window.GetWidth(), window.GetHeight()}), (ZRect{0, 0, 1920, 1040}));
    EXPECT_EQ(window.HitTestResizeBorder(3, 3), ZResizeBorders::None);
    Mouse(window, ZNativeEventKind::ButtonDown, 150, 30, ZMouseButton::Left, kModifierLeft);
    EXPECT_FALSE(window.IsMoving());
    Mouse(window, ZNativeEventKind::ButtonUp, 150, 30, ZMouseButton::Left, 0);
    window.ToggleMaximize();
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_EQ((ZRect{window.GetX(), window.GetY(), window.GetWidth(), window.GetHeight()}),
              (ZRect{100, 100, 300, 200}));
    // A window that may no longer be resized both ways leaves the maximised state when it opens.
    window.Maximize();
    window.SetResizable(true, false);
    window.Open();
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_EQ(window.GetWidth(), 300);

    // Minimising a modal window minimises its owner too; a fixed position keeps both.
    ZControl& dialog = NewWindow(&window, ZPoint{150, 150}, 100, 80);
    dialog.ShowModalAsync();
    window.SetFixedPosition(true);
    dialog.Minimize();
    EXPECT_TRUE(NativeVisible(dialog));
    window.SetFixedPosition(false);
    dialog.Minimize();
    EXPECT_FALSE(NativeVisible(dialog));
    EXPECT_FALSE(NativeVisible(window));
    window.Show();
    EXPECT_TRUE(NativeVisible(dialog));
    dialog.CloseByButton();
    EXPECT_FALSE(NativeVisible(dialog));
    EXPECT_EQ(dialog.GetModalResult(), 2);
}

TEST_F(GuiWindowTest, HidingTellsTheControlAndItsVisibleChildren)
{
    ZControl& window = NewWindow(nullptr, ZPoint{10, 10}, 200, 100);
    auto* panel = new gui_test::ZTestBox(&window, "panel", gui_window_test::kWindowGrey);
    panel->SetBounds(0, 0, 100, 100);
    auto* shown = new gui_test::ZTestBox(panel, "shown", gui_window_test::kWindowGrey);
    shown->SetBounds(0, 0, 50, 50);
    auto* hidden = new gui_test::ZTestBox(panel, "hidden", gui_window_test::kWindowGrey);
    hidden->SetBounds(50, 0, 50, 50);
    hidden->SetVisible(false);
    auto* other = new gui_test::ZTestBox(&window, "other", gui_window_test::kWindowGrey);
    other->SetBounds(100, 0, 100, 100);
    window.Show();
    panel->SetVisible(false);
    EXPECT_EQ(panel->CountOf(ZInputKind::Hidden), 1);
    EXPECT_EQ(shown->CountOf(ZInputKind::Hidden), 1);
    EXPECT_EQ(hidden->CountOf(ZInputKind::Hidden), 0);
    panel->SetVisible(true);
    // Closing the window hides everything that was shown.
    window.CloseWindow();
    EXPECT_EQ(panel->CountOf(ZInputKind::Hidden), 2);
    EXPECT_EQ(other->CountOf(ZInputKind::Hidden), 1);
    EXPECT_EQ(hidden->CountOf(ZInputKind::Hidden), 0);
}
