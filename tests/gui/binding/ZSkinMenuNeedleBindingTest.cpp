// Skinned controls bound to multiparameters through the offscreen window system: the selector's steps and the value
// setter's click reach the host as one begin, perform and end each, and a multiparameter changed elsewhere repaints
// only the needle that shows it at the next tick.
#include "library/gui/controls/skin/ZSkinCategorySelector.h"
#include "library/gui/controls/skin/ZSkinLine.h"
#include "library/gui/controls/skin/ZSkinValuePair.h"
#include "tests/gui/binding/ZSkinBindingTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class SkinMenuNeedleBindingTest : public skinbinding::SkinBindingFixture
{
protected:
    // A selector (10, 10, 96 x 32) and a setter (120, 10, 40 x 20) on multiparameter 0, a needle (200, 10,
    // 100 x 100) on multiparameter 1.
    void OpenEditor()
    {
        ZControl& window = NewWindow(400, 200);
        skinlayout::Parse(
            layout_, "<l><c type='menu' size='96,32' arrowwidth='24'/><c type='set' value='0' ratio='0.25' "
                     "size='40,20'/><c type='needle' size='100,100' center='250,60' min='210,60' max='290,60'/></l>");
        selector_ = new ZSkinCategorySelector(&window, ZString("menu"), nullptr, false);
        selector_->SetBounds(10, 10, 0, 0);
        selector_->LoadFromXML(skinlayout::Element(layout_, 0), nullptr);
        setter_ = new ZSkinValuePair(&window, ZString("set"), nullptr, false);
        setter_->SetBounds(120, 10, 0, 0);
        setter_->LoadFromXML(skinlayout::Element(layout_, 1), nullptr);
        needle_ = new ZSkinLine(&window, ZString("needle"), nullptr, false);
        needle_->SetBounds(200, 10, 0, 0);
        needle_->LoadFromXML(skinlayout::Element(layout_, 2), nullptr);
        ZParameterBinding::Bind(*selector_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*setter_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*needle_, plugin_.host.Get(1), *bindings_);
        OpenWindow(selector_);
        Tick();
        adapter_.calls.clear();
    }
    ZXMLNode layout_;
    ZSkinCategorySelector* selector_ = nullptr;
    ZSkinValuePair* setter_ = nullptr;
    ZSkinLine* needle_ = nullptr;
};

TEST_F(SkinMenuNeedleBindingTest, EveryEditIsOneBeginPerformAndEnd)
{
    OpenEditor();
    const double start = Value(0);
    Press(10 + 90, 20);  // the forward zone
    Release(10 + 90, 20);
    EXPECT_GT(Value(0), start);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));

    adapter_.calls.clear();
    Wheel(-120);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));

    adapter_.calls.clear();
    system_->AdvanceClock(1000);
    Press(130, 15);
    Release(130, 15);
    EXPECT_DOUBLE_EQ(Value(0), 0.25);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0]));
    // The selector shows it too, at the tick.
    Tick();
    EXPECT_DOUBLE_EQ(selector_->GetValueObject()->GetPosition(), 0.25);

    // Setting what it holds already sends nothing.
    adapter_.calls.clear();
    system_->AdvanceClock(1000);
    Press(130, 15);
    Release(130, 15);
    EXPECT_TRUE(adapter_.calls.empty());
}

TEST_F(SkinMenuNeedleBindingTest, AChangeMadeElsewhereRepaintsOnlyTheNeedleAtTheNextTick)
{
    OpenEditor();
    plugin_.host.Get(1).GetValueParameter().SetNormalized(1.0);
    const int32_t presents = system_->GetPresentCount(id_);
    Tick();
    EXPECT_GT(system_->GetPresentCount(id_), presents);
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{200, 10, 299, 109}));
    // The needle now points right: (250, 60) to (290, 60) on the screen.
    const ZBitmap& screen = *system_->GetScreen(id_);
    EXPECT_NE(screen.PixelAt(280, 60), screen.PixelAt(230, 60));
    EXPECT_TRUE(adapter_.calls.empty());
}
}  // namespace
