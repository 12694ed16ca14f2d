#include "library/core/containers/ZPooledBlock.h"

#include "library/core/containers/ZArray.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>

// Class lists are lock-free stacks of descriptor indices; the head carries a change count beside the index, so a
// pop that read a stale successor fails its exchange instead of corrupting the list. The large list is a scan for
// the smallest free block that fits, taken by one exchange of its lent flag. Descriptors live in chunks that are
// never freed, so a look at a descriptor another thread is moving is always safe; only their memory is freed.
// Everything that allocates, frees or counts reservations runs under the set-up lock.
//
// A scan of the large list is no snapshot: it sees each block at a different moment. When reserved blocks differ
// in size, best fit moves users between them (one gives back a large block and takes a smaller one further on), so
// a scan can find every block lent although they never all were at once. Every give-back therefore counts in
// `releases`, and a scan that found nothing looks again unless no block came back while it looked.

namespace
{
constexpr uint32_t kChunkBits = 8;
constexpr uint32_t kChunkBlocks = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1024;

int32_t ClassBytes(int32_t sizeClass) { return 256 << (2 * sizeClass); }

int32_t ClassOf(int32_t bytes)
{
    int32_t sizeClass = 0;
    while (ClassBytes(sizeClass) < bytes)
        ++sizeClass;
    return sizeClass;
}

struct BlockList
{
    std::atomic<uint64_t> head{0};  // class lists: (change count << 32) | (index + 1) of the first free block
    std::atomic<int32_t> freeCount{0};
    std::atomic<uint32_t> published{0};  // descriptors created so far
    std::atomic<int32_t> unreservedLent{0};  // class lists: blocks lent by AllocPooledBlock
    std::atomic<uint64_t> releases{0};  // large list: lent flags cleared so far
    std::atomic<ZPooledBlock*> chunks[kMaxChunks] = {};
    // Set-up lock.
    int32_t withData = 0;  // class lists: blocks that hold memory
    int32_t reserved = 0;  // class lists: blocks that live reservations need
    ZPooledBlock* spare = nullptr;  // class lists: descriptors whose memory was freed

    ZPooledBlock* At(uint32_t index) const
    {
        return chunks[index >> kChunkBits].load(std::memory_order_acquire) + (index & (kChunkBlocks - 1));
    }
};

struct BlockPool
{
    BlockList classes[kPooledClassCount];
    BlockList large;
    std::mutex setup;

    BlockList& ListOf(int32_t sizeClass) { return sizeClass < 0 ? large : classes[sizeClass]; }
};

// Never destroyed: blocks may still be lent while static destructors run.
BlockPool& Pool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// Set-up lock. A fresh descriptor at the end of the list.
ZPooledBlock* NewDescriptor(BlockList& list, int32_t sizeClass, bool lent)
{
    const uint32_t n = list.published.load(std::memory_order_relaxed);
    if (n >= kMaxChunks * kChunkBlocks)
        throw std::bad_alloc();
    std::atomic<ZPooledBlock*>& chunk = list.chunks[n >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr)
        chunk.store(new ZPooledBlock[kChunkBlocks], std::memory_order_release);
    ZPooledBlock* block = list.At(n);
    block->index = n;
    block->sizeClass = sizeClass;
    block->lent.store(lent, std::memory_order_relaxed);
    list.published.store(n + 1, std::memory_order_release);
    return block;
}

void Push(BlockList& list, ZPooledBlock* block)
{
    list.freeCount.fetch_add(1, std::memory_order_relaxed);
    uint64_t head = list.head.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        block->nextFree.store(uint32_t(head), std::memory_order_relaxed);
        next = (((head >> 32) + 1) << 32) | (block->index + 1);
    } while (!list.head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed));
}

ZPooledBlock* Pop(BlockList& list)
{
    uint64_t head = list.head.load(std::memory_order_acquire);
    while (const uint32_t first = uint32_t(head))
    {
        ZPooledBlock* block = list.At(first - 1);
        const uint64_t next = (((head >> 32) + 1) << 32) | block->nextFree.load(std::memory_order_relaxed);
        if (list.head.compare_exchange_weak(head, next, std::memory_order_acquire, std::memory_order_acquire))
        {
            list.freeCount.fetch_sub(1, std::memory_order_relaxed);
            return block;
        }
    }
    return nullptr;
}

// Set-up lock. A new block of the class, lent to the caller.
ZPooledBlock* CreateClassBlock(BlockList& list, int32_t sizeClass)
{
    ZPooledBlock* block = list.spare;
    if (block != nullptr)
        list.spare = block->nextSpare;
    else
        block = NewDescriptor(list, sizeClass, false);
    try
    {
        block->data = zarray_detail::AllocateAligned32(size_t(ClassBytes(sizeClass)));
    }
    catch (...)
    {
        block->nextSpare = list.spare;
        list.spare = block;
        throw;
    }
    block->size = ClassBytes(sizeClass);
    ++list.withData;
    return block;
}

