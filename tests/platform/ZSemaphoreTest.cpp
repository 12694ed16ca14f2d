#include "platform/ZSemaphore.h"

#include "platform/ZThreadYield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using platform::ZLightSemaphore;
using platform::ZSemaphore;

namespace
{
std::vector<std::unique_ptr<ZSemaphore>> BothKinds()
{
    std::vector<std::unique_ptr<ZSemaphore>> kinds;
    kinds.push_back(std::make_unique<ZSemaphore>());
    kinds.push_back(std::make_unique<ZLightSemaphore>());
    return kinds;
}
}

TEST(ZSemaphore, CountsSignalsAndTryTakesOnlyPendingOnes)
{
    for (const auto& semaphore : BothKinds())
    {
        EXPECT_FALSE(semaphore->Wait(false));
        semaphore->Signal();
        semaphore->Signal();
        EXPECT_TRUE(semaphore->Wait(false));
        EXPECT_TRUE(semaphore->Wait(true));  // pending: returns at once
        EXPECT_FALSE(semaphore->Wait(false));
    }
}

TEST(ZSemaphore, ASignalFromAnotherThreadReleasesAWaiter)
{
    for (const auto& semaphore : BothKinds())
    {
        std::atomic<bool> released{false};
        std::thread waiter(
            [&]
            {
                EXPECT_TRUE(semaphore->Wait(true));
                released = true;
            });
        semaphore->Signal();
        waiter.join();  // the CTest time-out guards a lost signal
        EXPECT_TRUE(released.load());
        EXPECT_FALSE(semaphore->Wait(false));
    }
}

TEST(ZSemaphore, ProducersAndConsumersExchangeAnExactCount)
{
    constexpr int kPerThread = 20000;
    for (const auto& semaphore : BothKinds())
    {
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < kPerThread; ++i)
                        semaphore->Signal();
                });
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        EXPECT_TRUE(semaphore->Wait(true));
                        taken.fetch_add(1, std::memory_order_relaxed);
                    }
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(taken.load(), 2 * kPerThread);
        EXPECT_FALSE(semaphore->Wait(false));
    }
}

TEST(ZLightSemaphore, CountGoesNegativeWhileAThreadWaits)
{
    ZLightSemaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_EQ(semaphore.GetCount(), 2);
    EXPECT_TRUE(semaphore.Wait(false));
    EXPECT_TRUE(semaphore.Wait(true));
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_FALSE(semaphore.Wait(false));
    EXPECT_EQ(semaphore.GetCount(), 0);  // a failed try leaves the count

    std::thread waiter([&] { EXPECT_TRUE(semaphore.Wait(true)); });
    while (semaphore.GetCount() != -1)
        platform::YieldThread();
    semaphore.Signal();
    waiter.join();
    EXPECT_EQ(semaphore.GetCount(), 0);
}
