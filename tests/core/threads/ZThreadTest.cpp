/*
 * Runs real threads through the life of a ZThread: start, result, cooperative stop, exceptions,
 * priority and destruction. The status is kStatusRunning while the body runs, then the body's
 * return value, and kStatusNotRunning after WaitForEnd or Terminate. The started event reaches its
 * handler without the dispatcher, while the finished event waits there until ReleaseAll delivers
 * it. Looping bodies end by polling IsStopRequested, which Terminate and the destructor rely on.
 */
#include "library/core/threads/ZThread.h"

#include "library/core/ZException.h"
#include "platform/ZThreadYield.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
class ZThreadTest : public testsupport::LoggedLibraryTest
{
};

// The started fields are atomic because their handler need not run on the test's thread; finished
// is a plain vector, filled only while the test itself runs the dispatcher.
struct ThreadEvents : ZWatchList
{
    std::atomic<int> started{0};
    std::atomic<void*> startedSender{nullptr};
    std::vector<ZEventPayload16> finished;

    void OnStarted(ZEventPayload16* p)
    {
        // Stored before the count, so whoever sees the count at 1 also sees the sender.
        startedSender.store(p->sender);
        started.fetch_add(1);
    }
    void OnFinished(ZEventPayload16* p) { finished.push_back(*p); }
};

void WaitWhileStatus(const ZThread& thread, int32_t status)
{
    while (thread.GetStatus() == status)
        platform::YieldThread();
}
}

TEST_F(ZThreadTest, RunsBodyAndReportsStartAndFinish)
{
    ZEventDispatcher dispatcher;
    ThreadEvents events;
    ZThread thread([] { return 42; });
    // Connected before Start, since a body this short could end before a later connection.
    thread.GetStartedEvent().Connect(&events, &ThreadEvents::OnStarted);
    thread.GetFinishedEvent().Connect(&events, &ThreadEvents::OnFinished);
    thread.SetFinishedDispatcher(&dispatcher);
    thread.Start();
    WaitWhileStatus(thread, ZThread::kStatusRunning);
    EXPECT_EQ(thread.GetStatus(), 42);
    thread.WaitForEnd();
    EXPECT_EQ(thread.GetStatus(), ZThread::kStatusNotRunning);
    EXPECT_EQ(events.started.load(), 1);
    EXPECT_EQ(events.startedSender.load(), &thread);

    EXPECT_TRUE(events.finished.empty());  // delivered on the thread that runs the dispatcher
    dispatcher.ReleaseAll();
    ASSERT_EQ(events.finished.size(), 1u);
    EXPECT_EQ(events.finished[0].dispatcher, &dispatcher);
    EXPECT_EQ(events.finished[0].sender, &thread);
}

TEST_F(ZThreadTest, TerminateStopsAPollingBodyCooperatively)
{
    std::atomic<bool> running{false};
    // The body needs the very thread it is passed to, so it goes through a pointer that is filled
    // in before Start.
    ZThread* self = nullptr;
    ZThread thread(
        [&]
        {
            running.store(true);
            while (!self->IsStopRequested())
                platform::YieldThread();
            return 7;
        });
    self = &thread;
    thread.Start();
    while (!running.load())
        platform::YieldThread();
    thread.Terminate();
    EXPECT_EQ(thread.GetStatus(), ZThread::kStatusNotRunning);
    // A request left over here would end the next run at its first poll.
    EXPECT_EQ(thread.GetStopRequests(), 0);
    // It can be started again.
    running.store(false);
    thread.Start();
    while (!running.load())
        platform::YieldThread();
    thread.Terminate();
    EXPECT_EQ(thread.GetStatus(), ZThread::kStatusNotRunning);
}

TEST_F(ZThreadTest, ExceptionsEndTheThreadContained)
{
    struct Case
    {
        const char* name;
        ZThread::Body body;
        size_t expectedLogs;
    };
    // A ZException ends the thread silently; a missing body or a foreign exception is logged once.
    const Case cases[] = {
        {"no body", ZThread::Body(), 1},
        {"foreign", []() -> int32_t { throw std::runtime_error("x"); }, 1},
        {"ZException", []() -> int32_t { throw ZException("Stopped."); }, 0},
    };
    for (const Case& c : cases)
    {
        loggedTexts.clear();
        ZEventDispatcher dispatcher;
        ThreadEvents events;
        ZThread thread(c.body);
        thread.GetFinishedEvent().Connect(&events, &ThreadEvents::OnFinished);
        thread.SetFinishedDispatcher(&dispatcher);
        thread.Start();
        thread.WaitForEnd();
        EXPECT_EQ(loggedTexts.size(), c.expectedLogs) << c.name;
        if (c.expectedLogs > 0)
        {
            EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZThreadProc") << c.name;
        }
        EXPECT_EQ(dispatcher.GetCount(), 0) << c.name;  // the later steps are skipped
    }
}

TEST_F(ZThreadTest, PriorityIndexIsChecked)
{
    std::atomic<int> runs{0};
    ZThread thread(
        [&]
        {
            runs.fetch_add(1);
            return 0;
        });
    // Refusing an index must leave the thread usable: the same object is started below and runs
    // once.
    for (int32_t bad : {-1, 7})
    {
        try
        {
            thread.SetPriority(bad);
            ADD_FAILURE() << bad;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Could not set thread priority.");
        }
    }
    for (int32_t index : {0, 3})  // raising may be refused by the system: best effort, no failure
        thread.SetPriority(index);
    thread.Start();
    thread.WaitForEnd();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(ZThreadTest, DestroyingACreatedThreadThatNeverStartedRunsNothing)
{
    std::atomic<int> runs{0};
    {
        ZThread thread(
            [&]
            {
                runs.fetch_add(1);
                return 0;
            });
        // Makes the thread without running its body, which waits for Start.
        thread.Create();
        thread.SetPriority(2);
    }
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(ZThreadTest, DestructorWaitsForABodyThatPollsItsStopRequests)
{
    // Declared before the thread, as self is, so they outlive its destructor, during which the
    // body still uses them.
    std::atomic<bool> running{false};
    std::atomic<int> ended{0};
    {
        ZThread* self = nullptr;
        ZThread thread(
            [&]
            {
                running.store(true);
                while (!self->IsStopRequested())
                    platform::YieldThread();
                ended.fetch_add(1);
                return 0;
            });
        self = &thread;
        thread.Start();
        // Without this wait the destructor could come before the body began, and the count would
        // say nothing about waiting.
        while (!running.load())
            platform::YieldThread();
    }
    // Read right after the scope: 1 means the destructor returned only after the body had left its
    // loop.
    EXPECT_EQ(ended.load(), 1);
}
