#include "platform/ZSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
template <class Semaphore>
void ExpectSignalsAreCounted()
{
    Semaphore s;
    EXPECT_FALSE(s.Wait(false));
    s.Signal();
    s.Signal();
    EXPECT_TRUE(s.Wait(false));
    EXPECT_TRUE(s.Wait(true));
    EXPECT_FALSE(s.Wait(false));
}

// Producers and sleeping consumers: every signal is taken exactly once and no consumer is left asleep.
template <class Semaphore>
void ExpectEverySignalTakenOnce()
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    Semaphore s;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                for (int k = 0; k < kPerThread; ++k)
                    if (s.Wait(true))
                        taken.fetch_add(1);
            });
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                for (int k = 0; k < kPerThread; ++k)
                    s.Signal();
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), kThreads * kPerThread);
    EXPECT_FALSE(s.Wait(false));
}
}  // namespace

TEST(ZSemaphore, CountsSignals)
{
    ExpectSignalsAreCounted<platform::ZSemaphore>();
    ExpectSignalsAreCounted<platform::ZLightSemaphore>();
}

TEST(ZSemaphore, EverySignalTakenOnceUnderContention)
{
    ExpectEverySignalTakenOnce<platform::ZSemaphore>();
    ExpectEverySignalTakenOnce<platform::ZLightSemaphore>();
}

TEST(ZSemaphore, LightCountGoesNegativeWhileAThreadWaits)
{
    platform::ZLightSemaphore s;
    std::thread waiter([&] { s.Wait(true); });
    while (s.GetCount() >= 0)
        std::this_thread::yield();
    s.Signal();
    waiter.join();
    EXPECT_EQ(s.GetCount(), 0);
}
