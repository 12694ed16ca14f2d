#include "platform/ZSemaphore.h"

#include "platform/ZThreadYield.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
// Lives on the sleeping thread's stack while it is linked; the signal that unlinks it sets woken.
struct ZSemaphore::Sleeper
{
    Sleeper* below = nullptr;
    std::atomic<uint32_t> woken{0};
};

namespace
{
// Sleeps while word still holds 0; any wake, signal or interruption returns and the caller looks again.
void FutexWaitWhileZero(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
}

// The sleeper may have returned (and its stack be reused) by now: a private wake only names the address,
// it reads no memory, and a thread that later sleeps on the same address looks at its own word again.
void FutexWakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

void ZSemaphore::LockState()
{
    while (guard_.exchange(1, std::memory_order_acquire) != 0)
        while (guard_.load(std::memory_order_relaxed) != 0)
            CpuPause(1);
}

void ZSemaphore::UnlockState() { guard_.store(0, std::memory_order_release); }

bool ZSemaphore::Wait(bool wait)
{
    LockState();
    if (count_ > 0)
    {
        --count_;
        UnlockState();
        return true;
    }
    if (!wait)
    {
        UnlockState();
        return false;
    }
    for (;;)
    {
        Sleeper self;
        self.below = top_;
        top_ = &self;
        UnlockState();
        while (self.woken.load(std::memory_order_acquire) == 0)
            FutexWaitWhileZero(self.woken);
        LockState();
        if (count_ > 0)
        {
            --count_;
            UnlockState();
            return true;
        }
        // A thread that was awake took the signal this one was woken for.
    }
}

void ZSemaphore::Signal()
{
    LockState();
    ++count_;
    Sleeper* sleeper = top_;
    if (sleeper == nullptr)
    {
        UnlockState();
        return;
    }
    top_ = sleeper->below;
    UnlockState();
    sleeper->woken.store(1, std::memory_order_release);
    FutexWakeOne(sleeper->woken);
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
