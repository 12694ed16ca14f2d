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
