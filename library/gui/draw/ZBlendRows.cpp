#include "library/gui/draw/ZBlendRows.h"

#include "library/kernels/ZKernelDispatch.h"

namespace zblend
{
namespace
{
bool HasAvx2() { return GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2; }
}

void AlphaBlendRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g)
{
    int32_t i = 0;
    const __m128i g16 = _mm_set1_epi32(static_cast<int32_t>(g));
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i sA = _mm_add_epi32(_mm_srli_epi32(s, 24), one);
        const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(sA, g16), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), MixFour(d, s, m));
    }
    for (; i < count; ++i)
        BlendPixel<ZBlendMode::AlphaBlend>(dst[i], src[i], Weight(src[i] >> 24, g));
}

void AlphaBlendRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g)
{
    if (HasAvx2())
        AlphaBlendRowAvx2(dst, src, count, g);
    else
        AlphaBlendRowSse2(dst, src, count, g);
}

void AlphaBlendFillRowSse2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m)
{
    // (d * (255 - m) + s * m) >> 8 with s * m fixed; m lies inside 1..254, so no shortcut applies.
    const __m128i zero = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(color)), zero);
    const __m128i sm = _mm_mullo_epi16(s16, _mm_set1_epi16(static_cast<int16_t>(m)));
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(255 - m));
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep), sm), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep), sm), 8);
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_andnot_si128(alpha, mixed), _mm_and_si128(alpha, d)));
    }
    for (; i < count; ++i)
        BlendPixel<ZBlendMode::AlphaBlend>(dst[i], color, m);
}

void AlphaBlendFillRow(uint32_t* dst, uint32_t color, int32_t count, uint32_t m)
{
    if (HasAvx2())
        AlphaBlendFillRowAvx2(dst, color, count, m);
    else
        AlphaBlendFillRowSse2(dst, color, count, m);
}
}
