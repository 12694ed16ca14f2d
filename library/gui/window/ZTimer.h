#pragma once
// Timers of the GUI thread. GUI thread only: every timer is started, stopped and fired there. The window
// system's loop (or the offscreen system's virtual clock) asks the timer service for the next due time and runs
// due timers; no hidden window and no thread of our own stand behind them.

#include "library/core/threads/ZEvent.h"

#include <cstdint>
#include <vector>

// The millisecond clock of the GUI (monotonic). Tests replace it with a virtual clock.
class ZGUIClock
{
public:
    using Source = uint64_t (*)();
    static uint64_t NowMs();
    // Null restores the monotonic clock.
    static void SetSource(Source source);
};

class ZTimer : public ZWatchList
{
public:
    ZTimer();
    ~ZTimer() override;
    ZTimer(const ZTimer&) = delete;
    ZTimer& operator=(const ZTimer&) = delete;

    // Starts or restarts with the interval; the first tick comes one interval from now.
    void Start(int32_t intervalMs);
    void Stop();
    bool IsRunning() const { return running_; }
    int32_t GetIntervalMs() const { return intervalMs_; }

    // The tick; the base fires the timer's event (every subscriber, in connection order).
    virtual void OnTimer();
    void Fire();

    // The subscribers' event: listeners take a ZEventPayload16* whose sender is the timer.
    ZEvent16& GetTickEvent() { return tickEvent_; }

private:
    friend class ZTimerService;
    ZEvent16 tickEvent_;
    int32_t intervalMs_ = 0;
    uint64_t dueMs_ = 0;
    bool running_ = false;
    bool due_ = false;  // marked by the running RunDue, cleared when it fires
};

// The running timers of the process. GUI thread only.
class ZTimerService
{
public:
    // Runs every timer due at nowMs once (in start order); a timer started during the run waits for its time.
    static void RunDue(uint64_t nowMs);
    // The earliest due time, or UINT64_MAX when no timer runs.
    static uint64_t NextDueMs();
    static int32_t GetRunningCount();

private:
    friend class ZTimer;
    static std::vector<ZTimer*>& Timers();
};
