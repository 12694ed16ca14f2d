#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// The lock interface shared by ZLock and ZReadWriteLock, so one guard serves both.
class ZLockable
{
public:
    virtual ~ZLockable() = default;
    // wait false tries once; exclusive selects write access where the lock distinguishes it;
    // spin selects the waiting style of the reader/writer lock. Returns whether the lock was taken.
    virtual bool Lock(bool wait, bool exclusive, bool spin) = 0;
    // Releases one level taken with the same exclusive value.
    virtual void Unlock(bool exclusive) = 0;
};

// Recursive mutex for any thread; every successful Lock is matched by one Unlock.
// An Unlock by a thread that holds nothing is ignored.
class ZLock final : public ZLockable
{
public:
    ZLock() = default;
    ZLock(const ZLock&) = delete;
    ZLock& operator=(const ZLock&) = delete;

    bool Lock(bool wait, bool exclusive, bool spin) override;
    void Unlock(bool exclusive) override;

    // Whether the calling thread holds the lock.
    bool IsHeldByCurrentThread() const;

private:
    std::mutex mutex_;
    std::atomic<uint32_t> owner_{0};
    int32_t depth_ = 0;  // only touched by the owner
};

// Scoped lock on any ZLockable; throws "Could not acquire lock." when a try fails.
class ZLockGuard
{
public:
    explicit ZLockGuard(ZLockable& lock, bool wait = true, bool exclusive = true);
    ZLockGuard(ZLockGuard&& other) noexcept : lock_(other.lock_), exclusive_(other.exclusive_)
    {
        other.lock_ = nullptr;
    }
    ZLockGuard(const ZLockGuard&) = delete;
    ZLockGuard& operator=(const ZLockGuard&) = delete;
    ZLockGuard& operator=(ZLockGuard&&) = delete;
    ~ZLockGuard()
    {
        if (lock_ != nullptr)
            lock_->Unlock(exclusive_);
    }

    // Like the constructor, except that a null lock gives a guard that locks nothing.
    static ZLockGuard ZLockGuardOptional(ZLockable* lock, bool wait = true, bool exclusive = true);

private:
    ZLockGuard() = default;

    ZLockable* lock_ = nullptr;
    bool exclusive_ = false;
};

// The process-wide library lock. Inert until the library has started and again from the moment
// shutdown begins; in between a recursive lock. Held only for list updates, never while outside code runs.
void LibraryLockEnter();
// Leaves one level the calling thread entered; a Leave without a matching active Enter does nothing.
void LibraryLockLeave();
// Set by library start as its last step, cleared by shutdown as its first.
void SetLibraryLockActive(bool active);
bool IsLibraryLockActive();

class ZLibraryLockGuard
{
public:
    ZLibraryLockGuard() { LibraryLockEnter(); }
    ~ZLibraryLockGuard() { LibraryLockLeave(); }
    ZLibraryLockGuard(const ZLibraryLockGuard&) = delete;
    ZLibraryLockGuard& operator=(const ZLibraryLockGuard&) = delete;
};
