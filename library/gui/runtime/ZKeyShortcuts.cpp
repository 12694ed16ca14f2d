#include "library/gui/runtime/ZKeyShortcuts.h"

#include "library/gui/runtime/ZControl.h"

namespace
{
constexpr uint8_t kShortcutMouseBits = 0x07;
}

ZKeyShortcuts::ZKeyShortcuts() { queue_.Connect(this, &ZKeyShortcuts::Deliver); }

ZKeyShortcuts::~ZKeyShortcuts()
{
    // Pending payloads die with the table: nothing is delivered to a destroyed control.
    queue_.CancelPending();
}

ZKeyShortcuts::Entry& ZKeyShortcuts::AddEntry(const ZKeyShortcut& shortcut, int32_t kind, uint64_t argument)
{
    Entry entry;
    entry.shortcut = shortcut;
    entry.shortcut.modifiers = uint8_t(shortcut.modifiers & ~kShortcutMouseBits);
    entry.kind = kind;
    entry.argument = argument;
    entry.event = std::make_unique<ZEventOf<ZKeyShortcutPayload>>();
    ZLibraryLockGuard guard;
    entries_.push_back(std::move(entry));
    return entries_.back();
}

void ZKeyShortcuts::Disconnect(ZWatchList* listener)
{
    std::vector<Entry> removed;
    {
        ZLibraryLockGuard guard;
        for (size_t i = 0; i < entries_.size();)
        {
            entries_[i].event->Disconnect(listener);
            if (!entries_[i].event->HasListeners())
            {
                removed.push_back(std::move(entries_[i]));
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
}

bool ZKeyShortcuts::Matches(const ZKeyShortcut& entry, int32_t keyCode, uint8_t modifiers, uint8_t phase)
{
    const uint8_t held = uint8_t(modifiers & ~kShortcutMouseBits);
    if (entry.phase != phase || entry.keyCode != keyCode)
        return false;
    if (!entry.extraModifiersAllowed)
        return entry.modifiers == held;
    return entry.modifiers == (held & entry.modifiers);
}

bool ZKeyShortcuts::Dispatch(ZEventDispatcher& sender, ZKeyShortcutPayload payload)
{
    ZLibraryLockGuard guard;
    if (entries_.empty())
        return false;
    payload.sender = &sender;
    payload.modifiers = uint8_t(payload.modifiers & ~kShortcutMouseBits);
    bool found = false;
    for (const Entry& entry : entries_)
        if (entry.event->HasListeners() && Matches(entry.shortcut, payload.keyCode, payload.modifiers, payload.phase))
        {
            found = true;
            break;
        }
    if (!found)
        return false;
    payload.kind = 0;
    payload.argument = 0;
    queue_.QueuePayload(sender, payload);
    return true;
}

bool ZKeyShortcuts::DispatchKeyDown(ZControl* control, const ZInputEvent& event, uint8_t phase)
{
    if (event.kind != ZInputKind::KeyDown)
        return false;
    ZKeyShortcutPayload payload{};
    payload.control = control;
    payload.keyCode = event.virtualKey;
    payload.modifiers = uint8_t(event.modifiers);
    payload.x = event.x;
    payload.y = event.y;
    payload.phase = phase;
    return Dispatch(ZGlobalEventDispatcher(), payload);
}

bool ZKeyShortcuts::MatchesKeyUp(const ZInputEvent& event, uint8_t phase) const
{
    if (event.kind != ZInputKind::KeyUp)
        return false;
    ZLibraryLockGuard guard;
    for (const Entry& entry : entries_)
        if (Matches(entry.shortcut, event.virtualKey, uint8_t(event.modifiers), phase))
            return true;
    return false;
}

void ZKeyShortcuts::Deliver(ZKeyShortcutPayload* queued)
{
    // Every entry that matches runs, in entry order; a listener may change the table meanwhile, so each step
    // reads the entry again under the lock.
    for (size_t i = 0;; ++i)
    {
        ZEventOf<ZKeyShortcutPayload>* event = nullptr;
        ZKeyShortcutPayload payload = *queued;
        {
            ZLibraryLockGuard guard;
            if (i >= entries_.size())
                return;
            const Entry& entry = entries_[i];
            if (!Matches(entry.shortcut, payload.keyCode, payload.modifiers, payload.phase))
                continue;
            payload.kind = entry.kind;
            payload.argument = entry.argument;
            event = entry.event.get();
        }
        payload.dispatcher = nullptr;
        event->ExecuteImmediately(&payload);
    }
}
