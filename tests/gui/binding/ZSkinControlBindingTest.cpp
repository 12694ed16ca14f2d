// The skinned controls bound to multiparameters and edited through the offscreen window system: a knob and a value
// display on one multiparameter, a slider on another. Every edit reaches the host as begin, perform, end, and a
// multiparameter changed elsewhere repaints only its own controls at the next tick.
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "tests/gui/controls/base/ZValueControlTestSupport.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using valuetest::TypedEntry;

// A plug-in whose host table holds two multiparameters.
class SkinEditorPlugin : public testsupport::TargetPlugin
{
public:
    SkinEditorPlugin() : TargetPlugin(0), host(this) { host.CreateMultiParameters(2); }
    ~SkinEditorPlugin() override { ClearParameters(); }
    void NameParameters() override { host.RegisterParameters(*this); }
    ZMultiParameterHost host;
};

class SkinControlBindingTest : public valuetest::ValueControlFixture
{
protected:
    void SetUp() override
    {
        valuetest::ValueControlFixture::SetUp();
        plugin_.RebuildParameterList(false);
        for (int32_t i = 0; i < 2; ++i)
            rows_[i] = plugin_.IndexOfParameter(&plugin_.host.Get(i).GetValueParameter());
        bindings_ = std::make_unique<ZBindingSet>(*root_);
    }
    void TearDown() override
    {
        windows_.clear();
        bindings_.reset();
        for (int32_t i = 0; i < 2; ++i)
            plugin_.host.Get(i).ClearLinkedControls();
        valuetest::ValueControlFixture::TearDown();
    }
    template <class Control>
    Control& Place(ZControl& window, const char* element, ZRect bounds)
    {
        auto* control = new Control(&window, skintest::Text("control"), nullptr, false);
        control->LoadFromXML(skintest::ParseElement(tree_, std::string("<layout>") + element + "</layout>"),
                             &images_.registry);
        control->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left + 1, bounds.bottom - bounds.top + 1);
        control->SetScale(ZSkinScale{0.5, 0.5});
        return *control;
    }
    // The product's knob (80 x 80 at the editor's 1x) and its value display on multiparameter 0, a bar on 1.
    void OpenEditor()
    {
        ZControl& window = MakeWindow(300, 200);
        knob_ = &Place<ZSkinKnob>(
            window, "<control image='BlueKnobBackgroundM' imagearc='BlueKnobArcM' baseangle='0'/>", kKnob);
        display_ = &Place<ZSkinValueDisplay>(
            window, "<control type='units' image='ValueBackground' size='96,32' color='5C99D6' hl='1'/>", kDisplay);
        slider_ = &Place<ZSkinSlider>(
            window, "<control size='224,32' imagebg='BlueSliderBackgroundL' imagehighlight='BlueSliderHighlightL'/>",
            kSlider);
        ZParameterBinding::Bind(*knob_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*display_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*slider_, plugin_.host.Get(1), *bindings_);
        id_ = Open(window);
        window.UpdatePlacement();
        Tick();
        adapter_.calls.clear();
    }
    std::vector<std::string> Edit(int32_t row, int32_t performs)
    {
        std::vector<std::string> calls{"begin " + std::to_string(row)};
        for (int32_t i = 0; i < performs; ++i)
            calls.push_back("set " + std::to_string(row));
        calls.push_back("end " + std::to_string(row));
        return calls;
    }
    double Value(int32_t i) { return plugin_.host.Get(i).GetValueParameter().GetNormalized(); }
    uint32_t ScreenAt(int32_t x, int32_t y) { return system_->GetScreen(id_)->PixelAt(x, y); }
    void WheelAt(int32_t x, int32_t y, int32_t delta)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::Wheel;
        event.windowId = id_;
        event.x = x;
        event.y = y;
        event.wheelDelta = delta;
        event.timeMs = ZOffscreenWindowSystem::VirtualNowMs();
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }

    static constexpr ZRect kKnob{10, 10, 89, 89};
    static constexpr ZRect kDisplay{100, 30, 147, 45};
    static constexpr ZRect kSlider{10, 120, 121, 135};

    SkinEditorPlugin plugin_;
    testsupport::RecordingAdapter adapter_{plugin_};
    std::unique_ptr<ZBindingSet> bindings_;
    skintest::SkinImages images_;
    ZXMLNode tree_;
    ZSkinKnob* knob_ = nullptr;
    ZSkinValueDisplay* display_ = nullptr;
    ZSkinSlider* slider_ = nullptr;
    int32_t rows_[2] = {-1, -1};
};

