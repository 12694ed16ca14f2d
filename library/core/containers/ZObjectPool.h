#pragma once
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZOBJECTPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZOBJECTPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZOBJECTPOOL_POISON(p, n) ((void)(p), (void)(n))
#define ZOBJECTPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Fixed-size slots carved from 1 MiB pages, with a last-in-first-out list of free slots, so that
// building and tearing down large trees does not go to the general allocator for every entry. Any
// thread: every step takes the pool's lock. Pages are given back only when the pool is destroyed; the
// pool hands out raw storage and the caller constructs and destroys the objects in it.
// The free slots are kept beside the pages rather than linked through the slots, so that taking many of
// them reads no slot memory (no chain of cache misses). They are held as runs of neighbouring slots: a
// tree given back in the reverse of the order in which it was built returns long runs, which move in and
// out of the list whole, so no slot's address is written or read one by one. The list is sized as pages
// come (one run per slot at most), so giving slots back never allocates.
// Under AddressSanitizer a released slot is poisoned, so a stale pointer into the pool is reported.
class ZObjectPool
{
public:
    static constexpr size_t kPageBytes = 1048576;
    // Room kept at the start of every page (the page link lives there).
    static constexpr size_t kReservedSlots = 8;

    // count neighbouring slots from first, slot bytes apart. As free slots they were released from the
    // last to the first, so first is the next one handed out.
    struct Run
    {
        uint8_t* first;
        size_t count;
    };

    // slotBytes is rounded up to the fundamental alignment; a page must hold at least one slot.
    explicit ZObjectPool(size_t slotBytes) : slotBytes_(RoundSlot(slotBytes))
    {
        if (slotBytes_ * (kReservedSlots + 1) > kPageBytes)
            throw std::bad_alloc();
    }
    ZObjectPool(const ZObjectPool&) = delete;
    ZObjectPool& operator=(const ZObjectPool&) = delete;

    ~ZObjectPool()
    {
        delete[] runs_;
        while (pages_ != nullptr)
        {
            ZOBJECTPOOL_UNPOISON(pages_, kPageBytes);
            void* previous = *static_cast<void**>(pages_);
            ::operator delete(pages_);
            pages_ = previous;
        }
    }

    // Raw storage for one object; throws "Could not acquire lock." when the lock cannot be taken.
    void* Allocate()
    {
        ZLockGuard guard(lock_);
        return TakeLocked();
    }

    // Takes back storage from Allocate (its object already destroyed); null does nothing.
    void Release(void* slot)
    {
        if (slot == nullptr)
            return;
        ZLockGuard guard(lock_);
        PutLocked(Run{static_cast<uint8_t*>(slot), 1});
    }

    // count slots under one lock: free slots first (the last released first), then carved ones.
    void AllocateMany(void** slots, size_t count)
    {
        ZLockGuard guard(lock_);
        for (size_t i = 0; i < count; ++i)
            slots[i] = TakeLocked();
    }

    // Takes back count slots under one lock, in their order (the last of them is reused first).
    void ReleaseMany(void* const* slots, size_t count) noexcept
    {
        ZLockGuard guard(lock_);
        for (size_t i = 0; i < count; ++i)
            PutLocked(Run{static_cast<uint8_t*>(slots[i]), 1});
    }

    // Up to most (>= 1) slots under one lock, the ones Allocate would give next and in that order,
    // lying one after the other from first: at least one, more while they are neighbours. Returns
    // their count.
    size_t TakeRun(uint8_t*& first, size_t most)
    {
        ZLockGuard guard(lock_);
        return TakeLocked(first, most);
    }

    // Takes back runs under one lock, in their order, as if their slots were released one by one.
    void ReleaseRuns(const Run* runs, size_t count) noexcept
    {
        ZLockGuard guard(lock_);
        for (size_t i = 0; i < count; ++i)
            PutLocked(runs[i]);
    }

