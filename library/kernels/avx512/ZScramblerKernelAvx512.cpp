// The 512-bit build of the byte scrambler: a period of key bytes combined 64 at a time (the same bytes as the
// other builds). Compiled for AVX-512 (library/CMakeLists.txt); reached only through the table on processors of
// level 9.

#include "library/kernels/ZScramblerPeriod.h"
#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

namespace ZKernelsAVX512
{
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key)
{
    ZVectorKernels::scrambler::Scramble<64>(
        buffer, n, key,
        [](uint8_t* at, const uint8_t* keys)
        { _mm512_storeu_si512(at, _mm512_xor_si512(_mm512_loadu_si512(at), _mm512_load_si512(keys))); });
}
}
