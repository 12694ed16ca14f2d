// The audio-path probe itself: it must see what it promises, and only on the thread that asks.
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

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
            // The array and the vector are freed when the lambda ends, in other words still inside
            // the counted call. With the malloc pair that makes three allocations and three frees.
            auto owned = std::make_unique<int[]>(1000);
            gSink = owned.get();
            std::vector<float> grown;
            grown.resize(4096);
            gSink = grown.data();
        });
    // Lower bounds, since the library may allocate more than the three shown.
    EXPECT_GE(counts.allocations, 3);
    EXPECT_GE(counts.frees, 3);
}

TEST(RealtimeProbe, PlainArithmeticIsClean)
{
    float buffer[256] = {};
    EXPECT_REALTIME_SAFE(for (float& x : buffer) x = x * 0.5f + 1.0f);
    // Each element goes from 0 to 0 * 0.5 + 1 = 1, which shows that the loop really ran inside the
    // probe.
    EXPECT_EQ(buffer[7], 1.0f);
}

TEST(RealtimeProbe, SeesBlockingLocksButNotTryLocks)
{
    if (!testsupport::RealtimeProbeSeesLocks())
        GTEST_SKIP() << "locks belong to the thread sanitizer in this build";
    std::mutex mutex;
    // The guard locks and unlocks, yet the expected count is one: the unlock does not count.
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
    // The count is taken inside the worker, so what std::thread itself allocates to start stays
    // out of it and the numbers can be exact. The join makes the result ready to read.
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
        // Copied while the scope is alive, as the counts are needed after it has ended.
        inner = scope.Counts();
    }
    EXPECT_EQ(inner.allocations, 0);
    EXPECT_EQ(inner.frees, 1);
    // The allocation came before the inner scope, which must neither claim it nor reset the outer
    // count.
    EXPECT_EQ(outer.Counts().allocations, 1);
}

// Waits that do not go through a plain lock call: timed locks, condition waits, kernel futex waits (as
// std::atomic::wait and std::counting_semaphore use them), yields and the first use of a function-local static.
TEST(RealtimeProbe, SeesTimedWaitsFutexWaitsYieldsAndFirstUseGuards)
{
    if (!testsupport::RealtimeProbeSeesLocks())
        GTEST_SKIP() << "locks belong to the thread sanitizer in this build";
    std::timed_mutex timed;
    const auto timedLock = testsupport::CountRealtimeViolations(
        [&]
        {
            // Nobody else holds the mutex, so this succeeds at once. A lock with a timeout counts
            // because it may wait, not because it did.
            if (timed.try_lock_for(std::chrono::milliseconds(1)))
                timed.unlock();
        });
    EXPECT_EQ(timedLock.blockingLocks, 1);

    std::shared_timed_mutex shared;
    const auto timedShared = testsupport::CountRealtimeViolations(
        [&]
        {
            if (shared.try_lock_shared_for(std::chrono::milliseconds(1)))
                shared.unlock_shared();
        });
    EXPECT_EQ(timedShared.blockingLocks, 1);

    std::mutex mutex;
    std::condition_variable condition;
    // Locked outside the counted call, so that only the wait is measured.
    std::unique_lock lock(mutex);
    // The deadline is already a second past, so the wait ends without a notification. It also
    // takes the mutex again before returning, which may count as well; hence the lower bound
    // below.
    const auto conditionWait = testsupport::CountRealtimeViolations(
        [&] { condition.wait_until(lock, std::chrono::steady_clock::now() - std::chrono::seconds(1)); });
    EXPECT_GE(conditionWait.blockingLocks, 1);
    lock.unlock();

    // The word is not the expected value, so the kernel returns at once; the call is what counts.
    int word = 0;
    const auto futexWait = testsupport::CountRealtimeViolations(
        [&] { syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0); });
    EXPECT_EQ(futexWait.blockingLocks, 1);
    // Waking does not block the caller, so the same system call with this operation must not
    // count.
    const auto futexWake = testsupport::CountRealtimeViolations(
        [&] { syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); });
    EXPECT_EQ(futexWake.blockingLocks, 0);

    EXPECT_EQ(testsupport::CountRealtimeViolations([] { std::this_thread::yield(); }).blockingLocks, 1);

    static std::atomic<int> initialisations{0};
    auto firstUse = []
    {
        // The initial value is computed at run time, so the compiler guards it. The first call
        // goes through the guard and counts once; later calls only see that it is done and count
        // nothing.
        static const int value = initialisations.fetch_add(1) + 1;
        return value;
    };
    const auto guarded = testsupport::CountRealtimeViolations([&] { EXPECT_EQ(firstUse(), 1); });
    EXPECT_EQ(guarded.blockingLocks, 1);
    const auto later = testsupport::CountRealtimeViolations([&] { EXPECT_EQ(firstUse(), 1); });
    EXPECT_EQ(later.blockingLocks, 0);
}

TEST(RealtimeProbe, SeesPagesMappedFromTheSystem)
{
    if (!testsupport::RealtimeProbeSeesLocks())
        GTEST_SKIP() << "mappings belong to the thread sanitizer in this build";
    const auto counts = testsupport::CountRealtimeViolations(
        []
        {
            void* pages = mmap(nullptr, 1 << 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // Returns from the lambda only; the test goes on to the counts below.
            ASSERT_NE(pages, MAP_FAILED);
            munmap(pages, 1 << 16);
        });
    // Mapping and unmapping count as an allocation and a free even though malloc is not involved.
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
}
