#pragma once
// The scrambler's key steps and its loop, shared by the builds of ZVectorKernels::ScrambleBytes (each passes its
// widest exclusive-or of a vector of key bytes). Header-only: the 256-bit and 512-bit sources include it.

#include "library/kernels/ZScramblerKernel.h"

#include <cstdint>

namespace ZVectorKernels::scrambler
{
constexpr uint8_t NextKey(uint8_t k)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(k + kScrambleAddend) ^ kScrambleMask);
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

// buffer[i] ^= k, k advancing after every byte. From kPeriodMinimum bytes on, one period of keys is built on the
// stack and combined W bytes at a time by combine(at, keys) (W divides the period); shorter buffers step the key.
template <int32_t W, typename Combine>
inline void Scramble(uint8_t* buffer, int32_t n, uint8_t& key, Combine&& combine)
{
    static_assert(kKeyPeriod % W == 0);
    uint8_t k = key;
    int32_t i = 0;
    if (n >= kPeriodMinimum)
    {
        // k ends where it started.
        alignas(64) uint8_t period[kKeyPeriod];
        for (int32_t j = 0; j < kKeyPeriod; ++j)
        {
            period[j] = k;
            k = NextKey(k);
        }
        for (; i + kKeyPeriod <= n; i += kKeyPeriod)
            for (int32_t v = 0; v < kKeyPeriod; v += W)
                combine(buffer + i + v, period + v);
        // The rest is shorter than a period and starts at its beginning.
        const int32_t rest = n - i;
        int32_t j = 0;
        for (; j + W <= rest; j += W)
            combine(buffer + i + j, period + j);
        for (; j < rest; ++j)
            buffer[i + j] ^= period[j];
        key = period[rest];
        return;
    }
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
