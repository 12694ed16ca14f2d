#include "platform/ZNativeThread.h"

#include <chrono>
#include <system_error>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
ZNativeThread::~ZNativeThread() { Join(); }

bool ZNativeThread::Create(Entry entry, void* argument)
{
    if (thread_.joinable())
        return true;
    resumed_ = false;
    exitCode_ = 0;
    try
    {
        thread_ = std::thread(
            [this, entry, argument]
            {
                kernelId_.store(static_cast<int32_t>(syscall(SYS_gettid)), std::memory_order_release);
                ready_.release();
                gate_.acquire();
                exitCode_ = entry(argument);
            });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    // The kernel id must be known before anyone sets the priority.
    ready_.acquire();
    return true;
}

void ZNativeThread::Resume()
{
    if (!thread_.joinable() || resumed_)
        return;
    resumed_ = true;
    gate_.release();
}

int32_t ZNativeThread::Join()
{
    if (!thread_.joinable())
        return 0;
    Resume();
    thread_.join();
    kernelId_.store(0, std::memory_order_relaxed);
    resumed_ = false;
    return exitCode_;
}

void ZNativeThread::SetPriority(int32_t index)
{
    // Nice values standing for idle, lowest, below normal, normal, above normal, highest, time critical.
    static constexpr int kNice[7] = {19, 10, 5, 0, -5, -10, -20};
    const int32_t id = kernelId_.load(std::memory_order_acquire);
    if (id == 0 || index < 0 || index > 6)
        return;
    // Raising needs a privilege the process may not have: the thread then keeps its priority.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(id), kNice[index]);
}

void SleepMilliseconds(int32_t milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}
