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
