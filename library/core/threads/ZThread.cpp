#include "library/core/threads/ZThread.h"

#include "library/core/ZException.h"
#include "platform/ZThreadInfo.h"

int32_t ZThreadProc(ZThread* thread)
{
    if (thread == nullptr || thread->IsStopRequested())
        return 0;
    // A loaded module's thread-local storage is laid out at a thread's first use of it, an allocation that may map
    // memory: done here, not first in the middle of a task that holds a lock the audio thread waits for (a graph
    // rebuild asks its thread-local).
    platform::CurrentThreadId();
    try
    {
        ZEventPayload16 payload{nullptr, thread};
        thread->startedEvent_.ExecuteImmediately(&payload);
        const int32_t code = thread->Run();
        thread->status_.store(code, std::memory_order_release);
        thread->OnFinished();
        if (ZEventDispatcher* dispatcher = thread->finishedDispatcher_.load())
            thread->finishedEvent_.QueuePayload(*dispatcher, ZEventPayload16{nullptr, thread});
        return code;
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("ZThreadProc");
    }
    return -1;
}

int32_t ZThread::StartRoutine(void* thread) { return ZThreadProc(static_cast<ZThread*>(thread)); }

ZThread::~ZThread()
{
    // A thread created but never started is released from its gate too and leaves at once.
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (native_.IsCreated())
    {
        AddStopRequest();
        ReleaseSystemThread();
    }
}

int32_t ZThread::Run() { return body_(); }

void ZThread::Create()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (native_.IsCreated())
        return;
    if (!native_.Create(&ZThread::StartRoutine, this))
        throw ZException("Could not create system thread.");
}

void ZThread::Start()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    status_.store(kStatusRunning, std::memory_order_release);
    stopRequests_.store(0, std::memory_order_release);
    Create();
    status_.store(kStatusRunning, std::memory_order_release);
    native_.Resume();
}

void ZThread::SetPriority(int32_t index)
{
    if (index < 0 || index > 6)
        throw ZException("Could not set thread priority.");
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    Create();
    native_.SetPriority(index);
}

void ZThread::Terminate()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (!native_.IsCreated())
        return;
    AddStopRequest();
    ReleaseSystemThread();
}

void ZThread::WaitForEnd()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ReleaseSystemThread();
}

void ZThread::ReleaseSystemThread()
{
    // Always joined, also after Run has returned: the thread still runs OnFinished and queues the
    // finished event on this object.
    native_.Join();
    status_.store(kStatusNotRunning, std::memory_order_release);
    stopRequests_.store(0, std::memory_order_release);
}
