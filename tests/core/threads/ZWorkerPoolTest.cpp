/*
 * Checks the worker pool, its tasks and the light semaphore by counting runs and reading task
 * states. Tests that need one fixed order of events start no thread: they queue a task, take it
 * with TakeNextTask on a worker object of their own and run it with RunCatching, looking at the
 * state between the steps. The others start real workers, hold them at atomic gates and wait for
 * tasks to go idle before reading results. Tasks belong to the test and the pool is given bare
 * pointers, so a task has to be idle and out of the queues before its scope ends. The fixture
 * routes logged exceptions into globals that start empty for its tests.
 */
#include "library/core/threads/ZWorkerPool.h"

#include "library/core/ZException.h"
#include "platform/ZProcessor.h"
#include "platform/ZSemaphore.h"
#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZThreadStateProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Filled through the log hook on whichever thread logs, and read by a test only after it has
// waited for the tasks that could log.
std::vector<std::string> loggedTexts;
std::atomic<int> loggedCount{0};

void RecordLog(const ZString& text)
{
    // fetch_add returns the old value, so messages 0 to 15 are stored and later ones are only
    // counted. A worker failing over and over cannot grow the vector without end.
    if (loggedCount.fetch_add(1) < 16)
        loggedTexts.push_back(text.ToUTF8String());
}

class ZWorkerPoolTest : public ::testing::Test
{
protected:
    // The globals are emptied before the hook goes in, so text left by an earlier test is not
    // taken for this one's.
    void SetUp() override
    {
        loggedTexts.clear();
        loggedCount.store(0);
        SetExceptionLogHook(&RecordLog);
        SetLibraryLockActive(true);
    }
    // gtest calls this after the test body has returned, when the body's local pool has already
    // been destroyed. The steps undo SetUp in reverse order.
    void TearDown() override
    {
        SetLibraryLockActive(false);
        SetExceptionLogHook(nullptr);
    }
};

// There is no time limit: a flag that is never set hangs the test here instead of failing it.
void SpinUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        platform::YieldThread();
}

// Counts its runs; optionally holds each run until the gate opens, telling when it has begun.
struct CountingTask : ZTask
{
    std::atomic<int> runs{0};
    // Open by default, so a plain CountingTask runs straight through. A test that closes the gate
    // must open it again before waiting for the task, or the wait never ends.
    std::atomic<bool> gateOpen{true};
    // Never set back to false, so it can only tell a test about the first run.
    std::atomic<bool> begun{false};
    // Atomic because a test changes it while workers may be asking IsReady.
    std::atomic<bool> ready{true};

    void Execute(ZWorkerPool&, ZWorkerThread&) override
    {
        // The order matters: begun is set before the gate and runs is raised after it. A held task
        // therefore shows begun true with runs still 0, which tells a test that the worker is
        // occupied.
        begun.store(true);
        SpinUntil(gateOpen);
        runs.fetch_add(1);
    }
    bool IsReady() override { return ready.load(); }
};

// Throws what it is told: 1 ZException with the next message, 2 a foreign exception.
struct ThrowingTask : ZTask
{
    int kind = 1;
    // Survives from run to run, so running the same task twice yields two different messages.
    int messageIndex = 0;
    void Execute(ZWorkerPool&, ZWorkerThread&) override
    {
        // Only 2 selects the foreign exception; any other value falls through to the ZException.
        if (kind == 2)
            throw std::runtime_error("foreign");
        throw ZException(ZString::FromCString(messageIndex++ == 0 ? "First failure." : "Second failure."));
    }
};
}

TEST(ZLightSemaphore, CountsSignalsAndNeverBlocksWhenNotWaiting)
{
    // Two signals pay for exactly two waits. The second may ask to block because one signal is
    // still left, and the third finds the count at 0 and fails.
    platform::ZLightSemaphore semaphore;
    EXPECT_FALSE(semaphore.Wait(false));
    EXPECT_EQ(semaphore.GetCount(), 0);  // a failed try leaves the count as it was
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(false));
    EXPECT_TRUE(semaphore.Wait(true));
    EXPECT_FALSE(semaphore.Wait(false));
}