TEST_F(SkinControlBindingTest, DraggingTheKnobCoarseThenFineIsOneGestureAndTurnsItsArc)
{
    OpenEditor();
    const double start = Value(0);
    // The arc's left side (a quarter past the start, straight down) is dark at the default.
    const uint32_t leftBefore = ScreenAt(kKnob.left + 3, 50);
    Press(50, 50);
    MoveHeld(50, 40);
    const double coarse = Value(0) - start;
    MoveHeld(50, 40, kModifierCtrl);
    const double fine = Value(0) - start - coarse;
    Release(50, 30);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0], 2));
    EXPECT_GT(coarse, 0);
    EXPECT_NEAR(fine, coarse / 4, 1e-9);
    EXPECT_NEAR(adapter_.values.back(), Value(0), 1e-9);
    Tick();
    // Now past a quarter: the arc reaches the left side; the display's bar grew with it.
    EXPECT_NE(ScreenAt(kKnob.left + 3, 50), leftBefore);
}

TEST_F(SkinControlBindingTest, EscapeBringsTheKnobBackInsideTheGesture)
{
    OpenEditor();
    const double start = Value(0);
    Press(50, 50);
    MoveHeld(50, 30);
    EXPECT_NE(Value(0), start);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(Value(0), start);
    Release(50, 30);
    EXPECT_EQ(adapter_.calls.front(), "begin " + std::to_string(rows_[0]));
    EXPECT_EQ(adapter_.calls.back(), "end " + std::to_string(rows_[0]));
    EXPECT_DOUBLE_EQ(adapter_.values.back(), start);
}

TEST_F(SkinControlBindingTest, TheSliderTakesWheelKeysAndTheResetAsGesturesOfTheirOwn)
{
    OpenEditor();
    slider_->SetFocus();
    const int32_t row = rows_[1];
    const struct
    {
        const char* what;
        std::function<void()> act;
        double expected;
    } cases[] = {
        {"wheel", [this] { WheelAt(60, 128, 120); }, 0.501},
        {"key up", [this] { Key(0x26); }, 0.5035},
        {"end", [this] { Key(0x23); }, 1.0},
        {"ctrl right click",
         [this]
         {
             Press(60, 128, kModifierCtrl, ZMouseButton::Right);
             Release(60, 128, kModifierCtrl, ZMouseButton::Right);
         },
         0.5},
    };
    for (const auto& c : cases)
    {
        adapter_.calls.clear();
        c.act();
        EXPECT_NEAR(Value(1), c.expected, 1e-9) << c.what;
        EXPECT_EQ(adapter_.calls, Edit(row, 1)) << c.what;
    }
    EXPECT_DOUBLE_EQ(Value(0), 0.5);  // the other multiparameter heard nothing
}

TEST_F(SkinControlBindingTest, AValueTypedIntoTheDisplayReachesTheMultiparameter)
{
    OpenEditor();
    Mouse(ZNativeEventKind::DoubleClick, 120, 38, ZMouseButton::Left, kModifierLeft);
    ASSERT_FALSE(TypedEntry::requests().empty());
    EXPECT_EQ(TypedEntry::requests().back().text.ToUTF8String(), "50.0%");
    adapter_.calls.clear();
    TypedEntry::Type("25");
    EXPECT_NEAR(Value(0), 0.25, 1e-9);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0], 1));
}

TEST_F(SkinControlBindingTest, AMultiparameterChangedElsewhereRepaintsOnlyItsControls)
{
    OpenEditor();
    plugin_.host.Get(1).GetValueParameter().SetNormalized(0.8);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), kSlider);
    plugin_.host.Get(0).GetValueParameter().SetNormalized(0.9);
    const uint32_t before = ScreenAt(kKnob.left + 40, kKnob.top + 2);
    Tick();
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{kKnob.left, kKnob.top, kDisplay.right, kKnob.bottom}));
    EXPECT_NE(ScreenAt(kKnob.left + 40, kKnob.top + 2), before);  // the arc reached the top
    EXPECT_TRUE(adapter_.calls.empty());
    const int32_t quiet = system_->GetPresentCount(id_);
    Tick();
    EXPECT_EQ(system_->GetPresentCount(id_), quiet);
}
}  // namespace
