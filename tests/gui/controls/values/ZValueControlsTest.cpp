// The switcher, the trackers, the knob, the value button and the vertical slider in a window painted by the
// built-in style: the wheel, the handle's text entry and jumps, fine drags at two scales, Esc during a drag, the
// interval's top limit with Alt, the switcher's reset and menu, the knob's label and text area, and the help.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/controls/values/ZValueElements.h"
#include "library/gui/controls/values/ZVerticalTracker.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using controltest::RecordedEntry;

// Runs a step at every third GUI tick while a modal run serves the loop.
class TickScript : public ZWatchList
{
public:
    // Hooking into the tick is what gives a test control during a modal call: that call does not
    // return until the menu closes, but the ticks go on. The script therefore has to exist before
    // the click that opens the menu.
    explicit TickScript(ZWindows& root) { root.GetTickEvent().Connect(this, &TickScript::OnTick); }
    // Steps run once each, in the order they were added. A step that captures by reference needs
    // its variables to live as long as the ticks may run it.
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void OnTick(ZEventPayload16*)
    {
        // The count is raised first, so the steps fall on ticks 3, 6, 9 and so on. The index moves
        // on before the step is called; a tick that arrives while a step is still running cannot
        // start the same step again.
        if (++ticks_ % 3 == 0 && next_ < steps_.size())
            steps_[next_++]();
    }

private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int32_t ticks_ = 0;
};

// The bound values belong to the fixture and the controls get their addresses, so the tests read
// an outcome from the value itself. A value outlives the windows within a test, which is why tests
// that loop set it back on each pass.
class ValueControlsTest : public controltest::StyledControlFixture
{
protected:
    // 0 .. 1 from 0.5: a fine step of 0.00025.
    ZBoundDouble value_{ZValueBinding<double>(0.5), 0, 1};
    // The upper limit for interval trackers; it starts above value_ so that the two ends are in
    // order.
    ZBoundDouble top_{ZValueBinding<double>(0.75), 0, 1};
    // 0 .. 4 from 2, its default.
    ZBoundInt stepped_{ZValueBinding<int32_t>(2), 0, 4};
    // Where Place puts a control. The mouse helpers take window coordinates while the controls
    // answer in their own, so tests add these two offsets to the first kind only.
    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 10;

    // Needs a control that already has a parent, since it opens that parent as the window. The
    // focus is set after opening so that keys sent to the window reach the control.
    template <class Control>
    Control& Place(Control* control, int32_t widthPx, int32_t heightPx)
    {
        control->SetBounds(kLeft, kTop, widthPx, heightPx);
        OpenStyled(*control->GetParent());
        control->SetFocus();
        return *control;
    }
    // Without an upper limit this is a plain tracker; with one it becomes an interval. Each call
    // opens a window of its own.
    ZTracker& OpenTracker(ZBoundValue* maximum = nullptr)
    {
        ZControl& window = MakeStyledWindow(260, 80);
        return Place(new ZTracker(&window, ZString("tracker"), &value_, false, maximum, false), 200, 24);
    }
    // A window x of the tracker's handle centre, and an x well beside it.
    static int32_t HandleX(const ZTracker& tracker)
    {
        // The handle's rectangle is in the tracker's coordinates, so the offset is added to get an
        // x for the window.
        const ZRect handle = tracker.GetHandleRect();
        return kLeft + (handle.left + handle.right) / 2;
    }
};

TEST_F(ValueControlsTest, TheWheelStepsASwitcherOnceAndATrackerFourFineStepsANotch)
{
    struct Case
    {
        int32_t delta;
        int32_t switcherSteps;
        double trackerValue;
    };
    // A notch is 120. Half a notch (60) already counts as one step, 240 as two, and 0 as none. For
    // the tracker a notch is 4 fine steps of 0.00025, or 0.001, so 240 leads from 0.5 to 0.502 and
    // -120 to 0.499.
    const Case cases[] = {{60, 1, 0.501}, {240, 2, 0.502}, {0, 0, 0.5}, {-120, -1, 0.499}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delta);
        value_.Set(0.5);
        stepped_.Set(2);
        ZControl& window = MakeStyledWindow(260, 80);
        auto* switcher = new ZSwitcher(&window, ZString("switcher"), &stepped_, false, false);
        switcher->SetBounds(10, 40, 80, 20);
        auto& tracker = Place(new ZTracker(&window, ZString("tracker"), &value_, false, nullptr, false), 200, 24);
        // The switcher covers y 40 to 59 and the tracker y 10 to 33, so the two wheel points each
        // reach one control only.
        Wheel(50, 50, c.delta);
        EXPECT_EQ(stepped_.Get(), 2 + c.switcherSteps);
        Wheel(kLeft + 20, kTop + 12, c.delta);
        EXPECT_NEAR(value_.Get(), c.trackerValue, 1e-12);
        (void)tracker;
        // Drops this pass's window together with its controls; the next pass builds its own.
        windows_.clear();
    }
}

