// A parameter control edited through the offscreen window system: drags coarse and fine with the pointer held in
// place, the wheel, keys, Esc during a drag, the reset, text entry, and the display and value bar it paints.
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/base/ZValueControlTestSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using valuetest::TypedEntry;

class ParameterControlTest : public valuetest::ValueControlFixture
{
protected:
    // 0 .. 1 from 0.5: a fine step of 0.00025, a coarse one of 0.0025.
    ZBoundDouble value_{ZValueBinding<double>(0.5), 0, 1};
    // 0 .. 4 (5 steps), default 0.
    ZBoundInt stepped_{ZValueBinding<int32_t>(0), 0, 4};
    // A point inside the control in window coordinates. The cursor checks name the same point as
    // (40, 15) in the control's own coordinates.
    static constexpr int32_t kX = kLeft + 40;
    static constexpr int32_t kY = kTop + 15;
};

// Ten pixels up are 10 x 16 x 0.00025 = 0.04, so 0.5 becomes 0.54. Upward moves raise the value
// and downward ones lower it.
TEST_F(ParameterControlTest, AVerticalDragMovesSixteenFineStepsAPixelWithThePointerHeldInPlace)
{
    ZParameterControl& control = OpenControl(&value_);
    Press(kX, kY);
    EXPECT_TRUE(control.IsDragging());
    EXPECT_EQ(control.GetCursorAt(ZPoint{40, 15}), ZCursorKind::Hidden);
    MoveHeld(kX, kY - 10);
    EXPECT_NEAR(value_.Get(), 0.54, 1e-12);
    // The pointer went back where the drag began, so the next move counts from there.
    EXPECT_EQ(system_->GetCursorPosition(), (ZPoint{kX, kY}));
    // Five pixels above the start add 0.02. Counted from the previous position, kY - 10, the same
    // move would go down and give 0.52 instead of 0.56.
    MoveHeld(kX, kY - 5);
    EXPECT_NEAR(value_.Get(), 0.56, 1e-12);
    MoveHeld(kX, kY + 20);
    EXPECT_NEAR(value_.Get(), 0.48, 1e-12);
    Release(kX, kY);
    EXPECT_FALSE(control.IsDragging());
    EXPECT_EQ(control.GetCursorAt(ZPoint{40, 15}), ZCursorKind::ResizeVertical);
}

TEST_F(ParameterControlTest, CtrlAndTheMiddleButtonDragFourStepsAPixel)
{
    OpenControl(&value_);
    Press(kX, kY);
    // Ctrl is held in the move but not in the press, so the finer rate is chosen by the move: 10 x
    // 4 x 0.00025 = 0.01.
    MoveHeld(kX, kY - 10, kModifierCtrl);
    EXPECT_NEAR(value_.Get(), 0.51, 1e-12);
    Release(kX, kY);
    Press(kX, kY, 0, ZMouseButton::Middle);
    // The middle button drags at the fine rate without Ctrl: 20 x 4 x 0.00025 = 0.02 on top of
    // 0.51. The last argument replaces the left button's bit that a move carries by default.
    MoveHeld(kX, kY - 20, 0, kModifierMiddle);
    EXPECT_NEAR(value_.Get(), 0.53, 1e-12);
    Release(kX, kY, 0, ZMouseButton::Middle);
}

// Five steps: 200 units a step, 4 units a pixel; the units carry from move to move.
TEST_F(ParameterControlTest, AStepDragCarriesItsUnits)
{
    ZParameterControl& control = OpenControl(&stepped_);
    EXPECT_EQ(control.GetDragResolution(), 200);
    Press(kX, kY + 10);
    // 49 pixels give 196 units, four short of a step, so the value stays at 0.
    MoveHeld(kX, kY + 10 - 49);
    EXPECT_EQ(stepped_.Get(), 0);
    // The pointer is back at the start, so this is a move of one pixel. Its 4 units join the 196
    // carried over and complete the step of 200.
    MoveHeld(kX, kY + 10 - 1);
    EXPECT_EQ(stepped_.Get(), 1);
    Release(kX, kY);

    // With 600 steps a single unit makes a step. The resolution follows the value object the
    // control holds at the moment.
    ZBoundInt many{ZValueBinding<int32_t>(0), 0, 599};
    control.SetValueObject(&many, false);
    EXPECT_EQ(control.GetDragResolution(), 1);
}

TEST_F(ParameterControlTest, EscapeDuringADragRestoresTheStartAndTheDragGoesOn)
{
    ZParameterControl& control = OpenControl(&value_);
    Press(kX, kY);
    MoveHeld(kX, kY - 10);
    EXPECT_NEAR(value_.Get(), 0.54, 1e-12);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(value_.Get(), 0.5);
    EXPECT_TRUE(control.IsDragging());
    // The 0.04 dragged before Escape is gone for good: the new 0.02 counts from the restored 0.5,
    // not from 0.54.
    MoveHeld(kX, kY - 5);
    EXPECT_NEAR(value_.Get(), 0.52, 1e-12);
    Release(kX, kY);
    // Without a drag Escape goes on to the window.
    Key(kVirtualKeyEscape);
    // Escape restores a value during a drag alone; here it would otherwise have gone back to 0.5.
    EXPECT_NEAR(value_.Get(), 0.52, 1e-12);
}

