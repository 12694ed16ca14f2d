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
            taken = lock.Lock(false, exclusive, false);
            if (taken)
                lock.Unlock(exclusive);
        });
    other.join();
    return taken;
}
}
