// Window activation offscreen: native focus events, the active bit, focus events of the controls, modal windows
// that close when deactivated, click-to-activate, the cursor of inactive windows, and popups sharing the
// activation of the window they belong to.
#include "library/gui/runtime/ZPopupWindow.h"
#include "tests/gui/runtime/ZGuiActivationTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace gui_activation_test
{
// Two kinds of focus are kept apart: native focus events drive the window's active bit, while the
// focus control inside the window stays the same through a deactivation and is ready when the
// window returns.
TEST_F(GuiActivationTest, NativeFocusSetsAndClearsTheActiveBitAndTellsEveryControl)
{
    ZRecordingWindow& window = NewWindow(nullptr, ZPoint{10, 10});
    window.Show();
    ZTestBox& a = Box(window, "a");
    ZTestBox& b = Box(window, "b");
    ASSERT_TRUE(window.IsActiveWindow());  // showing activates
    ASSERT_EQ(window.GetFocusControl(), &a);
    EXPECT_EQ(window.CountOf(ZInputKind::WindowActivated), 1);
    EXPECT_EQ(system_->GetFocusRequests(), (std::vector<uint64_t>{window.GetNativeId()}));
    a.events.clear();
    b.events.clear();
    // Remembered before the focus events, to show at the end that none of them was passed on as a
    // key.
    const int32_t forwarded = system_->GetForwardedKeyCount();

    system_->InjectFocus(window.GetNativeId(), false);
    Process();
    EXPECT_FALSE(window.IsActiveWindow());
    // The focused control hears that it lost the focus, then every control the deactivation.
    ASSERT_EQ(a.events.size(), 2u);
    EXPECT_EQ(a.events[0].kind, ZInputKind::FocusLost);
    EXPECT_EQ(a.events[1].kind, ZInputKind::ActivationChange);
    EXPECT_FALSE(a.events[1].activated);
    // The injected event named no window that takes the focus, so there is none to report.
    EXPECT_EQ(a.events[1].related, nullptr);
    // This box never had the focus, so it hears the deactivation without a FocusLost before it.
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].kind, ZInputKind::ActivationChange);
    EXPECT_EQ(window.GetFocusControl(), &a);  // the focus stays for when the window comes back

    a.events.clear();
    b.events.clear();
    system_->InjectFocus(window.GetNativeId(), true);
    Process();
    EXPECT_TRUE(window.IsActiveWindow());
    // One came from Show() and one from the focus coming back; the deactivation between them adds
    // none.
    EXPECT_EQ(window.CountOf(ZInputKind::WindowActivated), 2);
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].kind, ZInputKind::ActivationChange);
    EXPECT_TRUE(b.events[0].activated);
    // The native focus is there already: no second request.
    EXPECT_EQ(system_->GetFocusRequests().size(), 1u);
    EXPECT_EQ(system_->GetForwardedKeyCount(), forwarded);  // focus events are no keys for the host
}

// The optional third argument of InjectFocus() is the native id of the window the focus goes to.
// Controls get it as a window pointer in the event's related field, or as null if the id belongs
// to no window of ours.
TEST_F(GuiActivationTest, TheFocusLeavingForAnotherOfOurWindowsNamesIt)
{
    ZRecordingWindow& first = NewWindow(nullptr, ZPoint{10, 10});
    ZRecordingWindow& second = NewWindow(nullptr, ZPoint{300, 10});
    first.Show();
    second.Show();
    // Drops what the two Show() calls caused, so that the counts below cover the injected focus
    // change alone.
    first.events.clear();
    system_->InjectFocus(first.GetNativeId(), false, second.GetNativeId());
    system_->InjectFocus(second.GetNativeId(), true);
    Process();
    ASSERT_EQ(first.CountOf(ZInputKind::ActivationChange), 1);
    EXPECT_EQ(first.events.back().related, &second);
    EXPECT_FALSE(first.IsActiveWindow());
    EXPECT_TRUE(second.IsActiveWindow());
    // A window that is not ours (a host's) is not named.
    second.events.clear();
    system_->InjectFocus(second.GetNativeId(), false, 4242);
    Process();
    ASSERT_EQ(second.CountOf(ZInputKind::ActivationChange), 1);
    EXPECT_EQ(second.events.back().related, nullptr);
}

