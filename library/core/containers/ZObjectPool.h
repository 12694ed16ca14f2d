#pragma once
#include "library/core/threads/ZLock.h"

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

// Fixed-size slots carved from 1 MiB pages, with a last-in-first-out free list, so that building and
// tearing down large trees does not go to the general allocator for every entry. Any thread: every
// step takes the pool's lock. Pages are given back only when the pool is destroyed; the pool hands out
// raw storage and the caller constructs and destroys the objects in it.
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
        if (freeList_ != nullptr)
        {
            void* slot = freeList_;
            ZOBJECTPOOL_UNPOISON(slot, slotBytes_);
            freeList_ = *static_cast<void**>(slot);
            return slot;
        }
        if (next_ == nullptr || next_ + slotBytes_ > end_)
            AddPage();
        void* slot = next_;
        next_ += slotBytes_;
        return slot;
    }

    // Takes back storage from Allocate (its object already destroyed); null does nothing.
    void Release(void* slot)
    {
        if (slot == nullptr)
            return;
        ZLockGuard guard(lock_);
        *static_cast<void**>(slot) = freeList_;
        freeList_ = slot;
        ZOBJECTPOOL_POISON(slot, slotBytes_);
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

    void AddPage()
    {
        auto* page = static_cast<uint8_t*>(::operator new(kPageBytes));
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
    void* freeList_ = nullptr;
    int32_t pageCount_ = 0;
    ZLock lock_;
};
