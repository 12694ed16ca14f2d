/*
 * Keeps the two sides of event listening consistent: a listener's list of events, and a queue of
 * events waiting to be run. Both are guarded by the library lock. A small registry under its own
 * mutex records which thread is calling into which event or listener. Destruction first cuts the
 * connections under the library lock, then polls the registry until no other thread's record
 * matches. The registry mutex is taken inside the library lock when a queued entry is taken, so
 * code holding the registry mutex must not ask for the library lock.
 */
#include "library/core/threads/ZWatchList.h"

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

#include <cassert>
#include <mutex>
#include <new>

// ---- ZWatchList ----

void ZWatchList::AddUnique(ZEvent* event)
{
    ZLibraryLockGuard guard;
    AddUniqueLocked(event);
}

void ZWatchList::AddUniqueLocked(ZEvent* event)
{
    if (index_ ? index_->count(event) != 0 : events_.IndexOf(event) >= 0)
    {
        // The flag is set even for a duplicate, because destruction skips disconnecting when it is
        // clear.
        everWatched_.store(true, std::memory_order_release);
        return;
    }
    AddNewLocked(event);
}

// Reached from the 32nd event on: with 31 listed, the new one is appended first, so that
// BuildIndex covers it too.
void ZWatchList::AddNewIndexedLocked(ZEvent* event)
{
    if (index_)
    {
        // The count before the append is the slot the event is about to take.
        index_->emplace(event, events_.GetCount());
        events_.Add(event);
        return;
    }
    events_.Add(event);
    BuildIndex();
}

void ZWatchList::BuildIndex()
{
    index_ = std::make_unique<std::unordered_map<const ZEvent*, int32_t>>();
    index_->reserve(size_t(events_.GetCount()) * 2);
    for (int32_t i = 0; i < events_.GetCount(); ++i)
        index_->emplace(events_[i], i);
}

void ZWatchList::Remove(ZEvent* event)
{
    ZLibraryLockGuard guard;
    RemoveLocked(event);
}

void ZWatchList::RemoveLocked(ZEvent* event)
{
    if (index_)
    {
        const auto found = index_->find(event);
        if (found != index_->end())
            RemoveIndex(found->second);
        return;
    }
    const int32_t index = events_.IndexOf(event);
    if (index >= 0)
        RemoveIndex(index);
}

// With an index, order is not kept: removing slot 1 of [A, B, C, D] moves D there, sets its
// position to 1 and drops slot 3, leaving [A, D, C].
void ZWatchList::RemoveIndex(int32_t at)
{
    if (!index_)
    {
        events_.RemoveAt(at, true);
        return;
    }
    // Erased before the slot is overwritten, while events_[at] still names the event that leaves.
    index_->erase(events_[at]);
    const int32_t last = events_.GetCount() - 1;
    if (at != last)
    {
        events_[at] = events_[last];
        (*index_)[events_[at]] = at;
    }
    events_.RemoveAt(last, true);
    // The index goes only when the list is empty, so a list that shrinks below the threshold keeps
    // using it.
    if (events_.IsEmpty())
        index_.reset();
}

void ZWatchList::NotifyWatchersDestroyed()
{
    {
        ZLibraryLockGuard guard;
        while (!events_.IsEmpty())
        {
            ZEvent* event = events_[0];
            event->DisconnectLocked(this);
            // An event that kept no entry of ours must still leave the list, or the loop would not end.
            if (!events_.IsEmpty() && events_[0] == event)
                RemoveIndex(0);
        }
    }
    // Waits after the guard's scope has closed, since a listener still running elsewhere may need
    // the library lock to return.
    zevent_detail::WaitForListener(this);
}

void ZWatchList::WaitAfterDisconnect() const { zevent_detail::WaitForListener(this); }

int32_t ZWatchList::GetWatchCount() const
{
    ZLibraryLockGuard guard;
    return events_.GetCount();
}

bool ZWatchList::IsWatching(const ZEvent* event) const
{
    ZLibraryLockGuard guard;
    return IsWatchingLocked(event);
}

bool ZWatchList::IsWatchingLocked(const ZEvent* event) const
{
    if (index_)
        return index_->count(event) != 0;
    return events_.IndexOf(const_cast<ZEvent*>(event)) >= 0;
}

// ---- ZEventDispatcher ----

ZEventDispatcher::~ZEventDispatcher()
{
    // An event queued several times is told once per entry.
    ZLibraryLockGuard guard;
    for (ZEvent* event : entries_)
        event->ForgetDispatcher(this);
    entries_.Free();
}

void ZEventDispatcher::Add(ZEvent* event)
{
    ZLibraryLockGuard guard;
    entries_.Add(event);
}

void ZEventDispatcher::RemoveAll(ZEvent* event)
{
    ZLibraryLockGuard guard;
    // Compacts in place: removing A from [A, B, A, C] writes B to slot 0 and C to slot 1, then
    // cuts the length to 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < entries_.GetCount(); ++i)
        if (entries_[i] != event)
            entries_[kept++] = entries_[i];
    entries_.Truncate(kept);
}

void ZEventDispatcher::RemoveFirst(ZEvent* event)
{
    ZLibraryLockGuard guard;
    for (int32_t i = 0; i < entries_.GetCount(); ++i)
        if (entries_[i] == event)
        {
            entries_.RemoveAt(i, false);
            return;
        }
}

