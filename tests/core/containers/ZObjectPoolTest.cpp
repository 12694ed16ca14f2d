#include "library/core/containers/ZObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

TEST(ZObjectPool, BatchesTakeFreeSlotsFirstAndGiveThemBackInOrder)
{
    ZObjectPool pool(64);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Release(a);
    pool.Release(b);
    void* slots[4];
    pool.AllocateMany(slots, 4);
    // The last released first, then newly carved slots.
    EXPECT_EQ(slots[0], b);
    EXPECT_EQ(slots[1], a);
    EXPECT_EQ(std::set<void*>(slots, slots + 4).size(), 4u);
    pool.ReleaseMany(slots, 4);
    // The last of a batch is reused first.
    EXPECT_EQ(pool.Allocate(), slots[3]);
}

TEST(ZObjectPool, AStockReturnsWhatItHoldsWhenDestroyed)
{
    ZObjectPool pool(4096);
    std::vector<void*> used;
    {
        ZObjectPoolStock stock(pool);
        for (int i = 0; i < 300; ++i)
            used.push_back(stock.Allocate());
        for (size_t i = 0; i < used.size(); i += 2)
            stock.Release(used[i]);
    }
    EXPECT_EQ(std::set<void*>(used.begin(), used.end()).size(), used.size());
    // Every slot the stock took is back or still in use: taking as many again needs no new page.
    const int32_t pages = pool.GetPageCount();
    std::vector<void*> again;
    const size_t free = used.size() / 2 +
                        (ZObjectPoolStock::kBatch - used.size() % ZObjectPoolStock::kBatch) % ZObjectPoolStock::kBatch;
    for (size_t i = 0; i < free; ++i)
        again.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetPageCount(), pages);
    const std::set<void*> inUse = [&]
    {
        std::set<void*> odd;
        for (size_t i = 1; i < used.size(); i += 2)
            odd.insert(used[i]);
        return odd;
    }();
    for (void* slot : again)
        EXPECT_EQ(inUse.count(slot), 0u);
    for (void* slot : again)
        pool.Release(slot);
    for (size_t i = 1; i < used.size(); i += 2)
        pool.Release(used[i]);
}

