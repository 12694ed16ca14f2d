#include "platform/ZSemaphore.h"

namespace platform
{
bool ZSemaphore::Wait(bool wait)
{
    if (wait)
    {
        kernel_.acquire();
        return true;
    }
    return kernel_.try_acquire();
}

void ZSemaphore::Signal() { kernel_.release(); }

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
}
