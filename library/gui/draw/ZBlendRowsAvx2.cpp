// The AVX2 forms of the drawer's rows (AlphaBlend, fills, the bilinear stretch's): the same arithmetic as the SSE2
// rows, eight pixels at a time. Compiled for AVX2 function by function; called only where the processor has it.

#include "library/gui/draw/ZBlendRows.h"

#include <immintrin.h>

namespace zblend
{
namespace
{
// MixBytesFour for eight pixels: b at weight 255, a at 0, else (b * w + a * (255 - w)) >> 8 in each byte.
__attribute__((target("avx2"))) inline __m256i MixBytesEight(__m256i a, __m256i b, __m256i w)
{
    const __m256i zero = _mm256_setzero_si256();
    // Copies the weight into both 16-bit halves of its lane; the unpacks then double each lane, so
    // that all four widened channels of a pixel meet the same weight. A weight of 5 becomes four
    // 16-bit fives.
    const __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i wLo = _mm256_unpacklo_epi32(w16, w16);
    const __m256i wHi = _mm256_unpackhi_epi32(w16, w16);
    const __m256i full = _mm256_set1_epi16(255);
    // The unpacks work within each 128-bit half: lo holds pixels 0, 1, 4, 5 and hi holds 2, 3, 6,
    // 7. The weights were unpacked the same way, so each stays beside its pixel.
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, wLo)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wLo)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, wHi)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wHi)),
        8);
    // The pack works within the halves too and so undoes the split: the pixels are back in order 0
    // to 7 with no permute. No lane exceeds 254, so nothing saturates.
    __m256i mixed = _mm256_packus_epi16(lo, hi);
    // The formula alone would lose one at the ends: (255 * 255) >> 8 is 254. The comparison sets
    // whole 32-bit lanes, so the byte blend takes all four bytes of a pixel or none.
    mixed = _mm256_blendv_epi8(mixed, b, _mm256_cmpeq_epi32(w, _mm256_set1_epi32(255)));
    return _mm256_blendv_epi8(mixed, a, _mm256_cmpeq_epi32(w, zero));
}

// Eight pixels mixed towards eight sources by eight weights (one per 32-bit lane).
__attribute__((target("avx2"))) inline __m256i MixEight(__m256i d, __m256i s, __m256i m)
{
    // The destination alpha stays.
    return _mm256_blendv_epi8(MixBytesEight(d, s, m), d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}
}

// Each stage starts where the one before stopped, so any count is covered exactly once, 0
// included.
__attribute__((target("avx2"))) void FillRowAvx2(uint32_t* dst, uint32_t color, size_t count)
{
    // Words up to the first 32-byte boundary, then 128 bytes a step.
    size_t i = 0;
    // The 32-byte stores below fault on an unaligned address. At most seven words are written here
    // when dst is 4-byte aligned.
    for (; i < count && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i)
        dst[i] = color;
    // Beyond a megabyte (the second-level cache of the processors measured), the processor's string store: it
    // writes whole cache lines without reading them first, where vector stores wait on each line's read (a 1024 x
    // 1024 fill 1.3 times pixman's speed instead of 1.0).
    if (count - i > (size_t(1) << 18))
    {
        // The instruction moves its address register forward and counts its count register down to
        // zero, so it gets copies declared as both read and written.
        uint32_t* at = dst + i;
        size_t n = count - i;
        // Stores the colour n times, four bytes each, so n counts words and not bytes. It runs
        // upwards because the calling convention keeps the direction flag clear. The memory
        // clobber tells the compiler that the row has changed. No tail is left, hence the return.
        asm volatile("rep stosl" : "+D"(at), "+c"(n) : "a"(color) : "memory");
        return;
    }
    const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(color));
    for (; i + 32 <= count; i += 32)
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 8), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 16), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 24), v);
    }
    // Up to three more aligned stores, then up to seven single words.
    for (; i + 8 <= count; i += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < count; ++i)
        dst[i] = color;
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
        // The product is at most 256 * 255 = 65280, so the 16-bit multiply gives the full result
        // in each 32-bit lane, provided g is no more than 255.
        const __m256i m =
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(_mm256_srli_epi32(s, 24), one), g32), 8);
        // Pictures are mostly clear or opaque: eight clear pixels leave the row as it is, eight opaque ones copy.
        const int zero = _mm256_movemask_epi8(_mm256_cmpeq_epi32(m, _mm256_setzero_si256()));
        // The mask has one bit per byte, so -1 means that all eight weights are 0. That covers
        // more than alpha 0: alpha 1 at g 100 gives (2 * 100) >> 8 = 0. Leaving out the store is
        // right because weight 0 keeps the whole pixel.
        if (zero == -1)
            continue;
        // Weight 255 needs both source alpha 255 and g 255; alpha 254 gives (255 * 255) >> 8 =
        // 254. A row drawn with a lower g therefore never takes the copy.
        const int full = _mm256_movemask_epi8(_mm256_cmpeq_epi32(m, _mm256_set1_epi32(255)));
        // The copy still takes alpha from the destination. A group with mixed weights goes through
        // MixEight, which is exact at 0 and 255 as well, so the two shortcuts change the speed and
        // not the result.
        const __m256i mixed = full == -1
                                  ? _mm256_blendv_epi8(s, d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)))
                                  : MixEight(d, s, m);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), mixed);
    }
    // Zero to seven pixels remain: the SSE2 row takes one step of four if it can, then single
    // pixels. With nothing left it does nothing.
    AlphaBlendRowSse2(dst + i, src + i, count - i, g);
}