// The free slots as runs of neighbours must behave exactly as a plain last-in-first-out list of slots:
// a model list is kept beside a pool driven through its own calls and a stock, in random steps.
TEST(ZObjectPool, RunsOfFreeSlotsBehaveAsAListOfSlots)
{
    for (const size_t slotBytes : {size_t(48), size_t(4096)})
    {
        SCOPED_TRACE(slotBytes);
        ZObjectPool pool(slotBytes);
        std::vector<void*> model;  // the pool's free slots, the next one handed out last
        std::set<void*> inUse;
        std::set<void*> carved;
        std::vector<void*> order;  // slots in use, in the order they were handed out
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range)
        {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        // The model's step for a slot handed out: the top of the list, or a slot never seen before.
        auto handedOut = [&](void* slot)
        {
            if (!model.empty())
            {
                ASSERT_EQ(slot, model.back());
                model.pop_back();
            }
            else
            {
                ASSERT_TRUE(carved.insert(slot).second);
            }
            ASSERT_TRUE(inUse.insert(slot).second);
            order.push_back(slot);
        };
        auto giveBack = [&](size_t index)
        {
            void* slot = order[index];
            order.erase(order.begin() + std::ptrdiff_t(index));
            inUse.erase(slot);
            model.push_back(slot);
            return slot;
        };
        for (int round = 0; round < 400; ++round)
        {
            const uint32_t step = next(6);
            if (step == 0 || order.empty())
            {
                for (uint32_t n = next(40) + 1; n > 0; --n)
                    handedOut(pool.Allocate());
            }
            else if (step == 1)
            {
                // Through a stock, which then flushes: its slots come as the pool would give them.
                ZObjectPoolStock stock(pool);
                for (uint32_t n = next(150) + 1; n > 0; --n)
                    handedOut(stock.Allocate());
            }
            else if (step == 2)
            {
                // The newest slots back last to first, as a tree's destruction gives them.
                ZObjectPoolStock stock(pool);
                for (uint32_t n = std::min<uint32_t>(next(150) + 1, uint32_t(order.size())); n > 0; --n)
                    stock.Release(giveBack(order.size() - 1));
            }
            else if (step == 3)
            {
                // Slots from anywhere, one at a time, first to last.
                for (uint32_t n = std::min<uint32_t>(next(20) + 1, uint32_t(order.size())); n > 0; --n)
                    pool.Release(giveBack(next(uint32_t(order.size()))));
            }
            else if (step == 4 && !model.empty())
            {
                // A stock that takes from a run and gives some back: what it gave back goes under the
                // untaken rest of the run, which is handed out next as before.
                const auto* top = static_cast<uint8_t*>(model.back());
                size_t run = 1;
                while (run < model.size() &&
                       static_cast<uint8_t*>(model[model.size() - 1 - run]) == top + run * pool.GetSlotBytes())
                    ++run;
                const size_t taken = std::min(ZObjectPoolStock::kBatch, run);
                const size_t used = 1 + next(uint32_t(taken));
                // Below the model's free slots may lie carved ones it has not seen, which can continue the
                // run: then the stock's take is not known here.
                if (run == model.size() && run < ZObjectPoolStock::kBatch)
                    continue;
                {
                    ZObjectPoolStock stock(pool);
                    for (size_t n = 0; n < used; ++n)
                        handedOut(stock.Allocate());
                    const std::vector<void*> rest(model.end() - std::ptrdiff_t(taken - used), model.end());
                    model.resize(model.size() - rest.size());
                    for (size_t n = 1 + next(uint32_t(used)); n > 0; --n)
                        stock.Release(giveBack(order.size() - 1));
                    model.insert(model.end(), rest.begin(), rest.end());
                }
            }
            else
            {
                // A stock given back runs of neighbours whole, mixed with single slots.
                ZObjectPoolStock stock(pool);
                std::vector<uint8_t*> sorted;
                for (void* slot : inUse)
                    sorted.push_back(static_cast<uint8_t*>(slot));
                const size_t bytes = pool.GetSlotBytes();
                for (size_t i = 0; i < sorted.size() && next(3) != 0; ++i)
                {
                    size_t count = 1;
                    while (i + count < sorted.size() && sorted[i + count] == sorted[i] + count * bytes && next(4) != 0)
                        ++count;
                    // From the last of the run to its first.
                    for (size_t k = count; k-- > 0;)
                    {
                        const auto found = std::find(order.begin(), order.end(), sorted[i + k]);
                        giveBack(size_t(found - order.begin()));
                    }
                    stock.ReleaseRun(sorted[i], count);
                    i += count;
                }
            }
        }
        while (!order.empty())
            pool.Release(giveBack(order.size() - 1));
        for (size_t n = model.size(); n > 0; --n)
            handedOut(pool.Allocate());
    }
}