// Moving the focus between two controls of an active window involves no native event: SetFocus()
// tells both controls before it returns. Whether they are then painted again depends on their own
// setting, so both settings are run.
TEST_F(GuiActivationTest, FocusChangesReachBothControlsAndRepaintUnlessTheyOptOut)
{
    for (const bool repaints : {true, false})
    {
        SCOPED_TRACE(repaints);
        ZRecordingWindow& window = NewWindow(nullptr, ZPoint{10, 10});
        window.Show();
        ZTestBox& a = Box(window, "a");
        ZTestBox& b = Box(window, "b");
        a.SetRepaintsOnFocus(repaints);
        b.SetRepaintsOnFocus(repaints);
        // Paints the new boxes once, which gives the counts a base to compare with after the focus
        // has moved.
        Tick();
        const int32_t paintsA = a.paints, paintsB = b.paints;
        ASSERT_GT(paintsA, 0);
        // The first box already heard about its own focus, so its list is emptied; the second has
        // recorded nothing so far and needs no clearing.
        a.events.clear();
        b.SetFocus();
        EXPECT_EQ(window.GetFocusControl(), &b);
        ASSERT_EQ(a.events.size(), 1u);
        EXPECT_EQ(a.events[0].kind, ZInputKind::FocusLost);
        ASSERT_EQ(b.events.size(), 1u);
        EXPECT_EQ(b.events[0].kind, ZInputKind::FocusGained);
        Tick();
        // Comparing with the flag checks both directions: more paints when repainting is on, and
        // the same number when the control opted out.
        EXPECT_EQ(a.paints > paintsA, repaints);
        EXPECT_EQ(b.paints > paintsB, repaints);
        // Destroys the window of this pass, so its reference and those of its boxes must not be
        // used past this line.
        owned_.clear();
    }
}

// Result 2 is how a modal window reports that it was closed by losing the activation. It differs
// from 0, which stands while the window is still open, and from the value a caller passes to
// EndModal().
TEST_F(GuiActivationTest, AModalWindowThatClosesWhenDeactivatedEndsWithResultTwo)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZRecordingWindow& popup = NewWindow(&main, ZPoint{40, 40});
    popup.SetClosesWhenDeactivated(true);
    popup.ShowModalAsync();
    // ShowModalAsync() returns at once, with the activation already moved from the owner to the
    // new window.
    ASSERT_TRUE(popup.IsActiveWindow());
    ASSERT_FALSE(main.IsActiveWindow());  // the owner lost the activation to it
    EXPECT_EQ(main.events.back().kind, ZInputKind::ActivationChange);
    EXPECT_EQ(main.events.back().related, &popup);
    // Its owner deactivated meanwhile is no modal window: nothing closes there.
    system_->InjectFocus(popup.GetNativeId(), false);
    Process();
    EXPECT_EQ(popup.GetModalResult(), 2);
    EXPECT_FALSE(system_->IsWindowVisible(popup.GetNativeId()));
    // The focus went to another application: the owner does not take it back.
    EXPECT_FALSE(main.IsActiveWindow());
    // The newest request is still the one from the popup's opening, so closing it asked for no
    // focus.
    EXPECT_EQ(system_->GetFocusRequests().back(), popup.GetNativeId());
}

