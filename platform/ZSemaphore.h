#pragma once
#include <atomic>
#include <cstdint>

namespace platform
{
// A counting semaphore, initial count 0. Each signal wakes at most one sleeping thread (the system wait
// is keyed on the count's address), so posting one task never wakes a whole pool.
class ZSemaphore
{
public:
    ZSemaphore() = default;
    ZSemaphore(const ZSemaphore&) = delete;
    ZSemaphore& operator=(const ZSemaphore&) = delete;
    virtual ~ZSemaphore() = default;

    // wait true blocks until signalled; wait false only takes a pending signal. True when one was taken.
    virtual bool Wait(bool wait);
    // Adds one signal.
    virtual void Signal();

private:
    bool TryTake();

    std::atomic<uint32_t> count_{0};
    std::atomic<uint32_t> sleepers_{0};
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
