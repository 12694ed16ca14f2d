// The 256-bit build of each kernel beside the SSE2 build of the same slot (ZWideKernelBench.h: three sizes, hot
// and cold buffers, the two builds interleaved in one benchmark; its ratio is the SSE2 time over the AVX2 time).
// Runs on a processor of level 8 or above only.
#include "bench/kernels/ZWideKernelBench.h"

#include <benchmark/benchmark.h>

namespace
{
void Register()
{
    widekernelbench::Register(widekernelbench::AllSlots(), {"SSE2", 0}, {"AVX2", ZVectorKernels::kLevelAvx2});
}

const bool kRegistered = (Register(), true);
}

BENCHMARK_MAIN();