// The activation goes back to the owner when the closing window still had it. That is the
// difference from a window closed by its own deactivation, where the focus has already gone
// elsewhere and must not be pulled back. CloseWindow() and EndModal() both have to keep this rule.
TEST_F(GuiActivationTest, AWindowClosedWhileActiveHandsTheActivationBackToItsOwner)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    for (const bool modal : {false, true})
    {
        SCOPED_TRACE(modal);
        ZRecordingWindow& dialog = NewWindow(&main, ZPoint{40, 40});
        if (modal)
            dialog.ShowModalAsync();
        else
            dialog.Show();
        ASSERT_TRUE(dialog.IsActiveWindow());
        ASSERT_FALSE(main.IsActiveWindow());
        if (modal)
            dialog.EndModal(1);
        else
            dialog.CloseWindow();
        EXPECT_FALSE(dialog.IsActiveWindow());
        EXPECT_TRUE(main.IsActiveWindow());
        EXPECT_EQ(system_->GetFocusRequests().back(), main.GetNativeId());
    }
}

// Two separate reasons keep a modal window open when it is deactivated: it was never told to close
// then, or the activation went to a modal window that it owns itself. Without the second, a popup
// would vanish as soon as it opened a dialog.
TEST_F(GuiActivationTest, AModalWindowWithAnOpenModalWindowOfItsOwnOrNotClosingOnDeactivationStays)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZRecordingWindow& plain = NewWindow(&main, ZPoint{40, 40});
    plain.ShowModalAsync();
    system_->InjectFocus(plain.GetNativeId(), false);
    Process();
    EXPECT_TRUE(system_->IsWindowVisible(plain.GetNativeId()));
    EXPECT_EQ(plain.GetModalResult(), 0);
    // Ended by hand, so that the second half starts with no modal window above the main one.
    plain.EndModal(1);

    ZRecordingWindow& popup = NewWindow(&main, ZPoint{40, 40});
    popup.SetClosesWhenDeactivated(true);
    popup.ShowModalAsync();
    // The owner is the popup and not the main window; this relation is what spares the popup
    // below.
    ZRecordingWindow& dialog = NewWindow(&popup, ZPoint{80, 80});
    dialog.ShowModalAsync();
    // The popup's own dialog took the activation: the popup stays.
    system_->InjectFocus(popup.GetNativeId(), false, dialog.GetNativeId());
    Process();
    EXPECT_TRUE(system_->IsWindowVisible(popup.GetNativeId()));
    EXPECT_EQ(popup.GetModalResult(), 0);
}

// A focus loss right after the opening is ignored, and the same loss later closes the window. With
// an interval of 25 ms, step 1 falls at about 25 ms, inside the limit, and step 100 / 25 + 2 = 6
// at about 150 ms, past it.
TEST_F(GuiActivationTest, AModalRunIgnoresTheFocusChurnOfItsFirstHundredMilliseconds)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZRecordingWindow& popup = NewWindow(&main, ZPoint{40, 40});
    popup.SetClosesWhenDeactivated(true);
    const int32_t interval = root_->GetIntervalMs();
    ASSERT_GT(interval, 0);
    // A tick of 100 ms or longer would put step 1 outside the ignored span, and the test would
    // check nothing of it.
    ASSERT_LT(interval, 100);
    // Starts as false, so the test also fails if step 2 never runs.
    bool visibleAfterEarly = false;
    // The steps have to be set up before ExecuteModal(), which does not return until the window
    // has ended; they run from the ticks inside it.
    ZTickSteps steps(*root_);
    steps.At(1, [&] { system_->InjectFocus(popup.GetNativeId(), false); });  // within 100 ms: ignored
    steps.At(2, [&] { visibleAfterEarly = system_->IsWindowVisible(popup.GetNativeId()); });
    steps.At(100 / interval + 2, [&] { system_->InjectFocus(popup.GetNativeId(), false); });
    steps.At(400, [&] { popup.EndModal(99); });  // a run that never ends gives up
    EXPECT_EQ(popup.ExecuteModal(), 2);
    EXPECT_TRUE(visibleAfterEarly);
    EXPECT_FALSE(main.IsActiveWindow());  // the focus went elsewhere
}

