#include "library/core/ZRandomState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ZRandomState, StepsTheSharedValue)
{
    ZRandomState::Set(0);
    EXPECT_EQ(ZRandomState::Draw(), 11u);
    EXPECT_EQ(ZRandomState::Get(), 11u);
    EXPECT_EQ(ZRandomState::Draw(), (11u * 25214903917ull + 11) & ZRandomState::kMask);
    ZRandomState::Set(ZRandomState::kMask);
    EXPECT_LE(ZRandomState::Draw(), ZRandomState::kMask);
    ZRandomState::Set(~uint64_t(0));
    EXPECT_EQ(ZRandomState::Get(), ZRandomState::kMask);
}

TEST(ZRandomState, ConcurrentDrawsLoseNoStep)
{
    const uint64_t seed = 12345;
    const int threads = 4;
    const int perThread = 20000;
    ZRandomState::Set(seed);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            []
            {
                for (int i = 0; i < perThread; ++i)
                    ZRandomState::Draw();
            });
    for (std::thread& worker : workers)
        worker.join();
    uint64_t expected = seed;
    for (int i = 0; i < threads * perThread; ++i)
        expected = ZRandomState::Step(expected);
    EXPECT_EQ(ZRandomState::Get(), expected);
}

// ---- Random merge ----
