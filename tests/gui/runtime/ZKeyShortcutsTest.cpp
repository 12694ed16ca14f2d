// Key shortcut tables: the matching rule, dispatch from the window's pre-filter and from routing, delivery at the
// next tick (never inside the key message), key ups swallowed, and keys nobody takes forwarded to the host.
#include "library/gui/runtime/ZKeyShortcuts.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <memory>

using namespace gui_test;

namespace key_shortcuts_test
{
constexpr int32_t kKeyS = 0x53;
constexpr int32_t kKeyF5 = 0x74;

class Recorder : public ZWatchList
{
public:
    explicit Recorder(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
    void OnShortcut(ZKeyShortcutPayload* payload)
    {
        payloads.push_back(*payload);
        if (log_ != nullptr)
            log_->push_back(name_);
    }
    std::vector<ZKeyShortcutPayload> payloads;

private:
    std::vector<std::string>* log_;
    const char* name_;
};

struct MatchCase
{
    ZKeyShortcut entry;
    int32_t key;
    uint8_t modifiers;
    uint8_t phase;
    bool matches;
};

TEST(KeyShortcutMatch, FollowsModifiersPhaseAndKey)
{
    const ZKeyShortcut ctrlS{kKeyS, 0x10, false, 0};
    const ZKeyShortcut ctrlSExtra{kKeyS, 0x10, true, 0};
    const MatchCase cases[] = {
        {ctrlS, kKeyS, 0x10, 0, true},
        {ctrlS, kKeyS, 0x50, 0, false},  // Ctrl+Shift+S
        {ctrlSExtra, kKeyS, 0x50, 0, true},
        {ctrlSExtra, kKeyS, 0x40, 0, false},  // Ctrl missing
        {ctrlS, kKeyS, 0x11, 0, true},  // a mouse button held does not count
        {ctrlS, kKeyS, 0x17, 0, true},
        {ctrlS, kKeyS, 0x10, 1, false},  // another phase
        {ZKeyShortcut{kKeyS, 0x10, false, 1}, kKeyS, 0x10, 0, false},
        {ctrlS, kKeyF5, 0x10, 0, false},
        {ZKeyShortcut{kKeyF5, 0, false, 0}, kKeyF5, 0, 0, true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(ZKeyShortcuts::Matches(c.entry, c.key, c.modifiers, c.phase), c.matches)
            << "key " << c.key << " modifiers " << int(c.modifiers) << " phase " << int(c.phase);
}

class KeyShortcutsTest : public ZGuiFixture
{
protected:
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        window_ = &MakeWindow(200, 100);
        box_ = new ZTestBox(window_, "box", ZColor(0xFF808080u));
        box_->SetBounds(10, 10, 50, 30);
        box_->SetFocusable(true);
        box_->SetHandles(false);
        id_ = Open(*window_);
        Tick();
        box_->SetFocus();
    }
    void KeyDown(int32_t vk, uint32_t modifiers)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::KeyDown;
        event.windowId = id_;
        event.virtualKey = vk;
        event.modifiers = modifiers;
        event.x = 33;
        event.y = 22;
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }
    void KeyUp(int32_t vk, uint32_t modifiers)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::KeyUp;
        event.windowId = id_;
        event.virtualKey = vk;
        event.modifiers = modifiers;
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }
    int32_t CountKeys(ZInputKind kind) const { return box_->CountOf(kind); }

