#include "library/kernels/ZKernelDispatch.h"

#include "platform/ZCpuFeatures.h"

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
