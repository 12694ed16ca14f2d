#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"

#include <atomic>
#include <cstdint>

// One thread's shared hold on a ZReadWriteLock, with its recursion count.
struct ZThreadReaderEntry
{
    uint64_t threadId;
    int32_t count;
    int32_t reserved;
};

// The reader table: one entry per thread holding shared access, 32 inline (aligned heap beyond).
class ZThreadReaderCounts : public ZArray<ZThreadReaderEntry, 32, ZHeapKind::Aligned32>
{
public:
    // Adds one to the thread's count, appending {id, 1} when it has no entry; returns the new count.
    int32_t AddRef(uint64_t threadId);
    // The index of the thread's entry, -1 when it has none.
    int32_t Find(uint64_t threadId) const;
    // "Index out of range." outside [0, count); the flag is ignored.
    void RemoveAt(int32_t index, bool ignored, bool shrink);
};

// Recursive reader/writer lock with writer preference. Waiting polls with pause instructions and
// thread yields instead of sleeping in the kernel. A waiting reader yields to waiting writers during
// eight of every sixteen poll steps.
//
// A reader may take exclusive access while it is the only reader. Two readers that both wait for
// exclusive access would wait for each other forever, so the second such request throws
// "Could not acquire lock." instead; its caller must give up its shared access.
class ZReadWriteLock final : public ZLockable
{
public:
    ZReadWriteLock() = default;
    ZReadWriteLock(const ZReadWriteLock&) = delete;
    ZReadWriteLock& operator=(const ZReadWriteLock&) = delete;

    bool Lock(ZLockFlags flags) override;
    void Unlock(ZLockFlags flags) override;

    // Raised around sections during which shared requests must not yield to waiting writers.
    void IncrementReaderAdmission() { readerAdmission_.fetch_add(1); }
    void DecrementReaderAdmission() { readerAdmission_.fetch_sub(1); }

    // For diagnostics and tests.
    uint64_t GetOwner() const { return owner_.load(); }
    int32_t GetExclusiveDepth() const { return exclusiveDepth_.load(); }
    int32_t GetWaitingWriters() const { return waitingWriters_.load(); }
    int32_t GetReaderCount(uint64_t threadId) const;

private:
    // Held only for the few instructions that read or change the fields below; spins rather than
    // sleeping in the kernel, so the audio thread never blocks on it.
    class Guard
    {
    public:
        void lock();
        void unlock() { locked_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> locked_{false};
    };

    bool LockExclusive(uint64_t self, bool wait, bool spin);
    bool LockShared(uint64_t self, bool wait, bool spin);
    // Under the guard.
    bool CanTakeExclusive(uint64_t self) const;
    bool TryTakeExclusive(uint64_t self);
    bool TryTakeShared(uint64_t self, uint32_t pollCounter);

    mutable Guard guard_;
    ZThreadReaderCounts readers_;
    std::atomic<int32_t> exclusiveDepth_{0};
    std::atomic<int32_t> waitingWriters_{0};
    std::atomic<int32_t> readerAdmission_{0};
    std::atomic<uint64_t> owner_{0};
    // Readers waiting for exclusive access (under the guard); at most one may wait.
    int32_t waitingUpgraders_ = 0;
};
