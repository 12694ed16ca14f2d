#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWatchList.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

// A listener's method, stored as raw bytes so that one entry type serves every listener class.
struct ZEventMethod
{
    alignas(void*) unsigned char bytes[16];
};

// One listener of an event: the object, its method and the adapter that calls the method with the
// payload pointer. One adapter exists per listener class and method signature; a null method gets one that calls
// nothing (the entry is kept but never called), so that an entry fills 32 bytes and three fill a room (ZListenerList).
struct ZListenerEntry
{
    // Returns whether it called the method.
    using Adapter = bool (*)(ZWatchList* listener, const ZEventMethod& method, void* payload);

    ZWatchList* listener;
    ZEventMethod method;
    Adapter adapter;

    bool SameTarget(const ZListenerEntry& other) const
    {
        return listener == other.listener && adapter == other.adapter &&
               std::memcmp(method.bytes, other.method.bytes, sizeof(method.bytes)) == 0;
    }
};

namespace zevent_detail
{
// Rooms of listener entries, taken from chunks kept for the process and changed only under the library lock (as
// every listener list is). An event holds a pointer to its entries, not an inline room: a parameter's six events
// then take a few lines instead of a kilobyte, most never connected, and the rooms a table's connection pass takes
// lie one after another instead of in each event's own lines. Rooms come in three sizes, each from chunks of its own:
// one entry (the first listener; most events have one), two and three (a parameter's rows at three levels of tables).
struct ListenerRoomChunk
{
    ListenerRoomChunk* previous;
    ListenerRoomChunk* next;
    void* freed;  // rooms given back, each holding the next
    int32_t live;
    int32_t bumped;  // rooms never taken start here
    int32_t size;  // the room size's index (kListenerRoomSizes)
};
inline constexpr int32_t kListenerRoomSizes[] = {1, 2, 3};
inline constexpr int32_t kListenerRoomKinds = 3;
// The larger room's entries: beyond them the entries move to an array apart.
inline constexpr int32_t kListenerRoomEntries = kListenerRoomSizes[kListenerRoomKinds - 1];
inline constexpr size_t kListenerChunkBytes = 64 * 1024;
inline constexpr size_t kListenerChunkHeader = 64;
constexpr size_t ListenerRoomBytes(int32_t size) { return size_t(kListenerRoomSizes[size]) * sizeof(ZListenerEntry); }
constexpr int32_t RoomsFittingAChunk(int32_t size)
{
    return int32_t((kListenerChunkBytes - kListenerChunkHeader) / ListenerRoomBytes(size));
}
// Looked up: a chunk's room size is known at run time only, and a division at every room taken or given back showed
// in a table's retirement (a tenth of it).
inline constexpr int32_t kRoomsPerChunk[] = {RoomsFittingAChunk(0), RoomsFittingAChunk(1), RoomsFittingAChunk(2)};
static_assert(std::size(kRoomsPerChunk) == size_t(kListenerRoomKinds));
constexpr int32_t ListenerRoomsPerChunk(int32_t size) { return kRoomsPerChunk[size]; }
// The larger rooms a chunk holds.
inline constexpr int32_t kListenerRoomsPerChunk = ListenerRoomsPerChunk(kListenerRoomKinds - 1);
// The chunks with a room free of each size (the first is taken from), and the counts the rooms' tests read.
struct ListenerRooms
{
    ListenerRoomChunk* open[kListenerRoomKinds] = {};
    int32_t emptyChunks = 0;
    int32_t chunks = 0;
    int64_t live = 0;
};
extern constinit ListenerRooms listenerRooms;
// A room of chunk, which has one free (library lock held): a room given back first, else the next never taken.
inline ZListenerEntry* TakeRoomOf(ListenerRoomChunk* chunk)
{
    ++chunk->live;
    ++listenerRooms.live;
    void* room = chunk->freed;
    if (room != nullptr)
        chunk->freed = *static_cast<void**>(room);
    else
        room = reinterpret_cast<char*>(chunk) + kListenerChunkHeader +
               size_t(chunk->bumped++) * ListenerRoomBytes(chunk->size);
    return static_cast<ZListenerEntry*>(room);
}
// A room back to chunk's free rooms (library lock held), the chunk keeping others live.
inline void GiveRoomTo(ListenerRoomChunk* chunk, ZListenerEntry* room)
{
    --chunk->live;
    --listenerRooms.live;
    *reinterpret_cast<void**>(room) = chunk->freed;
    chunk->freed = room;
}
// A room of kListenerRoomSizes[size] entries (library lock held); inline, the common case: a room of the first open
// chunk of that size.
[[gnu::noinline]] ZListenerEntry* TakeListenerRoomSlow(int32_t size);
inline ZListenerEntry* TakeListenerRoom(int32_t size)
{
    ListenerRoomChunk* chunk = listenerRooms.open[size];
    if (chunk == nullptr || chunk->live + 1 >= ListenerRoomsPerChunk(size) || chunk->live == 0) [[unlikely]]
        return TakeListenerRoomSlow(size);
    return TakeRoomOf(chunk);
}
[[gnu::noinline]] void GiveListenerRoomSlow(ListenerRoomChunk* chunk, ZListenerEntry* room);
// Gives a room back (library lock held).
inline void GiveListenerRoom(ZListenerEntry* room)
{
    auto* chunk = reinterpret_cast<ListenerRoomChunk*>(reinterpret_cast<uintptr_t>(room) & ~(kListenerChunkBytes - 1));
    if (chunk->live == ListenerRoomsPerChunk(chunk->size) || chunk->live == 1) [[unlikely]]
    {
        GiveListenerRoomSlow(chunk, room);
        return;
    }
    GiveRoomTo(chunk, room);
}
}

