/*
 * Drives ZNativeThread through its life: Create starts a thread that is held, Resume lets it run
 * its entry, and Join returns the entry's result and frees the object for another Create. The
 * entry records its calls and thread id in an EntryRun that the test reads from outside.
 */
#include "platform/ZNativeThread.h"

#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

using platform::ZNativeThread;

namespace
{
// Written by the started thread while the test may be reading it, hence the atomics. It must
// outlive the thread that was given its address.
struct EntryRun
{
    std::atomic<int> calls{0};
    std::atomic<uint32_t> threadId{0};
};

int32_t Entry(void* argument)
{
    auto* run = static_cast<EntryRun*>(argument);
    run->threadId = platform::CurrentThreadId();
    // fetch_add returns the count before this call: the first run gives 40 + 0 + 2 = 42, a second
    // would give 43.
    return 40 + run->calls.fetch_add(1) + 2;
}
}

TEST(ZNativeThread, RunsItsEntryOnceOnlyAfterResume)
{
    EntryRun run;
    ZNativeThread thread;
    EXPECT_FALSE(thread.IsCreated());
    ASSERT_TRUE(thread.Create(&Entry, &run));
    EXPECT_TRUE(thread.IsCreated());
    // Held at its gate: nothing has run, whatever the scheduler did meanwhile.
    for (int i = 0; i < 1000; ++i)
        platform::YieldThread();
    EXPECT_EQ(run.calls.load(), 0);
    thread.SetPriority(3);
    thread.Resume();
    thread.Resume();  // nothing when it already runs
    EXPECT_EQ(thread.Join(), 42);
    EXPECT_EQ(run.calls.load(), 1);
    EXPECT_NE(run.threadId.load(), platform::CurrentThreadId());
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_EQ(thread.Join(), 0);  // no thread: nothing
}

TEST(ZNativeThread, JoinAndDestructionReleaseAHeldThread)
{
    EntryRun joined, destroyed;
    {
        ZNativeThread thread;
        ASSERT_TRUE(thread.Create(&Entry, &joined));
        // Join without Resume must open the gate itself, or it would wait forever. The second
        // thread is left to the destructor, which has to do the same.
        EXPECT_EQ(thread.Join(), 42);
        // A joined thread object can start another.
        ASSERT_TRUE(thread.Create(&Entry, &destroyed));
    }
    EXPECT_EQ(joined.calls.load(), 1);
    EXPECT_EQ(destroyed.calls.load(), 1);
}

TEST(ZNativeThread, PrioritiesOutsideTheRangeAreIgnored)
{
    EntryRun run;
    ZNativeThread thread;
    thread.SetPriority(6);  // no thread yet: nothing
    ASSERT_TRUE(thread.Create(&Entry, &run));
    // -1 and 7 lie just outside the range, 0 and 6 are its ends.
    for (int index : {-1, 7, 0, 6})
        thread.SetPriority(index);  // raising may be refused; it never fails the thread
    EXPECT_EQ(thread.Join(), 42);
}

TEST(ZNativeThread, ThreadIdsAreUniqueAmongLiveThreads)
{
    EntryRun a, b;
    ZNativeThread first, second;
    ASSERT_TRUE(first.Create(&Entry, &a));
    ASSERT_TRUE(second.Create(&Entry, &b));
    first.Resume();
    second.Resume();
    // An id of 0 means the entry has not stored its own yet.
    while (a.threadId.load() == 0 || b.threadId.load() == 0)
        platform::CpuPause();
    EXPECT_NE(a.threadId.load(), b.threadId.load());
    first.Join();
    second.Join();
}
