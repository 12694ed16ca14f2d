/*
 * Fills, blends and mixes rows of 32-bit pixels four at a time, and chooses at run time between
 * these SSE2 loops and their AVX2 twins. Each dispatching function asks for the processor level
 * once per row and passes its arguments on unchanged. The blend and mix loops finish the last one
 * to three pixels with the scalar rules, which must agree bit for bit with the vector step, or a
 * pixel's colour would depend on its place in the row. The AVX2 forms, apart from the fill, hand
 * their own leftovers back to the SSE2 forms, so a change of arithmetic has to be made in all
 * three places.
 */
#include "library/gui/draw/ZBlendRows.h"

#include "library/gui/draw/ZBilinear.h"
#include "library/kernels/ZKernelDispatch.h"

namespace zblend
{
namespace
{
// The levels are compared by order, so a processor above the AVX2 level takes the AVX2 rows too.
bool HasAvx2() { return GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2; }
}

void FillRowSse2(uint32_t* dst, uint32_t color, size_t count)
{
    // Words up to the first 16-byte boundary (pixels are 4-byte aligned), then 64 bytes a step.
    size_t i = 0;
    // The aligned stores below fault on an address that is not a multiple of 16, so single words
    // go first: a dst ending in hex 8 takes two of them. The count test ends a row too short to
    // reach the boundary.
    for (; i < count && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i)
        dst[i] = color;
    const __m128i v = _mm_set1_epi32(static_cast<int32_t>(color));
    // Written as i + 16 <= count because count is unsigned: count - 16 would wrap to a huge number
    // for a short row.
    for (; i + 16 <= count; i += 16)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 4), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 8), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 12), v);
    }
    // Still aligned, since i has moved in steps of four words since the boundary. At most three of
    // these stores run.
    for (; i + 4 <= count; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
    for (; i < count; ++i)
        dst[i] = color;
}

void FillRow(uint32_t* dst, uint32_t color, size_t count)
{
    if (HasAvx2())
        FillRowAvx2(dst, color, count);
    else
        FillRowSse2(dst, color, count);
}

// g is 0..255. Source alpha 127 at g 255 gives the weight (128 * 255) >> 8 = 127.
void AlphaBlendRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t g)
{
    int32_t i = 0;
    const __m128i g16 = _mm_set1_epi32(static_cast<int32_t>(g));
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Alpha plus one runs from 1 to 256, which lets an opaque pixel reach full weight: (256 *
        // 255) >> 8 = 255.
        const __m128i sA = _mm_add_epi32(_mm_srli_epi32(s, 24), one);
        // A 16-bit multiply is enough in these 32-bit lanes: both upper halves are zero and the
        // product is at most 256 * 255 = 65280. A g of 256 would wrap to 0 for an opaque pixel.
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

// The word after each cell is read even at weight 0, so line needs one readable word beyond the
// highest cell. Cells may repeat or come in any order.
void MixAcrossRowSse2(uint32_t* out, const uint32_t* line, const int32_t* cells, const uint32_t* weights, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const uint32_t* const at[4] = {line + cells[i], line + cells[i + 1], line + cells[i + 2], line + cells[i + 3]};
        __m128i left, right;
        LoadPairsFour(at, left, right);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), MixBytesFour(left, right, w));
    }
    for (; i < count; ++i)
        out[i] = zbilinear::MixBytes(line[cells[i]], line[cells[i] + 1], weights[i]);
}

void MixAcrossRow(uint32_t* out, const uint32_t* line, const int32_t* cells, const uint32_t* weights, int32_t count)
{
    if (HasAvx2())
        MixAcrossRowAvx2(out, line, cells, weights, count);
    else
        MixAcrossRowSse2(out, line, cells, weights, count);
}

// dst is only written, never read; its old alpha is lost, unlike in the blending rows.
void CopyMixedRowSse2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w, uint32_t g)
{
    const __m128i wFour = _mm_set1_epi32(static_cast<int32_t>(w));
    const __m128i gFour = _mm_set1_epi32(static_cast<int32_t>(g));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // One w serves the whole row. Alpha is mixed like the colours, and the weight below is
        // taken from the mixed alpha.
        const __m128i sample = MixBytesFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)), wFour);
        const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(_mm_add_epi32(_mm_srli_epi32(sample, 24), one), gFour), 8);
        // m is at most 255, so the shift puts it into the top byte without losing a bit. Sample
        // alpha 99 at g 128 stores (100 * 128) >> 8 = 50.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_and_si128(sample, rgb), _mm_slli_epi32(m, 24)));
    }
    for (; i < count; ++i)
    {
        const uint32_t s = zbilinear::MixBytes(top[i], bottom[i], w);
        BlendPixel<ZBlendMode::Copy>(dst[i], s, Weight(s >> 24, g));
    }
}

void CopyMixedRow(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w, uint32_t g)
{
    if (HasAvx2())
        CopyMixedRowAvx2(dst, top, bottom, count, w, g);
    else
        CopyMixedRowSse2(dst, top, bottom, count, w, g);
}

void AlphaBlendMixedRowSse2(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                            uint32_t g)
{
    const __m128i wFour = _mm_set1_epi32(static_cast<int32_t>(w));
    const __m128i gFour = _mm_set1_epi32(static_cast<int32_t>(g));
    const __m128i one = _mm_set1_epi32(1);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i sample = MixBytesFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)), wFour);
        const __m128i m = _mm_srli_epi32(_mm_mullo_epi16(_mm_add_epi32(_mm_srli_epi32(sample, 24), one), gFour), 8);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // MixFour puts the destination alpha back, so the sample's alpha acts through m alone.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), MixFour(d, sample, m));
    }
    for (; i < count; ++i)
    {
        const uint32_t s = zbilinear::MixBytes(top[i], bottom[i], w);
        BlendPixel<ZBlendMode::AlphaBlend>(dst[i], s, Weight(s >> 24, g));
    }
}

void AlphaBlendMixedRow(uint32_t* dst, const uint32_t* top, const uint32_t* bottom, int32_t count, uint32_t w,
                        uint32_t g)
{
    if (HasAvx2())
        AlphaBlendMixedRowAvx2(dst, top, bottom, count, w, g);
    else
        AlphaBlendMixedRowSse2(dst, top, bottom, count, w, g);
}

void AlphaBlendFillRowSse2(uint32_t* dst, uint32_t color, int32_t count, uint32_t m)
{
    // (d * (255 - m) + s * m) >> 8 with s * m fixed; m lies inside 1..254, so no shortcut applies.
    const __m128i zero = _mm_setzero_si128();
    // The widened register holds the colour twice, which fits the two pixels of either half below.
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(color)), zero);
    // At most 255 * 254 = 64770, which fits an unsigned 16-bit lane. The weight already includes
    // any alpha of the colour; this function does not read it as a weight.
    const __m128i sm = _mm_mullo_epi16(s16, _mm_set1_epi16(static_cast<int16_t>(m)));
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(255 - m));
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The two weights add up to 255, so the sum stays within 255 * 255 = 65025 and cannot
        // wrap; the shift is a logical one, as the sum may use the top bit. With d 100, s 200 and
        // m 64: (100 * 191 + 200 * 64) >> 8 = 124. At m 255 a channel of 255 would come out as
        // 254, hence the range of m.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep), sm), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep), sm), 8);
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        // The mix also ran over the alpha byte; that result is dropped and the destination's own
        // alpha put back.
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