    ZControl* window_ = nullptr;
    ZTestBox* box_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(KeyShortcutsTest, AWindowShortcutIsHandledAtOnceAndRunsAtTheNextTick)
{
    Recorder recorder(nullptr, "r");
    window_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyS, kModifierCtrl, false, 1}, &recorder, &Recorder::OnShortcut,
                                       7, 0x1234);
    const int32_t forwarded = system_->GetForwardedKeyCount();
    KeyDown(kKeyS, kModifierCtrl | kModifierLeft);
    // Handled in the pre-filter: the focused control never saw it, the host gets nothing, nothing ran yet.
    EXPECT_EQ(CountKeys(ZInputKind::KeyDown), 0);
    EXPECT_EQ(system_->GetForwardedKeyCount(), forwarded);
    EXPECT_TRUE(recorder.payloads.empty());
    EXPECT_EQ(window_->GetKeyShortcuts().GetPendingCount(), 1);
    Tick();
    ASSERT_EQ(recorder.payloads.size(), 1u);
    const ZKeyShortcutPayload& p = recorder.payloads[0];
    EXPECT_EQ(p.control, window_);
    EXPECT_EQ(p.keyCode, kKeyS);
    EXPECT_EQ(p.modifiers, kModifierCtrl);  // the button bit cleared
    EXPECT_EQ(p.phase, 1);
    EXPECT_EQ(p.kind, 7);
    EXPECT_EQ(p.argument, 0x1234u);
    EXPECT_EQ(p.x, 33);
    EXPECT_EQ(p.y, 22);
    EXPECT_EQ(p.zero, 0u);
    EXPECT_EQ(p.sender, static_cast<void*>(&ZGlobalEventDispatcher()));
    // The key up of the shortcut is swallowed too.
    KeyUp(kKeyS, kModifierCtrl);
    EXPECT_EQ(CountKeys(ZInputKind::KeyUp), 0);
    Tick();
    EXPECT_EQ(recorder.payloads.size(), 1u);
}

TEST_F(KeyShortcutsTest, TwoEntriesOfOneKeyQueueOncePhasesStayApartAndOtherKeysGoToTheHost)
{
    std::vector<std::string> log;
    Recorder first(&log, "first"), second(&log, "second"), window(&log, "window");
    box_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyF5, 0, false, 0}, &first, &Recorder::OnShortcut, 1);
    box_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyF5, 0, false, 0}, &second, &Recorder::OnShortcut, 2);
    // A routing-phase entry on the window never matches in the pre-filter.
    window_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyS, 0, false, 0}, &window, &Recorder::OnShortcut);
    std::vector<int32_t> hostKeys;
    system_->SetHostKeyForwarder([&](const ZInputEvent& e) { hostKeys.push_back(e.virtualKey); });

    KeyDown(kKeyF5, 0);
    EXPECT_EQ(CountKeys(ZInputKind::KeyDown), 1);  // the control saw it first and did not take it
    EXPECT_EQ(box_->GetKeyShortcuts().GetPendingCount(), 1);
    EXPECT_TRUE(hostKeys.empty());
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.payloads[0].kind, 1);
    EXPECT_EQ(second.payloads[0].kind, 2);
    EXPECT_EQ(first.payloads[0].control, box_);

    // The window's phase-0 entry matches while routing reaches the window.
    log.clear();
    KeyDown(kKeyS, 0);
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"window"}));

    // Keys without a shortcut reach the host.
    KeyDown(kKeyS, kModifierShift);
    EXPECT_EQ(hostKeys, (std::vector<int32_t>{kKeyS}));
}

TEST_F(KeyShortcutsTest, PendingPayloadsDieWithTheirControlAndGoneListenersMatchNothing)
{
    {
        Recorder recorder(nullptr, "r");
        box_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyF5, 0, false, 0}, &recorder, &Recorder::OnShortcut);
        KeyDown(kKeyF5, 0);
        EXPECT_EQ(box_->GetKeyShortcuts().GetPendingCount(), 1);
        box_->GetKeyShortcuts().Disconnect(&recorder);
        EXPECT_EQ(box_->GetKeyShortcuts().GetEntryCount(), 0);
        Tick();  // the entry is gone: nothing runs
        EXPECT_TRUE(recorder.payloads.empty());
    }
    auto recorder = std::make_unique<Recorder>(nullptr, "r");
    box_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyF5, 0, false, 0}, recorder.get(), &Recorder::OnShortcut);
    recorder.reset();
    const int32_t forwarded = system_->GetForwardedKeyCount();
    KeyDown(kKeyF5, 0);  // its listener died: the key is not a shortcut any more
    EXPECT_EQ(system_->GetForwardedKeyCount(), forwarded + 1);

    Recorder alive(nullptr, "r");
    box_->GetKeyShortcuts().Connect(ZKeyShortcut{kKeyF5, 0, false, 0}, &alive, &Recorder::OnShortcut);
    KeyDown(kKeyF5, 0);
    window_->DeleteContents();  // the control and its table go before the tick
    Tick();
    EXPECT_TRUE(alive.payloads.empty());
}
}  // namespace key_shortcuts_test
