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
    EXPECT_TRUE(lock.Lock(true, true, false));
    EXPECT_TRUE(lock.Lock(false, true, false));
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(true);
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(true);
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(ZLock, UnlockByAThreadHoldingNothingIsIgnored)
{
    ZLock lock;
    lock.Lock(true, true, false);
    std::thread other([&] { lock.Unlock(true); });
    other.join();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Unlock(true);
    lock.Unlock(true);  // one too many: nothing happens
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(ZLockGuard, ThrowsWhenATryFails)
{
    ZLock lock;
    lock.Lock(true, true, false);
    std::string message;
    std::thread other(
        [&]
        {
            try
            {
                ZLockGuard guard(lock, false, true);
            }
            catch (const ZException& e)
            {
                message = e.GetMessage().ToUTF8String();
            }
        });
    other.join();
    lock.Unlock(true);
    EXPECT_EQ(message, "Could not acquire lock.");
}

TEST(ZLockGuard, ReleasesOnScopeExit)
{
    ZLock lock;
    {
        ZLockGuard guard(lock);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(ZLockGuard, OptionalWithNullLockDoesNothing)
{
    EXPECT_NO_THROW({ ZLockGuard guard = ZLockGuard::ZLockGuardOptional(nullptr, false, true); });
    ZLock lock;
    {
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(&lock, true, true);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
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
            ZLockGuard guard(lock);
            ZLockGuard nested(lock);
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