TEST_F(GuiActivationTest, AClickActivatesAnInactiveWindowAndMovesOverItOnlyShowTheArrow)
{
    ZRecordingWindow& window = NewWindow(nullptr, ZPoint{10, 10});
    window.Show();
    ZTestBox& a = Box(window, "a");
    ZTestBox& b = Box(window, "b");
    Mouse(window, ZNativeEventKind::MouseMove, 60, 10);
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Hand);  // active: the control's cursor
    system_->InjectFocus(window.GetNativeId(), false);
    Process();
    a.events.clear();
    b.events.clear();
    // Counted before the mouse events, so that the press can be shown to ask for the native focus
    // exactly once.
    const size_t requests = system_->GetFocusRequests().size();

    // Moves and wheel turns over an inactive window reach no control, and the cursor is the arrow.
    Mouse(window, ZNativeEventKind::MouseMove, 20, 10);
    Mouse(window, ZNativeEventKind::MouseMove, 65, 10);
    system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::Wheel, 65, 10);
    Process();
    EXPECT_TRUE(a.events.empty());
    EXPECT_TRUE(b.events.empty());
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Arrow);
    EXPECT_FALSE(window.IsActiveWindow());

    // A press activates it and is then routed as usual.
    Mouse(window, ZNativeEventKind::ButtonDown, 65, 10, ZMouseButton::Left);
    // The window counts as active right after the press; the test injects no native focus event to
    // confirm it.
    EXPECT_TRUE(window.IsActiveWindow());
    EXPECT_EQ(system_->GetFocusRequests().size(), requests + 1);
    EXPECT_EQ(system_->GetFocusRequests().back(), window.GetNativeId());
    EXPECT_EQ(b.CountOf(ZInputKind::MouseDown), 1);
    // The same press also moves the focus inside the window to the box under the pointer, so the
    // user does not have to click twice.
    EXPECT_EQ(window.GetFocusControl(), &b);
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Hand);
}

// Activation and routing are decided separately, and the table covers three of the four
// combinations. A control that takes the mouse while inactive gets even a press without its window
// becoming active, and a plug-in window does so while its keyboard input is off.
TEST_F(GuiActivationTest, WhichMouseEventsActivateAnInactiveWindow)
{
    struct Case
    {
        const char* name;
        bool embedded, keyboardInput, anyClick, childTakesMouse;
        ZNativeEventKind kind;
        bool activates, routed;
    };
    const Case cases[] = {
        {"release", false, false, false, false, ZNativeEventKind::ButtonUp, false, false},
        {"release, any click", false, false, true, false, ZNativeEventKind::ButtonUp, true, true},
        {"move over a control that takes the mouse", false, false, false, true, ZNativeEventKind::MouseMove, false,
         true},
        {"press over a control that takes the mouse", false, false, false, true, ZNativeEventKind::ButtonDown, false,
         true},
        {"plug-in window, keyboard input off", true, false, false, false, ZNativeEventKind::ButtonDown, false, true},
        {"plug-in window, keyboard input on", true, true, false, false, ZNativeEventKind::ButtonDown, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This setting is global, so every case stores its own value instead of inheriting the one
        // before.
        GetGUIConfiguration().enablePluginKeyboardInput.store(c.keyboardInput);
        ZNativeWindowOptions options;
        // A parent id other than 0 makes this a window embedded in a host's window.
        options.parentId = c.embedded ? 77 : 0;
        ZRecordingWindow& window = NewWindow(nullptr, ZPoint{10, 10}, options);
        window.Show();
        window.SetActivatesOnAnyClick(c.anyClick);
        ZTestBox& a = Box(window, "a");
        a.SetTakesMouseWhenInactive(c.childTakesMouse);
        // Show() may have activated the window, so the focus is taken away first; the assertion
        // below makes sure that the case starts from an inactive window.
        system_->InjectFocus(window.GetNativeId(), false);
        Process();
        ASSERT_FALSE(window.IsActiveWindow());
        a.events.clear();
        // A move carries no button, while a press or a release has to name one.
        Mouse(window, c.kind, 10, 10, c.kind == ZNativeEventKind::MouseMove ? ZMouseButton::None : ZMouseButton::Left);
        EXPECT_EQ(window.IsActiveWindow(), c.activates);
        EXPECT_EQ(!a.events.empty(), c.routed);
        owned_.clear();
    }
}

// The native focus can land on a window that is blocked by a modal one. The blocked window then
// passes it on to the modal window and stays inactive, and its controls hear neither an activation
// nor a deactivation on the way.
TEST_F(GuiActivationTest, FocusComingToAWindowBelowAModalOneActivatesTheModalOne)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZRecordingWindow& dialog = NewWindow(&main, ZPoint{40, 40});
    dialog.ShowModalAsync();
    // The main window was active before the dialog opened; those events would spoil the two counts
    // of 0 below.
    main.events.clear();
    system_->InjectFocus(dialog.GetNativeId(), false, main.GetNativeId());
    system_->InjectFocus(main.GetNativeId(), true);
    Process();
    EXPECT_EQ(system_->GetFocusRequests().back(), dialog.GetNativeId());
    EXPECT_FALSE(main.IsActiveWindow());
    EXPECT_EQ(main.CountOf(ZInputKind::ActivationChange), 0);
    EXPECT_EQ(main.CountOf(ZInputKind::WindowActivated), 0);
}

