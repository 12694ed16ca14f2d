#include "library/core/threads/ZLock.h"

#include "library/core/ZException.h"
#include "tests/support/ZLockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::OtherThreadCanTake;

TEST(ZLock, IsRecursiveForTheHoldingThread)
{
    ZLock lock;
    EXPECT_TRUE(lock.Lock(kLockWait | kLockExclusive));
    EXPECT_TRUE(lock.Lock(kLockExclusive));
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(kLockExclusive);
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(kLockExclusive);
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// The last release leaves the level count alone; every taking of the free lock starts it again, by either path.
TEST(ZLock, ATakingAfterTheLastReleaseCountsItsLevelsAfresh)
{
    ZLock lock;
    for (const int32_t levels : {3, 1, 2, 1})
    {
        for (int32_t i = 0; i < levels; ++i)
            EXPECT_TRUE(i % 2 == 0 ? lock.TryLockInline() : lock.Lock(kLockWait | kLockExclusive));
        for (int32_t i = 0; i < levels; ++i)
        {
            EXPECT_FALSE(OtherThreadCanTake(lock));
            if (i % 2 == 0)
                lock.UnlockInline();
            else
                lock.Unlock(kLockExclusive);
        }
        EXPECT_FALSE(lock.IsHeldByCurrentThread());
        EXPECT_TRUE(OtherThreadCanTake(lock));
    }
}

TEST(ZLock, UnlockByAThreadHoldingNothingIsIgnored)
{
    ZLock lock;
    lock.Lock(kLockWait | kLockExclusive);
    std::thread other([&] { lock.Unlock(kLockExclusive); });
    other.join();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(kLockExclusive);
    lock.Unlock(kLockExclusive);  // one too many: nothing happens
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// The audio thread's try waits out a hold its holder marked brief, and only that, for a bounded time.
TEST(ZLock, ATryThroughABriefHoldWaitsItOutAndNoOtherHold)
{
    ZLock lock;
    std::atomic<int> phase{0};
    std::thread holder(
        [&]
        {
            lock.Lock(kLockWait | kLockExclusive);
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
            lock.MarkBriefHold(true);
            phase.store(3);
            // Held and marked until the other thread polls.
            while (phase.load() != 4)
                std::this_thread::yield();
            lock.MarkBriefHold(false);
            lock.Unlock(kLockExclusive);
        });
    while (phase.load() != 1)
        std::this_thread::yield();
    bool brief = true;
    EXPECT_FALSE(lock.TryLockThroughBriefHold(&brief)) << "an unmarked hold is not waited for";
    EXPECT_FALSE(brief);
    phase.store(2);
    while (phase.load() != 3)
        std::this_thread::yield();
    EXPECT_FALSE(lock.TryLockThroughBriefHold(&brief)) << "a brief hold that outlasts the bound";
    EXPECT_TRUE(brief) << "the caller keeps what the hold kept it from";
    phase.store(4);
    // Each try polls for about a millisecond: one of a few takes it once the holder lets go.
    bool taken = false;
    for (int i = 0; i < 100000 && !taken; ++i)
        taken = lock.TryLockThroughBriefHold();
    EXPECT_TRUE(taken);
    holder.join();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    lock.UnlockInline();
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// A hold beside the audio lets one thread through its brief-hold try (its nested tries and releases succeed and do
// nothing) and nobody else; its end waits for that thread to leave, and the lock keeps everyone out again.
TEST(ZLock, AHoldBesideLetsOneThreadThroughUntilItEnds)
{
    ZLock lock;
    lock.Lock(kLockWait | kLockExclusive);
    lock.MarkBriefHold(true);
    lock.BeginBesideHold();
    std::atomic<int> phase{0};
    std::atomic<bool> ended{false};
    bool inside = false;
    bool nested = false;
    bool leftEarly = true;
    std::thread audio(
        [&]
        {
            inside = lock.TryLockThroughBriefHold() && lock.IsHeldByCurrentThread();
            nested = lock.TryLockInline();
            lock.UnlockInline();
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
            leftEarly = ended.load();
            lock.UnlockInline();
        });
    while (phase.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(OtherThreadCanTake(lock)) << "a plain try gets in";
    bool otherEntered = true;
    std::thread other([&] { otherEntered = lock.TryLockThroughBriefHold(); });
    other.join();
    EXPECT_FALSE(otherEntered) << "a second thread got through";
    phase.store(2);
    // Waits here until the audio thread's outermost release.
    lock.EndBesideHold();
    ended.store(true);
    audio.join();
    EXPECT_TRUE(inside);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(leftEarly) << "the hold ended while the thread let in was still inside";
    bool brief = false;
    std::thread after([&] { otherEntered = lock.TryLockThroughBriefHold(&brief); });
    after.join();
    EXPECT_FALSE(otherEntered) << "got in after the hold beside ended";
    EXPECT_TRUE(brief);
    lock.MarkBriefHold(false);
    lock.Unlock(kLockExclusive);
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(ZLockGuard, ThrowsWhenATryFails)
{
    ZLock lock;
    lock.Lock(kLockWait | kLockExclusive);
    std::string message;
    std::thread other(
        [&]
        {
            try
            {
                ZLockGuard guard(lock, kLockExclusive);
            }
            catch (const ZException& e)
            {
                message = e.GetMessage().ToUTF8String();
            }
        });
    other.join();
    lock.Unlock(kLockExclusive);
    EXPECT_EQ(message, "Could not acquire lock.");
}

TEST(ZLockGuard, ReleasesOnScopeExit)
{
    ZLock lock;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(ZLockGuard, OptionalWithNullLockDoesNothing)
{
    EXPECT_NO_THROW({ ZLockGuard guard = ZLockGuard::ZLockGuardOptional(nullptr, kLockExclusive); });
    ZLock lock;
    {
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(&lock, kLockWait | kLockExclusive);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(ZLockGuard, TryNamesItsOutcomeWithoutThrowing)
{
    ZLock lock;
    {
        const ZLockGuard guard = ZLockGuard::Try(lock);
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_FALSE(OtherThreadCanTake(lock));
    }
    EXPECT_TRUE(OtherThreadCanTake(lock));
    lock.Lock(kLockWait | kLockExclusive);
    bool held = true;
    std::thread other([&] { held = ZLockGuard::Try(lock).IsHeld(); });
    other.join();
    lock.Unlock(kLockExclusive);
    EXPECT_FALSE(held) << "a busy lock gives an empty guard";
    EXPECT_TRUE(OtherThreadCanTake(lock)) << "the empty guard released nothing it did not hold";
}

// The inline try nests with the lock's own calls, and its release wakes a thread waiting for the lock.
TEST(ZLockGuard, TryNestsWithLockAndItsReleaseWakesAWaiter)
{
    ZLock lock;
    std::atomic<bool> waiting{false};
    std::atomic<bool> got{false};
    std::thread waiter;
    {
        const ZLockGuard guard = ZLockGuard::Try(lock);
        ASSERT_TRUE(guard.IsHeld());
        ASSERT_TRUE(lock.Lock(kLockExclusive));
        lock.Unlock(kLockExclusive);
        EXPECT_TRUE(lock.IsHeldByCurrentThread()) << "the inner level released only itself";
        {
            const ZLockGuard inner = ZLockGuard::Try(lock);
            EXPECT_TRUE(inner.IsHeld());
        }
        EXPECT_FALSE(OtherThreadCanTake(lock));
        waiter = std::thread(
            [&]
            {
                waiting = true;
                const ZLockGuard held = ZLockGuard::Wait(lock);
                got = true;
            });
        while (!waiting.load())
            std::this_thread::yield();
        for (int i = 0; i < 1000 && !got.load(); ++i)
            std::this_thread::yield();
        EXPECT_FALSE(got.load());
    }
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// Wait blocks and Poll spins; both end holding the lock and release it at scope end.
TEST(ZLockGuard, WaitAndPollHoldUntilScopeExit)
{
    ZLock lock;
    for (const bool poll : {false, true})
    {
        {
            const ZLockGuard guard = poll ? ZLockGuard::Poll(lock) : ZLockGuard::Wait(lock);
            EXPECT_TRUE(guard.IsHeld());
            EXPECT_TRUE(lock.IsHeldByCurrentThread());
        }
        EXPECT_TRUE(OtherThreadCanTake(lock)) << (poll ? "Poll" : "Wait");
    }
}

TEST(ZLock, TwoThreadsCountExactly)
{
    constexpr int kRounds = 20000;
    ZLock lock;
    int64_t counter = 0;  // plain on purpose: only the lock protects it
    auto work = [&]
    {
        for (int i = 0; i < kRounds; ++i)
        {
            const ZLockGuard guard = ZLockGuard::Wait(lock);
            const ZLockGuard nested = ZLockGuard::Wait(lock);
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2 * kRounds);
}

// Four threads take the lock each their own way (waiting, polling, trying until a try succeeds), so that waiters
// sleep and are woken while others poll and try: every increment lands, and none runs outside the lock.
TEST(ZLock, ThreadsTakingItEveryWayCountExactly)
{
    constexpr int kRounds = 5000;
    constexpr int kThreads = 4;
    enum class Way
    {
        Wait,
        Poll,
        TryUntilHeld
    };
    const Way ways[kThreads] = {Way::Wait, Way::Poll, Way::TryUntilHeld, Way::Wait};
    ZLock lock;
    int64_t counter = 0;  // plain on purpose: only the lock protects it
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto take = [&](Way way)
    {
        switch (way)
        {
        case Way::Wait:
            return ZLockGuard::Wait(lock);
        case Way::Poll:
            return ZLockGuard::Poll(lock);
        case Way::TryUntilHeld:
            break;
        }
        for (;;)
            if (ZLockGuard guard = ZLockGuard::Try(lock); guard.IsHeld())
                return guard;
    };
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
        threads[t] = std::thread(
            [&, way = ways[t]]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    const ZLockGuard guard = take(way);
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    ++counter;
                    inside.fetch_sub(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// A thread waiting while another holds the lock gets it once the holder lets go.
TEST(ZLock, AWaiterIsWokenByTheRelease)
{
    ZLock lock;
    ASSERT_TRUE(lock.Lock(kLockWait | kLockExclusive));
    std::atomic<bool> waiting{false};
    std::atomic<bool> got{false};
    std::thread waiter(
        [&]
        {
            waiting = true;
            const ZLockGuard guard = ZLockGuard::Wait(lock);
            got = true;
        });
    while (!waiting.load())
        std::this_thread::yield();
    // Give the waiter time to go to sleep in its wait, without sleeping here: a bounded number of yields.
    for (int i = 0; i < 1000 && !got.load(); ++i)
        std::this_thread::yield();
    EXPECT_FALSE(got.load()) << "the waiter took a lock that was held";
    lock.Unlock(kLockExclusive);
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(LibraryLock, CountsExactlyWhileActive)
{
    SetLibraryLockActive(true);
    constexpr int kRounds = 20000;
    int64_t counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < kRounds; ++i)
        {
            ZLibraryLockGuard guard;
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    SetLibraryLockActive(false);
    EXPECT_EQ(counter, 2 * kRounds);
}

TEST(LibraryLock, LeaveAfterShutdownBeganStillReleases)
{
    SetLibraryLockActive(true);
    LibraryLockEnter();
    SetLibraryLockActive(false);  // shutdown begins while this thread is inside
    LibraryLockLeave();
    LibraryLockLeave();  // unmatched: nothing happens
    SetLibraryLockActive(true);
    // Would never return if the first thread still held the lock.
    std::thread other(
        []
        {
            LibraryLockEnter();
            LibraryLockLeave();
        });
    other.join();
    SetLibraryLockActive(false);
    SUCCEED();
}

TEST(LibraryLock, InertWhileInactive)
{
    SetLibraryLockActive(false);
    LibraryLockEnter();
    SetLibraryLockActive(true);
    std::thread other(
        []
        {
            LibraryLockEnter();
            LibraryLockLeave();
        });
    other.join();
    LibraryLockLeave();  // entered nothing: does nothing
    SetLibraryLockActive(false);
    SUCCEED();
}
