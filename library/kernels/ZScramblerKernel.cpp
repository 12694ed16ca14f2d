#include "library/kernels/ZScramblerKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZKernelsSSE2
{
namespace
{
constexpr uint8_t NextKey(uint8_t k)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(k + ZVectorKernels::kScrambleAddend) ^
                                ZVectorKernels::kScrambleMask);
}

// The key sequence of every start key repeats after 128 bytes (its orbit length divides 128), so a long buffer
// can reuse one period of keys instead of stepping the key through every byte.
constexpr int32_t kKeyPeriod = 128;

constexpr bool EveryKeyRepeatsAfterOnePeriod()
{
    for (int start = 0; start < 256; ++start)
    {
        uint8_t k = static_cast<uint8_t>(start);
        for (int32_t i = 0; i < kKeyPeriod; ++i)
            k = NextKey(k);
        if (k != start)
            return false;
    }
    return true;
}
static_assert(EveryKeyRepeatsAfterOnePeriod(), "the scrambler constants changed: the period shortcut no longer holds");

// Below this size building one period of keys costs more than it saves.
constexpr int32_t kPeriodMinimum = 2 * kKeyPeriod;
}

void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key)
{
    uint8_t k = key;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= kPeriodMinimum)
    {
        // One period of keys, built on the stack for this call; k ends where it started.
        alignas(16) uint8_t period[kKeyPeriod];
        for (int32_t j = 0; j < kKeyPeriod; ++j)
        {
            period[j] = k;
            k = NextKey(k);
        }
        __m128i p[kKeyPeriod / 16];
        for (int32_t v = 0; v < kKeyPeriod / 16; ++v)
            p[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(period + 16 * v));
        for (; i + kKeyPeriod <= n; i += kKeyPeriod)
        {
            for (int32_t v = 0; v < kKeyPeriod / 16; ++v)
            {
                __m128i* at = reinterpret_cast<__m128i*>(buffer + i + 16 * v);
                _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), p[v]));
            }
        }
        // The rest is shorter than a period and starts at its beginning.
        const int32_t rest = n - i;
        int32_t j = 0;
        for (; j + 16 <= rest; j += 16)
        {
            __m128i* at = reinterpret_cast<__m128i*>(buffer + i + j);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), p[j / 16]));
        }
        for (; j < rest; ++j)
            buffer[i + j] ^= period[j];
        key = period[rest];
        return;
    }
#endif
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
constinit decltype(ScrambleBytes) ScrambleBytes{
    ZKernelSlot<ScrambleBytes, ZKernelsSSE2::ScrambleBytes, ZKernelsSSE2::ScrambleBytes,
                ZKernelsSSE2::ScrambleBytes>{}};
}
