#include "library/core/threads/ZWorkerPool.h"

#include "library/core/ZException.h"
#include "platform/ZNativeThread.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadYield.h"

#include <algorithm>

void SpinWaitWhileEqual(const std::atomic<int32_t>& value, int32_t expected, bool spin)
{
    auto differs = [&] { return value.load(std::memory_order_acquire) != expected; };
    for (int i = 0; i < 64; ++i)
        if (differs())
            return;
    for (int i = 0; i < 256; ++i)
    {
        platform::CpuPause(1);
        if (differs())
            return;
    }
    for (int i = 0; i < 256; ++i)
    {
        platform::CpuPause(4);
        if (differs())
            return;
    }
    if (!spin)
    {
        platform::YieldThread();
        return;
    }
    for (int i = 0; i < 256; ++i)
    {
        platform::CpuPause(16);
        if (differs())
            return;
    }
}

// ---- ZTask ----

void ZTask::SetNextTask(ZTask* next)
{
    if (followUp_ == next)
        return;
    if (followUp_ != nullptr)
        throw ZException("Next task already set.");
    followUp_ = next;
    followUpPriority_ = 2;
}

int32_t ZTask::RunCatching(ZWorkerPool& pool, ZWorkerThread& worker)
{
    bool followUpQueued = false;
    const int32_t previous = Run(pool, worker, followUpQueued);
    if (followUpQueued)
        pool.semaphore_.Signal();
    return previous;
}

int32_t ZTask::Run(ZWorkerPool& pool, ZWorkerThread& worker, bool& followUpQueued)
{
    if (!IsCancelled())
    {
        try
        {
            Execute(pool, worker);
        }
        catch (const ZException& e)
        {
            if (!errorLog_.IsEmpty())
                errorLog_.Append(u'\n');
            errorLog_.Append(e.GetMessage());
        }
        catch (...)
        {
            LogSystemException("ZTask::Execute");
        }
    }

    followUpQueued = false;
    const ZLockGuard guard = ZLockGuard::Wait(pool.lock_);
    worker.currentTask_.store(nullptr, std::memory_order_release);
    ZTask* followUp = followUp_;
    const int32_t followUpPriority = followUpPriority_;
    followUp_ = nullptr;
    // A cancellation that came during the run also drops the follow-up, or a task chained to
    // itself would run on as if never cancelled.
    if (IsCancelled())
        followUp = nullptr;
    if (followUp == this)
    {
        // Straight from running to queued: a waiter never sees it idle between two runs.
        const int32_t previous = state_.load(std::memory_order_relaxed);
        pool.Enqueue(this, followUpPriority);
        followUpQueued = true;
        return previous;
    }
    // The follow-up is queued before this task goes idle, so whoever waits for this one
    // and then for the follow-up never finds the follow-up idle too early.
    // A follow-up that is running with another follow-up of its own refuses ("Next task
    // already set."); this task still goes idle.
    if (followUp != nullptr)
        ZContainExceptions("ZTask::RunCatching",
                           [&] { followUpQueued = pool.QueueTask(followUp, followUpPriority, true) == 1; });
    // Last touch of the task: its owner may delete it as soon as it is idle.
    return state_.exchange(kStateIdle, std::memory_order_acq_rel);
}

void ZTask::WaitWhileState(bool spin) const
{
    for (;;)
    {
        const int32_t state = state_.load(std::memory_order_acquire);
        if (state == kStateIdle)
            return;
        SpinWaitWhileEqual(state_, state, spin);
    }
}

// ---- ZWorkerThread ----

int32_t ZWorkerThread::Run() { return pool_.WorkerRun(*this); }

// ---- ZWorkerPool ----

ZWorkerPool::~ZWorkerPool() { StopThreads(); }

ZWorkerPool& ZWorkerPool::GetDefault()
{
    static ZWorkerPool pool;
    return pool;
}

ZWorkerPool& ZWorkerPool::GetHighPriority()
{
    static ZWorkerPool pool;
    static const bool raised = (pool.SetPriorityIndex(5), true);
    (void)raised;
    return pool;
}

void ZWorkerPool::SetThreadCount(int32_t n)
{
    if (n < 0)
        n = std::max(8, platform::HardwareThreadCount());
    const ZLockGuard guard = ZLockGuard::Wait(startLock_);
    if (n == GetThreadCount() && !growPending_.load(std::memory_order_acquire))
        return;
    StopThreads();
    SizeFor(n);
    StartWorkers(n);
    running_.store(n > 0, std::memory_order_release);
}

