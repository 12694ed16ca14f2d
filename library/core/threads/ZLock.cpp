#include "library/core/threads/ZLock.h"

#include "library/core/ZException.h"
#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

bool ZLock::Lock(ZLockFlags flags)
{
    if (TryLockInline())
        return true;
    if (!HasLockFlag(flags, kLockWait))
        return false;
    const uintptr_t self = platform::CurrentThreadHandle();
    // Counted before the next attempt: a release after it sees the sleeper and wakes it.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (;;)
    {
        uintptr_t holder = 0;
        if (owner_.compare_exchange_strong(holder, self, std::memory_order_seq_cst))
            break;
        owner_.wait(holder, std::memory_order_relaxed);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

// Only the owner may release; anyone else's Unlock is a no-op rather than undefined behaviour.
void ZLock::Unlock(ZLockFlags) { UnlockInline(); }

void ZLock::WakeSleepers() noexcept { owner_.notify_all(); }

bool ZLock::IsHeldByCurrentThread() const
{
    const uintptr_t self = platform::CurrentThreadHandle();
    return owner_.load(std::memory_order_relaxed) == self || besideThread_.load(std::memory_order_relaxed) == self;
}

bool ZLock::EnterBeside() noexcept
{
    if (!beside_.load(std::memory_order_seq_cst))
        return false;
    uintptr_t none = 0;
    if (!besideThread_.compare_exchange_strong(none, platform::CurrentThreadHandle(), std::memory_order_seq_cst))
        return false;
    besideDepth_ = 1;
    // Published before the hold is read again: an end of the hold meanwhile either sees this thread inside (and
    // waits) or is seen here.
    if (beside_.load(std::memory_order_seq_cst))
        return true;
    besideDepth_ = 0;
    besideThread_.store(0, std::memory_order_seq_cst);
    return false;
}

void ZLock::LeaveBeside() noexcept
{
    if (--besideDepth_ == 0)
        besideThread_.store(0, std::memory_order_seq_cst);
}

void ZLock::EndBesideHold() noexcept
{
    beside_.store(false, std::memory_order_seq_cst);
    while (besideThread_.load(std::memory_order_seq_cst) != 0)
        platform::YieldThread();
}

ZLockGuard::ZLockGuard(ZLockable& lock, ZLockFlags flags)
{
    if (!lock.Lock(flags))
        throw ZException("Could not acquire lock.");
    lock_ = &lock;
    flags_ = flags;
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

// Recursion is counted below, so the lock itself need not be recursive: a nested Enter (an instance's set-up and
// teardown make hundreds of thousands) costs no mutex.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

// The thread holding the mutex and the levels it entered (written by that thread only, while it holds the
// mutex), so that a Leave after shutdown began still releases them. The holder is recognised by its thread
// handle: no thread-local slot, whose look-up from a shared object costs a call of the dynamic loader.
std::atomic<uintptr_t> libraryLockOwner{0};
int32_t libraryLockDepth = 0;
}

void LibraryLockEnter()
{
    if (!libraryLockActive.load(std::memory_order_acquire))
        return;
    const uintptr_t self = platform::CurrentThreadHandle();
    if (libraryLockOwner.load(std::memory_order_relaxed) == self)
    {
        ++libraryLockDepth;
        return;
    }
    LibraryLock().lock();
    libraryLockOwner.store(self, std::memory_order_relaxed);
    libraryLockDepth = 1;
}

void LibraryLockLeave()
{
    if (libraryLockOwner.load(std::memory_order_relaxed) != platform::CurrentThreadHandle())
        return;
    if (--libraryLockDepth > 0)
        return;
    libraryLockOwner.store(0, std::memory_order_relaxed);
    LibraryLock().unlock();
}

void SetLibraryLockActive(bool active) { libraryLockActive.store(active, std::memory_order_release); }

bool IsLibraryLockActive() { return libraryLockActive.load(std::memory_order_acquire); }
