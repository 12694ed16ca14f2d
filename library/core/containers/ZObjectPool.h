#pragma once
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <atomic>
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
//
// A pool may also note which slots hold an object that owns something of its own (a heap block, a
// counted record): such objects report themselves through NoteHolder whenever they come to own
// something, from any address, and the pool's user can then give back a run of slots none of which was
// noted without looking at them (MayHoldAny, ForgetHolders). The bits sit beside the pages, found
// through a process-wide table of pages; such a pool's pages are aligned to their size.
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

    // slotBytes is rounded up to the fundamental alignment; a page must hold at least one slot. With
    // noteHolders the pool keeps the holder bits (see above).
    explicit ZObjectPool(size_t slotBytes, bool noteHolders = false)
        : slotBytes_(RoundSlot(slotBytes)), noteHolders_(noteHolders)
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
            if (noteHolders_)
            {
                HolderMap* map = PageMap(static_cast<uint8_t*>(pages_));
                if (map != nullptr)
                {
                    Unregister(reinterpret_cast<uintptr_t>(pages_));
                    delete[] map->words;
                    delete map;
                }
                ::operator delete(pages_, std::align_val_t(kPageBytes));
            }
            else
            {
                ::operator delete(pages_);
            }
            pages_ = previous;
        }
    }

    // Raw storage for one object; throws "Could not acquire lock." when the lock cannot be taken.
    void* Allocate()
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        return TakeLocked();
    }

    // Takes back storage from Allocate (its object already destroyed); null does nothing.
    void Release(void* slot)
    {
        if (slot == nullptr)
            return;
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        PutLocked(Run{static_cast<uint8_t*>(slot), 1});
    }

    // count slots under one lock: free slots first (the last released first), then carved ones.
    void AllocateMany(void** slots, size_t count)
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        for (size_t i = 0; i < count; ++i)
            slots[i] = TakeLocked();
    }

    // Takes back count slots under one lock, in their order (the last of them is reused first).
    void ReleaseMany(void* const* slots, size_t count) noexcept
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        for (size_t i = 0; i < count; ++i)
            PutLocked(Run{static_cast<uint8_t*>(slots[i]), 1});
    }

    // Up to most (>= 1) slots under one lock, the ones Allocate would give next and in that order,
    // lying one after the other from first: at least one, more while they are neighbours. Returns
    // their count.
    size_t TakeRun(uint8_t*& first, size_t most)
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        return TakeLocked(first, most);
    }

    // Takes back runs under one lock, in their order, as if their slots were released one by one.
    void ReleaseRuns(const Run* runs, size_t count) noexcept
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        for (size_t i = 0; i < count; ++i)
            PutLocked(runs[i]);
    }

    size_t GetSlotBytes() const { return slotBytes_; }

    // ---- Holder bits (pools made with noteHolders) ----
    // The object at object (any address) may own something of its own from now on: when it lies in a
    // slot of such a pool, that slot's bit is set. Any thread; nothing is read at object.
    static void NoteHolder(const void* object) noexcept
    {
        const size_t i = Find(reinterpret_cast<uintptr_t>(object));
        if (i == kRegistrySize)
            return;
        if (HolderMap* map = Registry().maps[i].load(std::memory_order_acquire))
            map->Set(reinterpret_cast<const uint8_t*>(object));
    }
    // Whether a slot of the count neighbouring slots from first (slots of this pool that the caller
    // holds, lying in one page) may hold something: true unless none was noted since ForgetHolders, and
    // always true for a pool without holder bits.
    bool MayHoldAny(const void* first, size_t count) const noexcept
    {
        if (!noteHolders_)
            return true;
        const auto* slot = static_cast<const uint8_t*>(first);
        const HolderMap* map = PageMap(PageOf(slot));
        return map == nullptr || map->Any(slot, count);
    }
    // Clears the bits of the count neighbouring slots from first (as for MayHoldAny), whose objects the
    // caller has destroyed; before the slots go back to the pool.
    void ForgetHolders(const void* first, size_t count) noexcept
    {
        if (!noteHolders_)
            return;
        const auto* slot = static_cast<const uint8_t*>(first);
        if (HolderMap* map = PageMap(PageOf(slot)))
            map->Clear(slot, count);
    }
    // Pages obtained so far; for tests and diagnostics.
    int32_t GetPageCount()
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        return pageCount_;
    }

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr int kPageShift = 20;
    static_assert(size_t(1) << kPageShift == kPageBytes, "slot indexes by reciprocal need offsets below 2^20");

    // One bit per slot of a page, set while the slot's object may hold something of its own.
    struct HolderMap
    {
        const uint8_t* firstSlot;
        // 2^40 / slot bytes, rounded up: an offset within a page (below 2^20) times it, shifted down by
        // 40, is the offset divided by the slot bytes (below 2^20 as well), without a division.
        uint64_t reciprocal;
        size_t slots;
        std::atomic<uint64_t>* words;

        static uint64_t ReciprocalOf(size_t slotBytes) noexcept { return (uint64_t(1) << 40) / slotBytes + 1; }
        size_t IndexOf(const uint8_t* p) const noexcept { return size_t((uint64_t(p - firstSlot) * reciprocal) >> 40); }
        void Set(const uint8_t* p) noexcept
        {
            if (p < firstSlot)
                return;
            const size_t i = IndexOf(p);
            if (i < slots)
                words[i / 64].fetch_or(uint64_t(1) << (i % 64), std::memory_order_relaxed);
        }
        bool Any(const uint8_t* first, size_t count) const noexcept
        {
            const size_t begin = IndexOf(first);
            if (count <= 64)
            {
                // Up to 64 slots (an element's attributes, usually) touch at most two words: a shift and a
                // mask each, without the general loop's per-word bounds.
                const size_t w = begin / 64;
                const size_t bit = begin % 64;
                const uint64_t wanted = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
                if (((words[w].load(std::memory_order_relaxed) >> bit) & wanted) != 0)
                    return true;
                // The rest lies in the next word (which exists: the run's last slot is a slot of the page).
                const size_t beyond = bit + count;
                return beyond > 64 &&
                       (words[w + 1].load(std::memory_order_relaxed) & ((uint64_t(1) << (beyond - 64)) - 1)) != 0;
            }
            const size_t end = begin + count;
            for (size_t w = begin / 64; w * 64 < end; ++w)
            {
                if ((words[w].load(std::memory_order_relaxed) & RangeMask(w, begin, end)) != 0)
                    return true;
            }
            return false;
        }
        void Clear(const uint8_t* first, size_t count) noexcept
        {
            const size_t begin = IndexOf(first);
            const size_t end = begin + count;
            for (size_t w = begin / 64; w * 64 < end; ++w)
            {
                const uint64_t mask = RangeMask(w, begin, end);
                if ((words[w].load(std::memory_order_relaxed) & mask) != 0)
                    words[w].fetch_and(~mask, std::memory_order_relaxed);
            }
        }
        // The bits of word w that lie in [begin, end).
        static uint64_t RangeMask(size_t w, size_t begin, size_t end) noexcept
        {
            const size_t low = std::max(begin, w * 64) - w * 64;
            const size_t high = std::min(end, w * 64 + 64) - w * 64;
            const uint64_t upTo = high == 64 ? ~uint64_t(0) : (uint64_t(1) << high) - 1;
            return upTo & ~((uint64_t(1) << low) - 1);
        }
    };

    // The pages of every pool with holder bits: key = page number + 1 (0 free, kGone for a page given
    // back), linear probing. A page that finds no room has no map: its slots always count as holders.
    static constexpr size_t kRegistrySize = 8192;
    static constexpr uintptr_t kGone = ~uintptr_t(0);
    struct PageRegistry
    {
        std::atomic<uintptr_t> keys[kRegistrySize];
        std::atomic<HolderMap*> maps[kRegistrySize];
    };
    static PageRegistry& Registry() noexcept
    {
        static PageRegistry registry;
        return registry;
    }
    static size_t RegistryIndex(uintptr_t key) noexcept
    {
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 51) & (kRegistrySize - 1);
    }
    static bool Register(uintptr_t page, HolderMap* map) noexcept
    {
        const uintptr_t key = (page >> kPageShift) + 1;
        for (size_t i = RegistryIndex(key), n = 0; n < kRegistrySize; ++n, i = (i + 1) & (kRegistrySize - 1))
        {
            // A free entry or one a page gave back: reusing the latter keeps lookups short when pools come
            // and go, since a lookup stops only at a free entry.
            uintptr_t expected = Registry().keys[i].load(std::memory_order_relaxed);
            if ((expected == 0 || expected == kGone) &&
                Registry().keys[i].compare_exchange_strong(expected, key, std::memory_order_acq_rel))
            {
                // Only threads given a slot of this page look for it, and they come after this.
                Registry().maps[i].store(map, std::memory_order_release);
                return true;
            }
        }
        return false;
    }
    // The table entry of the page holding address; kRegistrySize when it has none.
    static size_t Find(uintptr_t address) noexcept
    {
        const uintptr_t key = (address >> kPageShift) + 1;
        for (size_t i = RegistryIndex(key), n = 0; n < kRegistrySize; ++n, i = (i + 1) & (kRegistrySize - 1))
        {
            const uintptr_t found = Registry().keys[i].load(std::memory_order_acquire);
            if (found == 0)
                break;
            if (found == key)
                return i;
        }
        return kRegistrySize;
    }
    static void Unregister(uintptr_t page) noexcept
    {
        const size_t i = Find(page);
        if (i == kRegistrySize)
            return;
        Registry().maps[i].store(nullptr, std::memory_order_release);
        Registry().keys[i].store(kGone, std::memory_order_release);
    }
    static const uint8_t* PageOf(const uint8_t* slot) noexcept
    {
        return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t(kPageBytes - 1));
    }
    // The map lives in the page's second word (its first links the pages).
    static HolderMap* PageMap(const uint8_t* page) noexcept { return reinterpret_cast<HolderMap* const*>(page)[1]; }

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
        auto* page = static_cast<uint8_t*>(noteHolders_ ? ::operator new(kPageBytes, std::align_val_t(kPageBytes))
                                                        : ::operator new(kPageBytes));
        Run* grown = nullptr;
        HolderMap* map = nullptr;
        try
        {
            grown = new Run[runCapacity_ + perPage];
            if (noteHolders_)
            {
                map = new HolderMap{page + kReservedSlots * slotBytes_, HolderMap::ReciprocalOf(slotBytes_), perPage,
                                    nullptr};
                map->words = new std::atomic<uint64_t>[(perPage + 63) / 64]();
            }
        }
        catch (...)
        {
            delete map;
            delete[] grown;
            if (noteHolders_)
                ::operator delete(page, std::align_val_t(kPageBytes));
            else
                ::operator delete(page);
            throw;
        }
        if (noteHolders_)
        {
            if (!Register(reinterpret_cast<uintptr_t>(page), map))
            {
                delete[] map->words;
                delete map;
                map = nullptr;
            }
            reinterpret_cast<HolderMap**>(page)[1] = map;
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
    const bool noteHolders_;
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

    // For a loop that takes many slots in a row and keeps the stock's cursor in locals (stores into the
    // slots would otherwise make it be read again for each): the next slot, and how many neighbouring
    // slots from it are left before Allocate refills. SetCursor hands the cursor back before the stock
    // is used again.
    uint8_t* GetNext() const { return next_; }
    size_t GetLeft() const { return left_; }
    size_t GetSlotBytes() const { return slotBytes_; }
    void SetCursor(uint8_t* next, size_t left) noexcept
    {
        next_ = next;
        left_ = left;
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
