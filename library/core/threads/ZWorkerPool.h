#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZThread.h"
#include "platform/ZSemaphore.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZWorkerPool;
class ZWorkerThread;

// Returns as soon as value differs from expected, or after a bounded staged poll: 64 checks, 256 with
// one pause each, 256 with four; then one yield (spin false) or 256 more checks with sixteen pauses.
void SpinWaitWhileEqual(const std::atomic<int32_t>& value, int32_t expected, bool spin);

// A unit of work for a worker pool. The owner keeps it alive while it is queued or running
// (WaitWhileState, or CancelTask, before deleting it).
class ZTask
{
public:
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateQueued = 1;
    static constexpr int32_t kStateRunning = 2;

    ZTask() = default;
    ZTask(const ZTask&) = delete;
    ZTask& operator=(const ZTask&) = delete;
    virtual ~ZTask() = default;

    // The work, on a worker thread, without the pool lock. May poll IsCancelled() to stop early.
    virtual void Execute(ZWorkerPool& pool, ZWorkerThread& worker) = 0;
    // Asked under the pool lock by a worker looking for work; a task not ready keeps its place. Worker thread:
    // it must not block, nor touch the pool (its lock is held).
    virtual bool IsReady() { return true; }

    // Sets the task queued (at priority 2) when this one has run. Nothing when next is the follow-up
    // already; "Next task already set." when another one is. Set it before queueing, or under the pool lock.
    void SetNextTask(ZTask* next);
    ZTask* GetNextTask() const { return followUp_; }

    // Runs the work unless cancelled and queues the follow-up; returns the state before the reset.
    // Every exception of the work is contained: a ZException's message joins the error log, any other
    // is logged through the exception hook. The task goes idle (or is queued again) either way.
    int32_t RunCatching(ZWorkerPool& pool, ZWorkerThread& worker);

    // Waits until the task is idle: staged polling, then yields (spin: pauses only, no system call). The owner's
    // thread, never the worker that runs the task.
    void WaitWhileState(bool spin) const;

    int32_t GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsCancelled() const { return cancel_.load(std::memory_order_acquire) != 0; }
    // Messages of ZExceptions thrown by Execute, separated by a line feed. Read it while the task is idle.
    const ZString& GetErrorLog() const { return errorLog_; }

private:
    friend class ZWorkerPool;

    // RunCatching without the follow-up's signal: followUpQueued tells whether one is owed.
    int32_t Run(ZWorkerPool& pool, ZWorkerThread& worker, bool& followUpQueued);

    ZTask* previous_ = nullptr;
    ZTask* next_ = nullptr;
    std::atomic<int32_t> cancel_{0};
    std::atomic<int32_t> state_{kStateIdle};
    ZTask* followUp_ = nullptr;
    int32_t followUpPriority_ = 0;
    ZString errorLog_;
};

// A thread of a worker pool; its Run is the pool's WorkerRun.
class ZWorkerThread final : public ZThread
{
public:
    explicit ZWorkerThread(ZWorkerPool& pool) : pool_(pool) {}

    int32_t Run() override;

    ZWorkerPool& GetPool() const { return pool_; }
    // The task this worker runs, null when idle. Written under the pool lock.
    ZTask* GetCurrentTask() const { return currentTask_.load(std::memory_order_acquire); }

private:
    friend class ZWorkerPool;
    friend class ZTask;

    ZWorkerPool& pool_;
    std::atomic<ZTask*> currentTask_{nullptr};
};

// Worker threads taking tasks from five priority queues (4 first). Workers sleep on a counting
// semaphore while nothing is queued; a queued task wakes one worker, the one that went idle last, and a
// follow-up is run by the worker that queued it rather than by a woken one.
//
// SetThreadCount and StopThreads change the workers under the start lock, without the pool lock: nobody adds, takes
// or cancels tasks of a pool while it is resized.
class ZWorkerPool
{
public:
    static constexpr int32_t kPriorityCount = 5;

    ZWorkerPool() = default;
    ZWorkerPool(const ZWorkerPool&) = delete;
    ZWorkerPool& operator=(const ZWorkerPool&) = delete;
    // Stops the workers; queued tasks are forgotten.
    ~ZWorkerPool();

    // The pool every user posts to, priority index 3. It lives with the library globals.
    static ZWorkerPool& GetDefault();
    // The second pool, whose workers run at priority index 5; nothing in the product posts to it.
    static ZWorkerPool& GetHighPriority();

