// The audio-path probe itself: it must see what it promises, and only on the thread that asks.
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from removing an allocation whose result is unused.
void* volatile gSink = nullptr;
}

TEST(RealtimeProbe, SeesEveryAllocationAndFree)
{
    const auto counts = testsupport::CountRealtimeViolations(
        []
        {
            gSink = std::malloc(64);
            std::free(gSink);
            auto owned = std::make_unique<int[]>(1000);
            gSink = owned.get();
            std::vector<float> grown;
            grown.resize(4096);
            gSink = grown.data();
        });
    EXPECT_GE(counts.allocations, 3);
    EXPECT_GE(counts.frees, 3);
}

TEST(RealtimeProbe, PlainArithmeticIsClean)
{
    float buffer[256] = {};
    EXPECT_REALTIME_SAFE(for (float& x : buffer) x = x * 0.5f + 1.0f);
    EXPECT_EQ(buffer[7], 1.0f);
}

TEST(RealtimeProbe, SeesBlockingLocksButNotTryLocks)
{
    if (!testsupport::RealtimeProbeSeesLocks())
        GTEST_SKIP() << "locks belong to the thread sanitizer in this build";
    std::mutex mutex;
    const auto blocking = testsupport::CountRealtimeViolations([&] { std::lock_guard guard(mutex); });
    EXPECT_EQ(blocking.blockingLocks, 1);
    const auto trying = testsupport::CountRealtimeViolations(
        [&]
        {
            if (mutex.try_lock())
                mutex.unlock();
        });
    EXPECT_EQ(trying.blockingLocks, 0);
}

TEST(RealtimeProbe, CountsOnlyTheAskingThread)
{
    testsupport::RealtimeCounts worker;
    std::thread(
        [&]
        {
            worker = testsupport::CountRealtimeViolations(
                []
                {
                    gSink = std::malloc(32);
                    std::free(gSink);
                });
        })
        .join();
    EXPECT_EQ(worker.allocations, 1);
    EXPECT_EQ(worker.frees, 1);
}

TEST(RealtimeProbe, NestedScopesSeeTheirOwnPart)
{
    testsupport::RealtimeScope outer;
    gSink = std::malloc(8);
    testsupport::RealtimeCounts inner;
    {
        testsupport::RealtimeScope scope;
        std::free(gSink);
        inner = scope.Counts();
    }
    EXPECT_EQ(inner.allocations, 0);
    EXPECT_EQ(inner.frees, 1);
    EXPECT_EQ(outer.Counts().allocations, 1);
}
