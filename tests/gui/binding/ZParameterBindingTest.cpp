// Controls bound to multiparameters, edited through the offscreen window system: every edit reaches the host in
// the order it expects (begin, perform, end), and a multiparameter changed elsewhere (the audio thread, without a
// lock) repaints only its own controls at the next tick.
#include "library/gui/binding/ZParameterBinding.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "tests/gui/controls/base/ZValueControlTestSupport.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using valuetest::TypedEntry;

// A plug-in whose host table holds two multiparameters and two plain parameters.
class EditorPlugin : public testsupport::TargetPlugin
{
public:
    EditorPlugin() : TargetPlugin(0), host(this)
    {
        host.CreateMultiParameters(2);
        for (int32_t i = 0; i < 2; ++i)
        {
            auto p = std::make_unique<ZValueParameter>(0, 1, 0);
            p->SetNames(nullptr, ZString("T") + ZString::FromInteger(i), ZString(), ZString());
            params.push_back(std::move(p));
        }
    }
    ~EditorPlugin() override { ClearParameters(); }
    void NameParameters() override
    {
        host.RegisterParameters(*this);
        for (auto& p : params)
            AddParameter(p.get(), ZString("Mod"));
    }
    ZMultiParameterHost host;
};

class ParameterBindingTest : public valuetest::ValueControlFixture
{
protected:
    void SetUp() override
    {
        valuetest::ValueControlFixture::SetUp();
        plugin_.RebuildParameterList(false);
        rows_[0] = plugin_.IndexOfParameter(&plugin_.host.Get(0).GetValueParameter());
        rows_[1] = plugin_.IndexOfParameter(&plugin_.host.Get(1).GetValueParameter());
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
    // Two controls side by side, the first (the fixture's) bound to multiparameter 0, the second to 1.
    void OpenBoundControls()
    {
        OpenControl(nullptr);
        second_ = new ZParameterControl(control_->GetParent(), ZString("second"), nullptr, false);
        second_->SetBounds(100, 10, 80, 30);
        ZParameterBinding::Bind(*control_, plugin_.host.Get(0), *bindings_);
        ZParameterBinding::Bind(*second_, plugin_.host.Get(1), *bindings_);
        control_->GetParent()->UpdatePlacement();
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

    EditorPlugin plugin_;
    testsupport::RecordingAdapter adapter_{plugin_};
    std::unique_ptr<ZBindingSet> bindings_;
    ZParameterControl* second_ = nullptr;
    int32_t rows_[2] = {-1, -1};
    static constexpr int32_t kX = kLeft + 40;
    static constexpr int32_t kY = kTop + 15;
};

TEST_F(ParameterBindingTest, ADragIsOneGestureWithAPerformPerStep)
{
    OpenBoundControls();
    const double start = Value(0);
    Press(kX, kY);
    EXPECT_EQ(adapter_.calls, (std::vector<std::string>{"begin " + std::to_string(rows_[0])}));
    MoveHeld(kX, kY - 10);
    MoveHeld(kX, kY - 10, kModifierCtrl);
    Release(kX, kY);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0], 2));
    EXPECT_NEAR(Value(0), start + 0.04 + 0.01, 1e-9);
    EXPECT_NEAR(adapter_.values.back(), Value(0), 1e-9);
}

TEST_F(ParameterBindingTest, EscapeRestoresInsideTheGesture)
{
    OpenBoundControls();
    const double start = Value(0);
    Press(kX, kY);
    MoveHeld(kX, kY - 10);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(Value(0), start);
    Release(kX, kY);
    EXPECT_EQ(adapter_.calls, Edit(rows_[0], 2));
    EXPECT_DOUBLE_EQ(adapter_.values.back(), start);
}