// Clears a large block's lent flag and counts it, so that scans running meanwhile look again. Any thread.
void GiveBackLarge(BlockList& list, ZPooledBlock* block)
{
    block->lent.store(false, std::memory_order_seq_cst);
    list.releases.fetch_add(1, std::memory_order_seq_cst);
}

// The free large block whose size fits best, taken; null when none fits. With unclaimedOnly (set-up lock) only
// blocks that no reservation counts on are considered.
ZPooledBlock* TakeLarge(BlockList& list, int32_t bytes, bool unclaimedOnly)
{
    for (;;)
    {
        const uint64_t releases = list.releases.load(std::memory_order_seq_cst);
        ZPooledBlock* best = nullptr;
        int32_t bestCapacity = INT_MAX;
        const uint32_t n = list.published.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < n; ++i)
        {
            ZPooledBlock* block = list.At(i);
            const int32_t capacity = block->capacity.load(std::memory_order_relaxed);
            if (capacity >= bytes && capacity < bestCapacity && !block->lent.load(std::memory_order_seq_cst) &&
                !(unclaimedOnly && block->claimed))
            {
                best = block;
                bestCapacity = capacity;
            }
        }
        if (best == nullptr)
        {
            // Each fitting block was lent when this scan saw it; only if none came back since were all of them lent
            // at once (a holder may still be inside its give-back, which is the same as still holding).
            if (list.releases.load(std::memory_order_seq_cst) == releases)
                return nullptr;
            continue;
        }
        bool lent = false;
        if (best->lent.compare_exchange_strong(lent, true, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            if (best->capacity.load(std::memory_order_relaxed) >= bytes)
                return best;
            // Its memory was freed or replaced meanwhile: give it back and look again.
            GiveBackLarge(list, best);
        }
    }
}

// Set-up lock. The largest free unclaimed large block (taken), or null.
ZPooledBlock* TakeLargestUnclaimed(BlockList& list)
{
    for (;;)
    {
        ZPooledBlock* largest = nullptr;
        int32_t largestCapacity = 0;
        const uint32_t n = list.published.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < n; ++i)
        {
            ZPooledBlock* block = list.At(i);
            const int32_t capacity = block->capacity.load(std::memory_order_relaxed);
            if (capacity > largestCapacity && !block->claimed && !block->lent.load(std::memory_order_relaxed))
            {
                largest = block;
                largestCapacity = capacity;
            }
        }
        if (largest == nullptr)
            return nullptr;
        bool lent = false;
        if (largest->lent.compare_exchange_strong(lent, true, std::memory_order_seq_cst, std::memory_order_relaxed))
            return largest;
    }
}

// Set-up lock. Gives a taken large block memory of exactly bytes; on failure it goes back unchanged.
void SizeLargeBlock(BlockList& list, ZPooledBlock* block, int32_t bytes)
{
    void* data = nullptr;
    try
    {
        data = zarray_detail::AllocateAligned32(size_t(bytes));
    }
    catch (...)
    {
        GiveBackLarge(list, block);
        throw;
    }
    // Contents need not survive, so grow by a fresh allocation instead of copying.
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    block->capacity.store(bytes, std::memory_order_relaxed);
}

// Set-up lock. A large block of exactly bytes that holds no memory yet (a descriptor freed earlier, or a new one),
// taken.
ZPooledBlock* NewLargeBlock(BlockList& list, int32_t bytes)
{
    ZPooledBlock* block = nullptr;
    const uint32_t n = list.published.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n && block == nullptr; ++i)
    {
        ZPooledBlock* candidate = list.At(i);
        bool lent = false;
        if (candidate->capacity.load(std::memory_order_relaxed) == 0 &&
            candidate->lent.compare_exchange_strong(lent, true, std::memory_order_seq_cst, std::memory_order_relaxed))
            block = candidate;
    }
    if (block == nullptr)
        block = NewDescriptor(list, -1, true);
    SizeLargeBlock(list, block, bytes);
    return block;
}

void ReleaseLarge(BlockList& list, ZPooledBlock* block)
{
    list.freeCount.fetch_add(1, std::memory_order_relaxed);
    GiveBackLarge(list, block);
}
}

ZPooledBlock* TryAllocPooledBlock(int32_t bytes)
{
    BlockPool& pool = Pool();
    if (bytes <= kPooledLargestClassBytes)
        return Pop(pool.classes[ClassOf(bytes)]);
    ZPooledBlock* block = TakeLarge(pool.large, bytes, false);
    if (block != nullptr)
        pool.large.freeCount.fetch_sub(1, std::memory_order_relaxed);
    return block;
}

