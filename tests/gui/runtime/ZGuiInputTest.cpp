/*
 * Sends native events through the offscreen window system and checks what the controls make of
 * them. The fixture opens one window whose panel holds three focusable boxes in a row, and its
 * helpers inject an event and process it before they return, so a test can look at the result on
 * the next line. Boxes record the events they get in their own coordinates, while hover, focus and
 * capture are read from the window. Time moves only when a test advances the clock, which makes
 * the limits for double clicks and for hidden windows exact.
 */
#include "library/core/ZException.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <thread>

using namespace gui_test;

namespace
{
constexpr ZColor kGrey(0xFF808080u);

class GuiInputTest : public ZGuiFixture
{
protected:
    // Boxes a, b and c cover x 10 to 59, 70 to 119 and 130 to 179, each at y 10 to 39; the points
    // used in the tests follow from this. The tree is complete before the window opens, and the
    // tick gives it a first pass before any input.
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        ZControl& window = MakeWindow(200, 100);
        window_ = &window;
        panel_ = new ZTestBox(&window, "panel", kGrey);
        panel_->SetBounds(0, 0, 200, 100);
        // The panel records what reaches it but refuses it, so events a box leaves alone go on
        // past it.
        panel_->SetHandles(false);
        a_ = new ZTestBox(panel_, "a", kGrey);
        a_->SetBounds(10, 10, 50, 30);
        b_ = new ZTestBox(panel_, "b", kGrey);
        b_->SetBounds(70, 10, 50, 30);
        c_ = new ZTestBox(panel_, "c", kGrey);
        c_->SetBounds(130, 10, 50, 30);
        for (ZTestBox* box : {a_, b_, c_})
            box->SetFocusable(true);
        id_ = Open(window);
        Tick();
    }
    void Mouse(ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button = ZMouseButton::None,
               uint32_t modifiers = 0)
    {
        system_->InjectMouse(id_, kind, x, y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    // The modifiers tell which buttons are down after the event: the left one on the press, none
    // on the release.
    void Click(int32_t x, int32_t y)
    {
        Mouse(ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, 0);
    }
    // One call sends the key down and up again, so a box that handles it records two events.
    void Key(int32_t vk, uint32_t modifiers = 0)
    {
        system_->InjectKey(id_, vk, modifiers);
        system_->ProcessPendingMessages();
    }

    ZControl* window_ = nullptr;
    // Plain pointers into the control tree: each box belongs to its parent, so the tests do not
    // delete them, except the one that checks just that.
    ZTestBox* panel_ = nullptr;
    ZTestBox *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    uint64_t id_ = 0;
};
}  // namespace

TEST_F(GuiInputTest, HoverFollowsTheMouseWithEnterAndLeaveInControlCoordinates)
{
    Mouse(ZNativeEventKind::MouseMove, 20, 15);
    EXPECT_EQ(window_->GetHoverControl(), a_);
    // The first move onto a box brings two events, the enter before the move. The move's window
    // point (20, 15) less the box's corner (10, 10) gives (10, 5).
    ASSERT_EQ(a_->events.size(), 2u);
    EXPECT_EQ(a_->events[0].kind, ZInputKind::MouseEnter);
    EXPECT_EQ(a_->events[1].kind, ZInputKind::MouseMove);
    EXPECT_EQ(a_->events[1].x, 10);
    EXPECT_EQ(a_->events[1].y, 5);
    EXPECT_TRUE(HasAnyFlag(a_->GetStateBits(), ZControlState::Hovered));
    Mouse(ZNativeEventKind::MouseMove, 80, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseLeave), 1);
    EXPECT_EQ(window_->GetHoverControl(), b_);
    // Leaving the window clears the hover whatever the point says.
    Mouse(ZNativeEventKind::MouseLeave, 0, 0);
    EXPECT_EQ(window_->GetHoverControl(), nullptr);
    EXPECT_EQ(b_->CountOf(ZInputKind::MouseLeave), 1);
}

