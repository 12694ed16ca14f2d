/*
 * Grants recursive shared or exclusive access by changing a reader table, an owner id and a few
 * counters under one small spinning guard. Lock picks the path from the flags; each path first
 * tries once under the guard, and a waiting caller then repeats that try through Poll, never
 * holding the guard between steps. The owner and counters are atomics so that polling threads can
 * test them without the guard, but a grant to a new holder is decided again under it. Unlock wakes
 * nobody: waiters notice the change at their next step.
 */
#include "library/core/threads/ZReadWriteLock.h"

#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

#include <mutex>

void ZReadWriteLock::Guard::lock()
{
    int32_t spins = 0;
    while (locked_.exchange(true, std::memory_order_acquire))
    {
        // Waits on a plain read, so the exchange, which writes the shared cache line, is repeated
        // only once the guard looks free. The count runs on across failed exchanges: the first 63
        // polls pause, each later one yields.
        while (locked_.load(std::memory_order_relaxed))
        {
            // The holder may have been preempted: stop burning its core after a while.
            if (++spins < 64)
                platform::CpuPause(1);
            else
                platform::YieldThread();
        }
    }
}

int32_t ZThreadReaderCounts::AddRef(uint64_t threadId)
{
    const int32_t index = Find(threadId);
    if (index >= 0)
        return ++(*this)[index].count;
    Add({threadId, 1, 0});
    return 1;
}

int32_t ZThreadReaderCounts::Find(uint64_t threadId) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if ((*this)[i].threadId == threadId)
            return i;
    return -1;
}

void ZThreadReaderCounts::RemoveAt(int32_t index, bool, bool shrink) { ZArray::RemoveAt(index, shrink); }

namespace
{
// Runs poll steps in growing phases until step(counter) succeeds: 64 without pause, 256 with one
// pause, 256 with four; then a thread yield, or with spin 256 steps with sixteen pauses. The step
// is also tried once after each full cycle.
template <class Step>
void Poll(bool spin, Step&& step)
{
    // Never reset between cycles, because InReaderWindow derives its rhythm from it. A cycle makes
    // 64 + 256 + 256 + 1 = 577 steps, or 833 with spin.
    uint32_t counter = 0;
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
            if (step(counter++))
                return;
        for (int i = 0; i < 256; ++i)
        {
            platform::CpuPause(1);
            if (step(counter++))
                return;
        }
        for (int i = 0; i < 256; ++i)
        {
            platform::CpuPause(4);
            if (step(counter++))
                return;
        }
        if (spin)
        {
            for (int i = 0; i < 256; ++i)
            {
                platform::CpuPause(16);
                if (step(counter++))
                    return;
            }
        }
        else
        {
            platform::YieldThread();
        }
        if (step(counter++))
            return;
    }
}

// Steps 0 to 7 of each sixteen give way to waiting writers, 8 to 15 do not: 21 % 16 = 5 is outside
// the window, 27 % 16 = 11 inside.
bool InReaderWindow(uint32_t pollCounter) { return (pollCounter % 16) >= 8; }
}

bool ZReadWriteLock::Lock(ZLockFlags flags)
{
    // Owner 0 means free, so the lock relies on no thread having the id 0.
    const uint64_t self = platform::CurrentThreadId();
    const bool wait = HasLockFlag(flags, kLockWait);
    const bool spin = HasLockFlag(flags, kLockSpin);
    return HasLockFlag(flags, kLockExclusive) ? LockExclusive(self, wait, spin) : LockShared(self, wait, spin);
}

bool ZReadWriteLock::CanTakeExclusive(uint64_t self) const
{
    if (owner_.load() != 0)
        return false;
    const int32_t readers = readers_.GetCount();
    // The table has one entry per thread, so a sole reader qualifies however many shared levels it
    // holds.
    return readers == 0 || (readers == 1 && readers_[0].threadId == self);
}

bool ZReadWriteLock::TryTakeExclusive(uint64_t self)
{
    if (!CanTakeExclusive(self))
        return false;
    // The caller has already counted itself as a waiting writer; success takes that count back
    // here, while failure leaves it to the caller.
    waitingWriters_.fetch_sub(1);
    exclusiveDepth_.exchange(1);
    owner_.store(self);
    return true;
}

