#pragma once
// A window in the offscreen window system with one parameter control, and the input a user gives it: presses,
// drags, the wheel, keys and text typed into the text entry.
#include "library/gui/controls/base/ZParameterControl.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace valuetest
{
// The text entry a test types into: it records what it was asked and hands the typed text to the control.
class TypedEntry : public ZValueTextDialog
{
public:
    static std::unique_ptr<ZValueTextDialog> Open(ZValueControl& control, const ZValueTextRequest& request)
    {
        requests().push_back(request);
        lastControl() = &control;
        return std::make_unique<TypedEntry>();
    }
    static std::vector<ZValueTextRequest>& requests()
    {
        static std::vector<ZValueTextRequest> list;
        return list;
    }
    static ZValueControl*& lastControl()
    {
        static ZValueControl* control = nullptr;
        return control;
    }
    // The user types text and presses Return.
    static void Type(const char* text)
    {
        const ZValueTextRequest request = requests().back();
        lastControl()->OnValueTextEntered(ZString(text, int32_t(std::char_traits<char>::length(text))),
                                          request.maximum);
    }
};

class ValueControlFixture : public gui_test::ZGuiFixture
{
protected:
    void SetUp() override
    {
        gui_test::ZGuiFixture::SetUp();
        TypedEntry::requests().clear();
        SetValueTextEntryFactory(&TypedEntry::Open);
    }
    void TearDown() override
    {
        SetValueTextEntryFactory(nullptr);
        gui_test::ZGuiFixture::TearDown();
    }

    // A window of 200 x 100 with the control at (kLeft, kTop), 80 x 30, opened; the control has the focus.
    ZParameterControl& OpenControl(ZBoundValue* value)
    {
        ZControl& window = MakeWindow(200, 100);
        control_ = new ZParameterControl(&window, ZString("knob"), value, false);
        control_->SetBounds(kLeft, kTop, 80, 30);
        id_ = Open(window);
        control_->SetFocus();
        return *control_;
    }
    // Window coordinates.
    void Mouse(ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button = ZMouseButton::None,
               uint32_t modifiers = 0)
    {
        system_->InjectMouse(id_, kind, x, y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    void Press(int32_t x, int32_t y, uint32_t keys = 0, ZMouseButton button = ZMouseButton::Left)
    {
        const uint32_t held = button == ZMouseButton::Left     ? kModifierLeft
                              : button == ZMouseButton::Middle ? kModifierMiddle
                                                               : kModifierRight;
        Mouse(ZNativeEventKind::ButtonDown, x, y, button, held | keys);
    }
    void Release(int32_t x, int32_t y, uint32_t keys = 0, ZMouseButton button = ZMouseButton::Left)
    {
        Mouse(ZNativeEventKind::ButtonUp, x, y, button, keys);
    }
    void MoveHeld(int32_t x, int32_t y, uint32_t keys = 0, uint32_t held = kModifierLeft)
    {
        Mouse(ZNativeEventKind::MouseMove, x, y, ZMouseButton::None, held | keys);
    }
    void Wheel(int32_t delta, uint32_t keys = 0)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::Wheel;
        event.windowId = id_;
        event.x = kLeft + 40;
        event.y = kTop + 15;
        event.wheelDelta = delta;
        event.modifiers = keys;
        event.timeMs = ZOffscreenWindowSystem::VirtualNowMs();
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }
    void Key(int32_t virtualKey, uint32_t keys = 0)
    {
        system_->InjectKey(id_, virtualKey, keys);
        system_->ProcessPendingMessages();
    }

    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 10;
    ZParameterControl* control_ = nullptr;
    uint64_t id_ = 0;
};
}  // namespace valuetest