TEST(ZLightSemaphore, TwoThreadsExactCount)
{
    platform::ZLightSemaphore semaphore;
    // As many blocking waits as signals: a lost signal would leave the consumer stuck and join
    // would not return, while a surplus one would show as a count above 0 at the end.
    const int n = 20000;
    std::atomic<int> taken{0};
    std::thread consumer(
        [&]
        {
            for (int i = 0; i < n; ++i)
                if (semaphore.Wait(true))
                    taken.fetch_add(1);
        });
    for (int i = 0; i < n; ++i)
        semaphore.Signal();
    consumer.join();
    EXPECT_EQ(taken.load(), n);
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST_F(ZWorkerPoolTest, DefaultThreadCountAndResizing)
{
    ZWorkerPool pool;
    // A count of -1 asks for the default: the hardware thread count but at least 8, so 8 on a
    // machine with 4 hardware threads and 16 on one with 16.
    pool.SetThreadCount(-1);
    const int32_t expected = std::max(8, platform::HardwareThreadCount());
    EXPECT_EQ(pool.GetThreadCount(), expected);
    pool.SetThreadCount(expected);  // same count: nothing happens
    EXPECT_EQ(pool.GetThreadCount(), expected);
    pool.SetThreadCount(2);
    EXPECT_EQ(pool.GetThreadCount(), 2);
    CountingTask task;
    EXPECT_TRUE(pool.AddTask(&task, 3));
    // Returns once the task is idle again. Only then is runs final, and only then may the task,
    // which is destroyed before the pool declared above it, go out of scope.
    task.WaitWhileState(false);
    EXPECT_EQ(task.runs.load(), 1);
    pool.StopThreads();
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST_F(ZWorkerPoolTest, EnsureThreadsStartsTheDefaultCountOnceFromRacingCallers)
{
    ZWorkerPool pool;
    EXPECT_FALSE(pool.IsRunning());
    std::vector<std::thread> callers;
    // Four threads call at once on a stopped pool. If more than one of them got through to the
    // start, the started count below would exceed 1.
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { pool.EnsureThreads(); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_TRUE(pool.IsRunning());
    EXPECT_EQ(pool.GetThreadCount(), std::max(8, platform::HardwareThreadCount()));
    // The two counts differ on purpose: GetThreadCount already gives the full size, while
    // GetStartedThreadCount gives the threads that exist so far.
    EXPECT_EQ(pool.GetStartedThreadCount(), 1);
    // A pool resized on purpose keeps its size.
    pool.SetThreadCount(2);
    pool.EnsureThreads();
    EXPECT_EQ(pool.GetThreadCount(), 2);
    pool.StopThreads();
    EXPECT_FALSE(pool.IsRunning());
    // Stopping also forgets the size of 2 chosen above: the next lazy start goes back to the
    // default count.
    pool.EnsureThreads();
    EXPECT_EQ(pool.GetThreadCount(), std::max(8, platform::HardwareThreadCount()));
}

// EnsureThreads starts one worker; the first task it is woken for starts the rest of the pool, and tasks queued
// meanwhile all run.
TEST_F(ZWorkerPoolTest, EnsureThreadsStartsTheRestOfThePoolWithTheFirstTask)
{
    const int32_t size = std::max(8, platform::HardwareThreadCount());
    // Negative where the count cannot be read, in which case the checks on process threads are
    // left out. It covers the whole process, so no other thread may start or end during this test.
    const int32_t before = testsupport::ProcessThreadCount();
    ZWorkerPool pool;
    pool.EnsureThreads();
    EXPECT_EQ(pool.GetStartedThreadCount(), 1);
    if (before >= 0)
    {
        EXPECT_EQ(testsupport::ProcessThreadCount(), before + 1);
    }
    std::vector<std::unique_ptr<CountingTask>> tasks;
    // Three tasks per worker, 24 for a pool of 8, spread over the priorities in turn. More tasks
    // than workers means that some are queued while the pool is still growing.
    for (int i = 0; i < 3 * size; ++i)
    {
        tasks.push_back(std::make_unique<CountingTask>());
        EXPECT_TRUE(pool.AddTask(tasks.back().get(), i % ZWorkerPool::kPriorityCount));
    }
    for (const auto& task : tasks)
    {
        task->WaitWhileState(false);
        EXPECT_EQ(task->runs.load(), 1);
    }
    // The workers start one after another, each within a bounded wait.
    for (int i = 0; i < 1000000 && pool.GetStartedThreadCount() < size; ++i)
        platform::YieldThread();
    EXPECT_EQ(pool.GetStartedThreadCount(), size);
    EXPECT_EQ(pool.GetThreadCount(), size);
    if (before >= 0)
    {
        EXPECT_EQ(testsupport::ProcessThreadCount(), before + size);
    }
    pool.StopThreads();
    EXPECT_EQ(pool.GetStartedThreadCount(), 0);
    EXPECT_FALSE(pool.IsRunning());
    // Stopped while the rest of the pool is still to come: nothing is left running.
    pool.EnsureThreads();
    pool.StopThreads();
    EXPECT_EQ(pool.GetStartedThreadCount(), 0);
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

// The first task of a lazily started pool held up (a loader waiting): the rest of the pool has started before it
// ran, so a task queued after it runs meanwhile (an audio thread waits for such tasks).
TEST_F(ZWorkerPoolTest, AHeldUpFirstTaskLeavesLaterTasksAWorker)
{
    ZWorkerPool pool;
    pool.EnsureThreads();
    CountingTask held;
    held.gateOpen.store(false);
    ASSERT_TRUE(pool.AddTask(&held, 2));
    // Without this wait the second task could be queued before the first is taken, and the test
    // would not show that a held worker leaves another one free.
    SpinUntil(held.begun);
    CountingTask later;
    ASSERT_TRUE(pool.AddTask(&later, 2));
    // The loop is bounded so that a pool with no free worker ends in a failed check rather than a
    // hang.
    for (int i = 0; i < 10000000 && later.runs.load() == 0; ++i)
        platform::YieldThread();
    EXPECT_EQ(later.runs.load(), 1);
    EXPECT_EQ(held.runs.load(), 0);
    // The gate has to open before the waits below, since the held task cannot finish without it.
    held.gateOpen.store(true);
    held.WaitWhileState(false);
    later.WaitWhileState(false);
    EXPECT_EQ(held.runs.load(), 1);
    pool.StopThreads();
}

TEST_F(ZWorkerPoolTest, QueueStatesWithoutWorkers)
{
    ZWorkerPool pool;  // no workers: tasks stay queued
    CountingTask task, idle;
    EXPECT_TRUE(pool.AddTask(&task, 1));
    EXPECT_EQ(task.GetState(), ZTask::kStateQueued);
    EXPECT_FALSE(pool.AddTask(&task, 4));  // queued: refused, left where it is
    EXPECT_EQ(pool.GetQueuedCount(1), 1);
    EXPECT_EQ(pool.GetQueuedCount(4), 0);
    EXPECT_FALSE(pool.AddTask(nullptr, 1));

    CountingTask follow;
    task.SetNextTask(&follow);
    // Cancelling a queued task takes it out of its queue, sets its flag and drops its link, so the
    // follow-up is never queued. True means the task is certain not to run any more.
    EXPECT_TRUE(pool.CancelTask(&task, 0));
    EXPECT_EQ(task.GetState(), ZTask::kStateIdle);
    EXPECT_TRUE(task.IsCancelled());
    EXPECT_EQ(task.GetNextTask(), nullptr);
    EXPECT_EQ(pool.GetQueuedCount(1), 0);
    // A task that is neither queued nor running has nothing to cancel, so the answer is false even
    // when a wait is allowed.
    EXPECT_FALSE(pool.CancelTask(&idle, 100));

    EXPECT_TRUE(pool.AddTask(&task, 1));  // queueing again clears the flag
    EXPECT_FALSE(task.IsCancelled());
    pool.RemoveTask(&task);
    pool.RemoveTask(&task);  // in no queue: left alone
    EXPECT_EQ(pool.GetQueuedCount(1), 0);
}

TEST_F(ZWorkerPoolTest, TakesTheHighestPriorityReadyTaskFirst)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, bool>> queued;  // priority, ready
        std::vector<int> expectedOrder;  // indexes into queued, then nothing
    };
    // In the third case index 2 has priority 3 and goes first, then 0 and 1 leave the shared queue
    // in the order they were added. In the last, -5 acts as the lowest priority and 9 as the
    // highest.
    const Case cases[] = {
        {"priority 4 before 1", {{1, true}, {4, true}}, {1, 0}},
        {"not ready is skipped even for a lower priority", {{4, false}, {0, true}}, {1}},
        {"order within a queue", {{2, true}, {2, true}, {3, true}}, {2, 0, 1}},
        {"out-of-range priorities are clamped", {{-5, true}, {9, true}}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        // A new pool for each case, so no queue holds anything from the case before.
        ZWorkerPool pool;
        ZWorkerThread worker(pool);  // never started: the test takes tasks itself
        std::vector<std::unique_ptr<CountingTask>> tasks;
        for (const auto& [priority, ready] : c.queued)
        {
            tasks.push_back(std::make_unique<CountingTask>());
            tasks.back()->ready.store(ready);
            pool.AddTask(tasks.back().get(), priority);
        }
        for (int index : c.expectedOrder)
        {
            ZTask* taken = pool.TakeNextTask(worker);
            EXPECT_EQ(taken, tasks[index].get()) << c.name;
            // Taking a task also makes it the worker's current one and marks it running.
            // RunCatching undoes both, as the checks after it show.
            EXPECT_EQ(worker.GetCurrentTask(), taken) << c.name;
            EXPECT_EQ(taken->GetState(), ZTask::kStateRunning);
            taken->RunCatching(pool, worker);
            EXPECT_EQ(taken->GetState(), ZTask::kStateIdle);
            EXPECT_EQ(worker.GetCurrentTask(), nullptr);
        }
        // Null does not mean that the queues are empty: in the second case the task that is not
        // ready is still queued.
        EXPECT_EQ(pool.TakeNextTask(worker), nullptr) << c.name;
        // Takes out what was never run, such as the task that is not ready. The tasks are
        // destroyed before the pool, which would otherwise keep pointers to them. For idle tasks
        // the call changes nothing.
        for (auto& task : tasks)
            pool.CancelTask(task.get(), 0);
    }
}

TEST_F(ZWorkerPoolTest, RunningTaskReaddedRunsOnceMoreAtPriorityTwo)
{
    ZWorkerPool pool;
    ZWorkerThread worker(pool);
    CountingTask task;
    pool.AddTask(&task, 4);
    ASSERT_EQ(pool.TakeNextTask(worker), &task);
    // The third argument decides whether a running task may be asked to run again. With false the
    // request is refused and leaves no trace.
    EXPECT_FALSE(pool.AddTask(&task, 4, false));
    EXPECT_TRUE(pool.AddTask(&task, 4, true));
    EXPECT_TRUE(pool.AddTask(&task, 0, true));  // already its own follow-up: still one more run
    // The request is stored by making the task its own next task. That is a single slot, so two
    // requests during one run merge into one further run, two runs in all.
    EXPECT_EQ(task.GetNextTask(), &task);
    // The result is Running although the task is already queued again by the time the call
    // returns; GetState tells where it is now.
    EXPECT_EQ(task.RunCatching(pool, worker), ZTask::kStateRunning);
    EXPECT_EQ(task.GetState(), ZTask::kStateQueued);  // never idle in between
    // A follow-up goes into queue 2 whatever priority was asked for, here 4 and then 0.
    EXPECT_EQ(pool.GetQueuedCount(2), 1);
    EXPECT_EQ(pool.GetQueuedCount(4), 0);
    ASSERT_EQ(pool.TakeNextTask(worker), &task);
    task.RunCatching(pool, worker);
    EXPECT_EQ(task.GetState(), ZTask::kStateIdle);
    EXPECT_EQ(task.runs.load(), 2);
}

TEST_F(ZWorkerPoolTest, FollowUpsAndTheirErrors)
{
    ZWorkerPool pool;
    ZWorkerThread worker(pool);
    CountingTask first, second, other;
    first.SetNextTask(&second);
    first.SetNextTask(&second);  // the same one again: nothing
    // Written as try and catch because the message is compared too; ADD_FAILURE is reached only if
    // nothing was thrown.
    try
    {
        first.SetNextTask(&other);
        ADD_FAILURE();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Next task already set.");
    }
    pool.AddTask(&first, 4);
    ASSERT_EQ(pool.TakeNextTask(worker), &first);
    // The run uses up the link: first ends with no next task, and second is queued at priority 2
    // although first was queued at 4.
    first.RunCatching(pool, worker);
    EXPECT_EQ(first.GetNextTask(), nullptr);
    EXPECT_EQ(second.GetState(), ZTask::kStateQueued);
    EXPECT_EQ(pool.GetQueuedCount(2), 1);
    // No worker will take second, so it has to leave the queue before it is destroyed.
    pool.CancelTask(&second, 0);
}

TEST_F(ZWorkerPoolTest, CancellingARunningTaskDropsItsFollowUp)
{
    struct Case
    {
        const char* name;
        bool ownFollowUp;  // re-added while running, else chained to another task
    };
    for (const Case& c : {Case{"re-added", true}, Case{"chained", false}})
    {
        ZWorkerPool pool;
        ZWorkerThread worker(pool);
        CountingTask task, follow;
        if (!c.ownFollowUp)
            task.SetNextTask(&follow);
        pool.AddTask(&task, 3);
        // The cancellation below falls between taking the task and running it. With real workers
        // that moment could not be hit reliably; here the test plays the worker and stops in
        // between.
        ASSERT_EQ(pool.TakeNextTask(worker), &task);
        if (c.ownFollowUp)
        {
            EXPECT_TRUE(pool.AddTask(&task, 3)) << c.name;
        }
        EXPECT_FALSE(pool.CancelTask(&task, 0)) << c.name;  // running, no wait: only the flag
        EXPECT_TRUE(task.IsCancelled());
        EXPECT_EQ(task.GetState(), ZTask::kStateRunning);
        task.RunCatching(pool, worker);
        EXPECT_EQ(task.runs.load(), 0) << c.name;  // taken with the flag set: no work
        EXPECT_EQ(task.GetState(), ZTask::kStateIdle) << c.name;
        EXPECT_EQ(follow.GetState(), ZTask::kStateIdle) << c.name;
        // All queues are looked at, because a follow-up that got through would be queued at
        // another priority than the 3 used here.
        for (int32_t p = 0; p < ZWorkerPool::kPriorityCount; ++p)
        {
            EXPECT_EQ(pool.GetQueuedCount(p), 0) << c.name;
        }
    }
}

TEST_F(ZWorkerPoolTest, ReaddingARunningTaskWithAnotherFollowUpIsRefused)
{
    ZWorkerPool pool;
    ZWorkerThread worker(pool);
    CountingTask task, follow;
    task.SetNextTask(&follow);
    pool.AddTask(&task, 3);
    ASSERT_EQ(pool.TakeNextTask(worker), &task);
    // Running again needs the next-task slot, which follow already holds. The request throws
    // instead of replacing it, and the run below still queues follow.
    EXPECT_THROW(pool.AddTask(&task, 3), ZException);
    task.RunCatching(pool, worker);
    EXPECT_EQ(follow.GetState(), ZTask::kStateQueued);
    pool.CancelTask(&follow, 0);
}

TEST_F(ZWorkerPoolTest, CancelWithWaitReturnsOnceTheRunHasEnded)
{
    ZWorkerPool pool;
    pool.SetThreadCount(2);
    CountingTask task, follow;
    task.gateOpen.store(false);
    task.SetNextTask(&follow);
    pool.AddTask(&task, 3);
    SpinUntil(task.begun);
    // CancelTask blocks this thread until the run ends, so another thread must open the gate. It
    // waits for the flag first, which proves that the cancellation came while the task was still
    // running.
    std::thread opener(
        [&]
        {
            while (!task.IsCancelled())
                platform::YieldThread();
            task.gateOpen.store(true);
        });
    EXPECT_TRUE(pool.CancelTask(&task, 1000000));
    opener.join();
    // The flag does not interrupt an Execute that has begun: the run is counted, and only the
    // follow-up is dropped.
    EXPECT_EQ(task.runs.load(), 1);
    task.WaitWhileState(true);
    EXPECT_EQ(follow.runs.load(), 0);
    EXPECT_EQ(follow.GetState(), ZTask::kStateIdle);
}

TEST_F(ZWorkerPoolTest, ErrorLogCollectsZExceptionMessages)
{
    ZWorkerPool pool;
    ZWorkerThread worker(pool);
    ThrowingTask task;
    for (int run = 0; run < 2; ++run)
    {
        // Queueing the task again keeps its error log, so the second message is joined to the
        // first with a line break.
        pool.AddTask(&task, 2);
        ASSERT_EQ(pool.TakeNextTask(worker), &task);
        EXPECT_EQ(task.RunCatching(pool, worker), ZTask::kStateRunning);
        EXPECT_EQ(task.GetState(), ZTask::kStateIdle);
    }
    EXPECT_EQ(task.GetErrorLog().ToUTF8String(), "First failure.\nSecond failure.");
    // A ZException stays in the task's own log and does not reach the log hook.
    EXPECT_TRUE(loggedTexts.empty());
}

TEST_F(ZWorkerPoolTest, ForeignExceptionIsLoggedAndTheWorkerLivesOn)
{
    ZWorkerPool pool;
    // With a single worker, losing it to the exception would leave the next wait without end.
    pool.SetThreadCount(1);
    ThrowingTask bad;
    bad.kind = 2;
    CountingTask good;
    for (int run = 0; run < 3; ++run)
    {
        // The link is used up by each run and must be set anew. That good runs at all shows that a
        // failed task still queues its follow-up.
        bad.SetNextTask(&good);
        ASSERT_TRUE(pool.AddTask(&bad, 1));
        bad.WaitWhileState(false);
        // Relies on good being queued before bad goes idle; otherwise it could still be idle here
        // and the wait would end before its run.
        good.WaitWhileState(false);
    }
    EXPECT_EQ(good.runs.load(), 3);  // the one worker survived every failure
    EXPECT_TRUE(bad.GetErrorLog().IsEmpty());
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(loggedTexts.size(), 3u);
    EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZTask::Execute");
}

TEST_F(ZWorkerPoolTest, StopThreadsKeepsQueuedTasksForTheNextWorkers)
{
    ZWorkerPool pool;
    pool.SetThreadCount(3);
    CountingTask waiting;
    // Not ready, so the three workers pass it over and it is still queued when they stop.
    waiting.ready.store(false);
    pool.AddTask(&waiting, 2);
    pool.StopThreads();
    EXPECT_EQ(pool.GetThreadCount(), 0);
    EXPECT_EQ(waiting.GetState(), ZTask::kStateQueued);
    EXPECT_EQ(pool.GetQueuedCount(2), 1);
    waiting.ready.store(true);
    pool.SetThreadCount(2);
    waiting.WaitWhileState(false);  // found although its signal went to a stopped worker
    EXPECT_EQ(waiting.runs.load(), 1);
}

TEST_F(ZWorkerPoolTest, PriorityIndexAppliesToWorkers)
{
    ZWorkerPool pool;
    pool.SetPriorityIndex(1);
    pool.SetThreadCount(2);
    EXPECT_EQ(pool.GetPriorityIndex(), 1);
    // An index out of range throws and leaves the pool usable, as the task below shows.
    EXPECT_THROW(pool.SetPriorityIndex(7), ZException);
    CountingTask task;
    pool.AddTask(&task, 0);
    task.WaitWhileState(false);
    EXPECT_EQ(task.runs.load(), 1);
    EXPECT_EQ(ZWorkerPool::GetHighPriority().GetPriorityIndex(), 5);
    EXPECT_EQ(ZWorkerPool::GetDefault().GetPriorityIndex(), 3);
}

namespace
{
// Holds its worker until all naming tasks have begun, so that every worker takes one; tells who ran it.
struct NamingTask : ZTask
{
    std::atomic<int>* begun = nullptr;
    // Must not exceed the number of workers in the pool: with fewer workers the last tasks would
    // never begin and those already running would spin forever.
    int workers = 0;
    std::atomic<uint32_t> runner{0};

    void Execute(ZWorkerPool&, ZWorkerThread&) override
    {
        // Stored before begun is raised, so once all have begun every runner is known.
        runner.store(platform::CurrentThreadId());
        begun->fetch_add(1);
        while (begun->load() < workers)
            platform::YieldThread();
    }
};

// Counts the runs made on the first worker that ran any task of its group and on any other; may re-add itself.
struct WhoRunsTask : ZTask
{
    // Shared by the group; 0 means that nobody has run yet.
    std::atomic<uint32_t>* firstRunner = nullptr;
    std::atomic<int>* otherRuns = nullptr;
    std::atomic<int> runs{0};
    int repeats = 0;

    void Execute(ZWorkerPool& pool, ZWorkerThread&) override
    {
        uint32_t expected = 0;
        const uint32_t self = platform::CurrentThreadId();
        // A failed exchange writes the stored id into expected. If 41 ran first, a later run on 41
        // finds expected equal to itself and counts nothing, while a run on 57 finds 41 and counts
        // as another runner.
        if (!firstRunner->compare_exchange_strong(expected, self) && expected != self)
            otherRuns->fetch_add(1);
        // repeats is compared with the total of runs, not with those since posting. With 3 runs
        // done and repeats at 23, the old values 3 to 22 add the task again and 23 does not: 21
        // runs.
        if (runs.fetch_add(1) < repeats)
            pool.AddTask(this, 2, true);
    }
};
}

// A task posted to an idle pool wakes one worker only, always the one that went idle last (its processor and
// caches are the warmest), and the follow-ups it queues run on that worker too: the others sleep on undisturbed.
TEST_F(ZWorkerPoolTest, TasksPostedToAnIdlePoolWakeOnlyTheWorkerThatWentIdleLast)
{
    if (!testsupport::IsThreadStateAvailable(platform::CurrentThreadId()))
        GTEST_SKIP() << "thread states cannot be read here";
    constexpr int kWorkers = 4;
    ZWorkerPool pool;
    pool.SetThreadCount(kWorkers);

    std::atomic<int> begun{0};
    std::vector<std::unique_ptr<NamingTask>> naming(kWorkers);
    for (auto& task : naming)
    {
        task = std::make_unique<NamingTask>();
        task->begun = &begun;
        task->workers = kWorkers;
        pool.AddTask(task.get(), 2);
    }
    std::vector<uint32_t> workers;
    for (auto& task : naming)
    {
        task->WaitWhileState(false);
        workers.push_back(task->runner.load());
    }
    // std::unique only finds neighbouring duplicates, hence the sort. Reaching the end unchanged
    // proves that the four tasks ran on four different threads.
    std::sort(workers.begin(), workers.end());
    ASSERT_EQ(std::unique(workers.begin(), workers.end()), workers.end());
    // Asks in two stages: the pool may count a worker as waiting just before its thread really
    // sleeps, and a sleep beginning late would change the counts compared at the end.
    auto allAsleep = [&]
    {
        while (pool.GetWaitingWorkerCount() != kWorkers)
            platform::YieldThread();
        for (uint32_t worker : workers)
            if (!testsupport::WaitUntilAsleep(worker))
                return false;
        return true;
    };
    ASSERT_TRUE(allAsleep());
    // The baseline, in the order of the sorted workers, read only once all of them sleep.
    std::vector<int64_t> sleeps;
    for (uint32_t worker : workers)
        sleeps.push_back(testsupport::ThreadSleepCount(worker));

    std::atomic<uint32_t> firstRunner{0};
    std::atomic<int> otherRuns{0};
    std::vector<std::unique_ptr<WhoRunsTask>> tasks(6);
    for (auto& task : tasks)
    {
        task = std::make_unique<WhoRunsTask>();
        task->firstRunner = &firstRunner;
        task->otherRuns = &otherRuns;
    }
    const struct
    {
        const char* name;
        int chained;  // tasks linked as follow-ups of the first
        int repeats;  // times each re-adds itself
    } cases[] = {
        {"single task", 1, 0},
        {"chain of follow-ups", 6, 0},
        {"task re-adding itself", 1, 20},
        {"single task again", 1, 0},
    };
    int expectedRuns = 0;
    for (const auto& c : cases)
        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < c.chained; ++i)
            {
                // The runs so far are added because the task compares against its total. Nothing
                // is queued at this point, so the plain field can be written.
                tasks[size_t(i)]->repeats = tasks[size_t(i)]->runs.load() + c.repeats;
                if (i + 1 < c.chained)
                    tasks[size_t(i)]->SetNextTask(tasks[size_t(i) + 1].get());
            }
            pool.AddTask(tasks[0].get(), round % ZWorkerPool::kPriorityCount);
            for (int i = 0; i < c.chained; ++i)
                tasks[size_t(i)]->WaitWhileState(false);
            // A chain of 6 adds 6 runs and the task re-adding itself adds 21, so the three rounds
            // of all four cases come to 87.
            expectedRuns += c.chained * (1 + c.repeats);
            ASSERT_TRUE(allAsleep()) << c.name;
            EXPECT_EQ(otherRuns.load(), 0) << c.name << ", round " << round;
        }
    int runs = 0;
    for (auto& task : tasks)
        runs += task->runs.load();
    EXPECT_EQ(runs, expectedRuns);
    for (size_t i = 0; i < workers.size(); ++i)
    {
        if (workers[i] != firstRunner.load())
        {
            // A thread that was woken and went back to sleep would have a higher count, even if it
            // found no task and ran nothing.
            EXPECT_EQ(testsupport::ThreadSleepCount(workers[i]), sleeps[i]) << "a worker without a task was woken";
        }
    }
}

// ---- Contention ----

namespace
{
struct JobTask : ZTask
{
    std::atomic<int> runs{0};
    void Execute(ZWorkerPool&, ZWorkerThread&) override { runs.fetch_add(1); }
};
}

TEST_F(ZWorkerPoolTest, ContentionChainsAndCancellationsHaveExactOutcomes)
{
    ZWorkerPool pool;
    pool.SetThreadCount(8);
    const int producers = 4, jobsPerProducer = 400;
    struct Job
    {
        JobTask task, follow;
        int cancelResult = -1;  // -1 not cancelled, 0 cancel returned false, 1 true
    };
    std::vector<std::unique_ptr<Job>> jobs(producers * jobsPerProducer);
    for (auto& job : jobs)
    {
        job = std::make_unique<Job>();
        // Linked before any producer starts, so each first task carries its follow-up from its
        // first queueing on.
        job->task.SetNextTask(&job->follow);
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&, p]
            {
                SpinUntil(go);
                for (int i = 0; i < jobsPerProducer; ++i)
                {
                    // Producers work on separate slices, for example p = 1 and i = 5 is job 405.
                    // No two threads write the same cancelResult, so a plain int will do.
                    Job& job = *jobs[p * jobsPerProducer + i];
                    pool.AddTask(&job.task, i % ZWorkerPool::kPriorityCount);
                    // Cancelled straight after queueing, without waiting, so the call races with
                    // the workers and may find the task queued, running or already finished.
                    if (i % 3 == 0)
                        job.cancelResult = pool.CancelTask(&job.task, 0) ? 1 : 0;
                }
                // Every producer waits for its own jobs.
                for (int i = 0; i < jobsPerProducer; ++i)
                {
                    Job& job = *jobs[p * jobsPerProducer + i];
                    // The task comes first, then its follow-up, which is queued by the time the
                    // task goes idle. Both ways of waiting are used in turn.
                    job.task.WaitWhileState(i % 2 == 0);
                    job.follow.WaitWhileState(false);
                }
            });
    go.store(true);
    for (auto& t : threads)
        t.join();

    for (auto& job : jobs)
    {
        EXPECT_EQ(job->task.GetState(), ZTask::kStateIdle);
        EXPECT_EQ(job->follow.GetState(), ZTask::kStateIdle);
        if (job->cancelResult == 1)
        {
            EXPECT_EQ(job->task.runs.load(), 0);
            EXPECT_EQ(job->follow.runs.load(), 0);
        }
        else if (job->cancelResult == 0)
        {
            // Taken already: no work when the flag came before the run began; the follow-up ran
            // only when the run had ended before the cancellation.
            EXPECT_LE(job->task.runs.load(), 1);
            // The follow-up can have run only if the task did: 0 and 0, 1 and 0, or 1 and 1 are
            // possible, but not 0 and 1.
            EXPECT_LE(job->follow.runs.load(), job->task.runs.load());
        }
        else
        {
            EXPECT_EQ(job->task.runs.load(), 1);
            EXPECT_EQ(job->follow.runs.load(), 1);
        }
    }
    for (int32_t p = 0; p < ZWorkerPool::kPriorityCount; ++p)
        EXPECT_EQ(pool.GetQueuedCount(p), 0);
}

