// The product's skinned XY pad bound to two multiparameters (X and Y) through the offscreen window system: a drag
// is one gesture on both with a perform for each value that moved, Alt holds the value of the other half, Esc brings
// both back, the wheel, keys and the ctrl reset are edits of their own, and a multiparameter changed elsewhere
// repaints only the pad at the next tick.
#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "tests/gui/binding/ZSkinBindingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
class SkinXYPadBindingTest : public skinbinding::SkinBindingFixture
{
protected:
    // The product's pad (384 x 384 at 2x) at the editor's 1x at (10, 10): 192 x 192, its pad rectangle inset by
    // half the 2-pixel handle area, (1, 1, 190, 190), which drags measure against 200 pixels.
    void OpenEditor()
    {
        ZControl& window = NewWindow(240, 220);
        skinlayout::Parse(layout_, "<l><c target='12' target2='13' type='xypad' image='CrossPinkL' handlesize='2' "
                                   "size='384,384'/></l>");
        pad_ = new ZSkinXYPad(&window, ZString("pad"), nullptr, nullptr);
        pad_->LoadFromXML(skinlayout::FirstElement(layout_), &skinlayout::ProductImages());
        pad_->SetBounds(kLeft, kTop, 192, 192);
        pad_->SetScale(ZSkinScale{0.5, 0.5});
        ZParameterBinding::Bind(*pad_, Mp(0), *bindings_);
        ZParameterBinding::BindMaximum(*pad_, Mp(1), *bindings_);
        OpenWindow();
        Tick();
        adapter_.calls.clear();
    }
    // A drag from the pad's point (own coordinates) by steps of (dx, dy), the pointer held in place.
    void Drag(ZPoint from, std::initializer_list<ZPoint> steps, uint32_t keys = 0)
    {
        Press(kLeft + from.x, kTop + from.y, keys);
        for (const ZPoint step : steps)
            MoveHeld(kLeft + from.x + step.x, kTop + from.y + step.y, keys);
        Release(kLeft + from.x, kTop + from.y, keys);
        system_->AdvanceClock(1000);
    }
    std::vector<std::string> Calls(std::initializer_list<const char*> kinds)
    {
        std::vector<std::string> calls;
        for (const char* kind : kinds)
        {
            const std::string k(kind);
            calls.push_back(k.substr(0, k.size() - 2) + " " + std::to_string(rows_[k.back() - 'X']));
        }
        return calls;
    }

    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 10;
    ZXMLNode layout_;
    ZSkinXYPad* pad_ = nullptr;
};

TEST_F(SkinXYPadBindingTest, ADragIsOneGestureOnBothValues)
{
    OpenEditor();
    ASSERT_EQ(pad_->GetPadRect(), (ZRect{1, 1, 190, 190}));
    Drag(ZPoint{96, 96}, {{20, -10}, {20, -10}});
    // 20 pixels right and 10 up, twice: X by 0.1 and Y (upwards) by 0.05 each time.
    EXPECT_NEAR(Value(0), 0.7, 1e-9);
    EXPECT_NEAR(Value(1), 0.6, 1e-9);
    // "X" stands for the X row, "Y" for the Y row.
    EXPECT_EQ(adapter_.calls, Calls({"begin X", "begin Y", "set X", "set Y", "set X", "set Y", "end X", "end Y"}));
}