    // n < 0 means max(8, hardware threads). Nothing when n is the current count; otherwise stops the
    // workers and starts n new ones at the pool's priority. The one resizing thread: it waits for every running
    // task to end. Never from a worker or an audio thread.
    void SetThreadCount(int32_t n);
    // The pool's size: the workers it runs or starts when work first comes (0 when stopped).
    int32_t GetThreadCount() const { return threadCount_.load(std::memory_order_acquire); }
    // The workers started so far.
    int32_t GetStartedThreadCount() const { return startedCount_.load(std::memory_order_acquire); }
    // When no worker runs yet, for every user that is about to need workers: sizes the pool to max(8, hardware
    // threads) and starts its first worker; once that worker has run its first task it starts the others, one
    // after another beside the work, so that an instance set up for live work but never given any costs one
    // thread.
    // Callers on several threads may race here (a lock of its own). Never from one of the pool's workers or an
    // audio thread.
    void EnsureThreads();
    // True once workers run (set when all of them are started, cleared before they stop): what a thread other
    // than the resizing one may read to decide whether a task would be run.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // Queues an idle task at priority 0..4 (clamped) and returns true. A queued task: false. A running
    // task: with chain it runs once more when the current run ends (at priority 2) and true is returned;
    // without chain false. Safe on the audio thread: the pool lock is polled with pauses, never waited for or yielded
    // on.
    bool AddTask(ZTask* task, int32_t priority, bool chain = true);
    // The first ready task, scanning priority 4 down to 0; it becomes the worker's current task. Worker
    // thread; waits for the pool lock.
    ZTask* TakeNextTask(ZWorkerThread& worker);
    // Unlinks a queued task from its queue; a task in no queue is left alone. Any thread but an audio thread;
    // waits for the pool lock.
    void RemoveTask(ZTask* task);
    // Sets the cancel flag. A queued task is removed, made idle, loses its follow-up: true. A running
    // task with waitMs > 0: waits up to waitMs ms for its run to end, true. Otherwise false. The owner's
    // thread, never an audio thread: it waits for the pool lock and sleeps while it waits for the run.
    bool CancelTask(ZTask* task, int32_t waitMs);
    // Ends every worker (cooperatively) and deletes them; queued tasks stay queued. The resizing thread (or the
    // pool's destructor): it waits for every running task to end.
    void StopThreads();
    // The body of every worker; returns 1 once the worker is asked to stop. Worker thread: it sleeps on the
    // semaphore while nothing is queued.
    int32_t WorkerRun(ZWorkerThread& worker);

    // Priority index 0..6 applied to every worker, now and when started. The resizing thread.
    void SetPriorityIndex(int32_t index);
    int32_t GetPriorityIndex() const { return priorityIndex_; }

    // Any thread but an audio thread; waits for the pool lock.
    int32_t GetQueuedCount(int32_t priority) const;
    // Workers waiting for a task right now (a diagnostic: it may change at once).
    int32_t GetWaitingWorkerCount() const { return std::max(0, -semaphore_.GetCount()); }

private:
    friend class ZTask;

    struct Queue
    {
        ZTask* first = nullptr;
        ZTask* last = nullptr;
        int32_t count = 0;
    };

    // AddTask under the pool lock, without the signal: 1 queued (a signal is owed), 0 chained to its
    // running self, -1 refused.
    int32_t QueueTask(ZTask* task, int32_t priority, bool chain);
    // Links an idle or finishing task at the tail of its queue (pool lock held); the caller signals.
    void Enqueue(ZTask* task, int32_t priority);
    // Sets the pool's size with room for its workers (start lock held, no worker listed).
    void SizeFor(int32_t n);
    // Starts workers up to the pool's size, under the start lock (see EnsureThreads); count of them at once.
    void StartWorkers(int32_t count);
    // While the pool has fewer workers than its size: one more. Once the first task has run, the first worker
    // starts a second, and every worker so started starts the next.
    void StartNextWorker(const ZWorkerThread& self);
    void Unlink(ZTask* task, int32_t priority);

    Queue queues_[kPriorityCount];
    mutable ZLock lock_;
    platform::ZLightSemaphore semaphore_;
    // Written under the start lock and, for a worker added while others run, also under the pool lock (which
    // CancelTask reads it under).
    std::vector<std::unique_ptr<ZWorkerThread>> workers_;
    ZLock startLock_;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> threadCount_{0};
    std::atomic<int32_t> startedCount_{0};
    // Set while the pool has fewer workers than its size; growing_ once its first task has come.
    std::atomic<bool> growPending_{false};
    std::atomic<bool> growing_{false};
    int32_t priorityIndex_ = 3;
};
