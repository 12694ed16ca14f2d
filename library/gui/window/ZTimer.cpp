#include "library/gui/window/ZTimer.h"

#include "library/core/ZException.h"
#include "platform/ZClock.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<ZGUIClock::Source> clockSource{nullptr};
}

uint64_t ZGUIClock::NowMs()
{
    const Source source = clockSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : platform::MonotonicMilliseconds();
}

void ZGUIClock::SetSource(Source source) { clockSource.store(source, std::memory_order_release); }

std::vector<ZTimer*>& ZTimerService::Timers()
{
    static std::vector<ZTimer*> timers;
    return timers;
}

ZTimer::ZTimer() = default;

ZTimer::~ZTimer() { Stop(); }

void ZTimer::Start(int32_t intervalMs)
{
    intervalMs_ = std::max<int32_t>(1, intervalMs);
    dueMs_ = ZGUIClock::NowMs() + uint64_t(intervalMs_);
    if (!running_)
        ZTimerService::Timers().push_back(this);
    running_ = true;
}

void ZTimer::Stop()
{
    if (!running_)
        return;
    running_ = false;
    due_ = false;
    auto& timers = ZTimerService::Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void ZTimer::OnTimer() { Fire(); }

void ZTimer::Fire()
{
    ZEventPayload16 payload{nullptr, this};
    tickEvent_.ExecuteImmediately(&payload);
}

void ZTimerService::RunDue(uint64_t nowMs)
{
    // Ticks may start and stop timers: the due ones are marked first, then fired one at a time in start order.
    // One stopped by an earlier tick has left the list; one started during the run is unmarked and waits.
    bool any = false;
    for (ZTimer* timer : Timers())
    {
        timer->due_ = timer->dueMs_ <= nowMs;
        any = any || timer->due_;
    }
    while (any)
    {
        any = false;
        for (ZTimer* timer : Timers())
            if (timer->due_)
            {
                timer->due_ = false;
                any = true;
                // Late ticks are not made up: the next one comes one interval after this one.
                timer->dueMs_ = nowMs + uint64_t(timer->intervalMs_);
                ZContainExceptions("ZTimer::OnTimer", [&] { timer->OnTimer(); });
                break;  // the tick may have changed the list
            }
    }
}

uint64_t ZTimerService::NextDueMs()
{
    uint64_t next = UINT64_MAX;
    for (ZTimer* timer : Timers())
        next = std::min(next, timer->dueMs_);
    return next;
}

int32_t ZTimerService::GetRunningCount() { return int32_t(Timers().size()); }
