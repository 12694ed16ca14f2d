#include "platform/ZThreadInfo.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
uint32_t CurrentThreadId()
{
    // The kernel thread id is cached: the call is made once per thread.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}
}
