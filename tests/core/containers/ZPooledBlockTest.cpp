#include "library/core/containers/ZPooledBlock.h"
#include "tests/support/ZRealtimeProbe.h"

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

// After preparation the audio-thread calls lend and take back reserved blocks without allocating or locking, and
// an exhausted class answers null, also without allocating.
TEST(ZPooledBlock, ReservedBlocksAreLentWithoutLockOrAllocation)
{
    ZPooledReservation classBlocks(3000, 3);
    ZPooledReservation largeBlocks(100000, 2);
    std::vector<ZPooledBlock*> taken;
    taken.reserve(size_t(PooledBlockFreeCount(2)));
    ZPooledBlock* large[2] = {};
    bool exhausted = false;
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            while (ZPooledBlock* block = TryAllocPooledBlock(3000))
                taken.push_back(block);
            exhausted = TryAllocPooledBlock(4000) == nullptr;
            large[0] = TryAllocPooledBlock(100000);
            large[1] = TryAllocPooledBlock(90000);
            for (ZPooledBlock*& block : taken)
                FreePooledBlock(block);
            FreePooledBlock(large[0]);
            FreePooledBlock(large[1]);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_GE(taken.size(), 3u);
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(large[0], nullptr);  // given back, pointer cleared
    std::set<ZPooledBlock*> distinct;
    ZPooledBlock* again[2] = {TryAllocPooledBlock(100000), TryAllocPooledBlock(95000)};
    for (ZPooledBlock* block : again)
    {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->sizeClass, -1);
        EXPECT_GE(block->size, 100000);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % 32, 0u);
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), 2u);
    for (ZPooledBlock*& block : again)
        FreePooledBlock(block);
}

// Scope scratch: the block comes from the reserved pool and goes back at the end of the scope.
TEST(ZPooledBlock, ScopedScratchReturnsItsBlock)
{
    ZPooledReservation reservation(16000, 1);
    const int32_t waiting = PooledBlockFreeCount(3);
    ASSERT_GE(waiting, 1);
    EXPECT_REALTIME_SAFE({
        ZPooledScratch scratch(16000);
        ASSERT_TRUE(scratch);
        scratch.As<float>()[3999] = 1.0f;
        EXPECT_EQ(PooledBlockFreeCount(3), waiting - 1);
    });
    EXPECT_EQ(PooledBlockFreeCount(3), waiting);
}

// Blocks taken with AllocPooledBlock (off the audio thread) never come out of what reservations need.
TEST(ZPooledBlock, UnreservedUsersLeaveTheReservedBlocks)
{
    ZPooledReservation reservation(1000, 2);
    ZPooledReservation largeReservation(200000, 1);
    std::vector<ZPooledBlock*> others;
    for (int i = 0; i < 5; ++i)
        others.push_back(AllocPooledBlock(1000));
    others.push_back(AllocPooledBlock(150000));
    others.push_back(AllocPooledBlock(250000));
    ZPooledBlock* reserved[3] = {};
    EXPECT_REALTIME_SAFE({
        reserved[0] = TryAllocPooledBlock(1000);
        reserved[1] = TryAllocPooledBlock(1000);
        reserved[2] = TryAllocPooledBlock(200000);
    });
    for (ZPooledBlock* block : reserved)
        EXPECT_NE(block, nullptr);
    for (ZPooledBlock*& block : reserved)
        FreePooledBlock(block);
    for (ZPooledBlock*& block : others)
        FreePooledBlock(block);
}

// Freeing the cached blocks keeps what live reservations need; once they end, the memory goes.
TEST(ZPooledBlock, FreeAllKeepsReservedBlocksUntilTheReservationEnds)
{
    ZPooledReservation classBlocks(10000, 4);
    ZPooledReservation largeBlocks(120000, 1);
    FreeAllPooledBlocks();
    EXPECT_EQ(PooledBlockFreeCount(3), 4);
    EXPECT_EQ(PooledBlockFreeCount(-1), 1);
    ZPooledBlock* large = nullptr;
    EXPECT_REALTIME_SAFE(large = TryAllocPooledBlock(120000));
    ASSERT_NE(large, nullptr);
    std::memset(large->data, 3, 120000);
    FreePooledBlock(large);

    classBlocks.Release();
    largeBlocks.Reserve(0, 0);
    EXPECT_EQ(largeBlocks.GetCount(), 0);
    FreeAllPooledBlocks();
    EXPECT_EQ(PooledBlockFreeCount(3), 0);
    EXPECT_EQ(PooledBlockFreeCount(-1), 0);
    EXPECT_EQ(TryAllocPooledBlock(10000), nullptr);
}

// Four audio threads borrow their reserved blocks over and over while another thread takes unreserved blocks and
// frees the cache: every borrow succeeds and no block is ever held twice.
TEST(ZPooledBlock, AudioThreadsBorrowWhileSetUpCodeRuns)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    ZPooledReservation small(2000, 2 * kThreads);
    ZPooledReservation large(70000, kThreads);
    std::atomic<int> failures{0};
    std::atomic<int> running{kThreads};
    auto audio = [&](int t)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            ZPooledBlock* a = TryAllocPooledBlock(2000);
            ZPooledBlock* b = TryAllocPooledBlock(1500);
            ZPooledBlock* c = TryAllocPooledBlock(70000);
            if (a == nullptr || b == nullptr || c == nullptr)
            {
                failures.fetch_add(1);
            }
            else
            {
                for (ZPooledBlock* block : {a, b, c})
                    std::memset(block->data, t, 64);
                for (ZPooledBlock* block : {a, b, c})
                    for (int i = 0; i < 64; ++i)
                        if (static_cast<unsigned char*>(block->data)[i] != t)
                            failures.fetch_add(1);
            }
            FreePooledBlock(a);
            FreePooledBlock(b);
            FreePooledBlock(c);
        }
        running.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(audio, t + 1);
    while (running.load() > 0)
    {
        ZPooledBlock* x = AllocPooledBlock(2000);
        ZPooledBlock* y = AllocPooledBlock(80000);
        std::memset(x->data, 0, 64);
        std::memset(y->data, 0, 64);
        FreePooledBlock(x);
        FreePooledBlock(y);
        FreeAllPooledBlocks();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Reserved large blocks of two sizes, the larger one first in the pool: best fit moves the audio threads from the
// larger block to the smaller ones further on, so a look along the blocks can find each one lent at the moment it
// passes it although they never are all lent at once. Every borrow must still succeed. (A race: several passes, as
// the threads only meet in that pattern while they run at the same time.)
TEST(ZPooledBlock, ReservedLargeBlocksOfMixedSizesAreAlwaysFound)
{
    constexpr int kThreads = 3;
    constexpr int kPasses = 6;
    constexpr int kRounds = 40000;
    FreeAllPooledBlocks();
    {
        ZPooledReservation larger(100000, 1);
    }
    // Claims the freed 100000-byte block first, then makes the 70000-byte ones after it.
    ZPooledReservation reservation(70000, kThreads);
    std::atomic<int> failures{0};
    auto audio = [&](int t)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            ZPooledBlock* block = TryAllocPooledBlock(70000);
            if (block == nullptr)
            {
                failures.fetch_add(1);
                continue;
            }
            std::memset(block->data, t, 64);
            for (int i = 0; i < 64; ++i)
                if (static_cast<unsigned char*>(block->data)[i] != t)
                {
                    failures.fetch_add(1);
                    break;
                }
            FreePooledBlock(block);
        }
    };
    for (int pass = 0; pass < kPasses; ++pass)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(audio, t + 1);
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
