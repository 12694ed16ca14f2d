#pragma once
#include "library/core/threads/ZLock.h"

#include <atomic>
#include <thread>

namespace testsupport
{
// Whether another thread could take the lock right now (a try, released again at once).
inline bool OtherThreadCanTake(ZLockable& lock, bool exclusive = true)
{
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = lock.Lock(exclusive ? kLockExclusive : kLockTry);
            if (taken)
                lock.Unlock(exclusive ? kLockExclusive : kLockShared);
        });
    other.join();
    return taken;
}

// Holds the lock on another thread from construction until destruction: a busy owner, as seen from here.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere(ZLockable& lock)
        : holder_(
              [this, &lock]
              {
                  const ZLockGuard guard = ZLockGuard::Wait(lock);
                  stage_ = 1;
                  while (stage_.load() != 2)
                      std::this_thread::yield();
              })
    {
        while (stage_.load() != 1)
            std::this_thread::yield();
    }
    ~LockHeldElsewhere()
    {
        stage_ = 2;
        holder_.join();
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
    std::atomic<int> stage_{0};
    std::thread holder_;
};
}
