/*
 * Baseline build of the byte scrambler, sixteen bytes per step with SSE2 and one without, plus the
 * dispatch entry that lists it before the AVX2 and AVX-512 builds.
 */
#include "library/kernels/ZScramblerKernel.h"

#include "library/kernels/ZScramblerPeriod.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZKernelsSSE2
{
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key)
{
#if defined(__SSE2__)
    ZVectorKernels::scrambler::Scramble<16>(
        buffer, n, key,
        [](uint8_t* at, const uint8_t* keys)
        {
            __m128i* p = reinterpret_cast<__m128i*>(at);
            // The buffer may start anywhere, hence the unaligned access; keys point into the
            // 64-byte aligned period at multiples of 16.
            _mm_storeu_si128(p,
                             _mm_xor_si128(_mm_loadu_si128(p), _mm_load_si128(reinterpret_cast<const __m128i*>(keys))));
        });
#else
    ZVectorKernels::scrambler::Scramble<1>(buffer, n, key, [](uint8_t* at, const uint8_t* keys) { *at ^= *keys; });
#endif
}
}

namespace ZVectorKernels
{
constinit decltype(ScrambleBytes) ScrambleBytes{
    ZKernelSlot<ScrambleBytes, ZKernelsSSE2::ScrambleBytes ZAVX2(ScrambleBytes) ZAVX512(ScrambleBytes)>{}};
}
