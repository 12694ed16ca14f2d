#include "platform/ZThreadInfo.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
uint32_t CurrentThreadId()
{
    // The kernel thread id is cached: the call is made once per thread. A constant-initialised slot needs no
    // guard on every read (every lock asks for it); no thread has id 0.
    thread_local uint32_t id = 0;
    if (id == 0)
        id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

#ifndef AUROVANE_INLINE_THREAD_HANDLE
uintptr_t CurrentThreadHandle() { return static_cast<uintptr_t>(pthread_self()); }
#endif

uint64_t CurrentThreadMinorFaults()
{
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return 0;
    return static_cast<uint64_t>(usage.ru_minflt);
}
}