TEST_F(GuiInputTest, APressCapturesTheMouseUntilTheLastButtonIsUp)
{
    Mouse(ZNativeEventKind::ButtonDown, 20, 15, ZMouseButton::Left, kModifierLeft);
    EXPECT_EQ(window_->GetCaptureControl(), a_);
    EXPECT_TRUE(system_->HasCapture(id_));
    EXPECT_TRUE(HasAnyFlag(a_->GetStateBits(), ZControlState::Pressed));
    Mouse(ZNativeEventKind::MouseMove, 150, 20, ZMouseButton::None, kModifierLeft);  // over c, still a's
    EXPECT_EQ(c_->events.size(), 0u);
    // Captured moves keep the coordinates of the pressed box even beyond its edge: 150 - 10 = 140,
    // though a is only 50 wide.
    EXPECT_EQ(a_->events.back().x, 140);
    Mouse(ZNativeEventKind::ButtonUp, 150, 20, ZMouseButton::Left, 0);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseUp), 1);
    EXPECT_EQ(window_->GetCaptureControl(), nullptr);
    EXPECT_FALSE(system_->HasCapture(id_));
    // Hover passes to c with the first move after the release, since the capture held it on a
    // until then.
    Mouse(ZNativeEventKind::MouseMove, 151, 20);
    EXPECT_EQ(window_->GetHoverControl(), c_);
}

// The bits the styles choose a look by: 1 enabled with every ancestor, 2 focused, 4 hovered, 8 pressed.
TEST_F(GuiInputTest, StateBitsTellEnabledFocusedHoveredAndPressed)
{
    using enum ZControlState;
    EXPECT_EQ(a_->GetStateBits(), Enabled);
    Mouse(ZNativeEventKind::MouseMove, 20, 15);
    EXPECT_EQ(a_->GetStateBits(), Enabled | Hovered);
    Mouse(ZNativeEventKind::ButtonDown, 20, 15, ZMouseButton::Left, kModifierLeft);
    // The press adds two bits at once: a is focusable, so it takes the focus as well as the
    // pressed state. The release takes back only Pressed.
    EXPECT_EQ(a_->GetStateBits(), Enabled | Focused | Hovered | Pressed);
    Mouse(ZNativeEventKind::ButtonUp, 20, 15, ZMouseButton::Left, 0);
    EXPECT_EQ(a_->GetStateBits(), Enabled | Focused | Hovered);
    panel_->SetEnabled(false);  // an ancestor disabled: a disabled, hovered control gives Hovered
    EXPECT_FALSE(HasAnyFlag(a_->GetStateBits(), Enabled));
    EXPECT_TRUE(HasAnyFlag(a_->GetStateBits(), Hovered));
    EXPECT_EQ(b_->GetStateBits(), None);
}

// A right or middle press no control takes is still reported handled to the window system; a left one is not.
TEST_F(GuiInputTest, UnhandledRightAndMiddlePressesAreReportedHandled)
{
    // With a and the panel both refusing, the result comes from the window itself.
    a_->SetHandles(false);
    const struct
    {
        ZMouseButton button;
        uint32_t modifiers;
        int32_t handled;
    } cases[] = {
        {ZMouseButton::Right, kModifierRight, 1},
        {ZMouseButton::Middle, kModifierMiddle, 1},
        {ZMouseButton::Left, kModifierLeft, 0},
    };
    for (const auto& c : cases)
    {
        // The event goes straight into the window's routing, past the window system, because the
        // returned value is what is tested.
        ZInputEvent press{ZInputKind::MouseDown, 20, 15};
        press.button = c.button;
        press.modifiers = c.modifiers;
        EXPECT_EQ(window_->RouteInputEvent(press), c.handled) << int32_t(c.button);
        // The release ends the press before the next case, so no capture or held button carries
        // over.
        ZInputEvent release = press;
        release.kind = ZInputKind::MouseUp;
        release.modifiers = 0;
        window_->RouteInputEvent(release);
    }
}

