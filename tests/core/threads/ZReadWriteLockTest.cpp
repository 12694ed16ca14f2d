/*
 * Checks a recursive read/write lock, first from one thread, then with threads competing for it,
 * and the table that counts readers by thread id. A typical test takes the lock on its own thread,
 * lets OtherThreadCanTake try from a second one (false for shared, true for exclusive), and then
 * releases what it took. The threaded tests order their steps with atomics and yield loops, and
 * join before reading plain results.
 */
#include "library/core/threads/ZReadWriteLock.h"

#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"
#include "tests/support/ZLockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::OtherThreadCanTake;

namespace
{
void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        platform::YieldThread();
}

uint64_t Self() { return platform::CurrentThreadId(); }
}

TEST(ZReadWriteLock, WriterMayReadAndWriteAgain)
{
    ZReadWriteLock lock;
    ASSERT_TRUE(lock.Lock(kLockWait | kLockExclusive));
    // A take without kLockExclusive is a shared one. The owner's read is counted apart from its
    // exclusive depth, so these three takes give depth 2 and reader count 1.
    ASSERT_TRUE(lock.Lock(kLockWait));
    ASSERT_TRUE(lock.Lock(kLockWait | kLockExclusive));
    EXPECT_EQ(lock.GetExclusiveDepth(), 2);
    EXPECT_EQ(lock.GetReaderCount(Self()), 1);
    EXPECT_FALSE(OtherThreadCanTake(lock, false));
    lock.Unlock(kLockExclusive);
    lock.Unlock(kLockShared);
    lock.Unlock(kLockExclusive);
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_EQ(lock.GetReaderCount(Self()), 0);
    EXPECT_TRUE(OtherThreadCanTake(lock, true));
}

TEST(ZReadWriteLock, ExclusiveDepthDecidesTheOwner)
{
    ZReadWriteLock lock;
    lock.Lock(kLockWait | kLockExclusive);
    lock.Lock(kLockWait | kLockExclusive);
    // Depth goes from 2 to 1, so the thread stays owner; only the release that reaches 0 clears
    // it.
    lock.Unlock(kLockExclusive);
    EXPECT_EQ(lock.GetOwner(), Self());
    lock.Unlock(kLockExclusive);
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(ZReadWriteLock, ReadersShareAndRecurse)
{
    ZReadWriteLock lock;
    ASSERT_TRUE(lock.Lock(kLockTry));
    ASSERT_TRUE(lock.Lock(kLockTry));
    EXPECT_EQ(lock.GetReaderCount(Self()), 2);
    EXPECT_TRUE(OtherThreadCanTake(lock, false));
    EXPECT_FALSE(OtherThreadCanTake(lock, true));
    lock.Unlock(kLockShared);
    lock.Unlock(kLockShared);
    lock.Unlock(kLockShared);  // holds nothing: changes nothing
    EXPECT_EQ(lock.GetReaderCount(Self()), 0);
    EXPECT_TRUE(OtherThreadCanTake(lock, true));
}

TEST(ZReadWriteLock, OnlyReaderMayTakeExclusive)
{
    ZReadWriteLock lock;
    lock.Lock(kLockWait);
    // The caller's own read does not stand in its way. The shared level stays counted under the
    // exclusive one and needs its own release.
    ASSERT_TRUE(lock.Lock(kLockExclusive));
    EXPECT_EQ(lock.GetOwner(), Self());
    lock.Unlock(kLockExclusive);
    lock.Unlock(kLockShared);
}

TEST(ZReadWriteLock, SecondReaderCannotTryExclusive)
{
    ZReadWriteLock lock;
    lock.Lock(kLockWait);
    std::atomic<bool> reading{false}, release{false};
    bool tried = true;
    std::thread other(
        [&]
        {
            lock.Lock(kLockWait);
            reading = true;
            // Without kLockWait the call returns false instead of blocking. The main thread keeps
            // its read until after the join, so the refusal does not depend on how the flags
            // interleave.
            tried = lock.Lock(kLockExclusive);
            WaitUntil(release);
            lock.Unlock(kLockShared);
        });
    WaitUntil(reading);
    release = true;
    other.join();
    EXPECT_FALSE(tried);
    // A refused try must not stay counted as a waiting writer, since a waiting writer holds back
    // new readers.
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
    lock.Unlock(kLockShared);
}

TEST(ZReadWriteLock, WaitingWriterHoldsBackNewReaders)
{
    ZReadWriteLock lock;
    lock.Lock(kLockWait);  // this thread reads
    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            lock.Lock(kLockWait | kLockExclusive);
            lock.Unlock(kLockExclusive);
            writerDone = true;
        });
    // The count turns nonzero once the writer is waiting; the checks below mean nothing before
    // that.
    while (lock.GetWaitingWriters() == 0)
        platform::YieldThread();

    EXPECT_FALSE(OtherThreadCanTake(lock, false));  // a new reader yields to the writer
    EXPECT_TRUE(lock.Lock(kLockTry));  // a thread that already reads does not
    lock.Unlock(kLockShared);
    lock.IncrementReaderAdmission();
    EXPECT_TRUE(OtherThreadCanTake(lock, false));  // admission lets anyone read
    lock.DecrementReaderAdmission();

    EXPECT_FALSE(writerDone.load());
    lock.Unlock(kLockShared);
    writer.join();
    EXPECT_TRUE(writerDone.load());
    EXPECT_EQ(lock.GetOwner(), 0u);
}

