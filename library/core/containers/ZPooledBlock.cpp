#include "library/core/containers/ZPooledBlock.h"

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"

#include <cstdlib>
#include <cstring>

namespace
{
struct BlockList
{
    ZPooledBlock* first = nullptr;
    ZPooledBlock* last = nullptr;
    int32_t count = 0;
    ZLock lock;

    void PushFront(ZPooledBlock* block)
    {
        block->previous = nullptr;
        block->next = first;
        if (first != nullptr)
            first->previous = block;
        else
            last = block;
        first = block;
        ++count;
    }

    void Unlink(ZPooledBlock* block)
    {
        (block->previous != nullptr ? block->previous->next : first) = block->next;
        (block->next != nullptr ? block->next->previous : last) = block->previous;
        block->previous = nullptr;
        block->next = nullptr;
        --count;
    }
};

struct BlockPool
{
    BlockList classes[kPooledClassCount];
    BlockList large;

    BlockList& ListOf(int32_t sizeClass) { return sizeClass < 0 ? large : classes[sizeClass]; }
};

// Never destroyed: blocks may still be lent while static destructors run.
BlockPool& Pool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}

ZPooledBlock* NewBlock(int32_t sizeClass, int32_t size)
{
    auto* block = new ZPooledBlock;
    block->data = zarray_detail::AllocateAligned32(size_t(size));
    block->sizeClass = sizeClass;
    block->size = size;
    return block;
}
}

ZPooledBlock* AllocPooledBlock(int32_t bytes)
{
    BlockPool& pool = Pool();
    if (bytes <= kPooledLargestClassBytes)
    {
        int32_t sizeClass = 0;
        int32_t size = 256;
        while (size < bytes)
        {
            size *= 4;
            ++sizeClass;
        }
        BlockList& list = pool.classes[sizeClass];
        ZLockGuard guard(list.lock);
        if (ZPooledBlock* block = list.first)
        {
            list.Unlink(block);
            return block;
        }
        return NewBlock(sizeClass, size);
    }

    BlockList& list = pool.large;
    ZLockGuard guard(list.lock);
    if (list.first == nullptr)
        return NewBlock(-1, bytes);
    ZPooledBlock* largest = list.first;
    for (ZPooledBlock* block = list.first; block != nullptr; block = block->next)
    {
        if (block->size >= bytes)
        {
            list.Unlink(block);
            return block;
        }
        if (block->size > largest->size)
            largest = block;
    }
    // Contents need not survive, so grow by a fresh allocation instead of copying.
    void* grown = zarray_detail::AllocateAligned32(size_t(bytes));
    list.Unlink(largest);
    std::free(largest->data);
    largest->data = grown;
    largest->size = bytes;
    return largest;
}

void FreePooledBlock(ZPooledBlock*& block)
{
    if (block == nullptr)
        return;
    BlockList& list = Pool().ListOf(block->sizeClass);
    {
        ZLockGuard guard(list.lock);
        list.PushFront(block);
    }
    block = nullptr;
}

void FreeAllPooledBlocks()
{
    BlockPool& pool = Pool();
    auto drain = [](BlockList& list)
    {
        ZPooledBlock* block = nullptr;
        {
            ZLockGuard guard(list.lock);
            block = list.first;
            list.first = nullptr;
            list.last = nullptr;
            list.count = 0;
        }
        // Unlinked from the shared list, so the memory goes back without holding the lock.
        while (block != nullptr)
        {
            ZPooledBlock* next = block->next;
            std::free(block->data);
            delete block;
            block = next;
        }
    };
    for (BlockList& list : pool.classes)
        drain(list);
    drain(pool.large);
}

int32_t PooledBlockFreeCount(int32_t sizeClass)
{
    BlockList& list = Pool().ListOf(sizeClass);
    ZLockGuard guard(list.lock);
    return list.count;
}
