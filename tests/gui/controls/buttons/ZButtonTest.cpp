// Buttons and check boxes: clicks by mouse and Enter, switching alone and in value groups, modal values, the flat
// fill, auto-repeat, and the check box's states, radio groups, resets and stored state.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using controls_test::Text;

// Drives buttons and check boxes in two ways: through a placed window, where injected mouse and
// key input reaches the control by the window system's messages, and directly on the object, where
// state, bound integers or painted pixels are read after a call. Place builds and opens the window
// and stores its id in id_, so it has to run before input that names id_. Button clicks are queued
// for listeners, so the tests that count them call Tick before reading the counter, while switch
// states and group values are read at once. The check box tests share this fixture.
class ButtonTest : public controls_test::StyledFixture
{
protected:
    // A window with the control at (10, 10), 80 x 24.
    template <class Control, class... Args>
    Control& Place(Args&&... args)
    {
        ZControl& window = StyledWindow(120, 60);
        auto* control = new Control(&window, Text("control"), std::forward<Args>(args)...);
        control->SetBounds(10, 10, 80, 24);
        id_ = OpenStyled(window);
        return *control;
    }
    uint64_t id_ = 0;
};

TEST_F(ButtonTest, APressInsideAndAReleaseInsideClickOnceAndAReleaseOutsideDoesNot)
{
    ZButton& button = Place<ZButton>(ZCaption(Text("Go"), ZTextFlags::VerticalCentre));
    controls_test::EventCounter<ZEvent32> clicks(button.GetClickEvent());
    // The control covers x 10 to 90 and y 10 to 34, so the press at (20, 20) is inside it and the
    // release at (110, 50) is outside.
    system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, 20, 20, ZMouseButton::Left);
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, 110, 50);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, 110, 50, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    // A click reaches its listeners at a tick. Without this one, a count of 0 would also be seen
    // with a click still waiting in the queue.
    Tick();
    EXPECT_EQ(clicks.count, 0);
    Click(id_, 30, 20);
    Tick();
    EXPECT_EQ(clicks.count, 1);
    // The control starts at x 10, so a point relative to the control would read 20 here.
    EXPECT_EQ(int32_t(clicks.last.words[0]), 30);  // the point in window coordinates
    // Ctrl and Alt without Shift: nothing.
    Click(id_, 30, 20, kModifierCtrl | kModifierAlt);
    Tick();
    EXPECT_EQ(clicks.count, 1);
    // A focused button clicks on an Enter release, even when the press went elsewhere.
    button.SetFocus();
    // The release is handed straight to the button with no key press before it, which is what it
    // would see if the press had gone to another control.
    ZInputEvent up;
    up.kind = ZInputKind::KeyUp;
    up.virtualKey = kVirtualKeyReturn;
    button.OnInputEvent(up);
    Tick();
    EXPECT_EQ(clicks.count, 2);
}

// A window's default button takes the Enter that the focused control leaves: a one-line field without its own use
// of Enter passes it on, a multi-line field keeps it for a new line, and a disabled or hidden button takes nothing.
TEST_F(ButtonTest, TheDefaultButtonTakesTheEnterTheFocusedControlLeaves)
{
    struct Case
    {
        const char* what;
        bool multiLine, enabled, visible;
        int32_t clicks;
    };
    // Each row after the first changes one condition of the working case, so a count of 0 has one
    // cause.
    for (const Case& c : {Case{"one line", false, true, true, 1}, Case{"multi-line", true, true, true, 0},
                          Case{"disabled", false, false, true, 0}, Case{"hidden", false, true, false, 0}})
    {
        SCOPED_TRACE(c.what);
        ZControl& window = StyledWindow(200, 80);
        auto* field = new ZEdit(&window, Text("field"), ZString(), false);
        field->SetMultiLine(c.multiLine);
        field->SetBounds(10, 10, 120, 24);
        auto* ok = new ZButton(&window, Text("ok"), ZCaption(Text("Ok"), ZTextFlags::VerticalCentre));
        ok->SetBounds(10, 40, 80, 24);
        ok->RegisterAsWindowButton();
        ok->RegisterAsWindowButton();  // twice: still one click
        ok->SetEnabled(c.enabled);
        ok->SetVisible(c.visible);
        controls_test::EventCounter<ZEvent32> clicks(ok->GetClickEvent());
        // Every pass opens its own window and replaces id_, so the key below goes to the window of
        // the current row.
        id_ = OpenStyled(window);
        field->SetFocus();
        Key(id_, kVirtualKeyReturn);
        // The shortcut runs at the next tick, the click it queues at the one after.
        Tick();
        Tick();
        EXPECT_EQ(clicks.count, c.clicks);
        // The Enter becomes one character in the multi-line field. In the one-line field it leaves
        // no text, even when the button does not take it.
        EXPECT_EQ(field->GetText().Length(), c.multiLine ? 1 : 0);
    }
}