void ZEventDispatcher::RemoveAt(int32_t index, bool, bool shrink)
{
    ZLibraryLockGuard guard;
    entries_.RemoveAt(index, shrink);
}

void ZEventDispatcher::ReleaseAll()
{
    // Bounds the run: with three entries listed, a fourth posted by the first one stays queued.
    // The loop counter is no index; slot 0 is taken each time, as entries may be removed between
    // rounds.
    int32_t n;
    {
        ZLibraryLockGuard guard;
        n = entries_.GetCount();
    }
    for (int32_t k = 0; k < n; ++k)
    {
        // The delivery is registered together with taking the entry, so that an event destroyed on
        // another thread waits for this call instead of vanishing under it.
        zevent_detail::Delivery delivery;
        ZEvent* event;
        {
            ZLibraryLockGuard guard;
            if (entries_.IsEmpty())
                return;
            event = entries_[0];
            entries_.RemoveAt(0, false);
            zevent_detail::Register(delivery, event);
        }
        // Executed without this function's hold on the library lock. The record leaves the
        // registry when delivery goes out of scope at the end of the round.
        if (!delivery.eventDestroyed.load(std::memory_order_acquire))
            event->ExecuteTakenEntry();
    }
}

int32_t ZEventDispatcher::GetCount() const
{
    ZLibraryLockGuard guard;
    return entries_.GetCount();
}

ZEventDispatcher& ZGlobalEventDispatcher()
{
    // Never destroyed: events held by other statics may still name it at exit.
    alignas(ZEventDispatcher) static unsigned char storage[sizeof(ZEventDispatcher)];
    // The static pointer makes construction happen once, even with several first callers, and
    // leaves no destructor to run at exit.
    static ZEventDispatcher* dispatcher = ::new (storage) ZEventDispatcher();
    return *dispatcher;
}

// ---- Delivery registry ----

namespace zevent_detail
{
// Lets destructors skip the registry while nothing is being delivered anywhere.
std::atomic<int32_t> activeDeliveries{0};

namespace
{
std::mutex registryMutex;
Delivery* registryHead = nullptr;

// Skips the calling thread's own records, so a listener destroyed from inside its own callback
// does not wait for itself. The mutex is released between rounds, or the awaited delivery could
// never unregister.
template <class Match>
void WaitWhileOtherThreadMatches(Match match)
{
    if (activeDeliveries.load(std::memory_order_acquire) == 0)
        return;
    const uint32_t self = platform::CurrentThreadId();
    for (int32_t round = 0;; ++round)
    {
        {
            std::lock_guard<std::mutex> guard(registryMutex);
            bool busy = false;
            for (Delivery* d = registryHead; d != nullptr && !busy; d = d->next)
                busy = d->thread != self && match(*d);
            if (!busy)
                return;
        }
        if (round < 64)
            platform::CpuPause(4);
        else
            platform::YieldThread();
    }
}
}

Delivery::~Delivery()
{
    if (registered)
        Unregister(*this);
}

void Register(Delivery& delivery, const ZEvent* event)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    delivery.event = event;
    delivery.thread = platform::CurrentThreadId();
    // Read under the mutex that MarkEventDestroyed holds: either this sees the flag, or that call
    // finds the new record in the list.
    delivery.eventDestroyed.store(event->destroying_, std::memory_order_relaxed);
    delivery.next = registryHead;
    delivery.registered = true;
    registryHead = &delivery;
    activeDeliveries.fetch_add(1, std::memory_order_relaxed);
}

void Unregister(Delivery& delivery)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    for (Delivery** link = &registryHead; *link != nullptr; link = &(*link)->next)
        if (*link == &delivery)
        {
            *link = delivery.next;
            break;
        }
    delivery.registered = false;
    // Release pairs with the acquire loads of the counter: whoever reads zero also sees what the
    // finished deliveries wrote.
    activeDeliveries.fetch_sub(1, std::memory_order_release);
}

// For a delivery at position 2 with end 5, removing index 1 gives 1 and 4, removing index 3 gives
// 2 and 4, and removing index 5 changes nothing.
void NoteEntryRemoved(const ZEvent* event, int32_t index)
{
    if (activeDeliveries.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard<std::mutex> guard(registryMutex);
    for (Delivery* d = registryHead; d != nullptr; d = d->next)
    {
        if (d->event != event)
            continue;
        if (index < d->position)
            --d->position;
        if (index < d->end)
            --d->end;
    }
}

void MarkEventDestroyed(ZEvent* event)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    event->destroying_ = true;
    for (Delivery* d = registryHead; d != nullptr; d = d->next)
        if (d->event == event)
            d->eventDestroyed.store(true, std::memory_order_release);
}

// Counts the calling thread's deliveries too, unlike the waits below.
bool IsDelivering(const ZEvent* event)
{
    if (activeDeliveries.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> guard(registryMutex);
    for (const Delivery* d = registryHead; d != nullptr; d = d->next)
        if (d->event == event)
            return true;
    return false;
}

void WaitForEvent(const ZEvent* event)
{
    WaitWhileOtherThreadMatches([event](const Delivery& d) { return d.event == event; });
}

// The listener is compared by address only, so this also works from the base destructor.
void WaitForListener(const ZWatchList* listener)
{
    WaitWhileOtherThreadMatches([listener](const Delivery& d)
                                { return d.listener.load(std::memory_order_relaxed) == listener; });
}
}
