// The window system without the controls above it: a stand-in GUI gets the handler's events in their order, the
// timer restart the offscreen clock asks for and the timers' ticks on the virtual clock; before a GUI is
// installed, events go nowhere.
#include "library/gui/window/ZWindowSystemClient.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/gui/window/ZTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Copies each event into a vector it holds by reference. The handler itself is given away as a
// unique_ptr, so this shared vector is how a test still sees what arrived.
class RecordingHandler : public ZNativeEventHandler
{
public:
    explicit RecordingHandler(std::vector<ZNativeEvent>& events) : events_(events) {}
    void Dispatch(const ZNativeEvent& event) override { events_.push_back(event); }

private:
    std::vector<ZNativeEvent>& events_;
};

// Answers nothing of windows: none is opened here.
class StandInGUI : public ZWindowSystemClient
{
public:
    // Makes a new handler on each call and gives its ownership to the caller; the count shows how
    // often the window system asked for one.
    std::unique_ptr<ZNativeEventHandler> CreateEventHandler(ZWindowSystem&) override
    {
        ++handlersMade;
        return std::make_unique<RecordingHandler>(events);
    }
    void RestartTimers() override { ++restarts; }
    // The result is a reference, so the empty list has to be a member and not a temporary.
    const std::vector<ZControl*>& GetOpenWindows() const override { return open_; }
    void PrepareNativeWindow(ZControl&) override {}
    void NativeWindowOpened(ZControl&, uint64_t) override {}
    void NativeWindowClosing(ZControl&) override {}
    void NativeWindowClosed(ZControl&) override {}
    uint64_t GetNativeId(const ZControl&) const override { return 0; }
    ZPoint GetWindowPosition(const ZControl&) const override { return {}; }
    ZPoint GetWindowSize(const ZControl&) const override { return {}; }
    void SetWindowBounds(ZControl&, const ZRect&) override {}
    void RelayoutWindow(ZControl&) override {}
    ZRect PaintDirtyParts(ZControl&, ZDrawer&) override { return {}; }
    void MarkWholeWindowDirty(ZControl&) override {}
    void CaptureWindow(ZControl&, ZBitmap&) override {}
    ZCursorKind GetCursorKindAt(ZControl&, int32_t, int32_t) override { return ZCursorKind::Arrow; }
    ZCursorImage* GetStyleCursorImage(ZControl&, ZCursorKind) override { return nullptr; }
    bool TakesNativeFocus(const ZControl&) const override { return true; }
    bool HoldsPopupGrab(const ZControl&) const override { return false; }
    void SetModalRunning(ZControl&, bool) override {}
    void SetModalResult(ZControl&, int32_t) override {}

    std::vector<ZNativeEvent> events;
    int32_t handlersMade = 0;
    int32_t restarts = 0;

private:
    std::vector<ZControl*> open_;
};

class CountingTimer : public ZTimer
{
public:
    void OnTimer() override { ++ticks; }
    int32_t ticks = 0;
};
}  // namespace

TEST(WindowSystemClientTest, TheInstalledGUIGetsEveryEventInOrderAndNothingComesBeforeIt)
{
    ZOffscreenWindowSystem system;
    ZNativeEvent early;
    early.kind = ZNativeEventKind::KeyDown;
    // Sent before Initialize, when no GUI has supplied a handler. It must be dropped, not kept for
    // later: the check for empty events after Initialize would find it.
    system.DispatchNativeEvent(early);

    StandInGUI gui;
    // Installing the GUI asks it for one handler and one timer restart, and delivers no event by
    // itself.
    system.Initialize(gui);
    EXPECT_EQ(gui.handlersMade, 1);
    EXPECT_EQ(gui.restarts, 1);
    EXPECT_TRUE(gui.events.empty());

    // The events are checked only after ProcessPendingMessages has run. One button press and one
    // injected key make three events, the mouse first.
    system.InjectMouse(7, ZNativeEventKind::ButtonDown, 3, 4, ZMouseButton::Left);
    system.InjectKey(7, 0x41);
    system.ProcessPendingMessages();
    // The key comes down and up.
    ASSERT_EQ(gui.events.size(), 3u);
    EXPECT_EQ(gui.events[0].kind, ZNativeEventKind::ButtonDown);
    EXPECT_EQ(gui.events[0].windowId, 7u);
    EXPECT_EQ(gui.events[0].x, 3);
    EXPECT_EQ(gui.events[0].button, ZMouseButton::Left);
    EXPECT_EQ(gui.events[1].kind, ZNativeEventKind::KeyDown);
    EXPECT_EQ(gui.events[1].virtualKey, 0x41);
    EXPECT_EQ(gui.events[2].kind, ZNativeEventKind::KeyUp);
}

TEST(WindowSystemClientTest, TimersTickOnTheOffscreenClock)
{
    ZOffscreenWindowSystem system;
    StandInGUI gui;
    system.Initialize(gui);
    CountingTimer timer;
    timer.Start(10);
    // With an interval of 10, a step of 35 passes the marks 10, 20 and 30: three ticks from one
    // call, with 5 left over.
    system.AdvanceClock(35);
    EXPECT_EQ(timer.ticks, 3);
    timer.Stop();
    // A timer still running would tick five more times here, at 40, 50, 60, 70 and 80, so the
    // unchanged count proves that Stop took effect.
    system.AdvanceClock(50);
    EXPECT_EQ(timer.ticks, 3);
}