// ---- Popups ----

// A popup window with one box that records its input.
struct ZActivationPopup
{
    ZActivationPopup(ZWindows& root, ZControl& owner) : window(root, &owner)
    {
        window.SetMinimumSize(80, 40);
        box = new ZTestBox(&window, "inside", ZColor(0xFF406080u));
        // The box covers 80 x 40 from the popup's corner, so a press at (20, 20) lands on it and
        // one at (-30, 200) lies outside.
        box->SetBounds(0, 0, 80, 40);
        window.ClampToWorkArea(ZPoint{400, 300});
    }
    ZPopupWindow window;
    ZTestBox* box = nullptr;
};

// A popup has an active bit but does not keep the native focus: that stays with the window it
// belongs to, and both bits change together when the window gains or loses it.
TEST_F(GuiActivationTest, APopupLosesAndRegainsTheActivationWithItsWindow)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZActivationPopup popup(*root_, main);
    popup.window.Show();  // not modal: it stays while the window is inactive
    ASSERT_TRUE(popup.window.IsActiveWindow());
    popup.box->events.clear();

    // The loss is injected for the main window, although the popup is the one opened last, because
    // the main window holds the native focus for both.
    system_->InjectFocus(main.GetNativeId(), false);
    Process();
    EXPECT_FALSE(main.IsActiveWindow());
    EXPECT_FALSE(popup.window.IsActiveWindow());
    EXPECT_TRUE(system_->IsWindowVisible(popup.window.GetNativeId()));
    ASSERT_EQ(popup.box->CountOf(ZInputKind::ActivationChange), 1);
    EXPECT_FALSE(popup.box->events.back().activated);

    // The native focus handed to the popup goes on to its window; the window's focus activates both.
    system_->InjectFocus(popup.window.GetNativeId(), true);
    Process();
    EXPECT_EQ(system_->GetFocusRequests().back(), main.GetNativeId());
    // Asking for the focus is not enough here: the main window becomes active once its own focus
    // event arrives.
    EXPECT_FALSE(main.IsActiveWindow());
    system_->InjectFocus(popup.window.GetNativeId(), false, main.GetNativeId());
    system_->InjectFocus(main.GetNativeId(), true);
    Process();
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_TRUE(popup.window.IsActiveWindow());
    // One loss and one gain since the list was emptied. The focus passing through the popup on its
    // way to the main window adds no event.
    ASSERT_EQ(popup.box->CountOf(ZInputKind::ActivationChange), 2);
    EXPECT_TRUE(popup.box->events.back().activated);
    EXPECT_TRUE(system_->IsWindowVisible(popup.window.GetNativeId()));
}

