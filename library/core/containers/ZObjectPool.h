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
// The free slots are kept in an array beside the pages rather than linked through the slots, so that
// taking many of them reads no slot memory (no chain of cache misses); the array is sized as pages come,
// so giving slots back never allocates.
// Under AddressSanitizer a released slot is poisoned, so a stale pointer into the pool is reported.
class ZObjectPool
{
public:
    static constexpr size_t kPageBytes = 1048576;
    // Room kept at the start of every page (the page link lives there).
    static constexpr size_t kReservedSlots = 8;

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
        delete[] free_;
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
        PutLocked(slot);
    }

    // count slots under one lock: free slots first (the last released first), then carved ones.
    void AllocateMany(void** slots, size_t count)
    {
        ZLockGuard guard(lock_);
        // The free slots in one run, read through locals: stores into slots could otherwise be taken to
        // change the list, which would then be read again for every slot.
        const size_t fromFree = std::min(count, freeCount_);
        void* const* const top = free_ + freeCount_;
        for (size_t i = 0; i < fromFree; ++i)
            slots[i] = top[-1 - std::ptrdiff_t(i)];
        freeCount_ -= fromFree;
        for (size_t i = 0; i < fromFree; ++i)
            ZOBJECTPOOL_UNPOISON(slots[i], slotBytes_);
        for (size_t i = fromFree; i < count; ++i)
            slots[i] = TakeLocked();
    }

    // Takes back count slots under one lock, in their order (the last of them is reused first).
    void ReleaseMany(void* const* slots, size_t count) noexcept
    {
        ZLockGuard guard(lock_);
        // Every slot ever carved has room in the list.
        std::copy(slots, slots + count, free_ + freeCount_);
        freeCount_ += count;
        for (size_t i = 0; i < count; ++i)
            ZOBJECTPOOL_POISON(slots[i], slotBytes_);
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

    void* TakeLocked()
    {
        if (freeCount_ > 0)
        {
            void* slot = free_[--freeCount_];
            ZOBJECTPOOL_UNPOISON(slot, slotBytes_);
            return slot;
        }
        if (next_ == nullptr || next_ + slotBytes_ > end_)
            AddPage();
        void* slot = next_;
        next_ += slotBytes_;
        return slot;
    }

    void PutLocked(void* slot) noexcept
    {
        // Every slot ever carved has room here.
        free_[freeCount_++] = slot;
        ZOBJECTPOOL_POISON(slot, slotBytes_);
    }

    void AddPage()
    {
        const size_t perPage = (kPageBytes - kReservedSlots * slotBytes_) / slotBytes_;
        auto* page = static_cast<uint8_t*>(::operator new(kPageBytes));
        void** grown = nullptr;
        try
        {
            grown = new void*[freeCapacity_ + perPage];
        }
        catch (...)
        {
            ::operator delete(page);
            throw;
        }
        std::copy(free_, free_ + freeCount_, grown);
        delete[] free_;
        free_ = grown;
        freeCapacity_ += perPage;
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
    void** free_ = nullptr;
    size_t freeCount_ = 0;
    size_t freeCapacity_ = 0;
    int32_t pageCount_ = 0;
    ZLock lock_;
};

// A one-thread stock of slots for code that builds or tears down many objects in one go (document
// readers, tree destruction): slots are taken from and given back to the pool in batches, one lock per
// batch. Whatever the stock still holds goes back to the pool when it is destroyed, so that the pool's
// free slots are as they were before the stock took them.
// Slots are handed out in the order the pool gives them (the last released first). A tree released in
// the reverse of the order in which it was built (ZXMLNode does) leaves the free slots so that the next
// tree of the same shape gets the same slots in the same order: memory stays in address order however
// often documents are loaded.
class ZObjectPoolStock
{
public:
    static constexpr size_t kBatch = 64;

    explicit ZObjectPoolStock(ZObjectPool& pool) noexcept : pool_(pool) {}
    ZObjectPoolStock(const ZObjectPoolStock&) = delete;
    ZObjectPoolStock& operator=(const ZObjectPoolStock&) = delete;
    ~ZObjectPoolStock() { Flush(); }

    ZObjectPool& GetPool() const { return pool_; }

    // Raw storage for one object.
    void* Allocate()
    {
        if (next_ == taken_)
        {
            pool_.AllocateMany(takenSlots_, kBatch);
            taken_ = kBatch;
            next_ = 0;
        }
        return takenSlots_[next_++];
    }

    // Takes back storage (its object already destroyed); null does nothing.
    void Release(void* slot) noexcept
    {
        if (slot == nullptr)
            return;
        if (released_ == kBatch)
            FlushReleased();
        releasedSlots_[released_++] = slot;
    }

    // Hands everything held back to the pool.
    void Flush() noexcept
    {
        FlushReleased();
        if (next_ < taken_)
        {
            // Back in the reverse of the order taken: the pool's free slots are as they were.
            void* unused[kBatch];
            size_t count = 0;
            for (size_t i = taken_; i-- > next_;)
                unused[count++] = takenSlots_[i];
            pool_.ReleaseMany(unused, count);
        }
        next_ = taken_ = 0;
    }

private:
    void FlushReleased() noexcept
    {
        if (released_ > 0)
        {
            pool_.ReleaseMany(releasedSlots_, released_);
            released_ = 0;
        }
    }

    ZObjectPool& pool_;
    size_t taken_ = 0;
    size_t next_ = 0;
    size_t released_ = 0;
    void* takenSlots_[kBatch];
    void* releasedSlots_[kBatch];
};
