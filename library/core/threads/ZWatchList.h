#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "platform/ZProcessor.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>

class ZEvent;

namespace zevent_detail
{
// Registered deliveries, every thread's together (changed under the delivery registry's lock).
extern std::atomic<int32_t> activeDeliveries;
// Whether any thread delivers an event right now (a registered delivery anywhere). Inline: every retirement of a
// watch list asks it.
inline bool AnyDelivery() { return activeDeliveries.load(std::memory_order_acquire) != 0; }
}

// Base of every object that can listen to events: the events at which it holds listener entries,
// each once. When either side is destroyed the other forgets it. Every operation takes the library
// lock itself and may be called with it held.
//
// A listener destroyed on a thread other than the one delivering its events calls NotifyDestroyed()
// first thing in its own destructor: it returns only when no call into the listener runs elsewhere,
// before the listener's own members are gone.
class ZWatchList
{
public:
    ZWatchList() = default;
    ZWatchList(const ZWatchList&) = delete;
    ZWatchList& operator=(const ZWatchList&) = delete;
    // Inline: most lists never watched anything, and an instance destroys tens of thousands of them.
    virtual ~ZWatchList() { NotifyDestroyed(); }

    // Adds the event unless present.
    void AddUnique(ZEvent* event);
    // Removes the event and fits the storage.
    void Remove(ZEvent* event);
    // Disconnects this object from every event it listens to, then waits until calls into it
    // running on other threads have returned. Runs again (cheaply) from the base destructor.
    void NotifyDestroyed()
    {
        // Checked inline: most lists (every event among them) never watched anything.
        if (everWatched_.load(std::memory_order_acquire))
            NotifyWatchersDestroyed();
    }

    int32_t GetWatchCount() const;
    // Asks for the lines of the events this list watches, ahead of leaving them (library lock held): the one an
    // event's leaving writes (ZEvent::PrefetchEntries). Inline: RetireAll asks it for every row of a table.
    void PrefetchWatchedEvents() const
    {
        if (!everWatched_.load(std::memory_order_relaxed))
            return;
        for (const ZEvent* event : events_)
            platform::PrefetchForWrite(event);
    }
    // Asks for the list's own lines ahead of reading them.
    void PrefetchSelf() const
    {
        platform::PrefetchForWrite(this);
        platform::PrefetchForWrite(reinterpret_cast<const char*>(this) + 64);
    }
    bool IsWatching(const ZEvent* event) const;
    // IsWatching for a caller that holds the library lock already (a table comparing thousands of rows).
    bool IsWatchingLocked(const ZEvent* event) const;

    // Disconnects each list from every event it listens to, taking the library lock once per group of lists
    // rather than once per connection, then waits until no call into any of them runs on another thread. The
    // lists count as never watched afterwards, so that their destruction takes no lock. For lists about to be
    // destroyed that nothing connects meanwhile (a table's rows, thousands at a time).
    template <class Range>
    static void RetireAll(const Range& lists)
    {
        constexpr int32_t kListsPerLockHold = 64;
        // While a list leaves its events, the events of the list this far ahead are asked for, and the list twice as
        // far ahead itself (its lines have arrived by the time its events are asked for).
        constexpr int32_t kListsAhead = 8;
        int32_t inHold = 0;
        auto far = std::begin(lists);
        auto ahead = std::begin(lists);
        const auto end = std::end(lists);
        const auto step = [&]
        {
            if (far != end)
            {
                (*far)->PrefetchSelf();
                ++far;
            }
            if (ahead != end)
            {
                (*ahead)->PrefetchWatchedEvents();
                ++ahead;
            }
        };
        LibraryLockEnter();
        for (int32_t i = 0; i < kListsAhead && far != end; ++i, ++far)
            (*far)->PrefetchSelf();
        for (int32_t i = 0; i < kListsAhead; ++i)
            step();
        // Whether a delivery runs, asked once per hold of the lock: none starts while it is held.
        bool delivering = zevent_detail::AnyDelivery();
        for (ZWatchList* list : lists)
        {
            step();
            list->DisconnectAllLocked(delivering);
            if (++inHold == kListsPerLockHold)
            {
                LibraryLockLeave();
                LibraryLockEnter();
                delivering = zevent_detail::AnyDelivery();
                inHold = 0;
            }
        }
        LibraryLockLeave();
        // No delivery running anywhere once every list has left its events: none can reach them any more, so that
        // the lists need not be visited again.
        if (!zevent_detail::AnyDelivery())
            return;
        for (ZWatchList* list : lists)
            list->WaitAfterDisconnect();
    }

private:
    friend class ZEvent;
    // The same with the library lock already held by the caller (the event's side of a connection).
    void AddUniqueLocked(ZEvent* event);
    // Adds an event the caller knows is not listed yet (library lock held). Inline, the common case: a short list
    // (a table's row connecting to its parameter's few events).
    void AddNewLocked(ZEvent* event)
    {
        assert(!IsWatchingLocked(event));
        everWatched_.store(true, std::memory_order_release);
        if (index_ != nullptr || events_.GetCount() + 1 >= kIndexFrom) [[unlikely]]
        {
            AddNewIndexedLocked(event);
            return;
        }
        // The inline room taken whole at the first event, rather than grown one event at a time.
        if (events_.GetCapacity() == 0)
            events_.Reserve(decltype(events_)::kInlineCount);
        events_.Add(event);
    }
    // AddNewLocked for a list that keeps an index or reaches the length that takes one.
    void AddNewIndexedLocked(ZEvent* event);
    void RemoveLocked(ZEvent* event);
    void BuildIndex();
    void NotifyWatchersDestroyed();

