#pragma once
// What the system says of a thread of this process, by its kernel id (platform::CurrentThreadId): whether it
// sleeps, and how often it has gone to sleep. Lets a test prove who was woken without timing anything.
// Linux only (it reads the process's task folder); elsewhere IsAvailable is false and the test skips.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport
{
inline std::string ThreadFile(uint32_t kernelId, const char* name)
{
    return "/proc/self/task/" + std::to_string(kernelId) + "/" + name;
}

// The threads this process runs now (its task folder's entries); -1 when unreadable.
inline int32_t ProcessThreadCount()
{
    std::error_code error;
    int32_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return error ? -1 : count;
}

inline bool IsThreadStateAvailable(uint32_t kernelId) { return std::ifstream(ThreadFile(kernelId, "stat")).good(); }

// The scheduler state letter: 'R' running or ready, 'S' asleep in a wait, and so on; 0 when unreadable.
inline char ThreadRunState(uint32_t kernelId)
{
    std::ifstream file(ThreadFile(kernelId, "stat"));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "id (name) state ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : char(0);
}

// Times the thread gave up the processor of its own accord (each sleep in a wait counts one).
inline int64_t ThreadSleepCount(uint32_t kernelId)
{
    std::ifstream file(ThreadFile(kernelId, "status"));
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

// Whether the thread is blocked in a system call and off the processor: reading the file waits for that, and
// it says "running" while the thread still runs. A system without the file answers true (the state alone).
inline bool IsOffProcessorInCall(uint32_t kernelId)
{
    std::ifstream file(ThreadFile(kernelId, "syscall"));
    std::string first;
    if (!(file >> first))
        return true;
    return first != "running";
}

// Returns true once the thread sleeps (the caller knows it has nothing else to sleep on), false when it has ended.
inline bool WaitUntilAsleep(uint32_t kernelId)
{
    for (;;)
    {
        const char state = ThreadRunState(kernelId);
        // The letter turns 'S' a moment before the thread leaves the processor and its sleep is counted, a
        // window a busy host can stretch: a count read once it is off the processor is final.
        if (state == 'S' && IsOffProcessorInCall(kernelId))
            return true;
        if (state == 0 || state == 'Z' || state == 'X')
            return false;
        std::this_thread::yield();
    }
}
}  // namespace testsupport