bool ZReadWriteLock::LockExclusive(uint64_t self, bool wait, bool spin)
{
    // Needs no guard: only this thread ever stores or clears its own id, so the answer cannot
    // change meanwhile.
    if (owner_.load() == self)
    {
        exclusiveDepth_.fetch_add(1);
        return true;
    }
    // Announced before the first try, so that new readers already hold back. Every way out below
    // must undo it exactly once.
    waitingWriters_.fetch_add(1);
    bool upgrading = false;
    {
        std::lock_guard<Guard> lock(guard_);
        if (TryTakeExclusive(self))
            return true;
        if (!wait)
        {
            waitingWriters_.fetch_sub(1);
            return false;
        }
        if (readers_.Find(self) >= 0)
        {
            // A reader waiting for the others to leave; a second one would wait for the first forever.
            if (waitingUpgraders_ > 0)
            {
                waitingWriters_.fetch_sub(1);
                throw ZException("Could not acquire lock.");
            }
            // The upgrader keeps its reader entry while it waits and after it succeeds, so
            // releasing exclusive access leaves it a reader again.
            ++waitingUpgraders_;
            upgrading = true;
        }
    }
    Poll(spin,
         [&](uint32_t)
         {
             if (owner_.load() != 0)
                 return false;
             std::lock_guard<Guard> lock(guard_);
             if (!TryTakeExclusive(self))
                 return false;
             if (upgrading)
                 --waitingUpgraders_;
             return true;
         });
    return true;
}

bool ZReadWriteLock::TryTakeShared(uint64_t self, uint32_t pollCounter)
{
    if (owner_.load() != 0)
        return false;
    // A nested request passes waiting writers, since they in turn wait for this thread's entry to
    // disappear.
    const bool admitted = readerAdmission_.load() != 0 || waitingWriters_.load() <= 0 || readers_.Find(self) >= 0 ||
                          InReaderWindow(pollCounter);
    if (!admitted)
        return false;
    readers_.AddRef(self);
    return true;
}

bool ZReadWriteLock::LockShared(uint64_t self, bool wait, bool spin)
{
    if (owner_.load() == self)
    {
        std::lock_guard<Guard> lock(guard_);
        // The owner may add shared levels; they outlast its exclusive release, which turns the
        // hold into a shared one without a gap.
        readers_.AddRef(self);
        return true;
    }
    {
        std::lock_guard<Guard> lock(guard_);
        // A try has no poll counter; 0 lies outside the reader window.
        if (TryTakeShared(self, 0))
            return true;
    }
    if (!wait)
        return false;
    Poll(spin,
         [&](uint32_t counter)
         {
             // Cheap tests without the guard first. A thread that already reads never waits here: it is
             // admitted whenever no other thread owns the lock.
             if (owner_.load() != 0)
                 return false;
             if (!InReaderWindow(counter) && readerAdmission_.load() == 0 && waitingWriters_.load() > 0)
                 return false;
             std::lock_guard<Guard> lock(guard_);
             return TryTakeShared(self, counter);
         });
    return true;
}

void ZReadWriteLock::Unlock(ZLockFlags flags)
{
    const bool exclusive = HasLockFlag(flags, kLockExclusive);
    const uint64_t self = platform::CurrentThreadId();
    std::lock_guard<Guard> lock(guard_);
    if (exclusive)
    {
        // Only the owner releases exclusive access; anyone else's Unlock changes nothing.
        if (owner_.load() != self)
            return;
        // fetch_sub returns the old depth: from 2 the result is 1 and the owner stays, from 1 it
        // is 0 and the lock becomes free.
        if (exclusiveDepth_.fetch_sub(1) - 1 <= 0)
            owner_.store(0);
        return;
    }
    const int32_t index = readers_.Find(self);
    if (index < 0)
        return;
    // The last level removes the entry instead of leaving a zero count, because CanTakeExclusive
    // counts entries and would keep writers out.
    if (readers_[index].count <= 1)
        readers_.RemoveAt(index, false, true);
    else
        --readers_[index].count;
}

int32_t ZReadWriteLock::GetReaderCount(uint64_t threadId) const
{
    std::lock_guard<Guard> lock(guard_);
    const int32_t index = readers_.Find(threadId);
    return index < 0 ? 0 : readers_[index].count;
}
