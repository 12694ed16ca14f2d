// Undo in the product's editor after a host changed a value: the host's value (set the way a VST 2 or VST 3 host
// sets it, from its audio thread) is the one an undo of a later drag returns to, and the host's change is not an
// undo step of its own.
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/product/ZProductHostRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using editortest::Text;

// One instance of the product behind a format's entry points, processing as a host runs it.
class FormatHost
{
public:
    virtual ~FormatHost() = default;
    virtual CustomPlugin& Plugin() = 0;
    // A host change of a row, handed over on the host's audio thread between two blocks.
    virtual void SetFromAudioThread(int32_t row, double value) = 0;
};

class Vst2FormatHost final : public FormatHost
{
public:
    Vst2FormatHost()
    {
        plugin_.Open(48000.0, kBlock);
        plugin_.Resume();
    }
    CustomPlugin& Plugin() override
    {
        return dynamic_cast<CustomPlugin&>(ZAudioPluginVSTAdapter::FromEffect(plugin_.Effect())->GetPlugin());
    }
    void SetFromAudioThread(int32_t row, double value) override
    {
        std::thread audio(
            [&]
            {
                Block();
                plugin_.Set(row, value);
                Block();
            });
        audio.join();
    }

private:
    static constexpr int32_t kBlock = 256;
    void Block()
    {
        std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        plugin_.Process(ip, op, kBlock);
    }
    hostrender::Vst2Plugin plugin_;
};

class Vst3FormatHost final : public FormatHost
{
public:
    Vst3FormatHost()
    {
        plugin_.Initialize();
        EXPECT_EQ(plugin_.Setup(48000.0, kBlock, true), platform::vst3::kResultOk);
        plugin_.Activate();
    }
    CustomPlugin& Plugin() override { return dynamic_cast<CustomPlugin&>(plugin_.Adapter().GetPlugin()); }
    void SetFromAudioThread(int32_t row, double value) override
    {
        std::thread audio(
            [&]
            {
                platform::vst3::ParameterChanges changes;
                Block(nullptr);
                changes.Add(plugin_.IdOf(row), 17, value);
                Block(&changes);
                Block(nullptr);
            });
        audio.join();
    }

private:
    static constexpr int32_t kBlock = 256;
    void Block(platform::vst3::IParameterChanges* changes)
    {
        std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        plugin_.Process(ip, op, kBlock, changes);
    }
    hostrender::Vst3Plugin plugin_;
};

struct HostKind
{
    const char* name;
    std::function<std::unique_ptr<FormatHost>()> make;
};

class HostUndoTest : public editortest::OffscreenEditorTest, public ::testing::WithParamInterface<HostKind>
{
protected:
    void SetUp() override
    {
        OffscreenEditorTest::SetUp();
        host_ = GetParam().make();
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

INSTANTIATE_TEST_SUITE_P(
    Formats, HostUndoTest,
    ::testing::Values(HostKind{"Vst2", [] { return std::unique_ptr<FormatHost>(new Vst2FormatHost); }},
                      HostKind{"Vst3", [] { return std::unique_ptr<FormatHost>(new Vst3FormatHost); }}),
    [](const ::testing::TestParamInfo<HostKind>& info) { return std::string(info.param.name); });
}  // namespace