ZPooledBlock* AllocPooledBlock(int32_t bytes)
{
    BlockPool& pool = Pool();
    std::lock_guard guard(pool.setup);
    if (bytes <= kPooledLargestClassBytes)
    {
        const int32_t sizeClass = ClassOf(bytes);
        BlockList& list = pool.classes[sizeClass];
        // Only blocks beyond what the reservations need are taken; otherwise a new one is made.
        ZPooledBlock* block = nullptr;
        if (list.withData - list.unreservedLent.load(std::memory_order_relaxed) > list.reserved)
            block = Pop(list);
        if (block == nullptr)
            block = CreateClassBlock(list, sizeClass);
        block->unreserved = true;
        list.unreservedLent.fetch_add(1, std::memory_order_relaxed);
        return block;
    }

    BlockList& list = pool.large;
    ZPooledBlock* block = TakeLarge(list, bytes, true);
    if (block == nullptr)
    {
        block = TakeLargestUnclaimed(list);
        if (block != nullptr)
            SizeLargeBlock(list, block, bytes);
    }
    if (block != nullptr)
    {
        list.freeCount.fetch_sub(1, std::memory_order_relaxed);
        return block;
    }
    return NewLargeBlock(list, bytes);
}

void FreePooledBlock(ZPooledBlock*& block)
{
    if (block == nullptr)
        return;
    BlockList& list = Pool().ListOf(block->sizeClass);
    if (block->sizeClass < 0)
    {
        ReleaseLarge(list, block);
    }
    else
    {
        // Back in the list before it stops counting as lent: meanwhile set-up code on another thread sees one spare
        // block too few, never one too many, so it cannot take a block that a reservation needs.
        const bool unreserved = block->unreserved;
        block->unreserved = false;
        Push(list, block);
        if (unreserved)
            list.unreservedLent.fetch_sub(1, std::memory_order_relaxed);
    }
    block = nullptr;
}

void FreeAllPooledBlocks()
{
    BlockPool& pool = Pool();
    std::lock_guard guard(pool.setup);
    for (BlockList& list : pool.classes)
    {
        while (list.withData - list.unreservedLent.load(std::memory_order_relaxed) > list.reserved)
        {
            ZPooledBlock* block = Pop(list);
            if (block == nullptr)
                break;
            std::free(block->data);
            block->data = nullptr;
            block->size = 0;
            --list.withData;
            block->nextSpare = list.spare;
            list.spare = block;
        }
    }
    BlockList& large = pool.large;
    const uint32_t n = large.published.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i)
    {
        ZPooledBlock* block = large.At(i);
        bool lent = false;
        if (block->claimed || block->capacity.load(std::memory_order_relaxed) == 0 ||
            !block->lent.compare_exchange_strong(lent, true, std::memory_order_seq_cst, std::memory_order_relaxed))
            continue;
        std::free(block->data);
        block->data = nullptr;
        block->size = 0;
        block->capacity.store(0, std::memory_order_relaxed);
        large.freeCount.fetch_sub(1, std::memory_order_relaxed);
        GiveBackLarge(large, block);
    }
}

int32_t PooledBlockFreeCount(int32_t sizeClass)
{
    return Pool().ListOf(sizeClass).freeCount.load(std::memory_order_relaxed);
}

void ZPooledReservation::Reserve(int32_t bytes, int32_t count)
{
    Release();
    if (count <= 0)
        return;
    BlockPool& pool = Pool();
    std::lock_guard guard(pool.setup);
    if (bytes <= kPooledLargestClassBytes)
    {
        const int32_t sizeClass = ClassOf(bytes);
        BlockList& list = pool.classes[sizeClass];
        list.reserved += count;
        bytes_ = bytes;
        count_ = count;
        while (list.withData - list.unreservedLent.load(std::memory_order_relaxed) < list.reserved)
            Push(list, CreateClassBlock(list, sizeClass));
        return;
    }

    // Large blocks are counted one by one: each reserved block claims a block of at least bytes.
    BlockList& list = pool.large;
    bytes_ = bytes;
    for (; count_ < count; ++count_)
    {
        ZPooledBlock* block = TakeLarge(list, bytes, true);
        if (block == nullptr)
        {
            block = NewLargeBlock(list, bytes);
            list.freeCount.fetch_add(1, std::memory_order_relaxed);
        }
        block->claimed = true;
        GiveBackLarge(list, block);
    }
}

void ZPooledReservation::Release()
{
    if (count_ <= 0)
        return;
    BlockPool& pool = Pool();
    std::lock_guard guard(pool.setup);
    if (bytes_ <= kPooledLargestClassBytes)
    {
        pool.classes[ClassOf(bytes_)].reserved -= count_;
    }
    else
    {
        // The smallest claimed blocks that fit go back, so that larger reservations keep their larger blocks.
        BlockList& list = pool.large;
        for (; count_ > 0; --count_)
        {
            ZPooledBlock* smallest = nullptr;
            const uint32_t n = list.published.load(std::memory_order_relaxed);
            for (uint32_t i = 0; i < n; ++i)
            {
                ZPooledBlock* block = list.At(i);
                if (block->claimed && block->size >= bytes_ && (smallest == nullptr || block->size < smallest->size))
                    smallest = block;
            }
            if (smallest != nullptr)
                smallest->claimed = false;
        }
    }
    count_ = 0;
    bytes_ = 0;
}
