#include "platform/ZSemaphore.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Sleeps while *word still holds expected; any wake or signal returns and the caller looks again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

bool ZSemaphore::TryTake()
{
    uint32_t count = count_.load(std::memory_order_relaxed);
    while (count > 0)
        if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}

bool ZSemaphore::Wait(bool wait)
{
    if (TryTake())
        return true;
    if (!wait)
        return false;
    for (;;)
    {
        // Registered before the count is read again, so a signal in between either is seen here or
        // sees the sleeper and wakes it.
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        if (count_.load(std::memory_order_seq_cst) == 0)
            FutexWait(count_, 0);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
        if (TryTake())
            return true;
    }
}

void ZSemaphore::Signal()
{
    count_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0)
        FutexWakeOne(count_);
}

bool ZLightSemaphore::Wait(bool wait)
{
    if (!wait)
    {
        // Take a counted signal or nothing: a failed try leaves the count as it was.
        int32_t count = count_.load(std::memory_order_relaxed);
        while (count > 0)
            if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }
    if (count_.fetch_sub(1, std::memory_order_acquire) > 0)
        return true;
    return ZSemaphore::Wait(true);
}

void ZLightSemaphore::Signal()
{
    if (count_.fetch_add(1, std::memory_order_release) < 0)
        ZSemaphore::Signal();
}
}  // namespace platform
