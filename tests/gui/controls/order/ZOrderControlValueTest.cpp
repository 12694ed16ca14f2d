// The order control's model and base: the permutation numbering that one parameter value stores, the items' layout
// along the axis, dragging an item across the others (one gesture, the value following each reordering), the
// arrow keys, the items' switches toggled by a double click, and a switched-off item's faded fill.
#include "library/gui/controls/order/ZOrderControlValue.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/order/ZOrderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<int32_t> OrderOf(const ZOrderState& state)
{
    std::vector<int32_t> order;
    for (int32_t p = 0; p < state.GetItemCount(); ++p)
        order.push_back(state.GetItemAt(p));
    return order;
}

ZOrderState StateOf(int32_t n, int32_t index)
{
    ZOrderState state;
    state.SetItemCount(n);
    state.SetIndex(index);
    return state;
}
}  // namespace

TEST(ZOrderState, IndicesDecodeAndEncodeInMixedRadix)
{
    const struct
    {
        int32_t n;
        double value;
        std::vector<int32_t> order;
        int32_t index;
    } cases[] = {
        // Twelve items at 1.0: every digit at its maximum.
        {12, 1.0, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 479001599},
        // Four items at 1.0: 479001599 acts as 479001599 mod 24 = 23.
        {4, 1.0, {3, 2, 1, 0}, 479001599},
        {3, 2 / ZOrderState::kIndexRange, {2, 0, 1}, 2},
        {3, 0.0, {0, 1, 2}, 0},
        {2, 1 / ZOrderState::kIndexRange, {1, 0}, 1},
        {3, -0.5, {0, 1, 2}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.n) + " items at " + std::to_string(c.value));
        const ZOrderState state = StateOf(c.n, ZOrderState::IndexOfValue(c.value));
        EXPECT_EQ(OrderOf(state), c.order);
        EXPECT_EQ(state.GetIndex(), c.index);
    }
    // Every order of five items reads back from its value.
    for (int32_t index = 0; index < 120; ++index)
    {
        ZOrderState state = StateOf(5, index);
        const std::vector<int32_t> order = OrderOf(state);
        ZOrderState back = StateOf(5, ZOrderState::IndexOfValue(state.GetValue()));
        EXPECT_EQ(OrderOf(back), order) << index;
        state.MoveItem(0, 0);  // no move keeps the index
        EXPECT_EQ(state.GetIndex(), index);
    }
    // The largest index survives the value's round trip.
    EXPECT_EQ(ZOrderState::IndexOfValue(StateOf(12, 479001599).GetValue()), 479001599);
}

