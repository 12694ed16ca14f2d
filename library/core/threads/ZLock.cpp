#include "library/core/threads/ZLock.h"

#include "library/core/ZException.h"
#include "platform/ZThreadInfo.h"

bool ZLock::Lock(ZLockFlags flags)
{
    const uint32_t self = platform::CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self)
    {
        ++depth_;
        return true;
    }
    if (HasLockFlag(flags, kLockWait))
        mutex_.lock();
    else if (!mutex_.try_lock())
        return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void ZLock::Unlock(ZLockFlags)
{
    // Only the owner may release; anyone else's Unlock is a no-op rather than undefined behaviour.
    if (owner_.load(std::memory_order_relaxed) != platform::CurrentThreadId())
        return;
    if (--depth_ > 0)
        return;
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
}

bool ZLock::IsHeldByCurrentThread() const
{
    return owner_.load(std::memory_order_relaxed) == platform::CurrentThreadId();
}

ZLockGuard::ZLockGuard(ZLockable& lock, ZLockFlags flags)
{
    if (!lock.Lock(flags))
        throw ZException("Could not acquire lock.");
    lock_ = &lock;
    flags_ = flags;
}

ZLockGuard ZLockGuard::ZLockGuardOptional(ZLockable* lock, ZLockFlags flags)
{
    if (lock == nullptr)
        return ZLockGuard();
    return ZLockGuard(*lock, flags);
}

namespace
{
std::atomic<bool> libraryLockActive{false};

ZLock& LibraryLock()
{
    static ZLock lock;
    return lock;
}

// Levels this thread actually entered, so that a Leave after shutdown began still releases them.
thread_local int32_t libraryLockDepth = 0;
}

void LibraryLockEnter()
{
    if (!libraryLockActive.load(std::memory_order_acquire))
        return;
    LibraryLock().Lock(kLockWait | kLockExclusive);
    ++libraryLockDepth;
}

void LibraryLockLeave()
{
    if (libraryLockDepth <= 0)
        return;
    --libraryLockDepth;
    LibraryLock().Unlock(kLockExclusive);
}

void SetLibraryLockActive(bool active) { libraryLockActive.store(active, std::memory_order_release); }

bool IsLibraryLockActive() { return libraryLockActive.load(std::memory_order_acquire); }
