/*
 * Gives a test one styled offscreen window and turns user actions into native events for it. A
 * test takes the window from MakeStyledWindow, adds its controls and calls OpenStyled, which keeps
 * the window's id in id_. The input helpers and Screen() work on that id, so they come after it.
 * The helpers inject their events and then process the pending messages, so a test can check the
 * outcome on its next line. While the fixture is set up, requests for a text entry land in the
 * static list of RecordedEntry.
 */
#pragma once
// A window in the offscreen window system painted by the built-in style, and the input a user gives its
// controls: presses, drags, the wheel, keys and characters (window coordinates).
#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace controltest
{
// The text entry a test types into: it records what it was asked.
class RecordedEntry : public ZValueTextDialog
{
public:
    static std::unique_ptr<ZValueTextDialog> Open(ZValueControl& control, const ZValueTextRequest& request)
    {
        requests().push_back(request);
        lastControl() = &control;
        return std::make_unique<RecordedEntry>();
    }
    static std::vector<ZValueTextRequest>& requests()
    {
        // A static inside the function gives the whole test process one list without a definition
        // in a source file. It outlives a test, so SetUp empties it.
        static std::vector<ZValueTextRequest> list;
        return list;
    }
    static ZValueControl*& lastControl()
    {
        static ZValueControl* control = nullptr;
        return control;
    }
};

// Counts the change and Enter events a control queues or runs.
struct EventCounter : ZWatchList
{
    int32_t changes = 0;
    int32_t enters = 0;
    void OnChange(ZEvent24::PayloadType*) { ++changes; }
    void OnEnter(ZEvent24::PayloadType*) { ++enters; }
};

class StyledControlFixture : public styletest::StyleGuiFixture
{
protected:
    void SetUp() override
    {
        StyleGuiFixture::SetUp();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
        RecordedEntry::requests().clear();
        SetValueTextEntryFactory(&RecordedEntry::Open);
    }
    void TearDown() override
    {
        // The factory is not a member of the fixture, so it would stay installed after this test
        // if it were not taken back here.
        SetValueTextEntryFactory(nullptr);
        // The windows hold a plain pointer to the style and must let go of it before style_ is
        // reset.
        for (auto& window : windows_)
            window->GetPaintHook().SetStyle(nullptr);
        StyleGuiFixture::TearDown();
    }
    void ReleaseStyles() override { style_.reset(); }

    // A window of the size painted by the built-in style, built by the caller before OpenStyled.
    ZControl& MakeStyledWindow(int32_t widthPx, int32_t heightPx)
    {
        ZControl& window = MakeWindow(widthPx, heightPx);
        window.SetControlType(ZControlType::Window);
        return window;
    }
    uint64_t OpenStyled(ZControl& window)
    {
        id_ = Open(window);
        window.GetPaintHook().SetStyle(style_.get());
        // Sizes asked of the style.
        window.ComputeMinimumSizes();
        // Runs after the minimum sizes are computed, so that the layout works with the style's
        // sizes.
        window.Relayout();
        window.Invalidate();
        Tick();
        return id_;
    }

    void Mouse(ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button = ZMouseButton::None,
               uint32_t modifiers = 0)
    {
        system_->InjectMouse(id_, kind, x, y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    static uint32_t Held(ZMouseButton button)
    {
        // A button other than Left and Middle, None included, gives the right button's bit.
        return button == ZMouseButton::Left     ? kModifierLeft
               : button == ZMouseButton::Middle ? kModifierMiddle
                                                : kModifierRight;
    }
    void Press(int32_t x, int32_t y, uint32_t keys = 0, ZMouseButton button = ZMouseButton::Left)
    {
        // The button counts as held in its own press: Press(5, 5, kModifierCtrl) sends
        // kModifierLeft | kModifierCtrl.
        Mouse(ZNativeEventKind::ButtonDown, x, y, button, Held(button) | keys);
    }
    void Release(int32_t x, int32_t y, uint32_t keys = 0, ZMouseButton button = ZMouseButton::Left)
    {
        // The released button is no longer held, so its bit is left out.
        Mouse(ZNativeEventKind::ButtonUp, x, y, button, keys);
    }
    void Click(int32_t x, int32_t y, uint32_t keys = 0, ZMouseButton button = ZMouseButton::Left)
    {
        Press(x, y, keys, button);
        Release(x, y, keys, button);
    }
    void MoveHeld(int32_t x, int32_t y, uint32_t keys = 0, uint32_t held = kModifierLeft)
    {
        // A move changes no button, hence None; the held one travels in the modifiers. A drag with
        // another button must pass its bit, or the move reports the left one.
        Mouse(ZNativeEventKind::MouseMove, x, y, ZMouseButton::None, held | keys);
    }
    void Wheel(int32_t x, int32_t y, int32_t delta, uint32_t keys = 0)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::Wheel;
        event.windowId = id_;
        event.x = x;
        event.y = y;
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
    void Type(const std::u16string& text)
    {
        // One event per UTF-16 unit, so a character above U+FFFF arrives as two surrogates.
        for (char16_t c : text)
            system_->InjectCharacter(id_, c);
        system_->ProcessPendingMessages();
    }
    const ZBitmap& Screen() const { return *system_->GetScreen(id_); }

    std::unique_ptr<ZTexturedStyle> style_;
    uint64_t id_ = 0;
};
}  // namespace controltest
