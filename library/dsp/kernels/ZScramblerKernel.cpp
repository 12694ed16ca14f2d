#include "library/dsp/kernels/ZScramblerKernel.h"

namespace ZKernelsSSE2
{
namespace
{
inline uint8_t NextKey(uint8_t k)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(k + ZVectorKernels::kScrambleAddend) ^
                                ZVectorKernels::kScrambleMask);
}
}

void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key)
{
    uint8_t k = key;
    int32_t i = 0;
    // Two bytes per step: the second key follows from the first without touching memory.
    for (; i + 2 <= n; i += 2)
    {
        const uint8_t k1 = NextKey(k);
        buffer[i] ^= k;
        buffer[i + 1] ^= k1;
        k = NextKey(k1);
    }
    for (; i < n; ++i)
    {
        buffer[i] ^= k;
        k = NextKey(k);
    }
    key = k;
}
}

namespace ZVectorKernels
{
// The 512-bit level runs the SSE2 kernel too.
constinit ScrambleBytesFn ScrambleBytes =
    ZKernelSlot<ScrambleBytes, ZKernelsSSE2::ScrambleBytes, ZKernelsSSE2::ScrambleBytes,
                ZKernelsSSE2::ScrambleBytes>::Resolve;
}
