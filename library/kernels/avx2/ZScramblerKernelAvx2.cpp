// The 256-bit build of the byte scrambler: a period of key bytes combined 32 at a time (the same bytes as the
// other builds). Compiled for AVX2 (library/CMakeLists.txt); reached only through the table on processors of level 8.

#include "library/kernels/ZScramblerPeriod.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

namespace ZKernelsAVX2
{
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key)
{
    ZVectorKernels::scrambler::Scramble<32>(
        buffer, n, key,
        [](uint8_t* at, const uint8_t* keys)
        {
            __m256i* p = reinterpret_cast<__m256i*>(at);
            _mm256_storeu_si256(
                p, _mm256_xor_si256(_mm256_loadu_si256(p), _mm256_load_si256(reinterpret_cast<const __m256i*>(keys))));
        });
}
}