TEST_F(ButtonTest, SwitchesInvertOnClickAndGroupsSelectTheirValue)
{
    ZButton& button = Place<ZButton>();
    button.SetSwitchable(true);
    button.Click(ZPoint{0, 0});
    EXPECT_TRUE(button.IsOn());
    EXPECT_TRUE(HasAnyFlag(button.GetStateBits(), ZControlState::Pressed));
    button.Click(ZPoint{0, 0});
    EXPECT_FALSE(button.IsOn());
    // The button is still switchable, but without this flag a click no longer changes its state.
    button.SetFlags(button.GetFlags() & ~ZButton::kSwitchOnClick);
    button.Click(ZPoint{0, 0});
    EXPECT_FALSE(button.IsOn());

    // Starts at 0, which is neither the button's value 3 nor the -1 of an emptied group, so each
    // write shows. The clicks below take it through 3, 3 and -1.
    int32_t shared = 0;
    button.SetFlags(button.GetFlags() | ZButton::kSwitchOnClick);
    button.SetValueGroup(&shared);
    button.SetSwitchedValue(3);
    button.Click(ZPoint{0, 0});
    EXPECT_EQ(shared, 3);
    button.Click(ZPoint{0, 0});  // selected: stays
    EXPECT_EQ(shared, 3);
    // With this flag a click on the selected button clears the group to -1 instead of leaving it
    // selected.
    button.SetFlags(button.GetFlags() | ZButton::kUnswitchable);
    button.Click(ZPoint{0, 0});
    EXPECT_EQ(shared, -1);
    // The button writes through the address of a local variable and sits in a window that the
    // fixture still holds. Dropping the group here ends that link before the variable goes out of
    // scope.
    button.SetValueGroup(nullptr);
}

TEST_F(ButtonTest, DescriptionsSetSwitchesModalValuesAndBackgrounds)
{
    // The words come in mixed case, and one that is not known gives 0.
    const struct
    {
        const char* modal;
        int32_t value;
    } modal[] = {{"OK", 1}, {"cancel", 2}, {"Yes", 3}, {"no", 4}, {"maybe", 0}, {"", 0}};
    for (const auto& m : modal)
    {
        // A new button for each row keeps a modal value from carrying over to the next.
        ZButton button(nullptr, Text("b"));
        ZXMLNode node;
        controls_test::Parse(node, std::string("<button modalvalue=\"") + m.modal + "\"/>");
        button.LoadFromXML(node);
        EXPECT_EQ(button.GetModalValue(), m.value) << m.modal;
    }
    int32_t shared = 5;
    ZButton grouped(nullptr, Text("g"));
    grouped.SetValueGroup(&shared);
    ZXMLNode off;
    controls_test::Parse(off, "<button switched=\"0\" switchedvalue=\"2\"/>");
    grouped.LoadFromXML(off);
    // Being loaded as switched off does not write to the group when another value is selected: 5
    // stays.
    EXPECT_EQ(shared, 5);
    ZXMLNode on;
    controls_test::Parse(on, "<button switched=\"1\" showbackground=\"0\" switchable=\"1\"/>");
    grouped.LoadFromXML(on);
    // The second description names no switched value, so the 2 comes from the first one, which the
    // button kept.
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(grouped.GetControlType(), ZControlType::NoBackground);
    grouped.SetValueGroup(nullptr);
}