TEST_F(ParameterControlTest, TheWheelAndTheKeysStep)
{
    OpenControl(&value_);
    const struct
    {
        const char* what;
        int32_t delta;
        // Zero marks a wheel case; the loop sends delta then, and the key otherwise.
        int32_t key;
        uint32_t keys;
        double change;
    } cases[] = {
        {"wheel 120", 120, 0, 0, 4 * 0.00025},    {"wheel 60", 60, 0, 0, 4 * 0.00025},
        {"wheel -240", -240, 0, 0, -8 * 0.00025}, {"wheel with shift", 120, 0, kModifierShift, 0},
        {"up", 0, 0x26, 0, 10 * 0.00025},         {"ctrl right", 0, 0x27, kModifierCtrl, 0.00025},
        {"down", 0, 0x28, 0, -10 * 0.00025},      {"ctrl left", 0, 0x25, kModifierCtrl, -0.00025},
    };
    for (const auto& c : cases)
    {
        // Each case starts from 0.5 again, so its change does not depend on the cases before it.
        // Wheel deltas of 60 and 120 both move four fine steps, while -240 moves eight down.
        value_.Set(0.5);
        if (c.key == 0)
            Wheel(c.delta, c.keys);
        else
            Key(c.key, c.keys);
        EXPECT_NEAR(value_.Get(), 0.5 + c.change, 1e-12) << c.what;
    }
    Key(0x23);  // End
    EXPECT_DOUBLE_EQ(value_.Get(), 1.0);
    Key(0x24);  // Home
    EXPECT_DOUBLE_EQ(value_.Get(), 0.0);
}

TEST_F(ParameterControlTest, CtrlRightClickResetsAndAReleaseNotPressedHereDoesNothing)
{
    OpenControl(&value_);
    // Setting the value leaves the default alone: the reset below returns to 0.5, which the value
    // was bound with.
    value_.Set(0.9);
    Press(kX, kY, kModifierCtrl, ZMouseButton::Right);
    Release(kX, kY, kModifierCtrl, ZMouseButton::Right);
    EXPECT_DOUBLE_EQ(value_.Get(), 0.5);

    value_.Set(0.9);
    // With a press before it, a Shift click would ask for a typed value. A release on its own must
    // not.
    Mouse(ZNativeEventKind::ButtonUp, kX, kY, ZMouseButton::Left, kModifierShift);
    EXPECT_TRUE(TypedEntry::requests().empty());
}

TEST_F(ParameterControlTest, ADoubleClickOrShiftClickTakesATypedValue)
{
    ZParameterControl& control = OpenControl(&value_);
    Mouse(ZNativeEventKind::DoubleClick, kX, kY, ZMouseButton::Left, kModifierLeft);
    ASSERT_EQ(TypedEntry::requests().size(), 1u);
    EXPECT_EQ(TypedEntry::requests()[0].title.ToUTF8String(), "Enter new value");
    EXPECT_EQ(TypedEntry::requests()[0].text.ToUTF8String(), "0.5000");
    EXPECT_NE(control.GetTextDialog(), nullptr);
    // The entry stays usable after a value is taken: the second text goes in without another
    // request, as the count of two at the end confirms.
    TypedEntry::Type("0.25");
    EXPECT_DOUBLE_EQ(value_.Get(), 0.25);
    // Out of range is clamped; text that is no number leaves the value to the value object's rules.
    TypedEntry::Type("7");
    EXPECT_DOUBLE_EQ(value_.Get(), 1.0);

    // Shift turns the press into a request for text, so no drag may begin.
    Press(kX, kY, kModifierShift);
    EXPECT_FALSE(control.IsDragging());
    Release(kX, kY, kModifierShift);
    EXPECT_EQ(TypedEntry::requests().size(), 2u);
}

TEST_F(ParameterControlTest, EditFlagsChooseCyclingAndTheCursor)
{
    ZParameterControl& control = OpenControl(&stepped_);
    control.SetEditFlags(ZParameterControl::kClickCycles);
    EXPECT_EQ(control.GetCursorAt(ZPoint{1, 1}), ZCursorKind::Hand);
    Press(kX, kY);
    Release(kX, kY);
    EXPECT_EQ(stepped_.Get(), 1);
    // With kClickCycles this click steps back instead of resetting. One press could not tell the
    // two apart, since both lead from 1 to 0; the second wraps round to 4.
    Press(kX, kY, kModifierCtrl, ZMouseButton::Right);
    Press(kX, kY, kModifierCtrl, ZMouseButton::Right);
    EXPECT_EQ(stepped_.Get(), 4);  // -1 from 1 and -1 again: 0, then 4
    control.SetEditFlags(ZParameterControl::kDragHorizontal);
    EXPECT_EQ(control.GetCursorAt(ZPoint{1, 1}), ZCursorKind::ResizeHorizontal);
}

