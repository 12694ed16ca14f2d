#pragma once
// The fixture of the activation tests offscreen: windows of two focusable boxes that record their events.
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace gui_activation_test
{
using gui_test::ZTestBox;

// A window that records its events and keeps the base handling (the modal rule, the children's share).
class ZRecordingWindow : public ZControl
{
public:
    ZRecordingWindow() : ZControl(nullptr, ZString("window")) {}
    bool OnInputEvent(const ZInputEvent& event) override
    {
        events.push_back(event);
        return ZControl::OnInputEvent(event);
    }
    int32_t CountOf(ZInputKind kind) const
    {
        return int32_t(
            std::count_if(events.begin(), events.end(), [&](const ZInputEvent& e) { return e.kind == kind; }));
    }
    std::vector<ZInputEvent> events;
};

// A box that shows the hand cursor.
class ZHandBox : public ZTestBox
{
public:
    using ZTestBox::ZTestBox;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }
};

// Runs a step at given GUI ticks (counted from its creation).
class ZTickSteps : public ZWatchList
{
public:
    explicit ZTickSteps(ZWindows& root) { root.GetTickEvent().Connect(this, &ZTickSteps::OnTick); }
    void At(int32_t tick, std::function<void()> step) { steps_.push_back({tick, std::move(step)}); }
    void OnTick(ZEventPayload16*)
    {
        ++ticks_;
        for (auto& [tick, step] : steps_)
            if (tick == ticks_)
                step();
    }

private:
    std::vector<std::pair<int32_t, std::function<void()>>> steps_;
    int32_t ticks_ = 0;
};

class GuiActivationTest : public gui_test::ZGuiFixture
{
protected:
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        GetGUIConfiguration().enablePluginKeyboardInput.store(false);
    }
    void TearDown() override
    {
        GetGUIConfiguration().enablePluginKeyboardInput.store(false);
        owned_.clear();
        ZGuiFixture::TearDown();
    }
    // A window at the position with two focusable boxes side by side (a at 0..49, b at 50..99).
    ZRecordingWindow& NewWindow(ZControl* owner, ZPoint position, const ZNativeWindowOptions& options = {})
    {
        owned_.push_back(std::make_unique<ZRecordingWindow>());
        ZRecordingWindow& window = *owned_.back();
        window.SetRoot(root_);
        auto* a = new ZTestBox(&window, "a", ZColor(0xFF204060u));
        a->SetBounds(0, 0, 50, 50);
        a->SetFocusable(true);
        auto* b = new ZHandBox(&window, "b", ZColor(0xFF604020u));
        b->SetBounds(50, 0, 50, 50);
        b->SetFocusable(true);
        window.MakeWindow(owner, ZString("window"), position, 100, 50, options);
        return window;
    }
    static ZTestBox& Box(ZControl& window, const char* name)
    {
        return *static_cast<ZTestBox*>(window.FindChild(ZString(name, int32_t(std::char_traits<char>::length(name)))));
    }
    void Process() { system_->ProcessPendingMessages(); }
    void Mouse(const ZControl& window, ZNativeEventKind kind, int32_t x, int32_t y,
               ZMouseButton button = ZMouseButton::None)
    {
        system_->InjectMouse(window.GetNativeId(), kind, x, y, button,
                             kind == ZNativeEventKind::ButtonDown ? kModifierLeft : 0);
        Process();
    }

    std::vector<std::unique_ptr<ZRecordingWindow>> owned_;
};
}  // namespace gui_activation_test