TEST_F(ParameterBindingTest, WheelKeysResetAndTypedValuesAreGesturesOfTheirOwn)
{
    OpenBoundControls();
    const int32_t row = rows_[0];
    const struct
    {
        const char* what;
        std::function<void()> act;
        double expected;
    } cases[] = {
        {"wheel", [this] { Wheel(120); }, 0.501},
        {"key up", [this] { Key(0x26); }, 0.5035},
        {"end", [this] { Key(0x23); }, 1.0},
        {"ctrl right click",
         [this]
         {
             Press(kX, kY, kModifierCtrl, ZMouseButton::Right);
             Release(kX, kY, kModifierCtrl, ZMouseButton::Right);
         },
         0.5},
        {"typed",
         [this]
         {
             Mouse(ZNativeEventKind::DoubleClick, kX, kY, ZMouseButton::Left, kModifierLeft);
             TypedEntry::Type("25");
         },
         0.25},
    };
    for (const auto& c : cases)
    {
        adapter_.calls.clear();
        c.act();
        EXPECT_NEAR(Value(0), c.expected, 1e-9) << c.what;
        EXPECT_EQ(adapter_.calls, Edit(row, 1)) << c.what;
    }
    // A typed entry shows the multiparameter's own text, in percen
    EXPECT_EQ(TypedEntry::requests().back().text.ToUTF8String(), "50.0%");
    // Nothing moved: the host hears nothing.
    adapter_.calls.clear();
    Key(0x24);
    Key(0x24);
    EXPECT_EQ(adapter_.calls, Edit(row, 1));
}