// A press on the popup has to bring back the whole group, so the focus request goes to the main
// window, and both become active.
TEST_F(GuiActivationTest, AClickOnAPopupOfAnInactiveWindowActivatesThatWindow)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZActivationPopup popup(*root_, main);
    popup.window.Show();
    system_->InjectFocus(main.GetNativeId(), false);
    Process();
    popup.box->events.clear();
    const size_t requests = system_->GetFocusRequests().size();

    Mouse(popup.window, ZNativeEventKind::MouseMove, 20, 20);
    EXPECT_TRUE(popup.box->events.empty());  // moves over an inactive popup reach no control
    Mouse(popup.window, ZNativeEventKind::ButtonDown, 20, 20, ZMouseButton::Left);
    ASSERT_EQ(system_->GetFocusRequests().size(), requests + 1);
    EXPECT_EQ(system_->GetFocusRequests().back(), main.GetNativeId());
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_TRUE(popup.window.IsActiveWindow());
    // The press that activates is not used up by it: the box still gets it.
    EXPECT_EQ(popup.box->CountOf(ZInputKind::MouseDown), 1);
}

// Popups of one window share its activation, so neither the window's own focus nor a sibling popup
// deactivates them. An ordinary window opened over the main one is outside that group and takes
// the activation from all of it.
TEST_F(GuiActivationTest, ADialogOfTheWindowTakesTheActivationFromItsPopupsToo)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ZActivationPopup popup(*root_, main);
    popup.window.SetClosesWhenDeactivated(true);
    popup.window.ShowModalAsync();
    ASSERT_TRUE(popup.window.IsActiveWindow());
    // Unlike a modal dialog, a modal popup leaves its owner active.
    ASSERT_TRUE(main.IsActiveWindow());
    // A modal popup holding the input belongs to the window's activation: the window's focus activates both.
    system_->InjectFocus(main.GetNativeId(), true);
    Process();
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_EQ(popup.window.GetModalResult(), 0);
    // A sibling popup opening takes nothing from it.
    ZActivationPopup sibling(*root_, main);
    sibling.window.Show();
    EXPECT_TRUE(sibling.window.IsActiveWindow());
    EXPECT_TRUE(popup.window.IsActiveWindow());
    EXPECT_EQ(popup.window.GetModalResult(), 0);
    EXPECT_TRUE(system_->IsWindowVisible(popup.window.GetNativeId()));

    ZRecordingWindow& dialog = NewWindow(&main, ZPoint{200, 200});
    dialog.Show();
    EXPECT_TRUE(dialog.IsActiveWindow());
    EXPECT_FALSE(main.IsActiveWindow());
    EXPECT_EQ(main.events.back().related, &dialog);
    // Deactivated together with its window, the modal popup closes with result 2, as it was set to
    // do.
    EXPECT_EQ(popup.window.GetModalResult(), 2);
    EXPECT_FALSE(system_->IsWindowVisible(popup.window.GetNativeId()));
    EXPECT_FALSE(sibling.window.IsActiveWindow());  // not modal: it stays, inactive
    EXPECT_TRUE(system_->IsWindowVisible(sibling.window.GetNativeId()));
}
// An open modal popup also receives presses that fall outside its rectangle. Such a press ends it
// with result 2 if it closes on deactivation; otherwise it stays open with result 0. In both cases
// no control gets the press and the main window stays active.
TEST_F(GuiActivationTest, APressOutsideAPopupHoldingThePointerClosesItWhenItClosesOnDeactivation)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    for (const bool closes : {true, false})
    {
        SCOPED_TRACE(closes);
        ZActivationPopup popup(*root_, main);
        popup.window.SetClosesWhenDeactivated(closes);
        popup.window.ShowModalAsync();
        popup.box->events.clear();
        // Another application's window under the pointer: the press comes to the popup, outside its rectangle.
        Mouse(popup.window, ZNativeEventKind::ButtonDown, -30, 200, ZMouseButton::Left);
        EXPECT_EQ(system_->IsWindowVisible(popup.window.GetNativeId()), !closes);
        EXPECT_EQ(popup.window.GetModalResult(), closes ? 2 : 0);
        EXPECT_EQ(popup.box->CountOf(ZInputKind::MouseDown), 0);  // never a control's
        EXPECT_TRUE(main.IsActiveWindow());
        popup.window.EndModal(1);
        for (int i = 0; i < 5; ++i)
            Tick();  // a window just hidden takes no clicks for a moment
    }
}