TEST_F(ZWorkerPoolTest, ContentionReaddingNeverLosesTheLastRequest)
{
    // Each run records the newest request it has seen at its start; once all is idle, the last run
    // must have started after the last accepted request.
    struct Generation : ZTask
    {
        std::atomic<int64_t>* requested;
        std::atomic<int64_t> seenAtLastRun{0};
        std::atomic<int64_t> runs{0};
        void Execute(ZWorkerPool&, ZWorkerThread&) override
        {
            // Read at the start of the run, so a request made later is not claimed as seen and
            // needs a further run.
            seenAtLastRun.store(requested->load());
            runs.fetch_add(1);
        }
    };
    ZWorkerPool pool;
    pool.SetThreadCount(4);
    std::atomic<int64_t> requested{0};
    Generation task;
    task.requested = &requested;
    std::atomic<bool> go{false};
    std::atomic<int64_t> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                SpinUntil(go);
                for (int i = 0; i < 2000; ++i)
                {
                    // Raised before AddTask, so a run that starts because of this request is sure
                    // to see its number.
                    requested.fetch_add(1);
                    if (pool.AddTask(&task, t, true))
                        accepted.fetch_add(1);
                }
            });
    go.store(true);
    for (auto& t : threads)
        t.join();
    task.WaitWhileState(true);
    // Equality means that the last run began after the last of the 8000 requests; a lost one would
    // leave a smaller number here.
    EXPECT_EQ(task.seenAtLastRun.load(), requested.load());
    EXPECT_GE(task.runs.load(), 1);
    // Requests made during one run share a follow-up, so there may be far fewer runs than accepted
    // requests but never more.
    EXPECT_LE(task.runs.load(), accepted.load());
}