TEST_F(ParameterBindingTest, AMultiParameterChangedOnTheAudioThreadRepaintsOnlyItsControlsAtTheNextTick)
{
    OpenBoundControls();
    ZMultiParameter& mp = plugin_.host.Get(0);
    const std::string before = control_->GetCaption().GetText().ToUTF8String();
    // As a block applies a host's change: the value, then its propagation. The library lock is on, as in a
    // started library: the audio thread must not take it.
    const auto onAudioThread = [](const std::function<void()>& work)
    {
        SetLibraryLockActive(true);
        testsupport::RealtimeCounts counts;
        std::thread audio(
            [&]
            {
                ZAudioPluginBase::MarkAudioThread();
                counts = testsupport::CountRealtimeViolations(work);
            });
        audio.join();
        SetLibraryLockActive(false);
        return counts;
    };
    testsupport::RealtimeCounts counts = onAudioThread(
        [&]
        {
            mp.GetValueParameter().SetNormalized(0.8);
            mp.GetValueParameter().SetEffectiveNormalized(0.8);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    // Nothing was queued for the editor, and the display waits for the tick.
    EXPECT_EQ(mp.GetValueParameter().GetRefreshEvent().GetPendingCount(), 0);
    EXPECT_EQ(control_->GetCaption().GetText().ToUTF8String(), before);

    const int32_t presents = system_->GetPresentCount(id_);
    Tick();
    EXPECT_EQ(control_->GetCaption().GetText().ToUTF8String(), "80.0%");
    EXPECT_GT(system_->GetPresentCount(id_), presents);
    EXPECT_EQ(system_->GetLastPresentedArea(id_), (ZRect{kLeft, kTop, kLeft + 79, kTop + 29}));
    EXPECT_TRUE(adapter_.calls.empty());
    // A tick with nothing changed paints nothing.
    const int32_t quiet = system_->GetPresentCount(id_);
    Tick();
    EXPECT_EQ(system_->GetPresentCount(id_), quiet);

    // The refresh the audio thread left (the multiparameter's enabled state) is queued by the tick.
    counts = onAudioThread([&] { mp.Enabled.SetNormalized(0); });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_EQ(mp.Enabled.GetRefreshEvent().GetPendingCount(), 0);
    EXPECT_TRUE(control_->IsEnabled());
    Tick();
    EXPECT_FALSE(control_->IsEnabled());
    EXPECT_TRUE(second_->IsEnabled());
}

TEST_F(ParameterBindingTest, AHostChangeDuringAGestureWaitsForItsEnd)
{
    OpenBoundControls();
    Press(kX, kY);
    plugin_.host.Get(0).GetValueParameter().SetNormalized(0.9);
    Tick();
    EXPECT_NE(control_->GetCaption().GetText().ToUTF8String(), "90.0%");
    Release(kX, kY);
    EXPECT_EQ(control_->GetCaption().GetText().ToUTF8String(), "90.0%");
}

TEST_F(ParameterBindingTest, AControlThatGoesLeavesTheModelAndTheSet)
{
    OpenBoundControls();
    EXPECT_EQ(bindings_->GetBindingCount(), 2);
    EXPECT_EQ(plugin_.host.Get(1).GetLinkedControls().size(), 1u);
    delete second_;
    second_ = nullptr;
    EXPECT_EQ(bindings_->GetBindingCount(), 1);
    EXPECT_TRUE(plugin_.host.Get(1).GetLinkedControls().empty());
    // A gesture left open when its control goes is closed for the hos
    Press(kX, kY);
    adapter_.calls.clear();
    windows_.clear();
    EXPECT_EQ(adapter_.calls, (std::vector<std::string>{"end " + std::to_string(rows_[0])}));
    EXPECT_EQ(bindings_->GetBindingCount(), 0);
}

// A control that runs a step the first time its value is shown again (a repaint that rebuilds part of the view).
class ZHookedControl : public ZParameterControl
{
public:
    using ZParameterControl::ZParameterControl;
    void InvalidateValue() override
    {
        ZParameterControl::InvalidateValue();
        if (auto step = std::exchange(onShown, nullptr))
            step();
    }
    std::function<void()> onShown;
};

// A tick whose repaint removes a control bound later in the set and binds a new one: the removed binding is not
// called, the new one is polled from then on, and the set keeps exactly the living bindings.
TEST_F(ParameterBindingTest, ABindingThatGoesOrComesDuringATickIsHandled)
{
    OpenBoundControls();
    auto* hooked = new ZHookedControl(control_->GetParent(), ZString("hooked"), nullptr, false);
    hooked->SetBounds(200, 10, 80, 30);
    ZParameterBinding::Bind(*hooked, plugin_.host.Get(0), *bindings_);
    ZParameterControl* third = nullptr;
    hooked->onShown = [&]
    {
        delete second_;
        second_ = nullptr;
        third = new ZParameterControl(control_->GetParent(), ZString("third"), nullptr, false);
        third->SetBounds(300, 10, 80, 30);
        ZParameterBinding::Bind(*third, plugin_.host.Get(1), *bindings_);
    };
    Tick();
    plugin_.host.Get(0).GetValueParameter().SetNormalized(0.25);
    plugin_.host.Get(1).GetValueParameter().SetNormalized(0.5);
    Tick();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(bindings_->GetBindingCount(), 3);
    EXPECT_EQ(hooked->GetCaption().GetText().ToUTF8String(), "25.0%");
    plugin_.host.Get(1).GetValueParameter().SetNormalized(0.75);
    Tick();
    EXPECT_EQ(third->GetCaption().GetText().ToUTF8String(), "75.0%");
    EXPECT_EQ(plugin_.host.Get(1).GetLinkedControls().size(), 1u);
}

// A plain parameter (no multiparameter) is bound the same way and follows its enabled state.
TEST_F(ParameterBindingTest, APlainParameterIsBoundToo)
{
    OpenControl(nullptr);
    ZParameter& target = *plugin_.GetParameter(plugin_.IndexOfParameter(plugin_.params[1].get()));
    ZParameterBinding& binding = ZParameterBinding::Bind(*control_, target, *bindings_);
    EXPECT_EQ(target.GetControl(), &binding);
    adapter_.calls.clear();
    Wheel(120);
    EXPECT_NEAR(target.GetNormalized(), 0.001, 1e-9);
    const int32_t row = plugin_.IndexOfParameter(plugin_.params[1].get());
    EXPECT_EQ(adapter_.calls, Edit(row, 1));
    target.SetFlagBits(ZParameter::kFlagEnabled, false);
    target.UpdateControlState();
    EXPECT_FALSE(control_->IsEnabled());
    control_->SetBinding(nullptr);
    EXPECT_EQ(target.GetControl(), nullptr);
    EXPECT_EQ(control_->GetValueObject(), nullptr);
}
}  // namespace