TEST_F(ButtonTest, AFlatButtonFillsByItsStateAndFillAlpha)
{
    ZButton button(nullptr, Text("flat"));
    button.SetShowBackground(false);
    button.SetBounds(0, 0, 4, 4);
    button.SetSwitchable(true);
    button.SetSwitched(true);
    // Paints the background on a cleared 4 x 4 bitmap and returns an inner pixel, so a result of 0
    // means that nothing visible was drawn.
    const auto painted = [&button](uint32_t shape)
    {
        ZBitmap target(4, 4);
        target.Fill(ZColor(0u));
        // Answers every colour query with the one given, so the fill depends on the shape colour
        // and the button's state alone.
        struct ShapeDrawer : ZDrawerToZBitmap
        {
            ShapeDrawer(ZBitmap& t, ZColor s) : ZDrawerToZBitmap(t), shape(s) {}
            ZColor GetColor(int32_t) override { return shape; }
            ZColor shape;
        } drawer(target, ZColor(shape));
        button.PaintBackground(drawer);
        return target.PixelAt(1, 1);
    };
    EXPECT_EQ(painted(0xFFC0C0C0u) & 0x00FFFFFFu, 0u);  // light: black
    // Over the cleared bitmap that is 255 * 230 / 256, about 229, so the bound of 200 leaves room
    // for rounding.
    EXPECT_GT(ZColor(painted(0xFF000000u)).GetRed(), 200);  // black: white at 230 / 256
    // The button is switched on, and the second alpha is the one that applies to it: 0 leaves the
    // pixel untouched although the first is 255.
    button.SetFillAlphas(255, 0);
    EXPECT_EQ(painted(0xFF000000u), 0u);
}

TEST_F(ButtonTest, ARepeaterHeldForOneSecondClicksAtZeroFiveHundredAndNineHundredFiftyMilliseconds)
{
    // Records when each click happens (the click event itself reaches listeners at the next tick).
    struct ZTimedRepeater : ZRepeaterButton
    {
        using ZRepeaterButton::ZRepeaterButton;
        void Click(ZPoint point) override
        {
            times.push_back(int32_t(ZGUIClock::NowMs()));
            ZRepeaterButton::Click(point);
        }
        std::vector<int32_t> times;
    };
    ZTimedRepeater& button = Place<ZTimedRepeater>();
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, 20, 20);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, 20, 20, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    const int32_t start = int32_t(ZGUIClock::NowMs());
    // The press clicks at 0, the first repeat comes after 500 and the next 450 later at 950. No
    // further one falls within the second.
    system_->AdvanceClock(1000);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, 20, 20, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    // A second more with the button up: a repeat that survived the release would add times here.
    system_->AdvanceClock(1000);
    std::vector<int32_t> times;
    for (int32_t t : button.times)
        times.push_back(t - start);
    EXPECT_EQ(times, (std::vector<int32_t>{0, 500, 950}));  // the release adds none
}

TEST_F(ButtonTest, StandardKindsCarryTheirCaptionsAndModalValues)
{
    ZControl parent(nullptr, Text("p"));
    ZButton* ok = ZButton::ZButtonOfKind(&parent, Text("ok"), 0);
    ZButton* close = ZButton::ZButtonOfKind(&parent, Text("close"), 2);
    EXPECT_EQ(ok->GetCaption().GetText().ToUTF8String(), "Ok");
    // The modal value is not the kind's number: kind 0 gives 1, while kind 2 gives 2.
    EXPECT_EQ(ok->GetModalValue(), 1);
    EXPECT_EQ(close->GetModalValue(), 2);
    EXPECT_GE(close->GetMinimumHeight(), 24);
}

class CheckBoxTest : public ButtonTest
{
};

