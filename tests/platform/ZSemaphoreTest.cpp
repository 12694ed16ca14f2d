#include "platform/ZSemaphore.h"

#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"
#include "tests/support/ZThreadStateProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A signal is counted, so a thread that was awake may take the one a sleeper was woken for; the sleeper then
// sleeps again and the next signal still releases it. Every signal is taken exactly once either way.
TEST(ZSemaphore, ASignalTakenBeforeTheWokenThreadLooksSendsItBackToSleep)
{
    for (const auto& semaphore : BothKinds())
    {
        constexpr int kRounds = 300;
        std::atomic<int> returned{0};
        std::thread sleeper(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    EXPECT_TRUE(semaphore->Wait(true));
                    returned.fetch_add(1);
                }
            });
        int stolen = 0;
        for (int i = 0; i < kRounds; ++i)
        {
            // Let the sleeper reach its wait now and then; otherwise race it.
            if (i % 3 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            semaphore->Signal();
            if (semaphore->Wait(false))
            {
                ++stolen;
                semaphore->Signal();
            }
            while (returned.load() != i + 1)
                platform::YieldThread();
        }
        sleeper.join();
        EXPECT_EQ(returned.load(), kRounds);
        EXPECT_FALSE(semaphore->Wait(false)) << stolen << " signals taken by the awake thread";
    }
}

// Threads go to sleep one after another. Every signal wakes exactly one of them, the one that went to sleep
// last, and leaves the others asleep without so much as a brief wake-up.
TEST(ZLightSemaphore, ASignalWakesOnlyTheThreadThatSleptLast)
{
    if (!testsupport::IsThreadStateAvailable(platform::CurrentThreadId()))
        GTEST_SKIP() << "thread states cannot be read here";
    constexpr int kThreads = 6;
    ZLightSemaphore semaphore;
    std::atomic<uint32_t> ids[kThreads] = {};
    std::atomic<int> order[kThreads];  // which thread came back k-th
    for (auto& slot : order)
        slot.store(-1);
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ids[t].store(platform::CurrentThreadId());
                EXPECT_TRUE(semaphore.Wait(true));
                order[released.fetch_add(1)].store(t);
            });
        // In the wait (the count says so) and asleep: the next thread lines up behind this one.
        while (semaphore.GetCount() != -(t + 1))
            platform::YieldThread();
        EXPECT_TRUE(testsupport::WaitUntilAsleep(ids[t].load()));
    }
    for (int k = 0; k < kThreads; ++k)
    {
        const int sleeping = kThreads - k;
        int64_t sleeps[kThreads] = {};
        for (int t = 0; t < sleeping; ++t)
            sleeps[t] = testsupport::ThreadSleepCount(ids[t].load());
        semaphore.Signal();
        while (order[k].load() < 0)
            platform::YieldThread();
        EXPECT_EQ(order[k].load(), sleeping - 1);
        for (int t = 0; t < sleeping - 1; ++t)
        {
            EXPECT_TRUE(testsupport::WaitUntilAsleep(ids[t].load())) << "thread " << t << " has returned";
            EXPECT_EQ(testsupport::ThreadSleepCount(ids[t].load()), sleeps[t]) << "thread " << t << " was woken";
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(semaphore.GetCount(), 0);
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
