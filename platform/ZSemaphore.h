#pragma once
#include <atomic>
#include <cstdint>

namespace platform
{
// A counting semaphore, initial count 0. A signal with threads asleep wakes exactly one of them, the one that
// went to sleep last: that thread's processor is the least likely to have dropped into a deep idle state and
// its caches are the warmest, so it starts soonest. Nobody else is woken. The signal is counted, so a thread
// that comes to wait while the woken one is still starting takes it at once instead of going to sleep; the
// woken thread then finds nothing and sleeps again. Signal makes no system call while no thread sleeps.
class ZSemaphore
{
public:
    ZSemaphore() = default;
    ZSemaphore(const ZSemaphore&) = delete;
    ZSemaphore& operator=(const ZSemaphore&) = delete;
    virtual ~ZSemaphore() = default;

    // wait true blocks until signalled; wait false only takes a pending signal. True when one was taken.
    virtual bool Wait(bool wait);
    // Adds one signal. Never blocks: the state's guard is held for a few instructions only.
    virtual void Signal();

private:
    struct Sleeper;

    void LockState();
    void UnlockState();

    std::atomic<uint32_t> guard_{0};
    // Both under guard_. While a sleeper is linked, count_ is at most the number of woken threads that have not
    // yet looked at it: every counted signal has a thread awake to take it.
    uint32_t count_ = 0;
    Sleeper* top_ = nullptr;  // the sleeper that came last; each links to the one before
};

// A semaphore that counts in user space and touches the system object only while a thread waits,
// so signalling a busy consumer costs one atomic increment.
class ZLightSemaphore final : public ZSemaphore
{
public:
    // wait false never blocks: it takes a signal only when one is counted.
    bool Wait(bool wait) override;
    void Signal() override;

    // Signals counted and not yet taken; negative while threads wait.
    int32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{0};
};
}  // namespace platform
