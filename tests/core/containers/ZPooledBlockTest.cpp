#include "library/core/containers/ZPooledBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

TEST(ZPooledBlock, SizeClasses)
{
    struct Case
    {
        int32_t bytes;
        int32_t sizeClass;
        int32_t size;
    };
    const Case cases[] = {
        {0, 0, 256},     {1, 0, 256},      {256, 0, 256},     {257, 1, 1024},
        {4096, 2, 4096}, {4097, 3, 16384}, {65535, 4, 65536}, {65536, 4, 65536},
    };
    for (const Case& c : cases)
    {
        ZPooledBlock* block = AllocPooledBlock(c.bytes);
        EXPECT_EQ(block->sizeClass, c.sizeClass) << c.bytes;
        EXPECT_EQ(block->size, c.size) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % 32, 0u);
        std::memset(block->data, 0xab, size_t(block->size));
        FreePooledBlock(block);
        EXPECT_EQ(block, nullptr);
    }
}

TEST(ZPooledBlock, ReturnedBlockIsReusedFirst)
{
    ZPooledBlock* a = AllocPooledBlock(1000);
    ZPooledBlock* b = AllocPooledBlock(1000);
    ZPooledBlock* const second = b;
    const int32_t waiting = PooledBlockFreeCount(1);
    FreePooledBlock(a);
    FreePooledBlock(b);
    EXPECT_EQ(PooledBlockFreeCount(1), waiting + 2);
    ZPooledBlock* again = AllocPooledBlock(600);
    EXPECT_EQ(again, second);
    FreePooledBlock(again);
    FreePooledBlock(again);  // null after the first: nothing happens
    EXPECT_EQ(PooledBlockFreeCount(1), waiting + 2);
}

TEST(ZPooledBlock, LargeBlocksAreExactAndGrowWhenReused)
{
    // Borrow whatever large blocks earlier users left, so the list starts empty.
    std::vector<ZPooledBlock*> earlier;
    while (PooledBlockFreeCount(-1) > 0)
        earlier.push_back(AllocPooledBlock(kPooledLargestClassBytes + 1));

    ZPooledBlock* large = AllocPooledBlock(65537);
    EXPECT_EQ(large->sizeClass, -1);
    EXPECT_EQ(large->size, 65537);
    ZPooledBlock* const first = large;
    FreePooledBlock(large);

    ZPooledBlock* grown = AllocPooledBlock(70000);
    EXPECT_EQ(grown, first);
    EXPECT_EQ(grown->size, 70000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown->data) % 32, 0u);
    std::memset(grown->data, 1, 70000);
    FreePooledBlock(grown);

    ZPooledBlock* smaller = AllocPooledBlock(66000);
    EXPECT_EQ(smaller, first);  // large enough: taken as it is
    EXPECT_EQ(smaller->size, 70000);
    FreePooledBlock(smaller);
    for (ZPooledBlock*& block : earlier)
        FreePooledBlock(block);
}

// Two threads borrowing at once never get the same block.
TEST(ZPooledBlock, TwoThreadsNeverShareABlock)
{
    constexpr int kBlocks = 200;
    std::vector<ZPooledBlock*> held[2];
    std::atomic<int> ready{0};
    auto borrow = [&](int t)
    {
        for (int i = 0; i < kBlocks; ++i)
        {
            held[t].push_back(AllocPooledBlock(3000));
            std::memset(held[t].back()->data, t, 3000);
        }
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
    };
    std::thread a(borrow, 0);
    std::thread b(borrow, 1);
    a.join();
    b.join();
    std::set<ZPooledBlock*> distinct;
    for (int t = 0; t < 2; ++t)
        for (ZPooledBlock* block : held[t])
        {
            EXPECT_EQ(static_cast<unsigned char*>(block->data)[2999], t);
            distinct.insert(block);
        }
    EXPECT_EQ(distinct.size(), size_t(2 * kBlocks));
    const int32_t waiting = PooledBlockFreeCount(2);
    for (auto& list : held)
        for (ZPooledBlock*& block : list)
            FreePooledBlock(block);
    EXPECT_EQ(PooledBlockFreeCount(2), waiting + 2 * kBlocks);
}

// Frees what waits in every list; a block still lent stays valid, comes back and is reused.
TEST(ZPooledBlock, FreeAllEmptiesEveryListAndThePoolStaysUsable)
{
    const int32_t requests[] = {100, 1000, 4000, 16000, 65536, 70000, 100000};
    std::vector<ZPooledBlock*> cached;
    for (int32_t bytes : requests)
        cached.push_back(AllocPooledBlock(bytes));
    ZPooledBlock* lent = AllocPooledBlock(1000);
    std::memset(lent->data, 7, size_t(lent->size));
    for (ZPooledBlock*& block : cached)
        FreePooledBlock(block);

    FreeAllPooledBlocks();
    for (int32_t sizeClass = -1; sizeClass < kPooledClassCount; ++sizeClass)
        EXPECT_EQ(PooledBlockFreeCount(sizeClass), 0) << sizeClass;
    FreeAllPooledBlocks();  // empty lists: nothing to do

    EXPECT_EQ(static_cast<unsigned char*>(lent->data)[lent->size - 1], 7);
    ZPooledBlock* const returned = lent;
    FreePooledBlock(lent);
    EXPECT_EQ(PooledBlockFreeCount(1), 1);
    ZPooledBlock* again = AllocPooledBlock(1024);
    EXPECT_EQ(again, returned);
    ZPooledBlock* large = AllocPooledBlock(80000);
    EXPECT_EQ(large->size, 80000);
    FreePooledBlock(again);
    FreePooledBlock(large);
    FreeAllPooledBlocks();
}