// An event's listener entries: a room of one from the process's rooms at the first entry, rooms of two and three as
// more come, a heap array beyond.
// Changed only under the library lock. Trivially destructible: its holder gives the room back (Free).
class ZListenerList
{
public:
    ZListenerEntry* Items() { return items_; }
    const ZListenerEntry* Items() const { return items_; }
    ZListenerEntry* begin() { return items_; }
    ZListenerEntry* end() { return items_ + count_; }
    const ZListenerEntry* begin() const { return items_; }
    const ZListenerEntry* end() const { return items_ + count_; }
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    // In a room of the process's (or none yet): entries leave in place, the room kept whole.
    bool IsInRoom() const { return capacity_ <= zevent_detail::kListenerRoomEntries; }
    ZListenerEntry& operator[](int32_t index)
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    const ZListenerEntry& operator[](int32_t index) const
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    // Appends; the first entry takes a room, a full one moves the entries to a larger room or array. expected: the
    // listeners the list is known to get soon (a parameter's rows in the tables of its plug-in and of its hosts), so
    // that the first room holds them all rather than being moved to larger ones as they come.
    void Add(const ZListenerEntry& entry, int32_t expected = 1)
    {
        if (capacity_ == 0)
        {
            const int32_t size = expected <= 1 ? 0 : std::min(expected, zevent_detail::kListenerRoomKinds) - 1;
            items_ = zevent_detail::TakeListenerRoom(size);
            capacity_ = zevent_detail::kListenerRoomSizes[size];
        }
        else if (count_ == capacity_) [[unlikely]]
            Grow();
        items_[count_++] = entry;
    }
    // Shrinks only.
    void Truncate(int32_t n)
    {
        if (n < count_)
            count_ = n;
    }
    // Drops every entry and gives the storage back.
    void Free()
    {
        if (IsInRoom() && capacity_ != 0)
            zevent_detail::GiveListenerRoom(items_);
        else if (capacity_ != 0)
            FreeGrown();
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    [[gnu::noinline]] void Grow();
    void FreeGrown();

    ZListenerEntry* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// An event source with listeners. Payloads are plain records whose first field is the dispatcher
// they were queued on (null when executed immediately) and, by convention, whose second is the sender.
// Firing: ExecuteImmediately calls the listeners now on the calling thread; QueuePayload (any thread)
// leaves the payload for the dispatcher, which delivers it on the thread that runs it.
// All list changes happen under the library lock, which is never held while a listener runs.
// An event listens to nothing itself: it carries no watch list (an instance holds tens of thousands of events).
class ZEvent
{
public:
    ZEvent() = default;
    ZEvent(const ZEvent&) = delete;
    ZEvent& operator=(const ZEvent&) = delete;

    // Appends an entry; the same listener and method connected twice are called twice.
    template <class Listener, class Method>
    void Connect(Listener* listener, Method method)
    {
        AddEntry(MakeEntry(listener, method), false);
    }
    // Like Connect, but nothing happens when the same listener and method are connected already.
    template <class Listener, class Method>
    void ConnectUnique(Listener* listener, Method method)
    {
        AddEntry(MakeEntry(listener, method), true);
    }
    // Connect for a caller that holds the library lock already (a table connecting thousands of rows in groups).
    template <class Listener, class Method>
    void ConnectLocked(Listener* listener, Method method)
    {
        AddEntryLocked(MakeEntry(listener, method), false);
    }
    // ConnectLocked for a listener that does not watch this event yet (a table's freshly made rows, each connecting
    // once to each of its parameter's events): the listener's watch list takes the event without searching it.
    template <class Listener, class Method>
    void ConnectNewLocked(Listener* listener, Method method)
    {
        AddNewEntryLocked(MakeEntry(listener, method), 1);
    }
    // ConnectNewLocked when the event is known to get expected listeners in all soon: its first room holds them.
    template <class Listener, class Method>
    void ConnectNewLocked(Listener* listener, Method method, int32_t expected)
    {
        AddNewEntryLocked(MakeEntry(listener, method), expected);
    }

    // Delivers the oldest pending payload to every listener, each call contained on its own; the payload's
    // dispatcher entry goes with it, so that no entry outlives the event.
    virtual void ExecutePendingEvent() = 0;
    // Drops every pending payload and its dispatcher entries without delivering them.
    virtual void CancelPending() = 0;
    // Removes every entry of the listener; the event leaves the listener's watch list.
    virtual void Disconnect(ZWatchList* listener);

    int32_t GetListenerCount() const;
    // Asks for the lines a connection or a removal writes, ahead of it: a table connecting or retiring thousands of
    // rows otherwise waits on memory at each event it reaches.
    void PrefetchEntries() const { platform::PrefetchForWrite(this); }
    // Whether the event has listener entries, read without the library lock: audio-path code asks it
    // before firing, so that an event nobody listens to costs no lock. A listener connected or removed at
    // the same moment may or may not be seen. Any thread; allocates nothing.
    bool HasListeners() const { return listenerCount_.load(std::memory_order_acquire) > 0; }

protected:
    // The dispatcher's delivery: it has taken this payload's entry already.
    virtual void ExecuteTakenEntry() = 0;

    // Empty and not virtual: ZEventOf and ZImmediateEventOf, the only kinds of event, end an event's life and this
    // part's with it (DestroyConnected), so that an event never connected is destroyed with one vtable write and one
    // test, not two (an instance destroys tens of thousands of events).
    ~ZEvent() {}

    // The destructor's steps for an event still connected: stops deliveries and leaves every listener.
    void DestroyConnected();
    // The destructor's steps for an event that was connected and can never have queued: unless it is idle,
    // DestroyConnected.
    [[gnu::noinline]] void DestroyNeverQueued();

    // Calls every listener with the payload, each call contained under operationName. Entries are
    // read one at a time under the lock: each entry present from start to end of the run is called
    // once; entries connected meanwhile wait for the next payload, removed ones are not called, and
    // the run stops when a listener destroys the event. Returns whether a call returned normally.
    bool CallListeners(void* payload, const char* operationName);

    // First step of every event destructor: stops deliveries of this event and waits for those running
    // on other threads. Safe to call more than once.
    void BeginDestruction();

    // Forgets payloads queued on a dispatcher that is being destroyed (library lock held).
    virtual void ForgetDispatcher(ZEventDispatcher* dispatcher) = 0;

    // Whether a listener was ever connected. Until then nothing was queued or delivered, so that destruction
    // takes no lock and waits for nobody.
    bool WasEverConnected() const { return everConnected_.load(std::memory_order_acquire); }
    // With the library lock held and nothing queued: true when no listener is left and no thread delivers the
    // event, which then counts as never connected, so that its destruction stops nothing and waits for nobody
    // (every connection, queueing and delivery starts under the lock). A parameter's events outlive their
    // table's rows: most end with no listener.
    bool ForgetIfIdleLocked();
    // Whether payloads wait in the queue (library lock held).
    virtual bool HasPendingLocked() const = 0;
    // An event that queues (queues_) makes its queue here, before its first listener is added (library lock held):
    // it queues only while it has listeners, so that queueing the first payload, from any thread, allocates nothing.
    virtual void MakeQueueLocked() {}
    // Every queueing says so first (library lock held).
    void NoteQueuedLocked() { everQueued_ = true; }
    // Whether a payload was ever queued (the destructor asks: nothing queues meanwhile).
    bool WasEverQueued() const { return everQueued_; }

private:
    // The small fields first, in the vtable pointer's line with the listeners' header (an instance holds tens of
    // thousands of events, six per parameter).
    std::atomic<bool> everConnected_{false};
    // Set (under the delivery registry's lock) once destruction has begun.
    bool destroying_ = false;
    // Set (under the library lock) by the first queueing: an event never queued has nothing pending, so that a
    // listener leaving it need not read the queue (another cache line of every event).
    bool everQueued_ = false;

protected:
    // Set by an event that queues: its queue is made with its first listener (MakeQueueLocked).
    bool queues_ = false;

private:
    // listeners_.GetCount(), mirrored for HasListeners (written under the library lock).
    std::atomic<int32_t> listenerCount_{0};

    friend class ZEventDispatcher;
    friend class ZWatchList;
    friend void zevent_detail::Register(zevent_detail::Delivery&, const ZEvent*);
    friend void zevent_detail::MarkEventDestroyed(ZEvent*);

    template <class Listener, class Method>
    static ZListenerEntry MakeEntry(Listener* listener, Method method)
    {
        static_assert(std::is_base_of_v<ZWatchList, Listener>, "listeners derive from ZWatchList");
        static_assert(std::is_member_function_pointer_v<Method>, "listeners are called through a method");
        static_assert(sizeof(Method) <= sizeof(ZEventMethod::bytes));
        ZListenerEntry entry{};
        entry.listener = listener;
        std::memcpy(entry.method.bytes, &method, sizeof(Method));
        if (method != nullptr)
            entry.adapter = &CallMethod<Listener, Method>;
        else
            entry.adapter = &SkipMethod<Listener, Method>;
        return entry;
    }

    template <class Listener, class Method>
    static bool CallMethod(ZWatchList* listener, const ZEventMethod& stored, void* payload)
    {
        Method method;
        std::memcpy(&method, stored.bytes, sizeof(Method));
        (static_cast<Listener*>(listener)->*method)(static_cast<ArgumentOf<Method>>(payload));
        return true;
    }
    // The null method's adapter, one per listener class and signature as CallMethod's, so that entries tell
    // the same targets apart as before.
    template <class Listener, class Method>
    static bool SkipMethod(ZWatchList*, const ZEventMethod&, void*)
    {
        return false;
    }

    // The payload pointer type a listener method takes.
    template <class Method>
    struct MethodArgument;
    template <class R, class C, class A>
    struct MethodArgument<R (C::*)(A)>
    {
        using Type = A;
    };
    template <class R, class C, class A>
    struct MethodArgument<R (C::*)(A) noexcept>
    {
        using Type = A;
    };
    template <class R, class C, class A>
    struct MethodArgument<R (C::*)(A) const>
    {
        using Type = A;
    };
    template <class R, class C, class A>
    struct MethodArgument<R (C::*)(A) const noexcept>
    {
        using Type = A;
    };
    template <class Method>
    using ArgumentOf = typename MethodArgument<Method>::Type;

    void AddEntry(const ZListenerEntry& entry, bool unique);
    void AddEntryLocked(const ZListenerEntry& entry, bool unique);
    // Inline, with the event's side: a table's fresh rows make tens of thousands of such connections per instance.
    [[gnu::always_inline]] void AddNewEntryLocked(const ZListenerEntry& entry, int32_t expected)
    {
        AppendEntryLocked(entry, expected);
        entry.listener->AddNewLocked(this);
    }
    // The event's side of a connection (library lock held).
    [[gnu::always_inline]] void AppendEntryLocked(const ZListenerEntry& entry, int32_t expected = 1)
    {
        if (queues_) [[unlikely]]
            MakeQueueLocked();
        everConnected_.store(true, std::memory_order_release);
        listeners_.Add(entry, expected);
        listenerCount_.store(listeners_.GetCount(), std::memory_order_release);
    }
    // After a listener left (library lock held): an event left with no listener, nothing queued and no delivery
    // counts as never connected again, so that its destruction takes no lock (a table retiring its rows leaves
    // thousands of such events to their parameters' destruction).
    void ForgetIfUnusedLocked();
    // Disconnect with the library lock already held (a listener leaving all its events at once).
    void DisconnectLocked(ZWatchList* listener);
    // Removes the listener's entries, leaving its watch list to the caller (library lock held); true when any.
    bool RemoveEntriesLocked(const ZWatchList* listener);
    // A listener leaving all its events at once (library lock held). delivering: whether any delivery ran when the
    // lock was taken; none starts while it is held (every delivery registers under it).
    void LeaveLocked(const ZWatchList* listener, bool delivering)
    {
        // Inline, the common case: entries in a room and nothing delivered anywhere, so that no delivery
        // needs telling (a table retiring its rows leaves tens of thousands of events so). The others keep their
        // order and the room stays whole for the next connection; an event left with no listener is idle at once.
        if (!delivering && listeners_.IsInRoom()) [[likely]]
        {
            ZListenerEntry* entries = listeners_.Items();
            const int32_t count = listeners_.GetCount();
            int32_t kept = 0;
            for (int32_t i = 0; i < count; ++i)
                if (entries[i].listener != listener)
                {
                    if (kept != i)
                        entries[kept] = entries[i];
                    ++kept;
                }
            if (kept == count)
                return;
            listenerCount_.store(kept, std::memory_order_release);
            if (kept != 0)
            {
                listeners_.Truncate(kept);
                return;
            }
            listeners_.Free();
            if (!destroying_ && (!everQueued_ || !HasPendingLocked()))
                everConnected_.store(false, std::memory_order_release);
            return;
        }
        if (RemoveEntriesLocked(listener))
            ForgetIfUnusedLocked();
    }

    // A room of three: a parameter's rows at three levels (a module's table, its host's, the product's) all listen.
    // Freed by the destructor only when a listener was ever connected: an event that counts as never connected
    // holds no room (every path there frees it), so that its destruction reads the flags' line alone.
    ZListenerList listeners_;
};

// The event for one payload type. Payload: trivially copyable, standard layout, its first field
// `ZEventDispatcher* dispatcher`. Listener methods take a pointer to the payload.
template <class Payload>
class ZEventOf : public ZEvent
{
    static_assert(std::is_trivially_copyable_v<Payload> && std::is_standard_layout_v<Payload>);
    static_assert(offsetof(Payload, dispatcher) == 0, "the first payload field is the dispatcher");
    static_assert(std::is_same_v<decltype(Payload::dispatcher), ZEventDispatcher*>);

public:
    using PayloadType = Payload;

    ZEventOf() { queues_ = true; }
    virtual ~ZEventOf();

    // Copies the payload into the pending queue and enters the event in the dispatcher once per
    // payload. Any thread. Without listeners nothing is queued and false is returned.
    bool QueuePayload(ZEventDispatcher& dispatcher, const Payload& payload);
    bool QueuePayload(const Payload& payload) { return QueuePayload(ZGlobalEventDispatcher(), payload); }

    // Calls every listener now, on the calling thread; callers pass a null dispatcher in the payload.
    // True when at least one listener call returned normally.
    bool ExecuteImmediately(Payload* payload) { return CallListeners(payload, "ZEvent::ExecuteImmediately"); }

    void ExecutePendingEvent() override;
    void CancelPending() override;

    int32_t GetPendingCount() const;
    // The dispatcher the event was last queued on; null before the first queueing.
    ZEventDispatcher* GetDispatcher() const { return queue_ != nullptr ? queue_->dispatcher : nullptr; }

protected:
    void ForgetDispatcher(ZEventDispatcher* dispatcher) override;
    void ExecuteTakenEntry() override;
    bool HasPendingLocked() const override { return queue_ != nullptr && queue_->pending.GetCount() != 0; }
    void MakeQueueLocked() override
    {
        if (queue_ == nullptr)
            queue_ = new Queue;
    }

private:
    // The destructor's steps for an event that was ever connected; out of line, so that the destructor inlines.
    [[gnu::noinline]] void DestroyUsed();
    // Removes this event's dispatcher entries for every dispatcher named by a pending payload.
    void RemoveFromDispatchers();

    // The pending payloads, with a room for one inside, and the dispatcher last queued on.
    struct Queue
    {
        ZEventDispatcher* dispatcher = nullptr;
        ZArray<Payload, 1, ZHeapKind::Aligned32Beyond> pending;
    };
    // Made with the first listener and kept until the event goes: most events of an instance (a parameter's display
    // refresh among them) never have one, and take 40 bytes instead of a queue's room besides.
    Queue* queue_ = nullptr;
};

// An event for one payload type that is only ever fired at once (ExecuteImmediately), never queued: it has no
// pending queue and no dispatcher, so that it takes 32 bytes where a queueing event takes 40 (a parameter's value,
// effective, apply, automation and gesture events are such; an instance holds tens of thousands of them).
template <class Payload>
class ZImmediateEventOf : public ZEvent
{
    static_assert(std::is_trivially_copyable_v<Payload> && std::is_standard_layout_v<Payload>);
    static_assert(offsetof(Payload, dispatcher) == 0, "the first payload field is the dispatcher");

public:
    using PayloadType = Payload;

    ZImmediateEventOf() = default;
    // Inline, the common case: an event never connected (or idle again) has nothing to stop or wait for.
    virtual ~ZImmediateEventOf()
    {
        if (WasEverConnected()) [[unlikely]]
            DestroyNeverQueued();
    }

    // Calls every listener now, on the calling thread; callers pass a null dispatcher in the payload.
    // True when at least one listener call returned normally.
    bool ExecuteImmediately(Payload* payload) { return CallListeners(payload, "ZEvent::ExecuteImmediately"); }

    // Nothing is ever pending.
    void ExecutePendingEvent() override {}
    void CancelPending() override {}

protected:
    void ExecuteTakenEntry() override {}

protected:
    void ForgetDispatcher(ZEventDispatcher*) override {}
    bool HasPendingLocked() const override { return false; }
};

// {dispatcher, sender}: started and finished events of threads.
struct ZEventPayload16
{
    ZEventDispatcher* dispatcher;
    void* sender;
};

// {dispatcher, sender} followed by plain 64-bit fields whose meaning is the sender's.
template <int Words>
struct ZEventPayloadWords
{
    ZEventDispatcher* dispatcher;
    void* sender;
    uint64_t words[Words];
};

using ZEvent16 = ZEventOf<ZEventPayload16>;
using ZEvent24 = ZEventOf<ZEventPayloadWords<1>>;
using ZEvent32 = ZEventOf<ZEventPayloadWords<2>>;
using ZEvent40 = ZEventOf<ZEventPayloadWords<3>>;
using ZEvent152 = ZEventOf<ZEventPayloadWords<17>>;
using ZImmediateEvent24 = ZImmediateEventOf<ZEventPayloadWords<1>>;
using ZImmediateEvent32 = ZImmediateEventOf<ZEventPayloadWords<2>>;
static_assert(sizeof(ZListenerEntry) == 32);
static_assert(sizeof(ZImmediateEvent24) == 32 && sizeof(ZImmediateEvent32) == 32 && sizeof(ZEvent24) == 40);
static_assert(sizeof(ZEvent16::PayloadType) == 16 && sizeof(ZEvent24::PayloadType) == 24 &&
              sizeof(ZEvent32::PayloadType) == 32 && sizeof(ZEvent40::PayloadType) == 40 &&
              sizeof(ZEvent152::PayloadType) == 152);

// ---- ZWatchList's retirement (it runs the events' leaving, inline) ----

inline void ZWatchList::DisconnectAllLocked(bool delivering)
{
    if (!everWatched_.load(std::memory_order_acquire))
        return;
    // Each event drops its entries of this list without calling back into it; the list is emptied at the end.
    ZEvent* const* events = events_.Items();
    for (int32_t i = events_.GetCount() - 1; i >= 0; --i)
        events[i]->LeaveLocked(this, delivering);
    events_.Free();
    index_.reset();
    // No event lists it now and nothing connects it until it is destroyed: the calls that took an entry before
    // are waited for by RetireAll before it returns.
    everWatched_.store(false, std::memory_order_release);
}

// ---- ZEventOf ----

template <class Payload>
ZEventOf<Payload>::~ZEventOf()
{
    // Inline, the common case: an event never connected has no queue and nothing to stop, wait for or free (an
    // instance destroys tens of thousands of such).
    if (queue_ != nullptr) [[unlikely]]
    {
        DestroyUsed();
        // The base's part, after the queue's as before: an event still connected leaves its listeners.
        if (WasEverConnected())
            DestroyConnected();
    }
}

template <class Payload>
void ZEventOf<Payload>::DestroyUsed()
{
    struct Release
    {
        ZEventOf& event;
        ~Release()
        {
            delete event.queue_;
            event.queue_ = nullptr;
        }
    } release{*this};
    if (!WasEverConnected())
        return;
    {
        ZLibraryLockGuard guard;
        if (queue_->pending.GetCount() == 0 && ForgetIfIdleLocked())
            return;
    }
    BeginDestruction();
    ZLibraryLockGuard guard;
    RemoveFromDispatchers();
    queue_->pending.Free();
}

template <class Payload>
bool ZEventOf<Payload>::QueuePayload(ZEventDispatcher& dispatcher, const Payload& payload)
{
    ZLibraryLockGuard guard;
    if (GetListenerCount() == 0)
        return false;
    // Made with the first listener.
    assert(queue_ != nullptr);
    queue_->dispatcher = &dispatcher;
    NoteQueuedLocked();
    Payload& queued = queue_->pending.Add(payload);
    queued.dispatcher = &dispatcher;
    dispatcher.Add(this);
    return true;
}

template <class Payload>
void ZEventOf<Payload>::ExecutePendingEvent()
{
    Payload payload;
    {
        ZLibraryLockGuard guard;
        if (queue_ == nullptr || queue_->pending.GetCount() == 0)
            return;
        payload = queue_->pending[0];
        queue_->pending.RemoveAt(0, false);
        if (payload.dispatcher != nullptr)
            payload.dispatcher->RemoveFirst(this);
    }
    CallListeners(&payload, "ZEvent::ExecutePendingEvent");
}

template <class Payload>
void ZEventOf<Payload>::ExecuteTakenEntry()
{
    Payload payload;
    {
        ZLibraryLockGuard guard;
        if (queue_ == nullptr || queue_->pending.GetCount() == 0)
            return;
        payload = queue_->pending[0];
        queue_->pending.RemoveAt(0, false);
    }
    CallListeners(&payload, "ZEvent::ExecutePendingEvent");
}

template <class Payload>
void ZEventOf<Payload>::CancelPending()
{
    ZLibraryLockGuard guard;
    if (queue_ == nullptr || queue_->pending.GetCount() == 0)
        return;
    RemoveFromDispatchers();
    queue_->pending.RemoveAll();
}

template <class Payload>
int32_t ZEventOf<Payload>::GetPendingCount() const
{
    ZLibraryLockGuard guard;
    return queue_ != nullptr ? queue_->pending.GetCount() : 0;
}

template <class Payload>
void ZEventOf<Payload>::ForgetDispatcher(ZEventDispatcher* dispatcher)
{
    if (queue_ == nullptr)
        return;
    auto& pending = queue_->pending;
    for (int32_t i = pending.GetCount() - 1; i >= 0; --i)
        if (pending[i].dispatcher == dispatcher)
            pending.RemoveAt(i, false);
    if (queue_->dispatcher == dispatcher)
        queue_->dispatcher = nullptr;
}

template <class Payload>
void ZEventOf<Payload>::RemoveFromDispatchers()
{
    if (queue_ == nullptr)
        return;
    // Payloads name their dispatcher, so an event queued on several is cleaned from each.
    const auto& pending = queue_->pending;
    for (int32_t i = 0; i < pending.GetCount(); ++i)
    {
        ZEventDispatcher* dispatcher = pending[i].dispatcher;
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j)
            seen = pending[j].dispatcher == dispatcher;
        if (!seen && dispatcher != nullptr)
            dispatcher->RemoveAll(this);
    }
}
