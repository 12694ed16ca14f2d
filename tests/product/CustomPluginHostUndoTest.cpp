// Undo in the product's editor after a host changed a value: the host's value (set the way a VST 2 or VST 3 host
// sets it, from its audio thread) is the one an undo of a later drag returns to, and the host's change is not an
// undo step of its own.
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "tests/product/ZFormatHostFixture.h"
#include "tests/product/ZOffscreenEditorTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
using editortest::Text;

using formathost::FormatHost;

struct HostKind
{
    const char* name;
    formathost::Format format;
};

class HostUndoTest : public editortest::OffscreenEditorTest, public ::testing::WithParamInterface<HostKind>
{
protected:
    void SetUp() override
    {
        OffscreenEditorTest::SetUp();
        host_ = formathost::MakeFormatHost(GetParam().format);
        // The definition's editor, which holds the undo and redo buttons.
        window_ = std::make_unique<ZCustomEditorWindow>(host_->Plugin(), Text("Aurovane"));
        window_->BuildGUI(nullptr);
        ASSERT_TRUE(window_->OpenNativeWindow(true));
        window_->ShowContents();
        Tick();
    }
    void TearDown() override
    {
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_.reset();
        host_.reset();
        OffscreenEditorTest::TearDown();
    }
    int32_t Row(const char* name)
    {
        ZMultiParameterHost& controls = host_->Plugin().GetProductMultiParameters();
        for (int32_t i = 0; i < host_->Plugin().GetHostParameterCount(); ++i)
            if (controls.Get(i).Name == ZString(name))
                return i;
        return -1;
    }
    double Value(int32_t row)
    {
        return host_->Plugin().GetProductMultiParameters().Get(row).GetValueParameter().GetNormalized();
    }
    ZControl& Control(const std::string& name)
    {
        for (const ZCustomEditorWindow::Placement& p : window_->GetPlacements())
            if (p.control->GetName() == Text(name.c_str()))
                return *p.control;
        ADD_FAILURE() << "no control " << name;
        return *window_->GetPlacements()[0].control;
    }
    void Mouse(ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button, uint32_t keys)
    {
        OffscreenEditorTest::Mouse(*window_, kind, x, y, button, keys);
    }
    // The knob of a row dragged upwards by some pixels in one gesture.
    void Drag(int32_t row, int32_t pixels)
    {
        ZControl& knob = Control(std::to_string(row + 1));
        ASSERT_NE(dynamic_cast<ZSkinKnob*>(&knob), nullptr);
        DragUp(*window_, knob, pixels);
    }
    void Click(const char* name)
    {
        ZControl& b = Control(name);
        ASSERT_NE(dynamic_cast<ZSkinItemSwitch*>(&b), nullptr);
        ClickMiddle(*window_, b);
    }
    // A click on a shell button ("undo", "redo") and the value a row then has.
    void ExpectAfter(const char* button, int32_t row, double value)
    {
        Click(button);
        EXPECT_NEAR(Value(row), value, 1e-6) << "after " << button;
    }
    // The host sets a row from its audio thread; the editor's next tick shows it.
    void HostSets(int32_t row, double value)
    {
        host_->SetFromAudioThread(row, value);
        Tick();
        EXPECT_NEAR(Value(row), value, 1e-6);
    }

    std::unique_ptr<FormatHost> host_;
    std::unique_ptr<ZCustomEditorWindow> window_;
};

TEST_P(HostUndoTest, UndoOfADragAfterAHostChangeReturnsToTheHostsValue)
{
    const int32_t time = Row("Time");
    ASSERT_GE(time, 0);
    const double before = Value(time);
    const double hosted = before < 0.5 ? 0.8 : 0.2;
    HostSets(time, hosted);
    Drag(time, hosted > 0.5 ? -40 : 40);
    const double dragged = Value(time);
    ASSERT_GT(std::abs(dragged - hosted), 0.01);
    Click("undo");
    EXPECT_NEAR(Value(time), hosted, 1e-6);
    Click("redo");
    EXPECT_NEAR(Value(time), dragged, 1e-6);
    // The host's change is no step of its own: two undos stop at its value.
    Click("undo");
    Click("undo");
    EXPECT_NEAR(Value(time), hosted, 1e-6);
}

TEST_P(HostUndoTest, AHostChangeInTheMiddleOfADragIsWhereAnUndoOfTheRestOfTheDragReturns)
{
    const int32_t time = Row("Time");
    ASSERT_GE(time, 0);
    const double before = Value(time);
    ZControl& knob = Control(std::to_string(time + 1));
    const int32_t x = knob.GetX() + knob.GetWidth() / 2, y = knob.GetY() + knob.GetHeight() / 2;
    const int32_t way = before < 0.5 ? -1 : 1;  // upwards raises the value
    Mouse(ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, kModifierLeft);
    for (int32_t step = 1; step <= 3; ++step)
        Mouse(ZNativeEventKind::MouseMove, x, y + way * 8 * step, ZMouseButton::None, kModifierLeft);
    const double first = Value(time);
    ASSERT_GT(std::abs(first - before), 0.01);
    // The host moves the value while the button is still down, then the drag goes on.
    const double hosted = before < 0.5 ? 0.9 : 0.1;
    HostSets(time, hosted);
    for (int32_t step = 4; step <= 6; ++step)
        Mouse(ZNativeEventKind::MouseMove, x, y + way * 8 * step, ZMouseButton::None, kModifierLeft);
    Mouse(ZNativeEventKind::ButtonUp, x, y + way * 48, ZMouseButton::Left, 0);
    Tick();
    system_->AdvanceClock(1000);
    const double dragged = Value(time);
    ASSERT_GT(std::abs(dragged - hosted), 0.01);
    // The drag after the host's change undoes to the host's value, the part before it to where the drag began.
    ExpectAfter("undo", time, hosted);
    ExpectAfter("undo", time, before);
    ExpectAfter("redo", time, hosted);
    ExpectAfter("redo", time, dragged);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostUndoTest,
                         ::testing::Values(HostKind{"Vst2", formathost::Format::Vst2},
                                           HostKind{"Vst3", formathost::Format::Vst3}),
                         [](const ::testing::TestParamInfo<HostKind>& info) { return std::string(info.param.name); });
}  // namespace
