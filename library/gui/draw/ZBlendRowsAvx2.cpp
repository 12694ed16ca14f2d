// The AVX2 forms of the AlphaBlend rows: the same arithmetic as the SSE2 rows, eight pixels at a time. Compiled
// for AVX2 function by function; called only where the processor has it.

#include "library/gui/draw/ZBlendRows.h"

#include <immintrin.h>

namespace zblend
{
namespace
{
// Eight pixels mixed towards eight sources by eight weights (one per 32-bit lane).
__attribute__((target("avx2"))) inline __m256i MixEight(__m256i d, __m256i s, __m256i m)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m16 = _mm256_or_si256(m, _mm256_slli_epi32(m, 16));
    const __m256i mLo = _mm256_unpacklo_epi32(m16, m16);
    const __m256i mHi = _mm256_unpackhi_epi32(m16, m16);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, mLo)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), mLo)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, mHi)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), mHi)),
        8);
    __m256i mixed = _mm256_packus_epi16(lo, hi);
    mixed = _mm256_blendv_epi8(mixed, s, _mm256_cmpeq_epi32(m, _mm256_set1_epi32(255)));
    mixed = _mm256_blendv_epi8(mixed, d, _mm256_cmpeq_epi32(m, zero));
    // The destination alpha stays.
    return _mm256_blendv_epi8(mixed, d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}
}

__attribute__((target("avx2"))) void AlphaBlendRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g)
{
    int32_t i = 0;
    const __m256i g32 = _mm256_set1_epi32(static_cast<int32_t>(g));
    const __m256i one = _mm256_set1_epi32(1);
    for (; i + 8 <= count; i += 8)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i m =
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(_mm256_srli_epi32(s, 24), one), g32), 8);
        // Pictures are mostly clear or opaque: eight clear pixels leave the row as it is, eight opaque ones copy.
        const int zero = _mm256_movemask_epi8(_mm256_cmpeq_epi32(m, _mm256_setzero_si256()));
        if (zero == -1)
            continue;
        const int full = _mm256_movemask_epi8(_mm256_cmpeq_epi32(m, _mm256_set1_epi32(255)));
        const __m256i mixed = full == -1
                                  ? _mm256_blendv_epi8(s, d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)))
                                  : MixEight(d, s, m);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), mixed);
    }
    AlphaBlendRowSse2(dst + i, src + i, count - i, g);
}

__attribute__((target("avx2"))) void AlphaBlendFillRowAvx2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(color)), zero);
    const __m256i sm = _mm256_mullo_epi16(s16, _mm256_set1_epi16(static_cast<int16_t>(m)));
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(255 - m));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));  // the destination alpha stays
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep), sm), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep), sm), 8);
        const __m256i mixed = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(mixed, d, alpha));
    }
    AlphaBlendFillRowSse2(dst + i, color, count - i, m);
}
}