TEST_F(GuiInputTest, ATitleThatDiffersOnlyInCaseOrAccentsChangesNothing)
{
    a_->SetTitle(ZString("Room"));
    // This title and the next count as equal to "Room", so the first spelling stays. "Rooms" has
    // one more letter and replaces it.
    a_->SetTitle(ZString("ROOM"));
    a_->SetTitle(ZString(u"R\u00f3om"));
    EXPECT_EQ(a_->GetTitle().ToUTF8String(), "Room");
    a_->SetTitle(ZString("Rooms"));
    EXPECT_EQ(a_->GetTitle().ToUTF8String(), "Rooms");
}

TEST_F(GuiInputTest, ClicksFocusAndTabWalksTheChainSkippingWhatCannotTakeFocus)
{
    Click(80, 15);
    EXPECT_EQ(window_->GetFocusControl(), b_);
    EXPECT_TRUE(HasAnyFlag(b_->GetStateBits(), ZControlState::Focused));
    // Controls that leave Tab alone let the window walk the chain.
    a_->SetHandles(false);
    b_->SetHandles(false);
    // From b the walk passes the disabled c, reaches the end and starts again at a. With Shift it
    // goes backwards from a, wraps round and passes c again to b.
    c_->SetEnabled(false);
    Key(kVirtualKeyTab);
    EXPECT_EQ(window_->GetFocusControl(), a_);  // c is disabled: round to a
    Key(kVirtualKeyTab, kModifierShift);
    EXPECT_EQ(window_->GetFocusControl(), b_);
    c_->SetEnabled(true);
    a_->SetVisible(false);
    // The chain lists only what can take the focus now: a is hidden and c enabled again. The panel
    // is not in it either.
    EXPECT_EQ(window_->BuildTabChain(), (std::vector<ZControl*>{b_, c_}));
}

TEST_F(GuiInputTest, KeysGoToTheFocusAndBubbleUpAndUnhandledOnesGoToTheHost)
{
    Click(20, 15);
    a_->events.clear();
    Key('A');
    ASSERT_EQ(a_->events.size(), 2u);
    EXPECT_EQ(a_->events[0].kind, ZInputKind::KeyDown);
    EXPECT_EQ(a_->events[0].virtualKey, 'A');
    EXPECT_EQ(system_->GetForwardedKeyCount(), 0);
    // The refused key goes from a to the panel and, refused there too, to the host. The count was
    // 0 while a handled its keys.
    a_->SetHandles(false);
    Key('B');
    EXPECT_EQ(panel_->CountOf(ZInputKind::KeyDown), 1);  // bubbled to the parent, which does not want it
    EXPECT_EQ(system_->GetForwardedKeyCount(), 2);  // down and up
    system_->InjectCharacter(id_, u'\u00e9');
    system_->ProcessPendingMessages();
    EXPECT_EQ(a_->events.back().kind, ZInputKind::Character);
    EXPECT_EQ(a_->events.back().character, u'\u00e9');
}

TEST_F(GuiInputTest, DoubleClicksAreSynthesisedFromTimeAndDistance)
{
    const struct
    {
        int32_t waitMs;
        int32_t dx;
        // Both limits are tested from either side: 500 ms and 2 pixels still make a double click,
        // 501 ms or 5 pixels do not.
        bool isDouble;
    } cases[] = {{100, 0, true}, {500, 2, true}, {501, 0, false}, {100, 5, false}};
    for (const auto& c : cases)
    {
        a_->events.clear();
        system_->AdvanceClock(1000);  // forgets the previous press
        Click(20, 15);
        system_->AdvanceClock(c.waitMs);
        Click(20 + c.dx, 15);
        EXPECT_EQ(a_->CountOf(ZInputKind::DoubleClick), c.isDouble ? 1 : 0) << c.waitMs << " " << c.dx;
        // The double click takes the place of the second MouseDown, so a pair gives one of each,
        // and two separate clicks give two MouseDown events.
        EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), c.isDouble ? 1 : 2);
    }
    // A third quick press starts a new pair.
    a_->events.clear();
    system_->AdvanceClock(1000);
    // No time passes between these clicks. They arrive as MouseDown, DoubleClick and MouseDown,
    // because a double click uses up the press before it.
    Click(20, 15);
    Click(20, 15);
    Click(20, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::DoubleClick), 1);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 2);
}