TEST(ZOrderState, MovingAnItemReencodesAndACountResetsTheOrder)
{
    // The first of three onto the third: (1, 0, 2), index 1, then (1, 2, 0): digits (1, 1, 0), index 4.
    ZOrderState state = StateOf(3, 0);
    state.MoveItem(0, 1);
    EXPECT_EQ(OrderOf(state), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(state.GetIndex(), 1);
    state.MoveItem(1, 2);
    EXPECT_EQ(OrderOf(state), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(state.GetIndex(), 4);
    EXPECT_DOUBLE_EQ(state.GetValue(), 4 * (1 / ZOrderState::kIndexRange));
    state.MoveItem(2, 0);  // backwards
    EXPECT_EQ(OrderOf(state), (std::vector<int32_t>{0, 1, 2}));
    state.MoveItem(-1, 2);  // outside: nothing
    state.MoveItem(0, 3);
    EXPECT_EQ(state.GetIndex(), 0);
    ZOrderState reordered = StateOf(5, 77);
    reordered.SetItemCount(5);
    EXPECT_EQ(OrderOf(reordered), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(reordered.GetIndex(), 0);
    EXPECT_EQ(reordered.GetItemAt(5), -1);
}

namespace
{
// A binding that records the control's gestures and edits.
class RecordingBinding : public ZValueControlBinding
{
public:
    explicit RecordingBinding(std::vector<std::string>& log) : log_(log) {}
    ZBoundValue& GetDisplayValue() override { return value; }
    void OnGestureBegin(ZValueControl&) override { log_.push_back("begin"); }
    void OnValueEdited(ZValueControl&) override
    {
        log_.push_back("edit " + std::to_string(ZOrderState::IndexOfValue(value.GetPosition())));
    }
    void OnGestureEnd(ZValueControl&) override { log_.push_back("end"); }
    ZBoundDouble value;

private:
    std::vector<std::string>& log_;
};

struct OrderFixture : ::testing::Test
{
    // Three items of 40 pixels with gaps of 2 in a row of 124 (the window's scale is 1), the value at the index.
    ZOrderControlValue& Make(int32_t index, bool vertical = false)
    {
        control = std::make_unique<ZOrderControlValue>(nullptr, ZString("order"), nullptr);
        auto binding = std::make_unique<RecordingBinding>(log);
        binding->value.SetPosition(index / ZOrderState::kIndexRange);
        control->SetBinding(std::move(binding));
        for (const char* caption : {"A", "B", "C"})
            control->AddItem(ZString(caption), ZColor(0xFF3070D0u));
        control->SetItemCount(3);
        control->SetBounds(0, 0, vertical ? 30 : 124, vertical ? 124 : 30);
        if (vertical)
            control->SetFlags(ZOrderControlValue::kVertical);
        return *control;
    }
    bool Send(ZInputKind kind, int32_t x, int32_t y, int32_t key = 0)
    {
        ZInputEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = kind == ZInputKind::MouseMove || kind == ZInputKind::KeyDown || kind == ZInputKind::KeyUp
                           ? ZMouseButton::None
                           : ZMouseButton::Left;
        event.virtualKey = key;
        return control->OnInputEvent(event);
    }
    std::vector<int32_t> Order() const
    {
        control->UpdateFromParameter();
        return OrderOf(control->GetOrder());
    }
    ZBitmap Paint() const
    {
        ZBitmap bitmap(control->GetWidth(), control->GetHeight());
        bitmap.Fill(ZColor(0xFF000000u));
        ZDrawerToZBitmap drawer(bitmap);
        control->Paint(drawer, ZRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1});
        return bitmap;
    }

    std::vector<std::string> log;
    std::unique_ptr<ZOrderControlValue> control;
};
using ZOrderControlValueTest = OrderFixture;
}  // namespace

TEST_F(ZOrderControlValueTest, ItemsShareTheLengthAlongTheAxis)
{
    Make(0);
    EXPECT_EQ(control->GetItemRect(0), (ZRect{0, 0, 39, 29}));
    EXPECT_EQ(control->GetItemRect(1), (ZRect{42, 0, 81, 29}));
    EXPECT_EQ(control->GetItemRect(2), (ZRect{84, 0, 123, 29}));
    EXPECT_TRUE(control->GetItemRect(3).IsEmpty());
    // 125 - 4 = 121: the rest of the division goes to the last items.
    control->SetBounds(0, 0, 30, 125);
    control->SetFlags(ZOrderControlValue::kVertical);
    EXPECT_EQ(control->GetItemRect(0), (ZRect{0, 0, 29, 39}));
    EXPECT_EQ(control->GetItemRect(1), (ZRect{0, 42, 29, 81}));
    EXPECT_EQ(control->GetItemRect(2), (ZRect{0, 84, 29, 124}));
}

TEST_F(ZOrderControlValueTest, DraggingTheFirstItemOntoTheThirdIsOneGesture)
{
    Make(0);
    EXPECT_TRUE(Send(ZInputKind::MouseDown, 10, 10));
    EXPECT_EQ(control->GetCurrentPosition(), 0);
    EXPECT_TRUE(control->IsDragging());
    EXPECT_TRUE(log.empty());  // a press alone edits nothing
    Send(ZInputKind::MouseMove, 30, 10);  // still over its own place
    EXPECT_TRUE(log.empty());
    Send(ZInputKind::MouseMove, 50, 10);  // into the second item: (1, 0, 2)
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(control->GetCurrentPosition(), 1);
    Send(ZInputKind::MouseMove, 100, 10);  // into the third: (1, 2, 0)
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(control->GetCurrentPosition(), 2);
    Send(ZInputKind::MouseUp, 100, 10);
    EXPECT_FALSE(control->IsDragging());
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "edit 1", "edit 4", "end"}));
    // A move without the button held changes nothing.
    log.clear();
    Send(ZInputKind::MouseMove, 10, 10);
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_TRUE(log.empty());
}

