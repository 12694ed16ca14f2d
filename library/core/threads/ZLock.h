#pragma once
#include "platform/ZThreadInfo.h"
#include "platform/ZThreadYield.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// How a lock is taken; combine with |. Without kLockWait the lock is tried once; without kLockExclusive a
// reader/writer lock gives shared access; kLockSpin selects the reader/writer lock's polling wait.
enum ZLockFlags : uint32_t
{
    kLockTry = 0,
    kLockShared = 0,  // for Unlock: releases shared access
    kLockWait = 1u << 0,
    kLockExclusive = 1u << 1,
    kLockSpin = 1u << 2,
};
constexpr ZLockFlags operator|(ZLockFlags a, ZLockFlags b) { return ZLockFlags(uint32_t(a) | uint32_t(b)); }
constexpr bool HasLockFlag(ZLockFlags flags, ZLockFlags flag) { return (uint32_t(flags) & uint32_t(flag)) != 0; }

// The lock interface shared by ZLock and ZReadWriteLock, so one guard serves both.
class ZLockable
{
public:
    virtual ~ZLockable() = default;
    // Returns whether the lock was taken.
    virtual bool Lock(ZLockFlags flags) = 0;
    // Releases one level taken with the same kLockExclusive flag (other flags are ignored).
    virtual void Unlock(ZLockFlags flags) = 0;
};

// Recursive mutex for any thread; every successful Lock is matched by one Unlock.
// An Unlock by a thread that holds nothing is ignored.
//
// The holder's handle is the lock itself: a try is one compare-and-swap and a release one store, with no call
// into the system library (the audio thread tries dozens of these per block). A waiting Lock sleeps in the
// atomic's wait; a release wakes sleepers only when there are any.
class ZLock final : public ZLockable
{
public:
    ZLock() = default;
    ZLock(const ZLock&) = delete;
    ZLock& operator=(const ZLock&) = delete;

    bool Lock(ZLockFlags flags) override;
    void Unlock(ZLockFlags flags) override;

    // Lock without waiting and Unlock, inline and without the virtual call: the audio thread tries two of these
    // per module and block (ZLockGuard::Try on a ZLock).
    bool TryLockInline() noexcept
    {
        const uintptr_t self = platform::CurrentThreadHandle();
        if (owner_.load(std::memory_order_relaxed) == self)
        {
            ++depth_;
            return true;
        }
        uintptr_t holder = 0;
        if (!owner_.compare_exchange_strong(holder, self, std::memory_order_acquire, std::memory_order_relaxed))
            return besideThread_.load(std::memory_order_relaxed) == self && EnterAgainBeside();
        depth_ = 1;
        return true;
    }
    // Always inline: the audio thread releases dozens per block, and the call was a third of the cost. The last
    // level leaves depth_ at 1 unwritten: every taking of a free lock sets it again.
    [[gnu::always_inline]] inline void UnlockInline() noexcept
    {
        if (owner_.load(std::memory_order_relaxed) != platform::CurrentThreadHandle())
        {
            if (besideThread_.load(std::memory_order_relaxed) == platform::CurrentThreadHandle())
                LeaveBeside();
            return;
        }
        if (depth_ > 1)
        {
            --depth_;
            return;
        }
        owner_.store(0, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) != 0)
            WakeSleepers();
    }

    // Whether the calling thread holds the lock.
    bool IsHeldByCurrentThread() const;

    // A holder that keeps the lock only for a short step beside the audio (a graph rebuilt on a worker) marks its
    // hold brief, from before it takes the lock until after it has left it. The holder only.
    void MarkBriefHold(bool brief) noexcept { brief_.store(brief, std::memory_order_release); }
    // TryLockInline, and through a brief hold polling with processor pauses for at most about a millisecond: the
    // audio thread, which would otherwise pass its block dry or drop a host's change. Through a hold beside the
    // audio it enters at once. sawBrief (optional): whether a brief hold was met. No system call.
    bool TryLockThroughBriefHold(bool* sawBrief = nullptr) noexcept
    {
        if (TryLockInline())
            return true;
        bool met = false;
        for (int32_t i = 0; i < kBriefHoldPolls && brief_.load(std::memory_order_acquire); ++i)
        {
            met = true;
            if (EnterBeside())
                return true;
            platform::CpuPause(4);
            if (TryLockInline())
                return true;
        }
        if (sawBrief != nullptr)
            *sawBrief = met;
        // The hold may have ended between the last try and the mark's clearing.
        return TryLockInline();
    }

    // A brief holder that, for a while, only reads what the thread running blocks writes through atomics, and
    // writes nothing that thread reads (a graph built for the next blocks), lets that thread through meanwhile:
    // its TryLockThroughBriefHold enters as if it held the lock (one thread at a time), and its nested tries and
    // releases succeed and do nothing, until its outermost release. Everyone else stays out, as under any hold.
    // The holder only, holding the lock and marked brief; EndBesideHold waits until the thread let in has left
    // (at most a block; it yields: not for the audio thread).
    void BeginBesideHold() noexcept { beside_.store(true, std::memory_order_seq_cst); }
    void EndBesideHold() noexcept;
    // The calling thread runs let through a hold beside it (it does not hold the lock).
    bool IsEnteredBesideByCurrentThread() const noexcept
    {
        return besideThread_.load(std::memory_order_relaxed) == platform::CurrentThreadHandle();
    }