TEST_F(CheckBoxTest, TwoStatesToggleAndThreeStatesCycle)
{
    ZCheckBox& box = Place<ZCheckBox>(ZCaption(Text("Option"), ZTextFlags::VerticalCentre));
    controls_test::EventCounter<ZEvent24> changes(box.GetChangeEvent());
    std::vector<int32_t> states;
    for (int i = 0; i < 3; ++i)
    {
        Click(id_, 20, 20);
        states.push_back(box.GetState());
        system_->AdvanceClock(1000);  // no double click
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(changes.count, 3);
    // A second press soon after is a double click: the box toggles once.
    Click(id_, 20, 20);
    Click(id_, 20, 20);
    // From state 1, one toggle gives 0. Two toggles would have come back to 1.
    EXPECT_EQ(box.GetState(), 0);
    // Back to 1 before the third state is allowed, so the cycle below starts there and runs 2, 0,
    // 1, 2.
    box.Toggle();
    box.SetThreeState(true);
    states.clear();
    for (int i = 0; i < 4; ++i)
    {
        box.Toggle();
        states.push_back(box.GetState());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{2, 0, 1, 2}));
    // Enter toggles too.
    box.SetFocus();
    Key(id_, kVirtualKeyReturn);
    EXPECT_EQ(box.GetState(), 0);
}

TEST_F(CheckBoxTest, RadioGroupsKeepTheLastSetMemberChecked)
{
    ZControl parent(nullptr, Text("p"));
    // Neither box is bound to an outside state and both start checked, so adding the second
    // creates a conflict that the group has to settle.
    auto* a = new ZCheckBox(&parent, Text("a"), ZCaption(), ZCheckBoxBinding{nullptr, 1});
    auto* b = new ZCheckBox(&parent, Text("b"), ZCaption(), ZCheckBoxBinding{nullptr, 1});
    ZCheckBoxGroup group;
    group.Add(*a);
    group.Add(*b);  // the group has a checked member: the new one is unchecked
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(group.GetChecked(), a);
    EXPECT_TRUE(b->IsRadio());
    b->Toggle();
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_EQ(a->GetState(), 0);
    // Connected after the first toggle, so the single change counted below belongs to the second
    // one.
    controls_test::EventCounter<ZEvent24> changes(b->GetChangeEvent());
    b->Toggle();  // clicked again: stays checked, the change event still runs
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(CheckBoxTest, StatesAreNormalisedResetAndStored)
{
    // 5 comes down to 2, but -1 becomes 1, so a negative value is not simply raised to 0.
    const struct
    {
        const char* check;
        int32_t state;
    } cases[] = {{"5", 2}, {"-1", 1}, {"0", 0}, {"1", 1}, {"2", 2}};
    for (const auto& c : cases)
    {
        ZCheckBox box(nullptr, Text("c"));
        ZXMLNode node;
        controls_test::Parse(node, std::string("<checkbox check=\"") + c.check + "\"/>");
        box.LoadFromXML(node);
        EXPECT_EQ(box.GetState(), c.state) << c.check;
    }
    // Declared before the box that writes through its address, so it outlives the box.
    uint8_t outside = 7;
    ZCheckBox linked(nullptr, Text("l"), ZCaption(), ZCheckBoxBinding{&outside, {}});
    EXPECT_EQ(outside, 2);  // normalised in place
    EXPECT_EQ(linked.GetDefaultState(), 2);
    controls_test::EventCounter<ZEvent24> changes(linked.GetChangeEvent());
    linked.ResetToDefault();  // at its default: nothing
    EXPECT_EQ(changes.count, 0);
    linked.Toggle();
    // The toggle goes from 2 round to 0 and is written to the bound variable at once.
    EXPECT_EQ(outside, 0);
    ZXMLNode state;
    state.SetName(Text("state"));
    linked.StoreWindowState(state);
    EXPECT_EQ(controls_test::ToText(state), "<state check=\"0\"/>");
    ZXMLNode empty;
    empty.SetName(Text("state"));
    linked.LoadWindowState(empty);  // no "check": the default
    // The box stood at 0, so the 2 can only come from its default.
    EXPECT_EQ(linked.GetState(), 2);
    // States run from 0 to 2. One beyond them throws, while a valid state with no image set gives
    // null.
    EXPECT_THROW(linked.GetStateImageFor(3), ZException);
    EXPECT_EQ(linked.GetStateImageFor(1), nullptr);
}
}  // namespace