TEST_F(ZOrderControlValueTest, TheValueSetsTheOrderAndADraggedItemFollowsThePointer)
{
    Make(2);  // (2, 0, 1)
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 0, 1}));
    const ZBitmap still = Paint();
    Send(ZInputKind::MouseDown, 100, 10);  // item 1, grabbed 16 pixels into it
    Send(ZInputKind::MouseMove, 110, 10);  // past the end: held inside the control
    const ZBitmap held = Paint();
    // The current item's outline on both of its place's edges, its fill as before.
    EXPECT_EQ(held.PixelAt(85, 15), held.PixelAt(121, 15));
    EXPECT_NE(held.PixelAt(85, 15), still.PixelAt(85, 15));
    EXPECT_EQ(held.PixelAt(104, 15), still.PixelAt(104, 15));
    Send(ZInputKind::MouseMove, 60, 10);  // into the middle item: (2, 1, 0), index 2 + 3 x 1 = 5
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 1, 0}));
    const ZBitmap dragged = Paint();
    // The dragged item's leading edge is at 60 - 16 = 44, not at its place's 42.
    EXPECT_NE(dragged.PixelAt(42, 15), dragged.PixelAt(45, 15));
    Send(ZInputKind::MouseUp, 60, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "edit 5", "end"}));
}

TEST_F(ZOrderControlValueTest, ArrowsChooseTheCurrentItemWithinTheEnds)
{
    Make(0, true);
    EXPECT_TRUE(Send(ZInputKind::KeyDown, 0, 0, kVirtualKeyLeft));  // at position 0: handled, nothing changes
    EXPECT_EQ(control->GetCurrentPosition(), 0);
    EXPECT_TRUE(Send(ZInputKind::KeyDown, 0, 0, kVirtualKeyRight));
    EXPECT_TRUE(Send(ZInputKind::KeyDown, 0, 0, kVirtualKeyRight));
    EXPECT_TRUE(Send(ZInputKind::KeyDown, 0, 0, kVirtualKeyRight));
    EXPECT_EQ(control->GetCurrentPosition(), 2);
    EXPECT_TRUE(Send(ZInputKind::KeyUp, 0, 0, kVirtualKeyRight));
    // Vertical: a press picks the item along y.
    Send(ZInputKind::MouseDown, 5, 50);
    EXPECT_EQ(control->GetCurrentPosition(), 1);
    Send(ZInputKind::MouseUp, 5, 50);
    EXPECT_TRUE(log.empty());  // choosing is not an edit of the order
}

TEST_F(ZOrderControlValueTest, ADoubleClickTogglesAnItemsSwitchAndFadesIt)
{
    Make(0);
    ordertest::OrderSwitch first;
    control->AddSwitch(&first);
    control->AddSwitch(nullptr);  // the second has an empty entry, the third none
    int32_t refreshes = 0;
    control->SetSwitchChangedHandler([&] { ++refreshes; });
    const uint32_t on = Paint().PixelAt(20, 2);
    EXPECT_TRUE(Send(ZInputKind::DoubleClick, 20, 10));
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(control->IsItemEnabled(0));
    EXPECT_TRUE(control->IsItemEnabled(1));
    EXPECT_TRUE(control->IsItemEnabled(2));
    // Off: the fill at ((80 + 1) x 160) >> 8 = 50 of the colour's full alpha, the current item's 160 before.
    control->SetCurrentPosition(1, false);
    const ZBitmap faded = Paint();
    EXPECT_NE(faded.PixelAt(20, 2), on);
    ZBitmap expected(1, 1);
    expected.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap drawer(expected);
    drawer.FillRectangle(ZRect{0, 0, 0, 0}, ZColor(0x323070D0u), ZBlendMode::AlphaBlend);
    EXPECT_EQ(faded.PixelAt(20, 2), expected.PixelAt(0, 0));
    // An empty entry toggles nothing but is handled; beyond the entries a double click acts as a press.
    EXPECT_TRUE(Send(ZInputKind::DoubleClick, 60, 10));
    EXPECT_EQ(control->GetCurrentPosition(), 1);
    EXPECT_TRUE(Send(ZInputKind::DoubleClick, 100, 10));
    EXPECT_EQ(control->GetCurrentPosition(), 2);
    EXPECT_TRUE(control->IsDragging());
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(log.empty());
}
