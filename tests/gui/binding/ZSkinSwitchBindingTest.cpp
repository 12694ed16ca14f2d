// The skinned item switch bound to multiparameters through the offscreen window system: each click reaches the
// host as one begin, perform and end, a press on a transparent corner reaches the control beneath, and a
// multiparameter changed elsewhere repaints only its switch at the next tick.
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "tests/gui/binding/ZSkinBindingTestSupport.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class SkinSwitchBindingTest : public skinbinding::SkinBindingFixture
{
protected:
    void SetUp() override
    {
        skinbinding::SkinBindingFixture::SetUp();
        // Two frames, the second one transparent in its left half.
        images_.Add("HalfStrip", 64, 128,
                    [](int32_t x, int32_t y) { return y < 64 || x >= 32 ? ZColor(0xFF5C99D6u) : ZColor(0u); });
    }
    ZSkinItemSwitch& Place(ZControl& window, int32_t index, ZPoint at, double scale)
    {
        auto* control = new ZSkinItemSwitch(&window, ZString("switch"), nullptr, false);
        control->LoadFromXML(skinlayout::Element(layout_, index), &images_.registry);
        control->SetBounds(at.x, at.y, RoundSkin(control->GetWidth() * scale), RoundSkin(control->GetHeight() * scale));
        control->SetScale(ZSkinScale{scale, scale});
        return *control;
    }
    // The product's link switch (64 x 64 frames at the editor's 1x: 32 x 32) at (10, 10) on multiparameter 0; a
    // three-cell switch (150 x 20) at (60, 10) on multiparameter 1; and over the cells, the half transparent
    // strip (20, 10, 32 x 32) on multiparameter 0, which lets presses through its left half.
    void OpenEditor(bool withOverlay = false)
    {
        ZControl& window = NewWindow(240, 80);
        skinlayout::Parse(layout_, "<l><c type='switch' image='SwitchLink'/><c type='switch' rectenable='1' "
                                   "size='150,20' count='3' rectcolor0='2A3038' rectcolor1='D65CD6' "
                                   "clickswitch='0'/><c type='switch' image='HalfStrip' minclickalpha='128'/></l>");
        link_ = &Place(window, 0, ZPoint{10, 10}, 0.5);
        cells_ = &Place(window, 1, ZPoint{60, 10}, 1);
        ZParameterBinding::Bind(*link_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*cells_, plugin_.host.Get(1), *bindings_);
        if (withOverlay)
        {
            overlay_ = &Place(window, 2, ZPoint{60, 0}, 0.5);
            ZParameterBinding::Bind(*overlay_, plugin_.host.Get(0), *bindings_);
        }
        OpenWindow();
        Tick();
        adapter_.calls.clear();
    }
    void Click(int32_t x, int32_t y, ZMouseButton button = ZMouseButton::Left, uint32_t keys = 0)
    {
        Press(x, y, keys, button);
        Release(x, y, keys, button);
        system_->AdvanceClock(1000);  // no double click with the next one
    }
    skintest::SkinImages images_;
    ZXMLNode layout_;
    ZSkinItemSwitch* link_ = nullptr;
    ZSkinItemSwitch* cells_ = nullptr;
    ZSkinItemSwitch* overlay_ = nullptr;
};

TEST_F(SkinSwitchBindingTest, EveryClickIsOneBeginPerformAndEnd)
{
    OpenEditor();
    int32_t switchedOn = 0;
    struct Counter : ZWatchList
    {
        int32_t* count;
        void OnSwitchOn(ZEvent24::PayloadType*) { ++*count; }
    } counter;
    counter.count = &switchedOn;
    link_->GetSwitchOnEvent().Connect(&counter, &Counter::OnSwitchOn);

    // The link switch steps from its state 0 (0.5 rounds to even) to 1, then back.
    Click(20, 20);
    EXPECT_EQ(Value(0), 1);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));
    EXPECT_EQ(switchedOn, 1);
    adapter_.calls.clear();
    Click(20, 20);
    EXPECT_EQ(Value(0), 0);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));
    EXPECT_EQ(switchedOn, 1);
    // A right click steps back; it fires nothing.
    adapter_.calls.clear();
    Click(20, 20, ZMouseButton::Right);
    EXPECT_EQ(Value(0), 1);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));
    EXPECT_EQ(switchedOn, 1);

    // The cells choose directly: the third cell, then the first.
    adapter_.calls.clear();
    Click(60 + 120, 15);
    EXPECT_EQ(Value(1), 1);
    EXPECT_EQ(adapter_.calls, Edit(rows_[1]));
    adapter_.calls.clear();
    Click(60 + 10, 15);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(adapter_.calls, Edit(rows_[1]));
    // Choosing what it holds already sends nothing.
    adapter_.calls.clear();
    Click(60 + 10, 15);
    EXPECT_TRUE(adapter_.calls.empty());
    // Wheel and keys do not edit a switch.
    cells_->SetFocus();
    Wheel(120);
    Key(kVirtualKeyUp);
    EXPECT_TRUE(adapter_.calls.empty());
    EXPECT_EQ(Value(1), 0);
}

TEST_F(SkinSwitchBindingTest, APressOnATransparentCornerReachesTheControlBeneath)
{
    OpenEditor(true);
    // The overlay's right half is its own: multiparameter 0 steps.
    Click(60 + 24, 8);
    EXPECT_EQ(Value(0), 1);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));
    // Its left half lets the press through to the cells (their first one), and the release follows it there.
    adapter_.calls.clear();
    Click(60 + 5, 15);
    EXPECT_EQ(Value(0), 1);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(adapter_.calls, Edit(rows_[1]));
    // Over the transparent half the overlay shows no cursor of its own: the window's arrow above the cells.
    Mouse(ZNativeEventKind::MouseMove, 60 + 5, 5);
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Arrow);
    Mouse(ZNativeEventKind::MouseMove, 60 + 24, 5);
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Hand);
}

TEST_F(SkinSwitchBindingTest, AMultiparameterChangedElsewhereRepaintsOnlyItsSwitch)
{
    OpenEditor();
    const ZBitmap& screen = *system_->GetScreen(id_);
    const uint32_t third = screen.PixelAt(60 + 120, 15);
    plugin_.host.Get(1).GetValueParameter().SetNormalized(1.0);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{60, 10, 209, 29}));
    EXPECT_NE(system_->GetScreen(id_)->PixelAt(60 + 120, 15), third);  // the third cell is lit
    plugin_.host.Get(0).GetValueParameter().SetNormalized(1.0);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{10, 10, 41, 41}));
    EXPECT_TRUE(adapter_.calls.empty());
}
}  // namespace
