#pragma once
#include <atomic>
#include <cstdint>

namespace platform
{
// A counting semaphore, initial count 0. A signal with threads asleep hands itself to exactly one of them,
// the one that went to sleep last: that thread's processor is the least likely to have dropped into a deep
// idle state and its caches are the warmest, so it starts soonest. Nobody else is woken and the woken
// thread never finds its signal taken. Signal makes no system call while no thread sleeps.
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
    // Both under guard_.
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