TEST_F(SkinXYPadBindingTest, AltHoldsTheValueOfTheOtherHalf)
{
    OpenEditor();
    const struct
    {
        const char* where;
        ZPoint from;
        bool movesX;
    } cases[] = {
        {"upper left: only Y", {20, 20}, false},
        {"lower right: only X", {170, 170}, true},
        // On the diagonal from the top-right corner (y - 1 = 190 - x): the lower-right half.
        {"on the diagonal: only X", {100, 91}, true},
        {"just above it: only Y", {100, 90}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const double x = Value(0), y = Value(1);
        adapter_.calls.clear();
        Drag(c.from, {{-20, -20}}, kModifierAlt);
        if (c.movesX)
        {
            EXPECT_NEAR(Value(0), x - 0.1, 1e-9);
            EXPECT_EQ(Value(1), y);
            EXPECT_EQ(adapter_.calls, Calls({"begin X", "begin Y", "set X", "end X", "end Y"}));
        }
        else
        {
            EXPECT_EQ(Value(0), x);
            EXPECT_NEAR(Value(1), y + 0.1, 1e-9);
            EXPECT_EQ(adapter_.calls, Calls({"begin X", "begin Y", "set Y", "end X", "end Y"}));
        }
    }
}

TEST_F(SkinXYPadBindingTest, EscapeBringsBothBackAndTheDragGoesOnFromThere)
{
    OpenEditor();
    Press(kLeft + 96, kTop + 96);
    MoveHeld(kLeft + 136, kTop + 56);
    EXPECT_NEAR(Value(0), 0.7, 1e-9);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(Value(0), 0.5);
    EXPECT_DOUBLE_EQ(Value(1), 0.5);
    MoveHeld(kLeft + 116, kTop + 96);
    Release(kLeft + 96, kTop + 96);
    EXPECT_NEAR(Value(0), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(Value(1), 0.5);
    EXPECT_EQ(adapter_.calls.front(), "begin " + std::to_string(rows_[0]));
    EXPECT_EQ(adapter_.calls.back(), "end " + std::to_string(rows_[1]));
}

TEST_F(SkinXYPadBindingTest, WheelKeysAndTheResetAreEditsOfTheirOwn)
{
    OpenEditor();
    pad_->SetFocus();
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    } cases[] = {
        // The fixture's wheel lands in the upper-left half: Y.
        {"wheel", [this] { Wheel(120); }, Calls({"begin Y", "set Y", "end Y"})},
        {"right arrow", [this] { Key(kVirtualKeyRight); }, Calls({"begin X", "set X", "end X"})},
        {"ctrl right click",
         [this]
         {
             Press(kLeft + 96, kTop + 96, kModifierCtrl, ZMouseButton::Right);
             Release(kLeft + 96, kTop + 96, kModifierCtrl, ZMouseButton::Right);
         },
         Calls({"begin X", "set X", "end X", "begin Y", "set Y", "end Y"})},
        // A plain right click changes nothing and opens no menu.
        {"right click",
         [this]
         {
             Press(kLeft + 96, kTop + 96, 0, ZMouseButton::Right);
             Release(kLeft + 96, kTop + 96, 0, ZMouseButton::Right);
         },
         {}},
    };
    for (const auto& c : cases)
    {
        adapter_.calls.clear();
        c.act();
        EXPECT_EQ(adapter_.calls, c.calls) << c.what;
        system_->AdvanceClock(1000);
    }
    EXPECT_EQ(Value(0), Mp(0).GetValueParameter().GetDefaultNormalized());
    EXPECT_EQ(Value(1), Mp(1).GetValueParameter().GetDefaultNormalized());
}

TEST_F(SkinXYPadBindingTest, AMultiparameterChangedElsewhereRepaintsOnlyThePad)
{
    OpenEditor();
    const uint32_t before = system_->GetScreen(id_)->PixelAt(kLeft + 153, kTop + 150);
    Mp(0).GetValueParameter().SetNormalized(0.8);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{kLeft, kTop, kLeft + 191, kTop + 191}));
    // The cross-hair's vertical line moved from the middle to 80 %: x = 1 + trunc(0.8 x 190) = 153.
    EXPECT_NE(system_->GetScreen(id_)->PixelAt(kLeft + 153, kTop + 150), before);
    EXPECT_EQ(pad_->GetValueObject()->GetPosition(), 0.8);
    EXPECT_TRUE(adapter_.calls.empty());
}
}  // namespace