TEST(ZObjectPool, HolderBitsTellWhichSlotsOfTheirPoolWereNoted)
{
    ZObjectPool pool(48, true);
    // More slots than one page holds, so that the bits of two pages are used.
    const size_t perPage = (ZObjectPool::kPageBytes - ZObjectPool::kReservedSlots * 48) / 48;
    std::vector<uint8_t*> slots;
    for (size_t i = 0; i < perPage + 200; ++i)
        slots.push_back(static_cast<uint8_t*>(pool.Allocate()));
    ASSERT_EQ(pool.GetPageCount(), 2);
    const size_t second = perPage;  // the first slot of the second page
    EXPECT_FALSE(pool.MayHoldAny(slots[0], perPage));
    EXPECT_FALSE(pool.MayHoldAny(slots[second], 200));
    // Any address inside a slot marks that slot; addresses outside the pool's pages mark nothing.
    int local = 0;
    ZObjectPool::NoteHolder(&local);
    ZObjectPool::NoteHolder(&slots);
    ZObjectPool::NoteHolder(slots[70] + 47);
    ZObjectPool::NoteHolder(slots[second + 130] + 8);
    for (const size_t noted : {size_t(70), second + 130})
    {
        SCOPED_TRACE(noted);
        EXPECT_TRUE(pool.MayHoldAny(slots[noted], 1));
        EXPECT_FALSE(pool.MayHoldAny(slots[noted + 1], 1));
        EXPECT_FALSE(pool.MayHoldAny(slots[noted - 1], 1));
        // Runs across word boundaries of the bits, reaching the noted slot from either side.
        for (const size_t before : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65)})
        {
            for (const size_t after : {size_t(1), size_t(2), size_t(64), size_t(65)})
            {
                EXPECT_TRUE(pool.MayHoldAny(slots[noted - before], before + after));
                EXPECT_FALSE(pool.MayHoldAny(slots[noted - before], before));
                EXPECT_FALSE(pool.MayHoldAny(slots[noted + 1], after));
            }
        }
    }
    EXPECT_FALSE(pool.MayHoldAny(slots[0], 70));
    EXPECT_TRUE(pool.MayHoldAny(slots[0], perPage));
    // Clearing a run leaves the bits around it.
    ZObjectPool::NoteHolder(slots[72]);
    pool.ForgetHolders(slots[60], 11);
    EXPECT_FALSE(pool.MayHoldAny(slots[0], 72));
    EXPECT_TRUE(pool.MayHoldAny(slots[72], 1));
    pool.ForgetHolders(slots[72], 1);
    pool.ForgetHolders(slots[second], 200);
    EXPECT_FALSE(pool.MayHoldAny(slots[0], perPage));
    EXPECT_FALSE(pool.MayHoldAny(slots[second], 200));
    for (uint8_t* slot : slots)
        pool.Release(slot);
}

TEST(ZObjectPool, HolderBitsOfShortRunsAgreeWithTheNotedSlots)
{
    // Runs of up to 64 slots read at most two words of bits: every start against a word boundary and
    // every length up to past 64, with noted slots at both ends of words, against the slots noted.
    ZObjectPool pool(96, true);
    std::vector<uint8_t*> slots;
    for (int i = 0; i < 400; ++i)
        slots.push_back(static_cast<uint8_t*>(pool.Allocate()));
    const size_t noted[] = {63, 64, 127, 190, 255, 256};
    for (const size_t n : noted)
        ZObjectPool::NoteHolder(slots[n] + 95);
    for (size_t first = 0; first < 300; ++first)
    {
        for (size_t count = 1; count <= 70 && first + count <= slots.size(); ++count)
        {
            bool expected = false;
            for (const size_t n : noted)
                expected = expected || (n >= first && n < first + count);
            ASSERT_EQ(pool.MayHoldAny(slots[first], count), expected) << first << " " << count;
        }
    }
    pool.ForgetHolders(slots[0], slots.size());
    for (uint8_t* slot : slots)
        pool.Release(slot);
}

TEST(ZObjectPool, APoolWithoutHolderBitsCountsEverySlotAsAHolder)
{
    ZObjectPool pool(64);
    void* slot = pool.Allocate();
    EXPECT_TRUE(pool.MayHoldAny(slot, 1));
    ZObjectPool::NoteHolder(slot);
    pool.ForgetHolders(slot, 1);
    EXPECT_TRUE(pool.MayHoldAny(slot, 1));
    pool.Release(slot);
}

TEST(ZObjectPool, PoolsThatComeAndGoKeepTheirHolderBits)
{
    // More pages come and go than the process-wide page table has entries: the entries of pages given
    // back are reused, so a late pool still has its bits.
    for (int round = 0; round < 9000; ++round)
    {
        ZObjectPool pool(64, true);
        pool.Release(pool.Allocate());
    }
    ZObjectPool pool(64, true);
    void* slot = pool.Allocate();
    EXPECT_FALSE(pool.MayHoldAny(slot, 1));
    ZObjectPool::NoteHolder(slot);
    EXPECT_TRUE(pool.MayHoldAny(slot, 1));
    pool.Release(slot);
}