TEST_F(ValueControlsTest, ATrackerHandleClickEntersTextAndAClickBesideItJumpsAndDrags)
{
    ZTracker& tracker = OpenTracker();
    // Kept as a copy from before the drag, so the later check against x 100 refers to where the
    // handle was when clicked.
    const ZRect handle = tracker.GetHandleRect();
    ASSERT_FALSE(handle.IsEmpty());
    Click(HandleX(tracker), kTop + 12);
    // The entry is recorded as a request and the value stays at 0.5 until something is entered.
    ASSERT_EQ(RecordedEntry::requests().size(), 1u);
    EXPECT_EQ(RecordedEntry::requests()[0].title, ZString("Enter new value"));
    EXPECT_DOUBLE_EQ(value_.Get(), 0.5);

    // Beside the handle: the value jumps to the track's position there and follows the drag.
    const int32_t x = kLeft + 20;
    Press(x, kTop + 12);
    EXPECT_EQ(tracker.GetDragState(), ZTracker::kAbsoluteDrag);
    // PositionToValue takes the tracker's own x, so 20 here is the window's x 30 of the press.
    EXPECT_NEAR(value_.Get(), tracker.PositionToValue(20), 1e-9);
    EXPECT_LT(value_.Get(), 0.3);
    // The handle starts to the right of x 100, so presses at 20 and 90 are both beside it. The
    // value at 90 is already above 0.6, so the track is shorter than the control and x / 200 would
    // be the wrong formula.
    EXPECT_GT(handle.left, 100);
    MoveHeld(kLeft + 90, kTop + 12);
    EXPECT_NEAR(value_.Get(), tracker.PositionToValue(90), 1e-9);
    EXPECT_GT(value_.Get(), 0.6);
    MoveHeld(kLeft + 199, kTop + 12);
    // The far end of the control gives exactly the maximum; the value does not run past its range.
    EXPECT_DOUBLE_EQ(value_.Get(), 1.0);
    Release(kLeft + 199, kTop + 12);
    EXPECT_EQ(tracker.GetDragState(), 0);
    // Still the one request from the first click: releasing after a drag opens no text entry.
    EXPECT_EQ(RecordedEntry::requests().size(), 1u);
}

TEST_F(ValueControlsTest, ACtrlDragStepsFourFineStepsAPixelDividedByTheScaleWithThePointerHeld)
{
    for (const double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        value_.Set(0.5);
        // Set before the tracker is opened, so that the whole pass runs at this scale.
        system_->SetGlobalScale(scale);
        ZTracker& tracker = OpenTracker();
        const int32_t x = kLeft + 20, y = kTop + 12;
        Press(x, y, kModifierCtrl);
        EXPECT_EQ(tracker.GetDragState(), ZTracker::kFineDrag);
        EXPECT_DOUBLE_EQ(value_.Get(), 0.5);  // no jump
        EXPECT_EQ(tracker.GetCursorAt(ZPoint{20, 12}), ZCursorKind::Hidden);
        MoveHeld(x, y - 10, kModifierCtrl);
        // Ten pixels upwards are 40 fine steps, divided by the scale: 0.51 at scale 1 and 0.505 at
        // scale 2.
        EXPECT_NEAR(value_.Get(), 0.5 + 40 / scale * 0.00025, 1e-12);
        // The pointer is put back to the point of the press after the move, which is also why it
        // is hidden during this drag. The distance is therefore not limited by the screen.
        EXPECT_EQ(system_->GetCursorPosition(), (ZPoint{x, y}));
        Release(x, y, kModifierCtrl);
        EXPECT_EQ(tracker.GetDragState(), 0);
        windows_.clear();
    }
    // The scale belongs to the system and not to a window, so closing the windows would not reset
    // it.
    system_->SetGlobalScale(1.0);
}

