#pragma once
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>

namespace platform
{
// A system thread that is created held at a start gate and runs its entry once released.
// Not thread-safe: its owner serialises the calls.
class ZNativeThread
{
public:
    using Entry = int32_t (*)(void* argument);

    ZNativeThread() = default;
    ZNativeThread(const ZNativeThread&) = delete;
    ZNativeThread& operator=(const ZNativeThread&) = delete;
    // Releases a thread still held at its gate and waits for it to end.
    ~ZNativeThread();

    // Starts the system thread, held before entry until Resume; false when the system refuses.
    bool Create(Entry entry, void* argument);
    bool IsCreated() const { return thread_.joinable(); }
    // Lets a created thread run its entry; nothing when it already runs.
    void Resume();
    // Releases the thread if held, waits for it to end and forgets it; returns the entry's result.
    // Nothing (result 0) when no thread exists.
    int32_t Join();
    // Priority index 0 (idle) .. 6 (time critical), 3 normal. Best effort: a priority the process
    // may not take is silently left as it is.
    void SetPriority(int32_t index);

private:
    std::thread thread_;
    std::binary_semaphore gate_{0};
    std::binary_semaphore ready_{0};
    bool resumed_ = false;
    int32_t exitCode_ = 0;
    std::atomic<int32_t> kernelId_{0};
};

// Blocks the calling thread for about the given time.
void SleepMilliseconds(int32_t milliseconds);
}