TEST_F(GuiInputTest, TheWheelReachesTheControlUnderTheMouse)
{
    ZNativeEvent wheel;
    wheel.kind = ZNativeEventKind::Wheel;
    wheel.windowId = id_;
    // The point lies in c, and no move came before, so the target is found from the wheel event's
    // own position.
    wheel.x = 140;
    wheel.y = 20;
    wheel.wheelDelta = -120;
    system_->InjectEvent(wheel);
    system_->ProcessPendingMessages();
    ASSERT_EQ(c_->CountOf(ZInputKind::Wheel), 1);
    EXPECT_EQ(c_->events.back().wheelDelta, -120);
}

TEST_F(GuiInputTest, ButtonsAreIgnoredForAHundredMillisecondsAfterAHide)
{
    root_->NoteWindowHidden();
    Click(20, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 0);
    // The clock stands at 99 ms after the hide, and the next step brings it to exactly 100, the
    // first moment at which a press counts.
    system_->AdvanceClock(99);
    Click(20, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 0);
    system_->AdvanceClock(1);
    Click(20, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 1);
}

TEST_F(GuiInputTest, AModalWindowTakesTheInputOfEveryOtherWindow)
{
    ZControl& dialog = MakeWindow(50, 50);
    auto* inside = new ZTestBox(&dialog, "inside", kGrey);
    inside->SetBounds(0, 0, 50, 50);
    const uint64_t dialogId = Open(dialog);
    // From here the first window is open and visible but gets neither clicks nor keys, while the
    // dialog works as usual. Setting null lifts the rule at once.
    root_->SetModalWindow(&dialog);
    Click(20, 15);
    Key('A');
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 0);
    EXPECT_EQ(a_->CountOf(ZInputKind::KeyDown), 0);
    system_->InjectMouse(dialogId, ZNativeEventKind::ButtonDown, 5, 5, ZMouseButton::Left, kModifierLeft);
    system_->ProcessPendingMessages();
    EXPECT_EQ(inside->CountOf(ZInputKind::MouseDown), 1);
    root_->SetModalWindow(nullptr);
    Click(20, 15);
    EXPECT_EQ(a_->CountOf(ZInputKind::MouseDown), 1);
}

TEST_F(GuiInputTest, AMessageOnAnotherThreadDuringAWindowOperationIsRefused)
{
    ZWindowSystem& system = *system_;
    {
        // With false the guard marks an operation as running on this thread for as long as it
        // lives; with true it checks whether a message may come in. The other thread is joined
        // inside the scope, so it surely meets the mark.
        ZMessageLoopGuard counting(system, false);
        std::thread other(
            [&]
            {
                EXPECT_THROW({ ZMessageLoopGuard checking(system, true); }, ZException);
                // EXPECT_THROW does not hand over the exception, so the guard is tried once more
                // to read the message.
                try
                {
                    ZMessageLoopGuard checking(system, true);
                }
                catch (const ZException& e)
                {
                    EXPECT_EQ(e.GetMessage().ToUTF8String(), "MessageLoopCounter not available.");
                }
            });
        other.join();
        // On the same thread the message is accepted.
        EXPECT_NO_THROW({ ZMessageLoopGuard checking(system, true); });
    }
    // The first guard is gone by now, so another thread is accepted again.
    std::thread after([&] { EXPECT_NO_THROW({ ZMessageLoopGuard checking(system, true); }); });
    after.join();
}

TEST_F(GuiInputTest, DestroyingTheHoveredFocusedControlClearsTheWindowsLinks)
{
    // One press makes a the hover, focus and capture control together, so the delete has all three
    // links to clear.
    Mouse(ZNativeEventKind::ButtonDown, 20, 15, ZMouseButton::Left, kModifierLeft);
    delete a_;
    EXPECT_EQ(window_->GetHoverControl(), nullptr);
    EXPECT_EQ(window_->GetFocusControl(), nullptr);
    EXPECT_EQ(window_->GetCaptureControl(), nullptr);
    // The release now arrives without the control that took the press, and the tick paints without
    // it; both must get by with the cleared links.
    Mouse(ZNativeEventKind::ButtonUp, 20, 15, ZMouseButton::Left, 0);
    Tick();
}
