#include "library/kernels/ZKernelDispatch.h"

#include "platform/ZCpuFeatures.h"

#include <algorithm>

namespace
{
// -1 until detected; then fixed for the process.
constinit std::atomic<int32_t> g_cpuFeatureLevel{-1};
}

int32_t GetCPUFeatureLevel()
{
    int32_t level = g_cpuFeatureLevel.load(std::memory_order_acquire);
    if (level >= 0)
        return level;
    // Two first callers may both detect; they publish the same complete value.
    level = platform::DetectCpuFeatureLevel();
    g_cpuFeatureLevel.store(level, std::memory_order_release);
    return level;
}

int32_t LimitCPUFeatureLevel(int32_t level)
{
    const int32_t own = platform::DetectCpuFeatureLevel();
    const int32_t used = level < 0 ? own : std::min(level, own);
    g_cpuFeatureLevel.store(used, std::memory_order_release);
    return used;
}
