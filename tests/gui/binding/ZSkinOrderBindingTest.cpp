// The skinned order control bound to a multiparameter through the offscreen window system: a drag across the items
// is one begin, a perform for each reordering and one end, the multiparameter holding the order's index, and an
// order or an item's switch set elsewhere repaints only the control at the next tick.
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "tests/gui/binding/ZSkinBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class SkinOrderBindingTest : public skinbinding::SkinBindingFixture
{
protected:
    // The items at the editor's 1x at (10, 10), half the width and 40 high; three in 300: 298 pixels after the
    // two 1-pixel gaps, 99, 99 and 100.
    void OpenEditor(const char* items = "Early;Late;Post", int32_t width = 600)
    {
        ZControl& window = NewWindow(width / 2 + 40, 80);
        skinlayout::Parse(layout_, "<l><c target='3' type='order' size='" + std::to_string(width) + ",80' items='" +
                                       items + "' round='8' color='E8ECF0'/></l>");
        order_ = new ZSkinOrderControl(&window, ZString("order"), nullptr);
        order_->LoadFromXML(skinlayout::FirstElement(layout_), &skinlayout::ProductImages());
        order_->SetBounds(kLeft, kTop, width / 2, 40);
        order_->SetScale(ZSkinScale{0.5, 0.5});
        ZParameterBinding::Bind(*order_, Mp(2), *bindings_);
        OpenWindow();
        Tick();
        adapter_.calls.clear();
    }
    std::vector<int32_t> Order() const
    {
        order_->UpdateFromParameter();
        std::vector<int32_t> order;
        for (int32_t p = 0; p < order_->GetOrder().GetItemCount(); ++p)
            order.push_back(order_->GetItemAt(p));
        return order;
    }

    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 10;
    ZXMLNode layout_;
    ZSkinOrderControl* order_ = nullptr;
};

TEST_F(SkinOrderBindingTest, ADragAcrossTheItemsIsOneEditOfTheOrder)
{
    // Twelve items of 29 or 30 pixels in 360: the last one dragged left across two others.
    OpenEditor("A;B;C;D;E;F;G;H;I;J;K;L", 720);
    // The default 0.5 is index 12! / 2: (0, ..., 9, 11, 10).
    ASSERT_EQ(order_->GetItemAt(11), 10);
    const ZRect last = order_->GetItemRect(11);
    ASSERT_EQ(last.right, 359);
    Press(kLeft + last.left + 10, kTop + 20);
    EXPECT_TRUE(adapter_.calls.empty());
    // Over the eleventh place: the identity, index 0; over the tenth: (..., 8, 10, 9, 11), index 12! / 6.
    MoveHeld(kLeft + order_->GetItemRect(10).left + 10, kTop + 20);
    EXPECT_EQ(Value(2), 0);
    MoveHeld(kLeft + order_->GetItemRect(9).left + 10, kTop + 20);
    Release(kLeft + order_->GetItemRect(9).left + 10, kTop + 20);
    EXPECT_EQ(adapter_.calls, Edit(rows_[2], 2));
    EXPECT_NEAR(Value(2), 79833600 / ZOrderState::kIndexRange, 1e-12);
    EXPECT_EQ(order_->GetItemAt(9), 10);
    EXPECT_EQ(order_->GetItemAt(10), 9);
    EXPECT_EQ(order_->GetItemAt(11), 11);
    // A click without a move, and the arrows, choose an item without an edit.
    adapter_.calls.clear();
    system_->AdvanceClock(1000);
    Press(kLeft + 10, kTop + 20);
    Release(kLeft + 10, kTop + 20);
    order_->SetFocus();
    Key(kVirtualKeyRight);
    EXPECT_EQ(order_->GetCurrentPosition(), 1);
    EXPECT_TRUE(adapter_.calls.empty());
}

// The multiparameter takes no change under 1e-8 and the host is sent none (both as their owners have it), which
// 1 / 479001599 per index step lies under: such a reordering does not happen, and the control shows the order the
// multiparameter holds.
TEST_F(SkinOrderBindingTest, AReorderingTheMultiparameterCannotHoldShowsTheOrderItHolds)
{
    OpenEditor("Early;Late;Post", 600);
    Press(kLeft + 20, kTop + 20);
    MoveHeld(kLeft + 120, kTop + 20);  // (1, 0, 2): from 0.5 (the identity of three) to index 1
    MoveHeld(kLeft + 250, kTop + 20);  // (1, 2, 0) would be index 4: 3 x 2.1e-9 away
    Release(kLeft + 250, kTop + 20);
    EXPECT_EQ(adapter_.calls, Edit(rows_[2], 1));
    EXPECT_NEAR(Value(2), 1 / ZOrderState::kIndexRange, 1e-15);
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(SkinOrderBindingTest, AnOrderSetElsewhereRepaintsOnlyTheControl)
{
    OpenEditor();
    const uint32_t before = system_->GetScreen(id_)->PixelAt(kLeft + 40, kTop + 30);
    Mp(2).GetValueParameter().SetNormalized(5 / ZOrderState::kIndexRange);  // (2, 1, 0)
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{kLeft, kTop, kLeft + 299, kTop + 39}));
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 1, 0}));
    // The first place now shows the third item's green.
    EXPECT_NE(system_->GetScreen(id_)->PixelAt(kLeft + 40, kTop + 30), before);
    EXPECT_TRUE(adapter_.calls.empty());
}
TEST_F(SkinOrderBindingTest, ASwitchChangedElsewhereRepaintsOnlyTheControl)
{
    OpenEditor();
    order_->AddSwitch(&Mp(3).GetValueParameter());  // the first item's
    Mp(3).GetValueParameter().SetNormalized(1);
    Tick();
    const uint32_t on = system_->GetScreen(id_)->PixelAt(kLeft + 40, kTop + 30);
    Mp(3).GetValueParameter().SetNormalized(0);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{kLeft, kTop, kLeft + 299, kTop + 39}));
    EXPECT_FALSE(order_->IsItemEnabled(0));
    EXPECT_NE(system_->GetScreen(id_)->PixelAt(kLeft + 40, kTop + 30), on);  // faded
    EXPECT_TRUE(adapter_.calls.empty());
}
}  // namespace