TEST_F(ValueControlsTest, EscDuringATrackerDragRestoresTheValueAndOutsideADragIsLeftToTheDefault)
{
    ZTracker& tracker = OpenTracker();
    Press(kLeft + 20, kTop + 12);
    // The press beside the handle must have moved the value first, or there would be nothing for
    // Esc to restore.
    EXPECT_NE(value_.Get(), 0.5);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(value_.Get(), 0.5);
    Release(kLeft + 20, kTop + 12);

    // Sent directly to the tracker, as the test is about the return value: false leaves the key to
    // the default handling.
    ZInputEvent escape;
    escape.kind = ZInputKind::KeyDown;
    escape.virtualKey = kVirtualKeyEscape;
    EXPECT_FALSE(tracker.OnInputEvent(escape));
    escape.virtualKey = kVirtualKeyBackspace;
    EXPECT_FALSE(tracker.OnInputEvent(escape));
}

TEST_F(ValueControlsTest, TrackerKeysStepTheValueAndWithAltAnIntervalsTopLimit)
{
    ZTracker& tracker = OpenTracker(&top_);
    EXPECT_TRUE(tracker.IsInterval());
    struct Case
    {
        int32_t key;
        uint32_t modifiers;
        double value, top;
    };
    // The rows build on each other. An arrow moves 10 fine steps (0.0025), with Ctrl one
    // (0.00025): 0.5, 0.5025, 0.50225. Alt applies the key to the top limit. Alt and Home send the
    // top to 0, below the bottom at 0.50225, so the two are exchanged. End without Alt then lifts
    // the bottom to 1.0, above the top, and they change places once more.
    const Case cases[] = {
        {kVirtualKeyRight, 0, 0.5025, 0.75},
        {kVirtualKeyLeft, kModifierCtrl, 0.50225, 0.75},
        {kVirtualKeyUp, kModifierAlt, 0.50225, 0.7525},
        {kVirtualKeyDown, kModifierAlt | kModifierCtrl, 0.50225, 0.75225},
        {kVirtualKeyEnd, kModifierAlt, 0.50225, 1.0},
        {kVirtualKeyHome, kModifierAlt, 0.0, 0.50225},  // the ends swap when the top falls below the bottom
        {kVirtualKeyEnd, 0, 0.50225, 1.0},
        {kVirtualKeyHome, 0, 0.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        Key(c.key, c.modifiers);
        EXPECT_NEAR(value_.Get(), c.value, 1e-12);
        EXPECT_NEAR(top_.Get(), c.top, 1e-12);
    }
}

TEST_F(ValueControlsTest, AnIntervalTrackerDragsItsTopLimitWithTheRightButton)
{
    ZTracker& tracker = OpenTracker(&top_);
    Press(kLeft + 90, kTop + 12, 0, ZMouseButton::Right);
    EXPECT_EQ(tracker.GetDragState(), ZTracker::kAbsoluteDrag);
    EXPECT_NEAR(top_.Get(), tracker.PositionToValue(90), 1e-9);
    // The move has to name the right button as the one held, since that is the button this drag
    // began with.
    MoveHeld(kLeft + 80, kTop + 12, 0, kModifierRight);
    EXPECT_NEAR(top_.Get(), tracker.PositionToValue(80), 1e-9);
    Release(kLeft + 80, kTop + 12, 0, ZMouseButton::Right);
    EXPECT_EQ(tracker.GetDragState(), 0);
    // The bottom limit is untouched, because both positions stay above it and no exchange takes
    // place.
    EXPECT_DOUBLE_EQ(value_.Get(), 0.5);
}

TEST_F(ValueControlsTest, ASwitcherWithoutArrowsListsItsValuesOnReleaseAndResetsWithCtrlAlone)
{
    ZControl& window = MakeStyledWindow(200, 60);
    ZSwitcher& switcher = Place(new ZSwitcher(&window, ZString("switcher"), &stepped_, false, false), 80, 20);
    // Up leads from 2 to 3, and the two presses of Down back to 1, which is off the default for
    // the reset that follows.
    Key(kVirtualKeyUp);
    EXPECT_EQ(stepped_.Get(), 3);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyDown);
    EXPECT_EQ(stepped_.Get(), 1);
    Click(kLeft + 40, kTop + 10, kModifierCtrl, ZMouseButton::Right);
    EXPECT_EQ(stepped_.Get(), 2);  // the default

    // Ctrl and shift: the parameter menu, which the script closes.
    stepped_.Set(3);
    // The value was moved off its default, so a 3 at the end shows that Ctrl with shift did not
    // reset it.
    bool menuShown = false;
    TickScript script(*root_);
    script.Add(
        [&]
        {
            // The menu is found among the windows owned by the switcher's window, as the test has
            // no pointer to it. Ending its modal run lets the Click below return.
            for (ZControl* child : switcher.GetWindow()->GetOwnedWindows())
                if (child->IsWindowShown())
                {
                    menuShown = true;
                    child->EndModal(2);
                }
        });
    Click(kLeft + 40, kTop + 10, kModifierCtrl | kModifierShift, ZMouseButton::Right);
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(stepped_.Get(), 3);

    // A left press is the switcher's; the release lists the values.
    for (int i = 0; i < 10; ++i)
        Tick();  // a window just hidden takes no clicks for a moment
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    // The event goes directly to the switcher, so these are its own coordinates, without the
    // offsets.
    press.x = 40;
    press.y = 10;
    EXPECT_TRUE(switcher.OnInputEvent(press));
    // The press is consumed but opens nothing yet; the list appears with the release.
    EXPECT_EQ(switcher.GetValueMenu(), nullptr);
    Click(kLeft + 40, kTop + 10);
    ASSERT_NE(switcher.GetValueMenu(), nullptr);
    EXPECT_TRUE(switcher.GetValueMenu()->IsWindowShown());
    // This list does not block the click that opened it, so the test closes it here itself.
    switcher.GetValueMenu()->EndModal(-1);
    EXPECT_EQ(switcher.GetCursorAt(ZPoint{5, 5}), ZCursorKind::Hand);
}