TEST_F(ZWorkerPoolTest, ContentionManyWaitersOnManyTasks)
{
    ZWorkerPool pool;
    pool.SetThreadCount(4);
    std::vector<std::unique_ptr<JobTask>> tasks(256);
    for (auto& t : tasks)
        t = std::make_unique<JobTask>();
    for (int round = 0; round < 10; ++round)
    {
        // Accepted only because the waiters of the round before left all tasks idle; one still
        // queued would be refused.
        for (size_t i = 0; i < tasks.size(); ++i)
            ASSERT_TRUE(pool.AddTask(tasks[i].get(), int32_t(i % 5)));
        std::vector<std::thread> waiters;
        for (int w = 0; w < 4; ++w)
            waiters.emplace_back(
                [&, w]
                {
                    // Waiter w takes tasks w, w + 4, w + 8 and so on, 64 of the 256, so together
                    // they cover every task once.
                    for (size_t i = w; i < tasks.size(); i += 4)
                        tasks[i]->WaitWhileState(w % 2 == 0);
                });
        for (auto& w : waiters)
            w.join();
    }
    for (auto& t : tasks)
        EXPECT_EQ(t->runs.load(), 10);
}

// The audio thread queues convolution stages: queueing must never sleep on the pool lock, also while workers
// take and finish tasks around it.
TEST_F(ZWorkerPoolTest, ContentionAddTaskTakesNoBlockingLock)
{
    ZWorkerPool pool;
    pool.SetThreadCount(4);
    std::vector<std::unique_ptr<CountingTask>> tasks(64);
    for (auto& t : tasks)
        t = std::make_unique<CountingTask>();
    for (int round = 0; round < 20; ++round)
    {
        // Only the AddTask call is probed; the wait below may block.
        for (size_t i = 0; i < tasks.size(); ++i)
            EXPECT_REALTIME_SAFE(pool.AddTask(tasks[i].get(), int32_t(i % 5), true));
        for (auto& t : tasks)
            t->WaitWhileState(true);
    }
    // All tasks are idle when a round starts, so each round adds at least one run.
    for (auto& t : tasks)
        EXPECT_GE(t->runs.load(), 20);
}
