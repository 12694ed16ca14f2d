#pragma once
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "platform/ZNativeThread.h"

#include <atomic>
#include <cstdint>
#include <functional>

class ZThread;

// The system entry of every framework thread: runs the started event, the body and the finished
// notification, and contains every exception. Returns the exit code (-1 after an exception).
int32_t ZThreadProc(ZThread* thread);

// A system thread with a lock, a stop request counter and two events. Stopping is cooperative: the
// body polls IsStopRequested() (or its owner wakes it) and returns.
//
// A class that replaces Run stops and waits for its thread (Terminate) in its own destructor, since
// the thread runs the derived Run until it returns.
class ZThread
{
public:
    using Body = std::function<int32_t()>;

    static constexpr int32_t kStatusRunning = INT32_MIN;
    static constexpr int32_t kStatusNotRunning = INT32_MIN + 1;

    ZThread() = default;
    explicit ZThread(Body body) : body_(std::move(body)) {}
    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;
    // Raises a stop request and waits for the system thread without time-out; a body that never
    // looks at its stop requests keeps the destructor waiting.
    virtual ~ZThread();

    // Runs on the new thread; the default calls the body. A thread without a body fails with a
    // foreign exception, which ZThreadProc contains.
    virtual int32_t Run();
    // Runs on the thread after Run has returned.
    virtual void OnFinished() {}

    // Creates the system thread held before its entry, unless it exists. "Could not create system thread."
    void Create();
    // Clears the stop requests and lets the thread run.
    void Start();
    // Priority index 0 (idle) .. 6 (time critical), 3 normal; best effort on this platform.
    // "Could not set thread priority." for an index outside 0..6.
    void SetPriority(int32_t index);
    // Cooperative stop: raises a stop request, waits for the thread to end and releases it;
    // the thread is not running afterwards and its stop requests are 0.
    void Terminate();
    // Waits for the thread to end and releases it, without a new stop request.
    void WaitForEnd();

    void AddStopRequest() { stopRequests_.fetch_add(1, std::memory_order_acq_rel); }
    int32_t GetStopRequests() const { return stopRequests_.load(std::memory_order_acquire); }
    bool IsStopRequested() const { return GetStopRequests() > 0; }

    // kStatusRunning, kStatusNotRunning, or the exit code once Run has returned.
    int32_t GetStatus() const { return status_.load(std::memory_order_acquire); }

    void SetBody(Body body) { body_ = std::move(body); }
    // Where the finished event is queued; null (the default) sends no finished notification.
    void SetFinishedDispatcher(ZEventDispatcher* dispatcher) { finishedDispatcher_.store(dispatcher); }
    // Payloads {dispatcher or null, this thread}.
    ZEvent16& GetFinishedEvent() { return finishedEvent_; }
    ZEvent16& GetStartedEvent() { return startedEvent_; }

private:
    friend int32_t ZThreadProc(ZThread* thread);
    static int32_t StartRoutine(void* thread);
    void ReleaseSystemThread();

    platform::ZNativeThread native_;
    std::atomic<int32_t> status_{kStatusNotRunning};
    Body body_;
    std::atomic<int32_t> stopRequests_{0};
    ZLock lock_;
    std::atomic<ZEventDispatcher*> finishedDispatcher_{nullptr};
    ZEvent16 finishedEvent_;
    ZEvent16 startedEvent_;
};