TEST_F(ValueControlsTest, AKnobShowsItsLabelAndEntersTextRightOfItsSquare)
{
    ZControl& window = MakeStyledWindow(200, 80);
    ZXMLNode description(ZString("window"));
    ZXMLNode& element = description.AppendChild(ZString("knob"));
    element.SetAttribute(ZXMLKey("label"), ZVariant(ZString("Decay")));
    // The element names must be known before the description is loaded.
    RegisterValueElements();
    LoadChildElements(window, description, nullptr);
    ASSERT_EQ(window.GetChildren().size(), 1u);
    auto* knob = dynamic_cast<ZKnob*>(window.GetChildren()[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetControlType(), ZControlType::Knob);
    EXPECT_EQ(knob->GetLabelText(), ZString("Decay"));
    // The description names no value, so one is attached by hand before the window opens.
    knob->SetValueObject(&value_, false);
    Place(knob, 120, 40);
    // The control is 120 by 40, so the knob takes a square of 40 on the left. Its edge at x 40
    // still counts as the knob; text entry begins at 41 and ends before 120, where the control
    // ends.
    EXPECT_FALSE(knob->IsTextEntryPoint(ZPoint{20, 20}));
    EXPECT_FALSE(knob->IsTextEntryPoint(ZPoint{40, 20}));
    EXPECT_TRUE(knob->IsTextEntryPoint(ZPoint{41, 20}));
    EXPECT_FALSE(knob->IsTextEntryPoint(ZPoint{120, 20}));
    Click(kLeft + 80, kTop + 20);
    ASSERT_EQ(RecordedEntry::requests().size(), 1u);
    // The label is added to the title, unlike the tracker's request, which has the bare words.
    EXPECT_EQ(RecordedEntry::requests()[0].title, ZString("Enter new value : Decay"));
    // On the knob: a vertical drag.
    Press(kLeft + 20, kTop + 20);
    MoveHeld(kLeft + 20, kTop + 10);
    Release(kLeft + 20, kTop + 20);
    // Ten pixels upwards add 0.04, or 16 fine steps a pixel. The release at the starting height
    // does not take the value back.
    EXPECT_NEAR(value_.Get(), 0.54, 1e-12);
}

TEST_F(ValueControlsTest, ElementsBuildEachValueControlWithItsTypeAndHelp)
{
    struct Case
    {
        const char* element;
        ZControlType type;
        const char* title;
    };
    // Type and help title are separate: the rotator has a type of its own but shares the title of
    // the knob, and the vertical slider that of the value button.
    const Case cases[] = {
        {"switcher", ZControlType::Switcher, "Switcher"},
        {"tracker", ZControlType::Tracker, "Tracker"},
        {"knob", ZControlType::Knob, "Knob"},
        {"rotator", ZControlType::Rotator, "Knob"},
        {"valuebutton", ZControlType::Value, "Value button"},
        {"vtracker", ZControlType::VTracker, "Value button"},
    };
    RegisterValueElements();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // A new window for each element, so the count of one child holds on each pass.
        ZControl& window = MakeWindow(100, 100);
        ZXMLNode description(ZString("window"));
        description.AppendChild(ZString(c.element));
        LoadChildElements(window, description, nullptr);
        ASSERT_EQ(window.GetChildren().size(), 1u);
        ZControl& control = *window.GetChildren()[0];
        EXPECT_EQ(control.GetControlType(), c.type);
        // A control that cannot take the focus passes only if it is not visible.
        EXPECT_TRUE(control.CanReceiveFocus() || !control.IsVisible());
        ZXMLNode help(ZString("help"));
        control.StoreHelp(help);
        EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString(c.title));
        EXPECT_GE(help.GetChildCount(), 3);
    }
    // Turns a plain knob into a rotator by hand, to check the font that the change brings with it.
    auto* rotator = new ZKnob(&MakeWindow(10, 10), ZString("r"), nullptr, false);
    rotator->MakeRotator();
    EXPECT_EQ(rotator->GetFontIndex(), ZFontSlot::Large1);
}

