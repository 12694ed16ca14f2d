#pragma once
// Vector rows of the AlphaBlend mode, the loops that fills, blits and bilinear stretches spend most time in. They
// give exactly the per-pixel rule of BlendPixel<AlphaBlend> (weights 0 and 255 exact, (d * (255 - m) + s * m) >> 8
// between, destination alpha kept) and the bilinear sampler's byte mix, four pixels at a time with SSE2, the rest
// one by one.
// Pure functions: any thread.

#include "library/gui/draw/ZBlendPixel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace zblend
{
// Four pixels mixed towards four sources by four weights (one per 32-bit lane, 0..255).
inline __m128i MixFour(__m128i d, __m128i s, __m128i m)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i m16 = _mm_or_si128(m, _mm_slli_epi32(m, 16));
    const __m128i mLo = _mm_unpacklo_epi32(m16, m16);
    const __m128i mHi = _mm_unpackhi_epi32(m16, m16);
    const __m128i full = _mm_set1_epi16(255);
    const auto half = [&](__m128i dh, __m128i sh, __m128i mh)
    {
        const __m128i a = _mm_mullo_epi16(dh, _mm_sub_epi16(full, mh));
        const __m128i b = _mm_mullo_epi16(sh, mh);
        return _mm_srli_epi16(_mm_add_epi16(a, b), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), mLo);
    const __m128i hi = half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), mHi);
    __m128i mixed = _mm_packus_epi16(lo, hi);
    const __m128i isFull = _mm_cmpeq_epi32(m, _mm_set1_epi32(255));
    const __m128i isZero = _mm_cmpeq_epi32(m, zero);
    mixed = _mm_or_si128(_mm_andnot_si128(isFull, mixed), _mm_and_si128(isFull, s));
    mixed = _mm_or_si128(_mm_andnot_si128(isZero, mixed), _mm_and_si128(isZero, d));
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alpha, mixed), _mm_and_si128(alpha, d));
}

// b at weight 255, a at 0, else (b * w + a * (255 - w)) >> 8, all four bytes of four pixels, one weight per pixel
// (the bilinear sampler's mix).
inline __m128i MixBytesFour(__m128i a, __m128i b, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    const __m128i wLo = _mm_unpacklo_epi32(w16, w16);
    const __m128i wHi = _mm_unpackhi_epi32(w16, w16);
    const __m128i full = _mm_set1_epi16(255);
    const auto half = [&](__m128i ah, __m128i bh, __m128i wh)
    { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ah, _mm_sub_epi16(full, wh)), _mm_mullo_epi16(bh, wh)), 8); };
    __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wLo),
                                     half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wHi));
    const __m128i isFull = _mm_cmpeq_epi32(w, _mm_set1_epi32(255));
    const __m128i isZero = _mm_cmpeq_epi32(w, zero);
    mixed = _mm_or_si128(_mm_andnot_si128(isFull, mixed), _mm_and_si128(isFull, b));
    return _mm_or_si128(_mm_andnot_si128(isZero, mixed), _mm_and_si128(isZero, a));
}

// The bilinear cell pairs (left, right) of four lanes: each lane's pair in one 64-bit load from its own address,
// then the lefts and the rights apart.
inline void LoadPairsFour(const uint32_t* const (&at)[4], __m128i& left, __m128i& right)
{
    const auto pair = [&](int32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at[k])); };
    const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
    const __m128 high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
    left = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// count words from src to dst (distinct, not overlapping) in 16-byte moves: faster than the C library's copy for
// the rows of a window-sized blit, which sit in the caches.
inline void CopyRow(uint32_t* dst, const uint32_t* src, size_t count)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), d);
    }
    for (; i < count; ++i)
        dst[i] = src[i];
}

// count words of one colour from dst on, in aligned vector stores (the C library's fill loop stores unaligned
// and half as wide): an opaque fill is a window's background. Eight pixels a store where the processor has AVX2.
void FillRow(uint32_t* dst, uint32_t color, size_t count);
void FillRowSse2(uint32_t* dst, uint32_t color, size_t count);
void FillRowAvx2(uint32_t* dst, uint32_t color, size_t count);

// dst[i] blended with src[i] at the weight ((src alpha + 1) * g) >> 8. Eight pixels at a time where the
// processor has AVX2, else four.
void AlphaBlendRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g);
void AlphaBlendRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g);
void AlphaBlendRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g);

// out[i] = MixBytes(line[cells[i]], line[cells[i] + 1], weights[i]): one source row mixed across each column's
// bilinear cell pair, the first step of the bilinear sample (the same for every destination row that samples that
// source row). Eight pixels at a time where the processor has AVX2, else four.
void MixAcrossRow(uint32_t* out, const uint32_t* line, const int32_t* cells, const uint32_t* weights, int32_t count);
void MixAcrossRowSse2(uint32_t* out, const uint32_t* line, const int32_t* cells, const uint32_t* weights,
                      int32_t count);
void MixAcrossRowAvx2(uint32_t* out, const uint32_t* line, const int32_t* cells, const uint32_t* weights,
                      int32_t count);

// dst[i] = the sample MixBytes(top[i], bottom[i], w) with its B, G, R kept and ((sample alpha + 1) * g) >> 8 as its
// alpha: the Copy mode of the bilinear stretch. Eight pixels at a time where the processor has AVX2, else four.
void CopyMixedRow(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w, uint32_t g);
void CopyMixedRowSse2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                      uint32_t g);
void CopyMixedRowAvx2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                      uint32_t g);

// dst[i] blended with the sample MixBytes(top[i], bottom[i], w) (the bilinear sampler's last mix, between two
// source rows already mixed across) at the weight ((sample alpha + 1) * g) >> 8. Eight pixels at a time where the
// processor has AVX2, else four.
void AlphaBlendMixedRow(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                        uint32_t g);
void AlphaBlendMixedRowSse2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                            uint32_t g);
void AlphaBlendMixedRowAvx2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                            uint32_t g);

// dst[i] blended with one colour at a weight m from 1 to 254 (weights 0 and 255 need no mix: the callers keep or
// copy).
void AlphaBlendFillRow(uint32_t* dst, uint32_t color, int32_t count, uint32_t m);
void AlphaBlendFillRowSse2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m);
void AlphaBlendFillRowAvx2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m);

// dst[i] blended with one colour at the weight ((colour alpha + 1) * coverage[i]) >> 8.
inline void AlphaBlendMaskRow(uint32_t* dst, const uint8_t* coverage, uint32_t color, int32_t count)
{
    const uint32_t alpha = (color >> 24) + 1;
    int32_t i = 0;
    const __m128i s = _mm_set1_epi32(static_cast<int32_t>(color));
    const __m128i a16 = _mm_set1_epi32(static_cast<int32_t>(alpha));
    for (; i + 4 <= count; i += 4)
    {
        int32_t word;
        std::memcpy(&word, coverage + i, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(c, a16), 8);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), MixFour(d, s, m));
    }
    for (; i < count; ++i)
        BlendPixel<ZBlendMode::AlphaBlend>(dst[i], color, (alpha * coverage[i]) >> 8);
}
}