// Shows a popup from its handler of a press (while it holds the mouse).
class ZPopupOpeningBox : public ZTestBox
{
public:
    ZPopupOpeningBox(ZControl* parent, std::function<void()> open)
        : ZTestBox(parent, "opener", ZColor(0xFF806040u)), open_(std::move(open))
    {
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        // The base class records the event first, so CountOf() also works for this box.
        ZTestBox::OnInputEvent(event);
        if (event.kind == ZInputKind::MouseDown)
        {
            // A press gives the pressed control the mouse before its handler runs; this records
            // that the precondition held.
            heldBefore = GetWindow()->GetCaptureControl() == this;
            open_();
            // Asks for any holder and not just this box: after the new window is shown, nothing in
            // the old one may hold the mouse.
            heldAfter = GetWindow()->GetCaptureControl() != nullptr;
        }
        return true;
    }
    // Both start at the opposite of what the test expects, so a press that never reaches the box
    // fails it twice.
    bool heldBefore = false, heldAfter = true;

private:
    std::function<void()> open_;
};

// Showing a window in the middle of a press must end the old window's hold on the mouse, both for
// the control and for the native window. Otherwise the new window would not get the moves and the
// release that follow. A popup and an ordinary window are both tried.
TEST_F(GuiActivationTest, AWindowShownFromAPressHandlerTakesTheMouseFromTheWindowThatHeldIt)
{
    for (const bool popup : {true, false})
    {
        SCOPED_TRACE(popup);
        ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
        main.Show();
        // Created inside the handler but held out here, so the popup is still open when the checks
        // after the press run.
        std::unique_ptr<ZActivationPopup> shownPopup;
        ZRecordingWindow* dialog = nullptr;
        // The lambda refers to locals of this pass, which is fine because the press that runs it
        // comes before the pass ends.
        auto* opener = new ZPopupOpeningBox(&main,
                                            [&]
                                            {
                                                if (popup)
                                                {
                                                    shownPopup = std::make_unique<ZActivationPopup>(*root_, main);
                                                    shownPopup->window.Show();
                                                }
                                                else
                                                {
                                                    dialog = &NewWindow(&main, ZPoint{200, 200});
                                                    dialog->Show();
                                                }
                                            });
        opener->SetBounds(0, 0, 100, 50);
        Mouse(main, ZNativeEventKind::ButtonDown, 20, 20, ZMouseButton::Left);
        EXPECT_TRUE(opener->heldBefore);
        EXPECT_FALSE(opener->heldAfter);
        // The control's hold and the native capture are separate states, so the native one is
        // checked as well.
        EXPECT_FALSE(system_->HasCapture(main.GetNativeId()));
        EXPECT_EQ(opener->CountOf(ZInputKind::MouseLeave), 1);  // its hover ended with the capture
        // The popup goes first, since the main window it was given as owner is destroyed by the
        // next line.
        shownPopup.reset();
        owned_.clear();
    }
}
}  // namespace gui_activation_test