    // A long list (a host listening to thousands of parameters) keeps the events' positions in a hash index, so
    // that connecting and disconnecting stay O(1); it then removes by moving the last event into the gap.
    static constexpr int32_t kIndexFrom = 32;
    void RemoveIndex(int32_t at);
    // RetireAll's steps: every event forgets this list's entries and the list counts as never watched (library
    // lock held); then, while any delivery runs, the wait for calls into the list.
    // delivering: whether any delivery ran when the lock was taken. Inline, defined with ZEvent (ZEvent.h), whose
    // leaving it runs: a table retires thousands of rows at a time.
    inline void DisconnectAllLocked(bool delivering);
    void WaitAfterDisconnect() const;

    // Room for four inline: a host table's row, the most common list (tens of thousands an instance), watches at most
    // four events of its parameter.
    ZArray<ZEvent*, 4> events_;
    std::unique_ptr<std::unordered_map<const ZEvent*, int32_t>> index_;
    // Set by the first watch and never cleared: a list that never watched has nothing to disconnect and no call
    // into it can run, so its destruction takes no lock (an instance destroys thousands of such lists).
    std::atomic<bool> everWatched_{false};
};

// The queue of pending deliveries: one entry per queued payload, in posting order. Events posted
// from any thread run on the thread that calls ReleaseAll (the GUI timer tick).
class ZEventDispatcher
{
public:
    ZEventDispatcher() = default;
    ZEventDispatcher(const ZEventDispatcher&) = delete;
    ZEventDispatcher& operator=(const ZEventDispatcher&) = delete;
    // Entries still listed are dropped unexecuted, and their payloads with them.
    virtual ~ZEventDispatcher();

    // Appends without search: duplicates stay, one per payload.
    void Add(ZEvent* event);
    // Removes every entry of the event, keeping the order of the others.
    void RemoveAll(ZEvent* event);
    // Removes the event's oldest entry, keeping the order of the others: a payload delivered outside the
    // dispatcher takes its entry with it.
    void RemoveFirst(ZEvent* event);
    // Removes one entry; "Index out of range." outside [0, count). The second argument is unused.
    void RemoveAt(int32_t index, bool ignored, bool shrink);
    // Delivers the entries listed when the run starts, oldest first; entries added meanwhile wait for
    // the next run. Called by the GUI timer tick, on the GUI thread.
    void ReleaseAll();

    int32_t GetCount() const;

private:
    ZArray<ZEvent*, 32> entries_;
};

// The process-wide dispatcher that the GUI timer tick empties. It lives with the library globals;
// it is never destroyed, so events may outlive every other static.
ZEventDispatcher& ZGlobalEventDispatcher();

namespace zevent_detail
{
// A call into listeners in progress. Registered while a thread delivers, so that an event or a
// listener destroyed on another thread waits for the call to end instead of pulling memory from
// under it. The records live on the delivering thread's stack.
struct Delivery
{
    const ZEvent* event = nullptr;
    std::atomic<const ZWatchList*> listener{nullptr};
    uint32_t thread = 0;
    // Set when the event is destroyed meanwhile, possibly by the delivering thread itself.
    std::atomic<bool> eventDestroyed{false};
    bool registered = false;
    // Listener entries still to call: indexes [position, end) of the event's array, kept in step
    // with removals (library lock held), so that each entry present throughout is called once.
    int32_t position = 0;
    int32_t end = 0;
    Delivery* next = nullptr;

    Delivery() = default;
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery();
};

// Starts a delivery; it begins orphaned when the event is already being destroyed.
void Register(Delivery& delivery, const ZEvent* event);
void Unregister(Delivery& delivery);
// Keeps the deliveries of the event in step with the removal of listener entry index.
void NoteEntryRemoved(const ZEvent* event, int32_t index);
// Marks every delivery of the event as orphaned.
void MarkEventDestroyed(ZEvent* event);
// Whether any thread delivers the event (library lock held: none can start meanwhile).
bool IsDelivering(const ZEvent* event);
// Waits until no other thread delivers the event, or calls into the listener.
void WaitForEvent(const ZEvent* event);
void WaitForListener(const ZWatchList* listener);
}