TEST_F(ValueControlsTest, TheVerticalSliderEntersTextOnItsHandleAndDragsOneUnitAStep)
{
    ZControl& window = MakeStyledWindow(100, 200);
    auto& slider = Place(new ZVerticalTracker(&window, ZString("v"), &stepped_, false), 30, 120);
    // The bound value runs over whole numbers from 0 to 4, so a drag step is a full unit.
    EXPECT_EQ(slider.GetDragResolution(), 1);
    EXPECT_GE(slider.GetMinimumHeight(), 80);
    // The style decides where the handle is, so the test asks it and does not compute the place.
    const ZRect handle = style_->GetVTrackerValueButtonRect(slider);
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_TRUE(slider.IsTextEntryPoint(ZPoint{(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2}));
    // One pixel outside the upper left corner is no longer the handle.
    EXPECT_FALSE(slider.IsTextEntryPoint(ZPoint{handle.left - 1, handle.top - 1}));
}
}  // namespace

namespace
{
TEST_F(ValueControlsTest, ASwitchersArrowsStepItsValueAndWithoutAValueLeavePressesToTheDefault)
{
    ZControl& window = MakeStyledWindow(200, 60);
    // The last argument asks for the arrow buttons, which the switchers in the other tests do
    // without.
    auto& switcher = Place(new ZSwitcher(&window, ZString("switcher"), &stepped_, false, true), 100, 20);
    ZRepeaterButton* right = switcher.GetRightButton();
    ZRepeaterButton* left = switcher.GetLeftButton();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    // The size their icons will give them.
    right->SetMinimumSize(12, 12);
    left->SetMinimumSize(12, 12);
    // The sizes were set after the window had opened, so the minimum sizes are computed again
    // first and the layout is then made from them.
    window.ComputeMinimumSizes();
    window.Relayout();
    EXPECT_EQ(right->GetName(), ZString("Right"));
    EXPECT_TRUE(right->UsesParentHelp());
    EXPECT_EQ(right->GetControlType(), ZControlType::NoBackground);
    // Both stand at the right edge, "Right" outermost.
    EXPECT_GT(right->GetWidth(), 0);
    EXPECT_LE(right->GetX() + right->GetWidth(), switcher.GetWidth());
    // The button may keep a small distance from the edge, hence a tolerance of 10 pixels.
    EXPECT_GT(right->GetX() + right->GetWidth(), switcher.GetWidth() - 10);
    EXPECT_LT(left->GetX(), right->GetX());
    const auto clickOn = [this](ZControl& button)
    {
        // The button's place comes from the layout, so its centre is worked out in window
        // coordinates at each click.
        const ZPoint o = button.GetOriginInWindow();
        Click(o.x + button.GetWidth() / 2, o.y + button.GetHeight() / 2);
        Tick();  // the click event runs at the tick
    };
    clickOn(*right);
    EXPECT_EQ(stepped_.Get(), 3);
    // Two clicks are needed to get from 3 past the starting value of 2, so the result cannot be
    // mistaken for an unchanged value.
    clickOn(*left);
    clickOn(*left);
    EXPECT_EQ(stepped_.Get(), 1);

    // Detaches the value while the window is open. The switcher then has nothing to list, so it
    // does not consume the press.
    switcher.SetValueObject(nullptr, false);
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    press.x = 10;
    press.y = 10;
    EXPECT_FALSE(switcher.OnInputEvent(press));
}
}  // namespace
