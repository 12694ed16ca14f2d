#include "library/core/threads/ZEvent.h"

#include "library/core/ZException.h"

#include <cstdlib>

namespace zevent_detail
{
constinit ListenerRooms listenerRooms;

namespace
{
// Empty chunks kept for the next connections (an instance's tables take a few megabytes of rooms, given back at
// its close): the next instance's rooms are then memory already mapped.
constexpr int32_t kEmptyChunksKept = 64;

void LinkOpen(ListenerRoomChunk* chunk)
{
    ListenerRoomChunk*& open = listenerRooms.open[chunk->size];
    chunk->previous = nullptr;
    chunk->next = open;
    if (chunk->next != nullptr)
        chunk->next->previous = chunk;
    open = chunk;
}

void UnlinkOpen(ListenerRoomChunk* chunk)
{
    if (chunk->previous != nullptr)
        chunk->previous->next = chunk->next;
    else
        listenerRooms.open[chunk->size] = chunk->next;
    if (chunk->next != nullptr)
        chunk->next->previous = chunk->previous;
}
}

ZListenerEntry* TakeListenerRoomSlow(int32_t size)
{
    ListenerRoomChunk* chunk = listenerRooms.open[size];
    if (chunk == nullptr)
    {
        chunk = static_cast<ListenerRoomChunk*>(std::aligned_alloc(kListenerChunkBytes, kListenerChunkBytes));
        if (chunk == nullptr)
            throw std::bad_alloc();
        *chunk = ListenerRoomChunk{nullptr, nullptr, nullptr, 0, 0, size};
        ++listenerRooms.chunks;
        ++listenerRooms.emptyChunks;
        LinkOpen(chunk);
    }
    if (chunk->live == 0)
        --listenerRooms.emptyChunks;
    ZListenerEntry* const room = TakeRoomOf(chunk);
    if (chunk->live == ListenerRoomsPerChunk(size))
        UnlinkOpen(chunk);
    return room;
}

void GiveListenerRoomSlow(ListenerRoomChunk* chunk, ZListenerEntry* room)
{
    if (chunk->live == ListenerRoomsPerChunk(chunk->size))
        LinkOpen(chunk);
    if (chunk->live != 1)
    {
        GiveRoomTo(chunk, room);
        return;
    }
    --chunk->live;
    --listenerRooms.live;
    if (listenerRooms.emptyChunks >= kEmptyChunksKept)
    {
        UnlinkOpen(chunk);
        --listenerRooms.chunks;
        std::free(chunk);
        return;
    }
    // Empty again: taken from its start, so that the next pass's rooms lie one after another.
    ++listenerRooms.emptyChunks;
    chunk->freed = nullptr;
    chunk->bumped = 0;
}
}

void ZListenerList::Grow()
{
    // From a room to the next larger one.
    for (int32_t size = 0; size + 1 < zevent_detail::kListenerRoomKinds; ++size)
        if (capacity_ == zevent_detail::kListenerRoomSizes[size])
        {
            ZListenerEntry* const room = zevent_detail::TakeListenerRoom(size + 1);
            std::memcpy(static_cast<void*>(room), items_, size_t(count_) * sizeof(ZListenerEntry));
            zevent_detail::GiveListenerRoom(items_);
            items_ = room;
            capacity_ = zevent_detail::kListenerRoomSizes[size + 1];
            return;
        }
    const int32_t capacity = capacity_ * 2;
    auto* grown = static_cast<ZListenerEntry*>(::operator new(size_t(capacity) * sizeof(ZListenerEntry)));
    std::memcpy(static_cast<void*>(grown), items_, size_t(count_) * sizeof(ZListenerEntry));
    const int32_t count = count_;
    Free();
    items_ = grown;
    count_ = count;
    capacity_ = capacity;
}

void ZListenerList::FreeGrown() { ::operator delete(items_); }

void ZEvent::DestroyConnected()
{
    BeginDestruction();
    ZLibraryLockGuard guard;
    for (const ZListenerEntry& entry : listeners_)
        entry.listener->RemoveLocked(this);
    listeners_.Free();
    listenerCount_.store(0, std::memory_order_release);
}