void ZWorkerPool::SizeFor(int32_t n)
{
    {
        const ZLockGuard listed = ZLockGuard::Wait(lock_);
        workers_.reserve(size_t(n));
    }
    threadCount_.store(n, std::memory_order_release);
}

void ZWorkerPool::StartWorkers(int32_t count)
{
    const int32_t size = GetThreadCount();
    for (int32_t i = 0; i < count && int32_t(workers_.size()) < size; ++i)
    {
        auto worker = std::make_unique<ZWorkerThread>(*this);
        worker->SetPriority(priorityIndex_);
        worker->Start();
        {
            const ZLockGuard listed = ZLockGuard::Wait(lock_);
            workers_.push_back(std::move(worker));
        }
        startedCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    growPending_.store(int32_t(workers_.size()) < size, std::memory_order_release);
}

void ZWorkerPool::StartNextWorker(const ZWorkerThread& self)
{
    // The start lock is only tried: a stop holds it while it waits for this worker to end.
    while (growPending_.load(std::memory_order_acquire) && !self.IsStopRequested())
    {
        const ZLockGuard guard = ZLockGuard::Try(startLock_);
        if (guard.IsHeld())
        {
            if (IsRunning())
                ZContainExceptions("ZWorkerPool::StartNextWorker", [&] { StartWorkers(1); });
            return;
        }
        platform::YieldThread();
    }
}

void ZWorkerPool::EnsureThreads()
{
    if (IsRunning())
        return;
    const ZLockGuard guard = ZLockGuard::Wait(startLock_);
    if (GetThreadCount() != 0)
        return;
    SizeFor(std::max(8, platform::HardwareThreadCount()));
    StartWorkers(1);
    running_.store(true, std::memory_order_release);
}

bool ZWorkerPool::AddTask(ZTask* task, int32_t priority, bool chain)
{
    if (task == nullptr)
        return false;
    int32_t outcome;
    {
        // Polled: the audio thread may queue tasks, and the pool lock is held only for list updates.
        const ZLockGuard guard = ZLockGuard::Poll(lock_);
        outcome = QueueTask(task, std::clamp(priority, 0, kPriorityCount - 1), chain);
    }
    if (outcome == 1)
        semaphore_.Signal();
    return outcome >= 0;
}

int32_t ZWorkerPool::QueueTask(ZTask* task, int32_t priority, bool chain)
{
    const int32_t state = task->state_.load(std::memory_order_acquire);
    if (state == ZTask::kStateQueued)
        return -1;
    if (state == ZTask::kStateRunning)
    {
        if (!chain)
            return -1;
        task->SetNextTask(task);
        return 0;
    }
    task->cancel_.exchange(0, std::memory_order_acq_rel);
    Enqueue(task, priority);
    return 1;
}

void ZWorkerPool::Enqueue(ZTask* task, int32_t priority)
{
    task->state_.exchange(ZTask::kStateQueued, std::memory_order_acq_rel);
    Queue& queue = queues_[priority];
    task->previous_ = queue.last;
    task->next_ = nullptr;
    if (queue.last != nullptr)
        queue.last->next_ = task;
    else
        queue.first = task;
    queue.last = task;
    ++queue.count;
}

void ZWorkerPool::Unlink(ZTask* task, int32_t priority)
{
    Queue& queue = queues_[priority];
    if (task->previous_ != nullptr)
        task->previous_->next_ = task->next_;
    else
        queue.first = task->next_;
    if (task->next_ != nullptr)
        task->next_->previous_ = task->previous_;
    else
        queue.last = task->previous_;
    task->previous_ = nullptr;
    task->next_ = nullptr;
    --queue.count;
}

ZTask* ZWorkerPool::TakeNextTask(ZWorkerThread& worker)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    for (int32_t priority = kPriorityCount - 1; priority >= 0; --priority)
        for (ZTask* task = queues_[priority].first; task != nullptr; task = task->next_)
            if (task->IsReady())
            {
                Unlink(task, priority);
                worker.currentTask_.store(task, std::memory_order_release);
                task->state_.exchange(ZTask::kStateRunning, std::memory_order_acq_rel);
                return task;
            }
    return nullptr;
}