    size_t GetSlotBytes() const { return slotBytes_; }
    // Pages obtained so far; for tests and diagnostics.
    int32_t GetPageCount()
    {
        ZLockGuard guard(lock_);
        return pageCount_;
    }

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);

    static constexpr size_t RoundSlot(size_t bytes)
    {
        if (bytes < sizeof(void*))
            bytes = sizeof(void*);
        return (bytes + kAlign - 1) & ~(kAlign - 1);
    }

    // TakeRun under the lock.
    size_t TakeLocked(uint8_t*& first, size_t most)
    {
        if (runCount_ > 0)
        {
            Run& top = runs_[runCount_ - 1];
            const size_t count = std::min(most, top.count);
            first = top.first;
            top.first += count * slotBytes_;
            top.count -= count;
            if (top.count == 0)
                --runCount_;
            ZOBJECTPOOL_UNPOISON(first, count * slotBytes_);
            return count;
        }
        if (next_ == nullptr || next_ + slotBytes_ > end_)
            AddPage();
        const size_t count = std::min(most, size_t(end_ - next_) / slotBytes_);
        first = next_;
        next_ += count * slotBytes_;
        return count;
    }

    void* TakeLocked()
    {
        uint8_t* slot = nullptr;
        TakeLocked(slot, 1);
        return slot;
    }

    void PutLocked(const Run& run) noexcept
    {
        ZOBJECTPOOL_POISON(run.first, run.count * slotBytes_);
        // A run that ends where the last one begins joins it.
        if (runCount_ > 0)
        {
            Run& top = runs_[runCount_ - 1];
            if (run.first + run.count * slotBytes_ == top.first)
            {
                top.first = run.first;
                top.count += run.count;
                return;
            }
        }
        // Every slot ever carved has room here: each run holds one at least.
        runs_[runCount_++] = run;
    }

    void AddPage()
    {
        const size_t perPage = (kPageBytes - kReservedSlots * slotBytes_) / slotBytes_;
        auto* page = static_cast<uint8_t*>(::operator new(kPageBytes));
        Run* grown = nullptr;
        try
        {
            grown = new Run[runCapacity_ + perPage];
        }
        catch (...)
        {
            ::operator delete(page);
            throw;
        }
        std::copy(runs_, runs_ + runCount_, grown);
        delete[] runs_;
        runs_ = grown;
        runCapacity_ += perPage;
        *reinterpret_cast<void**>(page) = pages_;
        pages_ = page;
        ++pageCount_;
        next_ = page + kReservedSlots * slotBytes_;
        end_ = page + kPageBytes;
    }

    const size_t slotBytes_;
    void* pages_ = nullptr;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    Run* runs_ = nullptr;
    size_t runCount_ = 0;
    size_t runCapacity_ = 0;
    int32_t pageCount_ = 0;
    ZLock lock_;
};

// A one-thread stock of slots for code that builds or tears down many objects in one go (document
// readers, tree destruction): slots are taken from and given back to the pool in runs, one lock per
// batch. Whatever the stock still holds goes back to the pool when it is destroyed, so that the pool's
// free slots are as they were before the stock took them.
// Slots are handed out in the order the pool gives them (the last released first). A tree released in
// the reverse of the order in which it was built (ZXMLNode does) leaves the free slots so that the next
// tree of the same shape gets the same slots in the same order: memory stays in address order however
// often documents are loaded.
class ZObjectPoolStock
{
public:
    // Slots taken from the pool at most per lock.
    static constexpr size_t kBatch = 64;
    // Runs given back per lock.
    static constexpr size_t kRuns = 64;

    explicit ZObjectPoolStock(ZObjectPool& pool) noexcept : pool_(pool), slotBytes_(pool.GetSlotBytes()) {}
    ZObjectPoolStock(const ZObjectPoolStock&) = delete;
    ZObjectPoolStock& operator=(const ZObjectPoolStock&) = delete;
    ~ZObjectPoolStock() { Flush(); }

    ZObjectPool& GetPool() const { return pool_; }

    // Raw storage for one object.
    void* Allocate()
    {
        if (left_ == 0) [[unlikely]]
            Refill();
        void* slot = next_;
        next_ += slotBytes_;
        --left_;
        return slot;
    }

    // Takes back storage (its object already destroyed); null does nothing.
    void Release(void* slot) noexcept
    {
        if (slot == nullptr)
            return;
        ReleaseRun(static_cast<uint8_t*>(slot), 1);
    }

    // Takes back the count neighbouring slots from first as if released one by one from the last to the
    // first (their objects already destroyed).
    void ReleaseRun(uint8_t* first, size_t count) noexcept
    {
        if (released_ > 0)
        {
            ZObjectPool::Run& last = releasedRuns_[released_ - 1];
            if (first + count * slotBytes_ == last.first)
            {
                last.first = first;
                last.count += count;
                return;
            }
            if (released_ == kRuns)
                FlushReleased();
        }
        releasedRuns_[released_++] = ZObjectPool::Run{first, count};
    }

    // Hands everything held back to the pool.
    void Flush() noexcept
    {
        FlushReleased();
        // The untaken rest of the last run goes back on top: the pool's free slots are as they were.
        if (left_ > 0)
        {
            const ZObjectPool::Run rest{next_, left_};
            pool_.ReleaseRuns(&rest, 1);
        }
        left_ = 0;
        next_ = nullptr;
    }

private:
    // Apart from Allocate, so that its common path stays small enough to inline into the readers' loops.
    [[gnu::noinline]] void Refill() { left_ = pool_.TakeRun(next_, kBatch); }

    void FlushReleased() noexcept
    {
        if (released_ > 0)
        {
            pool_.ReleaseRuns(releasedRuns_, released_);
            released_ = 0;
        }
    }

    ZObjectPool& pool_;
    const size_t slotBytes_;
    uint8_t* next_ = nullptr;
    size_t left_ = 0;
    size_t released_ = 0;
    ZObjectPool::Run releasedRuns_[kRuns];
};