private:
    void WakeSleepers() noexcept;
    bool EnterBeside() noexcept;
    bool EnterAgainBeside() noexcept
    {
        ++besideDepth_;
        return true;
    }
    void LeaveBeside() noexcept;

    // Polls of four pauses each: about a millisecond where a pause takes 40 to 140 cycles.
    static constexpr int32_t kBriefHoldPolls = 8192;

    // The holder by thread handle (0: free); a thread-local id read from a shared object would cost a call of
    // the dynamic loader.
    std::atomic<uintptr_t> owner_{0};
    std::atomic<uint32_t> sleepers_{0};  // threads in a waiting Lock
    int32_t depth_ = 0;  // only touched by the owner
    std::atomic<bool> brief_{false};
    std::atomic<bool> beside_{false};
    std::atomic<uintptr_t> besideThread_{0};  // the thread let in through a hold beside it
    int32_t besideDepth_ = 0;  // only touched by that thread
};

// Scoped lock on any ZLockable, the one guard of the framework. Every call names how it takes the lock:
//     const ZLockGuard guard = ZLockGuard::Wait(lock);     // blocks; never on the audio thread
//     const ZLockGuard guard = ZLockGuard::Try(lock);      // one attempt; guard.IsHeld() tells
//     const ZLockGuard guard = ZLockGuard::Poll(lock);     // spins on Try; the audio thread's wait
// The constructor takes the flags themselves (none by default, so no call waits unnamed) and throws
// "Could not acquire lock." when a try fails.
class [[nodiscard]] ZLockGuard
{
public:
    explicit ZLockGuard(ZLockable& lock, ZLockFlags flags);
    // Blocks until the lock is taken. Any thread but the audio thread.
    static ZLockGuard Wait(ZLockable& lock, ZLockFlags access = kLockExclusive)
    {
        return ZLockGuard(lock, kLockWait | access);
    }
    // One attempt that never throws; IsHeld says whether it succeeded. Any thread. Inline: the audio thread
    // tries two locks per module and block.
    static ZLockGuard Try(ZLockable& lock, ZLockFlags access = kLockExclusive) noexcept
    {
        ZLockGuard guard;
        if (lock.Lock(access))
        {
            guard.lock_ = &lock;
            guard.flags_ = access;
        }
        return guard;
    }
    // The same on the project's own lock, without a virtual call.
    static ZLockGuard Try(ZLock& lock) noexcept
    {
        ZLockGuard guard;
        if (lock.TryLockInline())
        {
            guard.lock_ = &lock;
            guard.flags_ = kLockExclusive;
            guard.plain_ = true;
        }
        return guard;
    }
    // Repeats Try with processor pauses, neither sleeping nor yielding in the system: for the audio thread on a
    // lock that others hold only for a short list update. Any thread.
    static ZLockGuard Poll(ZLockable& lock, ZLockFlags access = kLockExclusive) noexcept;
    ZLockGuard(ZLockGuard&& other) noexcept : lock_(other.lock_), flags_(other.flags_), plain_(other.plain_)
    {
        other.lock_ = nullptr;
    }
    ZLockGuard(const ZLockGuard&) = delete;
    ZLockGuard& operator=(const ZLockGuard&) = delete;
    ZLockGuard& operator=(ZLockGuard&&) = delete;
    // Inline everywhere: the audio thread releases two of these per module and block.
    [[gnu::always_inline]] inline ~ZLockGuard()
    {
        if (lock_ == nullptr)
            return;
        if (plain_)
            static_cast<ZLock*>(lock_)->UnlockInline();
        else
            lock_->Unlock(flags_);
    }

    // Like the constructor, except that a null lock gives a guard that locks nothing.
    static ZLockGuard ZLockGuardOptional(ZLockable* lock, ZLockFlags flags);

    // Whether the guard holds its lock (false for a failed Try and an empty optional guard).
    bool IsHeld() const { return lock_ != nullptr; }

private:
    ZLockGuard() = default;

    ZLockable* lock_ = nullptr;
    ZLockFlags flags_ = kLockTry;
    bool plain_ = false;  // lock_ is a ZLock taken by its inline try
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
