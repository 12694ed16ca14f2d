#pragma once
#include "library/core/threads/ZLock.h"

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
}