__attribute__((target("avx2"))) void MixAcrossRowAvx2(uint32_t* out, const uint32_t* line, const int32_t* cells,
                                                      const uint32_t* weights, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // Reads line[cell] and line[cell + 1] in one load that needs no alignment; the word after
        // the highest cell must be readable.
        const auto pair = [&](int32_t k)
        { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + cells[i + k])); };
        // Pairs 0, 1 and 4, 5 in one register, 2, 3 and 6, 7 in the other: the shuffle works within each half.
        const __m256 low = _mm256_castsi256_ps(
            _mm256_set_m128i(_mm_unpacklo_epi64(pair(4), pair(5)), _mm_unpacklo_epi64(pair(0), pair(1))));
        const __m256 high = _mm256_castsi256_ps(
            _mm256_set_m128i(_mm_unpacklo_epi64(pair(6), pair(7)), _mm_unpacklo_epi64(pair(2), pair(3))));
        // Takes the even words of each half, which are the left pixels: low holds L0 R0 L1 R1 and
        // high holds L2 R2 L3 R3, giving L0 L1 L2 L3, and likewise 4 to 7 in the upper half. The
        // odd words below give the rights in the same order, matching the order of the weights.
        const __m256i left = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i right = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixBytesEight(left, right, w));
    }
    // line is passed without an offset, because the cells are indices from its start; the other
    // three pointers move on by i.
    MixAcrossRowSse2(out + i, line, cells + i, weights + i, count - i);
}

__attribute__((target("avx2"))) void CopyMixedRowAvx2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom,
                                                      int32_t count, uint32_t w, uint32_t g)
{
    const __m256i wEight = _mm256_set1_epi32(static_cast<int32_t>(w));
    const __m256i gEight = _mm256_set1_epi32(static_cast<int32_t>(g));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // Both source rows are mixed in all four bytes first; the weight then comes from the mixed
        // alpha, as in the scalar tail.
        const __m256i sample = MixBytesEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i)), wEight);
        const __m256i m =
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(_mm256_srli_epi32(sample, 24), one), gEight), 8);
        // Clearing the sample's alpha before the OR matters: otherwise its bits would merge with
        // those of m.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(_mm256_and_si256(sample, rgb), _mm256_slli_epi32(m, 24)));
    }
    CopyMixedRowSse2(dst + i, top + i, bottom + i, count - i, w, g);
}

__attribute__((target("avx2"))) void AlphaBlendMixedRowAvx2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom,
                                                            int32_t count, uint32_t w, uint32_t g)
{
    const __m256i wEight = _mm256_set1_epi32(static_cast<int32_t>(w));
    const __m256i gEight = _mm256_set1_epi32(static_cast<int32_t>(g));
    const __m256i one = _mm256_set1_epi32(1);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i sample = MixBytesEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i)), wEight);
        // Alphas 0 and 200 mixed at w 128 give (200 * 128) >> 8 = 100; at g 255 the weight is then
        // (101 * 255) >> 8 = 100.
        const __m256i m =
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(_mm256_srli_epi32(sample, 24), one), gEight), 8);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // A sample of weight 0 writes the destination pixel back unchanged, since MixEight is
        // exact there.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), MixEight(d, sample, m));
    }
    AlphaBlendMixedRowSse2(dst + i, top + i, bottom + i, count - i, w, g);
}

__attribute__((target("avx2"))) void AlphaBlendFillRowAvx2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m)
{
    const __m256i zero = _mm256_setzero_si256();
    // The unpack leaves the colour twice in each 128-bit half, so one set of products serves both
    // lo and hi.
    const __m256i s16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(color)), zero);
    // Computed once, outside the loop, since colour and weight are the same for the whole row.
    // Products reach 64770 and are held as bit patterns in 16-bit lanes; the add and the logical
    // shift treat them as unsigned.
    const __m256i sm = _mm256_mullo_epi16(s16, _mm256_set1_epi16(static_cast<int16_t>(m)));
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(255 - m));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));  // the destination alpha stays
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // Unlike MixBytesEight, there is no correction for weights 0 and 255, so m has to stay
        // within 1 to 254.
        const __m256i lo =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep), sm), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep), sm), 8);
        const __m256i mixed = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(mixed, d, alpha));
    }
    // The remaining pixels get the same m; the SSE2 row rebuilds its own constants from colour and
    // m.
    AlphaBlendFillRowSse2(dst + i, color, count - i, m);
}
}