// Two readers that both wait for exclusive access would wait for each other forever; one is refused.
TEST(ZReadWriteLock, TwoUpgradingReadersDoNotDeadlock)
{
    ZReadWriteLock lock;
    std::atomic<int> readersIn{0};
    std::atomic<int> granted{0}, refused{0};
    auto reader = [&]
    {
        lock.Lock(kLockWait);
        ++readersIn;
        // Both must be reading before either asks for exclusive access; a reader alone would
        // simply be granted it, and nobody would be refused.
        while (readersIn.load() < 2)
            platform::YieldThread();
        try
        {
            ZLockGuard exclusive(lock, kLockWait | kLockExclusive);
            ++granted;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Could not acquire lock.");
            ++refused;
        }
        // Needed on both paths: the reader that is granted access can enter only after the refused
        // one drops its read here.
        lock.Unlock(kLockShared);
    };
    std::thread a(reader);
    std::thread b(reader);
    a.join();
    b.join();
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
    EXPECT_TRUE(OtherThreadCanTake(lock, true));
}

TEST(ZReadWriteLock, WritersAndReadersCountExactly)
{
    for (bool spin : {false, true})
    {
        constexpr int kRounds = 5000;
        ZReadWriteLock lock;
        int64_t first = 0, second = 0;  // changed together under exclusive access
        std::atomic<bool> writersDone{false};
        std::atomic<int> torn{0};
        auto writer = [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                lock.Lock(kLockWait | kLockExclusive | (spin ? kLockSpin : kLockTry));
                ++first;
                ++second;
                lock.Unlock(kLockExclusive);
            }
        };
        std::thread a(writer);
        std::thread b(writer);
        std::thread reader(
            [&]
            {
                while (!writersDone.load())
                {
                    lock.Lock(kLockWait | (spin ? kLockSpin : kLockTry));
                    // A reader let in between a writer's two increments would see first one ahead
                    // of second.
                    if (first != second)
                        ++torn;
                    lock.Unlock(kLockShared);
                }
            });
        a.join();
        b.join();
        writersDone = true;
        reader.join();
        EXPECT_EQ(first, 2 * kRounds);
        EXPECT_EQ(second, 2 * kRounds);
        EXPECT_EQ(torn.load(), 0);
    }
}

TEST(ZThreadReaderCounts, GrowsInlineThenByPowersOfTwo)
{
    ZThreadReaderCounts table;
    // Each new id starts at count 1. Capacity follows the number of ids up to 32; the 33rd moves
    // it to 64.
    for (uint64_t id = 1; id <= 33; ++id)
    {
        EXPECT_EQ(table.AddRef(id), 1);
        EXPECT_EQ(table.GetCapacity(), id <= 32 ? int32_t(id) : 64);
    }
    EXPECT_EQ(table.AddRef(5), 2);
    // Ids were added in order, so index 32 holds id 33. Removing it leaves 32 entries, which fit
    // inline again.
    table.RemoveAt(32, false, true);
    EXPECT_EQ(table.GetCapacity(), 32);
    EXPECT_TRUE(table.IsInline());
}

TEST(ZThreadReaderCounts, RemoveOutsideTheTableThrows)
{
    ZThreadReaderCounts table;
    table.AddRef(1);
    // With one entry only index 0 is valid, so these are the nearest misses on either side.
    for (int32_t index : {-1, 1})
        EXPECT_THROW(table.RemoveAt(index, false, false), ZException);
    EXPECT_EQ(table.GetCount(), 1);
}
