#include "library/core/threads/ZLock.h"

#include "library/core/ZException.h"
#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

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

ZLockGuard ZLockGuard::Try(ZLockable& lock, ZLockFlags access) noexcept
{
    ZLockGuard guard;
    if (lock.Lock(access))
    {
        guard.lock_ = &lock;
        guard.flags_ = access;
    }
    return guard;
}

ZLockGuard ZLockGuard::Poll(ZLockable& lock, ZLockFlags access) noexcept
{
    for (int32_t round = 0; !lock.Lock(access); ++round)
        platform::CpuPause(round < 64 ? 1 : 16);
    ZLockGuard guard;
    guard.lock_ = &lock;
    guard.flags_ = access;
    return guard;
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

// Recursion is counted per thread below, so the lock itself need not be recursive: a nested Enter (an instance's
// set-up and teardown make hundreds of thousands) costs no mutex and no thread-id look-up.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

// Levels this thread actually entered, so that a Leave after shutdown began still releases them; the mutex is
// held while it is above zero.
thread_local int32_t libraryLockDepth = 0;
}

void LibraryLockEnter()
{
    if (!libraryLockActive.load(std::memory_order_acquire))
        return;
    int32_t& depth = libraryLockDepth;
    if (depth == 0)
        LibraryLock().lock();
    ++depth;
}

void LibraryLockLeave()
{
    int32_t& depth = libraryLockDepth;
    if (depth <= 0)
        return;
    if (--depth == 0)
        LibraryLock().unlock();
}

void SetLibraryLockActive(bool active) { libraryLockActive.store(active, std::memory_order_release); }

bool IsLibraryLockActive() { return libraryLockActive.load(std::memory_order_acquire); }
