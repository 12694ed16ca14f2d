#pragma once
// Key shortcut tables: entries of a key (Windows virtual-key code), the modifiers that go with it and the phase of
// key handling (1: a window's pre-filter, 0: while routing). A matching key-down counts as handled at once; its
// listeners run at the next GUI tick from the pending-event queue, never inside the key message.
// GUI thread only; Dispatch takes the library lock because the payload queue is shared with posting threads.

#include "library/core/threads/ZEvent.h"
#include "library/gui/window/ZInputEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZControl;

struct ZKeyShortcut
{
    int32_t keyCode = 0;
    uint8_t modifiers = 0;  // 0x10 Ctrl, 0x20 Alt, 0x40 Shift; the mouse-button bits never count
    bool extraModifiersAllowed = false;  // the entry's modifiers must be held, others are ignored
    uint8_t phase = 0;
};

struct ZKeyShortcutPayload
{
    ZEventDispatcher* dispatcher;
    void* sender;  // the queue that delivers it
    ZControl* control;  // the window (phase 1) or the control being routed (phase 0)
    uint64_t zero;
    int32_t keyCode;
    uint8_t modifiers;  // mouse-button bits cleared
    int32_t x, y;  // the mouse in window coordinates at the key press
    uint8_t phase;
    int32_t kind;  // 0 when queued, the matched entry's when delivered
    uint64_t argument;
};

class ZKeyShortcuts : public ZWatchList
{
public:
    ZKeyShortcuts();
    ~ZKeyShortcuts() override;

    // Appends an entry whose listener gets the payload, with the entry's kind and argument, at delivery. The entry
    // stays until Disconnect; once its listener is gone it no longer matches.
    template <class Listener, class Method>
    void Connect(const ZKeyShortcut& shortcut, Listener* listener, Method method, int32_t kind = 0,
                 uint64_t argument = 0)
    {
        AddEntry(shortcut, kind, argument).event->Connect(listener, method);
    }
    // Removes every entry of the listener.
    void Disconnect(ZWatchList* listener);
    int32_t GetEntryCount() const { return int32_t(entries_.size()); }
    int32_t GetPendingCount() const { return queue_.GetPendingCount(); }

    // The matching rule of an entry against a payload (mouse-button bits of the payload ignored).
    static bool Matches(const ZKeyShortcut& entry, int32_t keyCode, uint8_t modifiers, uint8_t phase);
    // True when an entry matches: the payload is queued on this table and the table on the sender.
    bool Dispatch(ZEventDispatcher& sender, ZKeyShortcutPayload payload);
    // A key-down offered in a phase by the control (window coordinates of the mouse in the event), on the global
    // pending-event queue.
    bool DispatchKeyDown(ZControl* control, const ZInputEvent& event, uint8_t phase);
    // Whether a key up belongs to a shortcut of the phase (it is then swallowed).
    bool MatchesKeyUp(const ZInputEvent& event, uint8_t phase) const;

private:
    struct Entry
    {
        ZKeyShortcut shortcut;
        int32_t kind = 0;
        uint64_t argument = 0;
        std::unique_ptr<ZEventOf<ZKeyShortcutPayload>> event;
    };
    Entry& AddEntry(const ZKeyShortcut& shortcut, int32_t kind, uint64_t argument);
    void Deliver(ZKeyShortcutPayload* payload);

    std::vector<Entry> entries_;
    // The pending payloads; its one listener is this table's delivery.
    ZEventOf<ZKeyShortcutPayload> queue_;
};