void ZWorkerPool::RemoveTask(ZTask* task)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    for (int32_t priority = 0; priority < kPriorityCount; ++priority)
        for (ZTask* queued = queues_[priority].first; queued != nullptr; queued = queued->next_)
            if (queued == task)
            {
                Unlink(task, priority);
                return;
            }
}

bool ZWorkerPool::CancelTask(ZTask* task, int32_t waitMs)
{
    if (task == nullptr)
        return false;
    ZWorkerThread* runner = nullptr;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        task->cancel_.exchange(1, std::memory_order_acq_rel);
        const int32_t state = task->state_.load(std::memory_order_acquire);
        if (state == ZTask::kStateQueued)
        {
            RemoveTask(task);
            task->followUp_ = nullptr;
            task->state_.exchange(ZTask::kStateIdle, std::memory_order_acq_rel);
            return true;
        }
        if (state == ZTask::kStateRunning && waitMs > 0)
            for (const auto& worker : workers_)
                if (worker->GetCurrentTask() == task)
                    runner = worker.get();
    }
    if (runner == nullptr)
        return false;
    for (int32_t step = 0; step < waitMs && runner->GetCurrentTask() == task; ++step)
        platform::SleepMilliseconds(1);
    return true;
}

void ZWorkerPool::StopThreads()
{
    const ZLockGuard guard = ZLockGuard::Wait(startLock_);
    running_.store(false, std::memory_order_release);
    threadCount_.store(0, std::memory_order_release);
    growPending_.store(false, std::memory_order_release);
    growing_.store(false, std::memory_order_release);
    for (const auto& worker : workers_)
        worker->AddStopRequest();
    for (size_t i = 0; i < workers_.size(); ++i)
        semaphore_.Signal();
    for (const auto& worker : workers_)
        worker->WaitForEnd();
    {
        const ZLockGuard listed = ZLockGuard::Wait(lock_);
        workers_.clear();
    }
    startedCount_.store(0, std::memory_order_release);

    // Stopping workers may have taken the signals of queued tasks, and stop signals may be left over.
    // Recount, so that workers started later find every queued task.
    while (semaphore_.Wait(false))
    {
    }
    int32_t queued = 0;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        for (const Queue& queue : queues_)
            queued += queue.count;
    }
    for (int32_t i = 0; i < queued; ++i)
        semaphore_.Signal();
}

int32_t ZWorkerPool::WorkerRun(ZWorkerThread& worker)
{
    // The signal of a follow-up this worker queued itself: it looks for the task at once instead of
    // waking a sleeping worker and going to sleep in its place. A worker that leaves holding one gives it back.
    bool keptSignal = false;
    struct GiveBack
    {
        ZWorkerPool& pool;
        bool& kept;
        ~GiveBack()
        {
            if (kept)
                pool.semaphore_.Signal();
        }
    } giveBack{*this, keptSignal};
    // A worker started while the pool grows starts the next one, so that the first task waits for one start only.
    if (growing_.load(std::memory_order_acquire))
        StartNextWorker(worker);
    while (!worker.IsStopRequested())
    {
        try
        {
            if (keptSignal)
                keptSignal = false;
            else if (!semaphore_.Wait(true))
                continue;
            if (worker.IsStopRequested())
                break;
            if (ZTask* task = TakeNextTask(worker))
            {
                // The rest of the pool starts before the first task runs (it waits for one start only): a task
                // that runs long, as a loader held up, would otherwise keep every later task without a worker,
                // and an audio thread waiting for one of them would wait for ever.
                if (growPending_.load(std::memory_order_acquire))
                {
                    growing_.store(true, std::memory_order_release);
                    StartNextWorker(worker);
                }
                task->Run(*this, worker, keptSignal);
            }
        }
        catch (const ZException&)
        {
        }
    }
    return 1;
}

void ZWorkerPool::SetPriorityIndex(int32_t index)
{
    if (index < 0 || index > 6)
        throw ZException("Could not set thread priority.");
    const ZLockGuard guard = ZLockGuard::Wait(startLock_);
    priorityIndex_ = index;
    for (const auto& worker : workers_)
        worker->SetPriority(index);
}

int32_t ZWorkerPool::GetQueuedCount(int32_t priority) const
{
    if (priority < 0 || priority >= kPriorityCount)
        return 0;
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return queues_[priority].count;
}