void ZEvent::DestroyNeverQueued()
{
    {
        ZLibraryLockGuard guard;
        if (ForgetIfIdleLocked())
            return;
    }
    DestroyConnected();
}

bool ZEvent::ForgetIfIdleLocked()
{
    if (!listeners_.IsEmpty() || destroying_ || (zevent_detail::AnyDelivery() && zevent_detail::IsDelivering(this)))
        return false;
    // Holding no room is what lets the destructor skip the array.
    listeners_.Free();
    everConnected_.store(false, std::memory_order_release);
    return true;
}

void ZEvent::BeginDestruction()
{
    if (!WasEverConnected())
        return;
    // Begun already (the derived destructor runs it first): deliveries are orphaned, only the wait remains.
    if (!destroying_)
    {
        ZLibraryLockGuard guard;
        zevent_detail::MarkEventDestroyed(this);
    }
    zevent_detail::WaitForEvent(this);
}

void ZEvent::Disconnect(ZWatchList* listener)
{
    ZLibraryLockGuard guard;
    DisconnectLocked(listener);
}

void ZEvent::DisconnectLocked(ZWatchList* listener)
{
    if (RemoveEntriesLocked(listener))
        listener->RemoveLocked(this);
}

bool ZEvent::RemoveEntriesLocked(const ZWatchList* listener)
{
    // One pass keeping the others in order; a removed entry's index is where it stood after the earlier
    // removals, the number of entries kept before it. Deliveries are told only while any runs anywhere.
    const bool delivering = zevent_detail::AnyDelivery();
    const int32_t count = listeners_.GetCount();
    ZListenerEntry* entries = listeners_.Items();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (entries[i].listener == listener)
        {
            if (delivering)
                zevent_detail::NoteEntryRemoved(this, kept);
        }
        else
        {
            if (kept != i)
                entries[kept] = entries[i];
            ++kept;
        }
    }
    if (kept == count)
        return false;
    if (kept == 0)
        listeners_.Free();
    else
        listeners_.Truncate(kept);
    listenerCount_.store(kept, std::memory_order_release);
    return true;
}

int32_t ZEvent::GetListenerCount() const
{
    ZLibraryLockGuard guard;
    return listeners_.GetCount();
}

void ZEvent::ForgetIfUnusedLocked()
{
    if (listeners_.IsEmpty() && WasEverConnected() && (!everQueued_ || !HasPendingLocked()))
        ForgetIfIdleLocked();
}

void ZEvent::AddEntry(const ZListenerEntry& entry, bool unique)
{
    ZLibraryLockGuard guard;
    AddEntryLocked(entry, unique);
}

void ZEvent::AddEntryLocked(const ZListenerEntry& entry, bool unique)
{
    if (unique)
        for (const ZListenerEntry& existing : listeners_)
            if (existing.SameTarget(entry))
                return;
    AppendEntryLocked(entry);
    entry.listener->AddUniqueLocked(this);
}

bool ZEvent::CallListeners(void* payload, const char* operationName)
{
    // Never connected: nobody to call, and no delivery to register for the destructor to wait on.
    if (!WasEverConnected())
        return false;
    zevent_detail::Delivery delivery;
    {
        ZLibraryLockGuard guard;
        zevent_detail::Register(delivery, this);
        delivery.end = listeners_.GetCount();
    }
    bool anyReturned = false;
    for (;;)
    {
        ZListenerEntry entry;
        {
            ZLibraryLockGuard guard;
            // Checked before touching the event: a listener may have destroyed it.
            if (delivery.eventDestroyed.load(std::memory_order_acquire) || delivery.position >= delivery.end)
                break;
            entry = listeners_[delivery.position++];
            delivery.listener.store(entry.listener, std::memory_order_relaxed);
        }
        const bool returned = ZContainExceptions(
            operationName, [&] { return entry.adapter(entry.listener, entry.method, payload); }, false);
        anyReturned = anyReturned || returned;
    }
    return anyReturned;
}