TEST_F(ParameterControlTest, EveryEditFiresTheChangeEventAndTheCaptionShowsTheValue)
{
    struct Counter : ZWatchList
    {
        void OnChange(ZEvent24::PayloadType*) { ++changes; }
        int32_t changes = 0;
    } counter;
    ZParameterControl& control = OpenControl(&value_);
    control.GetChangeEvent().Connect(&counter, &Counter::OnChange);
    EXPECT_EQ(control.GetCaption().GetText().ToUTF8String(), "0.5000");
    Wheel(120);
    Key(0x26);
    EXPECT_EQ(counter.changes, 2);
    // The wheel adds 4 and the Up key 10 fine steps: 14 x 0.00025 = 0.0035. The caption is current
    // without a repaint in between.
    EXPECT_EQ(control.GetCaption().GetText().ToUTF8String(), "0.5035");
}

TEST_F(ParameterControlTest, UsageLinesForTheHelp)
{
    ZParameterControl& control = OpenControl(&value_);
    ZXMLNode help;
    control.StoreHelp(help);
    EXPECT_EQ(help.GetChildCount(), 7);
    // Clears this one option and keeps the others, so the missing line is the one about text
    // entry.
    control.SetOptions(control.GetOptions() & ~ZValueControl::kTextEntryAllowed);
    ZXMLNode shorter;
    control.StoreHelp(shorter);
    EXPECT_EQ(shorter.GetChildCount(), 6);
    EXPECT_EQ(shorter.GetFirstChild()->GetValue().ToString().ToUTF8String(),
              "<control>Click and drag using the left mouse button</control> to change the value.");
}

// ---- Painting with a style ----

class ValueBarTest : public styletest::StyleGuiFixture
{
protected:
    // The windows must have dropped the style by then, which is why the test ends with
    // SetStyle(nullptr).
    void ReleaseStyles() override { style_.reset(); }
    std::unique_ptr<styletest::ZPlainStyle> style_ = std::make_unique<styletest::ZPlainStyle>();
};

// The bar spans from the default's position to the value's across the inner rectangle: left + rint(p x width), ties to
// even (0.25 of 98 is 24).
TEST_F(ValueBarTest, TheValueBarRunsFromTheDefaultToTheValue)
{
    // Full alpha keeps the bar from blending with the black box behind it, so its pixels can be
    // compared exactly.
    style_->LoadText("ValueButtonAlpha='255' ValueButtonColorize='0'");
    ZBoundDouble value{ZValueBinding<double>(0.0), 0, 1};
    ZControl& window = MakeWindow(120, 40);
    (new gui_test::ZTestBox(&window, "back", ZColor(0xFF000000u)))->SetBounds(0, 0, 120, 40);
    auto* control = new ZParameterControl(&window, ZString("bar"), &value, false);
    control->SetControlType(ZControlType::NoBackground);
    control->SetBounds(10, 10, 101, 20);
    control->SetValueButtonAlpha(-1);
    const uint64_t id = Open(window);
    window.GetPaintHook().SetStyle(style_.get());
    const struct
    {
        double value;
        ZRect bar;
    } cases[] = {{0.0, {1, 3, 1, 16}}, {0.25, {1, 3, 25, 16}}, {0.5, {1, 3, 50, 16}}, {1.0, {1, 3, 99, 16}}};
    // The inner rectangle runs from 1 to 99, a span of 98. For 0.5 the right edge is 1 + 49 = 50;
    // for 0.0 both edges are 1, since value and default coincide.
    for (const auto& c : cases)
    {
        value.Set(c.value);
        // The value is set on the object directly, so the control is told to bring its display and
        // bar up to date.
        control->InvalidateValue();
        ZRect bar = control->GetValueBarRect();
        // Own coordinates inside the plain style's inner borders (1, 3).
        EXPECT_EQ(bar, c.bar) << c.value;
    }
    value.Set(0.5);
    control->InvalidateValue();
    window.Invalidate();
    Tick();
    const ZBitmap& screen = *system_->GetScreen(id);
    const ZColor bar = style_->GetValueButtonColor(*control, -1, -1);
    ASSERT_EQ(bar.GetAlpha(), 255);
    EXPECT_EQ(screen.PixelAt(10 + 1, 10 + 3), bar.GetARGB());
    // The right and bottom edges of the bar's rectangle belong to it: with {1, 3, 50, 16} the
    // pixel at 50, 16 is painted, and the one at 51 still shows the box.
    EXPECT_EQ(screen.PixelAt(10 + 50, 10 + 16), bar.GetARGB());
    EXPECT_EQ(screen.PixelAt(10 + 51, 10 + 16), 0xFF000000u);
    EXPECT_EQ(screen.PixelAt(10 + 1, 10 + 2), 0xFF000000u);
    window.GetPaintHook().SetStyle(nullptr);
}
}  // namespace
